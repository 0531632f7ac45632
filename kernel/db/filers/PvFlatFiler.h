/// The DWG filer over a stream of plain little-endian values, as R12 files and some embedded records hold them.
#pragma once

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

/// Texts are in the filer's code page, and handles have their high byte first. Ids throw NotApplicable.
class PvFlatFiler : public PvDbDwgFiler
{
public:
    explicit PvFlatFiler(PvStreamBuf& stream, PvDbDatabase* database = nullptr)
        : PvDbDwgFiler(kFileFiler, database), m_stream(&stream)
    {}

    PvStreamBuf& stream() const { return *m_stream; }

    std::uint64_t tell() const override { return m_stream->tell(); }
    void seek(std::uint64_t position) override { m_stream->seek(static_cast<std::int64_t>(position)); }
    std::uint64_t remainingBits() const override { return m_stream->remaining() * PvMinBits::Byte; }

    bool readBool() override { return m_stream->read<bool>(); }
    std::uint8_t readUInt8() override { return m_stream->getByte(); }
    std::int16_t readInt16() override { return m_stream->read<std::int16_t>(); }
    std::int32_t readInt32() override { return m_stream->read<std::int32_t>(); }
    std::int64_t readInt64() override { return m_stream->read<std::int64_t>(); }
    double readDouble() override;
    PvString readString() override;
    PvDbHandle readHandle() override;
    void readBytes(std::span<std::uint8_t> bytes) override { m_stream->getBytes(bytes); }
    PvDbObjectId readId(PvDbReferenceType type) override;

    void writeBool(bool value) override { m_stream->putByte(value); }
    void writeUInt8(std::uint8_t value) override { m_stream->putByte(value); }
    void writeInt16(std::int16_t value) override { m_stream->write(value); }
    void writeInt32(std::int32_t value) override { m_stream->write(value); }
    void writeInt64(std::int64_t value) override { m_stream->write(value); }
    void writeDouble(double value) override { m_stream->write(value); }
    void writeString(PvStringView text) override;
    void writeHandle(PvDbHandle handle) override;
    void writeBytes(std::span<const std::uint8_t> bytes) override { m_stream->putBytes(bytes); }
    void writeId(PvDbReferenceType type, PvDbObjectId id) override;

private:
    PvSmartPtr<PvStreamBuf> m_stream;
};
