/// What the text and binary DXF filers share: a whole file in one buffer.
#pragma once

#include "kernel/db/filers/PvDbDxfFiler.h"

#include <memory>
#include <string>

class PvStreamBuf;

/// Reads from its contents and writes to their end.
class PvDbDxfFileFiler : public PvDbDxfFiler
{
public:
    /// The binary filer if the file starts like a binary DXF file, otherwise the text filer.
    static std::unique_ptr<PvDbDxfFileFiler> open(std::string contents);
    /// The same for everything that the stream holds.
    static std::unique_ptr<PvDbDxfFileFiler> open(PvStreamBuf& stream);

    const std::string& contents() const { return m_contents; }

    void writeAngle(int code, double radians, int precision = kDefaultPrecision) override;
    void writeHandle(int code, PvDbHandle handle) override;
    /// An erased object is written as the null handle.
    void writeObjectId(int code, PvDbObjectId id) override;

protected:
    static constexpr int kComment = 999;
    /// The most bytes that one binary group is given.
    static constexpr std::size_t kMaxChunkSize = 127;

    explicit PvDbDxfFileFiler(std::string contents) : PvDbDxfFiler(kFileFiler), m_contents(std::move(contents)) {}

    void append(std::string_view bytes);
    std::string encode(PvStringView text) const;

private:
    std::string m_contents;
};
