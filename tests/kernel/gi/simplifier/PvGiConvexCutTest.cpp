// Convex pieces cut so that no two cover a place twice, as a translucent polyline's overlapping segments are.

#include "kernel/gi/simplifier/PvGiConvexCut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Points = std::vector<PvGePoint3d>;
const PvGeVector3d kNormal = PvGeVector3d::kZAxis;

/// A rectangle turning anticlockwise, or clockwise where `clockwise`.
Points rectangle(double left, double bottom, double right, double top, bool clockwise = false)
{
    Points corners{{left, bottom, 0}, {right, bottom, 0}, {right, top, 0}, {left, top, 0}};
    if (clockwise)
        std::swap(corners[1], corners[3]);
    return corners;
}

double areaOf(const PvGiConvexPiece& piece)
{
    double area = 0.0;
    const Points& c = piece.corners;
    for (std::size_t i = 1; i + 1 < c.size(); ++i)
        area += (c[i] - c[0]).crossProduct(c[i + 1] - c[0]).z / 2.0;
    return std::abs(area);
}

/// Whether the point lies strictly inside the convex piece, whose edges of a rounding's length the edges beside them
/// bound.
bool holds(const PvGiConvexPiece& piece, const PvGePoint3d& point)
{
    int sign = 0;
    for (std::size_t i = 0; i < piece.corners.size(); ++i) {
        const PvGePoint3d& from = piece.corners[i];
        const PvGePoint3d& to = piece.corners[(i + 1) % piece.corners.size()];
        if ((to - from).length() < 1e-9)
            continue;
        const double side = (to - from).crossProduct(point - from).z;
        if (std::abs(side) < 1e-12)
            return false;
        if (sign == 0)
            sign = side > 0 ? 1 : -1;
        else if ((side > 0 ? 1 : -1) != sign)
            return false;
    }
    return true;
}

/// What is left of a piece once another is cut away covers what the piece alone covers, once, and none of the other;
/// the cut runs along the other's edges, which hide; pieces that only touch, or of which one is not convex or has no
/// area, leave the piece whole.
TEST(PvGiConvexCut, LeavesWhatLiesOutsideTheOtherOnce)
{
    const struct {
        const char* name;
        Points piece;
        Points other;
        bool isCut;
        double leftArea;
    } kCases[] = {
        {"overlapping at a corner", rectangle(0, 0, 4, 4), rectangle(2, 2, 6, 6), true, 12},
        {"turning the other way", rectangle(0, 0, 4, 4), rectangle(2, 2, 6, 6, true), true, 12},
        {"across its middle", rectangle(0, 0, 8, 2), rectangle(3, -1, 5, 3), true, 12},
        {"a triangle over a side", rectangle(0, 0, 4, 4), {{2, 3, 0}, {5, 1, 0}, {5, 5, 0}}, true, 16 - 31.0 / 12},
        {"within the other", rectangle(1, 1, 2, 2), rectangle(0, 0, 4, 4), true, 0},
        {"along an edge", rectangle(0, 0, 4, 4), rectangle(4, 0, 8, 4), false, 16},
        {"at a corner", rectangle(0, 0, 4, 4), rectangle(4, 4, 8, 8), false, 16},
        {"apart", rectangle(0, 0, 4, 4), rectangle(10, 10, 12, 12), false, 16},
        {"other without area", rectangle(0, 0, 4, 4), {{1, 1, 0}, {3, 3, 0}, {2, 2, 0}}, false, 16},
        {"other with a corner a rounding from another",
         rectangle(0, 0, 4, 4),
         {{2, 2, 0}, {6, 2, 0}, {6, 6, 0}, {2, 6, 0}, {2 + 1e-13, 6 + 1e-13, 0}},
         true,
         12},
        {"other not convex", rectangle(0, 0, 4, 4), {{1, 1, 0}, {6, 1, 0}, {2, 2, 0}, {1, 6, 0}}, false, 16},
    };
    for (const auto& [name, corners, otherCorners, isCut, leftArea] : kCases) {
        SCOPED_TRACE(name);
        const PvGiConvexPiece piece = PvGiConvexPiece::of(corners);
        const PvGiConvexPiece other = PvGiConvexPiece::of(otherCorners);
        std::vector<PvGiConvexPiece> left;
        EXPECT_EQ(pvGiCutAway(piece, other, kNormal, left), isCut);
        if (!isCut) {
            EXPECT_TRUE(left.empty());
            continue;
        }
        double area = 0.0;
        for (const PvGiConvexPiece& part : left)
            area += areaOf(part);
        EXPECT_NEAR(area, leftArea, 1e-9);
        // Points on a fine grid: in the piece and not the other, each in one part; else in none.
        for (double x = -0.95; x < 8; x += 0.1) {
            for (double y = -0.95; y < 8; y += 0.1) {
                const PvGePoint3d point(x, y, 0);
                int holding = 0;
                for (const PvGiConvexPiece& part : left)
                    holding += holds(part, point);
                EXPECT_EQ(holding, holds(piece, point) && !holds(other, point) ? 1 : 0) << x << ", " << y;
            }
        }
        // An edge along the other lies inside the two together.
        for (const PvGiConvexPiece& part : left) {
            ASSERT_EQ(part.edges.size(), part.corners.size());
            for (std::size_t i = 0; i < part.corners.size(); ++i) {
                const PvGePoint3d middle =
                    part.corners[i] + (part.corners[(i + 1) % part.corners.size()] - part.corners[i]) / 2;
                const bool onThePiecesEdge = !holds(piece, middle);
                EXPECT_EQ(part.edges[i], onThePiecesEdge ? PvGiVisibility::Visible : PvGiVisibility::Invisible)
                    << "edge " << i;
            }
        }
    }
}

/// Pieces that meet along an edge take each other's corners that lie within it, and a corner a rounding away from
/// another becomes that one; an edge that the other side meets hides.
TEST(PvGiConvexCut, PiecesMeetCornerToCornerAlongTheirEdges)
{
    std::vector<PvGiConvexPiece> pieces{PvGiConvexPiece::of(rectangle(0, 0, 4, 4))};
    const std::vector<PvGiConvexPiece> others{PvGiConvexPiece::of(rectangle(4, 1, 6, 3)),
                                              PvGiConvexPiece::of(rectangle(1e-9, 4, 2, 6))};
    std::vector<PvGePoint3d> corners;
    for (const PvGiConvexPiece& other : others)
        corners.insert(corners.end(), other.corners.begin(), other.corners.end());
    EXPECT_TRUE(pvGiAddCornersOnEdges(pieces, corners));
    pvGiHideSharedEdges(pieces, others);
    const Points expected{{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {4, 3, 0}, {4, 4, 0}, {2, 4, 0}, {1e-9, 4, 0}};
    ASSERT_EQ(pieces.front().corners.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(pieces.front().corners[i].x, expected[i].x) << i;
        EXPECT_EQ(pieces.front().corners[i].y, expected[i].y) << i;
    }
    using enum PvGiVisibility;
    const std::vector<PvGiVisibility> edges{Visible, Visible, Invisible, Visible, Visible, Invisible, Visible};
    EXPECT_EQ(pieces.front().edges, edges);
    std::vector<PvGiConvexPiece> apart{PvGiConvexPiece::of(rectangle(10, 10, 12, 12))};
    EXPECT_FALSE(pvGiAddCornersOnEdges(apart, corners));
}

} // namespace
