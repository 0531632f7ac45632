#include "kernel/runtime/streams/PvWrFileBuf.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"

PvWrFileBuf::PvWrFileBuf(PvString fileName, PvPlatformFile file)
    : m_fileName(std::move(fileName)), m_file(std::move(file))
{
    m_waiting.reserve(kBufferSize);
}

PvWrFileBuf::~PvWrFileBuf()
{
    try {
        flush();
    } catch (const PvError& error) {
        pvSystemServices().warning(error.description());
    }
}

std::uint64_t PvWrFileBuf::length() const
{
    const std::optional<std::uint64_t> size = m_file.size();
    if (!size)
        fail(PvResult::FileInternalError);
    return std::max(*size, tell());
}

void PvWrFileBuf::getBytes(std::span<std::uint8_t> buffer)
{
    flush();
    if (buffer.size() > remaining())
        fail(PvResult::UnexpectedEndOfFile);
    if (!m_file.readAt(m_offset, buffer))
        fail(PvResult::FileInternalError);
    m_offset += buffer.size();
}

void PvWrFileBuf::putBytes(std::span<const std::uint8_t> bytes)
{
    if (m_isClosed)
        fail(PvResult::FileWriteError);
    if (m_waiting.size() + bytes.size() > kBufferSize)
        flush();
    if (bytes.size() > kBufferSize)
        writeThrough(bytes);
    else
        m_waiting.append(bytes);
}

void PvWrFileBuf::truncate()
{
    flush();
    if (!m_file.resize(m_offset))
        fail(PvResult::FileInternalError);
}

void PvWrFileBuf::flush()
{
    writeThrough(m_waiting);
}

void PvWrFileBuf::close()
{
    if (m_isClosed)
        return;
    flush();
    m_isClosed = true;
    if (!m_file.close())
        fail(PvResult::FileCloseError);
}

void PvWrFileBuf::moveTo(std::int64_t position)
{
    if (position < 0)
        fail(PvResult::FileInternalError);
    flush();
    m_offset = position;
}

/// Nothing waits afterwards: the bytes are the waiting ones, or those have just been flushed.
void PvWrFileBuf::writeThrough(std::span<const std::uint8_t> bytes)
{
    const bool isWritten = m_file.writeAt(m_offset, bytes);
    m_waiting.clear();
    if (!isWritten)
        fail(PvResult::FileWriteError);
    m_offset += bytes.size();
}
