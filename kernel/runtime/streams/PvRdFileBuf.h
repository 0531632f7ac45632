/// A file open for reading. It lies in memory whole, so the readers' many small reads cost no system call.
#pragma once

#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "platform/PvPlatformFile.h"

/// PvRxSystemServices::createFile makes these. A seek may go beyond the end; a read there fails.
class PvRdFileBuf final : public PvFlatMemStream
{
public:
    PvRdFileBuf(PvString fileName, PvFileContents contents)
        : PvFlatMemStream(contents.bytes), m_fileName(std::move(fileName)), m_contents(std::move(contents))
    {}

    PvString fileName() const override { return m_fileName; }
    /// UnexpectedEndOfFile for a file cut short, FileAccessError for one written to and FileInternalError for one that
    /// the disk failed to give whole, each saying so.
    void checkUnchangedSinceOpened() const override;

private:
    void moveTo(std::int64_t position) override
    {
        if (position < 0)
            fail(PvResult::FileInternalError);
        m_position = position;
    }

    PvString m_fileName;
    PvFileContents m_contents;
};
