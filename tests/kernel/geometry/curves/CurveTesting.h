/// Short names and matchers for the tests of curves.
#pragma once

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/curves/PvGeIntersections.h"
#include "tests/kernel/geometry/GeometryTesting.h"
#include "tests/support/ExpectError.h"

#include <vector>

namespace curveTesting {

using P2 = PvGePoint2d;
using P3 = PvGePoint3d;
using V2 = PvGeVector2d;
using V3 = PvGeVector3d;
using Points2 = std::vector<P2>;
using Points3 = std::vector<P3>;

inline constexpr P3 kO;
inline constexpr V3 kX = V3::kXAxis;
inline constexpr V3 kY = V3::kYAxis;
inline constexpr V3 kZ = V3::kZAxis;
inline constexpr double kNear = 1e-9;

template <class Range>
auto listOf(const Range& range)
{
    return std::vector(range.begin(), range.end());
}

} // namespace curveTesting
