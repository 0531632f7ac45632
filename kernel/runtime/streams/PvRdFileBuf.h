/// A file open for reading. It lies in memory whole, so the readers' many small reads cost no system call.
#pragma once

#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "platform/PvPlatformFile.h"

/// PvRxSystemServices::createFile makes these. A seek may go beyond the end; a read there fails.
class PvRdFileBuf final : public PvFlatMemStream
{
public:
    PvRdFileBuf(PvString fileName, PvFileContents contents)
        : PvFlatMemStream(contents.bytes), m_fileName(std::move(fileName)), m_contents(std::move(contents.owner))
    {}

    PvString fileName() const override { return m_fileName; }

private:
    void moveTo(std::int64_t position) override
    {
        if (position < 0)
            fail(PvResult::FileInternalError);
        m_position = position;
    }

    PvString m_fileName;
    std::shared_ptr<const void> m_contents;
};
