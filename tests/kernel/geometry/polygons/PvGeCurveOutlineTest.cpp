#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/curves/PvGeSegmentChain2d.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"

#include <gtest/gtest.h>

namespace {

TEST(PvGeSegmentChain2d, TheFlagAddsTheClosingSegmentAndSurvivesACopy)
{
    PvGeSegmentChain2d chain;
    chain.vertices() = {{0, 0}, {3, 0}, {3, 4}};
    EXPECT_DOUBLE_EQ(chain.getInterval().length(), 7);
    chain.setClosed(true);
    EXPECT_DOUBLE_EQ(pvgeCopy<PvGeCurve2d>(chain)->getInterval().length(), 12);
}

TEST(PvGePlaneFit, CurvesShareAPlaneOnlyWhenAllOfThemLieInIt)
{
    const PvGeCircArc3d circle({0, 2, 0}, PvGeVector3d::kYAxis, 1);
    const PvGeLineSeg3d within({0, 2, 0}, PvGePoint3d(5, 2, 5)), leaving({0, 2, 0}, PvGePoint3d(5, 3, 5));
    using Curves = std::vector<const PvGeCurve3d*>;
    EXPECT_TRUE(pvgeCalculatePlane(Curves{&circle, &within}).value().isCoplanarTo({{0, 2, 0}, PvGeVector3d::kYAxis}));
    EXPECT_FALSE(pvgeCalculatePlane(Curves{&circle, &leaving}));
}

} // namespace
