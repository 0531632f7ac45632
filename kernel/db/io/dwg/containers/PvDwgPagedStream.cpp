#include "kernel/db/io/dwg/containers/PvDwgPagedStream.h"

#include "kernel/db/io/dwg/containers/PvDwgSection.h"

std::uint64_t PvDwgPagedStream::length() const
{
    return m_section.length();
}

void PvDwgPagedStream::getBytes(std::span<std::uint8_t> buffer)
{
    if (buffer.size() > remaining())
        fail(PvResult::UnexpectedEndOfFile);
    while (!buffer.empty()) {
        if (m_ahead.empty())
            m_ahead = m_section.bytesAt(m_position);
        const std::size_t count = std::min(buffer.size(), m_ahead.size());
        std::copy_n(m_ahead.begin(), count, buffer.begin());
        m_ahead = m_ahead.subspan(count);
        buffer = buffer.subspan(count);
        m_position += count;
    }
}

void PvDwgPagedStream::moveTo(std::int64_t position)
{
    if (static_cast<std::uint64_t>(position) > length())
        fail(PvResult::UnexpectedEndOfFile);
    m_position = position;
    m_ahead = {};
}

void PvDwgPagedStream::putBytes(std::span<const std::uint8_t>)
{
    fail(PvResult::UnsupportedMethod);
}

void PvDwgPagedStream::truncate()
{
    fail(PvResult::UnsupportedMethod);
}
