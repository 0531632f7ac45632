#include "kernel/geometry/PvGeMatrix2d.h"

#include "kernel/geometry/PvGeError.h"

#include <algorithm>

namespace {

/// The matrix with these axes that leaves `center` where it is.
PvGeMatrix2d about(const PvGePoint2d& center, const PvGeVector2d& x, const PvGeVector2d& y)
{
    return PvGeMatrix2d::coordSystem(center - (x * center.x + y * center.y), x, y);
}

} // namespace

PvGeMatrix2d PvGeMatrix2d::rotation(double angle, const PvGePoint2d& center)
{
    const PvGeVector2d x = PvGeVector2d::fromAngle(angle);
    return about(center, x, x.perpVector());
}

PvGeMatrix2d PvGeMatrix2d::scaling(double factor, const PvGePoint2d& center)
{
    return about(center, {factor, 0}, {0, factor});
}

PvGeMatrix2d PvGeMatrix2d::mirroring(const PvGePoint2d& point, const PvGeVector2d& direction)
{
    const PvGeVector2d n = direction.normal().perpVector();
    return about(point, PvGeVector2d::kXAxis - n * (2 * n.x), PvGeVector2d::kYAxis - n * (2 * n.y));
}

PvGeMatrix2d PvGeMatrix2d::inverse() const
{
    const double determinant = det();
    if (!(std::abs(determinant) >= kPvTiny)) {
        pvgeReportError(PvResult::DegenerateGeometry);
        return *this;
    }
    const PvGeVector2d x = PvGeVector2d(entry[1][1], -entry[1][0]) / determinant;
    const PvGeVector2d y = PvGeVector2d(-entry[0][1], entry[0][0]) / determinant;
    return coordSystem({}, x, y) * translation(-translation());
}

double PvGeMatrix2d::scale() const
{
    return std::max(getCsXAxis().length(), getCsYAxis().length());
}

bool PvGeMatrix2d::isUniScaledOrtho(const PvGeTolerance& tol) const
{
    return pvEqual(getCsXAxis().length(), getCsYAxis().length(), tol.equalVector * std::max(1.0, scale())) &&
           getCsXAxis().isPerpendicularTo(getCsYAxis(), tol);
}

bool PvGeMatrix2d::isEqualTo(const PvGeMatrix2d& m, const PvGeTolerance& tol) const
{
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (!pvEqual(entry[row][column], m.entry[row][column], tol.equalVector))
                return false;
        }
    }
    return true;
}
