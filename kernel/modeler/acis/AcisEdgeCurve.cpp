// The piece of its curve that an edge runs along.
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"

#include <cmath>
#include <numbers>

namespace ACIS {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

std::optional<PvGePoint3d> positionOf(const Vertex* vertex)
{
    if (!vertex || !vertex->point())
        return std::nullopt;
    return vertex->point()->position();
}

} // namespace

std::unique_ptr<PvGeCurve3d> Curve::geCurve(const PvGeInterval& range) const
{
    std::unique_ptr<PvGeCurve3d> whole = geCurve();
    if (!whole || !whole->setInterval(range))
        return nullptr;
    return whole;
}

std::unique_ptr<PvGeCurve3d> Straight::geCurve(const PvGeInterval& range) const
{
    if (m_direction.isZeroLength())
        return nullptr;
    return std::make_unique<PvGeLineSeg3d>(m_root + m_direction * range.lowerBound(),
                                           m_root + m_direction * range.upperBound());
}

std::unique_ptr<PvGeCurve3d> Ellipse::geCurve(const PvGeInterval& range) const
{
    const double major = m_majorAxis.length();
    const PvGeVector3d minorAxis = m_normal.crossProduct(m_majorAxis);
    if (major <= 0 || minorAxis.isZeroLength() || !(range.length() > 0))
        return nullptr;
    // The arc's angles run from the major axis towards normal x major, as the record's parameter does.
    const double sweep = std::min(range.length(), kTwoPi);
    return std::make_unique<PvGeEllipArc3d>(m_centre, m_majorAxis / major, minorAxis.normal(), major,
                                            major * std::fabs(m_ratio), range.lowerBound(), range.lowerBound() + sweep);
}

std::optional<double> Ellipse::period() const
{
    return kTwoPi;
}

std::pair<double, double> Edge::paramsOn(const PvGeCurve3d& whole, bool against) const
{
    if (m_paramsKnown)
        return {m_startParam, m_endParam};
    // Data before version 500 files no parameters: the vertices' places on the curve give them, in the record's
    // sense, which negates the curve's own where the curve runs against it, and again where the edge is reversed.
    const auto recordParam = [&](const Vertex* vertex, double otherwise) {
        const std::optional<PvGePoint3d> point = positionOf(vertex);
        const double param = point ? (against ? -whole.paramOf(*point) : whole.paramOf(*point)) : otherwise;
        return m_reversed ? -param : param;
    };
    return {recordParam(startVertex(), 0.0), recordParam(endVertex(), 1.0)};
}

std::pair<double, double> Edge::params() const
{
    if (m_paramsKnown)
        return {m_startParam, m_endParam};
    const Curve* curve = this->curve();
    const std::unique_ptr<PvGeCurve3d> whole = curve ? curve->geCurve() : nullptr;
    if (!whole)
        return {m_startParam, m_endParam};
    return paramsOn(*whole, curve->runsAgainstGeCurve());
}

std::unique_ptr<PvGeCurve3d> Edge::geCurve() const
{
    const Curve* curve = this->curve();
    if (!curve)
        return nullptr;
    const std::unique_ptr<PvGeCurve3d> whole = curve->geCurve();
    if (!whole)
        return nullptr;
    const bool against = curve->runsAgainstGeCurve();
    const auto [start, end] = paramsOn(*whole, against);
    // From here on parameters are the whole curve's: the record's negated where it runs against it. The edge's
    // parameters run with the edge; a reversed edge runs against its curve.
    double lower = m_reversed ? -end : start;
    double upper = m_reversed ? -start : end;
    if (against)
        std::swap(lower = -lower, upper = -upper);
    if (!std::isfinite(lower) || !std::isfinite(upper))
        return nullptr;
    if (const std::optional<double> period = curve->period(); period && *period > 0) {
        // A closed curve's end comes after its start, by at most one period: moved by whole periods at once.
        if (upper <= lower)
            upper += *period * std::max(1.0, std::ceil((lower - upper) / *period));
        upper = std::min(upper, lower + *period);
    }
    if (!(upper > lower))
        return nullptr;

    std::unique_ptr<PvGeCurve3d> piece = curve->geCurve(PvGeInterval(lower, upper));
    if (piece && m_reversed != against)
        piece->reverseParam();
    return piece;
}

} // namespace ACIS
