#include "kernel/db/entities/dimensions/PvDbLeader.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbLeaderObjectContextData.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

PV_DEFINE_CLASS(PvDbLeader, .name = u"AcDbLeader", .dxfName = u"LEADER", .appName = kCoreAppName, .dwgType = 45,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbLeader";
constexpr double kZeroTolerance = 1e-10;
/// A hook joins the last vertex only when the last segment meets the annotation at more than this angle.
constexpr double kHookAngle = std::numbers::pi / 12;

/// The selection markers of the leader's pieces.
namespace Marker {
constexpr PvGiMarker ArrowHead = 3;
constexpr PvGiMarker FirstSegment = 4;
constexpr PvGiMarker Spline = 4;
constexpr PvGiMarker SplineHook = 5;
} // namespace Marker

/// The arrowhead type that older files keep on the leader.
namespace ArrowType {
constexpr std::int16_t Default = 0;
constexpr std::int16_t OldBlock = 4;
constexpr std::int16_t Block = 8;
} // namespace ArrowType

bool hasAnnotationOffset(const PvDbFiler& filer)
{
    return filer.version() >= DwgVersion::R14Beta;
}

/// R13 and R14 keep a few values of the dimension style on the leader.
bool keepsStyleValues(const PvDbFiler& filer)
{
    return filer.version() <= DwgVersion::R14;
}

/// Files from R2010 on leave the annotation's size to the annotation; copies in memory keep it.
bool keepsAnnotationSize(const PvDbFiler& filer)
{
    return filer.version() <= DwgVersion::R2007 || !filer.isFileFiler();
}

/// Only a scale of 0 is none: one of a hundred-billionth scales a leader in a block that a reference scales up to a
/// unit.
double scaleOrOne(double dimscale)
{
    return dimscale == 0.0 ? 1.0 : dimscale;
}

} // namespace

// The vertices are those of the current annotation scale: the getters give them, and the editing changes them.

std::span<const PvGePoint3d> PvDbLeader::currentVertices(const PvDbLeaderObjectContextData* data) const
{
    return data ? data->vertices() : std::span<const PvGePoint3d>(m_vertices);
}

std::size_t PvDbLeader::numVertices() const
{
    checkReadAccess();
    return currentVertices(scaleData(nullptr).get()).size();
}

PvGePoint3d PvDbLeader::firstVertex() const
{
    return vertexAt(0);
}

PvGePoint3d PvDbLeader::lastVertex() const
{
    checkReadAccess();
    const auto data = scaleData(nullptr);
    const std::span<const PvGePoint3d> vertices = currentVertices(data.get());
    if (vertices.empty())
        throw PvError(PvResult::InvalidIndex);
    return vertices.back();
}

PvGePoint3d PvDbLeader::vertexAt(std::size_t index) const
{
    checkReadAccess();
    const auto data = scaleData(nullptr);
    const std::span<const PvGePoint3d> vertices = currentVertices(data.get());
    if (index >= vertices.size())
        throw PvError(PvResult::InvalidIndex);
    return vertices[index];
}

PvGePoint3d PvDbLeader::ontoPlane(const PvGePoint3d& point) const
{
    return point.orthoProject(PvGePlane(m_planeOrigin, m_normal));
}

bool PvDbLeader::appendVertex(const PvGePoint3d& point)
{
    checkWriteAccess();
    const PvGePoint3d vertex = ontoPlane(point);
    const auto data = scaleData(nullptr);
    const std::span<const PvGePoint3d> vertices = currentVertices(data.get());
    if (!vertices.empty() && vertices.back() == vertex)
        return false;
    if (data)
        data->appendVertex(vertex);
    else
        m_vertices.push_back(vertex);
    return true;
}

bool PvDbLeader::setVertexAt(std::size_t index, const PvGePoint3d& point)
{
    checkWriteAccess();
    const auto data = scaleData(nullptr);
    const std::span<const PvGePoint3d> vertices = currentVertices(data.get());
    if (index >= vertices.size())
        throw PvError(PvResult::InvalidIndex);
    const PvGePoint3d vertex = ontoPlane(point);
    if ((index > 0 && vertices[index - 1] == vertex) || (index + 1 < vertices.size() && vertices[index + 1] == vertex))
        return false;
    if (data)
        data->setVertexAt(index, vertex);
    else
        m_vertices[index] = vertex;
    return true;
}

void PvDbLeader::removeLastVertex()
{
    checkWriteAccess();
    const auto data = scaleData(nullptr);
    if (currentVertices(data.get()).empty())
        return;
    if (data)
        data->removeLastVertex();
    else
        m_vertices.pop_back();
}

void PvDbLeader::setArrowHeadEnabled(bool on)
{
    checkWriteAccess();
    m_hasArrowHead = on;
}

void PvDbLeader::setSplined(bool on)
{
    checkWriteAccess();
    m_isSplined = on;
}

void PvDbLeader::setDimensionStyle(PvDbObjectId style)
{
    checkWriteAccess();
    m_dimStyle = style;
}

void PvDbLeader::setAnnotationOffset(const PvGeVector3d& offset)
{
    checkWriteAccess();
    m_annotationOffset = offset;
}

PvDbDimVars PvDbLeader::dimVars() const
{
    if (!database())
        return PvDbDimVars();
    const auto effective = pvCreate<PvDbDimStyleTableRecord>();
    pvGetEffectiveDimVars(m_dimStyle, *this, *effective);
    return effective->dimVars();
}

double PvDbLeader::arrowSize(const PvDbDimVars& vars)
{
    return vars.dimasz * scaleOrOne(vars.dimscale);
}

bool PvDbLeader::hasArrowHead() const
{
    checkReadAccess();
    const PvDbDimVars vars = dimVars();
    if (!m_hasArrowHead || vars.dimasz == 0.0 || m_vertices.size() < 2)
        return false;
    return arrowSize(vars) <= 0.5 * m_vertices[0].distanceTo(m_vertices[1]);
}

namespace {

/// A hook joins a straight path that points from text when its last segment meets the text's direction at an angle.
bool needsHookLine(PvDbLeader::AnnotationType annotation, bool isSplined, std::span<const PvGePoint3d> vertices,
                   const PvGeVector3d& horizontalDirection)
{
    const bool pointsFromText =
        annotation == PvDbLeader::AnnotationType::MText || annotation == PvDbLeader::AnnotationType::Tolerance;
    if (!pointsFromText || isSplined || vertices.size() < 2)
        return false;
    const PvGeVector3d lastSegment = vertices[vertices.size() - 2] - vertices.back();
    const double angle = lastSegment.angleTo(horizontalDirection);
    return angle > kHookAngle && angle < std::numbers::pi - kHookAngle;
}

} // namespace

void PvDbLeader::updateHookLineFlag()
{
    m_hasHookLine = needsHookLine(m_annotationType, m_isSplined, m_vertices, m_horizontalDirection);
}

PvSmartPtr<PvDbLeaderObjectContextData> PvDbLeader::scaleData(const PvGiCommonDraw* draw) const
{
    PvDbDatabase* drawing = database();
    if (!drawing || !isAnnotative())
        return nullptr;
    const PvDbAnnotationScalePtr scale = pvDbAnnotationScaleForDraw(draw, *drawing);
    const PvDbContextDataSubManager* scales = contextDataManager()->getSubManager(kAnnotationScalesCollection);
    const PvDbObjectContextDataPtr found = scale ? scales->getContextData(*scale) : nullptr;
    auto data = found ? pvStrictCast<PvDbLeaderObjectContextData>(found) : nullptr;
    return data && !data->isDefaultContextData() ? data : nullptr;
}

PvDbLeader::Path PvDbLeader::currentPath(const PvGiCommonDraw* draw) const
{
    const auto data = scaleData(draw);
    if (!data)
        return ownPath();
    return {data->vertices(), data->horizontalDirection(), data->hookLineDirectionFlag(),
            needsHookLine(m_annotationType, m_isSplined, data->vertices(), data->horizontalDirection()),
            pvDbContextScaleRatio(*this, *data)};
}

// --- Drawing ---

bool PvDbLeader::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    if (draw.regenType() != PvGiRegenType::Extents && isAnnotative())
        return false;
    drawLeader(draw, draw.geometry(), currentPath(&draw));
    return true;
}

void PvDbLeader::doViewportDraw(PvGiViewportDraw& draw) const
{
    checkReadAccess();
    drawLeader(draw, draw.geometry(), currentPath(&draw));
}

void PvDbLeader::drawLeader(PvGiCommonDraw& draw, PvGiGeometry& geometry, const Path& path) const
{
    if (path.vertices.size() < 2)
        return;
    PvArray<PvGePoint3d> points(path.vertices.begin(), path.vertices.end());
    const PvDbDimVars vars = dimVars();
    const double size = arrowSize(vars) * path.scaleRatio;
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    if (!vars.dimclrd.isByBlock())
        traits.setTrueColor(vars.dimclrd.entityColor());
    else if (m_dimLineColorIndex >= 0)
        traits.setColor(static_cast<std::uint16_t>(m_dimLineColorIndex));
    addHookLine(path, vars, size, points);
    drawArrowHead(draw, geometry, vars, size, points);
    trimForArrowHead(vars, size, points);
    drawPath(draw, geometry, path, points);
    drawTextFrame(geometry, vars);
}

double PvDbLeader::annotationWidthForDraw() const
{
    if (std::abs(m_annotationWidth) > kZeroTolerance)
        return m_annotationWidth;
    if (const auto text = m_annotation.openObject<PvDbMText>())
        return text->actualWidth();
    return m_annotationWidth;
}

/// The hook runs from the last vertex along the annotation's direction; text above the line adds the line under it.
void PvDbLeader::addHookLine(const Path& path, const PvDbDimVars& vars, double arrowSize,
                             PvArray<PvGePoint3d>& points) const
{
    const bool extendsUnderText = vars.dimtad != 0 && m_annotationType == AnnotationType::MText;
    if (!path.hasHookLine && !extendsUnderText)
        return;
    const PvGePoint3d last = points.back();
    const double hook = path.hookLineOnXDirection ? arrowSize : -arrowSize;
    points.push_back(last);
    if (path.hasHookLine)
        points[points.size() - 2] = last + path.horizontalDirection * hook;
    if (extendsUnderText && m_annotation.openObject<PvDbMText>()) {
        double under = std::abs(vars.dimgap) * scaleOrOne(vars.dimscale) + annotationWidthForDraw();
        if (!path.hookLineOnXDirection)
            under = -under;
        if (vars.dimgap >= 0)
            points.back() = last - path.horizontalDirection * under;
    }
}

/// The style's leader block, or else the closed filled arrow, with its tip at the first point.
void PvDbLeader::drawArrowHead(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbDimVars& vars, double arrowSize,
                               std::span<const PvGePoint3d> points) const
{
    if (!m_hasArrowHead || arrowSize == 0.0 || points[0].distanceTo(points[1]) < 2 * arrowSize)
        return;
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    traits.setSelectionMarker(Marker::ArrowHead);
    // The arrowhead takes the leader's own colour where the dimension line's is ByBlock; the path after it keeps the
    // colour that the leader stores for its line.
    const PvCmEntityColor pathColor = traits.trueColor();
    const PvScopeExit keepPathColor([&] { traits.setTrueColor(pathColor); });
    if (vars.dimclrd.isByBlock())
        traits.setTrueColor(entityColor());
    const PvGeMatrix3d frame = pvDbArrowHeadFrame(points[0], points[0] - points[1], m_normal, arrowSize);
    if (const auto block = vars.dimldrblk.openObject<PvDbBlockTableRecord>()) {
        // A reference of the block in the arrowhead's frame: what the block leaves ByBlock takes the arrowhead's
        // colour, and the path after it keeps its own.
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(block->objectId());
        reference->setLayer(layerId(), false);
        reference->setColor(vars.dimclrd.isByBlock() ? color() : vars.dimclrd, false);
        const PvGiTransformScope placed(geometry, frame);
        geometry.draw(*reference);
        return;
    }
    pvDbDrawClosedArrow(geometry, traits, frame, database());
}

/// The path starts where the arrowhead's base is, unless the arrowhead is one that the line runs through.
void PvDbLeader::trimForArrowHead(const PvDbDimVars& vars, double arrowSize, PvArray<PvGePoint3d>& points) const
{
    if (!m_hasArrowHead || arrowSize == 0.0 || points[0].distanceTo(points[1]) < 2 * arrowSize)
        return;
    if (!vars.dimldrblk.isNull() && vars.dimldrblk.openObject<PvDbBlockTableRecord>() &&
        pvDbArrowKeepsLine(PvString(u"_") + pvDbGetArrowName(vars.dimldrblk)))
        return;
    // The segment is longer than two arrowheads, however short it is.
    points[0] = points[0] - (points[0] - points[1]) * (arrowSize / points[0].distanceTo(points[1]));
}

void PvDbLeader::drawPath(PvGiCommonDraw& draw, PvGiGeometry& geometry, const Path& path,
                          PvArray<PvGePoint3d>& points) const
{
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    if (!m_isSplined) {
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            traits.setSelectionMarker(Marker::FirstSegment + static_cast<PvGiMarker>(i));
            geometry.polyline(std::span(points).subspan(i, 2), &m_normal);
        }
        return;
    }
    const std::size_t vertexCount = path.vertices.size();
    if (points.size() > vertexCount) {
        traits.setSelectionMarker(Marker::SplineHook);
        geometry.polyline(std::span(points).subspan(vertexCount - 1), &m_normal);
        points.resize(vertexCount);
    }
    const std::optional<PvGeNurbCurve3d> spline = splinePath(path, points);
    if (!spline)
        return;
    traits.setSelectionMarker(Marker::Spline);
    geometry.nurbs(*spline);
    const PvDbDatabase* drawing = database();
    if (drawing && drawing->header().getSPLFRAME() && draw.regenType() != PvGiRegenType::Explode) {
        const PvGeNurbDefinition definition = spline->getDefinitionData();
        traits.setLineType(drawing->getLinetypeContinuousId().stub());
        geometry.polyline(definition.controlPoints, &m_normal);
    }
}

namespace {

/// From the point at `first` to the nearest point after it, up to `last`, that is not that point itself: a path that
/// repeats a vertex at its end still leaves it in a direction.
template <typename Iterator>
PvGeVector3d leavingDirection(Iterator first, Iterator last)
{
    if (first == last)
        return {};
    const PvGePoint3d& end = *first;
    const auto away = std::find_if(first, last, [&](const PvGePoint3d& p) { return p != end; });
    return away == last ? PvGeVector3d() : *away - end;
}

} // namespace

std::optional<PvGeNurbCurve3d> PvDbLeader::splinePath(const Path& path, std::span<const PvGePoint3d> input) const
{
    PvGeVector3d endTangent;
    const auto annotation = m_annotation.openObject<PvDbEntity>();
    // A file may give the annotation no direction: the path then ends along its last chord, as without one.
    if (!annotation || path.horizontalDirection.isZeroLength())
        endTangent = -leavingDirection(input.rbegin(), input.rend());
    else
        endTangent = path.hookLineOnXDirection ? -path.horizontalDirection : path.horizontalDirection;
    // A point that repeats the one before it goes; the scan then skips a place, as stored leaders expect. The fit
    // passes once through a point that it is given twice.
    PvArray<PvGePoint3d> points(input.begin(), input.end());
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i] == points[i - 1])
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (points.size() < 2)
        return std::nullopt;
    const PvGeVector3d startTangent = leavingDirection(points.begin(), points.end());
    if (startTangent.isZeroLength() || endTangent.isZeroLength())
        return std::nullopt;
    PvGeNurbCurve3d curve;
    curve.setFitData(points, startTangent.normal(), endTangent.normal());
    if (curve.numControlPoints() < 2)
        return std::nullopt;
    return curve;
}

std::optional<PvGeNurbCurve3d> PvDbLeader::splinePath() const
{
    if (m_vertices.size() < 2)
        return std::nullopt;
    return splinePath(ownPath(), m_vertices);
}

/// A negative gap frames the text, that far outside its box.
void PvDbLeader::drawTextFrame(PvGiGeometry& geometry, const PvDbDimVars& vars) const
{
    if (!(vars.dimgap < 0) || m_annotationType != AnnotationType::MText)
        return;
    const auto text = m_annotation.openObject<PvDbMText>();
    if (!text)
        return;
    // The attachment point names a column (left, centre, right) and a row (top, middle, bottom) of the box.
    const int attachment = static_cast<int>(text->attachment()) - 1;
    const double width = text->actualWidth();
    const double height = text->actualHeight();
    const PvGeVector3d along = text->direction().normal();
    const PvGeVector3d across = text->normal().crossProduct(text->direction()).normal();
    const PvGeVector3d x = along * width;
    const PvGeVector3d y = across * height;
    const PvGePoint3d topLeft = text->location() - x * (0.5 * (attachment % 3)) + y * (0.5 * (attachment / 3));
    // The frame squares with the text, whichever way the text runs or faces against the leader.
    const double gap = std::abs(vars.dimgap);
    const PvGeVector3d out = along * gap;
    const PvGeVector3d up = across * gap;
    const PvGePoint3d frame[] = {topLeft - out + up, topLeft + x + out + up, topLeft + x - y + out - up,
                                 topLeft - y - out - up, topLeft - out + up};
    geometry.polyline(frame, &m_normal);
}

PvDbPlanarity PvDbLeader::getPlane(PvGePlane& plane) const
{
    checkReadAccess();
    plane = PvGePlane(m_planeOrigin, m_normal);
    return PvDbPlanarity::Planar;
}

PvGePoint3d PvDbLeader::setPlane(const PvGePlane& plane)
{
    checkWriteAccess();
    const PvGeVector3d x = m_normal.perpVector();
    const PvGeMatrix3d toPlane =
        PvGeMatrix3d::alignCoordSys({m_planeOrigin, x, m_normal.crossProduct(x), m_normal},
                                    {plane.pointOnPlane(), plane.uAxis(), plane.vAxis(), plane.normal()});
    if (const auto data = scaleData(nullptr)) {
        PvArray<PvGePoint3d> moved(data->vertices().begin(), data->vertices().end());
        for (PvGePoint3d& vertex : moved)
            vertex = toPlane * vertex;
        data->setVertices(moved);
    } else {
        for (PvGePoint3d& vertex : m_vertices)
            vertex = toPlane * vertex;
    }
    m_planeOrigin = plane.pointOnPlane();
    m_normal = plane.normal();
    return m_planeOrigin;
}

PvResult PvDbLeader::checkPartMarker(std::int64_t marker, bool& names) const
{
    names = false;
    if (marker < 1 || (marker == Marker::ArrowHead && !m_hasArrowHead))
        return PvResult::InvalidInput;
    if (m_isSplined) {
        if (marker != Marker::ArrowHead && marker != Marker::Spline && marker != Marker::SplineHook)
            return PvResult::InvalidInput;
        names = true;
        return PvResult::Ok;
    }
    // The hook, where the leader has one, is the segment after the last vertex.
    names = marker - Marker::ArrowHead <= static_cast<std::int64_t>(numVertices());
    return PvResult::Ok;
}

PvResult PvDbLeader::doGetSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d&,
                                                const PvGeMatrix3d&, PvArray<PvDbFullSubentPath>& paths) const
{
    if (type != PvDbSubentType::Class)
        return PvResult::WrongSubentityType;
    bool names = false;
    if (const PvResult result = checkPartMarker(marker, names); result != PvResult::Ok)
        return result;
    if (names)
        paths.push_back({.objectIds = {objectId()}, .subentId = {PvDbSubentType::Class, marker}});
    return PvResult::Ok;
}

PvResult PvDbLeader::doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const
{
    if (path.subentId.type != PvDbSubentType::Class)
        return PvResult::InvalidInput;
    bool names = false;
    if (const PvResult result = checkPartMarker(path.subentId.index, names); result != PvResult::Ok)
        return result;
    if (names)
        markers.push_back(static_cast<PvGiMarker>(path.subentId.index));
    return PvResult::Ok;
}

PvResult PvDbLeader::doTransformBy(const PvGeMatrix3d& matrix)
{
    const PvGeVector3d across = m_normal.crossProduct(m_horizontalDirection);
    m_annotationOffset = matrix * m_annotationOffset;
    m_blockOffset = matrix * m_blockOffset;
    for (PvGePoint3d& vertex : m_vertices)
        vertex.transformBy(matrix);
    m_planeOrigin.transformBy(matrix);
    const PvGeVector3d normal = matrix * m_normal;
    if (!normal.isZeroLength())
        m_normal = normal.normal();
    const PvGeVector3d horizontal = matrix * m_horizontalDirection;
    const double stretch = horizontal.length();
    if (stretch > kZeroTolerance)
        m_horizontalDirection = horizontal / stretch;
    m_annotationWidth *= stretch;
    m_annotationHeight *= (matrix * across).length();
    // The paths of the annotation scales move with the leader; their sizes are the scales'.
    if (const PvDbContextDataSubManager* scales = contextDataManager()->getSubManager(kAnnotationScalesCollection)) {
        for (std::size_t i = 0; i < scales->size(); ++i) {
            if (const auto data = pvCast<PvDbLeaderObjectContextData>(scales->entryAt(i).data))
                data->transformBy(matrix);
        }
    }
    return PvResult::Ok;
}

/// A stretched copy would stretch the arrowhead and the hook unevenly; the caller explodes the leader instead.
PvResult PvDbLeader::doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::ExplodeBeforeTransform;
    return PvDbCurve::doGetTransformedCopy(matrix, copy);
}

PvResult PvDbLeader::doExplode(PvDbEntityPtrArray& pieces) const
{
    PvGiDrawObjectForExplode sink;
    return sink.explode(*this, pieces);
}

// --- The curve ---

std::optional<double> PvDbLeader::getEndParam() const
{
    checkReadAccess();
    if (m_vertices.size() <= 1)
        return std::nullopt;
    if (!m_isSplined)
        return static_cast<double>(m_vertices.size() - 1);
    double length = 0.0;
    for (std::size_t i = 1; i < m_vertices.size(); ++i)
        length += m_vertices[i].distanceTo(m_vertices[i - 1]);
    return length;
}

std::optional<PvGePoint3d> PvDbLeader::getStartPoint() const
{
    checkReadAccess();
    if (m_vertices.empty())
        return std::nullopt;
    return m_vertices.front();
}

std::optional<PvGePoint3d> PvDbLeader::getEndPoint() const
{
    checkReadAccess();
    if (m_vertices.empty())
        return std::nullopt;
    return m_vertices.back();
}

std::optional<PvGePoint3d> PvDbLeader::getPointAtParam(double param) const
{
    checkReadAccess();
    if (m_isSplined) {
        const auto spline = splinePath();
        return spline ? std::optional(spline->evalPoint(param)) : std::nullopt;
    }
    const double last = static_cast<double>(m_vertices.size()) - 1;
    if (m_vertices.empty() || param < 0 || param > last)
        return std::nullopt;
    if (param == last)
        return m_vertices.back();
    const auto i = static_cast<std::size_t>(std::floor(param));
    return m_vertices[i] + (m_vertices[i + 1] - m_vertices[i]) * (param - static_cast<double>(i));
}

std::optional<double> PvDbLeader::getParamAtPoint(const PvGePoint3d& point) const
{
    checkReadAccess();
    if (m_isSplined) {
        const auto spline = splinePath();
        return spline ? spline->paramIfOn(point) : std::nullopt;
    }
    for (std::size_t i = 0; i + 1 < m_vertices.size(); ++i) {
        const double length = m_vertices[i].distanceTo(m_vertices[i + 1]);
        if (length > 0 && PvGeLineSeg3d(m_vertices[i], m_vertices[i + 1]).isOn(point))
            return static_cast<double>(i) + point.distanceTo(m_vertices[i]) / length;
    }
    return std::nullopt;
}

std::optional<double> PvDbLeader::getDistAtParam(double param) const
{
    checkReadAccess();
    if (m_isSplined) {
        const auto spline = splinePath();
        return spline ? std::optional(spline->length(0.0, param)) : std::nullopt;
    }
    const std::size_t count = m_vertices.size();
    if (param < -kZeroTolerance || count <= 1)
        return 0.0;
    double remaining = std::min(param, static_cast<double>(count));
    double distance = 0.0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const double length = m_vertices[i].distanceTo(m_vertices[i + 1]);
        if (remaining <= 1.0 + kZeroTolerance)
            return distance + length * std::max(remaining, 0.0);
        distance += length;
        remaining -= 1.0;
    }
    return distance;
}

std::optional<double> PvDbLeader::getParamAtDist(double distance) const
{
    checkReadAccess();
    if (m_vertices.size() <= 1)
        return std::nullopt;
    if (m_isSplined) {
        const auto spline = splinePath();
        return spline ? std::optional(spline->paramAtLength(spline->getInterval().lowerBound(), distance))
                      : std::nullopt;
    }
    if (distance < -kZeroTolerance)
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < m_vertices.size(); ++i) {
        const double length = m_vertices[i].distanceTo(m_vertices[i + 1]);
        if (distance <= length + kZeroTolerance)
            return static_cast<double>(i) + (length > 0 ? std::min(distance / length, 1.0) : 0.0);
        distance -= length;
    }
    if (distance > kZeroTolerance)
        return std::nullopt;
    return static_cast<double>(m_vertices.size() - 1);
}

std::optional<PvGeVector3d> PvDbLeader::getFirstDeriv(double param) const
{
    checkReadAccess();
    if (m_vertices.size() <= 1)
        return std::nullopt;
    if (m_isSplined) {
        const auto spline = splinePath();
        return spline ? std::optional(spline->firstDerivativeAt(param)) : std::nullopt;
    }
    const double last = static_cast<double>(m_vertices.size() - 1);
    if (param < -kZeroTolerance || param > last + kZeroTolerance)
        return std::nullopt;
    const std::size_t segment = std::abs(param - last) <= kZeroTolerance
                                    ? m_vertices.size() - 2
                                    : static_cast<std::size_t>(std::max(param, 0.0));
    return m_vertices[segment + 1] - m_vertices[segment];
}

// --- Filing ---

void PvDbLeader::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbCurve::readDwgFields(filer);
    filer.readBool(); // what the format keeps there has no meaning for drawing
    m_annotationType = static_cast<AnnotationType>(filer.readInt16());
    m_isSplined = filer.readInt16() != 0;
    const std::size_t count = filer.readCount(PvMinBits::Point3d);
    if (count == 0 && filer.isFileFiler())
        throw PvError(PvResult::DegenerateGeometry);
    m_vertices.clear();
    m_vertices.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_vertices.push_back(filer.readPoint3d());
    m_planeOrigin = filer.readPoint3d();
    const PvGeVector3d normal = filer.readVector3d();
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    m_horizontalDirection = filer.readVector3d();
    m_blockOffset = filer.readVector3d();
    if (hasAnnotationOffset(filer))
        m_annotationOffset = filer.readVector3d();
    if (keepsStyleValues(filer))
        filer.readDouble(); // the style's gap, which the style itself holds
    if (keepsAnnotationSize(filer)) {
        m_annotationHeight = filer.readDouble();
        m_annotationWidth = filer.readDouble();
    }
    m_hookLineOnXDirection = filer.readBool();
    m_hasArrowHead = filer.readBool();
    filer.readInt16(); // the arrowhead's type, which the style names
    if (keepsStyleValues(filer)) {
        filer.readDouble(); // arrowhead size
        filer.readBool();
        filer.readBool();
        filer.readInt16();
        m_dimLineColorIndex = filer.readInt16();
    }
    filer.readBool();
    filer.readBool();
    m_annotation = filer.readHardPointerId();
    m_dimStyle = filer.readHardPointerId();
    updateHookLineFlag();
}

void PvDbLeader::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbCurve::writeDwgFields(filer);
    const PvDbDimVars vars = dimVars();
    filer.writeBool(false);
    filer.writeInt16(static_cast<std::int16_t>(m_annotationType));
    filer.writeInt16(m_isSplined ? 1 : 0);
    filer.writeInt32(static_cast<std::int32_t>(m_vertices.size()));
    for (const PvGePoint3d& vertex : m_vertices)
        filer.writePoint3d(vertex);
    filer.writePoint3d(m_planeOrigin);
    filer.writeVector3d(m_normal);
    filer.writeVector3d(m_horizontalDirection);
    filer.writeVector3d(m_blockOffset);
    if (hasAnnotationOffset(filer))
        filer.writeVector3d(m_annotationOffset);
    if (keepsStyleValues(filer))
        filer.writeDouble(vars.dimgap * vars.dimscale);
    if (keepsAnnotationSize(filer)) {
        filer.writeDouble(m_annotationHeight);
        filer.writeDouble(m_annotationWidth);
    }
    filer.writeBool(m_hookLineOnXDirection);
    filer.writeBool(m_hasArrowHead);
    const std::int16_t arrowType = vars.dimldrblk.isNull()                  ? ArrowType::Default
                                   : filer.version() >= DwgVersion::R14Beta ? ArrowType::Block
                                                                            : ArrowType::OldBlock;
    filer.writeInt16(arrowType);
    if (keepsStyleValues(filer)) {
        filer.writeDouble(vars.dimasz * vars.dimscale);
        filer.writeBool(false);
        filer.writeBool(false);
        filer.writeInt16(0);
        filer.writeInt16(m_dimLineColorIndex >= 0 ? m_dimLineColorIndex : colorIndex());
    }
    filer.writeBool(false);
    filer.writeBool(false);
    filer.writeHardPointerId(m_annotation);
    filer.writeHardPointerId(m_dimStyle);
}

void PvDbLeader::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbCurve::readDxfFields(filer);
    m_vertices.clear();
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 3: {
            const PvString name = filer.readString();
            if (!database())
                throw PvError(PvResult::NoDatabase);
            m_dimStyle = pvDbFindSymbol(database()->getDimStyleTableId(), name);
            break;
        }
        case 10: m_vertices.push_back(filer.readPoint3d()); break;
        case 40: m_annotationHeight = filer.readDouble(); break;
        case 41: m_annotationWidth = filer.readDouble(); break;
        case 71: m_hasArrowHead = filer.readInt16() != 0; break;
        case 72: m_isSplined = filer.readInt16() != 0; break;
        case 73: m_annotationType = static_cast<AnnotationType>(filer.readInt16()); break;
        case 74: m_hookLineOnXDirection = filer.readInt16() != 0; break;
        case 75: m_hasHookLine = filer.readInt16() != 0; break;
        case 76: m_vertices.reserve(filer.readCount()); break;
        case 77: m_dimLineColorIndex = filer.readInt16(); break;
        case 210: normal = filer.readVector3d(); break;
        case 211: m_horizontalDirection = filer.readVector3d(); break;
        case 212: m_blockOffset = filer.readVector3d(); break;
        case 213: m_annotationOffset = filer.readVector3d(); break;
        case 340: m_annotation = filer.readObjectId(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    m_normal = pvDbValidateNormal(normal, filer);
    if (m_vertices.empty())
        throw PvError(PvResult::DegenerateGeometry);
    // The writer puts the hook's start before the last vertex; the leader keeps only its own vertices.
    if (m_hasHookLine && m_vertices.size() > 2)
        m_vertices.erase(m_vertices.end() - 2);
    m_planeOrigin = m_vertices.front();
    for (PvGePoint3d& vertex : m_vertices)
        vertex = ontoPlane(vertex);
}

namespace {

/// While it lives, the optional writers write what equals its default too, where `on`.
class DefaultsWritten
{
public:
    DefaultsWritten(PvDbDxfFiler& filer, bool on) : m_filer(filer), m_before(filer.includesDefaultValues())
    {
        if (on)
            filer.setIncludesDefaultValues(true);
    }
    ~DefaultsWritten() { m_filer.setIncludesDefaultValues(m_before); }
    DefaultsWritten(const DefaultsWritten&) = delete;
    DefaultsWritten& operator=(const DefaultsWritten&) = delete;

private:
    PvDbDxfFiler& m_filer;
    bool m_before;
};

} // namespace

void PvDbLeader::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbCurve::writeDxfFields(filer);
    const PvDbDimVars vars = dimVars();
    filer.writeSubclassName(kSubclass);
    const auto style = m_dimStyle.openObject<PvDbSymbolTableRecord>();
    filer.writeString(3, style ? PvStringView(style->getName()) : PvStringView());
    // A chain of result buffers is read back by callers that look for each group: it keeps the defaults too.
    const DefaultsWritten defaults(filer, filer.filerType() == PvDbFiler::kBagFiler);
    filer.writeInt16Opt(71, m_hasArrowHead, 1);
    filer.writeInt16Opt(72, m_isSplined, 0);
    filer.writeInt16Opt(73, static_cast<std::int16_t>(m_annotationType), 3);
    filer.writeInt16Opt(74, m_hookLineOnXDirection, 1);
    filer.writeInt16Opt(75, m_hasHookLine, 0);
    filer.writeDoubleOpt(40, m_annotationHeight, 0.0);
    filer.writeDoubleOpt(41, m_annotationWidth, 0.0);
    const std::size_t hookPoints = m_hasHookLine && !m_vertices.empty() ? 1 : 0;
    filer.writeInt16(76, static_cast<std::int16_t>(m_vertices.size() + hookPoints));
    for (std::size_t i = 0; i < m_vertices.size(); ++i) {
        if (hookPoints && i + 1 == m_vertices.size()) {
            const double reach = m_hookLineOnXDirection ? vars.dimasz : -vars.dimasz;
            filer.writePoint3d(10, m_vertices[i] + m_horizontalDirection * reach);
        }
        filer.writePoint3d(10, m_vertices[i]);
    }
    if (m_dimLineColorIndex != -1 && vars.dimclrd.isByBlock())
        filer.writeInt16(77, m_dimLineColorIndex);
    filer.writeObjectIdOpt(340, m_annotation);
    filer.writeVector3dOpt(211, m_horizontalDirection, PvGeVector3d::kXAxis);
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
    filer.writeVector3dOpt(212, m_blockOffset, PvGeVector3d());
    filer.writeVector3dOpt(213, m_annotationOffset, PvGeVector3d());
}

void PvDbLeader::doAudit(PvDbAuditInfo& info)
{
    PvDbCurve::doAudit(info);
    auditStyleAndAnnotation(info);
    auditArrowBlock(info);
    pvAuditDimOverrides(info, *this);
}

/// An arrow block that has gone leaves the leader with the style's arrow rather than none that draws.
void PvDbLeader::auditArrowBlock(PvDbAuditInfo& info)
{
    const auto effective = pvCreate<PvDbDimStyleTableRecord>();
    pvGetEffectiveDimVars(m_dimStyle, *this, *effective);
    const PvDbObjectId arrow = effective->dimVars().dimldrblk;
    if (arrow.isNull() || arrow.openObject<PvDbBlockTableRecord>())
        return;
    if (!info.report(this, pvMessageText(PvMessage::ArrowHeadBlock), pvMessageText(PvMessage::Invalid),
                     pvMessageText(PvMessage::SetToNull)))
        return;
    upgradeToWrite();
    checkWriteAccess();
    effective->setDimldrblk(PvDbObjectId());
    effective->setDimblk(PvDbObjectId());
    pvWriteDimOverrides(m_dimStyle, *this, *effective);
}

// --- Life ---

/// R14 and older files name the leader's arrow among the overrides, as the first arrow's or, with separate arrows,
/// the second's; the annotation's size is taken from the annotation as it is laid out here.
void PvDbLeader::doComposeForLoad(const PvDbConversion& from)
{
    PvDbCurve::doComposeForLoad(from);
    const bool wasModified = isModifiedGraphics();
    if (from.version <= DwgVersion::R14 && database() && !pvHasDimldrblkOverride(*this))
        takeArrowFromOldOverrides();
    takeAnnotationSize();
    setGraphicsModified(wasModified);
}

void PvDbLeader::takeArrowFromOldOverrides()
{
    // The groups of DIMBLK and DIMBLK1, which files of these versions keep as names.
    constexpr int kArrowGroup = 5;
    constexpr int kFirstArrowGroup = 6;
    const PvResBufPtr name = pvGetDimOverride(*this, pvGetDimsah(m_dimStyle, *this) ? kFirstArrowGroup : kArrowGroup);
    if (!name || name->restype() != 1000)
        return;
    pvSetDimldrblk(*this, pvDbGetArrowBlockId(name->getString(), database()), false);
}

void PvDbLeader::takeAnnotationSize()
{
    m_annotationHeight = m_annotationWidth = 0.0;
    if (m_annotationType == AnnotationType::MText) {
        if (const auto text = m_annotation.openObject<PvDbMText>()) {
            m_annotationHeight = text->actualHeight();
            m_annotationWidth = text->actualWidth();
        }
    } else if (m_annotationType == AnnotationType::Tolerance) {
        if (const auto frame = m_annotation.openObject<PvDbFcf>()) {
            // As a leader that attaches to the frame keeps them: the first side, then the last.
            if (const std::vector<PvGePoint3d> corners = frame->frameCorners(); corners.size() == 4) {
                m_annotationHeight = corners[1].distanceTo(corners[0]);
                m_annotationWidth = corners[3].distanceTo(corners[0]);
            }
        }
    }
}

/// A leader made or changed here takes the drawing's style when it has none; one whose graphics changed gets a
/// scale of 1 for a scale of 0, and its hook follows its path again. Loading, undoing and erasing change nothing.
void PvDbLeader::doClose()
{
    PvDbCurve::doClose();
    PvDbDatabase* drawing = database();
    if (!drawing || drawing->isDatabaseLoading() || isUndoing() || isErased())
        return;
    if (m_dimStyle.isNull() && (isNewObject() || isModified()))
        m_dimStyle = drawing->header().getDIMSTYLE();
    if (!isModifiedGraphics())
        return;
    if (pvGetDimscale(m_dimStyle, *this) == 0.0)
        pvSetDimscale(*this, 1.0, true);
    const Path path = currentPath(nullptr);
    m_hasHookLine = needsHookLine(m_annotationType, m_isSplined, path.vertices, path.horizontalDirection);
}

/// A leader needs a style, and its annotation's type and id must agree.
void PvDbLeader::auditStyleAndAnnotation(PvDbAuditInfo& info)
{
    const PvString invalid = pvMessageText(PvMessage::Invalid);
    const auto mend = [&] {
        upgradeToWrite();
        checkWriteAccess();
    };
    pvAuditDimStyleId(info, *this, m_dimStyle);
    const bool hasType = m_annotationType != AnnotationType::None;
    if (hasType && m_annotation.isNull()) {
        if (info.report(this, pvMessageText(PvMessage::AnnotationEnabledButIdIsNull),
                        pvMessageText(PvMessage::Disparity), pvMessageText(PvMessage::DisableAnnotation))) {
            mend();
            m_annotationType = AnnotationType::None;
        }
    } else if (!hasType && !m_annotation.isNull()) {
        if (info.report(this, pvMessageText(PvMessage::AnnotationDisabledButIdIsNotNull),
                        pvMessageText(PvMessage::Disparity), pvMessageText(PvMessage::AnnotationSetToNull))) {
            mend();
            if (const auto annotation = m_annotation.openObject<PvDbObject>(PvDbOpenMode::Write))
                annotation->removePersistentReactor(objectId());
            m_annotation = {};
        }
    } else if (hasType && !m_annotation.openObject<PvDbObject>()) {
        if (info.report(this, pvFormatMessage(PvMessage::AnnotationId, pvDbObjectIdName(m_annotation)), invalid,
                        pvMessageText(PvMessage::AnnotationSetToNull))) {
            mend();
            m_annotation = {};
            m_annotationType = AnnotationType::None;
        }
    }
}

void PvDbLeader::modifiedGraphics(const PvDbObject& changed)
{
    if (changed.objectId() == m_annotation && !changed.isUndoing())
        pvDbEvalWatcherModified(*this, changed);
}
