/// The base of the surfaces that go round an axis: spheres, cylinders, cones and tori.
#pragma once

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/surfaces/PvGeSurface.h"

/// Parameter u runs along the profile; v is the angle about the axis, counter-clockwise from the reference axis.
/// The ranges are stored and reported, but restrict neither evaluation nor inversion.
class PvGeRevolvedSurface : public PvGeSurface
{
public:
    static constexpr PvGeInterval kFullTurn{-kPvPi, kPvPi};

    const PvGePoint3d& center() const { return m_center; }
    const PvGeVector3d& axis() const { return m_axis; }
    const PvGeVector3d& refAxis() const { return m_refAxis; }

    void setRangeInU(const PvGeInterval& range) { m_envelope.u = range; }
    void setRangeInV(const PvGeInterval& range) { m_envelope.v = range; }

    /// Whether the normal points away from the axis, or from the middle of the sphere or tube.
    bool hasOutwardNormal() const { return m_facesOutward != isNormalReversed(); }
    void setNormalOutward(bool outward) { m_facesOutward = outward != isNormalReversed(); }

    PvGePoint3d evalPoint(const PvGePoint2d& param) const final { return evaluate(param).point; }
    /// Gives no derivatives.
    PvGeSurfaceSample evaluate(const PvGePoint2d& param, int derivativeOrder = 0) const final;
    /// The parameters of the nearest point of the profile, in the point's half plane or, where the profile crosses the
    /// axis, in the one opposite. The angle v lies in (-π, π], and is 0 on the axis. Elliptical sections are first
    /// stretched across the reference axis into circles, as an ellipse places a point: a point on the surface gets its
    /// own parameters, and one off it those of where it is stretched to, which need not be its nearest point.
    PvGePoint2d paramOf(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const final;
    PvGeSurfaceEnvelope getEnvelope() const final { return m_envelope; }
    bool isClosedInU(const PvGeTolerance& = {}) const override { return false; }
    bool isClosedInV(const PvGeTolerance& = {}) const final { return m_envelope.v.length() >= kPvTwoPi; }

protected:
    /// A place in the half plane that turns about the axis, with the distance from the axis for X and the height for Y.
    struct ProfileSample {
        PvGePoint2d point;
        PvGeVector2d outward;
    };

    /// Normalises the axes, and reports InvalidInput for one of zero length. The caller makes them perpendicular.
    /// `radiusRatio` squeezes the surface across the reference axis, which makes its sections ellipses.
    PvGeRevolvedSurface(const PvGePoint3d& center, const PvGeVector3d& axis, const PvGeVector3d& refAxis,
                        const PvGeSurfaceEnvelope& envelope, double radiusRatio = 1);

    virtual ProfileSample profileAt(double u) const = 0;
    virtual double profileParamOf(const PvGePoint2d& point) const = 0;
    /// Whether the profile passes to the far side of the axis, where it makes part of the surface of the half plane
    /// opposite.
    virtual bool profileCrossesAxis() const { return false; }

    double radiusRatio() const { return m_radiusRatio; }
    /// Keeps the size of a radius, and takes its sign for the side of the normal: negative is inward.
    double takeSign(double radius);
    /// The radius with the sign that takeSign took, whether the normal was reversed since or not.
    double storedRadius(double size) const { return m_facesOutward ? size : -size; }
    /// Whether the kind, the frame and the ranges are the same.
    bool isPlacedLike(const PvGeEntity3d& other, const PvGeTolerance& tol) const;

private:
    PvGeVector3d sideAxis() const { return m_axis.crossProduct(m_refAxis); }

    PvGePoint3d m_center;
    PvGeVector3d m_axis;
    PvGeVector3d m_refAxis;
    PvGeSurfaceEnvelope m_envelope;
    double m_radiusRatio;
    bool m_facesOutward = true;
};
