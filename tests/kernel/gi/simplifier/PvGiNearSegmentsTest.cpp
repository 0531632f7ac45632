// Which points lie within a distance of a set of segments, against the distance to each segment.

#include "kernel/gi/simplifier/PvGiNearSegments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

struct Segment {
    PvGePoint3d from, to;
};

/// Points on a grid over the segments' box and a little beyond, each answered as the distance to the nearest segment
/// says, seen along Z.
void expectAnswersAsTheNearestSegment(const std::vector<Segment>& segments, double reach, double stepAcross,
                                      double stepUp)
{
    PvGiNearSegments near(reach);
    double left = segments.front().from.x, right = left, bottom = segments.front().from.y, top = bottom;
    for (const auto& [from, to] : segments) {
        near.add(from, to);
        left = std::min({left, from.x, to.x});
        right = std::max({right, from.x, to.x});
        bottom = std::min({bottom, from.y, to.y});
        top = std::max({top, from.y, to.y});
    }
    int nearCount = 0;
    for (double x = left - 2 * reach; x <= right + 2 * reach; x += stepAcross) {
        for (double y = bottom - 2 * reach; y <= top + 2 * reach; y += stepUp) {
            const PvGePoint3d point(x, y, 7);
            bool isNear = false;
            for (const auto& [from, to] : segments)
                isNear = isNear || pvGiDistanceToSegmentSeenAlongZ(point, from, to) < reach;
            ASSERT_EQ(near.isNear(point), isNear) << x << ", " << y;
            nearCount += isNear ? 1 : 0;
        }
    }
    EXPECT_GT(nearCount, 0);
}

} // namespace

TEST(PvGiNearSegments, AnswersAsTheDistanceToTheNearestSegment)
{
    const struct {
        const char* name;
        std::vector<Segment> segments;
        double reach;
        double stepAcross, stepUp;
    } kCases[] = {
        {"a zigzag", {{{0, 0, 0}, {3, 1, 0}}, {{3, 1, 0}, {3.2, -4, 5}}, {{3.2, -4, 5}, {-1, 2, 0}}}, 0.5, 0.1, 0.1},
        {"a point and a slanting line", {{{1, 1, 0}, {1, 1, 0}}, {{-2, -2, 0}, {5, 3, 0}}}, 0.25, 0.05, 0.05},
        {"far from the origin", {{{1e9, 1e9, 0}, {1e9 + 4, 1e9 + 3, 0}}}, 0.5, 0.1, 0.1},
        // Long enough to pass through more than about a million squares of twice the reach: the squares grow.
        {"longer than a million squares", {{{0, 0, 0}, {3e6, 0.5, 0}}, {{3e6, 0.5, 0}, {3e6, 9, 0}}}, 0.5, 1e4, 0.1},
    };
    for (const auto& [name, segments, reach, stepAcross, stepUp] : kCases) {
        SCOPED_TRACE(name);
        expectAnswersAsTheNearestSegment(segments, reach, stepAcross, stepUp);
    }
}

/// Nothing is near a point that is not finite, nor near segments that are not, nor within a reach of none.
TEST(PvGiNearSegments, FindsNothingWhereNumbersAreNotFinite)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    PvGiNearSegments near(0.5);
    near.add({0, 0, 0}, {1, 0, 0});
    near.add({0, 0, 0}, {kInfinity, 0, 0});
    near.add({-1e308, 0, 0}, {1e308, 5, 0});
    EXPECT_TRUE(near.isNear({0.5, 0.2, 0}));
    EXPECT_FALSE(near.isNear({5, 0, 0}));
    EXPECT_FALSE(near.isNear({std::nan(""), 0, 0}));
    PvGiNearSegments none(0.0);
    none.add({0, 0, 0}, {1, 0, 0});
    EXPECT_FALSE(none.isNear({0.5, 0, 0}));
}

/// A segment a billion units long beside twenty thousand short ones, as the outline of a loop far off beside a fine
/// one, leaves the answers as they were and costs the questions about as much: it grew the squares of all, so that
/// each question beside the short ones looked at thousands of them, and took three hundred times as long.
TEST(PvGiNearSegments, AnswerAsQuicklyBesideALongSegment)
{
    constexpr int kColumns = 200;
    constexpr int kShortSegments = 20000;
    const auto timedAnswers = [&](bool withLongSegment) {
        PvGiNearSegments near(0.5);
        if (withLongSegment)
            near.add({0, -3, 0}, {1e9, -3, 0});
        for (int i = 0; i < kShortSegments; ++i) {
            const double x = (i % kColumns) * 2.0, y = (i / kColumns) * 4.0;
            near.add({x, y, 0}, {x + 0.5, y + 1, 0});
        }
        std::vector<bool> answers;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kShortSegments; ++i) {
            const double x = (i % kColumns) * 2.0, y = (i / kColumns) * 4.0;
            answers.push_back(near.isNear({x + 0.5, y + 0.6, 0}));
            answers.push_back(near.isNear({x + 1.3, y + 2.5, 0}));
        }
        return std::pair(answers, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    const auto [alone, aloneSeconds] = timedAnswers(false);
    const auto [beside, besideSeconds] = timedAnswers(true);
    EXPECT_EQ(beside, alone);
    EXPECT_EQ(std::count(alone.begin(), alone.end(), true), kShortSegments);
    constexpr double kSlack = 10;
    constexpr double kSlackSeconds = 0.5;
    EXPECT_LT(besideSeconds, kSlack * aloneSeconds + kSlackSeconds);
}
