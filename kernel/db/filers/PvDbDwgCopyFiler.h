/// The DWG filer that keeps plain values in memory, for copying objects, undo and id translation.
#pragma once

#include "kernel/db/filers/PvDbDwgFiler.h"

/// Write, `seek(0)`, read back. Ids are kept as they are in memory, so the data means nothing outside this process.
/// Reading past the written data throws UnexpectedEndOfFile.
class PvDbDwgCopyFiler : public PvDbDwgFiler
{
public:
    explicit PvDbDwgCopyFiler(PvDbDatabase* database = nullptr, FilerType type = kCopyFiler)
        : PvDbDwgFiler(type, database)
    {}

    std::span<const std::uint8_t> bytes() const { return m_bytes; }
    /// Forgets everything from the position on.
    void truncate() { m_bytes.resize(m_position); }

    std::uint64_t tell() const override { return m_position; }
    void seek(std::uint64_t position) override;
    std::uint64_t remainingBits() const override;

    bool readBool() override;
    std::uint8_t readUInt8() override;
    std::int16_t readInt16() override;
    std::int32_t readInt32() override;
    std::int64_t readInt64() override;
    double readDouble() override;
    PvString readString() override;
    PvDbHandle readHandle() override;
    void readBytes(std::span<std::uint8_t> bytes) override;
    PvDbObjectId readId(PvDbReferenceType type) override;

    void writeBool(bool value) override;
    void writeUInt8(std::uint8_t value) override;
    void writeInt16(std::int16_t value) override;
    void writeInt32(std::int32_t value) override;
    void writeInt64(std::int64_t value) override;
    void writeDouble(double value) override;
    void writeString(PvStringView text) override;
    void writeHandle(PvDbHandle handle) override;
    void writeBytes(std::span<const std::uint8_t> bytes) override;
    void writeId(PvDbReferenceType type, PvDbObjectId id) override;

private:
    template <class T>
    T get();
    template <class T>
    void put(const T& value);

    PvBinaryData m_bytes;
    std::size_t m_position = 0;
};
