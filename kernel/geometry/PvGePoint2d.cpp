#include "kernel/geometry/PvGePoint2d.h"

#include "kernel/geometry/PvGeMatrix2d.h"

PvGePoint2d& PvGePoint2d::transformBy(const PvGeMatrix2d& matrix)
{
    return *this = matrix * *this;
}

PvGePoint2d& PvGePoint2d::rotateBy(double angle, const PvGePoint2d& center)
{
    return *this = center + (*this - center).rotateBy(angle);
}
