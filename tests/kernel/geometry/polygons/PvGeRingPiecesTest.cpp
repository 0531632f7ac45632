#include "kernel/geometry/polygons/PvGeRingPieces.h"

#include "tests/kernel/geometry/polygons/SampleRings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

struct Cut {
    PvArray<PvGePoint2d> points;
    PvArray<std::int32_t> sources;
    std::optional<std::vector<PvGeRingPieces::Piece>> pieces;
};

Cut cutRing(const PvGeRing& ring, std::size_t mostCorners, std::size_t mostMade)
{
    Cut cut{ring, PvArray<std::int32_t>(ring.size()), std::nullopt};
    std::iota(cut.sources.begin(), cut.sources.end(), 0);
    PvGeRingPieces::Corners corners(ring.size());
    std::iota(corners.begin(), corners.end(), 0);
    cut.pieces = PvGeRingPieces(cut.points, cut.sources).cut({corners}, mostCorners, mostMade);
    return cut;
}

TEST(PvGeRingPieces, ACombIsCutBetweenItsTeeth)
{
    // Each cut between two teeth crosses one tooth and the back of the comb: two points for each cut, and one more
    // piece.
    for (const bool upright : {false, true}) {
        SCOPED_TRACE(upright);
        const PvGeRing comb = combRing(10'000, upright);
        const Cut cut = cutRing(comb, 1024, comb.size());
        ASSERT_TRUE(cut.pieces);
        const std::size_t made = cut.points.size() - comb.size();
        EXPECT_EQ(made, 2 * (cut.pieces->size() - 1));
        std::size_t corners = 0;
        for (const PvGeRingPieces::Piece& piece : *cut.pieces) {
            for (const PvGeRingPieces::Corners& ring : piece) {
                EXPECT_LE(ring.size(), 1024u);
                corners += ring.size();
            }
        }
        EXPECT_EQ(corners, comb.size() + 2 * made);
        // Each point of a cut takes the nearer end of the edge that it cuts.
        for (std::size_t point = comb.size(); point < cut.points.size(); ++point) {
            const PvGePoint2d& made = cut.points[point];
            const std::size_t source = static_cast<std::size_t>(cut.sources[point]);
            const bool isNearer =
                std::ranges::any_of(std::array{source + comb.size() - 1, source + 1}, [&](std::size_t end) {
                    const PvGePoint2d& other = comb[end % comb.size()];
                    const double along = made.distanceTo(comb[source]) + made.distanceTo(other);
                    return std::abs(along - comb[source].distanceTo(other)) < 1e-9 * along &&
                           made.distanceTo(comb[source]) <= made.distanceTo(other);
                });
            EXPECT_TRUE(isNearer) << point;
        }
    }
}

TEST(PvGeRingPieces, CutsPassAsFarFromCornersAsTheyMay)
{
    // Islands of 2 at every 3 units in a square: a cut through the middle of islands, at 3 k + 1, is a unit from the
    // nearest corners along its axis, where one between them would be half a unit from them and leave slivers half
    // as thin.
    constexpr int kSide = 60;
    PvGeRingPieces::Piece rings;
    PvArray<PvGePoint2d> points;
    const auto addRing = [&](std::initializer_list<PvGePoint2d> corners) {
        PvGeRingPieces::Corners& ring = rings.emplace_back();
        for (const PvGePoint2d& corner : corners) {
            ring.push_back(static_cast<std::int32_t>(points.size()));
            points.push_back(corner);
        }
    };
    addRing({{-1, -1}, {3 * kSide + 1, -1}, {3 * kSide + 1, 3 * kSide + 1}, {-1, 3 * kSide + 1}});
    for (int x = 0; x < kSide; ++x) {
        for (int y = 0; y < kSide; ++y) {
            const double left = 3 * x, bottom = 3 * y;
            addRing({{left, bottom}, {left + 2, bottom}, {left + 2, bottom + 2}, {left, bottom + 2}});
        }
    }
    const std::size_t corners = points.size();
    PvArray<std::int32_t> sources(corners);
    std::iota(sources.begin(), sources.end(), 0);
    ASSERT_TRUE(PvGeRingPieces(points, sources).cut(rings, 1024, corners));
    ASSERT_GT(points.size(), corners);
    const auto isThroughIslands = [](double level) { return std::fmod(level, 3.0) == 1.0; };
    for (std::size_t point = corners; point < points.size(); ++point)
        EXPECT_TRUE(isThroughIslands(points[point].x) || isThroughIslands(points[point].y))
            << points[point].x << ' ' << points[point].y;
}

TEST(PvGeRingPieces, ASpiralWhoseTurnsEveryCutCrossesIsTooTangledToCut)
{
    // Each line through the middle crosses two edges for each of the 2,500 turns.
    const PvGeRing spiral = squareSpiralRing(2'500);
    const Cut cut = cutRing(spiral, 1024, 4 * spiral.size());
    EXPECT_FALSE(cut.pieces);
}

} // namespace
