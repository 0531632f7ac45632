/// The interface through which objects read and write their fields in DWG order.
#pragma once

#include "kernel/db/PvDbHandle.h"
#include "kernel/db/filers/PvDbFiler.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeScale3d.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>
#include <span>
#include <utility>

class PvTimeStamp;

/// How one object refers to another: owners take their objects along, hard references keep them from being purged.
enum class PvDbReferenceType { SoftPointer, HardPointer, SoftOwnership, HardOwnership };

/// The fewest bits that a value can take in any filer, for `PvDbDwgFiler::readCount`.
namespace PvMinBits {
inline constexpr int Bool = 1;
inline constexpr int Byte = 8;
inline constexpr int Int = 2;
inline constexpr int Double = 2;
inline constexpr int RawDouble = 64;
inline constexpr int String = 2;
inline constexpr int Id = 8;
inline constexpr int Point2d = 2 * RawDouble;
inline constexpr int Point3d = 3 * Double;
} // namespace PvMinBits

/// Every value kind of the DWG format; the comments give the format's abbreviations. All filers offer all kinds
/// (those that do not pack bits store the plain value), so a class needs one description of its fields for files,
/// copies and undo alike. A read past the end of the data throws.
class PvDbDwgFiler : public PvDbFiler
{
public:
    /// The position in the filer's own unit: bits for a bit stream, otherwise bytes.
    virtual std::uint64_t tell() const = 0;
    virtual void seek(std::uint64_t position) = 0;
    /// How much is left to read, in the data, text and id streams together.
    virtual std::uint64_t remainingBits() const = 0;

    virtual bool readBool() = 0;                                                           ///< B
    virtual std::uint8_t readBB() { return readUInt8(); }                                  ///< BB: 0 to 3
    virtual std::uint8_t readUInt8() = 0;                                                  ///< RC
    std::int8_t readInt8() { return static_cast<std::int8_t>(readUInt8()); }               ///< RC
    virtual std::int16_t readInt16() = 0;                                                  ///< BS
    std::uint16_t readUInt16() { return static_cast<std::uint16_t>(readInt16()); }         ///< BS
    virtual std::int32_t readInt32() = 0;                                                  ///< BL
    std::uint32_t readUInt32() { return static_cast<std::uint32_t>(readInt32()); }         ///< BL
    virtual std::int64_t readInt64() = 0;                                                  ///< BLL
    virtual std::int16_t readRawInt16() { return readInt16(); }                            ///< RS
    virtual std::int32_t readRawInt32() { return readInt32(); }                            ///< RL
    virtual double readDouble() = 0;                                                       ///< BD
    virtual double readRawDouble() { return readDouble(); }                                ///< RD
    virtual double readDoubleWithDefault(double /*defaultValue*/) { return readDouble(); } ///< DD
    virtual PvString readString() = 0;                                                     ///< TV, or TU from R2007 on
    virtual PvDbHandle readHandle() = 0; ///< H in the data stream: a number, not a reference
    virtual void readBytes(std::span<std::uint8_t> bytes) = 0;
    /// `size` bytes, refused before anything is allocated if that many cannot be there.
    PvBinaryData readBinary(std::int64_t size);

    virtual PvGePoint2d readPoint2d();                                   ///< 2RD
    PvGeVector2d readVector2d();                                         ///< 2RD
    PvGePoint2d readBitPoint2d();                                        ///< 2BD
    PvGeVector2d readBitVector2d();                                      ///< 2BD
    PvGePoint2d readPoint2dWithDefault(const PvGePoint2d& defaultPoint); ///< 2DD
    virtual PvGePoint3d readPoint3d();                                   ///< 3BD
    PvGeVector3d readVector3d();                                         ///< 3BD
    virtual PvGeScale3d readScale3d();                                   ///< 3BD
    PvGePoint3d readRawPoint3d();                                        ///< 3RD
    PvGePoint3d readPoint3dWithDefault(const PvGePoint3d& defaultPoint); ///< 3DD
    double readThickness();                                              ///< BT
    PvGeVector3d readExtrusion();                                        ///< BE
    /// 3BD; a vector along the z axis comes back with length 1.
    PvGeVector3d readNormal();
    /// The start and end of a line: interleaved from R2000 on, two 3BD before.
    std::pair<PvGePoint3d, PvGePoint3d> readLinePoints();

    /// BL day, BL milliseconds.
    PvTimeStamp readTimeStamp();

    virtual PvDbObjectId readId(PvDbReferenceType type) = 0;
    PvDbObjectId readSoftPointerId() { return readId(PvDbReferenceType::SoftPointer); }
    PvDbObjectId readHardPointerId() { return readId(PvDbReferenceType::HardPointer); }
    PvDbObjectId readSoftOwnershipId() { return readId(PvDbReferenceType::SoftOwnership); }
    PvDbObjectId readHardOwnershipId() { return readId(PvDbReferenceType::HardOwnership); }

    /// A BL count that is safe to allocate for: `m_points.resize(filer.readCount(PvMinBits::Point3d))`.
    std::size_t readCount(int minBitsPerItem) { return checkCount(readInt32(), minBitsPerItem); }
    /// The same for a BS count.
    std::size_t readShortCount(int minBitsPerItem) { return checkCount(readUInt16(), minBitsPerItem); }
    /// Returns `count`; throws ObjectImproperlyRead if it is negative or that many items cannot be left.
    std::size_t checkCount(std::int64_t count, int minBitsPerItem) const;

    virtual void writeBool(bool value) = 0;
    virtual void writeBB(std::uint8_t value) { writeUInt8(value); }
    virtual void writeUInt8(std::uint8_t value) = 0;
    void writeInt8(std::int8_t value) { writeUInt8(static_cast<std::uint8_t>(value)); }
    virtual void writeInt16(std::int16_t value) = 0;
    void writeUInt16(std::uint16_t value) { writeInt16(static_cast<std::int16_t>(value)); }
    virtual void writeInt32(std::int32_t value) = 0;
    void writeUInt32(std::uint32_t value) { writeInt32(static_cast<std::int32_t>(value)); }
    virtual void writeInt64(std::int64_t value) = 0;
    virtual void writeRawInt16(std::int16_t value) { writeInt16(value); }
    virtual void writeRawInt32(std::int32_t value) { writeInt32(value); }
    virtual void writeDouble(double value) = 0;
    virtual void writeRawDouble(double value) { writeDouble(value); }
    virtual void writeDoubleWithDefault(double value, double /*defaultValue*/) { writeDouble(value); }
    virtual void writeString(PvStringView text) = 0;
    virtual void writeHandle(PvDbHandle handle) = 0;
    virtual void writeBytes(std::span<const std::uint8_t> bytes) = 0;

    virtual void writePoint2d(const PvGePoint2d& point);
    virtual void writeVector2d(const PvGeVector2d& vector);
    void writeBitPoint2d(const PvGePoint2d& point);
    void writeBitVector2d(const PvGeVector2d& vector);
    void writePoint2dWithDefault(const PvGePoint2d& point, const PvGePoint2d& defaultPoint);
    virtual void writePoint3d(const PvGePoint3d& point);
    virtual void writeVector3d(const PvGeVector3d& vector);
    virtual void writeScale3d(const PvGeScale3d& scale);
    void writeRawPoint3d(const PvGePoint3d& point);
    void writePoint3dWithDefault(const PvGePoint3d& point, const PvGePoint3d& defaultPoint);
    void writeThickness(double thickness);
    void writeExtrusion(const PvGeVector3d& extrusion);
    void writeNormal(const PvGeVector3d& normal);
    void writeLinePoints(const PvGePoint3d& start, const PvGePoint3d& end);

    void writeTimeStamp(const PvTimeStamp& time);

    virtual void writeId(PvDbReferenceType type, PvDbObjectId id) = 0;
    void writeSoftPointerId(PvDbObjectId id) { writeId(PvDbReferenceType::SoftPointer, id); }
    void writeHardPointerId(PvDbObjectId id) { writeId(PvDbReferenceType::HardPointer, id); }
    void writeSoftOwnershipId(PvDbObjectId id) { writeId(PvDbReferenceType::SoftOwnership, id); }
    void writeHardOwnershipId(PvDbObjectId id) { writeId(PvDbReferenceType::HardOwnership, id); }

    /// The counterparts of `readCount` and `readShortCount`; they throw OutOfRange if the count does not fit.
    void writeCount(std::size_t count);
    void writeShortCount(std::size_t count);

    /// A pointer that means something only in this process and only while the object is away from memory, such as the
    /// view that shows a viewport. Only a filer whose data comes back to the same process keeps one, and then in
    /// memory beside the data; any other writes nothing and reads null.
    virtual void writeInMemoryPointer(void* /*pointer*/) {}
    virtual void* readInMemoryPointer() { return nullptr; }

    /// Whether it is worth calling `addReference`.
    virtual bool usesReferences() const { return true; }
    /// Announces a reference that is not filed as an id, such as a handle inside a block of bytes.
    /// It goes to the controller, if there is one; filers that follow references themselves override this.
    virtual void addReference(PvDbObjectId id, PvDbReferenceType type);

protected:
    using PvDbFiler::PvDbFiler;
};
