#include "kernel/runtime/text/PvStringScanner.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "platform/PvPlatformCodePage.h"

#include <algorithm>

namespace {

constexpr PvStringView kPunctuationOfNames = u"$-_|";

} // namespace

PvStringScanner::PvStringScanner(PvStringView text, PvCodePageIndex codePage) : m_text(text), m_codePage(codePage)
{
    if (text.size() > kMaxLength)
        throw PvError(PvResult::InvalidInput);
}

int PvStringScanner::find(char16_t character) const
{
    return findOneOf({&character, 1});
}

int PvStringScanner::findOneOf(PvStringView characters) const
{
    const std::size_t position = m_text.find_first_of(characters);
    return position == PvStringView::npos ? PvString::kNotFound : static_cast<int>(position);
}

PvString PvStringScanner::left(std::size_t count) const
{
    return m_text.substr(0, count);
}

PvString PvStringScanner::right(std::size_t count) const
{
    return m_text.substr(m_text.size() - std::min(count, m_text.size()));
}

PvString PvStringScanner::replace(char16_t from, char16_t to) const
{
    PvString result = m_text;
    result.replace(from, to);
    return result;
}

PvString PvStringScanner::append(PvStringView suffix) const
{
    return PvString(m_text) + suffix;
}

PvString PvStringScanner::fitWithSuffix(PvStringView suffix) const
{
    return left(m_text.size() - std::min(suffix.size(), m_text.size())) + suffix;
}

PvString PvStringScanner::upperCase() const
{
    return PvString(m_text).upper();
}

PvString PvStringScanner::makeValidName() const
{
    PvString name;
    for (const char16_t character : m_text.substr(0, m_text.find(u'\0'))) {
        const bool isAllowed = pvIsAlphanumeric(character) ||
                               kPunctuationOfNames.find(character) != PvStringView::npos ||
                               (character == u'*' && name.isEmpty());
        name += isAllowed && isRepresentable(character) ? pvToUpper(character) : u'_';
    }
    return name;
}

char16_t PvStringScanner::next()
{
    m_hasCurrent |= consume() != 0;
    return m_current;
}

char16_t PvStringScanner::current()
{
    return m_hasCurrent ? m_current : next();
}

PvStringScanner::Character PvStringScanner::nextChar()
{
    const char16_t character = consume();
    return {character, isRepresentable(character)};
}

char16_t PvStringScanner::consume()
{
    m_current = m_position < m_text.size() ? m_text[m_position] : u'\0';
    if (m_current != 0)
        ++m_position;
    return m_current;
}

bool PvStringScanner::isRepresentable(char16_t character) const
{
    return pvUnicodeToExactCodePage(character, m_codePage).has_value();
}
