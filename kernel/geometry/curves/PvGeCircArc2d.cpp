#include "kernel/geometry/curves/PvGeCircArc2d.h"

#include "kernel/geometry/PvGeBoundBlock2d.h"
#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/curves/PvGeConics.h"
#include "kernel/geometry/curves/PvGeEllipArc2d.h"
#include "kernel/geometry/curves/PvGeLine2d.h"

namespace {

/// Where a whole line meets a whole circle, ordered from high to low along the axis that the line follows more closely.
PvGeIntersections<PvGePoint2d> crossingsOfLine(const PvGeLinearEnt2d& line, const PvGePoint2d& center, double radius,
                                               const PvGeTolerance& tol)
{
    PvGeVector2d along = line.direction();
    if ((std::abs(along.x) > std::abs(along.y) ? along.x : along.y) < 0)
        along.negate();
    const double offset = along.crossProduct(line.pointOnLine() - center);
    if (std::abs(offset) > std::abs(radius))
        return {};
    const PvGePoint2d foot = center + along.perpVector() * offset;
    const PvGeVector2d halfChord = along * std::sqrt((radius - offset) * (radius + offset));
    if ((foot + halfChord).isEqualTo(foot - halfChord, tol))
        return PvGeIntersections(foot);
    return {foot + halfChord, foot - halfChord};
}

} // namespace

PvGeCircArc2d::PvGeCircArc2d(const PvGePoint2d& center, double radius, double startAng, double endAng,
                             const PvGeVector2d& refVec, bool isClockWise)
{
    set(center, radius, startAng, endAng, refVec, isClockWise);
}

PvGeCircArc2d::PvGeCircArc2d(const PvGePoint2d& start, const PvGePoint2d& end, double bulge, bool bulgeIsHeight)
{
    set(start, end, bulge, bulgeIsHeight);
}

PvGeCircArc2d::PvGeCircArc2d(const PvGePoint2d& start, const PvGePoint2d& middle, const PvGePoint2d& end)
{
    set(start, middle, end);
}

std::optional<PvGeCircArc2d> PvGeCircArc2d::throughPoints(const PvGePoint2d& start, const PvGePoint2d& middle,
                                                          const PvGePoint2d& end)
{
    const PvGeVector2d firstChord = middle - start;
    const PvGeVector2d secondChord = end - middle;
    const PvGeLine2d firstBisector(pvMidpoint(start, middle), firstChord.perpVector());
    const auto center = firstBisector.intersectWith(PvGeLine2d(pvMidpoint(middle, end), secondChord.perpVector()));
    if (!center)
        return std::nullopt;

    PvGeCircArc2d arc;
    arc.m_center = *center;
    arc.m_refVec = start - *center;
    arc.m_radius = arc.m_refVec.normalizeGetLength();
    const PvGeVector2d toEnd = end - *center;
    arc.m_sweep = std::atan2(arc.m_refVec.crossProduct(toEnd), arc.m_refVec.dotProduct(toEnd));
    const double turn = firstChord.crossProduct(secondChord) > 0 ? 1 : -1;
    if (arc.m_sweep * turn < 0)
        arc.m_sweep += turn * kPvTwoPi;
    return arc;
}

PvGeCircArc2d& PvGeCircArc2d::set(const PvGePoint2d& center, double radius, double startAng, double endAng,
                                  const PvGeVector2d& refVec, bool isClockWise)
{
    set(center, radius).setRefVec(refVec);
    double sweep = endAng - startAng;
    if (sweep < 0)
        sweep = std::fmod(sweep, kPvTwoPi) + kPvTwoPi;
    m_startAng = isClockWise ? -startAng : startAng;
    m_sweep = isClockWise ? -sweep : sweep;
    return *this;
}

PvGeCircArc2d& PvGeCircArc2d::set(const PvGePoint2d& start, const PvGePoint2d& end, double bulge, bool bulgeIsHeight)
{
    const PvGeVector2d halfChord = (start - end) / 2;
    if (bulgeIsHeight && start != end)
        bulge /= halfChord.length();
    if (start == end || pvIsZero(bulge)) {
        pvgeReportError(PvResult::InvalidInput);
        return *this;
    }
    return setFromBulge(start, end, bulge);
}

std::optional<PvGeCircArc2d> PvGeCircArc2d::fromBulge(const PvGePoint2d& start, const PvGePoint2d& end, double bulge)
{
    if (start.coincidesInItsDigits(end) || pvIsZero(bulge) || !std::isfinite(bulge))
        return std::nullopt;
    PvGeCircArc2d arc;
    return arc.setFromBulge(start, end, bulge);
}

PvGeCircArc2d& PvGeCircArc2d::setFromBulge(const PvGePoint2d& start, const PvGePoint2d& end, double bulge)
{
    const PvGeVector2d halfChord = (start - end) / 2;
    m_refVec = halfChord + halfChord.perpVector() * ((1 / bulge - bulge) / 2);
    m_center = start - m_refVec;
    m_radius = m_refVec.normalizeGetLength();
    return setAngles(0, 4 * std::atan(bulge));
}

PvGeCircArc2d& PvGeCircArc2d::set(const PvGePoint2d& start, const PvGePoint2d& middle, const PvGePoint2d& end)
{
    if (const auto arc = throughPoints(start, middle, end))
        return *this = *arc;
    pvgeReportError(PvResult::InvalidInput);
    return *this;
}

PvGeCircArc2d& PvGeCircArc2d::setCenter(const PvGePoint2d& center)
{
    m_center = center;
    return *this;
}

PvGeCircArc2d& PvGeCircArc2d::setRadius(double radius)
{
    m_radius = radius;
    return *this;
}

PvGeCircArc2d& PvGeCircArc2d::setRefVec(const PvGeVector2d& refVec)
{
    m_refVec = refVec.normal();
    return *this;
}

PvGeCircArc2d& PvGeCircArc2d::setAngles(double startAng, double endAng)
{
    m_startAng = startAng;
    m_sweep = endAng - startAng;
    return *this;
}

PvGeCircArc2d& PvGeCircArc2d::setToComplement()
{
    m_sweep = isClosed() ? -m_sweep : m_sweep - turnSign() * kPvTwoPi;
    return *this;
}

double PvGeCircArc2d::startAng() const
{
    return isClockWise() ? pvNormalizeAngle(-m_startAng) : m_startAng;
}

double PvGeCircArc2d::xAxisStartAng() const
{
    return pvNormalizeAngle(turnSign() * (m_refVec.angle() + m_startAng));
}

PvGeVector2d PvGeCircArc2d::directionAt(double param) const
{
    const PvGeVector2d unit = PvGeVector2d::fromAngle(m_startAng + turnSign() * param);
    return m_refVec * unit.x + m_refVec.perpVector() * unit.y;
}

PvGeIntersections<PvGePoint2d> PvGeCircArc2d::intersectWith(const PvGeCircArc2d& other, const PvGeTolerance& tol) const
{
    PvGeIntersections<PvGePoint2d> points;
    for (const PvGeVector2d& crossing :
         pvgeCircleCrossings(m_radius, other.m_center - m_center, other.m_radius, tol.equalVector)) {
        const PvGePoint2d point = m_center + crossing;
        if (isOn(point, tol) && other.isOn(point, tol))
            points.push_back(point);
    }
    return points;
}

PvGeIntersections<PvGePoint2d> PvGeCircArc2d::intersectWith(const PvGeLinearEnt2d& line, const PvGeTolerance& tol) const
{
    const auto start = line.hasStartPoint();
    const auto end = line.hasEndPoint();
    const bool isSegment = start && end;
    if (line.vector().isZeroLength() || (isSegment && isInside(*start) && isInside(*end)))
        return {};
    return crossingsOfLine(line, m_center, m_radius, tol).where([&](const PvGePoint2d& point) {
        if (paramOf(point) >= std::abs(m_sweep))
            return false;
        return !isSegment ||
               point.distanceTo(*start) + point.distanceTo(*end) - start->distanceTo(*end) < tol.equalPoint;
    });
}

std::optional<PvGeLine2d> PvGeCircArc2d::tangent(const PvGePoint2d& point, const PvGeTolerance& tol) const
{
    if (!pvEqual(point.distanceTo(m_center), m_radius, tol.equalPoint))
        return std::nullopt;
    return PvGeLine2d(point, (point - m_center).perpVector());
}

bool PvGeCircArc2d::isInside(const PvGePoint2d& point, const PvGeTolerance& tol) const
{
    return point.distanceTo(m_center) < m_radius + tol.equalPoint;
}

PvGeBoundBlock2d PvGeCircArc2d::boundBlock() const
{
    const double halfSweep = std::min(std::abs(m_sweep), kPvTwoPi) / 2;
    const PvGeVector2d outward = directionAt(halfSweep);
    const PvGeVector2d along = outward.perpVector() * turnSign();
    const double chordOffset = m_radius * std::cos(halfSweep);
    const double halfWidth = m_radius * std::sin(std::min(halfSweep, kPvHalfPi));
    return {m_center + outward * chordOffset - along * halfWidth, along * (2 * halfWidth),
            outward * (m_radius - chordOffset)};
}

PvGeExtents2d PvGeCircArc2d::getGeomExtents() const
{
    return PvGeEllipArc2d(*this).getGeomExtents();
}

std::unique_ptr<PvGeEntity2d> PvGeCircArc2d::copy() const
{
    return std::make_unique<PvGeCircArc2d>(*this);
}

bool PvGeCircArc2d::isEqualTo(const PvGeEntity2d& other, const PvGeTolerance& tol) const
{
    if (other.type() != type())
        return false;
    const auto& arc = static_cast<const PvGeCircArc2d&>(other);
    return pvEqual(m_startAng, arc.m_startAng, tol.equalPoint) && pvEqual(m_sweep, arc.m_sweep, tol.equalPoint) &&
           m_center.isEqualTo(arc.m_center, tol) && m_refVec.isEqualTo(arc.m_refVec, tol) &&
           pvEqual(m_radius, arc.m_radius, tol.equalVector);
}

bool PvGeCircArc2d::isOn(const PvGePoint2d& point, const PvGeTolerance& tol) const
{
    if (!pvEqual(point.distanceTo(m_center), m_radius, tol.equalPoint))
        return false;
    if (m_radius <= tol.equalVector)
        return true;
    const double slack = tol.equalPoint / m_radius;
    const double param = paramOf(point);
    return param <= std::abs(m_sweep) + slack || param >= kPvTwoPi - slack;
}

PvGeCircArc2d& PvGeCircArc2d::transformBy(const PvGeMatrix2d& matrix)
{
    setRefVec(matrix * m_refVec).set(matrix * m_center, m_radius * matrix.scale());
    if (matrix.det() < 0) {
        m_startAng = -m_startAng;
        m_sweep = -m_sweep;
    }
    return *this;
}

void PvGeCircArc2d::reverseParam()
{
    m_startAng = pvNormalizeAngle(m_startAng + m_sweep);
    m_sweep = -m_sweep;
}

PvGePoint2d PvGeCircArc2d::evalPoint(double param) const
{
    return m_center + directionAt(param) * m_radius;
}

bool PvGeCircArc2d::isClosed(const PvGeTolerance& tol) const
{
    return std::abs(std::abs(m_sweep) - kPvTwoPi) * m_radius <= tol.equalPoint;
}

double PvGeCircArc2d::paramOf(const PvGePoint2d& point, const PvGeTolerance&) const
{
    const PvGeVector2d start = directionAt(0);
    const PvGeVector2d radial = point - m_center;
    return pvgeAngleInArc({start.dotProduct(radial), turnSign() * start.crossProduct(radial)}, 0, kPvTwoPi);
}

std::optional<double> PvGeCircArc2d::area(double startParam, double endParam, const PvGeTolerance&) const
{
    double angle = std::abs(endParam - startParam);
    if (angle > kPvTwoPi)
        angle = std::fmod(angle, kPvTwoPi);
    if (pvIsZero(angle))
        angle = m_sweep;
    return m_radius * m_radius * (angle - std::sin(angle)) / 2;
}

void PvGeCircArc2d::appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<PvGePoint2d>& points,
                                       PvArray<double>* params) const
{
    if (fromParam == 0 && toParam == 0)
        toParam = std::abs(m_sweep);
    if (!checkFinite(fromParam, toParam))
        return;
    PvGeArcSteps steps = PvGeArcSteps::within(fromParam, toParam, m_radius, deviation);
    steps.count = std::max(steps.count, 1);
    const PvGeVector2d toStart = directionAt(0) * m_radius;
    pvgeAppendArcSamples(m_center, toStart, toStart.perpVector() * turnSign(), steps, points, params);
}
