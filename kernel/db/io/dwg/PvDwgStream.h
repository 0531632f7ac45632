/// The bit stream in which DWG files from R13 on store their objects.
#pragma once

#include "kernel/db/filers/PvDbDwgFiler.h"

/// A run of bits. Those of a last, incomplete byte are its high bits.
struct PvDwgBitBuffer {
    PvBinaryData bytes;
    std::uint64_t bitLength = 0;
};

/// A handle with the four-bit code that says how it is meant.
struct PvDwgHandleRef {
    enum Code : std::uint8_t {
        kPlain = 0,
        kSoftOwnership = 2,
        kHardOwnership = 3,
        kSoftPointer = 4,
        kHardPointer = 5,
        // These count from the handle of the object that is being read.
        kNext = 6,
        kPrevious = 8,
        kForward = 0xA,
        kBackward = 0xC,
    };

    std::uint8_t code = kPlain;
    std::uint64_t value = 0;

    static Code codeOf(PvDbReferenceType type);
    /// The shortest reference from the object with handle `base` to `target`: relative where that takes no more bytes
    /// than the absolute soft pointer.
    static PvDwgHandleRef relativeTo(std::uint64_t base, std::uint64_t target);
};

/// Values follow each other without alignment, high bit first, most of them in a short form that two bits select.
/// The stream does not own its bytes. Positions are in bits. Reading past the end or an invalid form throws
/// ObjectImproperlyRead. Ids are absolute handles, looked up in the filer's database.
class PvDwgStream : public PvDbDwgFiler
{
public:
    PvDwgStream() : PvDbDwgFiler(kFileFiler) {}
    explicit PvDwgStream(std::span<const std::uint8_t> bytes) : PvDwgStream() { attachBytes(bytes); }

    /// These start at position 0.
    void attachBytes(std::span<const std::uint8_t> bytes);
    void attachBitBuffer(const PvDwgBitBuffer& buffer);
    /// Empties the array, which from then on holds exactly the bytes written. They can be read back after a `seek`.
    void attachForWriting(PvBinaryData& bytes);

    /// The number of valid bits. It cannot be set beyond the bytes that are there.
    std::uint64_t endBit() const { return m_endBit; }
    void setEndBit(std::uint64_t endBit);
    bool atEnd() const { return m_position >= m_endBit; }

    std::uint64_t tell() const override { return m_position; }
    /// A position that is negative as a signed number throws OutOfRange.
    void seek(std::uint64_t position) override;
    std::uint64_t remainingBits() const override { return bitsLeft(); }

    bool readBool() final { return readBits(1) != 0; }
    std::uint8_t readBB() final { return static_cast<std::uint8_t>(readBits(2)); }
    std::uint8_t read3B() { return static_cast<std::uint8_t>(readBits(3)); }
    std::uint8_t readUInt8() final { return static_cast<std::uint8_t>(readBits(8)); }
    std::int16_t readInt16() final;
    std::int32_t readInt32() final;
    std::int64_t readInt64() final;
    std::int16_t readRawInt16() final;
    std::int32_t readRawInt32() final;
    double readDouble() final;
    double readRawDouble() final;
    double readDoubleWithDefault(double defaultValue) final;
    /// These two limit each coordinate to ±1e100.
    PvGePoint2d readPoint2d() final;
    PvGePoint3d readPoint3d() final;
    PvString readString() override;
    PvDbHandle readHandle() final { return PvDbHandle(readHandleRef().value); }
    PvDwgHandleRef readHandleRef();
    void readBytes(std::span<std::uint8_t> bytes) final;
    PvDbObjectId readId(PvDbReferenceType type) override;
    /// Everything up to the end.
    PvDwgBitBuffer readBitBuffer();

    void writeBool(bool value) final { writeBits(value, 1); }
    void writeBB(std::uint8_t value) final { writeBits(value, 2); }
    void write3B(std::uint8_t value) { writeBits(value, 3); }
    void writeUInt8(std::uint8_t value) final { writeBits(value, 8); }
    void writeInt16(std::int16_t value) final;
    void writeInt32(std::int32_t value) final;
    /// The form holds seven bytes: a larger value throws OutOfRange, and a negative one is written as 0.
    void writeInt64(std::int64_t value) final;
    void writeRawInt16(std::int16_t value) final;
    void writeRawInt32(std::int32_t value) final;
    void writeDouble(double value) final;
    void writeRawDouble(double value) final;
    void writeDoubleWithDefault(double value, double defaultValue) final;
    void writeString(PvStringView text) override;
    void writeHandle(PvDbHandle handle) final { writeHandleRef({PvDwgHandleRef::kPlain, handle.value()}); }
    void writeHandleRef(PvDwgHandleRef reference);
    void writeBytes(std::span<const std::uint8_t> bytes) final;
    void writeId(PvDbReferenceType type, PvDbObjectId id) override;
    void writeBitBuffer(const PvDwgBitBuffer& buffer);

protected:
    /// The null id for the null handle, and for one that the database does not know.
    PvDbObjectId handleToId(PvDbHandle handle) const;

private:
    std::uint64_t bitsLeft() const { return atEnd() ? 0 : m_endBit - m_position; }
    /// From 1 to 32 bits, the first in the highest place.
    std::uint32_t readBits(int count);
    /// The low bits of the value, at most 8.
    void writeBits(unsigned value, int count);
    void writeLowBytes(std::uint64_t value, int count);
    /// The stored double, or 0 for one that is not a normal number; the first that is not finite is told of.
    double storedDouble(std::uint64_t bits);

    std::span<const std::uint8_t> m_bytes;
    PvBinaryData* m_output = nullptr;
    std::uint64_t m_position = 0;
    std::uint64_t m_endBit = 0;
    bool m_hasToldOfNonNumbers = false;
};

/// The stream that holds an object's texts from R2007 on, in UTF-16.
class PvDwgR21Stream : public PvDwgStream
{
public:
    using PvDwgStream::PvDwgStream;

    PvString readString() override;
    void writeString(PvStringView text) override;
};
