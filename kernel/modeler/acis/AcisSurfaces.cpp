// The library surfaces of the plane, cone, sphere and torus records.
#include "kernel/geometry/surfaces/PvGeCone.h"
#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/geometry/surfaces/PvGeSphere.h"
#include "kernel/geometry/surfaces/PvGeTorus.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisSubtype.h"
#include "kernel/modeler/acis/AcisSurfaceAdaptor.h"

#include <cmath>
#include <numbers>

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

} // namespace

std::unique_ptr<PvGeSurface> Surface::geSurface() const
{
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

std::unique_ptr<PvGeSurface> Sphere::librarySurface() const
{
    if (m_northAxis.isZeroLength())
        return nullptr;
    return std::make_unique<PvGeSphere>(m_radius, m_centre, m_northAxis.normal(),
                                        referenceAxis(m_referenceAxis, m_northAxis));
}

std::unique_ptr<PvGeSurface> Torus::librarySurface() const
{
    if (m_axis.isZeroLength() || m_minor == 0)
        return nullptr;
    // A self-intersecting torus keeps only the outer part of its tube: a lemon what lies inside the axis, an apple
    // what lies outside it.
    PvGeInterval tubeAngles(-kPi, kPi);
    const double major = m_major;
    const double minor = std::fabs(m_minor);
    if (major < 0 && minor + kLemonTolerance > -major) {
        const double a = clampedAcos(major / minor);
        tubeAngles.set(-a, a);
    } else if (0 < major && major < minor) {
        const double a = clampedAcos(major / minor);
        tubeAngles.set(a - kPi, kPi - a);
    }
    return std::make_unique<PvGeTorus>(m_major, m_minor, m_centre, m_axis.normal(),
                                       referenceAxis(m_referenceAxis, m_axis), tubeAngles);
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

} // namespace ACIS
