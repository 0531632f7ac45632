#include "kernel/modeler/acis/AcisHelix.h"

#include "kernel/geometry/splines/PvGeNurbCurve3d.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace ACIS {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

} // namespace

bool HelixFrame::isRightHanded() const
{
    return axis.crossProduct(startRadius).dotProduct(sideDirection) > 0;
}

std::optional<HelixStations> HelixStations::of(const HelixFrame& frame, const PvGeInterval& angles)
{
    if (!angles.isBounded() || !(angles.upperBound() > angles.lowerBound()) || frame.axis.isZeroLength() ||
        !(frame.startRadius.length() > 0) || !std::isfinite(frame.taper))
        return std::nullopt;
    const double turns = (angles.upperBound() - angles.lowerBound()) / kTwoPi;
    const double wanted = std::floor(kPerTurn * turns);
    if (!(wanted <= kMost))
        return std::nullopt;
    return HelixStations(frame, angles, std::max(kLeast, static_cast<int>(wanted)));
}

HelixStations::HelixStations(const HelixFrame& frame, const PvGeInterval& angles, int count)
    : m_frame(frame), m_start(angles.lowerBound()), m_end(angles.upperBound()), m_turns((m_end - m_start) / kTwoPi),
      m_radius(frame.startRadius.length()), m_count(count), m_sign(frame.isRightHanded() ? 1 : -1)
{}

double HelixStations::angleAt(int station) const
{
    return m_start + station * (m_end - m_start) / (m_count - 1);
}

PvGePoint3d HelixStations::place(const PvGePoint3d& point, int station) const
{
    const double angle = angleAt(station);
    const PvGeVector3d& axis = m_frame.axis;
    PvGePoint3d placed = point;
    placed.rotateBy(m_sign * angle, axis, m_frame.root);
    PvGeVector3d outwards = m_frame.startRadius / m_radius;
    outwards.rotateBy(m_sign * angle, axis);
    const double advance = station * m_turns / (m_count - 1) + m_start / kTwoPi;
    return placed + axis * advance + outwards * (m_radius * m_frame.taper * angle / kTwoPi);
}

PvGeKnotVector HelixStations::knots() const
{
    std::vector<double> knots;
    knots.reserve(static_cast<std::size_t>(m_count) + kDegree + 1);
    knots.insert(knots.end(), kDegree + 1, m_start);
    const int inner = m_count - kDegree - 1;
    for (int j = 1; j <= inner; ++j)
        knots.push_back(m_start + (m_end - m_start) * j / (m_count - kDegree));
    knots.insert(knots.end(), kDegree + 1, m_end);
    return PvGeKnotVector(knots);
}

PvGeNurbCurve3d HelixStations::curve() const
{
    const PvGePoint3d start = m_frame.root + m_frame.startRadius;
    std::vector<PvGePoint3d> points;
    points.reserve(static_cast<std::size_t>(m_count));
    for (int i = 0; i < m_count; ++i)
        points.push_back(place(start, i));
    return PvGeNurbCurve3d(kDegree, knots(), points);
}

} // namespace ACIS
