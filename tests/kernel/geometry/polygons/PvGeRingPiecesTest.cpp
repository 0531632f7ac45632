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

TEST(PvGeRingPieces, ASpiralWhoseTurnsEveryCutCrossesIsTooTangledToCut)
{
    // Each line through the middle crosses two edges for each of the 2,500 turns.
    const PvGeRing spiral = squareSpiralRing(2'500);
    const Cut cut = cutRing(spiral, 1024, 4 * spiral.size());
    EXPECT_FALSE(cut.pieces);
}

} // namespace
