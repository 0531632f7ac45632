/// Walks the characters of a text as a font draws them, turning its "%%" codes into characters and decorations.
#pragma once

#include "kernel/gi/fonts/PvFont.h"
#include "kernel/runtime/PvString.h"
#include "kernel/runtime/text/PvCodePageIndex.h"

/// "%%d", "%%p" and "%%c" give the degree, plus-minus and diameter signs at the codes where the font keeps them;
/// "%%u", "%%o" and "%%k" switch underline, overline and strike-through; "%%nnn" is the character of that number and
/// "%%%" a percent sign. Any other "%%" code is its letter, or nothing where a big font is given. A raw text has no
/// "%%" codes. "\U+XXXX" is a Unicode character and "\M+nXXXX" a double-byte character of an Asian code page; either,
/// when not of that exact shape, is read character by character.
///
/// A shape font that is not a Unicode one has its characters at the codes of the drawing's code page, and a big font
/// has the double-byte codes of its own: the iterator answers those.
class PvGiTextIterator
{
public:
    /// The character and the decorations that apply to it.
    struct Character {
        char32_t code = 0;
        PvFlags<PvTextProperties::Flag> decorations;
        bool fromBigFont = false;
        /// Of a double-byte code page, or an ideograph or kana.
        bool multibyte = false;
    };

    /// How far `nextChunk` went.
    enum class Chunk {
        Nothing = 0,    ///< The text had ended.
        ReachesEnd = 1, ///< The chunk ends the text.
        More = 3,       ///< Characters remain after the chunk.
    };

    /// Where fonts without flags that say otherwise keep their signs: codes that no character has.
    static constexpr char32_t kDegreeCode = 256;
    static constexpr char32_t kPlusMinusCode = 257;
    static constexpr char32_t kDiameterCode = 258;

    /// Without a font every character stands for itself.
    PvGiTextIterator(PvStringView text, bool raw, const PvFont* font = nullptr, const PvFont* bigFont = nullptr,
                     PvCodePageIndex codePage = PvCodePageIndex::Undefined);

    /// Nothing at the end of the text.
    std::optional<Character> next();
    /// Where the next character begins in the text: after the codes and escapes of the one last taken.
    std::size_t position() const { return m_at; }
    /// Takes whole characters, never splitting a code or an escape, until they span at least `maxLength` units of the
    /// text or it ends, and gives the text that they span as it stands.
    Chunk nextChunk(std::size_t maxLength, PvString& chunk);

    /// The codes at which a font of these flags keeps its degree, plus-minus and diameter signs.
    struct Signs {
        char32_t degree, plusMinus, diameter;
    };
    static Signs signsOf(PvFlags<PvFont::Flag> flags);

private:
    std::optional<char32_t> controlCode();
    std::optional<Character> unicodeEscape();
    std::optional<Character> multiByteEscape();
    char32_t takeCodePoint();
    Character plainCharacter(char32_t character);
    /// The sign that a Unicode sign stands for in the font; nothing for any other character.
    std::optional<char32_t> mapSign(char32_t character) const;

    PvStringView m_text;
    std::size_t m_at = 0;
    bool m_raw;
    const PvFont* m_font;
    const PvFont* m_bigFont;
    PvCodePageIndex m_codePage;
    PvCodePageIndex m_bigFontCodePage = PvCodePageIndex::Undefined;
    bool m_convertsToCodePage;
    Signs m_signs;
    PvFlags<PvTextProperties::Flag> m_decorations;
};
