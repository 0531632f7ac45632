#include "kernel/runtime/streams/PvMemoryStream.h"

PvMemoryStream::PvMemoryStream(std::size_t pageSize) : m_pageSize(pageSize)
{
    if (pageSize == 0)
        pvThrowError(PvResult::InvalidInput);
}

void PvMemoryStream::getBytes(std::span<std::uint8_t> buffer)
{
    if (buffer.size() > m_length - m_position)
        fail(PvResult::UnexpectedEndOfFile);
    while (!buffer.empty()) {
        const std::span<const std::uint8_t> slice = nextSlice(buffer.size());
        std::copy(slice.begin(), slice.end(), buffer.begin());
        buffer = buffer.subspan(slice.size());
    }
}

void PvMemoryStream::putBytes(std::span<const std::uint8_t> bytes)
{
    growTo(m_position + bytes.size());
    while (!bytes.empty()) {
        const std::span<std::uint8_t> slice = nextSlice(bytes.size());
        std::copy_n(bytes.begin(), slice.size(), slice.begin());
        bytes = bytes.subspan(slice.size());
    }
}

void PvMemoryStream::truncate()
{
    m_length = m_position;
    m_pages.resize(pagesFor(m_length));
}

std::vector<std::span<const std::uint8_t>> PvMemoryStream::pages() const
{
    std::vector<std::span<const std::uint8_t>> pages;
    for (std::uint64_t start = 0; start < m_length; start += m_pageSize)
        pages.emplace_back(m_pages[start / m_pageSize].get(), std::min<std::uint64_t>(m_pageSize, m_length - start));
    return pages;
}

void PvMemoryStream::moveTo(std::int64_t position)
{
    if (position < 0 || static_cast<std::uint64_t>(position) > m_length)
        fail(PvResult::UnexpectedEndOfFile);
    m_position = position;
}

void PvMemoryStream::growTo(std::uint64_t length)
{
    try {
        while (m_pages.size() * m_pageSize < length)
            m_pages.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(m_pageSize));
    } catch (const std::bad_alloc&) {
        fail(PvResult::OutOfMemory);
    }
    m_length = std::max(m_length, length);
}

std::span<std::uint8_t> PvMemoryStream::nextSlice(std::size_t count)
{
    const std::size_t offset = m_position % m_pageSize;
    const std::span slice(m_pages[m_position / m_pageSize].get() + offset, std::min(count, m_pageSize - offset));
    m_position += slice.size();
    return slice;
}
