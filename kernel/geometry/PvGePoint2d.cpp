#include "kernel/geometry/PvGePoint2d.h"

#include "kernel/geometry/PvGeMatrix2d.h"

#include <algorithm>
#include <cmath>

PvGePoint2d& PvGePoint2d::transformBy(const PvGeMatrix2d& matrix)
{
    return *this = matrix * *this;
}

PvGePoint2d& PvGePoint2d::rotateBy(double angle, const PvGePoint2d& center)
{
    return *this = center + (*this - center).rotateBy(angle);
}

bool PvGePoint2d::coincidesInItsDigits(const PvGePoint2d& p) const
{
    const double magnitude = std::max({std::abs(x), std::abs(y), std::abs(p.x), std::abs(p.y)});
    // By length, not in squares: those of points apart by 1e-170 or less, and of their tolerance, are none.
    return (*this - p).length() <= pvRoundingTolerance(magnitude);
}
