/// Cones and cylinders, with circular or elliptical sections.
#pragma once

#include "kernel/geometry/surfaces/PvGeRevolvedSurface.h"

/// A straight line turned about an axis. Parameter u is the height above the base, whose middle is center(). Only the
/// half of a cone that holds the base is meant. A negative radius makes the normal point inward.
class PvGeConicalSurface : public PvGeRevolvedSurface
{
public:
    /// The size of the base along the reference axis.
    double radius() const { return m_radius; }
    double minorToMajorRatio() const { return radiusRatio(); }

    /// Positive for a cone that widens along its axis, 0 for a cylinder.
    double halfAngle() const;
    /// The cosine for X and the sine for Y.
    const PvGeVector2d& halfAngleCosSin() const { return m_halfAngle; }
    /// A cylinder has none.
    std::optional<PvGePoint3d> apex() const;

    bool isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol = {}) const final;

protected:
    /// Reports InvalidInput for a cosine of 0.
    PvGeConicalSurface(const PvGeVector2d& halfAngleCosSin, double minorRadius, double majorRadius,
                       const PvGePoint3d& origin, const PvGeVector3d& axis, const PvGeVector3d& refAxis,
                       const PvGeSurfaceEnvelope& envelope);

private:
    ProfileSample profileAt(double height) const final;
    double profileParamOf(const PvGePoint2d& point) const final;
    /// How much the radius grows for each unit of height.
    virtual double slope() const { return m_halfAngle.y / m_halfAngle.x; }

    PvGeVector2d m_halfAngle;
    double m_radius;
};

class PvGeCylinder final : public PvGeConicalSurface
{
public:
    PvGeCylinder(double radius, const PvGePoint3d& origin, const PvGeVector3d& axis, const PvGeVector3d& refAxis,
                 const PvGeInterval& height = {}, const PvGeInterval& angles = kFullTurn)
        : PvGeConicalSurface({1, 0}, radius, radius, origin, axis, refAxis, {height, angles})
    {}

    PvGeEntityKind type() const override { return PvGeEntityKind::kCylinder; }
    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGeCylinder>(*this); }
};

class PvGeEllipCylinder final : public PvGeConicalSurface
{
public:
    PvGeEllipCylinder(double minorRadius, double majorRadius, const PvGePoint3d& origin, const PvGeVector3d& axis,
                      const PvGeVector3d& majorAxis, const PvGeInterval& height = {},
                      const PvGeInterval& angles = kFullTurn)
        : PvGeConicalSurface({1, 0}, minorRadius, majorRadius, origin, axis, majorAxis, {height, angles})
    {}

    PvGeEntityKind type() const override { return PvGeEntityKind::kEllipCylinder; }
    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGeEllipCylinder>(*this); }
};

class PvGeCone final : public PvGeConicalSurface
{
public:
    PvGeCone(double cosine, double sine, const PvGePoint3d& origin, double radius, const PvGeVector3d& axis,
             const PvGeVector3d& refAxis, const PvGeInterval& height = {}, const PvGeInterval& angles = kFullTurn)
        : PvGeConicalSurface({cosine, sine}, radius, radius, origin, axis, refAxis, {height, angles})
    {}

    PvGeEntityKind type() const override { return PvGeEntityKind::kCone; }
    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGeCone>(*this); }
};

/// Unlike that of a circular cone, the sign of the cosine does not move its apex.
class PvGeEllipCone final : public PvGeConicalSurface
{
public:
    PvGeEllipCone(double cosine, double sine, const PvGePoint3d& origin, double minorRadius, double majorRadius,
                  const PvGeVector3d& axis, const PvGeVector3d& majorAxis, const PvGeInterval& height = {},
                  const PvGeInterval& angles = kFullTurn)
        : PvGeConicalSurface({cosine, sine}, minorRadius, majorRadius, origin, axis, majorAxis, {height, angles})
    {}

    PvGeEntityKind type() const override { return PvGeEntityKind::kEllipCone; }
    std::unique_ptr<PvGeEntity3d> copy() const override { return std::make_unique<PvGeEllipCone>(*this); }

private:
    double slope() const override { return halfAngleCosSin().y / std::abs(halfAngleCosSin().x); }
};
