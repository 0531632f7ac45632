#include "kernel/geometry/curves/PvGeEllipArc2d.h"

#include "kernel/geometry/curves/PvGeCircArc2d.h"

PvGeEllipArc2d::PvGeEllipArc2d(const PvGePoint2d& center, const PvGeVector2d& majorAxis, const PvGeVector2d& minorAxis,
                               double majorRadius, double minorRadius, double startAng, double endAng)
{
    set(center, majorAxis, minorAxis, majorRadius, minorRadius, startAng, endAng);
}

PvGeEllipArc2d::PvGeEllipArc2d(const PvGeCircArc2d& arc)
{
    const PvGeVector2d left = arc.refVec().perpVector();
    set(arc.center(), arc.refVec(), arc.isClockWise() ? -left : left, arc.radius(), arc.radius(), arc.startAng(),
        arc.endAng());
}

std::unique_ptr<PvGeEntity2d> PvGeEllipArc2d::copy() const
{
    return std::make_unique<PvGeEllipArc2d>(*this);
}

PvGeEllipArc2d& PvGeEllipArc2d::transformBy(const PvGeMatrix2d& matrix)
{
    PvGeEllipArc::transformBy(matrix);
    // An ellipse that the matrix has flattened has no principal axes, but still holds the right points.
    if (!majorAxis().isPerpendicularTo(minorAxis()))
        tryOrthogonalizeAxes();
    return *this;
}
