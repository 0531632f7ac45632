// A multileader as a whole: moved, copied, taken apart and measured, and its pieces named by their markers.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbMLeaderObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/entities/mleaders/PvDbMLeaderLayout.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/runtime/PvError.h"

#include <cmath>
#include <numbers>

using Override = PvMLeaderOverride;
using Marker = PvDbMLeader::Marker;

namespace {

/// The last marker of each range of pieces that counts from its own base.
constexpr PvGiMarker kLastIndexedMarker = 15000;

/// The vector's direction, however short a matrix that scales by a trillionth left it; a vector of no length as it is.
PvGeVector3d orUnit(const PvGeVector3d& v)
{
    const double length = v.length();
    return length > kPvTiny ? v / length : v;
}

/// Which way the UCS axes of the drawing run: the world's without one.
struct UcsAxes {
    PvGeVector3d x = PvGeVector3d::kXAxis;
    PvGeVector3d y = PvGeVector3d::kYAxis;
};

UcsAxes ucsOf(const PvDbDatabase* drawing)
{
    if (!drawing)
        return {};
    return {drawing->header().getUCSXDIR(), drawing->header().getUCSYDIR()};
}

/// The rotation of a block placement in its plane, in [0, 2 pi).
double rotationIn(const PvGeMatrix3d& transform, const PvGeVector3d& normal)
{
    const PvGeVector3d x = PvGeMatrix3d::worldToPlane(normal) * transform.getCsXAxis();
    double angle = std::atan2(x.y, x.x);
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    return angle;
}

void transformContext(PvDbMLeaderAnnotContext& context, const PvGeMatrix3d& matrix, const UcsAxes& ucs,
                      bool& textDirectionNegative)
{
    for (ML_LeaderRoot& root : context.leaderRoots) {
        root.connectionPoint.transformBy(matrix);
        root.direction = matrix * root.direction;
        for (ML_LeaderLine& line : root.leaderLines) {
            for (PvGePoint3d& point : line.points)
                point.transformBy(matrix);
        }
    }
    const bool xAgainstUcs = ucs.x.dotProduct(context.planeXDir) < 0;
    context.planeOrigin.transformBy(matrix);
    context.planeXDir = matrix * context.planeXDir;
    context.planeYDir = matrix * context.planeYDir;

    if (MLContent_Text* text = context.textContent()) {
        text->location.transformBy(matrix);
        text->normal = orUnit(matrix * text->normal);
        text->direction = orUnit(matrix * text->direction);
    } else if (MLContent_Block* block = context.blockContent()) {
        block->location.transformBy(matrix);
        block->transform = block->transform * matrix;
        const PvGeMatrix3d::CoordSystem axes = block->transform.getCoordSystem();
        block->scale = PvGeScale3d(axes.xAxis.length(), axes.yAxis.length(), axes.zAxis.length());
        block->normal = orUnit(axes.zAxis);
        block->rotation = rotationIn(block->transform, block->normal);
        // A mirrored block keeps its plane the way round that the UCS has it.
        const bool b = ucs.x.dotProduct(context.planeXDir) < 0;
        const bool c = ucs.y.dotProduct(context.planeYDir) < 0;
        if (b != c) {
            if (xAgainstUcs == b) {
                context.planeYDir = -context.planeYDir;
            } else {
                context.planeXDir = -context.planeXDir;
                textDirectionNegative = !textDirectionNegative;
            }
        }
    }
}

/// The arrowhead of a line whose first segment is long enough, at the tip of the line, as the drawing places it.
void addArrowheadExtents(const PvDbMLeader& leader, const PvDbMLeaderAnnotContext& context, std::int32_t lineIndex,
                         std::span<const PvGePoint3d> points, PvGeExtents3d& extents)
{
    const double size = context.arrowheadSize;
    if (size == 0.0)
        return;
    if (points.size() < 2)
        throw PvError(PvResult::InvalidIndex);
    const PvGeVector3d v = points[0] - points[1];
    if (v.length() < 2 * size)
        return;
    const PvGeVector3d normal = context.contentPlane().normal();
    if (const auto block = leader.arrowheadBlock(lineIndex).openObject<PvDbBlockTableRecord>()) {
        const PvGeVector3d reference =
            normal == PvGeVector3d::kZAxis ? PvGeVector3d::kXAxis : PvGeMatrix3d::planeToWorld(normal).getCsXAxis();
        const auto arrow = pvCreate<PvDbBlockReference>();
        arrow->setBlockTableRecord(block->objectId());
        if (PvDbDatabase* drawing = leader.database())
            arrow->applyDatabaseDefaults(drawing);
        arrow->setNormal(normal);
        arrow->setPosition(points[0]);
        arrow->setScaleFactors(PvGeScale3d(size));
        arrow->setRotation(reference.angleTo(v, normal));
        PvGeExtents3d box = pvMLeaderEmptyExtents();
        if (const auto measured = arrow->getGeomExtents())
            box.addExt(*measured);
        if (box.isValidExtents())
            extents.addExt(box);
        return;
    }
    // The corners of the closed arrow.
    // Longer than two arrowheads, however small they are.
    const PvGeVector3d along = v.normal(PvGeGlobals::zeroTolerance);
    const PvGeVector3d across = normal.crossProduct(along) * (size / 6);
    const PvGePoint3d base = points[0] - along * size;
    extents.addPoint(points[0]);
    extents.addPoint(base + across);
    extents.addPoint(base - across);
}

/// Where the path of a leader line ends: the landing's start where the dogleg shows, else its far end.
PvGePoint3d landingEndOf(const PvDbMLeader& leader, const ML_LeaderRoot& root)
{
    return pvMLeaderLanding(leader, root).end;
}

const ML_LeaderLine* findLine(const PvDbMLeaderAnnotContext& context, PvGiMarker marker,
                              const ML_LeaderRoot** owner = nullptr)
{
    for (const ML_LeaderRoot& root : context.leaderRoots) {
        for (const ML_LeaderLine& line : root.leaderLines) {
            if (static_cast<PvGiMarker>(line.lineIndex) + Marker::kLeaderLine == marker) {
                if (owner)
                    *owner = &root;
                return &line;
            }
        }
    }
    return nullptr;
}

/// A polyline through the points: flat in their plane where they have one, else in space. A path that comes back to
/// its start is closed.
PvDbEntityPtr polylineThrough(PvArray<PvGePoint3d> points)
{
    const bool closed = points.size() > 2 && points.back().isEqualTo(points.front());
    if (closed)
        points.pop_back();
    PvGeVector3d normal = pvComputePolygonNormal(points);
    if (normal.isZeroLength() && points.size() <= 2)
        normal = PvGeVector3d::kZAxis;
    if (normal.isZeroLength() || std::ranges::any_of(points, [&](const PvGePoint3d& p) {
            return std::abs((p - points.front()).dotProduct(normal.normal())) > PvGeTolerance().equalPoint;
        })) {
        const auto path = pvCreate<PvDb3dPolyline>();
        for (const PvGePoint3d& point : points)
            path->appendVertexAt(point);
        path->setClosed(closed);
        return path;
    }
    if (normal.isParallelTo(PvGeVector3d::kZAxis))
        normal = PvGeVector3d::kZAxis;
    normal = normal.normal();
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    const auto path = pvCreate<PvDb2dPolyline>();
    path->setNormal(normal);
    path->setElevation((toPlane * points.front()).z);
    for (const PvGePoint3d& point : points) {
        const PvGePoint3d flat = toPlane * point;
        path->appendVertexAt({flat.x, flat.y, 0.0});
    }
    path->setClosed(closed);
    return path;
}

} // namespace

// --- Transformation ---

PvResult PvDbMLeader::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    return transformContexts(matrix);
}

PvResult PvDbMLeader::doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::ExplodeBeforeTransform;
    checkReadAccess();
    const auto clone = pvStrictCast<PvDbMLeader>(this->clone());
    const PvResult result = clone->transformContexts(matrix);
    copy = clone;
    return result;
}

PvResult PvDbMLeader::transformContexts(const PvGeMatrix3d& matrix)
{
    const UcsAxes ucs = ucsOf(database());
    transformContext(m_context, matrix, ucs, m_properties.textDirectionNegative);
    const PvDbContextDataSubManager* scales = annotationScales();
    if (!m_properties.enableAnnotationScale || !scales)
        return PvResult::Ok;
    for (std::size_t i = 0; i < scales->size(); ++i) {
        const auto data = pvStrictCast<PvDbMLeaderObjectContextData>(scales->entryAt(i).data);
        transformContext(data->contextForWrite(), matrix, ucs, m_properties.textDirectionNegative);
    }
    return PvResult::Ok;
}

// --- Explode ---

PvResult PvDbMLeader::doExplode(PvDbEntityPtrArray& pieces) const
{
    checkReadAccess();
    // The content and the arrowhead blocks stay entities; the lines become lines, polylines and splines.
    PvGiDrawObjectForExplodeBlockRefGeometry sink;
    return sink.explode(*this, pieces);
}

// --- Extents ---

std::optional<PvGeExtents3d> PvDbMLeader::doGetGeomExtents() const
{
    checkReadAccess();
    PvGeExtents3d extents = pvMLeaderEmptyExtents();
    addContentExtents(extents);
    addLeaderExtents(getContextData(), true, extents);
    if (!extents.isValidExtents())
        return std::nullopt;
    return extents;
}

void PvDbMLeader::addContentExtents(PvGeExtents3d& extents) const
{
    if (const MLContent_Block* block = m_context.blockContent()) {
        if (block->blockId.isNull())
            return;
        PvSmartPtr<PvDbMLeaderStyle> style;
        PvDbObjectPtr opened;
        if (m_properties.styleId.openObject(opened) == PvResult::Ok)
            style = pvCast<PvDbMLeaderStyle>(opened);
        const auto reference = createBlockReference(*block, style.get());
        if (PvDbDatabase* drawing = database())
            reference->applyDatabaseDefaults(drawing);
        if (const auto box = reference->getGeomExtents())
            extents.addExt(*box);
        return;
    }
    if (!m_context.textContent())
        return;
    const PvSmartPtr<PvDbMText> text = mtext();
    if (!text)
        return;
    if (const auto box = text->getGeomExtents())
        extents.addExt(*box);
    if (!extents.isValidExtents())
        return;
    const PvGeVector3d gap = text->direction() * getContextData().landingGap;
    const PvGePoint3d low = extents.minPoint();
    const PvGePoint3d high = extents.maxPoint();
    extents.addPoint(low - gap);
    extents.addPoint(high + gap);
    if (m_properties.enableFrameText) {
        const PvGeVector3d across = gap.crossProduct(text->normal());
        extents.addPoint(low - across);
        extents.addPoint(high + across);
        extents.addPoint(low + across);
        extents.addPoint(high - across);
    }
}

void PvDbMLeader::addLeaderExtents(const PvDbMLeaderAnnotContext& context, bool withArrowheads,
                                   PvGeExtents3d& extents) const
{
    for (const ML_LeaderRoot& root : context.leaderRoots) {
        const PvGePoint3d end = landingEndOf(*this, root);
        for (const ML_LeaderLine& line : root.leaderLines) {
            extents.addPoint(end);
            extents.addPoints(line.points);
            if (withArrowheads) {
                PvArray<PvGePoint3d> points(line.points.begin(), line.points.end());
                points.push_back(end);
                addArrowheadExtents(*this, context, line.lineIndex, points, extents);
            }
        }
    }
}

// --- Parts ---

bool PvDbMLeader::isValidMarker(const PvDbMLeaderAnnotContext& context, PvGiMarker marker) const
{
    if (marker < Marker::kArrowhead)
        return false;
    if (marker <= kLastIndexedMarker) {
        for (const ML_LeaderRoot& root : context.leaderRoots) {
            if (pvMLeaderLanding(*this, root).hasDogleg &&
                static_cast<PvGiMarker>(root.leaderIndex) + Marker::kRoot == marker)
                return true;
            for (const ML_LeaderLine& line : root.leaderLines) {
                const auto index = static_cast<PvGiMarker>(line.lineIndex);
                if (index + Marker::kArrowhead == marker || index + Marker::kLeaderLine == marker)
                    return true;
            }
        }
        return false;
    }
    if (context.blockContent())
        return marker == Marker::kBlock ||
               (marker >= Marker::kFirstBlockAttribute &&
                marker < Marker::kFirstBlockAttribute + static_cast<PvGiMarker>(m_blockAttributes.size()));
    if (context.textContent())
        return marker == Marker::kText || marker == Marker::kTextFrame;
    return false;
}

PvResult PvDbMLeader::doGetSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d&,
                                                 const PvGeMatrix3d&, PvArray<PvDbFullSubentPath>& paths) const
{
    paths.clear();
    if (marker == 0)
        return PvResult::Ok;
    if (type != PvDbSubentType::Class)
        return PvResult::WrongSubentityType;
    if (!isValidMarker(getContextData(), marker))
        return PvResult::InvalidInput;
    paths.push_back({{objectId()}, {PvDbSubentType::Class, marker}});
    return PvResult::Ok;
}

PvResult PvDbMLeader::doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const
{
    markers.clear();
    if (path.objectIds.empty())
        return PvResult::NotApplicable;
    markers.push_back(static_cast<PvGiMarker>(path.subentId.index));
    return PvResult::Ok;
}

PvDbEntityPtr PvDbMLeader::doSubentPtr(const PvDbFullSubentPath& path) const
{
    const PvDbMLeaderAnnotContext& context = getContextData();
    const PvSmartPtr<PvDbMLeaderStyle> style = styleForDraw();
    const PvMLeaderStyleProperties& s = style->properties();
    const PvMLeaderProperties& p = m_properties;
    const auto marker = static_cast<PvGiMarker>(path.subentId.index);

    if (marker == Marker::kBlock) {
        const MLContent_Block* block = context.blockContent();
        if (!block)
            return nullptr;
        const auto reference = createBlockReference(*block, style.get());
        const PvGeMatrix3d placement = reference->blockTransform();
        for (const ML_BlockAttribute& value : m_blockAttributes) {
            if (const PvSmartPtr<PvDbAttribute> attribute = pvMLeaderBlockAttribute(*this, value, placement))
                reference->appendAttribute(attribute.get());
        }
        return reference;
    }
    if (marker == Marker::kText) {
        const PvSmartPtr<PvDbMText> text = createMText(context);
        if (!text)
            return nullptr;
        text->setColor(p.overrides(Override::TextColor) ? context.textContent()->textColor : s.textColor, false);
        text->setNormal(context.textContent()->normal);
        return text;
    }

    const auto styled = [&](PvDbEntity& piece) {
        piece.setLinetype(p.overrides(Override::LeaderLinetype) ? p.leaderLinetypeId : s.leaderLinetypeId, false);
        piece.setLineWeight(static_cast<PvLineWeight>(p.overrides(Override::LeaderLineWeight) ? p.leaderLineWeight
                                                                                              : s.leaderLineweight),
                            false);
        piece.setColor(p.overrides(Override::LeaderLineColor) ? p.leaderLineColor : s.leaderLineColor, false);
        piece.setLayer(layerId(), false);
    };
    const PvGeVector3d normal = context.contentPlane().normal();

    if (marker >= Marker::kRoot && marker <= kLastIndexedMarker) {
        for (const ML_LeaderRoot& root : context.leaderRoots) {
            const PvMLeaderLanding landing = pvMLeaderLanding(*this, root);
            if (!landing.hasDogleg || static_cast<PvGiMarker>(root.leaderIndex) + Marker::kRoot != marker)
                continue;
            const auto line = pvCreate<PvDbLine>(landing.end, landing.far);
            styled(*line);
            line->setNormal(normal);
            return line;
        }
        return nullptr;
    }
    if (marker < Marker::kLeaderLine || marker >= Marker::kRoot)
        return nullptr;

    const ML_LeaderRoot* root = nullptr;
    const ML_LeaderLine* line = findLine(context, marker, &root);
    if (!line)
        return nullptr;
    PvArray<PvGePoint3d> points(line->points.begin(), line->points.end());
    points.push_back(landingEndOf(*this, *root));
    PvDbEntityPtr piece;
    if (p.leaderLineType == PvMLeaderLineType::Straight) {
        if (points.size() == 2) {
            const auto segment = pvCreate<PvDbLine>(points[0], points[1]);
            segment->setNormal(normal);
            piece = segment;
        } else {
            piece = polylineThrough(std::move(points));
        }
    } else if (p.leaderLineType == PvMLeaderLineType::Spline) {
        pvMLeaderRemoveDuplicatePoints(points);
        if (points.size() < 2)
            throw PvError(PvResult::InvalidIndex);
        const PvGeVector3d start = points[1] - points[0];
        const PvGeVector3d end =
            root->attachmentDirection == 0 ? root->direction : points.back() - points[points.size() - 2];
        PvGeNurbCurve3d curve;
        curve.setFitData(points, start, end);
        const auto spline = pvCreate<PvDbSpline>();
        spline->setGeometry(curve);
        piece = spline;
    } else {
        return nullptr;
    }
    styled(*piece);
    return piece;
}

PvResult PvDbMLeader::doDeleteSubentPaths(std::span<const PvDbFullSubentPath> paths)
{
    PvDbMLeaderAnnotContext& context = currentContextForWrite();
    for (const PvDbFullSubentPath& path : paths) {
        if (path.objectIds.empty())
            throw PvError(PvResult::InvalidIndex);
        const auto marker = static_cast<PvGiMarker>(path.subentId.index);
        if (path.objectIds.back() != objectId() || marker < Marker::kLeaderLine || marker >= Marker::kRoot)
            continue;
        const ML_LeaderRoot* owner = nullptr;
        if (!findLine(context, marker, &owner))
            continue;
        // The root that holds the line goes, with every line of it.
        const auto root = std::ranges::find_if(context.leaderRoots,
                                               [&](const ML_LeaderRoot& candidate) { return &candidate == owner; });
        if (root == context.leaderRoots.end())
            throw PvError(PvResult::InvalidIndex);
        context.leaderRoots.erase(root);
    }
    return PvResult::Ok;
}
