// The measures of a hatch and the simpler entities that it breaks into.

#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/hatch/PvDbHatchPE.h"

#include <cmath>

namespace {

constexpr double kZeroBulge = 1e-10;

/// Between a bulged segment and its chord: positive where the segment bulges to the left of its direction.
double bulgeArea(const PvGePoint2d& start, const PvGePoint2d& end, double bulge)
{
    if (std::abs(bulge) < kZeroBulge)
        return 0.0;
    const double chord = start.distanceTo(end);
    const double sweep = 4.0 * std::atan(bulge);
    const double radius = chord / (2.0 * std::sin(std::abs(sweep) / 2.0));
    const double segment = radius * radius / 2.0 * (std::abs(sweep) - std::sin(std::abs(sweep)));
    return bulge > 0 ? segment : -segment;
}

/// Twice the signed area of the triangle from the fan's centre over one edge.
double fanArea(const PvGePoint2d& centre, const PvGePoint2d& start, const PvGePoint2d& end)
{
    return ((end.y - centre.y) * (start.x - centre.x) - (end.x - centre.x) * (start.y - centre.y)) / 2.0;
}

double polylineArea(const PvDbHatchLoop& loop)
{
    const std::size_t count = loop.vertices.size();
    double area = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const PvGePoint2d& start = loop.vertices[i];
        const PvGePoint2d& end = loop.vertices[(i + 1) % count];
        area += fanArea(loop.vertices[0], start, end);
        if (i < loop.bulges.size())
            area += bulgeArea(start, end, loop.bulges[i]);
    }
    return std::abs(area);
}

/// Between a curved edge and its chord, taken in the loop's turn; none for a line.
double curveArea(const PvDbHatchEdge& edge)
{
    return std::visit(
        []<class Curve>(const Curve& curve) -> double {
            if constexpr (std::is_same_v<Curve, PvGeLineSeg2d>) {
                return 0.0;
            } else {
                const PvGeInterval range = curve.getInterval();
                const double area = curve.area(range.lowerBound(), range.upperBound()).value_or(0.0);
                if constexpr (std::is_same_v<Curve, PvGeNurbCurve2d>)
                    return area;
                else
                    return curve.isClockWise() ? -std::abs(area) : std::abs(area);
            }
        },
        edge);
}

double edgeLoopArea(const PvDbHatchLoop& loop)
{
    if (loop.edges.empty())
        return 0.0;
    const auto endsOf = [](const PvDbHatchEdge& edge) {
        return std::visit(
            [](const auto& curve) {
                const PvGeInterval range = curve.getInterval();
                return std::pair(curve.evalPoint(range.lowerBound()), curve.evalPoint(range.upperBound()));
            },
            edge);
    };
    const PvGePoint2d centre = endsOf(loop.edges.front()).first;
    double area = 0.0;
    for (const PvDbHatchEdge& edge : loop.edges) {
        const auto [start, end] = endsOf(edge);
        area += curveArea(edge) + fanArea(centre, start, end);
    }
    return std::abs(area);
}

} // namespace

PV_DEFINE_CLASS(PvDbHatchPE);

PvDbHatchPE* PvDbHatchPE::cast(const PvRxObject& object)
{
    return pvQuery<PvDbHatchPE>(&object);
}

/// The loops that a drawing leaves out of the fill count for nothing; an outermost loop's area is taken away.
std::optional<double> PvDbHatch::getArea() const
{
    checkReadAccess();
    if (const PvDbHatchPE* measure = PvDbHatchPE::cast(*this))
        return measure->getArea(*this);
    double area = 0.0;
    for (const PvDbHatchLoop& loop : m_loops) {
        if (m_solidFill && (loop.type.has(PvHatchLoopType::kNotClosed) || loop.type.has(PvHatchLoopType::kDuplicate)))
            continue;
        if (loop.type.has(PvHatchLoopType::kTextbox) && loop.type.has(PvHatchLoopType::kTextIsland))
            continue;
        const double loopArea = loop.isPolyline() ? polylineArea(loop) : edgeLoopArea(loop);
        area += loop.type.has(PvHatchLoopType::kOutermost) ? -loopArea : loopArea;
    }
    return area;
}

/// Strokes become lines, and fills solids.
PvResult PvDbHatch::doExplode(PvDbEntityPtrArray& pieces) const
{
    PvGiDrawObjectForExplode sink;
    return sink.explode(*this, pieces);
}

bool PvDbHatch::isSubentStroke(const PvDbSubentId& part) const
{
    return part.index >= 1 && static_cast<std::size_t>(part.index) <= strokeCount();
}

PvResult PvDbHatch::doGetSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d&,
                                               const PvGeMatrix3d&, PvArray<PvDbFullSubentPath>& paths) const
{
    if (m_solidFill)
        return PvResult::InvalidInput;
    if (type != PvDbSubentType::Edge)
        return PvResult::WrongSubentityType;
    const PvDbSubentId part{PvDbSubentType::Edge, marker};
    if (!isSubentStroke(part))
        return PvResult::InvalidIndex;
    paths.push_back({.objectIds = {objectId()}, .subentId = part});
    return PvResult::Ok;
}

PvResult PvDbHatch::doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const
{
    if (m_solidFill)
        return PvResult::InvalidInput;
    if (!isSubentStroke(path.subentId))
        return PvResult::InvalidIndex;
    if (path.subentId.type != PvDbSubentType::Edge)
        return PvResult::WrongSubentityType;
    markers.push_back(path.subentId.index);
    return PvResult::Ok;
}

PvDbEntityPtr PvDbHatch::doSubentPtr(const PvDbFullSubentPath& path) const
{
    if (m_solidFill || path.subentId.type != PvDbSubentType::Edge || path.subentId.index < 1)
        return nullptr;
    const PvSharedHatchStrokes strokes = evaluatedStrokes();
    const auto index = static_cast<std::size_t>(path.subentId.index - 1);
    if (!strokes || index >= strokes->starts.size() || index >= strokes->ends.size())
        return nullptr;
    const PvGeMatrix3d toWorld = planeToWorld();
    const PvGeVector2d origin = drawnOrigin().asVector();
    const PvGePoint2d start = strokes->starts[index] + origin;
    const PvGePoint2d end = strokes->ends[index] + origin;
    return pvCreate<PvDbLine>(toWorld * PvGePoint3d(start.x, start.y, 0.0), toWorld * PvGePoint3d(end.x, end.y, 0.0));
}
