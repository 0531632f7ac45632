/// Reads and writes hatch boundaries in extended data, one item a value, through the interface of the DWG filers, so
/// that the readers of boundary edges serve both.
#pragma once

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/values/PvResBuf.h"

/// Stands on one item of a chain: a read steps to the next item and takes its value, a write appends after the item
/// and steps onto it. Reals are 1040 items, 16-bit numbers and flags 1070, 32-bit numbers 1071, handles 1005. A read of
/// a missing item or one of another type throws InvalidResBuf. Texts, bytes and single bytes are not kept: they read
/// as nothing and are written nowhere.
class PvHatchXDataFiler final : public PvDbDwgFiler
{
public:
    // The extended-data groups of the values.
    static constexpr int kReal = 1040;
    static constexpr int kInteger16 = 1070;
    static constexpr int kInteger32 = 1071;
    static constexpr int kHandle = 1005;

    explicit PvHatchXDataFiler(PvResBufPtr position, PvDbDatabase* database = nullptr);

    /// The item that the filer stands on, after which the chain goes on.
    const PvResBufPtr& position() const { return m_position; }

    std::uint64_t tell() const override { return 0; }
    void seek(std::uint64_t) override {}
    /// The chain's length is not known ahead: counts are checked by the items that follow.
    std::uint64_t remainingBits() const override;

    bool readBool() override { return step(kInteger16).getInt16() != 0; }
    std::uint8_t readUInt8() override { return 0; }
    std::int16_t readInt16() override;
    /// Spline degrees come as 16-bit numbers, where DWG files have 32 bits.
    std::int32_t readInt32() override;
    std::int64_t readInt64() override;
    double readDouble() override { return step(kReal).getDouble(); }
    PvString readString() override { return {}; }
    PvDbHandle readHandle() override { return step(kHandle).getHandle(); }
    void readBytes(std::span<std::uint8_t>) override {}
    PvDbObjectId readId(PvDbReferenceType type) override;

    void writeBool(bool value) override { append(kInteger16, std::int16_t{value}); }
    void writeUInt8(std::uint8_t) override {}
    void writeInt16(std::int16_t value) override { append(kInteger16, value); }
    void writeInt32(std::int32_t value) override { append(kInteger32, value); }
    void writeInt64(std::int64_t value) override;
    void writeDouble(double value) override { append(kReal, value); }
    void writeString(PvStringView) override {}
    void writeHandle(PvDbHandle handle) override { append(kHandle, handle); }
    void writeBytes(std::span<const std::uint8_t>) override {}
    void writeId(PvDbReferenceType type, PvDbObjectId id) override;
    void addReference(PvDbObjectId, PvDbReferenceType) override {}

private:
    const PvResBuf& step(int restype);
    template <class T>
    void append(int restype, const T& value);

    PvResBufPtr m_position;
};
