#include "devices/win32/PvExExtendedLineWeightStyleClient.h"

#include "kernel/geometry/PvGeTolerance.h"

#include <array>
#include <cmath>

namespace {

/// Below this a difference has no direction, and a turn is no turn.
constexpr double kTolerance = 1e-10;

} // namespace

PvExExtendedLineWeightStyleClient::PvExExtendedLineWeightStyleClient(double width, JoinStyle joinStyle,
                                                                     CapStyle capStyle)
    : m_width(width), m_halfWidth(width * 0.5), m_capStyle(capStyle), m_joinStyle(joinStyle)
{}

std::optional<PvGeVector3d> PvExExtendedLineWeightStyleClient::directionOf(const PvGeVector3d& difference) const
{
    PvGeVector3d inPlane = difference.orthoProject(m_normal);
    if (inPlane.normalizeGetLength(kTolerance) == 0.0)
        return std::nullopt;
    return inPlane;
}

std::optional<PvGeVector3d> PvExExtendedLineWeightStyleClient::startDirection(std::span<const PvGePoint3d> points) const
{
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (const std::optional<PvGeVector3d> direction = directionOf(points[i - 1] - points[i]))
            return direction;
    }
    return std::nullopt;
}

std::optional<PvGeVector3d> PvExExtendedLineWeightStyleClient::endDirection(std::span<const PvGePoint3d> points) const
{
    for (std::size_t i = points.size() - 1; i > 0; --i) {
        if (const std::optional<PvGeVector3d> direction = directionOf(points[i] - points[i - 1]))
            return direction;
    }
    return std::nullopt;
}

bool PvExExtendedLineWeightStyleClient::generate(std::span<const PvGePoint3d> points)
{
    if (points.size() < 2)
        return false;
    // A closed polyline whose points all coincide, as a circle far smaller than a pixel is in floats, has no body to
    // join round: it ends, as a line of no length does, in its caps.
    const bool isClosed = points.size() > 3 && points.front().isEqualTo(points.back(), PvGeTolerance(kTolerance)) &&
                          startDirection(points);

    if (!isClosed && !cap(points.front(), startDirection(points)))
        return false;

    std::optional<PvGeVector3d> previous;
    if (isClosed) {
        // The last segment joins the first at the first vertex.
        if (const std::optional<PvGeVector3d> last = endDirection(points))
            previous = last;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        const std::optional<PvGeVector3d> direction = directionOf(points[i] - points[i - 1]);
        if (!direction)
            continue;
        if (previous && !join(points[i - 1], *previous, *direction))
            return false;
        if (!body(points[i - 1], points[i], *direction))
            return false;
        previous = direction;
    }

    if (isClosed)
        return true;
    const std::optional<PvGeVector3d> end = endDirection(points);
    return cap(points.back(), end);
}

bool PvExExtendedLineWeightStyleClient::cap(const PvGePoint3d& end, std::optional<PvGeVector3d> outward)
{
    const PvGeVector3d d = outward.value_or(m_normal.perpVector()) * m_halfWidth;
    const PvGeVector3d s = sideOf(outward.value_or(m_normal.perpVector())) * m_halfWidth;
    switch (m_capStyle) {
    case CapStyle::Butt: return true;
    case CapStyle::Square: return outputPolygon(std::array{end + d + s, end + s, end - s, end + d - s});
    case CapStyle::Round: return outputRoundDot(end, m_normal, m_halfWidth);
    case CapStyle::Triangle: return outputPolygon(std::array{end + d, end + s, end - s});
    }
    return true;
}

/// The piece fills the wedge on the outer side of the turn, between the ends of the two bodies: that is the side
/// away from the one towards which the polyline turns.
bool PvExExtendedLineWeightStyleClient::join(const PvGePoint3d& vertex, const PvGeVector3d& previous,
                                             const PvGeVector3d& next)
{
    if (m_joinStyle == JoinStyle::Round)
        return outputRoundDot(vertex, m_normal, m_halfWidth);

    const PvGeVector3d s0 = sideOf(previous);
    const PvGeVector3d s1 = sideOf(next);
    const double turn = std::atan2(s0.crossProduct(s1).dotProduct(m_normal), s0.dotProduct(s1));
    if (std::abs(turn) <= kTolerance)
        return true;
    // A left turn leaves the gap on the right, where the sides point away from.
    const double outside = turn > 0.0 ? -1.0 : 1.0;
    const PvGePoint3d from = vertex + s0 * (outside * m_halfWidth);
    const PvGePoint3d to = vertex + s1 * (outside * m_halfWidth);
    if (m_joinStyle == JoinStyle::Bevel)
        return outputPolygon(std::array{vertex, from, to});

    // The tip lies on the bisector of the two outer sides; a miter reaches where their edges meet, with no limit.
    PvGeVector3d bisector = (s0 + s1) * outside;
    if (bisector.normalizeGetLength(kTolerance) == 0.0)
        bisector = previous;
    double reach = m_halfWidth;
    if (const double cosine = std::cos(turn / 2.0); m_joinStyle == JoinStyle::Miter && std::abs(cosine) > kTolerance)
        reach /= std::abs(cosine);
    return outputPolygon(std::array{vertex, from, vertex + bisector * reach, to});
}

bool PvExExtendedLineWeightStyleClient::body(const PvGePoint3d& from, const PvGePoint3d& to,
                                             const PvGeVector3d& direction)
{
    const PvGeVector3d s = sideOf(direction) * m_halfWidth;
    return outputPolygon(std::array{from + s, to + s, to - s, from - s});
}
