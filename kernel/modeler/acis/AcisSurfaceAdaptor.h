/// The outside definition of a library surface that a model hands out: it forwards every query to the surface.
#pragma once

#include "kernel/geometry/surfaces/PvIGeExtSurface.h"

class PvGeCurve3d;

namespace ACIS {

class BlendSupport;
class Rot_spl_sur;

/// What the external surfaces over the solid models' own surfaces answer as their outside system.
inline constexpr int kAcisExternalKind = 0;

class ABSurface_ExternalImpl final : public PvIGeExtSurface
{
public:
    ABSurface_ExternalImpl() = default;
    /// Wraps a copy of the surface, which it owns.
    explicit ABSurface_ExternalImpl(const PvGeSurface& surface) { set(surface, true); }

    /// Wraps a copy when `makeCopy`, else the surface itself, which must outlive the adaptor and its copies.
    void set(const PvGeSurface& surface, bool makeCopy);
    void makeOwned();
    bool isOwnerOfSurface() const { return m_owned != nullptr; }
    const PvGeSurface* surface() const { return m_surface; }

    int externalKind() const override { return kAcisExternalKind; }
    PvGeEntityKind standsFor() const override;
    bool isDefined() const override { return m_surface != nullptr; }
    PvGeSurfaceSample evaluate(const PvGePoint2d& param, int derivativeOrder) const override
    {
        return m_surface->evaluate(param, derivativeOrder);
    }
    PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const override
    {
        return m_surface->paramOf(point, tol);
    }
    PvGeSurfaceEnvelope getEnvelope() const override { return m_surface->getEnvelope(); }
    bool isClosedInU(const PvGeTolerance& tol) const override { return m_surface->isClosedInU(tol); }
    bool isClosedInV(const PvGeTolerance& tol) const override { return m_surface->isClosedInV(tol); }
    bool isNormalReversed() const override { return m_surface->isNormalReversed(); }
    std::optional<PvGePoint2d> paramIfOn(const PvGePoint3d& point, const PvGeTolerance& tol) const override
    {
        return m_surface->paramIfOn(point, tol);
    }
    PvGePoint3d closestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol) const override
    {
        return m_surface->closestPointTo(point, tol);
    }
    double distanceTo(const PvGePoint3d& point, const PvGeTolerance& tol) const override
    {
        return m_surface->distanceTo(point, tol);
    }
    std::unique_ptr<PvGeSurface> getSurface() const override;
    /// An owning adaptor's copy owns a copy of its own; a sharing one's shares the same surface.
    std::unique_ptr<PvIGeExtSurface> copy() const override;

private:
    std::unique_ptr<PvGeSurface> m_owned;
    const PvGeSurface* m_surface = nullptr;
};

/// A surface that the solid models compute themselves, where no library surface stands for it: its outside system is
/// the solid models', and it has no library surface to give. It keeps whether its normal is reversed, which a new one
/// is not, and copies and assignments take over.
class AcisComputedSurface : public PvIGeExtSurface
{
public:
    static constexpr int kKind = kAcisExternalKind;

    int externalKind() const final { return kKind; }
    PvGeEntityKind standsFor() const final { return PvGeEntityKind::kExternalSurface; }
    bool isNormalReversed() const final { return m_normalReversed; }
    /// Turns the normal round; answers whether it is reversed now.
    bool reverseNormal() { return m_normalReversed = !m_normalReversed; }
    std::unique_ptr<PvGeSurface> getSurface() const final { return nullptr; }

protected:
    void setNormalReversed(bool reversed) { m_normalReversed = reversed; }

private:
    bool m_normalReversed = false;
};

/// A surface of rotation evaluated exactly: the profile's point at u turned by the angle v about the axis. It asks
/// the surface, which must outlive it and its copies, for its profile once. It computes the first derivatives at
/// most; asking for more is not implemented, nor are nearest points and owning copies.
class spl_sur_ExternalImpl final : public AcisComputedSurface
{
public:
    explicit spl_sur_ExternalImpl(const Rot_spl_sur& surface);
    /// An adaptor that took its surface as owned, where the report of that returned, reports that it cannot let an
    /// owned surface go: a destructor cannot throw, so what would be thrown goes to the system's warnings.
    ~spl_sur_ExternalImpl() override;
    /// Takes the other's surface, whether it owns it and whether its normal is reversed, when it is an adaptor of
    /// this kind; any other is not implemented, and leaves this one as it is.
    spl_sur_ExternalImpl& operator=(const PvIGeExtSurface& other);
    spl_sur_ExternalImpl& operator=(const spl_sur_ExternalImpl& other);

    /// Evaluates that surface. An owning copy is not implemented: where the report returns, the surface itself is
    /// taken, marked as owned.
    void set(const Rot_spl_sur& surface, bool makeCopy);
    /// Not implemented, as an owning copy.
    void makeOwned();
    bool isOwnerOfSurface() const { return m_owner; }

    bool isDefined() const override { return m_profile != nullptr; }
    PvGeSurfaceSample evaluate(const PvGePoint2d& param, int derivativeOrder) const override;
    /// The angle from the profile's point in the point's plane across the axis, brought into the v range, and the
    /// profile's parameter of the point turned back by it.
    PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    /// The parameters of the point when they lie in the ranges and the surface's point there is the point.
    std::optional<PvGePoint2d> paramIfOn(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    PvGePoint3d closestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    PvGePoint2d getClosestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    double distanceTo(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    PvGeSurfaceEnvelope getEnvelope() const override;
    bool isClosedInU(const PvGeTolerance& tol) const override;
    bool isClosedInV(const PvGeTolerance& tol) const override;
    std::unique_ptr<PvIGeExtSurface> copy() const override;

private:
    void attach(const Rot_spl_sur& surface);
    /// The profile's point whose angle about the axis the point's is measured from.
    PvGePoint3d referencePoint(const PvGePoint3d& point) const;
    PvGePoint3d footOnAxis(const PvGePoint3d& point) const;

    const Rot_spl_sur* m_surface = nullptr;
    bool m_owner = false;
    std::unique_ptr<PvGeCurve3d> m_profile;
    PvGePoint3d m_axisPoint;
    PvGeVector3d m_unitAxis;
    PvGeInterval m_angles;
};

/// A blend's support as a surface that the blend fit can project points onto; it answers nothing else. The support
/// must outlive it and its copies.
class blendSupportExternalImpl final : public AcisComputedSurface
{
public:
    explicit blendSupportExternalImpl(const BlendSupport& support) : m_support(&support) {}
    blendSupportExternalImpl(const blendSupportExternalImpl& other) = default;
    /// As for the surface of rotation's adaptor.
    blendSupportExternalImpl& operator=(const PvIGeExtSurface& other);
    blendSupportExternalImpl& operator=(const blendSupportExternalImpl& other);
    void set(const BlendSupport& support, bool makeCopy);
    void makeOwned();

    bool isDefined() const override { return m_support != nullptr; }
    // A support cannot tell its shape: these are not implemented.
    bool isPlane() const override { return refusedShape(u"ACIS::blendSupportExternalImpl::isPlane"); }
    bool isSphere() const override { return refusedShape(u"ACIS::blendSupportExternalImpl::isSphere"); }
    bool isCylinder() const override { return refusedShape(u"ACIS::blendSupportExternalImpl::isCylinder"); }
    bool isCone() const override { return refusedShape(u"ACIS::blendSupportExternalImpl::isCone"); }
    bool isEllipCylinder() const override { return refusedShape(u"ACIS::blendSupportExternalImpl::isEllipCylinder"); }
    bool isEllipCone() const override { return refusedShape(u"ACIS::blendSupportExternalImpl::isEllipCone"); }
    bool isTorus() const override { return refusedShape(u"ACIS::blendSupportExternalImpl::isTorus"); }
    /// Not implemented: the fit only projects.
    bool isOwnerOfSurface() const;
    PvGeSurfaceSample evaluate(const PvGePoint2d& param, int derivativeOrder) const override;
    PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    std::optional<PvGePoint2d> paramIfOn(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    PvGePoint3d closestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    PvGePoint2d getClosestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    double distanceTo(const PvGePoint3d& point, const PvGeTolerance& tol) const override;
    PvGeSurfaceEnvelope getEnvelope() const override;
    bool isClosedInU(const PvGeTolerance& tol) const override;
    bool isClosedInV(const PvGeTolerance& tol) const override;
    std::optional<PvGePoint3d> project(const PvGePoint3d& point) const override;
    std::unique_ptr<PvIGeExtSurface> copy() const override;

private:
    /// Reports the query as not implemented; false where the report returns.
    static bool refusedShape(std::u16string_view method);

    const BlendSupport* m_support;
};

} // namespace ACIS
