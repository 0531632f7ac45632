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

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

/// A shape font of codes of a code page: one read from a file that is not a Unicode font.
bool convertsToCodePage(const PvFont* font)
{
    return font && pvCast<PvShxFont>(font) && !font->flags().has(FontFlag::Unicode) &&
           !font->flags().has(FontFlag::BigFont);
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
        return plainCharacter(takeCodePoint());
    }
    return std::nullopt;
}

/// Consumes one code; answers the character that it stands for, if any.
std::optional<char32_t> PvGiTextIterator::controlCode()
{
    using Flag = PvTextProperties::Flag;
    const char16_t letter = m_text[m_at + 2];
    if (isDigit(letter)) {
        std::size_t end = m_at + 2;
        char32_t value = 0;
        while (end < m_text.size() && end < m_at + 2 + kMaxNumberDigits && isDigit(m_text[end]))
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
    switch (lower(letter)) {
    case u'd': return m_signs.degree;
    case u'p': return m_signs.plusMinus;
    case u'c': return m_signs.diameter;
    case u'%': return U'%';
    case u'u': m_decorations.set(Flag::Underlined, !m_decorations.has(Flag::Underlined)); return std::nullopt;
    case u'o': m_decorations.set(Flag::Overlined, !m_decorations.has(Flag::Overlined)); return std::nullopt;
    case u'k': m_decorations.set(Flag::Striked, !m_decorations.has(Flag::Striked)); return std::nullopt;
    default: return std::nullopt;
    }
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
    if (m_bigFont && character <= 0xFFFF) {
        if (m_bigFontCodePage != PvCodePageIndex::Undefined) {
            const std::optional<PvCharCode> code =
                pvUnicodeToCodePage(static_cast<char16_t>(character), m_bigFontCodePage);
            if (code && *code > kLastByte && m_bigFont->hasCharacter(*code)) {
                result.code = *code;
                result.fromBigFont = true;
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
