#include "kernel/geometry/PvGeAccurateSum.h"

#include <cmath>
#include <cstddef>

namespace {

/// A sum and its rounding error, exactly: `sum + error` is `a + b` (Knuth).
struct ExactSum {
    double sum;
    double error;
};

ExactSum exactSum(double a, double b)
{
    const double sum = a + b;
    const double bPart = sum - a;
    return {sum, (a - (sum - bPart)) + (b - bPart)};
}

} // namespace

double pvGeAccurateDot(std::span<const double> a, std::span<const double> b, double c)
{
    double sum = c;
    double errors = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double product = a[i] * b[i];
        // fma gives the product's rounding error exactly.
        const double productError = std::fma(a[i], b[i], -product);
        const ExactSum added = exactSum(sum, product);
        sum = added.sum;
        errors += added.error + productError;
    }
    // Beyond the numbers the roundings are none: an infinity less itself is NaN.
    return std::isfinite(sum) ? sum + errors : sum;
}

PvGeVector3d pvGeMoveAlong(PvGePoint3d& point, const PvGeVector3d& direction, double length)
{
    PvGeVector3d rest;
    for (int axis = 0; axis < 3; ++axis) {
        const double step = direction[axis] * length;
        const ExactSum moved = exactSum(point[axis], step);
        point[axis] = moved.sum;
        rest[axis] = std::isfinite(moved.sum) ? moved.error + std::fma(direction[axis], length, -step) : 0.0;
    }
    return rest;
}

PvGeVector3d pvGeAccurateOffset(const PvGeMatrix3d& matrix, const PvGePoint3d& point, const PvGePoint3d& from)
{
    const double terms[] = {point.x, point.y, point.z, 1.0, -1.0};
    const auto coordinate = [&](int row, double start) {
        const double factors[] = {matrix(row, 0), matrix(row, 1), matrix(row, 2), matrix(row, 3), start};
        return pvGeAccurateDot(factors, terms);
    };
    return {coordinate(0, from.x), coordinate(1, from.y), coordinate(2, from.z)};
}
