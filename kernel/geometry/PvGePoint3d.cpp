#include "kernel/geometry/PvGePoint3d.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"

#include <algorithm>
#include <cmath>

PvGePoint3d& PvGePoint3d::transformBy(const PvGeMatrix3d& matrix)
{
    return *this = matrix * *this;
}

PvGePoint3d& PvGePoint3d::rotateBy(double angle, const PvGeVector3d& axis, const PvGePoint3d& center)
{
    return *this = center + (*this - center).rotateBy(angle, axis);
}

PvGePoint3d PvGePoint3d::orthoProject(const PvGePlane& plane) const
{
    return plane.closestPointTo(*this);
}

bool PvGePoint3d::coincidesInItsDigits(const PvGePoint3d& p) const
{
    const double magnitude =
        std::max({std::abs(x), std::abs(y), std::abs(z), std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    // By length, not in squares: those of points apart by 1e-170 or less, and of their tolerance, are none.
    return (*this - p).length() <= pvRoundingTolerance(magnitude);
}
