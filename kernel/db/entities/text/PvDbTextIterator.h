/// The characters of a text string as text entities see them, for callers outside the drawing code.
#pragma once

#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/text/PvGiTextIterator.h"
#include "kernel/runtime/PvRxObject.h"

/// "%%" codes, "\U+" and "\M+" escapes and big-font pairs come resolved, as the text style's fonts draw them.
/// Keeps its own copy of the text.
class PvDbTextIterator : public PvRxObject
{
public:
    using Character = PvGiTextIterator::Character;

    /// A negative length reads to the first zero character, or to the end. A raw text has no "%%" codes.
    static PvSmartPtr<PvDbTextIterator> create(PvStringView text, std::ptrdiff_t length, bool raw,
                                               PvCodePageIndex codePage, const PvGiTextStyle& style);

    PvDbTextIterator(PvString text, bool raw, PvCodePageIndex codePage, const PvGiTextStyle& style);

    /// The next character, and 0 at the end of the text or at a zero character.
    char32_t nextChar();
    /// The character last taken with its decorations; null before the first and at the end.
    const Character* currProperties() const { return m_current ? &*m_current : nullptr; }
    /// Where the next character begins in the text.
    std::size_t currPos() const { return m_iterator.position(); }

private:
    PvString m_text;
    PvGiTextIterator m_iterator;
    std::optional<Character> m_current;
};
