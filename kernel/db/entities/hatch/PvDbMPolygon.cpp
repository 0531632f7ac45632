#include "kernel/db/entities/hatch/PvDbMPolygon.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbHatchScaleContextData.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvError.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <variant>

PV_DEFINE_CLASS(PvDbMPolygon, .name = u"AcDbMPolygon", .dxfName = u"MPOLYGON",
                .appName = u"AcMPolygonObj15|Version(1.0.0.0) Product Desc:     Object enabler for the AcDbMPolygon "
                           u"entity|Company:          Plotvane|WEB Address:      plotvane.org",
                .version = DwgVersion::R2000, .maintenanceVersion = 12, .proxyFlags = 0xBFF, .customFlags = 0x83);

namespace {

constexpr PvStringView kSubclass = u"AcDbMPolygon";
/// A bulge within this of zero is a straight edge.
constexpr double kZeroBulge = 1e-10;
constexpr int kLoopPrecision = 16;
/// The fewest bits of a DWG loop: two flags and an empty vertex count.
constexpr int kMinLoopBits = 2 * PvMinBits::Bool + PvMinBits::Int;
/// A circle's loop: two half circles.
constexpr double kHalfCircleBulge = 1.0;

constexpr PvFlags<PvHatchLoopType> kLoopType = PvHatchLoopType::kPolyline;

using Edge = std::variant<PvGeLineSeg2d, PvGeCircArc2d>;

Edge edgeOf(std::span<const PvGePoint2d> vertices, std::span<const double> bulges, std::size_t index)
{
    const PvGePoint2d& start = vertices[index];
    const PvGePoint2d& end = vertices[(index + 1) % vertices.size()];
    const double bulge = index < bulges.size() ? bulges[index] : 0.0;
    if (std::abs(bulge) <= kZeroBulge)
        return PvGeLineSeg2d(start, end);
    if (const std::optional<PvGeCircArc2d> arc = PvGeCircArc2d::fromBulge(start, end, bulge))
        return *arc;
    return PvGeLineSeg2d(start, end);
}

bool meet(const PvGeLineSeg2d& a, const PvGeLineSeg2d& b, const PvGeTolerance& tolerance)
{
    return a.intersectWith(b, tolerance).has_value();
}

bool meet(const PvGeCircArc2d& a, const PvGeCircArc2d& b, const PvGeTolerance& tolerance)
{
    return !a.intersectWith(b, tolerance).empty();
}

bool meet(const PvGeCircArc2d& arc, const PvGeLineSeg2d& line, const PvGeTolerance& tolerance)
{
    return !arc.intersectWith(line, tolerance).empty();
}

bool meet(const PvGeLineSeg2d& line, const PvGeCircArc2d& arc, const PvGeTolerance& tolerance)
{
    return meet(arc, line, tolerance);
}

bool meet(const Edge& a, const Edge& b, const PvGeTolerance& tolerance)
{
    return std::visit([&](const auto& first, const auto& second) { return meet(first, second, tolerance); }, a, b);
}

/// Any edge of the new loop meets any edge of an existing one; touching at a vertex counts.
bool loopsMeet(const PvDbHatchLoop& loop, std::span<const PvGePoint2d> vertices, std::span<const double> bulges,
               const PvGeTolerance& tolerance)
{
    for (std::size_t j = 0; j < loop.vertices.size(); ++j) {
        const Edge existing = edgeOf(loop.vertices, loop.bulges, j);
        for (std::size_t k = 0; k < vertices.size(); ++k) {
            if (meet(existing, edgeOf(vertices, bulges, k), tolerance))
                return true;
        }
    }
    return false;
}

/// A chain read from a file closes by itself: a last vertex on the first one is dropped, with its bulge.
void dropClosingVertex(PvDbHatchLoop& loop)
{
    if (loop.vertices.size() < 2 || !loop.vertices.back().isEqualTo(loop.vertices.front()))
        return;
    loop.vertices.pop_back();
    if (loop.bulges.size() > loop.vertices.size())
        loop.bulges.resize(loop.vertices.size());
}

bool isOwnPartSkipped(const PvDbFiler& filer)
{
    const PvDbFiler::FilerType type = filer.filerType();
    return type == PvDbFiler::kIdXlateFiler || type == PvDbFiler::kIdFiler || type == PvDbFiler::kPurgeFiler;
}

/// The number of points that sample an arc of that sweep, ends included.
int arcSampleCount(double sweep)
{
    constexpr int kSamplesPerHalfCircle = 32;
    return std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / std::numbers::pi * kSamplesPerHalfCircle)) + 1);
}

/// The points of an edge, without its end; `arcSamples` is room for those of an arc.
void appendEdgeSamples(const Edge& edge, PvArray<PvGePoint2d>& points, PvArray<PvGePoint2d>& arcSamples)
{
    if (const auto* line = std::get_if<PvGeLineSeg2d>(&edge)) {
        points.push_back(line->startPoint());
        return;
    }
    const auto& arc = std::get<PvGeCircArc2d>(edge);
    arcSamples.clear();
    arc.getSamplePoints(arcSampleCount(arc.endAng() - arc.startAng()), arcSamples);
    points.insert(points.end(), arcSamples.begin(), arcSamples.end() - 1);
}

} // namespace

PvDbMPolygon::PvDbMPolygon() : m_hatch(pvCreate<PvDbHatch>())
{
    m_hatch->m_style = PvDbHatch::HatchStyle::kNormal;
}

PvSmartPtr<PvDbHatch> PvDbMPolygon::hatch()
{
    checkWriteAccess();
    return m_hatch;
}

double PvDbMPolygon::elevation() const
{
    checkReadAccess();
    return m_hatch->m_elevation;
}

void PvDbMPolygon::setElevation(double elevation)
{
    checkWriteAccess();
    m_hatch->m_elevation = elevation;
}

const PvGeVector3d& PvDbMPolygon::normal() const
{
    checkReadAccess();
    return m_hatch->m_normal;
}

void PvDbMPolygon::setNormal(const PvGeVector3d& normal)
{
    checkWriteAccess();
    m_hatch->m_normal = normal;
}

PvResult PvDbMPolygon::evaluateHatch(bool limited) const
{
    checkReadAccess();
    pvStrictCast<PvDbHatchScaleContextData>(m_hatch->currentContextData());
    return m_hatch->generateStrokes(limited ? PvDbHatch::strokeLimit(database()) : PvDbHatch::kAllStrokes);
}

PvDbHatch::HatchPatternType PvDbMPolygon::patternType() const
{
    checkReadAccess();
    return m_hatch->patternType();
}

const PvString& PvDbMPolygon::patternName() const
{
    checkReadAccess();
    return m_hatch->patternName();
}

void PvDbMPolygon::setPattern(PvDbHatch::HatchPatternType type, PvStringView name)
{
    checkWriteAccess();
    m_hatch->setPattern(type, name);
}

double PvDbMPolygon::patternAngle() const
{
    checkReadAccess();
    return m_hatch->patternAngle();
}

void PvDbMPolygon::setPatternAngle(double angle)
{
    checkWriteAccess();
    m_hatch->setPatternAngle(angle);
}

double PvDbMPolygon::patternSpace() const
{
    checkReadAccess();
    return m_hatch->patternScale();
}

void PvDbMPolygon::setPatternSpace(double spacing)
{
    checkWriteAccess();
    m_hatch->setPatternSpace(spacing);
}

void PvDbMPolygon::setPatternScale(double scale)
{
    checkWriteAccess();
    m_hatch->setPatternScale(scale);
}

bool PvDbMPolygon::patternDouble() const
{
    checkReadAccess();
    return m_hatch->patternDouble();
}

void PvDbMPolygon::setPatternDouble(bool crossed)
{
    checkWriteAccess();
    m_hatch->setPatternDouble(crossed);
}

std::size_t PvDbMPolygon::numPatternDefinitions() const
{
    checkReadAccess();
    return m_hatch->isSolidFill() ? 0 : m_hatch->patternLines().size();
}

PvHatchPatternLine PvDbMPolygon::getPatternDefinitionAt(std::size_t index) const
{
    checkReadAccess();
    return m_hatch->getPatternDefinitionAt(index);
}

PvCmColor PvDbMPolygon::patternColor() const
{
    checkReadAccess();
    return m_hatch->color();
}

void PvDbMPolygon::setPatternColor(const PvCmColor& color)
{
    checkWriteAccess();
    m_hatch->setColor(color, true);
}

std::optional<double> PvDbMPolygon::getArea() const
{
    checkReadAccess();
    return m_hatch->getArea();
}

// Loops

std::size_t PvDbMPolygon::numLoops() const
{
    checkReadAccess();
    return m_hatch->numLoops();
}

PvResult PvDbMPolygon::getLoopAt(std::ptrdiff_t index, PvArray<PvGePoint2d>& vertices, PvArray<double>& bulges) const
{
    checkReadAccess();
    if (index < 0)
        throw PvError(PvResult::InvalidIndex);
    if (static_cast<std::size_t>(index) >= m_hatch->numLoops())
        return PvResult::InvalidInput;
    const PvDbHatchLoop& loop = m_hatch->loopAt(static_cast<std::size_t>(index));
    vertices = loop.vertices;
    if (!loop.bulges.empty())
        bulges = loop.bulges;
    return PvResult::Ok;
}

bool PvDbMPolygon::crosses(std::span<const PvGePoint2d> vertices, std::span<const double> bulges,
                           double tolerance) const
{
    const PvGeTolerance within(tolerance);
    return std::ranges::any_of(m_hatch->m_loops,
                               [&](const PvDbHatchLoop& loop) { return loopsMeet(loop, vertices, bulges, within); });
}

PvResult PvDbMPolygon::appendLoop(std::span<const PvGePoint2d> vertices, std::span<const double> bulges,
                                  bool excludeCrossing, double tolerance)
{
    return insertLoopAt(static_cast<std::ptrdiff_t>(numLoops()), vertices, bulges, excludeCrossing, tolerance);
}

PvResult PvDbMPolygon::insertLoopAt(std::ptrdiff_t index, std::span<const PvGePoint2d> vertices,
                                    std::span<const double> bulges, bool excludeCrossing, double tolerance)
{
    checkWriteAccess();
    if (index < 0 || static_cast<std::size_t>(index) > m_hatch->numLoops())
        return PvResult::InvalidIndex;
    if (vertices.empty())
        return PvResult::InvalidInput;
    if (excludeCrossing && crosses(vertices, bulges, tolerance))
        return PvResult::AmbiguousInput;
    PvDbHatchLoop loop;
    loop.type = kLoopType;
    loop.vertices.assign(vertices.begin(), vertices.end());
    loop.bulges.assign(bulges.begin(), bulges.end());
    m_hatch->m_loops.insert(m_hatch->m_loops.begin() + index, std::move(loop));
    m_hatch->m_cache.invalidate();
    return PvResult::Ok;
}

PvResult PvDbMPolygon::removeLoopAt(std::ptrdiff_t index)
{
    checkWriteAccess();
    if (index < 0 || static_cast<std::size_t>(index) >= m_hatch->numLoops())
        return PvResult::InvalidIndex;
    m_hatch->removeLoopAt(static_cast<std::size_t>(index));
    return PvResult::Ok;
}

PvGeMatrix3d PvDbMPolygon::worldToPlane() const
{
    const PvGeVector3d& normal = m_hatch->m_normal;
    return PvGeMatrix3d::worldToPlane(PvGePlane(PvGePoint3d::kOrigin + normal * m_hatch->m_elevation, normal));
}

PvArray<PvGePoint2d> PvDbMPolygon::toThisPlane(std::span<const PvGePoint2d> vertices, const PvGeVector3d& normal,
                                               double elevation) const
{
    PvArray<PvGePoint2d> mapped(vertices.begin(), vertices.end());
    if (normal.isEqualTo(m_hatch->m_normal))
        return mapped;
    const PvGeMatrix3d matrix =
        worldToPlane() * PvGeMatrix3d::planeToWorld(PvGePlane(PvGePoint3d::kOrigin + normal * elevation, normal));
    for (PvGePoint2d& vertex : mapped)
        vertex = PvGePoint3d(vertex.x, vertex.y, 0).transformBy(matrix).convert2d();
    return mapped;
}

PvResult PvDbMPolygon::appendLoopFrom(const PvDbPolyline& polyline, bool excludeCrossing, double tolerance)
{
    PvArray<PvGePoint2d> vertices;
    PvArray<double> bulges;
    for (std::size_t i = 0; i < polyline.numVerts(); ++i) {
        vertices.push_back(polyline.getPointAt(i));
        bulges.push_back(polyline.getBulgeAt(i));
    }
    return appendLoop(toThisPlane(vertices, polyline.normal(), polyline.elevation()), bulges, excludeCrossing,
                      tolerance);
}

PvResult PvDbMPolygon::appendLoopFrom(const PvDb2dPolyline& polyline, bool excludeCrossing, double tolerance)
{
    PvArray<PvGePoint2d> vertices;
    PvArray<double> bulges;
    for (const auto& vertex : polyline.vertices()) {
        vertices.push_back(vertex->position().convert2d());
        bulges.push_back(vertex->bulge());
    }
    return appendLoop(toThisPlane(vertices, polyline.normal(), polyline.elevation()), bulges, excludeCrossing,
                      tolerance);
}

PvResult PvDbMPolygon::appendLoopFrom(const PvDbCircle& circle, bool excludeCrossing, double tolerance)
{
    const PvGePoint2d centre = PvGePoint3d(circle.center()).transformBy(worldToPlane()).convert2d();
    const double radius = circle.radius();
    const PvGePoint2d vertices[] = {{centre.x + radius, centre.y}, {centre.x - radius, centre.y}};
    const double bulges[] = {kHalfCircleBulge, kHalfCircleBulge};
    return appendLoop(vertices, bulges, excludeCrossing, tolerance);
}

// Entity operations

void PvDbMPolygon::doApplyDatabaseDefaults(PvDbDatabase& database)
{
    m_hatch->applyDatabaseDefaults(&database);
}

/// Each loop is drawn as a closed polyline through points of its edges, moved by the offset vector. Far out, the loops
/// are sampled about the middle that the hatch fills them about, and placed there in the plane as the fill is: their
/// arcs sampled about far centres, and their points turned into the world, would keep only the digits that the
/// distance leaves, 1.2e15 out an eighth of a unit.
bool PvDbMPolygon::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    traits.setTrueColor(m_hatch->entityColor());
    m_hatch->worldDraw(draw);
    traits.setTrueColor(entityColor());

    const PvGeVector3d& normal = m_hatch->m_normal;
    const PvGePoint2d origin = m_hatch->drawnOrigin();
    const bool isFar = origin != PvGePoint2d::kOrigin;
    std::optional<PvGiPlacementInPlaneScope> placed;
    if (isFar)
        placed.emplace(draw.geometry(), normal, PvGePoint3d(origin.x, origin.y, m_hatch->m_elevation));
    const bool turnsEachPoint = !isFar && !normal.isEqualTo(PvGeVector3d::kZAxis);
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(normal);
    const double elevation = isFar ? 0.0 : m_hatch->m_elevation;
    PvArray<PvGePoint2d> vertices;
    PvArray<PvGePoint2d> samples;
    PvArray<PvGePoint2d> arcSamples;
    PvArray<PvGePoint3d> points;
    for (const PvDbHatchLoop& loop : m_hatch->m_loops) {
        if (loop.vertices.empty())
            continue;
        vertices.clear();
        for (const PvGePoint2d& vertex : loop.vertices)
            vertices.push_back(vertex - origin.asVector());
        samples.clear();
        for (std::size_t i = 0; i < vertices.size(); ++i)
            appendEdgeSamples(edgeOf(vertices, loop.bulges, i), samples, arcSamples);
        samples.push_back(samples.front());
        points.clear();
        for (const PvGePoint2d& sample : samples) {
            PvGePoint3d point(sample.x + m_offset.x, sample.y + m_offset.y, elevation);
            points.push_back(turnsEachPoint ? point.transformBy(toWorld) : point);
        }
        draw.geometry().polyline(points);
    }
    return true;
}

PvResult PvDbMPolygon::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    return m_hatch->transformBy(matrix);
}

PvResult PvDbMPolygon::doExplode(PvDbEntityPtrArray& pieces) const
{
    checkReadAccess();
    for (const PvDbHatchLoop& loop : m_hatch->m_loops) {
        const auto polyline = pvCreate<PvDbPolyline>();
        polyline->copyPropertiesFrom(*this);
        polyline->setNormal(m_hatch->m_normal);
        polyline->setElevation(m_hatch->m_elevation);
        for (std::size_t i = 0; i < loop.vertices.size(); ++i) {
            const double bulge = i < loop.bulges.size() ? loop.bulges[i] : 0.0;
            polyline->addVertexAt(i, loop.vertices[i] + m_offset, bulge, -1, -1, 0);
        }
        polyline->setClosed(true);
        pieces.push_back(polyline);
    }
    return PvResult::Ok;
}

void PvDbMPolygon::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R12) {
        erase();
        return;
    }
    PvDbEntity::doDecomposeForSave(to);
}

// Filing

void PvDbMPolygon::attachHatchToDatabase()
{
    m_hatch->m_style = PvDbHatch::HatchStyle::kNormal;
    m_hatch->setDatabase(database());
    m_hatch->m_cache.invalidate();
}

void PvDbMPolygon::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    if (isOwnPartSkipped(filer))
        return;
    PvDbHatch& hatch = *m_hatch;
    filer.readInt16(); // the version, which every file has as 1
    if (filer.version() > DwgVersion::R2000)
        hatch.readDwgGradient(filer);
    hatch.m_elevation = filer.readDouble();
    const PvGeVector3d normal = filer.readNormal();
    hatch.m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    hatch.m_patternName = filer.readString();
    hatch.m_solidFill = filer.readBool();
    hatch.m_loops.assign(filer.readCount(kMinLoopBits), {});
    for (PvDbHatchLoop& loop : hatch.m_loops) {
        loop.type = kLoopType;
        filer.readBool(); // closed, which every loop is
        const bool hasBulges = filer.readBool();
        const int vertexBits = PvMinBits::Point2d + (hasBulges ? PvMinBits::Double : 0);
        loop.vertices.resize(filer.readCount(vertexBits));
        if (hasBulges)
            loop.bulges.resize(loop.vertices.size());
        for (std::size_t i = 0; i < loop.vertices.size(); ++i) {
            loop.vertices[i] = filer.readPoint2d();
            if (hasBulges)
                loop.bulges[i] = filer.readDouble();
        }
        dropClosingVertex(loop);
    }
    hatch.m_patternType = static_cast<PvDbHatch::HatchPatternType>(filer.readInt16());
    hatch.m_patternLines.clear();
    if (!hatch.m_solidFill) {
        hatch.m_angle = filer.readDouble();
        hatch.m_scale = filer.readDouble();
        hatch.m_patternDouble = filer.readBool();
        pvDbReadDwgPatternLines(filer, hatch.m_patternLines);
    }
    PvCmColor fill;
    fill.dwgIn(filer);
    hatch.setColor(fill, true);
    m_offset = filer.readVector2d();
    m_degenerateLoops = filer.readInt32();
    attachHatchToDatabase();
}

void PvDbMPolygon::writeDwgFields(PvDbDwgFiler& filer) const
{
    checkReadAccess();
    PvDbEntity::writeDwgFields(filer);
    if (isOwnPartSkipped(filer))
        return;
    const PvDbHatch& hatch = *m_hatch;
    filer.writeInt16(static_cast<std::int16_t>(m_version));
    if (filer.version() > DwgVersion::R2000)
        hatch.writeDwgGradient(filer);
    filer.writeDouble(hatch.m_elevation);
    filer.writeNormal(hatch.m_normal);
    filer.writeString(hatch.m_patternName);
    filer.writeBool(hatch.m_solidFill);
    filer.writeCount(hatch.m_loops.size());
    for (const PvDbHatchLoop& loop : hatch.m_loops) {
        const bool hasBulges = !loop.bulges.empty();
        filer.writeBool(true);
        filer.writeBool(hasBulges);
        filer.writeCount(loop.vertices.size());
        for (std::size_t i = 0; i < loop.vertices.size(); ++i) {
            filer.writePoint2d(loop.vertices[i]);
            if (hasBulges)
                filer.writeDouble(i < loop.bulges.size() ? loop.bulges[i] : 0.0);
        }
    }
    filer.writeInt16(static_cast<std::int16_t>(hatch.m_patternType));
    if (!hatch.m_solidFill) {
        filer.writeDouble(hatch.m_angle);
        filer.writeDouble(hatch.m_scale);
        filer.writeBool(hatch.m_patternDouble);
        pvDbWriteDwgPatternLines(filer, hatch.m_patternLines);
    }
    hatch.color().dwgOut(filer);
    filer.writeVector2d(m_offset);
    filer.writeInt32(m_degenerateLoops);
}

/// The loop's groups in the order that the format gives them, each taken only where it stands.
void PvDbMPolygon::readDxfLoop(PvDbDxfFiler& filer, int type)
{
    PvDbHatchLoop& loop = m_hatch->m_loops.emplace_back();
    loop.type = PvFlags<PvHatchLoopType>::fromBits(static_cast<std::uint32_t>(type)) | kLoopType;
    if (filer.nextIs(73))
        filer.readInt16();
    const bool hasBulges = filer.nextIs(72) && filer.readInt16() == 1;
    const std::size_t count = filer.nextIs(93) ? filer.readCount() : 0;
    loop.vertices.reserve(count);
    for (std::size_t i = 0; i < count && filer.nextIs(10); ++i) {
        loop.vertices.push_back(filer.readPoint2d());
        if (hasBulges)
            loop.bulges.push_back(filer.nextIs(42) ? filer.readDouble() : 0.0);
    }
    dropClosingVertex(loop);
}

void PvDbMPolygon::readDxfFields(PvDbDxfFiler& filer)
{
    checkWriteAccess();
    PvDbHatch& hatch = *m_hatch;
    hatch.m_cache.invalidate();
    PvDbEntity::readDxfFields(filer);
    if (!filer.enterSubclass(kSubclass))
        return;
    hatch.m_loops.clear();
    hatch.m_patternLines.clear();
    PvGeVector3d normal = hatch.m_normal;
    for (const int code : filer.groups()) {
        switch (code) {
        case 11: m_offset = filer.readVector2d(); break;
        case 62:
        case 420:
        case 430: {
            filer.pushBackItem();
            PvCmColor own;
            own.dxfIn(filer);
            setColor(own, false);
            break;
        }
        case 63: hatch.setColorIndex(filer.readInt16(), true); break;
        case 70: m_version = filer.readInt16(); break;
        case 71: hatch.m_solidFill = filer.readInt16() == 1; break;
        case 92: readDxfLoop(filer, filer.readInt32()); break;
        case 99: break;
        case 210: normal = filer.readVector3d(); break;
        default:
            if (!readCommonDxfGroup(filer, code))
                hatch.readDxfGroup(filer, code);
            break;
        }
    }
    hatch.m_normal = pvDbValidateNormal(normal, filer);
    hatch.checkGradientFlags(filer);
    attachHatchToDatabase();
}

void PvDbMPolygon::writeDxfFields(PvDbDxfFiler& filer) const
{
    checkReadAccess();
    PvDbEntity::writeDxfFields(filer);
    const PvDbHatch& hatch = *m_hatch;
    filer.writeSubclassName(kSubclass);
    filer.writeInt16(70, static_cast<std::int16_t>(m_version));
    filer.writePoint3d(10, {0, 0, hatch.m_elevation});
    filer.writeVector3d(210, hatch.m_normal);
    filer.writeString(2, hatch.m_patternName);
    filer.writeInt16(71, hatch.m_solidFill);
    filer.writeInt32(91, static_cast<std::int32_t>(hatch.m_loops.size()));
    for (const PvDbHatchLoop& loop : hatch.m_loops) {
        const bool hasBulges = !loop.bulges.empty();
        filer.writeInt32(92, static_cast<std::int32_t>(loop.type.bits()));
        filer.writeInt16(73, 0);
        filer.writeInt16(72, hasBulges);
        filer.writeInt32(93, static_cast<std::int32_t>(loop.vertices.size()));
        for (std::size_t i = 0; i < loop.vertices.size(); ++i) {
            filer.writePoint2d(10, loop.vertices[i], kLoopPrecision);
            if (hasBulges)
                filer.writeDouble(42, i < loop.bulges.size() ? loop.bulges[i] : 0.0, kLoopPrecision);
        }
    }
    filer.writeInt16(76, static_cast<std::int16_t>(hatch.m_patternType));
    if (!hatch.m_solidFill && !hatch.m_patternLines.empty()) {
        filer.writeAngle(52, hatch.m_angle);
        filer.writeDouble(41, hatch.m_scale);
        filer.writeInt16(77, hatch.m_patternDouble);
        pvDbWriteDxfPatternLines(filer, hatch.m_patternLines);
    }
    if (filer.version() >= DwgVersion::R2004Beta)
        filer.writeInt16(63, static_cast<std::int16_t>(hatch.color().colorIndex()));
    filer.writeVector2d(11, m_offset);
    filer.writeInt32(99, m_degenerateLoops);
    if (filer.version() >= DwgVersion::R2004Beta)
        hatch.writeDxfGradient(filer);
}
