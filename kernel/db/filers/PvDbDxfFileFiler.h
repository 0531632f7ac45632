/// What the text and binary DXF filers share: a whole file in one buffer.
#pragma once

#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <memory>
#include <string>
#include <string_view>

/// Reads from its contents and writes to their end.
class PvDbDxfFileFiler : public PvDbDxfFiler
{
public:
    /// The binary filer if the file starts like a binary DXF file, otherwise the text filer.
    static std::unique_ptr<PvDbDxfFileFiler> open(std::string contents);
    /// The same for everything that the stream holds. Bytes that the stream keeps in memory, as a file open for
    /// reading does, are read where they lie, and the filer keeps the stream.
    static std::unique_ptr<PvDbDxfFileFiler> open(PvSmartPtr<PvStreamBuf> stream);

    PvDbDxfFileFiler(const PvDbDxfFileFiler&) = delete;
    PvDbDxfFileFiler& operator=(const PvDbDxfFileFiler&) = delete;

    std::string_view contents() const { return m_contents; }
    /// The contents before the hole in which their file ends, where they are its bytes in place: past them lie only
    /// zeros, which a search need not read (pvStoredByteCount).
    std::string_view storedContents() const { return m_contents.substr(0, m_storedSize); }

    void writeAngle(int code, double radians, int precision = kDefaultPrecision) override;
    void writeHandle(int code, PvDbHandle handle) override;
    /// An erased object is written as the null handle.
    void writeObjectId(int code, PvDbObjectId id) override;

protected:
    static constexpr int kComment = 999;
    /// The most bytes that one binary group is given.
    static constexpr std::size_t kMaxChunkSize = 127;

    /// The bytes of a stream that keeps them in memory.
    struct InPlace {
        PvSmartPtr<PvStreamBuf> stream;
        std::string_view bytes;
    };

    explicit PvDbDxfFileFiler(std::string contents)
        : PvDbDxfFiler(kFileFiler), m_ownContents(std::move(contents)), m_contents(m_ownContents),
          m_storedSize(m_contents.size())
    {}
    explicit PvDbDxfFileFiler(InPlace contents);

    /// A filer that reads a stream's bytes in place writes to a copy of its own.
    void append(std::string_view bytes);
    std::string encode(PvStringView text) const;

private:
    std::string m_ownContents;
    PvSmartPtr<PvStreamBuf> m_stream;
    /// The own contents, or the stream's bytes.
    std::string_view m_contents;
    std::size_t m_storedSize;
};
