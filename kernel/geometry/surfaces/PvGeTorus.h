/// A torus: a circle, the tube, turned about an axis in its plane.
#pragma once

#include "kernel/geometry/surfaces/PvGeRevolvedSurface.h"

/// Parameter u is the angle round the tube, from its outermost point towards the axis' tip. A negative minor radius
/// makes the normal point into the tube.
class PvGeTorus final : public PvGeRevolvedSurface
{
public:
    PvGeTorus(double majorRadius, double minorRadius, const PvGePoint3d& center, const PvGeVector3d& axis);
    PvGeTorus(double majorRadius, double minorRadius, const PvGePoint3d& center, const PvGeVector3d& axis,
              const PvGeVector3d& refAxis, const PvGeInterval& tubeAngles = kFullTurn,
              const PvGeInterval& axisAngles = kFullTurn);

    /// From the axis to the middle of the tube; negative when that lies beyond the axis.
    double majorRadius() const { return m_majorRadius; }
    /// Negative when the normal points inward.
    double minorRadius() const { return storedRadius(m_minorRadius) * normalSign(); }

    /// The shape of a lemon.
    bool tubeCrossesAxisInside() const { return m_majorRadius < 0 && m_minorRadius + kPvEpsilon > -m_majorRadius; }
    /// The shape of an apple.
    bool tubeCrossesAxisOutside() const { return 0 < m_majorRadius && m_majorRadius < m_minorRadius; }
    bool tubeTouchesAxis() const { return pvEqual(std::abs(m_majorRadius), m_minorRadius); }
    /// The shape of a ring.
    bool tubeClearsAxis() const { return m_minorRadius + kPvEpsilon < std::abs(m_majorRadius); }

    PvGeEntityKind type() const override { return PvGeEntityKind::kTorus; }
    std::unique_ptr<PvGeEntity3d> copy() const override;
    bool isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol = {}) const override;
    bool isClosedInU(const PvGeTolerance& = {}) const override { return getEnvelope().u.length() >= kPvTwoPi; }

private:
    ProfileSample profileAt(double tubeAngle) const override;
    double profileParamOf(const PvGePoint2d& point) const override;
    bool profileCrossesAxis() const override { return !tubeClearsAxis(); }

    double m_majorRadius;
    double m_minorRadius;
};
