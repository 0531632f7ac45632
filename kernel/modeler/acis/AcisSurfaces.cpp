// The library surfaces of the plane, cone, sphere and torus records, their NURBS forms and their projections.
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeSweptNets.h"
#include "kernel/geometry/surfaces/PvGeCone.h"
#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/geometry/surfaces/PvGeSphere.h"
#include "kernel/geometry/surfaces/PvGeTorus.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisSplineSurface.h"
#include "kernel/modeler/acis/AcisSurfaceAdaptor.h"
#include "kernel/runtime/PvError.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace ACIS {
namespace {

constexpr double kPi = std::numbers::pi;
/// Below this a cone's cosine makes it a plane and its sine makes it a cylinder; the base ellipse is a circle
/// when its radii agree within it.
constexpr double kConeTolerance = 1e-8;
/// How far the tube of a lemon may stand inside the axis and still count as crossing it.
constexpr double kLemonTolerance = 1e-10;

/// A unit vector, or the normalised perpendicular of `axis` for one of zero length.
PvGeVector3d referenceAxis(const PvGeVector3d& reference, const PvGeVector3d& axis)
{
    return reference.isZeroLength() ? axis.perpVector().normal() : reference.normal();
}

/// acos of a ratio that rounding may have put a hair beyond 1.
double clampedAcos(double ratio)
{
    return std::acos(std::clamp(ratio, -1.0, 1.0));
}

/// Where the section of a cone at an axial parameter has shrunk to the apex, short of it by this.
constexpr double kApexTolerance = 1e-10;
/// Within these a point is at the centre of a torus' tube or on its axis, and has no nearest point.
const PvGeTolerance kTorusProjectionTolerance(1e-6, 1e-6);

/// The NURBS surface of a net, facing as the library surface does where the net's middle lies on it.
PvGeNurbSurface facingLike(PvGeNurbNet net, const PvGeSurface& library)
{
    PvGeNurbSurface surface(std::move(net));
    const PvGeSurfaceEnvelope envelope = surface.getEnvelope();
    const PvGeSurfaceSample middle =
        surface.evaluate({std::midpoint(envelope.u.lowerBound(), envelope.u.upperBound()),
                          std::midpoint(envelope.v.lowerBound(), envelope.v.upperBound())});
    const PvGeVector3d libraryNormal = library.evaluate(library.paramOf(middle.point)).normal;
    if (middle.normal.dotProduct(libraryNormal) < 0)
        surface.reverseNormal();
    return surface;
}

/// A circular arc turned about an axis from -pi to pi.
std::optional<PvGeNurbSurface> revolvedArc(const PvGeEllipArc3d& arc, const PvGePoint3d& axisPoint,
                                           const PvGeVector3d& axis, const PvGeSurface& library)
{
    const PvGeNurbCurve3d profile(arc);
    auto net = pvgeRevolutionNet(profile.getDefinitionData(), axisPoint, axis, -kPi, kPi);
    if (!net)
        return std::nullopt;
    return facingLike(std::move(*net), library);
}

/// The bilinear patch of a plane over two bounded ranges of its parameters.
std::optional<PvGeNurbSurface> planePatch(const PvGePlane& plane, const PvGeInterval& uRange,
                                          const PvGeInterval& vRange)
{
    if (!uRange.isBounded() || !vRange.isBounded())
        return std::nullopt;
    const auto side = [](const PvGeInterval& range) {
        return PvGeNurbNet::Direction{
            1, 2, {range.lowerBound(), range.lowerBound(), range.upperBound(), range.upperBound()}};
    };
    PvGeNurbNet net{side(uRange), side(vRange)};
    for (const double u : {uRange.lowerBound(), uRange.upperBound()})
        for (const double v : {vRange.lowerBound(), vRange.upperBound()})
            net.controlPoints.push_back(plane.evalPoint({u, v}));
    return PvGeNurbSurface(std::move(net));
}

} // namespace

std::optional<PvGeNurbSurface> Surface::nurbSurface(const PvGeInterval& uRange, const PvGeInterval& vRange) const
{
    try {
        return makeNurbSurface(uRange, vRange);
    } catch (const PvError&) {
        return std::nullopt;
    }
}

std::optional<PvGePoint3d> Surface::project(const PvGePoint3d& point) const
{
    try {
        const std::unique_ptr<PvGeSurface> surface = librarySurface();
        if (!surface)
            return std::nullopt;
        return surface->project(point);
    } catch (const PvError&) {
        return std::nullopt;
    }
}

std::unique_ptr<PvGeSurface> Surface::geSurface() const
{
    if (std::unique_ptr<PvGeSurface> exact = exactGeSurface())
        return exact;
    const std::unique_ptr<PvGeSurface> surface = librarySurface();
    if (!surface)
        return nullptr;
    return std::make_unique<PvGeExternalBoundedSurface>(ABSurface_ExternalImpl(*surface), 0);
}

std::unique_ptr<PvGeSurface> Plane::librarySurface() const
{
    if (m_normal.isZeroLength())
        return nullptr;
    const PvGeVector3d u = referenceAxis(m_uDirection, m_normal);
    return std::make_unique<PvGePlane>(m_root, u, m_normal.normal().crossProduct(u));
}

std::optional<PvGeNurbSurface> Plane::makeNurbSurface(const PvGeInterval& uRange, const PvGeInterval& vRange) const
{
    const std::unique_ptr<PvGeSurface> plane = librarySurface();
    if (!plane)
        return std::nullopt;
    return planePatch(static_cast<const PvGePlane&>(*plane), uRange, vRange);
}

std::unique_ptr<PvGeSurface> Cone::librarySurface() const
{
    const double major = m_majorAxis.length();
    if (major <= 0 || m_normal.isZeroLength())
        return nullptr;
    const PvGeVector3d axis = m_normal.normal();
    const PvGeVector3d majorAxis = m_majorAxis / major;
    const double minor = major * std::fabs(m_ratio);
    const PvGeInterval height(PvGeInterval::kDefaultTolerance);
    const PvGeInterval angles(-kPi, kPi);
    if (std::fabs(m_cosine) <= kConeTolerance)
        return std::make_unique<PvGePlane>(m_centre, majorAxis, axis.crossProduct(majorAxis));
    const bool circular = std::fabs(major - minor) <= kConeTolerance;
    if (std::fabs(m_sine) > kConeTolerance) {
        if (circular)
            return std::make_unique<PvGeCone>(m_cosine, m_sine, m_centre, major, axis, majorAxis, height, angles);
        return std::make_unique<PvGeEllipCone>(m_cosine, m_sine, m_centre, minor, major, axis, majorAxis, height,
                                               angles);
    }
    if (circular) {
        auto cylinder = std::make_unique<PvGeCylinder>(major, m_centre, axis, majorAxis, height, angles);
        cylinder->setNormalOutward(m_cosine >= 0);
        return cylinder;
    }
    auto cylinder = std::make_unique<PvGeEllipCylinder>(minor, major, m_centre, axis, majorAxis, height, angles);
    cylinder->setNormalOutward(m_cosine >= 0);
    return cylinder;
}

std::optional<PvGeNurbSurface> Cone::makeNurbSurface(const PvGeInterval& axialRange,
                                                     const PvGeInterval& angleRange) const
{
    const std::unique_ptr<PvGeSurface> library = librarySurface();
    if (!library)
        return std::nullopt;
    const double major = m_majorAxis.length();
    const PvGeVector3d axis = m_normal.normal();
    const PvGeVector3d majorAxis = m_majorAxis / major;
    const PvGeVector3d minorAxis = axis.crossProduct(majorAxis);
    if (std::fabs(m_cosine) <= kConeTolerance)
        return planePatch(PvGePlane(m_centre, majorAxis, minorAxis), axialRange, angleRange);
    if (!axialRange.isBounded())
        return std::nullopt;

    // The sections' parameter t runs against the surface's where the cosine is positive.
    const bool against = m_cosine >= 0;
    const double t0 = against ? -axialRange.upperBound() : axialRange.lowerBound();
    const double t1 = against ? -axialRange.lowerBound() : axialRange.upperBound();
    const auto sectionAt = [&](double t) {
        const double radius = major * (1 - m_sine * t);
        return PvGeEllipArc3d(m_centre - axis * (t * m_cosine * major), majorAxis, minorAxis, radius,
                              radius * std::fabs(m_ratio), -kPi, kPi);
    };
    const auto isApex = [&](double t) {
        return std::fabs(m_sine) > kConeTolerance && m_sine * t - 1 >= -kApexTolerance;
    };
    const PvGeNurbDefinition base = PvGeNurbCurve3d(sectionAt(0)).getDefinitionData();
    PvGeNurbNet net{{1, 2, {t0, t0, t1, t1}}, {base.degree, base.numControlPoints(), base.knots}};
    for (const double t : {t0, t1}) {
        if (isApex(t)) {
            const PvGePoint3d apex = m_centre - axis * (major * m_cosine / m_sine);
            net.controlPoints.insert(net.controlPoints.end(), base.controlPoints.size(), apex);
        } else {
            const PvGeNurbDefinition section = PvGeNurbCurve3d(sectionAt(t)).getDefinitionData();
            net.controlPoints.insert(net.controlPoints.end(), section.controlPoints.begin(),
                                     section.controlPoints.end());
        }
        net.weights.insert(net.weights.end(), base.weights.begin(), base.weights.end());
    }
    return facingLike(std::move(net), *library);
}

std::unique_ptr<PvGeSurface> Sphere::librarySurface() const
{
    if (m_northAxis.isZeroLength())
        return nullptr;
    return std::make_unique<PvGeSphere>(m_radius, m_centre, m_northAxis.normal(),
                                        referenceAxis(m_referenceAxis, m_northAxis));
}

std::optional<PvGeNurbSurface> Sphere::makeNurbSurface(const PvGeInterval&, const PvGeInterval&) const
{
    const std::unique_ptr<PvGeSurface> library = librarySurface();
    if (!library)
        return std::nullopt;
    const PvGeVector3d north = m_northAxis.normal();
    const PvGeEllipArc3d meridian(m_centre, referenceAxis(m_referenceAxis, m_northAxis), north, std::fabs(m_radius),
                                  std::fabs(m_radius), -kPi / 2, kPi / 2);
    return revolvedArc(meridian, m_centre, north, *library);
}

std::optional<PvGePoint3d> Sphere::project(const PvGePoint3d& point) const
{
    PvGeVector3d outward = point - m_centre;
    if (!outward.tryNormalize())
        return std::nullopt;
    return m_centre + outward * std::fabs(m_radius);
}

PvGeInterval Torus::tubeAngles() const
{
    // A self-intersecting torus keeps only the outer part of its tube: a lemon what lies beyond the axis from the
    // middle of its tube, an apple what lies on the side of it.
    const double major = m_major;
    const double minor = std::fabs(m_minor);
    const double a = clampedAcos(std::fabs(major / minor));
    if (major < 0 && minor + kLemonTolerance > -major)
        return {-a, a};
    if (0 < major && major < minor)
        return {a - kPi, kPi - a};
    return {-kPi, kPi};
}

std::unique_ptr<PvGeSurface> Torus::librarySurface() const
{
    if (m_axis.isZeroLength() || m_minor == 0)
        return nullptr;
    return std::make_unique<PvGeTorus>(m_major, m_minor, m_centre, m_axis.normal(),
                                       referenceAxis(m_referenceAxis, m_axis), tubeAngles());
}

std::optional<PvGeNurbSurface> Torus::makeNurbSurface(const PvGeInterval&, const PvGeInterval&) const
{
    const std::unique_ptr<PvGeSurface> library = librarySurface();
    if (!library)
        return std::nullopt;
    const PvGeVector3d axis = m_axis.normal();
    const PvGeVector3d reference = referenceAxis(m_referenceAxis, m_axis);
    const double minor = std::fabs(m_minor);
    const PvGeInterval tube = tubeAngles();
    const PvGeEllipArc3d profile(m_centre + reference * m_major, reference, axis, minor, minor, tube.lowerBound(),
                                 tube.upperBound());
    return revolvedArc(profile, m_centre, axis, *library);
}

std::optional<PvGePoint3d> Torus::project(const PvGePoint3d& point) const
{
    if (m_axis.isZeroLength())
        return std::nullopt;
    const PvGeVector3d axis = m_axis.normal();
    const PvGeVector3d offset = point - m_centre;
    PvGeVector3d across = offset - axis * offset.dotProduct(axis);
    if (!across.tryNormalize(kTorusProjectionTolerance))
        return std::nullopt;
    const PvGePoint3d middle = m_centre + across * m_major;
    PvGeVector3d outward = point - middle;
    if (!outward.tryNormalize(kTorusProjectionTolerance))
        return std::nullopt;
    return middle + outward * std::fabs(m_minor);
}

std::unique_ptr<PvGeSurface> Spline::librarySurface() const
{
    const auto* exact = dynamic_cast<const SplineSurfaceSubtype*>(m_subtype);
    if (!exact || !exact->approximation())
        return nullptr;
    auto surface = std::make_unique<PvGeNurbSurface>(*exact->approximation());
    if (m_reversed)
        surface->reverseNormal();
    return surface;
}

std::unique_ptr<PvGeSurface> Spline::exactGeSurface() const
{
    const auto* subtype = dynamic_cast<const SplineSurfaceSubtype*>(m_subtype);
    std::unique_ptr<PvGeSurface> surface = subtype ? subtype->makeGeSurface() : nullptr;
    if (surface && m_reversed)
        surface->reverseNormal();
    return surface;
}

std::optional<PvGeNurbSurface> Spline::makeNurbSurface(const PvGeInterval&, const PvGeInterval&) const
{
    std::unique_ptr<PvGeSurface> surface = librarySurface();
    if (!surface)
        return std::nullopt;
    return std::move(static_cast<PvGeNurbSurface&>(*surface));
}

} // namespace ACIS
