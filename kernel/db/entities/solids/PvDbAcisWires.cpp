#include "kernel/db/entities/solids/PvDbAcisWires.h"

#include "kernel/db/filers/PvDbDwgFiler.h"

namespace {

/// The index of the colour that files of the file filer keep; 256 is by layer, the highest.
constexpr int kHighestFiledIndex = 256;

/// A wire of many points keeps every step-th and its last, so that at most kMostPoints remain.
std::vector<std::size_t> filedPointIndexes(std::size_t count)
{
    std::vector<std::size_t> indexes;
    if (count <= PvDbWire::kMostPoints) {
        for (std::size_t i = 0; i < count; ++i)
            indexes.push_back(i);
        return indexes;
    }
    const std::size_t step = (count + 1 + PvDbWire::kMostPoints - 1) / PvDbWire::kMostPoints;
    for (std::size_t i = 0; i < count - 1; i += step)
        indexes.push_back(i);
    indexes.push_back(count - 1);
    return indexes;
}

void writeTransform(PvDbDwgFiler& filer, const PvDbWireTransform& transform)
{
    filer.writeVector3d(transform.xAxis);
    filer.writeVector3d(transform.yAxis);
    filer.writeVector3d(transform.zAxis);
    filer.writePoint3d(transform.translation);
    filer.writeDouble(transform.scale);
    filer.writeBool(transform.hasRotation);
    filer.writeBool(transform.hasReflection);
    filer.writeBool(transform.hasShear);
}

PvDbWireTransform readTransform(PvDbDwgFiler& filer)
{
    PvDbWireTransform transform;
    transform.xAxis = filer.readVector3d();
    transform.yAxis = filer.readVector3d();
    transform.zAxis = filer.readVector3d();
    transform.translation = filer.readPoint3d();
    transform.scale = filer.readDouble();
    transform.hasRotation = filer.readBool();
    transform.hasReflection = filer.readBool();
    transform.hasShear = filer.readBool();
    return transform;
}

/// The placement with the matrix folded in: no scale and no flags, as the axes now say it all.
PvDbWireTransform foldedTransform(const std::optional<PvDbWireTransform>& own, const PvGeMatrix3d& matrix)
{
    PvGeMatrix3d placed = matrix;
    if (own) {
        PvGeMatrix3d system;
        system.setCoordSystem(own->translation, own->xAxis, own->yAxis, own->zAxis);
        placed = system * matrix;
    }
    const auto [origin, x, y, z] = placed.getCoordSystem();
    return {.xAxis = x, .yAxis = y, .zAxis = z, .translation = origin};
}

} // namespace

void PvDbWire::writeDwg(PvDbDwgFiler& filer, const PvGeMatrix3d* matrix) const
{
    filer.writeUInt8(static_cast<std::uint8_t>(type));
    filer.writeInt32(selectionMarker);
    if (filer.isFileFiler())
        filer.writeInt16(color.colorIndex());
    else
        filer.writeInt32(static_cast<std::int32_t>(color.color()));
    filer.writeInt32(acisIndex);
    const std::vector<std::size_t> indexes = filedPointIndexes(points.size());
    filer.writeInt32(static_cast<std::int32_t>(indexes.size()));
    for (const std::size_t i : indexes)
        filer.writePoint3d(matrix ? *matrix * points[i] : points[i]);
    const bool hasTransform = transform || (matrix && type == Type::Reference);
    filer.writeBool(hasTransform);
    if (hasTransform)
        writeTransform(filer, matrix ? foldedTransform(transform, *matrix) : *transform);
}

void PvDbWire::readDwg(PvDbDwgFiler& filer)
{
    type = static_cast<Type>(filer.readUInt8());
    const std::int32_t marker = filer.readInt32();
    selectionMarker = marker > 0 ? -marker : marker;
    if (filer.isFileFiler())
        color.setColorIndex(std::min<int>(filer.readInt16(), kHighestFiledIndex));
    else
        color.setColor(filer.readUInt32());
    acisIndex = filer.readInt32();
    points.resize(filer.readCount(PvMinBits::Point3d));
    for (PvGePoint3d& point : points)
        point = filer.readPoint3d();
    transform.reset();
    if (filer.readBool())
        transform = readTransform(filer);
}

void PvDbSilhouette::writeDwg(PvDbDwgFiler& filer) const
{
    if (filer.version() <= DwgVersion::R2007)
        filer.writeInt32(viewportIndex);
    else
        filer.writeInt64(viewportIndex);
    filer.writePoint3d(cameraPosition);
    filer.writePoint3d(cameraTarget);
    filer.writeVector3d(upVector);
    filer.writeBool(perspective);
    filer.writeBool(!wires.empty());
    if (wires.empty())
        return;
    filer.writeInt32(static_cast<std::int32_t>(wires.size()));
    const bool moved = !matrix.isIdentity();
    for (const PvDbWire& wire : wires)
        wire.writeDwg(filer, moved ? &matrix : nullptr);
}

void PvDbSilhouette::readDwg(PvDbDwgFiler& filer)
{
    viewportIndex =
        filer.version() <= DwgVersion::R2007 ? filer.readInt32() : static_cast<std::int32_t>(filer.readInt64());
    cameraPosition = filer.readPoint3d();
    cameraTarget = filer.readPoint3d();
    upVector = filer.readVector3d();
    perspective = filer.readBool();
    wires.clear();
    if (!filer.readBool())
        return;
    wires.resize(filer.readCount(PvMinBits::Byte));
    for (PvDbWire& wire : wires)
        wire.readDwg(filer);
}
