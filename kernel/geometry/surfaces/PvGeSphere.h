/// A sphere, or a patch of one between latitudes and longitudes.
#pragma once

#include "kernel/geometry/curves/PvGeIntersections.h"
#include "kernel/geometry/surfaces/PvGeRevolvedSurface.h"

class PvGeLinearEnt3d;

/// Parameter u is the latitude and v the longitude. A negative radius makes the normal point inward.
class PvGeSphere final : public PvGeRevolvedSurface
{
public:
    static constexpr PvGeInterval kPoleToPole{-kPvHalfPi, kPvHalfPi};

    explicit PvGeSphere(double radius = 1, const PvGePoint3d& center = {},
                        const PvGeVector3d& northAxis = PvGeVector3d::kYAxis,
                        const PvGeVector3d& refAxis = PvGeVector3d::kXAxis, const PvGeInterval& latitudes = kPoleToPole,
                        const PvGeInterval& longitudes = kFullTurn);

    /// Negative when the normal points inward.
    double radius() const { return storedRadius(m_radius) * normalSign(); }
    void setRadius(double radius) { m_radius = takeSign(radius); }

    const PvGeVector3d& northAxis() const { return axis(); }
    PvGePoint3d northPole() const { return center() + axis() * m_radius; }
    PvGePoint3d southPole() const { return center() - axis() * m_radius; }
    bool isClosed() const { return isClosedInV(); }

    /// Of the whole sphere with the whole line of the entity. The point farther along the line comes first.
    PvGeIntersections<PvGePoint3d> intersectWith(const PvGeLinearEnt3d& line, const PvGeTolerance& tol = {}) const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kSphere; }
    std::unique_ptr<PvGeEntity3d> copy() const override;
    /// A sphere equals its reversed copy.
    bool isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol = {}) const override;

private:
    ProfileSample profileAt(double latitude) const override;
    /// Reports InvalidInput for the centre.
    double profileParamOf(const PvGePoint2d& point) const override;

    double m_radius = 1;
};
