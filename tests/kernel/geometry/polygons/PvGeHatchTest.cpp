#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/polygons/PvGeHatchBoundary.h"
#include "kernel/geometry/polygons/PvGeHatchStrokes.h"
#include "tests/kernel/geometry/GeometryTesting.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Rings = PvArray<PvGeRing>;

struct Strokes {
    PvResult result;
    PvArray<PvGePoint2d> ends;
    double length = 0;
};

Strokes stroke(const PvHatchPatternLine& line, const Rings& rings, std::size_t limit = 100000)
{
    Strokes strokes{};
    strokes.result =
        pvgeGenerateHatchStrokes({&line, 1}, rings, limit, [&](const PvGePoint2d& a, const PvGePoint2d& b) {
            strokes.ends.insert(strokes.ends.end(), {a, b});
            strokes.length += a.distanceTo(b);
        });
    return strokes;
}

PvGeHatchLoop loopOf(const PvGeRing& ring, PvFlags<PvHatchLoopType> type = {})
{
    PvGeHatchLoop loop{type, {}};
    for (std::size_t i = 0; i < ring.size(); ++i)
        loop.edges.push_back({ring[i], ring[(i + 1) % ring.size()]});
    return loop;
}

const PvHatchPatternLine kUnitLines{0, {0, 0.5}, {0, 1}, {}};

TEST(PvGeHatchStrokes, DashesKeepThePhaseOfTheirBasePointHoweverFarItIs)
{
    const PvArray<PvGePoint2d> expected{{0, 0.5}, {1, 0.5},   {1.5, 0.5}, {1.5, 0.5}, {0, 1.5},
                                        {0, 1.5}, {0.5, 1.5}, {1.5, 1.5}, {2, 1.5},   {2, 1.5}};
    const PvGeVector2d offset(0.5, 1);
    for (const double lines : {0.0, -3.0, 1e9 + 1}) {
        for (const double sign : {1, -1})
            EXPECT_EQ(
                stroke({0, PvGePoint2d(0, 0.5) + offset * lines, offset * sign, {1, -0.5, 0, -0.5}}, {squareRing(0, 2)})
                    .ends,
                expected);
    }
}

TEST(PvGeHatchStrokes, InkIsAreaOverSpacingAtEveryAngle)
{
    // The right angles and the diagonal send lines through corners and along edges.
    for (const double angle : {0.0, kPvPi / 4, kPvHalfPi, 2.0, kPvPi}) {
        const PvGeVector2d offset = PvGeVector2d::fromAngle(angle).perpVector() * 0.01;
        const Rings rings{notchedRing(), squareRing(0.25, 0.75)};
        EXPECT_NEAR(stroke({angle, {}, offset, {}}, rings).length, 675, 0.1) << angle;
        EXPECT_NEAR(stroke({angle, {}, offset, {0.03, -0.02}}, rings).length, 675 * 0.6, 1) << angle;
    }
}

/// Of lines along x a tenth apart from 0.05, one in so many counted from the base point, and those on either side of
/// the ends of each edge that runs along them: a notch whose edges run between the lines, or along one, is met by the
/// lines next to it, and an edge that leans across nine lines takes those next to its ends alone, not the nine.
TEST(PvGeHatchStrokes, ThinnedLinesAreOneInSoManyAndThoseNextToTheCorners)
{
    const PvHatchPatternLine lines{0, {0, 0.05}, {0, 0.1}, {}};
    const PvGeRing notchedAtHalfALine = {{0, 0}, {10, 0}, {10, 4.52}, {5, 4.52}, {5, 10}, {0, 10}};
    const PvGeRing notchedOnALine = {{0, 0}, {10, 0}, {10, 4.55}, {5, 4.55}, {5, 10}, {0, 10}};
    const PvGeRing leaningTop = {{0, 0}, {10, 0}, {10, 9.1}, {0, 10}};
    const auto every = [](std::size_t kept, std::initializer_list<double> more) {
        std::vector<double> levels;
        for (double line = 0; line < 100; line += static_cast<double>(kept))
            levels.push_back(0.05 + line * 0.1);
        levels.insert(levels.end(), more);
        std::ranges::sort(levels);
        return levels;
    };
    const struct {
        const char* name;
        PvGeRing ring;
        std::size_t keptEvery;
        std::vector<double> levels;
    } cases[] = {
        {"every line", squareRing(0, 10), 1, every(1, {})},
        {"one in ten, and the last", squareRing(0, 10), 10, every(10, {9.95})},
        {"one in ten of a notched square", notchedAtHalfALine, 10, every(10, {4.45, 4.55, 9.95})},
        {"one in ten of a square notched along a line", notchedOnALine, 10, every(10, {4.45, 4.55, 4.65, 9.95})},
        {"one in ten of a square whose top leans", leaningTop, 10, every(10, {9.15, 9.95})},
    };
    for (const auto& [name, ring, keptEvery, levels] : cases) {
        std::vector<double> stroked;
        const std::size_t kept[] = {keptEvery};
        ASSERT_EQ(pvgeGenerateThinnedHatchStrokes({&lines, 1}, kept, Rings{ring}, 100000,
                                                  [&](const PvGePoint2d& a, const PvGePoint2d&) {
                                                      if (stroked.empty() || std::abs(stroked.back() - a.y) > 1e-9)
                                                          stroked.push_back(a.y);
                                                  }),
                  PvResult::Ok)
            << name;
        ASSERT_EQ(stroked.size(), levels.size()) << name;
        for (std::size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR(stroked[i], levels[i], 1e-9) << name << ", line " << i;
    }
}

/// The length of the part of a segment inside a box.
double lengthIn(const PvGeExtents2d& box, const PvGePoint2d& a, const PvGePoint2d& b)
{
    double from = 0, to = 1;
    const PvGeVector2d run = b - a;
    const auto clip = [&](double rate, double at, double low, double high) {
        if (rate == 0) {
            if (at < low || at > high)
                to = -1;
            return;
        }
        const double t0 = (low - at) / rate, t1 = (high - at) / rate;
        from = std::max(from, std::min(t0, t1));
        to = std::min(to, std::max(t0, t1));
    };
    clip(run.x, a.x, box.minPoint().x, box.maxPoint().x);
    clip(run.y, a.y, box.minPoint().y, box.maxPoint().y);
    return to > from ? (to - from) * run.length() : 0;
}

TEST(PvGeHatchStrokes, AWindowHoldsTheWholePatternsStrokesThatReachIntoItAlone)
{
    // Dashed lines at an angle, far more of them than the limit; windows inside the square and across its corner,
    // where the strokes stop at the square's edge. Each stroke is the whole pattern's, to its last bit.
    const PvHatchPatternLine line{0.5, {0.25, 0.125}, {-0.3, 0.4}, {0.5, -0.25, 0, -0.25}};
    const Rings square{squareRing(0, 1000)};
    constexpr std::size_t kLimit = 20000;
    using Stroke = std::pair<PvGePoint2d, PvGePoint2d>;
    const auto before = [](const Stroke& a, const Stroke& b) {
        return std::tie(a.first.x, a.first.y, a.second.x, a.second.y) <
               std::tie(b.first.x, b.first.y, b.second.x, b.second.y);
    };
    std::vector<Stroke> all;
    ASSERT_EQ(pvgeGenerateHatchStrokes({&line, 1}, square, 10'000'000,
                                       [&](const PvGePoint2d& a, const PvGePoint2d& b) { all.emplace_back(a, b); }),
              PvResult::Ok);
    ASSERT_GT(all.size(), kLimit);
    std::ranges::sort(all, before);
    for (const PvGeExtents2d window : {PvGeExtents2d({400, 500}, {410, 506}), PvGeExtents2d({995, -3}, {1004, 4})}) {
        std::vector<Stroke> shown;
        const PvResult result = pvgeGenerateHatchStrokesInWindow(
            {&line, 1}, {}, square, window, kLimit,
            [&](const PvGePoint2d& a, const PvGePoint2d& b) { shown.emplace_back(a, b); });
        EXPECT_EQ(result, PvResult::Ok);
        std::ranges::sort(shown, before);
        EXPECT_TRUE(std::ranges::includes(all, shown, before));
        const auto reaches = [&](const Stroke& stroke) { return lengthIn(window, stroke.first, stroke.second) > 0; };
        EXPECT_GT(std::ranges::count_if(shown, reaches), 0);
        EXPECT_EQ(std::ranges::count_if(shown, reaches), std::ranges::count_if(all, reaches));
    }
    // The whole pattern is still too many.
    EXPECT_EQ(pvgeGenerateHatchStrokes({&line, 1}, square, kLimit, [](const PvGePoint2d&, const PvGePoint2d&) {}),
              PvResult::ExtendedError);
}

/// Numbered, a window gets the same strokes, each with its place among the whole pattern's strokes, of every family and
/// with lines thinned out; the whole pattern is walked within the limit and answers as making it does.
TEST(PvGeHatchStrokes, AWindowsStrokesAreNumberedAsAmongTheWholePatterns)
{
    const PvHatchPatternLine lines[] = {{0.5, {0.25, 0.125}, {-0.3, 0.4}, {0.5, -0.25, 0, -0.25}},
                                        {2.0, {0.1, 0.2}, {0.35, 0.2}, {}}};
    const Rings rings{squareRing(0, 100), squareRing(40, 60)};
    using Stroke = std::pair<PvGePoint2d, PvGePoint2d>;
    for (const std::vector<std::size_t>& keptEvery : {std::vector<std::size_t>{}, std::vector<std::size_t>{3, 2}}) {
        SCOPED_TRACE(keptEvery.empty() ? "every line" : "thinned");
        std::vector<Stroke> all;
        ASSERT_EQ(pvgeGenerateThinnedHatchStrokes(
                      lines, keptEvery, rings, 1'000'000,
                      [&](const PvGePoint2d& a, const PvGePoint2d& b) { all.emplace_back(a, b); }),
                  PvResult::Ok);
        // Inside, across the island's corner, and across the square's.
        for (const PvGeExtents2d window : {PvGeExtents2d({20, 30}, {24, 33}), PvGeExtents2d({57, 57}, {63, 62}),
                                           PvGeExtents2d({98, -2}, {103, 3})}) {
            std::vector<Stroke> shown;
            ASSERT_EQ(pvgeGenerateHatchStrokesInWindow(
                          lines, keptEvery, rings, window, 1'000'000,
                          [&](const PvGePoint2d& a, const PvGePoint2d& b) { shown.emplace_back(a, b); }),
                      PvResult::Ok);
            std::vector<Stroke> numbered;
            ASSERT_EQ(pvgeGenerateNumberedHatchStrokesInWindow(
                          lines, keptEvery, rings, window, 1'000'000,
                          [&](const PvGePoint2d& a, const PvGePoint2d& b, std::size_t number) {
                              ASSERT_LT(number, all.size());
                              EXPECT_EQ(all[number], Stroke(a, b)) << "stroke " << number;
                              numbered.emplace_back(a, b);
                          }),
                      PvResult::Ok);
            EXPECT_FALSE(numbered.empty());
            EXPECT_EQ(numbered, shown);
        }
        // One stroke fewer than the whole pattern's is too few, however few the window shows.
        EXPECT_EQ(pvgeGenerateNumberedHatchStrokesInWindow(lines, keptEvery, rings, PvGeExtents2d({20, 30}, {24, 33}),
                                                           all.size() - 1,
                                                           [](const PvGePoint2d&, const PvGePoint2d&, std::size_t) {}),
                  PvResult::ExtendedError);
        EXPECT_EQ(pvgeGenerateNumberedHatchStrokesInWindow(lines, keptEvery, rings, PvGeExtents2d({20, 30}, {24, 33}),
                                                           all.size(),
                                                           [](const PvGePoint2d&, const PvGePoint2d&, std::size_t) {}),
                  PvResult::Ok);
    }
}

TEST(PvGeHatchStrokes, HostilePatternsEndPromptly)
{
    using enum PvResult;
    const struct {
        PvHatchPatternLine line;
        std::size_t limit;
        PvResult result;
        std::size_t strokes;
    } cases[] = {
        {kUnitLines, 10, Ok, 10},
        {kUnitLines, 9, HatchIsTooDense, 0},
        {{0, {}, {0, 0}, {}}, 100, HatchIsTooDense, 0},
        {{0, {}, {1, 0}, {}}, 100, HatchIsTooDense, 0},
        {{NAN, {}, {0, 1}, {}}, 100, InvalidInput, 0},
        {{0, {}, {0, 1}, {1e-300, -1e-300}}, 100, ExtendedError, 100},
        {{0, {}, {0, 1}, {-1e-300}}, 100, Ok, 0},
        {{0, {}, {0, 1}, {0, 0}}, 100, Ok, 10},
        {{0, {0, 1e300}, {1e300, 1}, {}}, 100, Ok, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        const Strokes strokes = stroke(c.line, {squareRing(0, 10)}, c.limit);
        EXPECT_EQ(strokes.result, c.result);
        EXPECT_EQ(strokes.ends.size(), 2 * c.strokes);
    }
}

TEST(PvGeHatchBoundary, TheStyleDecidesWhichIslandsCount)
{
    using enum PvHatchLoopType;
    const PvGeHatchLoop loops[] = {loopOf(squareRing(4, 6)), loopOf(squareRing(0, 10)), loopOf(squareRing(2, 8)),
                                   loopOf(squareRing(0, 10), kDuplicate),
                                   loopOf(squareRing(2.2, 3), {kTextbox, kTextIsland})};
    for (const auto& [style, area] :
         {std::pair(PvHatchStyle::kNormal, 68), {PvHatchStyle::kOuter, 64}, {PvHatchStyle::kIgnore, 100}})
        EXPECT_DOUBLE_EQ(stroke(kUnitLines, pvgeHatchRings(loops, style)).length, area);
}

TEST(PvGeHatchBoundary, ShuffledReversedAndGappedEdgesMakeOneRing)
{
    const PvGeHatchLoop loop{{}, {{{0, 0}, {4, 0}}, {{0, 4}, {4, 4}}, {{0, 0.6}, {0, 4}}, {{4, 0}, {4, 4}}}};
    const Rings rings = pvgeHatchRings({&loop, 1}, PvHatchStyle::kNormal);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_DOUBLE_EQ(stroke(kUnitLines, rings).length, 16);
}

/// The edges of a comb of 10,000 teeth in random order, a third of them reversed and every tenth cut short.
PvGeHatchLoop shuffledComb()
{
    PvGeHatchLoop loop = loopOf(combRing(10'000, false));
    std::mt19937 random(7);
    std::shuffle(loop.edges.begin(), loop.edges.end(), random);
    for (std::size_t i = 0; i < loop.edges.size(); ++i) {
        PvGeEdge2d& edge = loop.edges[i];
        if (i % 3 == 0)
            std::swap(edge.start, edge.end);
        if (i % 10 == 0)
            edge.end = pvLerp(edge.start, edge.end, 0.999);
    }
    return loop;
}

/// Each loose end is joined to the nearest of all the others, however far off in the list it lies, and however the
/// ends are spread: with a triangle a trillion units off, a grid over all the ends would hold the whole comb in one
/// cell, and search all of it for each end.
TEST(PvGeHatchBoundary, TensOfThousandsOfShuffledEdgesMakeOneRing)
{
    const PvGeRing comb = combRing(10'000, false);
    PvGeHatchLoop farApart = shuffledComb();
    const PvGeHatchLoop far = loopOf({{1e12, 1e12}, {1e12 + 1, 1e12}, {1e12, 1e12 + 1}});
    farApart.edges.insert(farApart.edges.begin() + 5'000, far.edges.begin(), far.edges.end());
    for (const PvGeHatchLoop& loop : {shuffledComb(), farApart}) {
        const Rings rings = pvgeHatchRings({&loop, 1}, PvHatchStyle::kNormal);
        ASSERT_EQ(rings.size(), loop.edges.size() > comb.size() ? 2u : 1u);
        EXPECT_GE(rings[0].size(), comb.size());
        EXPECT_NEAR(std::abs(pvgeSignedArea(rings[0])), std::abs(pvgeSignedArea(comb)),
                    1e-6 * std::abs(pvgeSignedArea(comb)));
    }
}

} // namespace
