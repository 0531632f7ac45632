/// The base of the filers that only want to know which objects an object refers to.
#pragma once

#include "kernel/db/filers/PvDbDwgFiler.h"

/// Drops every value written and hands the ids to `addReference`, which a subclass overrides. Reads give zeros.
class PvDbIdFiler : public PvDbDwgFiler
{
public:
    std::uint64_t tell() const override { return 0; }
    void seek(std::uint64_t) override {}
    std::uint64_t remainingBits() const override { return 0; }

    bool readBool() override { return false; }
    std::uint8_t readUInt8() override { return 0; }
    std::int16_t readInt16() override { return 0; }
    std::int32_t readInt32() override { return 0; }
    std::int64_t readInt64() override { return 0; }
    double readDouble() override { return 0.0; }
    PvString readString() override { return {}; }
    PvDbHandle readHandle() override { return {}; }
    void readBytes(std::span<std::uint8_t>) override {}
    PvDbObjectId readId(PvDbReferenceType) override { return {}; }
    /// A scale that changes nothing.
    PvGeScale3d readScale3d() override { return {}; }

    void writeBool(bool) override {}
    void writeUInt8(std::uint8_t) override {}
    void writeInt16(std::int16_t) override {}
    void writeInt32(std::int32_t) override {}
    void writeInt64(std::int64_t) override {}
    void writeDouble(double) override {}
    void writeString(PvStringView) override {}
    void writeHandle(PvDbHandle) override {}
    void writeBytes(std::span<const std::uint8_t>) override {}
    void writeId(PvDbReferenceType type, PvDbObjectId id) override { addReference(id, type); }

protected:
    explicit PvDbIdFiler(PvDbDatabase* database = nullptr, FilerType type = kIdFiler) : PvDbDwgFiler(type, database)
    {
        setVersion(DwgVersion::R2013, 1);
    }
};
