#include "kernel/db/entities/surfaces/PvDbCreationEntity.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbHelix.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/entities/surfaces/PvDbPolylineAcis.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <algorithm>

namespace {

using namespace PvDbCreationCode;

/// Geometry bytes are kept in whole 16-bit words; the padding has this value.
constexpr std::uint8_t kPadding = 0xCC;
constexpr std::uint64_t kWordBits = 16;
/// The largest binary chunk of a DXF group 310.
constexpr std::size_t kDxfChunkBytes = 127;
/// The maintenance release that the geometry stream answers.
constexpr int kGeometryStreamMaintenance = 8;
constexpr double kPolylineTolerance = 1e-10;

/// Flags of the lightweight polyline's geometry bytes.
namespace PolylineFlag {
constexpr std::uint16_t kNormal = 1;
constexpr std::uint16_t kThickness = 2;
constexpr std::uint16_t kConstantWidth = 4;
constexpr std::uint16_t kElevation = 8;
constexpr std::uint16_t kBulges = 16;
constexpr std::uint16_t kWidths = 32;
constexpr std::uint16_t kPlinegen = 256;
constexpr std::uint16_t kClosed = 512;
} // namespace PolylineFlag

bool isModelerCode(std::int32_t code)
{
    return code == kRegion || code == k3dSolid || code == kBody;
}

bool isPolylineCode(std::int32_t code)
{
    return code == k2dPolyline || code == k3dPolyline;
}

void writePolylineGeometry(PvDbDwgFiler& filer, const PvDbPolyline& polyline)
{
    using namespace PolylineFlag;
    const auto differs = [](double value) { return std::abs(value) > kPolylineTolerance; };
    const bool hasWidths = polyline.hasWidth();
    std::uint16_t flags = 0;
    flags |= differs(polyline.constantWidth()) ? kConstantWidth : 0;
    flags |= differs(polyline.elevation()) ? kElevation : 0;
    flags |= differs(polyline.thickness()) ? kThickness : 0;
    flags |= polyline.normal() != PvGeVector3d::kZAxis ? kNormal : 0;
    flags |= polyline.hasBulges() ? kBulges : 0;
    flags |= hasWidths ? kWidths : 0;
    flags |= polyline.isClosed() ? kClosed : 0;
    flags |= polyline.hasPlinegen() ? kPlinegen : 0;
    filer.writeInt16(static_cast<std::int16_t>(flags));
    if (flags & kConstantWidth)
        filer.writeDouble(polyline.constantWidth());
    if (flags & kElevation)
        filer.writeDouble(polyline.elevation());
    if (flags & kThickness)
        filer.writeDouble(polyline.thickness());
    if (flags & kNormal)
        filer.writePoint3d(PvGePoint3d::kOrigin + polyline.normal());
    const auto count = static_cast<std::int32_t>(polyline.numVerts());
    filer.writeInt32(count);
    if (flags & kBulges)
        filer.writeInt32(count);
    if (flags & kWidths)
        filer.writeInt32(count);
    for (std::int32_t i = 0; i < count; ++i)
        filer.writePoint2d(polyline.getPointAt(i));
    if (flags & kBulges) {
        for (std::int32_t i = 0; i < count; ++i)
            filer.writeDouble(polyline.getBulgeAt(i));
    }
    if (flags & kWidths) {
        for (std::int32_t i = 0; i < count; ++i) {
            const PvDbPolyline::Widths widths = polyline.getWidthsAt(i);
            filer.writeDouble(widths.start);
            filer.writeDouble(widths.end);
        }
    }
}

void readPolylineGeometry(PvDbDwgFiler& filer, PvDbPolyline& polyline)
{
    using namespace PolylineFlag;
    const auto flags = static_cast<std::uint16_t>(filer.readInt16());
    if (flags & kConstantWidth)
        polyline.setConstantWidth(filer.readDouble());
    if (flags & kElevation)
        polyline.setElevation(filer.readDouble());
    if (flags & kThickness)
        polyline.setThickness(filer.readDouble());
    if (flags & kNormal)
        polyline.setNormal(filer.readPoint3d().asVector());
    polyline.setClosed(flags & kClosed);
    polyline.setPlinegen(flags & kPlinegen);
    const std::size_t count = filer.readCount(PvMinBits::Point2d);
    const std::size_t bulgeCount = (flags & kBulges) ? filer.readCount(PvMinBits::Double) : 0;
    const std::size_t widthCount = (flags & kWidths) ? filer.readCount(2 * PvMinBits::Double) : 0;
    for (std::size_t i = 0; i < count; ++i)
        polyline.addVertexAt(i, filer.readPoint2d());
    for (std::size_t i = 0; i < bulgeCount; ++i) {
        const double bulge = filer.readDouble();
        if (i < count)
            polyline.setBulgeAt(i, bulge);
    }
    for (std::size_t i = 0; i < widthCount; ++i) {
        PvDbPolyline::Widths widths;
        widths.start = filer.readDouble();
        widths.end = filer.readDouble();
        if (i < count)
            polyline.setWidthsAt(i, widths);
    }
}

void writeGeometry(PvDbDwgFiler& filer, const PvDbEntity& entity, std::int32_t code)
{
    switch (code) {
    case kArc: {
        const auto& arc = static_cast<const PvDbArc&>(entity);
        filer.writePoint3d(arc.center());
        filer.writeDouble(arc.radius());
        filer.writePoint3d(PvGePoint3d::kOrigin + arc.normal());
        filer.writeDouble(arc.startAngle());
        filer.writeDouble(arc.endAngle());
        break;
    }
    case kCircle: {
        const auto& circle = static_cast<const PvDbCircle&>(entity);
        filer.writePoint3d(circle.center());
        filer.writeDouble(circle.radius());
        filer.writePoint3d(PvGePoint3d::kOrigin + circle.normal());
        break;
    }
    case kLine: {
        const auto& line = static_cast<const PvDbLine&>(entity);
        filer.writePoint3d(line.startPoint());
        filer.writePoint3d(line.endPoint());
        filer.writePoint3d(PvGePoint3d::kOrigin + line.normal());
        break;
    }
    case kEllipse: {
        const auto& ellipse = static_cast<const PvDbEllipse&>(entity);
        filer.writePoint3d(ellipse.center());
        filer.writePoint3d(PvGePoint3d::kOrigin + ellipse.normal());
        filer.writePoint3d(PvGePoint3d::kOrigin + ellipse.majorAxis());
        filer.writeDouble(ellipse.radiusRatio());
        filer.writeDouble(ellipse.startAngle());
        filer.writeDouble(ellipse.endAngle());
        break;
    }
    case kSpline: static_cast<const PvDbSpline&>(entity).writeDwgGeometry(filer); break;
    case kHelix: static_cast<const PvDbHelix&>(entity).writeDwgParameters(filer); break;
    case kLightweightPolyline: writePolylineGeometry(filer, static_cast<const PvDbPolyline&>(entity)); break;
    default: break;
    }
}

void readGeometry(PvDbDwgFiler& filer, PvDbEntity& entity, std::int32_t code)
{
    switch (code) {
    case kArc: {
        auto& arc = static_cast<PvDbArc&>(entity);
        arc.setCenter(filer.readPoint3d());
        arc.setRadius(filer.readDouble());
        arc.setNormal(filer.readPoint3d().asVector());
        const double start = filer.readDouble();
        arc.setAngles(start, filer.readDouble());
        break;
    }
    case kCircle: {
        auto& circle = static_cast<PvDbCircle&>(entity);
        circle.setCenter(filer.readPoint3d());
        circle.setRadius(filer.readDouble());
        circle.setNormal(filer.readPoint3d().asVector());
        break;
    }
    case kLine: {
        auto& line = static_cast<PvDbLine&>(entity);
        line.setStartPoint(filer.readPoint3d());
        line.setEndPoint(filer.readPoint3d());
        line.setNormal(filer.readPoint3d().asVector());
        break;
    }
    case kEllipse: {
        const PvGePoint3d center = filer.readPoint3d();
        const PvGeVector3d normal = filer.readPoint3d().asVector();
        const PvGeVector3d majorAxis = filer.readPoint3d().asVector();
        const double ratio = filer.readDouble();
        const double start = filer.readDouble();
        const double end = filer.readDouble();
        try {
            static_cast<PvDbEllipse&>(entity).set(center, normal, majorAxis, ratio, start, end);
        } catch (const PvError&) {
            throw PvError(PvResult::ObjectImproperlyRead);
        }
        break;
    }
    case kSpline: static_cast<PvDbSpline&>(entity).readDwgGeometry(filer); break;
    case kHelix: static_cast<PvDbHelix&>(entity).readDwgParameters(filer); break;
    case kLightweightPolyline: readPolylineGeometry(filer, static_cast<PvDbPolyline&>(entity)); break;
    default: break;
    }
}

/// The entity that reads geometry bytes of the code; helices have no fixed object type.
PvDbEntityPtr createEntity(std::int32_t code)
{
    if (code == kHelix)
        return pvCreate<PvDbHelix>();
    const PvRxClass* rxClass = pvDbClassByDwgType(code);
    if (!rxClass)
        return nullptr;
    PvDbEntityPtr entity = pvCast<PvDbEntity>(rxClass->create());
    if (!entity)
        throw PvError(PvResult::NotThatKindOfClass);
    return entity;
}

/// Reads the geometry of the code from its bytes, as a stream at the version of the record around them.
PvDbEntityPtr entityFromBytes(std::int32_t code, std::span<const std::uint8_t> bytes, DwgVersion version)
{
    PvDbEntityPtr entity = createEntity(code);
    if (!entity || bytes.empty())
        return entity;
    PvDwgStream stream(bytes);
    stream.setVersion(version, kGeometryStreamMaintenance);
    readGeometry(stream, *entity, code);
    return entity;
}

PvDbEntityPtr modelerEntity(std::int32_t code, PvModelerGeometryPtr model)
{
    PvSmartPtr<PvDbModelerEntity> entity;
    if (code == kRegion)
        entity = pvCreate<PvDbRegion>();
    else if (code == kBody)
        entity = pvCreate<PvDbBody>();
    else
        entity = pvCreate<PvDb3dSolid>();
    entity->setModelerGeometry(std::move(model));
    return entity;
}

/// The curve that a polyline's model makes; a polyline without vertices where the block held no model.
PvDbEntityPtr polylineFromModel(std::int32_t code, const PvModelerGeometryPtr& model)
{
    if (model)
        return polylineFromAcis(*model, code);
    if (code == k3dPolyline)
        return pvCreate<PvDb3dPolyline>();
    return pvCreate<PvDbPolyline>();
}

/// The model that a 3D polyline is filed as; none (an empty model in the file) for a 2D polyline, or for a 3D one
/// without usable vertices.
PvModelerGeometryPtr polylineModel(const PvDbEntity& entity)
{
    const auto* polyline = pvCast<PvDb3dPolyline>(&entity);
    if (!polyline)
        return nullptr;
    auto model = pvCreate<PvDummyModelerGeometry>();
    if (polylineToAcis(*polyline, *model) != PvResult::Ok)
        return nullptr;
    return model;
}

const PvModelerGeometry* modelOf(const PvDbEntity& entity)
{
    const auto* modeler = pvCast<PvDbModelerEntity>(&entity);
    return modeler ? modeler->modelerGeometry() : nullptr;
}

} // namespace

std::int32_t pvDbCreationEntityCode(const PvDbEntity* entity)
{
    if (!entity)
        return kNone;
    if (pvCast<PvDbHelix>(entity))
        return kHelix;
    return entity->rxClass()->dwgType();
}

PvBinaryData pvDbCreationGeometryBytes(const PvDbEntity& entity, std::int32_t code, DwgVersion version,
                                       std::uint64_t* bitCount)
{
    PvBinaryData bytes;
    {
        PvDwgStream stream;
        stream.setVersion(version, kGeometryStreamMaintenance);
        stream.attachForWriting(bytes);
        writeGeometry(stream, entity, code);
        const std::uint64_t bits = (stream.tell() + kWordBits - 1) / kWordBits * kWordBits;
        bytes.resize(bits / 8, kPadding);
    }
    if (bitCount)
        *bitCount = bytes.size() * 8;
    return bytes;
}

void writeCreationEntity(PvDbDwgFiler& filer, const PvDbEntity* given)
{
    // An empty model would lose a 2D polyline's vertices: it goes out as what a new surface makes of it.
    const PvDbEntityPtr converted = convertProfileEntity(given);
    const PvDbEntity* entity = converted.get();
    const std::int32_t code = pvDbCreationEntityCode(entity);
    filer.writeInt32(code);
    if (code == kNone)
        return;
    if (isPolylineCode(code)) {
        pvDwgWriteAcisData(filer, polylineModel(*entity).get(), true);
        return;
    }
    if (isModelerCode(code)) {
        pvDwgWriteAcisData(filer, const_cast<PvModelerGeometry*>(modelOf(*entity)), true);
        return;
    }
    const PvBinaryData bytes = pvDbCreationGeometryBytes(*entity, code, filer.version());
    filer.writeInt32(static_cast<std::int32_t>(bytes.size() * 8));
    filer.writeBytes(bytes);
}

PvDbEntityPtr readCreationEntity(PvDbDwgFiler& filer)
{
    const std::int32_t code = filer.readInt32();
    if (code == kNone)
        return nullptr;
    if (isPolylineCode(code) || isModelerCode(code)) {
        PvModelerGeometryPtr model;
        pvDwgReadAcisData(filer, model, true);
        return isModelerCode(code) ? modelerEntity(code, std::move(model)) : polylineFromModel(code, model);
    }
    const std::int32_t bitCount = filer.readInt32();
    if (bitCount < 0 || static_cast<std::uint64_t>(bitCount) > filer.remainingBits())
        throw PvError(PvResult::ObjectImproperlyRead);
    PvBinaryData bytes(static_cast<std::size_t>(bitCount) / 8);
    filer.readBytes(bytes);
    return entityFromBytes(code, bytes, filer.version());
}

void writeCreationEntityDxf(PvDbDxfFiler& filer, int codeGroup, const PvDbEntity* given, int sizeGroup)
{
    const PvDbEntityPtr converted = convertProfileEntity(given);
    const PvDbEntity* entity = converted.get();
    const std::int32_t code = pvDbCreationEntityCode(entity);
    filer.writeInt32(codeGroup, code);
    if (code == kNone)
        return;
    if (isPolylineCode(code)) {
        pvDxfWriteAcisData(filer, polylineModel(*entity).get());
        return;
    }
    if (isModelerCode(code)) {
        pvDxfWriteAcisData(filer, const_cast<PvModelerGeometry*>(modelOf(*entity)));
        return;
    }
    const PvBinaryData bytes = pvDbCreationGeometryBytes(*entity, code, filer.version());
    filer.writeInt32(sizeGroup, static_cast<std::int32_t>(bytes.size() * 8));
    for (std::size_t offset = 0; offset < bytes.size(); offset += kDxfChunkBytes) {
        const std::size_t length = std::min(kDxfChunkBytes, bytes.size() - offset);
        filer.writeBinaryChunk(310, std::span<const std::uint8_t>(bytes).subspan(offset, length));
    }
}

PvDbEntityPtr readCreationEntityDxf(PvDbDxfFiler& filer, int sizeGroup)
{
    const std::int32_t code = filer.readInt32();
    if (code == kNone)
        return nullptr;
    if (isPolylineCode(code) || isModelerCode(code)) {
        PvFlatMemStream text(pvDxfReadAcisData(filer));
        PvModelerGeometryPtr model;
        pvLoadAcisData(model, text, true);
        return isModelerCode(code) ? modelerEntity(code, std::move(model)) : polylineFromModel(code, model);
    }
    if (filer.nextItem() != sizeGroup)
        throw PvError(PvResult::BadDxfSequence);
    PvBinaryData bytes;
    while (filer.nextItem() == 310) {
        const PvBinaryData chunk = filer.readBinaryChunk();
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    }
    filer.pushBackItem();
    return entityFromBytes(code, bytes, filer.version());
}

namespace {

/// The spline of a fitted 2D polyline's frame: clamped uniform knots over its control vertices, in world
/// coordinates. Null for a frame too short for the degree.
PvDbEntityPtr splineOfFrame(const PvDb2dPolyline& polyline)
{
    constexpr int kQuadratic = 2;
    constexpr int kCubic = 3;
    constexpr double kKnotTolerance = 1e-9;
    PvArray<PvGePoint3d> points;
    for (const auto& vertex : polyline.vertices()) {
        if (vertex->vertexType() == PvDbVertexType::SplineControl)
            points.push_back(polyline.vertexPosition(*vertex));
    }
    const int degree = polyline.polyType() == PvDb2dPolyline::Type::QuadraticSpline ? kQuadratic : kCubic;
    const int count = static_cast<int>(points.size());
    if (count <= degree)
        return nullptr;
    // 0 and n - p each p + 1 times, every value between once.
    PvArray<double> knots(static_cast<std::size_t>(degree), 0.0);
    for (int value = 0; value <= count - degree; ++value)
        knots.push_back(value);
    knots.insert(knots.end(), static_cast<std::size_t>(degree), static_cast<double>(count - degree));
    auto spline = pvCreate<PvDbSpline>();
    spline->setNurbsData(degree, false, polyline.isClosed(), false, points, knots, {}, PvDbSpline::kDefaultTolerance,
                         kKnotTolerance);
    return spline;
}

} // namespace

/// A 2D polyline becomes a lightweight polyline, or where it is fitted the spline of its frame; a frame too short
/// for its degree keeps the 2D polyline.
PvDbEntityPtr convertProfileEntity(const PvDbEntity* entity)
{
    const auto* polyline = entity && entity->rxClass() == PvDb2dPolyline::classDescriptor()
                               ? static_cast<const PvDb2dPolyline*>(entity)
                               : nullptr;
    if (!polyline)
        return PvDbEntityPtr(const_cast<PvDbEntity*>(entity));
    auto lightweight = pvCreate<PvDbPolyline>();
    if (lightweight->convertFrom(*polyline) == PvResult::Ok)
        return lightweight;
    if (PvDbEntityPtr spline = splineOfFrame(*polyline))
        return spline;
    return PvDbEntityPtr(const_cast<PvDbEntity*>(entity));
}

PvDbEntityPtrArray convertProfileEntities(const PvDbEntityPtrArray& entities)
{
    PvDbEntityPtrArray converted;
    converted.reserve(entities.size());
    for (const PvDbEntityPtr& entity : entities) {
        if (PvDbEntityPtr result = convertProfileEntity(entity.get()))
            converted.push_back(std::move(result));
    }
    return converted;
}
