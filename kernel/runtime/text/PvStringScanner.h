/// Walks a name in the light of a drawing's code page, and offers the pieces that name repairs are built from.
#pragma once

#include "kernel/runtime/PvString.h"
#include "kernel/runtime/text/PvCodePageIndex.h"

#include <cstdint>

/// The text must outlive the scanner.
class PvStringScanner
{
public:
    static constexpr std::size_t kMaxLength = 65534;

    struct Character {
        char16_t value = 0;
        bool representable = true; ///< Whether the code page holds it.
    };

    /// Throws InvalidInput for a text of more than kMaxLength characters.
    explicit PvStringScanner(PvStringView text, PvCodePageIndex codePage = PvCodePageIndex::Undefined);

    std::uint16_t length() const { return static_cast<std::uint16_t>(m_text.size()); }

    /// Both give -1 when there is none.
    int find(char16_t character) const;
    int findOneOf(PvStringView characters) const;

    PvString left(std::size_t count) const;
    PvString right(std::size_t count) const;
    PvString replace(char16_t from, char16_t to) const;
    PvString append(PvStringView suffix) const;

    /// The text with its end overwritten by `suffix`; just the suffix if that is not shorter.
    PvString fitWithSuffix(PvStringView suffix) const;

    PvString upperCase() const;

    /// The text in upper case, with "_" for all that a name in an old file may not hold. A leading "*" stays.
    PvString makeValidName() const;

    /// Consumes a character. Gives 0, and stays, at the end of the text or at a 0 character.
    char16_t next();

    /// The character last read; the first one if `next` has not been called yet.
    char16_t current();

    /// Consumes a character and tells whether the code page holds it.
    Character nextChar();

private:
    char16_t consume();
    bool isRepresentable(char16_t character) const;

    PvStringView m_text;
    PvCodePageIndex m_codePage;
    std::size_t m_position = 0;
    char16_t m_current = 0;
    bool m_hasCurrent = false;
};
