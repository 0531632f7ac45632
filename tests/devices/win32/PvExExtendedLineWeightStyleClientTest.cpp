#include "devices/win32/PvExExtendedLineWeightStyleClient.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Cap = PvExExtendedLineWeightStyleClient::CapStyle;
using Join = PvExExtendedLineWeightStyleClient::JoinStyle;

struct Piece {
    std::vector<PvGePoint3d> points;
    bool isDot = false;
};

class RecordingOutliner final : public PvExExtendedLineWeightStyleClient
{
public:
    using PvExExtendedLineWeightStyleClient::PvExExtendedLineWeightStyleClient;

    std::vector<Piece> pieces;

private:
    bool outputPolygon(std::span<const PvGePoint3d> points) override
    {
        pieces.push_back({{points.begin(), points.end()}});
        return true;
    }
    bool outputRoundDot(const PvGePoint3d& center, const PvGeVector3d&, double) override
    {
        pieces.push_back({{center}, true});
        return true;
    }
};

/// Whether the point lies in the union of the pieces, each taken as a convex polygon in the XY plane.
bool isCovered(const std::vector<Piece>& pieces, const PvGePoint3d& point)
{
    for (const Piece& piece : pieces) {
        if (piece.isDot)
            continue;
        bool left = false;
        bool right = false;
        for (std::size_t i = 0; i < piece.points.size(); ++i) {
            const PvGePoint3d& a = piece.points[i];
            const PvGePoint3d& b = piece.points[(i + 1) % piece.points.size()];
            const double side = (b.x - a.x) * (point.y - a.y) - (b.y - a.y) * (point.x - a.x);
            left = left || side > 1e-9;
            right = right || side < -1e-9;
        }
        if (!(left && right))
            return true;
    }
    return false;
}

TEST(WideLineOutline, ATwoPointLineWithButtEndsIsOneBandOfItsWidth)
{
    RecordingOutliner outliner(4.0, Join::Miter, Cap::Butt);
    const std::array points{PvGePoint3d(0, 0, 0), PvGePoint3d(10, 0, 0)};
    ASSERT_TRUE(outliner.generate(points));
    ASSERT_EQ(outliner.pieces.size(), 1U);
    EXPECT_TRUE(isCovered(outliner.pieces, {5, 1.9, 0}));
    EXPECT_FALSE(isCovered(outliner.pieces, {5, 2.1, 0}));
    EXPECT_FALSE(isCovered(outliner.pieces, {-0.1, 0, 0}));
}

/// The outer corner of a turn is where the bodies of a thick line leave a gap; every join must fill it.
TEST(WideLineOutline, JoinsFillTheOuterSideOfEachTurn)
{
    for (const Join join : {Join::Miter, Join::Bevel, Join::Pointed}) {
        for (const double turn : {1.0, -1.0}) {
            RecordingOutliner outliner(2.0, join, Cap::Butt);
            const std::array points{PvGePoint3d(-10, 0, 0), PvGePoint3d(0, 0, 0), PvGePoint3d(0, 10 * turn, 0)};
            ASSERT_TRUE(outliner.generate(points));
            EXPECT_TRUE(isCovered(outliner.pieces, {0.3, -0.3 * turn, 0}))
                << "join " << static_cast<int>(join) << ", turn " << turn;
            if (join == Join::Miter) {
                EXPECT_TRUE(isCovered(outliner.pieces, {0.95, -0.95 * turn, 0}));
            }
        }
    }
}

TEST(WideLineOutline, AClosedSquareIsJoinedAtEveryCorner)
{
    RecordingOutliner outliner(2.0, Join::Bevel, Cap::Round);
    const std::array points{PvGePoint3d(0, 0, 0), PvGePoint3d(10, 0, 0), PvGePoint3d(10, 10, 0), PvGePoint3d(0, 10, 0),
                            PvGePoint3d(0, 0, 0)};
    ASSERT_TRUE(outliner.generate(points));
    EXPECT_EQ(outliner.pieces.size(), 8U);
    EXPECT_TRUE(isCovered(outliner.pieces, {-0.3, -0.3, 0}));
    EXPECT_TRUE(std::none_of(outliner.pieces.begin(), outliner.pieces.end(), [](const Piece& p) { return p.isDot; }));
}

TEST(WideLineOutline, RepeatedPointsAreSkippedWithoutAJoin)
{
    RecordingOutliner outliner(2.0, Join::Round, Cap::Butt);
    const std::array points{PvGePoint3d(0, 0, 0), PvGePoint3d(0, 0, 5), PvGePoint3d(5, 0, 0), PvGePoint3d(5, 0, 0),
                            PvGePoint3d(10, 0, 0)};
    ASSERT_TRUE(outliner.generate(points));
    // Two bodies and the round join between them; the segment along the normal has no direction.
    EXPECT_EQ(outliner.pieces.size(), 3U);
}

TEST(WideLineOutline, CapsReachHalfTheWidthBeyondTheEnds)
{
    RecordingOutliner square(2.0, Join::Miter, Cap::Square);
    const std::array points{PvGePoint3d(0, 0, 0), PvGePoint3d(10, 0, 0)};
    ASSERT_TRUE(square.generate(points));
    EXPECT_TRUE(isCovered(square.pieces, {-0.9, 0.9, 0}));
    EXPECT_FALSE(isCovered(square.pieces, {-1.1, 0, 0}));

    RecordingOutliner round(2.0, Join::Miter, Cap::Round);
    ASSERT_TRUE(round.generate(points));
    EXPECT_EQ(std::count_if(round.pieces.begin(), round.pieces.end(), [](const Piece& p) { return p.isDot; }), 2);
    EXPECT_FALSE(round.generate(std::span(points).first(1)));
}

/// A closed polyline whose points all coincide, as a circle far below a pixel comes out of floats, is a dot of the
/// pen's width in its caps, as a line of no length is, closed or not.
TEST(WideLineOutline, PointsThatAllCoincideEndInTheirCaps)
{
    const PvGePoint3d at(3, 4, 0);
    for (const std::size_t count : {2U, 5U, 33U}) {
        const std::vector<PvGePoint3d> points(count, at);
        RecordingOutliner round(2.0, Join::Miter, Cap::Round);
        ASSERT_TRUE(round.generate(points));
        EXPECT_EQ(round.pieces.size(), 2U) << count << " points";
        EXPECT_TRUE(std::all_of(round.pieces.begin(), round.pieces.end(),
                                [&](const Piece& p) { return p.isDot && p.points.front().isEqualTo(at); }))
            << count << " points";
        RecordingOutliner square(2.0, Join::Miter, Cap::Square);
        ASSERT_TRUE(square.generate(points));
        EXPECT_TRUE(isCovered(square.pieces, {at.x + 0.9, at.y - 0.9, 0})) << count << " points";
    }
}

} // namespace
