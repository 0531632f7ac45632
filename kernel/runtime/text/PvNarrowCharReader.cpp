#include "kernel/runtime/text/PvNarrowCharReader.h"

#include "kernel/runtime/text/PvCodePage.h"

std::size_t PvNarrowCharReader::characterSizeAt(std::size_t offset) const
{
    const bool hasTrail = offset + 1 < m_rest.size() && m_rest[offset + 1] != 0;
    return hasTrail && pvIsLeadByte(static_cast<std::uint8_t>(m_rest[offset]), m_codePage) ? 2 : 1;
}

std::uint16_t PvNarrowCharReader::next()
{
    std::uint16_t code = 0;
    for (const char byte : nextChunk(0))
        code = static_cast<std::uint16_t>(code << 8 | static_cast<std::uint8_t>(byte));
    return code;
}

std::string_view PvNarrowCharReader::nextChunk(std::size_t capacity)
{
    std::size_t size = atEnd() ? 0 : characterSizeAt(0);
    while (size < m_rest.size()) {
        const std::size_t longer = size + characterSizeAt(size);
        if (longer >= capacity)
            break;
        size = longer;
    }
    const std::string_view chunk = m_rest.substr(0, size);
    m_rest.remove_prefix(size);
    return chunk;
}
