#include "kernel/runtime/streams/PvFlatMemStream.h"

PvFlatMemStream::PvFlatMemStream(std::span<const std::uint8_t> block, std::uint64_t position)
    : m_position(position), m_block(block)
{}

PvFlatMemStream::PvFlatMemStream(PvBinaryData&& block) : m_ownBlock(std::move(block)), m_block(m_ownBlock) {}

std::uint8_t PvFlatMemStream::getByte()
{
    if (m_position >= m_block.size())
        fail(PvResult::UnexpectedEndOfFile);
    return m_block[m_position++];
}

void PvFlatMemStream::getBytes(std::span<std::uint8_t> buffer)
{
    if (buffer.empty())
        return;
    if (m_position > m_block.size() || buffer.size() > m_block.size() - m_position)
        fail(PvResult::UnexpectedEndOfFile);
    std::copy_n(m_block.data() + m_position, buffer.size(), buffer.data());
    m_position += buffer.size();
}

void PvFlatMemStream::moveTo(std::int64_t position)
{
    if (position < 0 || position > std::ssize(m_block))
        fail(PvResult::UnexpectedEndOfFile);
    m_position = position;
}
