#include "kernel/modeler/acis/AcisSurfaceAdaptor.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/modeler/acis/AcisBlendSurface.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ACIS {
namespace {

std::unique_ptr<PvGeSurface> copyOf(const PvGeSurface& surface)
{
    return std::unique_ptr<PvGeSurface>(static_cast<PvGeSurface*>(surface.copy().release()));
}

} // namespace

void ABSurface_ExternalImpl::set(const PvGeSurface& surface, bool makeCopy)
{
    std::unique_ptr<PvGeSurface> owned = makeCopy ? copyOf(surface) : nullptr;
    m_surface = owned ? owned.get() : &surface;
    m_owned = std::move(owned);
}

void ABSurface_ExternalImpl::makeOwned()
{
    if (!m_owned && m_surface)
        set(*m_surface, true);
}

PvGeEntityKind ABSurface_ExternalImpl::standsFor() const
{
    if (!m_surface)
        return PvGeEntityKind::kExternalSurface;
    switch (const PvGeEntityKind kind = m_surface->type()) {
    case PvGeEntityKind::kPlane:
    case PvGeEntityKind::kSphere:
    case PvGeEntityKind::kCylinder:
    case PvGeEntityKind::kCone:
    case PvGeEntityKind::kEllipCylinder:
    case PvGeEntityKind::kEllipCone:
    case PvGeEntityKind::kTorus: return kind;
    default: return PvGeEntityKind::kExternalSurface;
    }
}

std::unique_ptr<PvGeSurface> ABSurface_ExternalImpl::getSurface() const
{
    return m_surface ? copyOf(*m_surface) : nullptr;
}

std::unique_ptr<PvIGeExtSurface> ABSurface_ExternalImpl::copy() const
{
    auto copy = std::make_unique<ABSurface_ExternalImpl>();
    if (m_surface)
        copy->set(*m_surface, isOwnerOfSurface());
    return copy;
}

} // namespace ACIS

namespace ACIS {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
/// The fineness the profile is sampled at to find a point level with the one whose parameters are asked.
constexpr double kProfileDeviation = 1e-6;
/// The tolerance a normal is made a unit vector with.
constexpr double kNormalTolerance = 1e-10;
/// The tolerance with which a spline support is asked for its nearest point.
constexpr double kSplineSupportTolerance = 1e-5;

/// Whether a filed closure form is closed or periodic; an open one or one left unset is neither.
bool isClosedForm(int form)
{
    constexpr int kClosed = 1;
    constexpr int kPeriodic = 2;
    return form == kClosed || form == kPeriodic;
}

/// An angle moved by whole turns into a range, or to the nearer of its ends' sides where it falls between.
double intoRange(double angle, const PvGeInterval& range)
{
    const double lower = range.lowerBound();
    const double upper = range.upperBound();
    if (angle > upper)
        angle -= kTwoPi * std::ceil((angle - upper) / kTwoPi);
    if (angle < lower)
        angle += kTwoPi * std::ceil((lower - angle) / kTwoPi);
    if (angle > upper && lower - (angle - kTwoPi) < angle - upper)
        angle -= kTwoPi;
    return angle;
}

} // namespace

spl_sur_ExternalImpl::spl_sur_ExternalImpl(const Rot_spl_sur& surface)
{
    attach(surface);
}

spl_sur_ExternalImpl::~spl_sur_ExternalImpl()
{
    if (!m_owner)
        return;
    try {
        reportNotImplemented(u"ACIS::spl_sur_ExternalImpl::~spl_sur_ExternalImpl");
    } catch (const PvError& error) {
        pvSystemServices().warning(error.description());
    }
}

void spl_sur_ExternalImpl::attach(const Rot_spl_sur& surface)
{
    m_surface = &surface;
    m_profile = surface.profileCurve();
    m_axisPoint = surface.axisPoint();
    m_unitAxis = surface.axis().isZeroLength() ? surface.axis() : surface.axis().normal();
    m_angles = surface.angles();
    if (m_unitAxis.isZeroLength())
        m_profile.reset();
}

spl_sur_ExternalImpl& spl_sur_ExternalImpl::operator=(const PvIGeExtSurface& other)
{
    const auto* same = dynamic_cast<const spl_sur_ExternalImpl*>(&other);
    if (!same) {
        reportNotImplemented(u"ACIS::spl_sur_ExternalImpl::operator =");
        return *this;
    }
    if (same != this) {
        attach(*same->m_surface);
        m_owner = same->m_owner;
        setNormalReversed(same->isNormalReversed());
    }
    return *this;
}

spl_sur_ExternalImpl& spl_sur_ExternalImpl::operator=(const spl_sur_ExternalImpl& other)
{
    return *this = static_cast<const PvIGeExtSurface&>(other);
}

void spl_sur_ExternalImpl::set(const Rot_spl_sur& surface, bool makeCopy)
{
    if (makeCopy)
        reportNotImplemented(u"ACIS::spl_sur_ExternalImpl::set");
    attach(surface);
    m_owner = makeCopy;
}

void spl_sur_ExternalImpl::makeOwned()
{
    if (!m_owner)
        set(*m_surface, true);
}

PvGeSurfaceSample spl_sur_ExternalImpl::evaluate(const PvGePoint2d& param, int derivativeOrder) const
{
    if (derivativeOrder > 1) {
        reportNotImplemented(u"ACIS::spl_sur_ExternalImpl::evalPoint");
        return {};
    }
    PvGeVector3d tangent;
    const PvGePoint3d onProfile = m_profile->evalPoint(param.x, std::span<PvGeVector3d>(&tangent, 1));
    const PvGeMatrix3d turn = PvGeMatrix3d::rotation(param.y, m_unitAxis, m_axisPoint);
    PvGeSurfaceSample sample;
    sample.point = turn * onProfile;
    const PvGeVector3d alongU = turn * tangent;
    PvGeVector3d alongV = m_unitAxis.crossProduct(sample.point - m_axisPoint);
    // On the axis the point stays put as v turns: the direction it would turn its neighbours along the profile.
    if (alongV.isZeroLength())
        alongV = m_unitAxis.crossProduct(alongU);
    sample.normal = alongU.crossProduct(alongV);
    sample.normal.tryNormalize(PvGeTolerance(kNormalTolerance, kNormalTolerance));
    if (isNormalReversed())
        sample.normal = -sample.normal;
    if (derivativeOrder == 1)
        sample.derivatives = {alongU, alongV};
    return sample;
}

PvGePoint3d spl_sur_ExternalImpl::footOnAxis(const PvGePoint3d& point) const
{
    return m_axisPoint + m_unitAxis * (point - m_axisPoint).dotProduct(m_unitAxis);
}

PvGePoint3d spl_sur_ExternalImpl::referencePoint(const PvGePoint3d& point) const
{
    const PvGeInterval interval = m_profile->getInterval();
    // A profile in a plane through the axis: any of its points gives the angle.
    if (const std::optional<PvGePlane> plane = m_profile->isPlanar()) {
        if (plane->isOn(m_axisPoint) && plane->isOn(m_axisPoint + m_unitAxis))
            return m_profile->evalPoint((interval.lowerBound() + interval.upperBound()) / 2);
    }
    PvArray<PvGePoint3d> samples;
    m_profile->getSamplePoints(interval, kProfileDeviation, samples);
    if (samples.empty())
        return m_profile->evalPoint(interval.lowerBound());
    const double level = (point - m_axisPoint).dotProduct(m_unitAxis);
    const double radius = point.distanceTo(footOnAxis(point));
    auto heightOf = [&](const PvGePoint3d& p) { return (p - m_axisPoint).dotProduct(m_unitAxis) - level; };
    std::optional<PvGePoint3d> best;
    double bestGap = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double a = heightOf(samples[i - 1]);
        const double b = heightOf(samples[i]);
        if ((a > 0 && b > 0) || (a < 0 && b < 0) || a == b)
            continue;
        const PvGePoint3d crossing = samples[i - 1] + (samples[i] - samples[i - 1]) * (a / (a - b));
        const double gap = std::fabs(crossing.distanceTo(footOnAxis(crossing)) - radius);
        if (!best || gap < bestGap) {
            best = crossing;
            bestGap = gap;
        }
    }
    if (best)
        return *best;
    const auto nearest = std::ranges::min_element(samples, [&](const PvGePoint3d& a, const PvGePoint3d& b) {
        return std::fabs(heightOf(a)) < std::fabs(heightOf(b));
    });
    return *nearest;
}

PvGePoint2d spl_sur_ExternalImpl::paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    const PvGePoint3d reference = referencePoint(point);
    const PvGeVector3d from = reference - footOnAxis(reference);
    const PvGeVector3d to = point - footOnAxis(point);
    const double angle = from.isZeroLength() || to.isZeroLength() ? 0.0 : from.angleTo(to, m_unitAxis);
    PvGePoint3d back = point;
    back.rotateBy(-angle, m_unitAxis, m_axisPoint);
    const double u = m_profile->paramOf(back, tol);
    return PvGePoint2d(u, intoRange(angle, m_angles));
}

std::optional<PvGePoint2d> spl_sur_ExternalImpl::paramIfOn(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    const PvGePoint2d param = paramOf(point, tol);
    if (!m_profile->getInterval().contains(param.x) || !m_angles.contains(param.y) ||
        !evaluate(param, 0).point.isEqualTo(point, tol))
        return std::nullopt;
    return param;
}

PvGePoint3d spl_sur_ExternalImpl::closestPointTo(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"ACIS::spl_sur_ExternalImpl::closestPointTo");
    return {};
}

PvGePoint2d spl_sur_ExternalImpl::getClosestPointTo(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"ACIS::spl_sur_ExternalImpl::getClosestPointTo");
    return {};
}

double spl_sur_ExternalImpl::distanceTo(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"ACIS::spl_sur_ExternalImpl::distanceTo");
    return -1.0;
}

PvGeSurfaceEnvelope spl_sur_ExternalImpl::getEnvelope() const
{
    return {m_profile->getInterval(), m_angles};
}

bool spl_sur_ExternalImpl::isClosedInU(const PvGeTolerance&) const
{
    return isClosedForm(m_surface->closureForm(0));
}

bool spl_sur_ExternalImpl::isClosedInV(const PvGeTolerance&) const
{
    return isClosedForm(m_surface->closureForm(1));
}

std::unique_ptr<PvIGeExtSurface> spl_sur_ExternalImpl::copy() const
{
    auto copy = std::make_unique<spl_sur_ExternalImpl>(*m_surface);
    copy->setNormalReversed(isNormalReversed());
    return copy;
}

blendSupportExternalImpl& blendSupportExternalImpl::operator=(const PvIGeExtSurface& other)
{
    const auto* same = dynamic_cast<const blendSupportExternalImpl*>(&other);
    if (!same) {
        reportNotImplemented(u"ACIS::blendSupportExternalImpl::operator =");
    } else {
        m_support = same->m_support;
        setNormalReversed(same->isNormalReversed());
    }
    return *this;
}

blendSupportExternalImpl& blendSupportExternalImpl::operator=(const blendSupportExternalImpl& other)
{
    return *this = static_cast<const PvIGeExtSurface&>(other);
}

void blendSupportExternalImpl::set(const BlendSupport& support, bool makeCopy)
{
    if (makeCopy)
        reportNotImplemented(u"ACIS::blendSupportExternalImpl::set");
    m_support = &support;
}

void blendSupportExternalImpl::makeOwned()
{
    set(*m_support, true);
}

bool blendSupportExternalImpl::refusedShape(std::u16string_view method)
{
    reportNotImplemented(method);
    return false;
}

bool blendSupportExternalImpl::isOwnerOfSurface() const
{
    reportNotImplemented(u"ACIS::blendSupportExternalImpl::isOwnerOfSurface");
    return false;
}

std::optional<PvGePoint2d> blendSupportExternalImpl::paramIfOn(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"ACIS::blendSupportExternalImpl::isOn");
    return std::nullopt;
}

PvGePoint3d blendSupportExternalImpl::closestPointTo(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"ACIS::blendSupportExternalImpl::closestPointTo");
    return {};
}

PvGePoint2d blendSupportExternalImpl::getClosestPointTo(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"ACIS::blendSupportExternalImpl::getClosestPointTo");
    return {};
}

double blendSupportExternalImpl::distanceTo(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"ACIS::blendSupportExternalImpl::distanceTo");
    return -1.0;
}

PvGeSurfaceSample blendSupportExternalImpl::evaluate(const PvGePoint2d&, int) const
{
    reportNotImplemented(u"ACIS::blendSupportExternalImpl::evalPoint");
    return {};
}

PvGePoint2d blendSupportExternalImpl::paramOf(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"ACIS::blendSupportExternalImpl::paramOf");
    return {};
}

PvGeSurfaceEnvelope blendSupportExternalImpl::getEnvelope() const
{
    reportNotImplemented(u"ACIS::blendSupportExternalImpl::getEnvelope");
    return {};
}

bool blendSupportExternalImpl::isClosedInU(const PvGeTolerance&) const
{
    reportNotImplemented(u"ACIS::blendSupportExternalImpl::isClosedInU");
    return false;
}

bool blendSupportExternalImpl::isClosedInV(const PvGeTolerance&) const
{
    reportNotImplemented(u"ACIS::blendSupportExternalImpl::isClosedInV");
    return false;
}

std::optional<PvGePoint3d> blendSupportExternalImpl::project(const PvGePoint3d& point) const
{
    switch (m_support->kind()) {
    case BlendSupport::Kind::Surface: {
        const Surface* surface = m_support->surface();
        if (!surface)
            return std::nullopt;
        if (!dynamic_cast<const Spline*>(surface))
            return surface->project(point);
        const std::unique_ptr<PvGeSurface> spline = surface->geSurface();
        if (!spline)
            return std::nullopt;
        return spline->closestPointTo(point, PvGeTolerance(kSplineSupportTolerance, kSplineSupportTolerance));
    }
    case BlendSupport::Kind::Curve: {
        const std::unique_ptr<PvGeCurve3d> curve = m_support->curve() ? m_support->curve()->geCurve() : nullptr;
        if (!curve)
            return std::nullopt;
        return curve->evalPoint(curve->paramOf(point));
    }
    case BlendSupport::Kind::ZeroCurve:
    case BlendSupport::Kind::CosineCurve:
    case BlendSupport::Kind::PointCurve: break;
    }
    return std::nullopt;
}

std::unique_ptr<PvIGeExtSurface> blendSupportExternalImpl::copy() const
{
    return std::make_unique<blendSupportExternalImpl>(*this);
}

} // namespace ACIS
