#include "kernel/gs/PvGsEyeSpace.h"

#include <cmath>

namespace {

/// A ten-billionth of the field is far less than a pixel of the largest picture.
constexpr double kSameShareOfField = 1e-10;

} // namespace

double pvGsSameLengthInField(double fieldSize)
{
    return kSameShareOfField * std::abs(fieldSize);
}

bool pvGsIsSameEyeSpace(const PvGeMatrix3d& a, const PvGeMatrix3d& b, double fieldSize)
{
    constexpr int kSize = 4, kOrigin = 3;
    for (int row = 0; row < kSize; ++row) {
        for (int column = 0; column < kSize; ++column) {
            if (column == kOrigin && row != kOrigin)
                continue;
            if (!pvEqual(a(row, column), b(row, column)))
                return false;
        }
    }
    return a.translation().isEqualTo(b.translation(), PvGeTolerance(pvGsSameLengthInField(fieldSize)));
}
