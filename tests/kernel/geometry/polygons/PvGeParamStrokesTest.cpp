#include "kernel/geometry/polygons/PvGeParamStrokes.h"

#include <gtest/gtest.h>

namespace {

using enum PvGeParamDirection;

/// 4 by 2 with a hole of 2 by 1 in its middle: area 6. The corners are numbered 0 to 3, then 4 to 7 in the hole.
const PvArray<PvGeRing> kFrame = {{{0, 0}, {4, 0}, {4, 2}, {0, 2}}, {{1, .5}, {3, .5}, {3, 1.5}, {1, 1.5}}};

double totalLength(const PvArray<PvGeParamStroke>& strokes)
{
    double length = 0;
    for (const PvGeParamStroke& stroke : strokes)
        length += stroke.start.distanceTo(stroke.end);
    return length;
}

void expectStrokes(const PvArray<PvGeParamStroke>& strokes, std::span<const PvGeParamStroke> expected)
{
    ASSERT_EQ(strokes.size(), expected.size());
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        EXPECT_TRUE(strokes[i].start.isEqualTo(expected[i].start) && strokes[i].end.isEqualTo(expected[i].end)) << i;
        EXPECT_EQ(strokes[i].startEdge, expected[i].startEdge) << i;
        EXPECT_EQ(strokes[i].endEdge, expected[i].endEdge) << i;
    }
}

} // namespace

TEST(PvGeParamStrokes, LinesOfEitherDirectionCoverTheAreaAtTheirSpacing)
{
    for (const PvGeParamDirection direction : {ConstantU, ConstantV}) {
        for (const double step : {.5, .25, -.1, .01}) {
            PvArray<PvGeParamStroke> strokes;
            ASSERT_EQ(pvgeGenerateParamStrokes(kFrame, PvGeEqualStepHatchStrokes{step / 2 + 100 * step, step},
                                               direction, 1000, strokes),
                      PvResult::Ok);
            EXPECT_NEAR(totalLength(strokes) * std::abs(step), 6, 1e-9) << step;
        }
    }
}

TEST(PvGeParamStrokes, StrokesRunByValueThenAlongTheLineAndKnowTheirEdges)
{
    PvArray<PvGeParamStroke> strokes;
    ASSERT_EQ(pvgeGenerateParamStrokes(kFrame, PvGeEqualStepHatchStrokes{.5, 1}, ConstantU, 10, strokes), PvResult::Ok);
    const PvGeParamStroke expectedU[] = {
        {{.5, 0}, {.5, 2}, 0, 2},    {{1.5, 0}, {1.5, .5}, 0, 4},  {{1.5, 1.5}, {1.5, 2}, 6, 2},
        {{2.5, 0}, {2.5, .5}, 0, 4}, {{2.5, 1.5}, {2.5, 2}, 6, 2}, {{3.5, 0}, {3.5, 2}, 0, 2},
    };
    expectStrokes(strokes, expectedU);

    ASSERT_EQ(pvgeGenerateParamStrokes(kFrame, PvGeNonEqualStepHatchStrokes{{1, .25, 1, 7}}, ConstantV, 10, strokes),
              PvResult::Ok);
    const PvGeParamStroke expectedV[] = {{{0, .25}, {4, .25}, 3, 1}, {{0, 1}, {1, 1}, 3, 7}, {{3, 1}, {4, 1}, 5, 1}};
    expectStrokes(strokes, expectedV);
}

TEST(PvGeParamStrokes, RefusesFamiliesThatCannotBeDrawn)
{
    PvArray<PvGeParamStroke> strokes{{}};
    const std::pair<PvGeEqualStepHatchStrokes, PvResult> cases[] = {
        {{0, 0}, PvResult::InvalidInput},
        {{NAN, 1}, PvResult::InvalidInput},
        {{0, INFINITY}, PvResult::InvalidInput},
        {{0, 1e-9}, PvResult::HatchIsTooDense},
        {{1e300, 1e-300}, PvResult::HatchIsTooDense},
    };
    for (const auto& [family, result] : cases) {
        EXPECT_EQ(pvgeGenerateParamStrokes(kFrame, family, ConstantU, 1000, strokes), result) << family.step;
        EXPECT_TRUE(strokes.empty());
    }
    EXPECT_EQ(pvgeGenerateParamStrokes(kFrame, PvGeNonEqualStepHatchStrokes{{1, NAN}}, ConstantV, 10, strokes),
              PvResult::InvalidInput);
    EXPECT_EQ(pvgeGenerateParamStrokes(kFrame, PvGeNonEqualStepHatchStrokes{{1, 2, 3}}, ConstantV, 2, strokes),
              PvResult::HatchIsTooDense);
    EXPECT_EQ(pvgeGenerateParamStrokes({}, PvGeEqualStepHatchStrokes{0, 1}, ConstantV, 2, strokes), PvResult::Ok);
    EXPECT_TRUE(strokes.empty());
}
