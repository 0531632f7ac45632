#include "kernel/db/entities/polylines/PvDbPolyline.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvFlags.h"

PV_DEFINE_CLASS(PvDbPolyline, .name = u"AcDbPolyline", .dxfName = u"LWPOLYLINE", .appName = kCoreAppName, .dwgType = 77,
                .version = DwgVersion::R14, .proxyFlags = 0x8000, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbPolyline";

/// The flags of a DWG record, which say what it holds.
enum class DwgFlag : std::uint16_t {
    HasNormal = 0x1,
    HasThickness = 0x2,
    HasConstantWidth = 0x4,
    HasElevation = 0x8,
    HasBulges = 0x10,
    HasWidths = 0x20,
    Plinegen = 0x100,
    Closed = 0x200,
    HasIdentifiers = 0x400,
};
using DwgFlags = PvFlags<DwgFlag>;

/// DXF group 70.
enum class DxfFlag : std::int16_t { Closed = 0x1, Plinegen = 0x80 };

bool hasIdentifiersIn(const PvDbFiler& filer)
{
    return !filer.isFileFiler() || filer.version() >= DwgVersion::R2010Beta;
}

} // namespace

// Every member has its initializer: a constructor of our own spares a new polyline the zeroing that value-initializing
// a class without one begins with.
PvDbPolyline::PvDbPolyline() = default;

void PvDbPolyline::setFrom(const PvGiPolyline& source)
{
    checkWriteAccess();
    m_identifiers.clear();
    m_vertices.assign(source);
    m_normal = source.normal();
    m_elevation = source.elevation();
    m_thickness = source.thickness();
    m_constantWidth = source.constantWidth();
    m_isClosed = source.isClosed();
    m_hasPlinegen = source.hasContinuousLinetype();
}

void PvDbPolyline::setPoints(std::span<const PvGePoint2d> points)
{
    checkWriteAccess();
    m_identifiers.clear();
    m_vertices.clear();
    m_vertices.points.assign(points.begin(), points.end());
}

void PvDbPolyline::setPoints(std::vector<PvGePoint2d>&& points)
{
    checkWriteAccess();
    m_identifiers.clear();
    m_vertices.clear();
    m_vertices.points = std::move(points);
}

PvResult PvDbPolyline::convertFrom(const PvDb2dPolyline& source)
{
    checkWriteAccess();
    if (source.polyType() != PvDb2dPolyline::Type::Simple)
        return PvResult::NotApplicable;
    PvDbPlanarVertices vertices;
    setFrom(source.path(vertices));
    copyPropertiesFrom(source);
    return PvResult::Ok;
}

PvDbPlanarPath PvDbPolyline::path() const
{
    checkReadAccess();
    return PvDbPlanarPath(m_vertices,
                          {.normal = m_normal,
                           .elevation = m_elevation,
                           .thickness = m_thickness,
                           .constantWidth = m_constantWidth,
                           .isClosed = m_isClosed,
                           .hasContinuousLinetype = m_hasPlinegen},
                          this);
}

std::int32_t PvDbPolyline::getVertexIdentifierAt(std::size_t index) const
{
    if (index >= numVerts())
        throw PvError(PvResult::InvalidIndex);
    return index < m_identifiers.size() ? m_identifiers[index] : 0;
}

void PvDbPolyline::addVertexAt(std::size_t index, const PvGePoint2d& point, double bulge, double startWidth,
                               double endWidth, std::int32_t identifier)
{
    checkWriteAccess();
    const std::size_t at = std::min(index, numVerts());
    const auto insertInto = [at, this](auto& values, auto value, auto fill) {
        if (values.empty() && value == fill)
            return;
        values.resize(std::max(values.size(), at), fill);
        values.insertAt(at, value);
        values.resize(numVerts() + 1, fill);
    };
    insertInto(m_vertices.bulges, bulge, 0.0);
    insertInto(m_identifiers, identifier, 0);
    const Widths widths{startWidth, endWidth};
    if (!m_vertices.widths.empty() || widths.start >= 0 || widths.end >= 0) {
        m_vertices.widths.resize(std::max(m_vertices.widths.size(), at), {kNoWidth, kNoWidth});
        m_vertices.widths.insertAt(at, widths);
        m_vertices.widths.resize(numVerts() + 1, {kNoWidth, kNoWidth});
    }
    m_vertices.points.insertAt(at, point);
}

void PvDbPolyline::setPointAt(std::size_t index, const PvGePoint2d& point)
{
    checkWriteAccess();
    m_vertices.points[index] = point;
}

void PvDbPolyline::setBulgeAt(std::size_t index, double bulge)
{
    checkWriteAccess();
    if (index >= numVerts())
        throw PvError(PvResult::InvalidIndex);
    if (bulge == 0 && index >= m_vertices.bulges.size())
        return;
    m_vertices.bulges.resize(std::max(m_vertices.bulges.size(), numVerts()), 0.0);
    m_vertices.bulges[index] = bulge;
}

PvGiPolyline::Widths& PvDbPolyline::storedWidthsAt(std::size_t index)
{
    if (index >= numVerts())
        throw PvError(PvResult::InvalidIndex);
    m_vertices.widths.resize(std::max(m_vertices.widths.size(), numVerts()), {kNoWidth, kNoWidth});
    return m_vertices.widths[index];
}

void PvDbPolyline::setWidthsAt(std::size_t index, const Widths& widths)
{
    checkWriteAccess();
    storedWidthsAt(index) = widths;
}

void PvDbPolyline::setConstantWidth(double width)
{
    if (!(width >= 0))
        throw PvError(PvResult::InvalidInput);
    checkWriteAccess();
    m_constantWidth = width;
    m_vertices.widths.clear();
}

void PvDbPolyline::setElevation(double elevation)
{
    checkWriteAccess();
    m_elevation = elevation;
}

void PvDbPolyline::setClosed(bool closed)
{
    checkWriteAccess();
    m_isClosed = closed;
}

void PvDbPolyline::setPlinegen(bool on)
{
    checkWriteAccess();
    m_hasPlinegen = on;
}

PvDbPlanarPath PvDbPolyline::pathWithSegment(std::size_t index, SegmentType type) const
{
    PvDbPlanarPath whole = path();
    if (index >= numVerts() || whole.segmentType(index) != type)
        throw PvError(PvResult::InvalidIndex);
    return whole;
}

PvGeLineSeg2d PvDbPolyline::getLineSeg2dAt(std::size_t index) const
{
    const PvDbPlanarPath whole = pathWithSegment(index, SegmentType::Line);
    return {whole.pointAt(index), whole.segmentEnd(index)};
}

PvGeLineSeg3d PvDbPolyline::getLineSegAt(std::size_t index) const
{
    const PvDbPlanarPath whole = pathWithSegment(index, SegmentType::Line);
    return {whole.point3dAt(index), whole.point3dAt(index + 1 < numVerts() ? index + 1 : 0)};
}

PvGeCircArc2d PvDbPolyline::getArcSeg2dAt(std::size_t index) const
{
    return pathWithSegment(index, SegmentType::Arc).arc2dAt(index);
}

PvGeCircArc3d PvDbPolyline::getArcSegAt(std::size_t index) const
{
    return pathWithSegment(index, SegmentType::Arc).arc3dAt(index);
}

PvDbPlanarity PvDbPolyline::getPlane(PvGePlane& plane) const
{
    plane.set(PvGeMatrix3d::planeToWorld(normal()) * PvGePoint3d(0, 0, m_elevation), m_normal);
    return PvDbPlanarity::Planar;
}

bool PvDbPolyline::doWorldDraw(PvGiWorldDraw& draw) const
{
    const PvDbDatabase* drawing = database();
    path().draw(draw, !drawing || drawing->header().getFILLMODE());
    return true;
}

std::optional<PvGeExtents3d> PvDbPolyline::doGetGeomExtents() const
{
    if (numVerts() == 0)
        return std::nullopt;
    if (hasWidth())
        return PvDbCurve::doGetGeomExtents();
    PvGeExtents3d extents;
    for (const PvDbSegment& segment : segments()) {
        extents.addPoint(segment.start);
        extents.addPoint(segment.end);
        if (segment.isArc())
            extents.addExt(segment.arc().getGeomExtents());
    }
    if (m_thickness != 0) {
        PvGeExtents3d raised = extents;
        raised.transformBy(PvGeMatrix3d::translation(m_normal * m_thickness));
        extents.addExt(raised);
    }
    return extents;
}

PvResult PvDbPolyline::doTransformBy(const PvGeMatrix3d& matrix)
{
    const std::optional<PvDbPlanarTransform> transform = PvDbPlanarTransform::of(matrix, normal());
    if (!transform)
        return PvResult::CannotTransformByNonOrthoMatrix;
    if (!transform->keepsShapes && (hasBulges() || hasWidth()))
        return PvResult::CannotTransformByNonUniformScalingMatrix;

    checkWriteAccess();
    const double elevation = m_elevation;
    // All points land at one elevation; without points, that of the plane's origin.
    m_elevation = transform->apply({0, 0, elevation}).z;
    for (PvGePoint2d& point : m_vertices.points) {
        const PvGePoint3d moved = transform->apply(PvGePoint3d(point, elevation));
        point = moved.convert2d();
        m_elevation = moved.z;
    }
    if (transform->flips) {
        for (double& bulge : m_vertices.bulges)
            bulge = -bulge;
    }
    for (Widths& widths : m_vertices.widths) {
        widths.start = widths.start >= 0 ? widths.start * transform->scale : widths.start;
        widths.end = widths.end >= 0 ? widths.end * transform->scale : widths.end;
    }
    m_constantWidth *= transform->scale;
    m_thickness *= transform->rise;
    m_normal = transform->normal;
    return PvResult::Ok;
}

void PvDbPolyline::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    readDwgGeometry(filer);
}

void PvDbPolyline::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    writeDwgGeometry(filer);
}

void PvDbPolyline::readDwgGeometry(PvDbDwgFiler& filer)
{
    using enum DwgFlag;
    const auto flags = DwgFlags::fromBits(filer.readUInt16());
    m_constantWidth = flags.has(HasConstantWidth) ? filer.readDouble() : 0.0;
    m_elevation = flags.has(HasElevation) ? filer.readDouble() : 0.0;
    m_thickness = flags.has(HasThickness) ? filer.readDouble() : 0.0;
    const PvGeVector3d normal = flags.has(HasNormal) ? filer.readVector3d() : PvGeVector3d::kZAxis;
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    m_isClosed = flags.has(Closed);
    m_hasPlinegen = flags.has(Plinegen);

    // From R2000 on, each point after the first is two DD that default to the point before it, and a DD can take
    // two bits: a square of four points takes its first point's 128 bits and then as few as 8 bits per point.
    const bool packsPoints = filer.isFileFiler() && filer.version() >= DwgVersion::R2000Beta;
    const std::size_t pointCount = filer.readCount(packsPoints ? 2 * PvMinBits::Double : PvMinBits::Point2d);
    const std::size_t bulgeCount = flags.has(HasBulges) ? filer.readCount(PvMinBits::Double) : 0;
    const std::size_t identifierCount =
        flags.has(HasIdentifiers) && hasIdentifiersIn(filer) ? filer.readCount(PvMinBits::Int) : 0;
    const std::size_t widthCount = flags.has(HasWidths) ? filer.readCount(2 * PvMinBits::Double) : 0;

    m_vertices.clear();
    m_vertices.points.reserve(pointCount);
    for (std::size_t i = 0; i < pointCount; ++i) {
        m_vertices.points.push_back(i == 0 || !packsPoints ? filer.readPoint2d()
                                                           : filer.readPoint2dWithDefault(m_vertices.points.back()));
    }
    m_vertices.bulges.resize(bulgeCount);
    for (double& bulge : m_vertices.bulges)
        bulge = filer.readDouble();
    m_identifiers.resize(identifierCount);
    for (std::int32_t& identifier : m_identifiers)
        identifier = filer.readInt32();
    m_vertices.widths.resize(widthCount);
    for (Widths& widths : m_vertices.widths) {
        widths.start = filer.readDouble();
        widths.end = filer.readDouble();
    }
    dropSurplusData(filer);
}

void PvDbPolyline::writeDwgGeometry(PvDbDwgFiler& filer) const
{
    using enum DwgFlag;
    const bool writesIdentifiers = !m_identifiers.empty() && hasIdentifiersIn(filer);
    const DwgFlags flags = DwgFlags()
                               .set(HasConstantWidth, m_constantWidth != 0)
                               .set(HasElevation, m_elevation != 0)
                               .set(HasThickness, m_thickness != 0)
                               .set(HasNormal, m_normal != PvGeVector3d::kZAxis)
                               .set(HasBulges, !m_vertices.bulges.empty())
                               .set(HasIdentifiers, writesIdentifiers)
                               .set(HasWidths, !m_vertices.widths.empty())
                               .set(Closed, m_isClosed)
                               .set(Plinegen, m_hasPlinegen);
    filer.writeInt16(static_cast<std::int16_t>(flags.bits()));
    if (flags.has(HasConstantWidth))
        filer.writeDouble(m_constantWidth);
    if (flags.has(HasElevation))
        filer.writeDouble(m_elevation);
    if (flags.has(HasThickness))
        filer.writeDouble(m_thickness);
    if (flags.has(HasNormal))
        filer.writeVector3d(m_normal);

    filer.writeCount(numVerts());
    if (flags.has(HasBulges))
        filer.writeCount(numVerts());
    if (writesIdentifiers)
        filer.writeCount(numVerts());
    if (flags.has(HasWidths))
        filer.writeCount(numVerts());

    const PvDbPlanarPath whole = path();
    const bool packsPoints = filer.isFileFiler() && filer.version() >= DwgVersion::R2000Beta;
    for (std::size_t i = 0; i < numVerts(); ++i) {
        if (i == 0 || !packsPoints)
            filer.writePoint2d(m_vertices.points[i]);
        else
            filer.writePoint2dWithDefault(m_vertices.points[i], m_vertices.points[i - 1]);
    }
    if (flags.has(HasBulges)) {
        for (std::size_t i = 0; i < numVerts(); ++i)
            filer.writeDouble(whole.bulgeAt(i));
    }
    if (writesIdentifiers) {
        for (std::size_t i = 0; i < numVerts(); ++i)
            filer.writeInt32(getVertexIdentifierAt(i));
    }
    if (flags.has(HasWidths)) {
        for (std::size_t i = 0; i < numVerts(); ++i) {
            const Widths widths = whole.widthsAt(i);
            filer.writeDouble(widths.start);
            filer.writeDouble(widths.end);
        }
    }
}

/// Bulges, widths and identifiers beyond the vertices belong to none; a file may have fewer, which leaves the rest
/// straight and of the constant width.
void PvDbPolyline::dropSurplusData(const PvDbFiler& /*filer*/)
{
    const std::size_t count = numVerts();
    if (m_vertices.bulges.size() > count)
        m_vertices.bulges.resize(count);
    if (m_vertices.widths.size() > count)
        m_vertices.widths.resize(count);
    if (m_identifiers.size() > count)
        m_identifiers.resize(count);
}

void PvDbPolyline::readDxfFields(PvDbDxfFiler& filer)
{
    // Without its markers the thickness comes among the groups that all entities have.
    m_thickness = 0;
    PvDbEntity::readDxfFields(filer);
    m_vertices.clear();
    m_identifiers.clear();
    m_constantWidth = 0;
    m_elevation = 0;
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 38: m_elevation = filer.readDouble(); break;
        case 39: m_thickness = filer.readDouble(); break;
        case 43: m_constantWidth = std::max(0.0, filer.readDouble()); break;
        case 70: {
            const std::int16_t flags = filer.readInt16();
            m_isClosed = flags & static_cast<std::int16_t>(DxfFlag::Closed);
            m_hasPlinegen = flags & static_cast<std::int16_t>(DxfFlag::Plinegen);
            break;
        }
        case 90: m_vertices.points.reserve(filer.readCount()); break;
        case 210: normal = filer.readVector3d(); break;
        default: readDxfVertexGroup(filer, code); break;
        }
    }
    m_normal = pvDbValidateNormal(normal, filer);
    dropSurplusData(filer);
}

/// A vertex starts with its point; the groups after it are its own.
void PvDbPolyline::readDxfVertexGroup(PvDbDxfFiler& filer, int code)
{
    const bool hasVertex = numVerts() > 0;
    const std::size_t last = hasVertex ? numVerts() - 1 : 0;
    switch (code) {
    case 10: m_vertices.points.push_back(filer.readPoint2d()); break;
    case 40:
        if (hasVertex)
            storedWidthsAt(last).start = std::max(0.0, filer.readDouble());
        break;
    case 41:
        if (hasVertex)
            storedWidthsAt(last).end = std::max(0.0, filer.readDouble());
        break;
    case 42:
        if (hasVertex) {
            m_vertices.bulges.resize(numVerts(), 0.0);
            m_vertices.bulges[last] = filer.readDouble();
        }
        break;
    case 91:
        if (hasVertex) {
            m_identifiers.resize(numVerts(), 0);
            m_identifiers[last] = filer.readInt32();
        }
        break;
    default: readCommonDxfGroup(filer, code); break;
    }
}

void PvDbPolyline::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeInt32(90, static_cast<std::int32_t>(numVerts()));
    std::int16_t flags = 0;
    if (m_isClosed)
        flags |= static_cast<std::int16_t>(DxfFlag::Closed);
    if (m_hasPlinegen)
        flags |= static_cast<std::int16_t>(DxfFlag::Plinegen);
    filer.writeInt16(70, flags);
    const bool hasVertexWidths = !m_vertices.widths.empty();
    if (!hasVertexWidths)
        filer.writeDouble(43, m_constantWidth);
    filer.writeDoubleOpt(38, m_elevation);
    filer.writeDoubleOpt(39, m_thickness);

    const PvDbPlanarPath whole = path();
    const bool writesIdentifiers = !m_identifiers.empty() && filer.version() >= DwgVersion::R2010Beta;
    for (std::size_t i = 0; i < numVerts(); ++i) {
        filer.writePoint2d(10, m_vertices.points[i]);
        if (writesIdentifiers)
            filer.writeInt32(91, getVertexIdentifierAt(i));
        if (hasVertexWidths) {
            const Widths widths = whole.widthsAt(i);
            filer.writeDouble(40, widths.start);
            filer.writeDouble(41, widths.end);
        }
        filer.writeDoubleOpt(42, whole.bulgeAt(i));
    }
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
}
