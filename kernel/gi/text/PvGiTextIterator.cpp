#include "kernel/gi/text/PvGiTextIterator.h"

namespace {

constexpr std::size_t kCodeLength = 3;      ///< "%%" and a letter.
constexpr std::size_t kMaxNumberDigits = 3; ///< "%%nnn".

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

std::optional<PvGiTextIterator::Character> PvGiTextIterator::next()
{
    while (m_at < m_text.size()) {
        if (!m_raw && m_text.substr(m_at).starts_with(u"%%") && m_at + 2 < m_text.size()) {
            if (const std::optional<char32_t> code = controlCode())
                return Character{*code, m_decorations};
            continue;
        }
        const char32_t code = takeCodePoint();
        return Character{code, m_decorations};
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
        return value;
    }
    m_at += kCodeLength;
    switch (lower(letter)) {
    case u'd': return kDegreeCode;
    case u'p': return kPlusMinusCode;
    case u'c': return kDiameterCode;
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
