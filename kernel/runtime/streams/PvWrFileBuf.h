/// A file open for writing, which gathers small writes.
#pragma once

#include "kernel/runtime/streams/PvStreamBuf.h"
#include "platform/PvPlatformFile.h"

/// PvRxSystemServices::createFile makes these. Bytes whose write has failed are dropped, not written again.
class PvWrFileBuf final : public PvStreamBuf
{
public:
    static constexpr std::size_t kBufferSize = 8192;

    PvWrFileBuf(PvString fileName, PvPlatformFile file);
    /// Writes what is still waiting; a failure here can only be a warning.
    ~PvWrFileBuf() override;

    PvString fileName() const override { return m_fileName; }
    std::uint64_t length() const override;
    std::uint64_t tell() const override { return m_offset + m_waiting.size(); }
    void getBytes(std::span<std::uint8_t> buffer) override;
    void putBytes(std::span<const std::uint8_t> bytes) override;
    void truncate() override;
    void flush() override;
    /// FileCloseError when the system reports only now that what it was given did not reach the disk.
    void close() override;

private:
    void moveTo(std::int64_t position) override;
    void writeThrough(std::span<const std::uint8_t> bytes);

    PvString m_fileName;
    PvPlatformFile m_file;
    /// Where in the file the waiting bytes belong.
    std::uint64_t m_offset = 0;
    PvBinaryData m_waiting;
    bool m_isClosed = false;
};
