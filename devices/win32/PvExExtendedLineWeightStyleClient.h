/// The outline of a wide polyline with the caps and joins of a plot style, as convex pieces that a device fills.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <span>

/// A device derives a client and fills what it is given; the outliner only computes points. Caps and joins that
/// are round come as discs, which the client draws as it can.
class PvExExtendedLineWeightStyleClient
{
public:
    enum class CapStyle : std::int32_t { Butt = 0, Square = 1, Round = 2, Triangle = 3 };
    enum class JoinStyle : std::int32_t { Miter = 0, Bevel = 1, Round = 2, Pointed = 3 };

    PvExExtendedLineWeightStyleClient(double width, JoinStyle joinStyle, CapStyle capStyle);
    virtual ~PvExExtendedLineWeightStyleClient() = default;

    /// False for fewer than two points, or as soon as an output answers false.
    bool generate(std::span<const PvGePoint3d> points);

    double width() const { return m_width; }
    double halfWidth() const { return m_halfWidth; }
    /// The normal of the plane in which the outline lies.
    const PvGeVector3d& normal() const { return m_normal; }
    void setNormal(const PvGeVector3d& unitNormal) { m_normal = unitNormal; }

protected:
    /// A convex piece of 3 or 4 points. False stops the outline.
    virtual bool outputPolygon(std::span<const PvGePoint3d> points) = 0;
    /// A disc of the given radius. False stops the outline.
    virtual bool outputRoundDot(const PvGePoint3d& center, const PvGeVector3d& normal, double radius) = 0;

private:
    /// The unit direction of a difference, projected into the plane; nothing when it has none there.
    std::optional<PvGeVector3d> directionOf(const PvGeVector3d& difference) const;
    std::optional<PvGeVector3d> startDirection(std::span<const PvGePoint3d> points) const;
    std::optional<PvGeVector3d> endDirection(std::span<const PvGePoint3d> points) const;
    PvGeVector3d sideOf(const PvGeVector3d& direction) const { return m_normal.crossProduct(direction); }

    /// `outward` points away from the polyline, along its end.
    bool cap(const PvGePoint3d& end, std::optional<PvGeVector3d> outward);
    bool join(const PvGePoint3d& vertex, const PvGeVector3d& previous, const PvGeVector3d& next);
    bool body(const PvGePoint3d& from, const PvGePoint3d& to, const PvGeVector3d& direction);

    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    double m_width;
    double m_halfWidth;
    CapStyle m_capStyle;
    JoinStyle m_joinStyle;
};
