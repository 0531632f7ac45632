/// Sums and dot products of doubles rounded once, as though their terms were added exactly: the difference of two far
/// points mapped by a matrix keeps the digits of its own size, not those of the distance.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <span>

/// The sum of the products `a[i] * b[i]` and of `c`, within about one rounding of the result and a rounding of the
/// largest term squared (Ogita, Rump and Oishi's Dot2). The spans have one length. Where the plain sum of the products
/// is not finite, that is the answer: an infinity, or NaN where infinities of both signs meet.
double pvGeAccurateDot(std::span<const double> a, std::span<const double> b, double c = 0.0);

/// Moves `point` by `length` along `direction`, and answers what a world point could not hold of the move: the exact
/// sum is the moved point and the answer. Far from the origin, the answer is the rounding of the point there; for a
/// coordinate moved beyond the numbers, none.
PvGeVector3d pvGeMoveAlong(PvGePoint3d& point, const PvGeVector3d& direction, double length);

/// `matrix * point - from`, for an affine matrix, each coordinate computed as one accurate dot product: where the
/// mapped point lies near `from`, far from the origin, the difference keeps its own digits.
PvGeVector3d pvGeAccurateOffset(const PvGeMatrix3d& matrix, const PvGePoint3d& point, const PvGePoint3d& from);
