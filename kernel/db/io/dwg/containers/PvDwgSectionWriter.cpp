#include "kernel/db/io/dwg/containers/PvDwgSectionWriter.h"

#include "kernel/db/io/dwg/containers/PvDwgContainer.h"
#include "kernel/runtime/PvError.h"

PvDwgSectionWriter::PvDwgSectionWriter(PvDwgContainer& container, PvDwgSectionFormat format)
    : m_container(container), m_format(std::move(format))
{
    if (m_format.pageSize == 0)
        throw PvError(PvResult::InvalidInput);
}

void PvDwgSectionWriter::putBytes(PvBytes bytes)
{
    while (!bytes.empty()) {
        const std::size_t count = std::min<std::uint64_t>(bytes.size(), m_format.pageSize - m_pending.size());
        m_pending.append(bytes.first(count));
        bytes = bytes.subspan(count);
        if (m_pending.size() == m_format.pageSize)
            storePendingPage();
    }
}

void PvDwgSectionWriter::finish()
{
    if (!m_pending.empty())
        storePendingPage();
    m_container.addSection(m_format, m_storedLength, std::move(m_pages));
}

void PvDwgSectionWriter::storePendingPage()
{
    if (const auto page = m_container.storePage(m_format, m_storedLength, m_pending))
        m_pages.push_back(*page);
    m_storedLength += m_pending.size();
    m_pending.clear();
}
