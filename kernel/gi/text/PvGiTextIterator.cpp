#include "kernel/gi/text/PvGiTextIterator.h"

#include "kernel/gi/fonts/shx/PvShxBigFont.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/text/PvCodePage.h"

namespace {

using FontFlag = PvFont::Flag;

constexpr std::size_t kCodeLength = 3;      ///< "%%" and a letter.
constexpr std::size_t kMaxNumberDigits = 3; ///< "%%nnn".

constexpr char32_t kDegreeSign = 0x00B0;
constexpr char32_t kPlusMinusSign = 0x00B1;
constexpr char32_t kDiameterSign = 0x00D8;
constexpr char32_t kEmptySet = 0x2205;
constexpr char32_t kLastByte = 0xFF;

constexpr std::size_t kUnicodeEscapeLength = 7;   ///< "\U+XXXX".
constexpr std::size_t kMultiByteEscapeLength = 8; ///< "\M+nXXXX".
constexpr std::size_t kEscapeHexDigits = 4;

/// The code pages that the digit of "\M+nXXXX" names, from 1; 0 names none.
constexpr PvCodePageIndex kMultiByteCodePages[] = {
    PvCodePageIndex::Undefined, PvCodePageIndex::Ansi932,  PvCodePageIndex::Ansi950,
    PvCodePageIndex::Ansi949,   PvCodePageIndex::Ansi1361, PvCodePageIndex::Ansi936,
};

/// Where fonts keep their signs, by the first flag that they have in this order.
struct SignPlaces {
    PvFlags<FontFlag> flags;
    PvGiTextIterator::Signs signs;
};
constexpr SignPlaces kSignPlaces[] = {
    {FontFlag::GdtSymbols, {126, 96, 110}},
    {FontFlag::HasShapes127And248, {248, 241, 237}},
    {FontFlag::Version10, {127, 128, 129}},
    {FontFlag::TrueType, {kDegreeSign, kPlusMinusSign, kDiameterSign}},
    {FontFlag::Unicode, {kDegreeSign, kPlusMinusSign, kEmptySet}},
    {FontFlag::SymbolsAt200, {94, 200, 201}},
};

/// Ideographs and kana; with `orFullWidth` also the full-width forms and what follows them.
bool isMultibyteCharacter(char32_t character, bool orFullWidth)
{
    constexpr char32_t kIdeographsFirst = 0x4E00, kIdeographsLast = 0x9FFF;
    constexpr char32_t kKanaFirst = 0x3000, kKanaLast = 0x30FF;
    constexpr char32_t kFullWidthFormsAfter = 0xFF00;
    return (character >= kIdeographsFirst && character <= kIdeographsLast) ||
           (character >= kKanaFirst && character <= kKanaLast) || (orFullWidth && character > kFullWidthFormsAfter);
}

/// The value of four hexadecimal digits from the start of the text, if they are that.
std::optional<char32_t> hexValue(PvStringView text)
{
    if (text.size() < kEscapeHexDigits)
        return std::nullopt;
    char32_t value = 0;
    for (const char16_t c : text.substr(0, kEscapeHexDigits)) {
        const int digit = pvHexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

/// A shape font of codes of a code page: one read from a file that is not a Unicode font.
bool convertsToCodePage(const PvFont* font)
{
    return font && pvCast<PvShxFont>(font) && !font->flags().has(FontFlag::Unicode) &&
           !font->flags().has(FontFlag::BigFont);
}

/// A font whose glyphs are found by their Unicode characters: a TrueType font, a Unicode shape font, or the built-in
/// stroke font that stands in for a missing one, which is no shape font.
bool isKeyedByUnicode(const PvFont& font)
{
    return font.flags().has(FontFlag::TrueType) || font.flags().has(FontFlag::Unicode) || !pvCast<PvShxFont>(&font);
}

} // namespace

PvGiTextIterator::Signs PvGiTextIterator::signsOf(PvFlags<PvFont::Flag> flags)
{
    Signs signs{kDegreeCode, kPlusMinusCode, kDiameterCode};
    for (const SignPlaces& place : kSignPlaces) {
        if (flags.has(place.flags)) {
            signs = place.signs;
            break;
        }
    }
    if (flags.has(FontFlag::PlusMinusAt177))
        signs.plusMinus = kPlusMinusSign;
    return signs;
}

PvGiTextIterator::PvGiTextIterator(PvStringView text, bool raw, const PvFont* font, const PvFont* bigFont,
                                   PvCodePageIndex codePage)
    : m_text(text), m_raw(raw), m_font(font), m_bigFont(bigFont), m_codePage(codePage),
      m_convertsToCodePage(convertsToCodePage(font)), m_signs(signsOf(font ? font->flags() : PvFlags<FontFlag>()))
{
    if (m_bigFont) {
        m_bigFontCodePage = pvBigFontCodePage(m_bigFont->getFileName());
        if (m_bigFontCodePage == PvCodePageIndex::Undefined && pvIsDoubleByteCodePage(m_codePage))
            m_bigFontCodePage = m_codePage;
        if (m_bigFontCodePage == PvCodePageIndex::Undefined &&
            pvIsDoubleByteCodePage(pvSystemServices().systemCodePage()))
            m_bigFontCodePage = pvSystemServices().systemCodePage();
    }
}

std::optional<PvGiTextIterator::Character> PvGiTextIterator::next()
{
    while (m_at < m_text.size()) {
        if (!m_raw && m_text.substr(m_at).starts_with(u"%%") && m_at + 2 < m_text.size()) {
            if (const std::optional<char32_t> code = controlCode())
                return Character{*code, m_decorations};
            continue;
        }
        if (m_text[m_at] == u'\\') {
            if (std::optional<Character> escaped = unicodeEscape())
                return escaped;
            if (std::optional<Character> escaped = multiByteEscape())
                return escaped;
        }
        return plainCharacter(takeCodePoint());
    }
    return std::nullopt;
}

PvGiTextIterator::Chunk PvGiTextIterator::nextChunk(std::size_t maxLength, PvString& chunk)
{
    const std::size_t start = m_at;
    while (m_at - start < maxLength && next()) {
    }
    chunk = PvString(m_text.substr(start, m_at - start));
    if (m_at == start)
        return Chunk::Nothing;
    return m_at < m_text.size() ? Chunk::More : Chunk::ReachesEnd;
}

/// Consumes one code; answers the character that it stands for, if any.
std::optional<char32_t> PvGiTextIterator::controlCode()
{
    using Flag = PvTextProperties::Flag;
    const char16_t letter = m_text[m_at + 2];
    if (pvIsDigit(letter)) {
        std::size_t end = m_at + 2;
        char32_t value = 0;
        while (end < m_text.size() && end < m_at + 2 + kMaxNumberDigits && pvIsDigit(m_text[end]))
            value = value * 10 + (m_text[end++] - u'0');
        m_at = end;
        // Old shape fonts take the placeholders of the signs as numbers too.
        if (m_font && m_font->flags().has(FontFlag::Version10)) {
            if (value == kDegreeCode)
                return m_signs.degree;
            if (value == kPlusMinusCode)
                return m_signs.plusMinus;
            if (value == kDiameterCode)
                return m_signs.diameter;
        }
        return value;
    }
    m_at += kCodeLength;
    switch (pvToLowerAscii(letter)) {
    case u'd': return m_signs.degree;
    case u'p': return m_signs.plusMinus;
    case u'c': return m_signs.diameter;
    case u'%': return U'%';
    case u'u': m_decorations.set(Flag::Underlined, !m_decorations.has(Flag::Underlined)); return std::nullopt;
    case u'o': m_decorations.set(Flag::Overlined, !m_decorations.has(Flag::Overlined)); return std::nullopt;
    case u'k': m_decorations.set(Flag::Striked, !m_decorations.has(Flag::Striked)); return std::nullopt;
    // A big font may take the letter for a code of its own that this system does not know.
    default: return m_bigFont ? std::nullopt : std::optional<char32_t>(letter);
    }
}

/// "\U+XXXX" is the Unicode character of that value, as if it stood in the text.
std::optional<PvGiTextIterator::Character> PvGiTextIterator::unicodeEscape()
{
    const PvStringView rest = m_text.substr(m_at);
    if (rest.size() < kUnicodeEscapeLength || pvToLowerAscii(rest[1]) != u'u' || rest[2] != u'+')
        return std::nullopt;
    const std::optional<char32_t> value = hexValue(rest.substr(3));
    if (!value)
        return std::nullopt;
    m_at += kUnicodeEscapeLength;
    return plainCharacter(*value);
}

/// "\M+nXXXX" is the double-byte code XXXX of the code page that n names. Shape fonts keep such codes; a font keyed by
/// Unicode needs the character that the code stands for, as a load of a file of that code page makes of it.
std::optional<PvGiTextIterator::Character> PvGiTextIterator::multiByteEscape()
{
    const PvStringView rest = m_text.substr(m_at);
    if (rest.size() < kMultiByteEscapeLength || pvToLowerAscii(rest[1]) != u'm' || rest[2] != u'+' || rest[3] < u'0' ||
        rest[3] >= u'0' + std::size(kMultiByteCodePages))
        return std::nullopt;
    const std::optional<char32_t> value = hexValue(rest.substr(4));
    if (!value)
        return std::nullopt;
    m_at += kMultiByteEscapeLength;
    const PvCodePageIndex codePage = kMultiByteCodePages[rest[3] - u'0'];
    Character result{*value, m_decorations};
    result.multibyte = pvIsDoubleByteCodePage(codePage);
    if (m_bigFont && m_bigFont->hasCharacter(*value)) {
        result.fromBigFont = true;
    } else if (m_font && isKeyedByUnicode(*m_font) && codePage != PvCodePageIndex::Undefined) {
        if (const std::optional<char16_t> unicode = pvCodePageToUnicode(static_cast<PvCharCode>(*value), codePage))
            result.code = *unicode;
    }
    return result;
}

/// A surrogate pair is one character; a lone surrogate stands for itself.
char32_t PvGiTextIterator::takeCodePoint()
{
    const char16_t first = m_text[m_at++];
    const bool isHigh = first >= 0xD800 && first < 0xDC00;
    if (isHigh && m_at < m_text.size() && m_text[m_at] >= 0xDC00 && m_text[m_at] < 0xE000) {
        const char16_t second = m_text[m_at++];
        return 0x10000 + ((char32_t{first} - 0xD800) << 10) + (char32_t{second} - 0xDC00);
    }
    return first;
}

std::optional<char32_t> PvGiTextIterator::mapSign(char32_t character) const
{
    if (!m_font)
        return std::nullopt;
    switch (character) {
    case kDegreeSign: return m_signs.degree;
    case kPlusMinusSign: return m_signs.plusMinus;
    case kDiameterSign:
    case kEmptySet: return m_signs.diameter;
    default: return std::nullopt;
    }
}

PvGiTextIterator::Character PvGiTextIterator::plainCharacter(char32_t character)
{
    Character result{character, m_decorations};
    if (const std::optional<char32_t> sign = mapSign(character)) {
        result.code = *sign;
        return result;
    }
    if (m_font && (m_font->flags().has(FontFlag::TrueType) || !m_font->flags().has(FontFlag::Unicode)))
        result.multibyte = isMultibyteCharacter(character, false);
    if (m_bigFont && character <= 0xFFFF) {
        if (m_bigFontCodePage != PvCodePageIndex::Undefined) {
            const std::optional<PvCharCode> code =
                pvUnicodeToCodePage(static_cast<char16_t>(character), m_bigFontCodePage);
            if (code && *code > kLastByte && m_bigFont->hasCharacter(*code)) {
                result.code = *code;
                result.fromBigFont = true;
                result.multibyte = isMultibyteCharacter(character, true);
                return result;
            }
        }
        // Text read without conversion keeps the lead byte and the trail byte apart.
        const auto* bigFont = pvCast<PvShxBigFont>(m_bigFont);
        if (bigFont && character <= kLastByte && m_at < m_text.size() && m_text[m_at] <= kLastByte &&
            bigFont->isEscape(static_cast<std::uint16_t>(character))) {
            const char32_t pair = character << 8 | m_text[m_at];
            if (bigFont->hasCharacter(pair)) {
                ++m_at;
                result.code = pair;
                result.fromBigFont = true;
                result.multibyte = true;
                return result;
            }
        }
    }
    if (m_convertsToCodePage && character > 0x7F && character <= 0xFFFF && m_codePage != PvCodePageIndex::Undefined) {
        const auto unit = static_cast<char16_t>(character);
        std::optional<PvCharCode> code = pvUnicodeToCodePage(unit, m_codePage);
        if (!code)
            code = pvUnicodeToLinkedCodePage(unit, m_codePage);
        if (code)
            result.code = *code;
    }
    return result;
}
