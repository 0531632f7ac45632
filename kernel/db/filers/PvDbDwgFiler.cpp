#include "kernel/db/filers/PvDbDwgFiler.h"

#include "kernel/db/loading/PvDbFilerController.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvTimeStamp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// From R2000 on, a bit stands for the usual thickness or extrusion.
bool hasShortForms(const PvDbFiler& filer)
{
    return filer.version() >= DwgVersion::R2000Beta;
}

PvGeVector3d withUnitZ(const PvGeVector3d& normal)
{
    if (normal.x != 0.0 || normal.y != 0.0)
        return normal;
    return {0.0, 0.0, normal.z > 0.0 ? 1.0 : -1.0};
}

template <class Number>
Number narrowCount(std::size_t count)
{
    if (count > static_cast<std::size_t>(std::numeric_limits<Number>::max()))
        throw PvError(PvResult::OutOfRange);
    return static_cast<Number>(count);
}

} // namespace

std::size_t PvDbDwgFiler::checkCount(std::int64_t count, int minBitsPerItem) const
{
    if (count < 0 || static_cast<std::uint64_t>(count) > remainingBits() / std::max(minBitsPerItem, 1))
        throw PvError(PvResult::ObjectImproperlyRead);
    return static_cast<std::size_t>(count);
}

PvBinaryData PvDbDwgFiler::readBinary(std::int64_t size)
{
    PvBinaryData bytes(checkCount(size, PvMinBits::Byte));
    readBytes(bytes);
    return bytes;
}

// The elements of a braced list are evaluated in order, which the reads below rely on.

PvGePoint2d PvDbDwgFiler::readPoint2d()
{
    return {readRawDouble(), readRawDouble()};
}

PvGeVector2d PvDbDwgFiler::readVector2d()
{
    return readPoint2d().asVector();
}

PvGePoint2d PvDbDwgFiler::readBitPoint2d()
{
    return {readDouble(), readDouble()};
}

PvGeVector2d PvDbDwgFiler::readBitVector2d()
{
    return readBitPoint2d().asVector();
}

PvGePoint2d PvDbDwgFiler::readPoint2dWithDefault(const PvGePoint2d& defaultPoint)
{
    return {readDoubleWithDefault(defaultPoint.x), readDoubleWithDefault(defaultPoint.y)};
}

PvGePoint3d PvDbDwgFiler::readPoint3d()
{
    return {readDouble(), readDouble(), readDouble()};
}

PvGeVector3d PvDbDwgFiler::readVector3d()
{
    return readPoint3d().asVector();
}

PvGeScale3d PvDbDwgFiler::readScale3d()
{
    return {readDouble(), readDouble(), readDouble()};
}

PvGePoint3d PvDbDwgFiler::readRawPoint3d()
{
    return {readRawDouble(), readRawDouble(), readRawDouble()};
}

PvGePoint3d PvDbDwgFiler::readPoint3dWithDefault(const PvGePoint3d& defaultPoint)
{
    return {readDoubleWithDefault(defaultPoint.x), readDoubleWithDefault(defaultPoint.y),
            readDoubleWithDefault(defaultPoint.z)};
}

double PvDbDwgFiler::readThickness()
{
    return hasShortForms(*this) && readBool() ? 0.0 : readDouble();
}

PvGeVector3d PvDbDwgFiler::readExtrusion()
{
    return hasShortForms(*this) && readBool() ? PvGeVector3d::kZAxis : readNormal();
}

PvGeVector3d PvDbDwgFiler::readNormal()
{
    return withUnitZ(readVector3d());
}

std::pair<PvGePoint3d, PvGePoint3d> PvDbDwgFiler::readLinePoints()
{
    if (!hasShortForms(*this)) {
        const PvGePoint3d start = readPoint3d();
        return {start, readPoint3d()};
    }
    PvGePoint3d start;
    PvGePoint3d end;
    const int axes = readBool() ? 2 : 3;
    for (int axis = 0; axis < axes; ++axis) {
        start[axis] = readRawDouble();
        end[axis] = readDoubleWithDefault(start[axis]);
    }
    return {start, end};
}

void PvDbDwgFiler::writePoint2d(const PvGePoint2d& point)
{
    writeRawDouble(point.x);
    writeRawDouble(point.y);
}

void PvDbDwgFiler::writeVector2d(const PvGeVector2d& vector)
{
    writePoint2d({vector.x, vector.y});
}

void PvDbDwgFiler::writeBitPoint2d(const PvGePoint2d& point)
{
    writeDouble(point.x);
    writeDouble(point.y);
}

void PvDbDwgFiler::writeBitVector2d(const PvGeVector2d& vector)
{
    writeBitPoint2d({vector.x, vector.y});
}

void PvDbDwgFiler::writePoint2dWithDefault(const PvGePoint2d& point, const PvGePoint2d& defaultPoint)
{
    writeDoubleWithDefault(point.x, defaultPoint.x);
    writeDoubleWithDefault(point.y, defaultPoint.y);
}

void PvDbDwgFiler::writePoint3d(const PvGePoint3d& point)
{
    writeDouble(point.x);
    writeDouble(point.y);
    writeDouble(point.z);
}

void PvDbDwgFiler::writeVector3d(const PvGeVector3d& vector)
{
    writePoint3d({vector.x, vector.y, vector.z});
}

void PvDbDwgFiler::writeScale3d(const PvGeScale3d& scale)
{
    writePoint3d({scale.sx, scale.sy, scale.sz});
}

void PvDbDwgFiler::writeRawPoint3d(const PvGePoint3d& point)
{
    writeRawDouble(point.x);
    writeRawDouble(point.y);
    writeRawDouble(point.z);
}

void PvDbDwgFiler::writePoint3dWithDefault(const PvGePoint3d& point, const PvGePoint3d& defaultPoint)
{
    writeDoubleWithDefault(point.x, defaultPoint.x);
    writeDoubleWithDefault(point.y, defaultPoint.y);
    writeDoubleWithDefault(point.z, defaultPoint.z);
}

void PvDbDwgFiler::writeThickness(double thickness)
{
    constexpr double kNoThickness = 1e-10;
    const bool isOmitted = hasShortForms(*this) && std::abs(thickness) <= kNoThickness;
    if (hasShortForms(*this))
        writeBool(isOmitted);
    if (!isOmitted)
        writeDouble(thickness);
}

void PvDbDwgFiler::writeExtrusion(const PvGeVector3d& extrusion)
{
    const bool isOmitted = hasShortForms(*this) && extrusion.x == 0.0 && extrusion.y == 0.0 && extrusion.z == 1.0;
    if (hasShortForms(*this))
        writeBool(isOmitted);
    if (!isOmitted)
        writeNormal(extrusion);
}

void PvDbDwgFiler::writeNormal(const PvGeVector3d& normal)
{
    writeVector3d(withUnitZ(normal));
}

void PvDbDwgFiler::writeLinePoints(const PvGePoint3d& start, const PvGePoint3d& end)
{
    if (!hasShortForms(*this)) {
        writePoint3d(start);
        return writePoint3d(end);
    }
    const bool isFlat = start.z == 0.0 && end.z == 0.0;
    writeBool(isFlat);
    for (int axis = 0; axis < (isFlat ? 2 : 3); ++axis) {
        writeRawDouble(start[axis]);
        writeDoubleWithDefault(end[axis], start[axis]);
    }
}

void PvDbDwgFiler::writeCount(std::size_t count)
{
    writeInt32(narrowCount<std::int32_t>(count));
}

void PvDbDwgFiler::writeShortCount(std::size_t count)
{
    writeUInt16(narrowCount<std::uint16_t>(count));
}

PvTimeStamp PvDbDwgFiler::readTimeStamp()
{
    const std::uint32_t julianDay = readUInt32();
    return {julianDay, readUInt32()};
}

void PvDbDwgFiler::writeTimeStamp(const PvTimeStamp& time)
{
    writeUInt32(time.julianDay());
    writeUInt32(time.msecPastMidnight());
}

void PvDbDwgFiler::addReference(PvDbObjectId id, PvDbReferenceType type)
{
    if (controller())
        controller()->addReference(id, type);
}
