#include "kernel/gi/simplifier/PvGiPlineShape.h"

#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/gi/simplifier/PvGiArcSampling.h"

namespace {

using SegmentType = PvGiPolyline::SegmentType;

/// Limits of the interior angle at which two lines are mitred: how near to straight, and how sharp.
constexpr double kLeastBend = 0.01;
constexpr double kSharpestMitre = 0.50536052;
/// In widths: how far from the joint a mitre's corner may lie, and how far the middle of the two.
constexpr double kMaxCornerReach = 2;
constexpr double kMaxMiddleReach = 0.25;

/// Where the line through `from` and `to` meets the one through `point` along `direction`, as a fraction of the way.
std::optional<double> crossing(const PvGePoint2d& from, const PvGePoint2d& to, const PvGePoint2d& point,
                               const PvGeVector2d& direction)
{
    const PvGeVector2d along = to - from;
    const double sine = along.crossProduct(direction);
    if (pvIsZero(sine, kPvEpsilon * along.length() * direction.length()))
        return std::nullopt;
    return (point - from).crossProduct(direction) / sine;
}

bool isUniform(const PvGiPolyline::Widths& widths)
{
    return pvEqual(widths.start, widths.end);
}

bool isBetweenEnds(double fraction)
{
    return !pvIsNegative(fraction) && !pvIsPositive(fraction - 1);
}

} // namespace

/// A wide line with square ends, in the polyline's plane.
struct PvGiPlineShape::Strip {
    PvGePoint2d start;
    PvGePoint2d end;
    PvGeVector2d direction;
    Widths widths;
    Cap startCap;
    Cap endCap;
};

PvGiPlineShape::PvGiPlineShape(const PvGiPolyline& polyline, const PvGeMatrix3d* transform)
    : m_polyline(polyline), m_transform(transform), m_toSpace(PvGeMatrix3d::planeToWorld(polyline.normal())),
      m_elevation(polyline.elevation()), m_normal(polyline.normal())
{
    if (const double width = polyline.constantWidth(); pvIsNonZero(width) || !polyline.hasWidth())
        m_constantWidth = width;
    if (const double thickness = polyline.thickness(); thickness != 0.0)
        m_extrusion = transform ? *transform * (*m_normal * thickness) : *m_normal * thickness;
    if (!transform)
        return;

    m_toSpace.preMultBy(*transform);
    m_normal = m_toSpace.getCsXAxis().crossProduct(m_toSpace.getCsYAxis());
    if (m_normal->normalizeGetLength() == 0)
        m_normal.reset();
}

std::size_t PvGiPlineShape::rangeEnd(std::size_t first, std::size_t count) const
{
    const std::size_t all = m_polyline.segmentCount();
    return count == 0 || first >= all || count > all - first ? all : first + count;
}

PvGiPlineShape::Widths PvGiPlineShape::widthsOf(std::size_t segment) const
{
    return m_constantWidth ? Widths{*m_constantWidth, *m_constantWidth} : m_polyline.widthsAt(segment);
}

bool PvGiPlineShape::isWide(std::size_t segment) const
{
    const Widths widths = widthsOf(segment);
    return widths.start > 0 || widths.end > 0;
}

PvGiPlineShape::Strip PvGiPlineShape::stripOf(std::size_t segment) const
{
    const PvGePoint2d start = m_polyline.pointAt(segment);
    const PvGePoint2d end = m_polyline.segmentEnd(segment);
    PvGeVector2d direction = end - start;
    direction.normalizeGetLength();

    const Widths widths = widthsOf(segment);
    const auto capAt = [&](const PvGePoint2d& point, double width) {
        const PvGeVector2d toLeft = direction.perpVector() * (width / 2);
        return Cap{point - toLeft, point + toLeft};
    };
    return {start, end, direction, widths, capAt(start, widths.start), capAt(end, widths.end)};
}

std::array<PvGePoint3d, 4> PvGiPlineShape::lineOutline(std::size_t segment) const
{
    const Strip line = stripOf(segment);
    const Cap start = joinAtStart(segment, line).value_or(line.startCap);
    const Cap end = joinAtEnd(segment, line).value_or(line.endCap);
    return {place(start.right), place(start.left), place(end.left), place(end.right)};
}

std::optional<PvGiPlineShape::Cap> PvGiPlineShape::joinAtStart(std::size_t segment, const Strip& line) const
{
    if (segment == 0 && !m_polyline.isClosed())
        return std::nullopt;
    const std::size_t previous = (segment > 0 ? segment : m_polyline.vertexCount()) - 1;
    switch (m_polyline.segmentType(previous)) {
    case SegmentType::Line: return joinLines(stripOf(previous), line);
    case SegmentType::Arc: return joinToArc(line, line.start, previous);
    default: return std::nullopt;
    }
}

std::optional<PvGiPlineShape::Cap> PvGiPlineShape::joinAtEnd(std::size_t segment, const Strip& line) const
{
    const std::size_t next = (segment + 1) % m_polyline.vertexCount();
    switch (m_polyline.segmentType(next)) {
    case SegmentType::Line: return joinLines(line, stripOf(next));
    case SegmentType::Arc: return joinToArc(line, line.end, next);
    default: return std::nullopt;
    }
}

std::optional<PvGiPlineShape::Cap> PvGiPlineShape::joinLines(const Strip& first, const Strip& second) const
{
    if ((pvIsZero(first.widths.start) && pvIsZero(first.widths.end)) || pvIsZero(second.widths.start))
        return std::nullopt;
    const double interiorAngle = first.direction.angleTo(-second.direction);
    if (pvEqual(interiorAngle, kPvPi, kLeastBend))
        return std::nullopt;

    const PvGePoint2d& joint = first.end;
    if (m_constantWidth) {
        if (interiorAngle <= kSharpestMitre)
            return std::nullopt;
        const PvGeVector2d bisector = (first.direction + second.direction).perpVector();
        const PvGeVector2d toLeft = bisector * (*m_constantWidth / 2 / first.direction.crossProduct(bisector));
        return Cap{joint - toLeft, joint + toLeft};
    }

    const double reach = kMaxCornerReach * std::max(first.widths.end, second.widths.start);
    Cap mitre;
    for (const auto side : {&Cap::right, &Cap::left}) {
        const PvGePoint2d& from = first.startCap.*side;
        const PvGePoint2d& to = first.endCap.*side;
        const auto fraction = crossing(from, to, second.startCap.*side, second.endCap.*side - second.startCap.*side);
        if (!fraction)
            return std::nullopt;
        mitre.*side = pvLerp(from, to, *fraction);
        if (!(joint.distanceTo(mitre.*side) < reach))
            return std::nullopt;
    }
    return mitre;
}

/// An arc always ends along its radius, so it is the line alone that is cut to fit.
std::optional<PvGiPlineShape::Cap> PvGiPlineShape::joinToArc(const Strip& line, const PvGePoint2d& joint,
                                                             std::size_t arcSegment) const
{
    const Widths arcWidths = widthsOf(arcSegment);
    if (!isUniform(line.widths) || !isUniform(arcWidths) || pvIsZero(line.widths.end))
        return std::nullopt;

    const PvGeVector2d radial = joint - m_polyline.arc2dAt(arcSegment).center();
    const auto right = crossing(line.startCap.right, line.endCap.right, joint, radial);
    const auto left = crossing(line.startCap.left, line.endCap.left, joint, radial);
    if (!right || !left || !(isBetweenEnds(*right) || isBetweenEnds(*left)))
        return std::nullopt;

    const Cap cap{pvLerp(line.startCap.right, line.endCap.right, *right),
                  pvLerp(line.startCap.left, line.endCap.left, *left)};
    const double width = std::max(line.widths.end, arcWidths.start);
    const bool isNear = std::max(joint.distanceTo(cap.right), joint.distanceTo(cap.left)) <= kMaxCornerReach * width &&
                        joint.distanceTo(pvMidpoint(cap.right, cap.left)) <= kMaxMiddleReach * width;
    return isNear ? std::optional(cap) : std::nullopt;
}

bool PvGiPlineShape::meetsPrevious(std::size_t segment) const
{
    if (segment == 0 && !m_polyline.isClosed())
        return false;
    return meetEdgeToEdge((segment > 0 ? segment : m_polyline.vertexCount()) - 1, segment);
}

bool PvGiPlineShape::meetsNext(std::size_t segment) const
{
    return meetEdgeToEdge(segment, (segment + 1) % m_polyline.vertexCount());
}

bool PvGiPlineShape::meetEdgeToEdge(std::size_t first, std::size_t second) const
{
    const SegmentType firstType = m_polyline.segmentType(first);
    const SegmentType secondType = m_polyline.segmentType(second);
    const bool areCurves = (firstType == SegmentType::Line || firstType == SegmentType::Arc) &&
                           (secondType == SegmentType::Line || secondType == SegmentType::Arc);
    if (first == second || !areCurves || !isWide(first) || !isWide(second))
        return false;
    if (firstType == SegmentType::Line && secondType == SegmentType::Line)
        return joinLines(stripOf(first), stripOf(second)).has_value();
    // An arc's end lies along its radius, as wide as the arc is there: a line cut to fit it covers it only as wide.
    if (!pvEqual(widthsOf(first).end, widthsOf(second).start))
        return false;
    if (firstType == SegmentType::Arc && secondType == SegmentType::Arc)
        return true;
    if (firstType == SegmentType::Line) {
        const Strip line = stripOf(first);
        return joinToArc(line, line.end, second).has_value();
    }
    const Strip line = stripOf(second);
    return joinToArc(line, line.start, first).has_value();
}

PvGeEllipArc3d PvGiPlineShape::arcOf(std::size_t segment) const
{
    PvGeEllipArc3d arc(m_polyline.arc3dAt(segment));
    if (m_transform)
        arc.transformBy(*m_transform);
    return arc;
}

/// The ends are the vertices themselves: a flat arc's centre is too far away to give them back exactly.
bool PvGiPlineShape::sampleArc(std::size_t segment, const PvGeEllipArc3d& arc, double deviation,
                               const std::optional<PvGiSamplingWindow>& window, PvArray<PvGePoint3d>& points) const
{
    const bool followsWindow = pvGiAppendArcSamples(arc, deviation, points, window);
    points.front() = startOf(segment);
    points.back() = endOf(segment);
    return followsWindow;
}

/// The band lies between the arc scaled about its centre by one less and one more than the larger ratio of width to
/// diameter, whose boxes hold its farthest points: on those rims, or at the ends of its radial ends.
PvGeExtents3d PvGiPlineShape::wideArcExtents(std::size_t segment) const
{
    const PvGeEllipArc3d arc = arcOf(segment);
    const double diameter = 2 * m_polyline.arc2dAt(segment).radius();
    const Widths widths = widthsOf(segment);
    const double ratio = std::min(std::max(widths.start, widths.end) / diameter, 1.0);
    PvGeExtents3d box;
    for (const double scale : {1 + ratio, 1 - ratio}) {
        if (!(scale > 0)) {
            box.addPoint(arc.center());
            continue;
        }
        PvGeEllipArc3d rim = arc;
        rim.transformBy(PvGeMatrix3d::scaling(scale, arc.center()));
        box.addExt(rim.getGeomExtents());
    }
    return box;
}

/// Widths are taken as fractions of the radius, which no transform changes.
void PvGiPlineShape::widenArc(std::size_t segment, const PvGeEllipArc3d& arc, PvArray<PvGePoint3d>& points) const
{
    const double diameter = 2 * m_polyline.arc2dAt(segment).radius();
    const Widths widths = widthsOf(segment);
    const double startRatio = std::min(widths.start / diameter, 1.0);
    const double endRatio = std::min(widths.end / diameter, 1.0);

    const std::size_t count = points.size();
    const double step = count > 1 ? (endRatio - startRatio) / static_cast<double>(count - 1) : 0.0;
    points.resize(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const PvGeVector3d outwards = (points[i] - arc.center()) * (startRatio + step * static_cast<double>(i));
        points[2 * count - 1 - i] = points[i] - outwards;
        points[i] += outwards;
    }
}
