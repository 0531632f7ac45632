/// Walks the characters of a text as a font draws them, turning its "%%" codes into characters and decorations.
#pragma once

#include "kernel/gi/fonts/PvFont.h"
#include "kernel/runtime/PvString.h"

/// "%%d", "%%p" and "%%c" give the degree, plus-minus and diameter signs at the codes where shape fonts keep them;
/// "%%u", "%%o" and "%%k" switch underline, overline and strike-through; "%%nnn" is the character of that number and
/// "%%%" a percent sign. Any other "%%" code is dropped. A raw text has no codes.
class PvGiTextIterator
{
public:
    /// The character and the decorations that apply to it.
    struct Character {
        char32_t code = 0;
        PvFlags<PvTextProperties::Flag> decorations;
    };

    static constexpr char32_t kDegreeCode = 256;
    static constexpr char32_t kPlusMinusCode = 257;
    static constexpr char32_t kDiameterCode = 258;

    PvGiTextIterator(PvStringView text, bool raw) : m_text(text), m_raw(raw) {}

    /// Nothing at the end of the text.
    std::optional<Character> next();

private:
    std::optional<char32_t> controlCode();
    char32_t takeCodePoint();

    PvStringView m_text;
    std::size_t m_at = 0;
    bool m_raw;
    PvFlags<PvTextProperties::Flag> m_decorations;
};
