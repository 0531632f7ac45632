/// DXF filers over what a proxy keeps in DXF form: the groups of the class that it stands for, in the bits of the
/// DWG form.
#pragma once

#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/values/PvResBuf.h"

#include <vector>

struct PvDbProxyData;

/// Each group is its code as a BS, then its value as its code's type has it: bools and integers of up to 16 bits as a
/// BS, 32-bit ones as a BL, 64-bit ones in the 64-bit form; reals as a BD; points, vectors and scales as three BD;
/// texts, handles among them, as texts of the text stream; binary chunks as a BS length and the bytes; ids nothing,
/// they go to the list of references. A code 0 ends the groups.
class PvProxyDxfFiler : public PvDbDxfFiler
{
public:
    /// Binary chunks longer than a BS can count are refused with InvalidInput.
    static constexpr std::size_t kMaxChunkSize = 0xFFFF;

    void writeString(int code, PvStringView text) override;
    void writeAngle(int code, double radians, int precision = kDefaultPrecision) override;
    /// Handles are filed as the texts that DXF groups make of them.
    void writeHandle(int code, PvDbHandle handle) override;
    void writeObjectId(int code, PvDbObjectId id) override;
    void writeBinaryChunk(int code, std::span<const std::uint8_t> bytes) override;
    void writeXDataStart() override {}

protected:
    explicit PvProxyDxfFiler(PvDbDatabase* database) : PvDbDxfFiler(kFileFiler, database) {}

    /// Where codes and values go, and where texts go; the two may be one stream.
    void setWriteStreams(PvDwgStream& data, PvDwgStream& text);
    void writeEndCode();

    /// An id written under the code, which the data do not hold.
    virtual void keepId(int code, PvDbObjectId id) = 0;

private:
    void writeInteger(int code, std::int64_t value) override;
    void writeReal(int code, double value, int precision) override;
    void writeCoordinates(int code, std::span<const double> values, Coordinates kind, int precision) override;
    void writeCode(int code);

    PvDwgStream* m_data = nullptr;
    PvDwgStream* m_text = nullptr;
};

/// Writes the groups of an object into a proxy's data, and reads them back as the groups of the object.
class PvProxy2OrigDxfFiler final : public PvProxyDxfFiler
{
public:
    explicit PvProxy2OrigDxfFiler(PvDbDatabase* database) : PvProxyDxfFiler(database) {}

    /// The proxy's data and references are replaced by what is written; texts go to the data's own text stream from
    /// R2007 on. The filer's version is that of the data's format.
    void startWriting(PvDbProxyData& data);
    /// The groups of the data, and their ids from its references in their order. Data whose bits do not hold whole
    /// groups, or that name more ids than they keep, throw.
    void startReading(const PvDbProxyData& data);
    /// After writing, the end code; the lengths go to the data.
    void finish();

private:
    void keepId(int code, PvDbObjectId id) override;
    void loadGroups(std::uint64_t position, PvDxfGroupList& groups) override;
    void setVersionOf(const PvDbProxyData& data);
    PvResBufPtr readGroup(PvDwgStream& data, PvDwgStream& text, std::span<const PvDbObjectId> ids,
                          std::size_t& nextId) const;

    PvDbProxyData* m_written = nullptr;
    PvDwgStream m_dataStream;
    PvDwgR21Stream m_textStream;
    bool m_hasTextStream = false;
    std::vector<PvResBufPtr> m_items;
};

/// Writes groups in the DXF form of proxy data into a DWG stream, for a record of another layout than the kept one.
/// Ids leave only their codes: the record files its references apart.
class PvProxy2ProxyDxfFiler final : public PvProxyDxfFiler
{
public:
    PvProxy2ProxyDxfFiler() : PvProxyDxfFiler(nullptr) {}

    /// Codes, values and texts all go to `output`; the filer takes its version and database.
    void startWriting(PvDwgStream& output);
    using PvProxyDxfFiler::writeEndCode;

private:
    void keepId(int, PvDbObjectId) override {}
    /// Nothing to read.
    void loadGroups(std::uint64_t position, PvDxfGroupList& groups) override;
};
