#include "kernel/db/io/dwg/containers/PvDwgSection.h"

#include "kernel/db/io/dwg/containers/PvDwgContainer.h"
#include "kernel/db/io/dwg/containers/PvDwgPagedStream.h"
#include "kernel/runtime/PvError.h"

namespace {

constexpr std::array<std::uint8_t, 4096> kZeros{};

PvBytes atMost(PvBytes bytes, std::uint64_t count)
{
    return bytes.first(std::min<std::uint64_t>(bytes.size(), count));
}

} // namespace

PvDwgSection::PvDwgSection(const PvDwgContainer& container, PvDwgSectionFormat format, std::uint64_t length,
                           PvArray<PvDwgPage> pages)
    : m_container(container), m_format(std::move(format)), m_length(container.checkedUnpackedSize(length)),
      m_pages(std::move(pages))
{
    std::erase_if(m_pages, [length](const PvDwgPage& page) { return page.start >= length; });
    std::uint64_t end = 0;
    for (const PvDwgPage& page : m_pages) {
        if (page.start < end || page.size == 0)
            throw PvError(PvResult::DwgFileNeedsRecovery);
        end = page.start + container.checkedUnpackedSize(page.size);
    }
    m_keptPages = std::make_unique<KeptPage[]>(m_pages.size());
}

PvBinaryData PvDwgSection::bytes() const
{
    // The last page may reach beyond the section.
    PvBinaryData bytes(m_pages.empty() ? m_length : std::max(m_length, m_pages.back().start + m_pages.back().size));
    for (const PvDwgPage& page : m_pages)
        m_container.loadPage(m_format, page, std::span(bytes).subspan(page.start, page.size));
    bytes.resize(m_length);
    return bytes;
}

PvSmartPtr<PvStreamBuf> PvDwgSection::openStream() const
{
    return pvCreate<PvDwgPagedStream>(*this);
}

PvBytes PvDwgSection::bytesAt(std::uint64_t position) const
{
    if (position >= m_length)
        throw PvError(PvResult::UnexpectedEndOfFile);
    const auto next = std::ranges::upper_bound(m_pages, position, {}, &PvDwgPage::start);
    if (next != m_pages.begin()) {
        const PvDwgPage& page = next[-1];
        if (position - page.start < page.size)
            return atMost(keptPage(&page - m_pages.data()).subspan(position - page.start), m_length - position);
    }
    return atMost(kZeros, (next == m_pages.end() ? m_length : next->start) - position);
}

PvBytes PvDwgSection::keptPage(std::size_t index) const
{
    KeptPage& kept = m_keptPages[index];
    if (!kept.isKept.load(std::memory_order_acquire)) {
        const std::lock_guard lock(kept.lock);
        if (!kept.isKept.load(std::memory_order_relaxed)) {
            PvBinaryData bytes(m_pages[index].size);
            m_container.loadPage(m_format, m_pages[index], bytes);
            kept.bytes = std::move(bytes);
            kept.isKept.store(true, std::memory_order_release);
        }
    }
    return kept.bytes;
}
