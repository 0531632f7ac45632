/// An unbounded plane, with an origin and two axes that give it coordinates.
#pragma once

#include "kernel/geometry/surfaces/PvGeSurface.h"

class PvGeLine3d;
class PvGeLinearEnt3d;

/// A constructor whose arguments span no plane reports InvalidInput.
class PvGePlane final : public PvGeSurface
{
public:
    /// Of the signed distance a·x + b·y + c·z + d.
    struct Coefficients {
        double a, b, c, d;
    };

    static const PvGePlane kXYPlane, kYZPlane, kZXPlane;

    /// The XY plane.
    PvGePlane() = default;
    /// The axes follow from the normal by the arbitrary-axis rule.
    PvGePlane(const PvGePoint3d& origin, const PvGeVector3d& normal);
    /// The axes are kept as they are: they need be neither unit nor perpendicular.
    PvGePlane(const PvGePoint3d& origin, const PvGeVector3d& uAxis, const PvGeVector3d& vAxis);
    PvGePlane(const PvGePoint3d& uPoint, const PvGePoint3d& origin, const PvGePoint3d& vPoint);

    PvGePlane& set(const PvGePoint3d& origin, const PvGeVector3d& normal) { return *this = PvGePlane(origin, normal); }
    PvGePlane& set(const PvGePoint3d& origin, const PvGeVector3d& uAxis, const PvGeVector3d& vAxis)
    {
        return *this = PvGePlane(origin, uAxis, vAxis);
    }
    void setEnvelope(const PvGeSurfaceEnvelope& envelope) { m_envelope = envelope; }

    const PvGePoint3d& pointOnPlane() const { return m_origin; }
    const PvGeVector3d& uAxis() const { return m_uAxis; }
    const PvGeVector3d& vAxis() const { return m_vAxis; }
    /// Of unit length.
    PvGeVector3d normal() const { return m_normal * normalSign(); }
    Coefficients coefficients() const;

    double signedDistanceTo(const PvGePoint3d& point) const { return (point - m_origin).dotProduct(normal()); }
    bool isParallelTo(const PvGePlane& other, const PvGeTolerance& tol = {}) const;
    bool isCoplanarTo(const PvGePlane& other, const PvGeTolerance& tol = {}) const;

    /// Where the line through `point` along `direction` meets the plane; nothing when the two are parallel.
    std::optional<PvGePoint3d> projectAlong(const PvGePoint3d& point, const PvGeVector3d& direction,
                                            const PvGeTolerance& tol = {}) const;
    /// Nothing when the entity is parallel to the plane or ends short of it.
    std::optional<PvGePoint3d> intersectWith(const PvGeLinearEnt3d& line, const PvGeTolerance& tol = {}) const;
    /// The line runs along the cross product of the two normals.
    std::optional<PvGeLine3d> intersectWith(const PvGePlane& other, const PvGeTolerance& tol = {}) const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kPlane; }
    std::unique_ptr<PvGeEntity3d> copy() const override;
    bool isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol = {}) const override;
    bool isOn(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    PvGePlane& transformBy(const PvGeMatrix3d& matrix) override;

    PvGePoint3d evalPoint(const PvGePoint2d& param) const override;
    PvGeSurfaceSample evaluate(const PvGePoint2d& param, int derivativeOrder = 0) const override;
    PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    PvGeSurfaceEnvelope getEnvelope() const override { return m_envelope; }
    bool isClosedInU(const PvGeTolerance& = {}) const override { return false; }
    bool isClosedInV(const PvGeTolerance& = {}) const override { return false; }
    std::optional<PvGePoint2d> paramIfOn(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    PvGePoint3d closestPointTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    double distanceTo(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;

private:
    PvGePoint3d m_origin;
    PvGeVector3d m_uAxis = PvGeVector3d::kXAxis;
    PvGeVector3d m_vAxis = PvGeVector3d::kYAxis;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    PvGeSurfaceEnvelope m_envelope;
};
