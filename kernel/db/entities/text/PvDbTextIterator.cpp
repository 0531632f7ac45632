#include "kernel/db/entities/text/PvDbTextIterator.h"

PvSmartPtr<PvDbTextIterator> PvDbTextIterator::create(PvStringView text, std::ptrdiff_t length, bool raw,
                                                      PvCodePageIndex codePage, const PvGiTextStyle& style)
{
    const std::size_t end =
        length < 0 ? std::min(text.find(u'\0'), text.size()) : std::min(static_cast<std::size_t>(length), text.size());
    return pvCreate<PvDbTextIterator>(PvString(text.substr(0, end)), raw, codePage, style);
}

PvDbTextIterator::PvDbTextIterator(PvString text, bool raw, PvCodePageIndex codePage, const PvGiTextStyle& style)
    : m_text(std::move(text)), m_iterator(m_text, raw, style.font(), style.bigFont(), codePage)
{}

char32_t PvDbTextIterator::nextChar()
{
    m_current = m_iterator.next();
    // A zero character ends the text wherever it stands, as it ends a drawn one.
    if (m_current && m_current->code == 0)
        m_current.reset();
    return m_current ? m_current->code : 0;
}
