/// An ellipse or elliptical arc in the plane.
#pragma once

#include "kernel/geometry/curves/PvGeEllipArc.h"

class PvGeCircArc2d;

/// It turns from its major axis towards its minor one, so the side of the minor axis decides its sense.
class PvGeEllipArc2d final : public PvGeEllipArc<PvGeSpace2d>
{
public:
    /// The unit circle.
    PvGeEllipArc2d() = default;
    /// As the `set` of the same arguments.
    PvGeEllipArc2d(const PvGePoint2d& center, const PvGeVector2d& majorAxis, const PvGeVector2d& minorAxis,
                   double majorRadius, double minorRadius, double startAng = 0, double endAng = kPvTwoPi);
    explicit PvGeEllipArc2d(const PvGeCircArc2d& arc);

    bool isClockWise() const { return majorAxis().crossProduct(minorAxis()) < 0; }

    PvGeEntityKind type() const override { return PvGeEntityKind::kEllipArc2d; }
    std::unique_ptr<PvGeEntity2d> copy() const override;
    /// The axes come out perpendicular, which is the only form that drawings can store.
    PvGeEllipArc2d& transformBy(const PvGeMatrix2d& matrix) override;
};
