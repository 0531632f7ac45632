#include "kernel/geometry/curves/PvGeEllipArc3d.h"

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeConics.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"

#include <utility>

namespace {

constexpr double kLeastConstructedSweep = 1e-6;

using UnitPoints = PvGeIntersections<PvGeVector2d>;

/// The points p of the unit circle with `height + slope · p = 0`. Seen from the centre, the left one comes first.
UnitPoints zerosOnUnitCircle(double height, PvGeVector2d slope)
{
    const double steepness = slope.normalizeGetLength();
    if (steepness == 0 || std::abs(height) > steepness)
        return {};
    const PvGeVector2d toChord = height > 0 ? -slope : slope;
    const double distance = std::abs(height) / steepness;
    const PvGeVector2d halfChord = toChord.perpVector() * std::sqrt(1 - distance * distance);
    return {toChord * distance + halfChord, toChord * distance - halfChord};
}

/// On a line along an axis the higher point comes first, on any other the one farther from the minor axis.
bool comesFirst(const PvGeVector2d& a, const PvGeVector2d& b)
{
    if (pvEqual(a.x, b.x))
        return a.y > b.y;
    if (pvEqual(a.y, b.y))
        return a.x > b.x;
    return pvEqual(a.x, -b.x) ? a.x < b.x : std::abs(a.x) > std::abs(b.x);
}

/// Where a line meets the unit circle. One that passes within `slack` of the rim touches it.
UnitPoints crossingsOfUnitCircle(const PvGeVector2d& point, const PvGeVector2d& direction, double slack)
{
    const PvGeVector2d foot = point - direction * point.dotProduct(direction);
    if (pvEqual(foot.length(), 1, slack))
        return UnitPoints(foot);
    const auto roots = pvgeSolveQuadratic(1, 0, foot.lengthSqrd() - 1);
    if (roots.size() < 2)
        return {};
    const PvGeVector2d a = foot + direction * roots[0];
    const PvGeVector2d b = foot + direction * roots[1];
    return comesFirst(a, b) ? UnitPoints(a, b) : UnitPoints(b, a);
}

/// The segment that an arc covers when seen edge-on: it reaches to where the arc turns back, or else to its ends.
template <class Projection>
PvGeLineSeg3d edgeOnView(const PvGeEllipArc3d& arc, const PvGeVector3d& direction, Projection project)
{
    const auto turns = arc.tangentParams(direction);
    if (turns.size() == 2)
        return {project(arc.evalPoint(turns[0])), project(arc.evalPoint(turns[1]))};
    const PvGePoint3d start = project(arc.startPoint());
    const PvGePoint3d end = project(arc.endPoint());
    if (turns.empty())
        return {start, end};
    const PvGePoint3d turn = project(arc.evalPoint(turns[0]));
    return turn.distanceTo(end) > turn.distanceTo(start) ? PvGeLineSeg3d(turn, end) : PvGeLineSeg3d(start, turn);
}

template <class Projection>
PvGeEllipArc3d obliqueView(const PvGeEllipArc3d& arc, Projection project)
{
    const PvGePoint3d center = project(arc.center());
    PvGeVector3d major = project(arc.center() + arc.majorVector()) - center;
    PvGeVector3d minor = project(arc.center() + arc.minorVector()) - center;
    double startAng = arc.startAng();
    if (minor.length() >= major.length()) {
        major = std::exchange(minor, -major);
        startAng -= kPvHalfPi;
    }
    PvGeEllipArc3d view(center, major, minor, major.length(), minor.length());
    if (!arc.isClosed()) {
        startAng = pvNormalizeAngle(startAng);
        view.setAngles(startAng, startAng + arc.sweep());
    }
    return view;
}

} // namespace

PvGeEllipArc3d::PvGeEllipArc3d(const PvGePoint3d& center, const PvGeVector3d& majorAxis, const PvGeVector3d& minorAxis,
                               double majorRadius, double minorRadius, double startAng, double endAng)
{
    if (endAng < startAng)
        std::swap(startAng, endAng);
    if (endAng - startAng < kLeastConstructedSweep)
        endAng = startAng;
    set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAng, endAng);
}

void PvGeEllipArc3d::set(const PvGeCircArc3d& arc)
{
    set(arc.center(), arc.refVec(), arc.normal().crossProduct(arc.refVec()), arc.radius(), arc.radius(), arc.startAng(),
        arc.endAng());
}

PvGeVector3d PvGeEllipArc3d::normal() const
{
    PvGeVector3d normal = majorAxis().crossProduct(minorAxis());
    return normal.normalizeGetLength() > 0 ? normal : majorAxis().perpVector();
}

PvGeVector2d PvGeEllipArc3d::slopeAgainst(const PvGePlane& plane) const
{
    return {plane.normal().dotProduct(majorVector()), plane.normal().dotProduct(minorVector())};
}

PvGeIntersections<double> PvGeEllipArc3d::tangentParams(const PvGeVector3d& direction) const
{
    // The tangent runs along the direction where the arc is extreme across it.
    const PvGeVector3d across = direction.crossProduct(normal());
    if (across.isZeroLength())
        return {};
    const PvGeVector2d extreme(across.dotProduct(majorVector()), across.dotProduct(minorVector()));
    return PvGeIntersections(extreme.angle(), (-extreme).angle()).where([this](double param) { return spans(param); });
}

PvGeIntersections<double> PvGeEllipArc3d::extremeParams(const PvGePlane& plane) const
{
    return tangentParams(plane.normal().crossProduct(normal()));
}

std::unique_ptr<PvGeCurve3d> PvGeEllipArc3d::project(const PvGePlane& plane, const PvGeVector3d& direction,
                                                     const PvGeTolerance& tol) const
{
    if (!plane.projectAlong(center(), direction)) {
        pvgeReportError(PvResult::InvalidAxis);
        return nullptr;
    }
    const auto projection = [&](const PvGePoint3d& point) { return plane.projectAlong(point, direction).value(); };
    if (direction.isPerpendicularTo(normal(), tol))
        return std::make_unique<PvGeLineSeg3d>(edgeOnView(*this, direction, projection));
    return std::make_unique<PvGeEllipArc3d>(obliqueView(*this, projection));
}

std::unique_ptr<PvGeCurve3d> PvGeEllipArc3d::orthoProject(const PvGePlane& plane, const PvGeTolerance& tol) const
{
    return project(plane, plane.normal(), tol);
}

PvGeIntersections<PvGePoint3d> PvGeEllipArc3d::pointsOfArc(const UnitPoints& unitPoints, const PvGeTolerance& tol) const
{
    PvGeIntersections<PvGePoint3d> points;
    for (const PvGeVector2d& unit : unitPoints) {
        const PvGePoint3d point = fromUnitCircle(unit);
        if (spans(unit.angle()) || isAtAnEnd(point, tol))
            points.push_back(point);
    }
    return points;
}

PvGeIntersections<PvGePoint3d> PvGeEllipArc3d::intersectWith(const PvGePlane& plane, const PvGeTolerance& tol) const
{
    if (isFlattened(tol.equalPoint) || plane.normal().isParallelTo(normal(), tol))
        return {};
    return pointsOfArc(zerosOnUnitCircle(plane.signedDistanceTo(center()), slopeAgainst(plane)), tol);
}

PvGeIntersections<PvGePoint3d> PvGeEllipArc3d::intersectWith(const PvGeLinearEnt3d& line,
                                                             const PvGeTolerance& tol) const
{
    if (pvIsZero(sweep()) || isFlattened(tol.equalVector) || majorAxis().crossProduct(minorAxis()).isZeroLength(tol))
        return {};
    const auto isOnLine = [&](const PvGePoint3d& point) { return line.isOnSupportingLine(point, tol); };
    const PvGeVector2d point = toUnitCircle(line.pointOnLine() - center());
    if (line.direction().crossProduct(normal()).isZeroLength(tol)) {
        const PvGePoint3d piercing = fromUnitCircle(point);
        return PvGeIntersections(piercing).where([&](const PvGePoint3d& p) { return isOn(p, tol) && isOnLine(p); });
    }
    const PvGeVector2d direction = toUnitCircle(line.direction()).normal(PvGeGlobals::zeroTolerance);
    const double slack = tol.equalPoint / std::max(std::abs(majorRadius()), std::abs(minorRadius()));
    return pointsOfArc(crossingsOfUnitCircle(point, direction, slack), tol).where(isOnLine);
}

PvGeIntersections<PvGePointPair3d> PvGeEllipArc3d::projIntersectWith(const PvGeLinearEnt3d& line,
                                                                     const PvGeVector3d& direction,
                                                                     const PvGeTolerance& tol) const
{
    // All that the line hides lies in one plane, and the arc appears to cross it where it meets that plane.
    const PvGeVector3d sight = direction.normal();
    const PvGeVector3d across = line.direction().crossProduct(sight);
    if (across.isZeroLength(tol) || sight.isPerpendicularTo(normal(), tol))
        return {};

    PvGeIntersections<PvGePointPair3d> pairs;
    for (const PvGePoint3d& onArc : intersectWith(PvGePlane(line.pointOnLine(), across), tol)) {
        const double distance =
            (onArc - line.pointOnLine()).crossProduct(sight).dotProduct(across) / across.lengthSqrd();
        const PvGePoint3d onLine = line.pointOnLine() + line.direction() * distance;
        const bool isRepeat = !pairs.empty() && pairs[0].onThis.isEqualTo(onArc, tol);
        if (!isRepeat && line.isOn(onLine, tol))
            pairs.push_back({onArc, onLine});
    }
    return pairs;
}

PvGePointPair3d PvGeEllipArc3d::closestPointToPlane(const PvGePlane& plane, const PvGeTolerance& tol) const
{
    const auto withFoot = [&](const PvGePoint3d& point) { return PvGePointPair3d{point, point.orthoProject(plane)}; };
    if (normal().isParallelTo(plane.normal(), tol))
        return withFoot(startPoint());

    const double height = plane.signedDistanceTo(center());
    PvGeVector2d slope = slopeAgainst(plane);
    UnitPoints nearest = zerosOnUnitCircle(height, slope);
    if (nearest.empty() && slope.normalizeGetLength() > 0)
        nearest.push_back(height > 0 ? -slope : slope);
    else if (nearest.size() == 2 && slope.crossProduct(nearest[0]) > 0)
        nearest = {nearest[1], nearest[0]};
    if (const auto points = pointsOfArc(nearest, tol); !points.empty())
        return withFoot(points[0]);
    return withFoot(plane.distanceTo(endPoint()) <= plane.distanceTo(startPoint()) ? endPoint() : startPoint());
}

std::unique_ptr<PvGeEntity3d> PvGeEllipArc3d::copy() const
{
    return std::make_unique<PvGeEllipArc3d>(*this);
}

std::optional<PvGeLine3d> PvGeEllipArc3d::isLinear(const PvGeTolerance&) const
{
    return std::nullopt;
}

PvGeBoundBlock3d PvGeEllipArc3d::orthoBoundBlock() const
{
    return PvGeBoundBlock3d(getGeomExtents());
}
