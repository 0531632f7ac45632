#include "kernel/modeler/render/wrAnalyticSurfaces.h"

#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/modeler/render/wrMeshSettings.h"

#include <algorithm>
#include <array>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * kPi;
constexpr double kHalfPi = kPi / 2;
/// Parameters this close are one: at a side, at a pole, at the ends of a whole turn.
constexpr double kParamTolerance = 1e-10;
/// A torus's line round the axis over less of v than this draws nothing.
constexpr double kShortestTurn = 1e-6;
/// Where a closed direction's seam is crossed: two points more than this far apart in parameter lie on its two
/// copies.
constexpr double kSeamJump = 3 * kPi / 2;
/// A length or angle of the settings no larger than this is not set.
constexpr double kUnset = 1e-10;
/// The steps of a vertex loop whose grid gives none, and the most that it takes.
constexpr int kFallbackVertexLoopSteps = 8;
constexpr int kMaxVertexLoopSteps = 1024;
/// How far the second and the second last point of a vertex loop stand from its ends, in steps.
constexpr double kVertexLoopInset = 0.1;

bool near(double a, double b)
{
    return std::fabs(a - b) <= kParamTolerance;
}

/// Whether the range goes once round, wherever it starts: a face's loops may put the seam anywhere.
bool isWholeTurn(double from, double to)
{
    return to - from >= kTwoPi - kParamTolerance;
}

int countIn(bool explicitCounts, bool closed, int count, int otherwise)
{
    if (!explicitCounts)
        return otherwise;
    return closed ? count : count + 1;
}

double stepOver(double span, int count)
{
    return count != 0 ? span / count : 0;
}

void drawLine(const PvGePoint3d& from, const PvGePoint3d& to, PvGiCommonDraw& draw)
{
    const std::array points{from, to};
    draw.rawGeometry().polyline(points);
}

/// The arc through three points, or their polyline where they fit no arc.
void drawArc(const PvGePoint3d& start, const PvGePoint3d& middle, const PvGePoint3d& end, PvGiCommonDraw& draw)
{
    const std::optional<PvGeCircArc3d> arc = PvGeCircArc3d::throughPoints(start, middle, end);
    if (!arc) {
        const std::array points{start, middle, end};
        draw.rawGeometry().polyline(points);
        return;
    }
    draw.rawGeometry().circularArc(arc->center(), arc->radius(), arc->normal(), start - arc->center(),
                                   arc->endAng() - arc->startAng());
}

/// The arc along the curve of constant u (`alongV`) or v from `from` to `to`.
void drawIsoArc(const PvGeSurface& surface, bool alongV, double fixed, double from, double to, PvGiCommonDraw& draw)
{
    auto at = [&](double t) { return surface.evalPoint(alongV ? PvGePoint2d(fixed, t) : PvGePoint2d(t, fixed)); };
    drawArc(at(from), at((from + to) / 2), at(to), draw);
}

/// The angle limit of the settings in radians, or HUGE where none is set.
double angleLimit(const wrMeshSettings* settings)
{
    const double degrees = settings ? settings->maxAngle : 0;
    if (std::fabs(degrees) <= kUnset)
        return kWrHuge;
    return std::clamp(degrees / 360 * kTwoPi, 0.0, kTwoPi);
}

/// The longest facet edge of the settings, or 0 where none is set.
double lengthLimit(const wrMeshSettings* settings)
{
    const double length = settings ? settings->maxEdgeLength : 0;
    return std::fabs(length) > kUnset ? length : 0;
}

/// The angle that a chord of the longest facet edge spans on a circle of the radius, over √2 for the cell's
/// diagonal; HUGE where no length is set or the chord is longer than the circle is wide.
double chordAngle(double length, double radius)
{
    const double half = std::fabs(length / 2 / radius);
    if (length == 0 || !(half <= 1))
        return kWrHuge;
    return 2 * std::asin(half) / std::numbers::sqrt2;
}

/// A step along a straight direction of a curved surface: the longest facet edge over the radius, over √2.
double lengthStep(double length, double radius)
{
    if (length == 0 || radius == 0)
        return kWrHuge;
    return std::fabs(length / radius) / std::numbers::sqrt2;
}

/// HUGE, no limit, is a step of 0: one cell across the face.
double limitedStep(double step)
{
    return step == kWrHuge ? 0 : step;
}

/// The segment of constant u across the whole v range, walked one way and closed on its first point.
void appendVertexLoop(double u, double dv, bool ascending, PvArray<PvGePoint2d>& points)
{
    if (!std::isfinite(dv) || !(dv > 0))
        dv = kTwoPi / kFallbackVertexLoopSteps;
    dv = std::max(dv, kTwoPi / kMaxVertexLoopSteps);
    const double sign = ascending ? 1 : -1;
    const double first = -sign * kPi;
    const double inset = kVertexLoopInset * dv;
    points.push_back({u, first});
    points.push_back({u, first + sign * inset});
    for (double v = first + sign * dv; sign * v < kPi - inset; v += sign * dv)
        points.push_back({u, v});
    points.push_back({u, -first - sign * inset});
    points.push_back({u, -first});
    points.push_back({u, first});
}

} // namespace

// ---- wrPlane ----

int wrPlane::numIsolinesU(const wrIsolineRequest& request) const
{
    return request.explicitCounts ? request.uCount + 1 : 0;
}

int wrPlane::numIsolinesV(const wrIsolineRequest& request) const
{
    return request.explicitCounts ? request.vCount + 1 : 0;
}

void wrPlane::drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const
{
    drawLine(surface().evalPoint({uFrom, v}), surface().evalPoint({uTo, v}), draw);
}

void wrPlane::drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const
{
    drawLine(surface().evalPoint({u, vFrom}), surface().evalPoint({u, vTo}), draw);
}

void wrPlane::computeGridSteps(double& uStep, double& vStep) const
{
    const double step = lengthLimit(meshSettings) / std::numbers::sqrt2;
    uStep = vStep = std::fabs(step) <= kUnset ? 0 : step;
}

// ---- wrSphere ----

bool wrSphere::isSingularSide(int sides) const
{
    if (m_singularFlags == -1) {
        const PvGeInterval latitudes = surface().getEnvelope().u;
        m_singularFlags = (near(latitudes.lowerBound(), -kHalfPi) ? kWrSideUMin : 0) |
                          (near(latitudes.upperBound(), kHalfPi) ? kWrSideUMax : 0);
    }
    return (sides & m_singularFlags) != 0;
}

double wrSphere::seamJumpV() const
{
    return surface().isClosedInV(PvGeGlobals::tolerance) ? kSeamJump : kWrHuge;
}

int wrSphere::numIsolinesU(const wrIsolineRequest& request) const
{
    // The drawing's count of parallels leaves out a fifth of those that would crowd the poles.
    const unsigned count = static_cast<unsigned>(request.vCount);
    return countIn(request.explicitCounts, surface().isClosedInU(PvGeGlobals::tolerance), request.uCount,
                   static_cast<int>(count / 2 - count / 10 + 1));
}

int wrSphere::numIsolinesV(const wrIsolineRequest& request) const
{
    return countIn(request.explicitCounts, surface().isClosedInV(PvGeGlobals::tolerance), request.vCount,
                   request.vCount);
}

void wrSphere::drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const
{
    drawIsoArc(surface(), false, v, uFrom, uTo, draw);
}

void wrSphere::drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const
{
    if (!isWholeTurn(vFrom, vTo)) {
        drawIsoArc(surface(), true, u, vFrom, vTo, draw);
        return;
    }
    const PvGePoint3d p0 = surface().evalPoint({u, 0});
    const PvGePoint3d p1 = surface().evalPoint({u, kHalfPi});
    const PvGePoint3d p2 = surface().evalPoint({u, kPi});
    // At a pole the parallel is a point.
    if (p0.distanceTo(p2) / 2 > kParamTolerance)
        draw.rawGeometry().circle(p0, p1, p2);
}

bool wrSphere::getIsolineSteps(const PvGeExtents2d*, wrParamSteps& steps, const wrIsolineRequest& request)
{
    const int nU = numIsolinesU(request);
    const int nV = numIsolinesV(request);
    steps = {-kHalfPi, -kPi, nU != 0 ? kPi / (nU + 1) : 0, stepOver(kTwoPi, nV)};
    return false;
}

void wrSphere::computeGridSteps(double& uStep, double& vStep) const
{
    const double step = std::min(chordAngle(lengthLimit(meshSettings), surface().radius()), angleLimit(meshSettings));
    uStep = vStep = limitedStep(step);
}

// ---- Cylinders and cones ----

template <class Surface>
bool wrConicalSurface<Surface>::isSingularSide(int sides) const
{
    if (m_singularFlags == -1) {
        m_singularFlags = 0;
        const std::optional<PvGePoint3d> apex = kHasApex ? this->surface().apex() : std::nullopt;
        if (apex) {
            const double u = this->surface().paramOf(*apex, PvGeGlobals::tolerance).x;
            const PvGeInterval along = this->surface().getEnvelope().u;
            if (near(u, along.lowerBound()))
                m_singularFlags = kWrSideUMin;
            else if (near(u, along.upperBound()))
                m_singularFlags = kWrSideUMax;
        }
    }
    return (sides & m_singularFlags) != 0;
}

template <class Surface>
double wrConicalSurface<Surface>::seamJumpV() const
{
    return this->surface().isClosedInV(PvGeGlobals::tolerance) ? kSeamJump : kWrHuge;
}

template <class Surface>
int wrConicalSurface<Surface>::numIsolinesU(const wrIsolineRequest& request) const
{
    return countIn(request.explicitCounts, this->surface().isClosedInU(PvGeGlobals::tolerance), request.uCount, 0);
}

template <class Surface>
int wrConicalSurface<Surface>::numIsolinesV(const wrIsolineRequest& request) const
{
    return countIn(request.explicitCounts, this->surface().isClosedInV(PvGeGlobals::tolerance), request.vCount,
                   request.vCount);
}

template <class Surface>
void wrConicalSurface<Surface>::drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const
{
    drawLine(this->surface().evalPoint({uFrom, v}), this->surface().evalPoint({uTo, v}), draw);
}

template <class Surface>
void wrConicalSurface<Surface>::drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const
{
    if constexpr (!kCircular) {
        wrSurface::drawIsolineAtU(u, vFrom, vTo, draw);
    } else if (isWholeTurn(vFrom, vTo)) {
        const PvGePoint3d p0 = this->surface().evalPoint({u, 0});
        const PvGePoint3d p1 = this->surface().evalPoint({u, kPi});
        draw.rawGeometry().circle(pvMidpoint(p0, p1), p0.distanceTo(p1) / 2, this->surface().axis());
    } else {
        drawIsoArc(this->surface(), true, u, vFrom, vTo, draw);
    }
}

template <class Surface>
bool wrConicalSurface<Surface>::getIsolineSteps(const PvGeExtents2d* box, wrParamSteps& steps,
                                                const wrIsolineRequest& request)
{
    const int nU = numIsolinesU(request);
    const int nV = numIsolinesV(request);
    if (nU != 0 && !box)
        return true;
    steps = {0, 0, box ? stepOver(box->maxPoint().x - box->minPoint().x, nU) : 0, stepOver(kTwoPi, nV)};
    return false;
}

template <class Surface>
void wrConicalSurface<Surface>::getVertexLoopParamPoints(const PvGePoint3d& point, PvArray<PvGePoint2d>* points,
                                                         const wrIsolineRequest& request)
{
    if (!points || !kHasApex)
        return;
    const double u = this->surface().paramOf(point, PvGeGlobals::tolerance).x;
    const bool descending = (this->surface().halfAngle() < 0) == this->faceAgreesWithSurface;
    appendVertexLoop(u, this->gridStepV(false, request), !descending, *points);
}

template <class Surface>
double wrConicalSurface<Surface>::chordRadius() const
{
    // The elliptical kinds measure on their smaller radius, where the section curves most.
    const double radius = std::fabs(this->surface().radius());
    return kCircular ? radius : radius * std::fabs(this->surface().minorToMajorRatio());
}

template <class Surface>
void wrConicalSurface<Surface>::computeGridSteps(double& uStep, double& vStep) const
{
    const double length = lengthLimit(this->meshSettings);
    const double radius = chordRadius();
    // Along a cone's side a unit of u is 1 / cos α of length.
    const double slant = kHasApex ? std::fabs(this->surface().halfAngleCosSin().x) : 1.0;
    uStep = limitedStep(lengthStep(length, radius * slant));
    vStep = limitedStep(std::min(chordAngle(length, radius), angleLimit(this->meshSettings)));
}

template class wrConicalSurface<PvGeCylinder>;
template class wrConicalSurface<PvGeEllipCylinder>;
template class wrConicalSurface<PvGeCone>;
template class wrConicalSurface<PvGeEllipCone>;

// ---- wrTorus ----

bool wrTorus::isSingularSide(int sides) const
{
    if (m_singularFlags == -1) {
        const double major = surface().majorRadius();
        const double minor = std::fabs(surface().minorRadius());
        const PvGeInterval tube = surface().getEnvelope().u;
        std::optional<std::array<double, 2>> collapse;
        if (major > 0 && minor > major) {
            // An apple: the tube passes through the axis outside its middle.
            const double a = std::acos(major / minor);
            collapse = {{a - kPi, kPi - a}};
        } else if (major < 0 && minor + kParamTolerance > -major) {
            // A lemon: the part of the tube inside the axis.
            const double c = std::acos(std::clamp(std::fabs(major / minor), -1.0, 1.0));
            collapse = {{-c, c}};
        }
        if (collapse) {
            m_singularFlags = (near(tube.lowerBound(), (*collapse)[0]) ? kWrSideUMin : 0) |
                              (near(tube.upperBound(), (*collapse)[1]) ? kWrSideUMax : 0);
        } else {
            // A vortex torus's tube touches the axis at both ends of its range.
            m_singularFlags = near(std::fabs(major), minor) ? kWrSideUMin | kWrSideUMax : 0;
        }
    }
    return (sides & m_singularFlags) != 0;
}

double wrTorus::seamJumpU() const
{
    return surface().isClosedInU(PvGeGlobals::tolerance) ? kSeamJump : kWrHuge;
}

double wrTorus::seamJumpV() const
{
    return surface().isClosedInV(PvGeGlobals::tolerance) ? kSeamJump : kWrHuge;
}

int wrTorus::numIsolinesU(const wrIsolineRequest& request) const
{
    return countIn(request.explicitCounts, surface().isClosedInU(PvGeGlobals::tolerance), request.uCount,
                   request.vCount);
}

int wrTorus::numIsolinesV(const wrIsolineRequest& request) const
{
    return countIn(request.explicitCounts, surface().isClosedInV(PvGeGlobals::tolerance), request.vCount,
                   request.vCount);
}

void wrTorus::drawIsolineAtV(double v, double uFrom, double uTo, PvGiCommonDraw& draw) const
{
    if (!isWholeTurn(uFrom, uTo)) {
        drawIsoArc(surface(), false, v, uFrom, uTo, draw);
        return;
    }
    draw.rawGeometry().circle(surface().evalPoint({0, v}), surface().evalPoint({kPi, v}),
                              surface().evalPoint({-kHalfPi, v}));
}

void wrTorus::drawIsolineAtU(double u, double vFrom, double vTo, PvGiCommonDraw& draw) const
{
    if (std::fabs(vFrom - vTo) <= kShortestTurn)
        return;
    if (!isWholeTurn(vFrom, vTo)) {
        drawIsoArc(surface(), true, u, vFrom, vTo, draw);
        return;
    }
    const std::array points{surface().evalPoint({u, 0}), surface().evalPoint({u, kPi}),
                            surface().evalPoint({u, -kHalfPi})};
    // On the axis the line round it is a point, which fits no circle.
    if (PvGeCircArc3d::throughPoints(points[0], points[1], points[2]))
        draw.rawGeometry().circle(points[0], points[1], points[2]);
    else
        draw.rawGeometry().polyline(points);
}

bool wrTorus::getIsolineSteps(const PvGeExtents2d*, wrParamSteps& steps, const wrIsolineRequest& request)
{
    steps = {0, 0, stepOver(kTwoPi, numIsolinesU(request)), stepOver(kTwoPi, numIsolinesV(request))};
    return false;
}

void wrTorus::getVertexLoopParamPoints(const PvGePoint3d& point, PvArray<PvGePoint2d>* points,
                                       const wrIsolineRequest& request)
{
    if (!points)
        return;
    const double u = surface().paramOf(point, PvGeGlobals::tolerance).x;
    appendVertexLoop(u, gridStepV(false, request), u < 0, *points);
}

void wrTorus::computeGridSteps(double& uStep, double& vStep) const
{
    const double length = lengthLimit(meshSettings);
    const double angle = angleLimit(meshSettings);
    const double minor = std::fabs(surface().minorRadius());
    uStep = limitedStep(std::min(chordAngle(length, minor), angle));
    vStep = limitedStep(std::min(chordAngle(length, minor + std::fabs(surface().majorRadius())), angle));
}
