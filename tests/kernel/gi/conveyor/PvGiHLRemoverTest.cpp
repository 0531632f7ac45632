#include "kernel/gi/conveyor/PvGiHLRemover.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/SimplifiedGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

using Points = std::vector<PvGePoint3d>;

/// The corners of a cube of side 2 about the origin, numbered by their bits: 1 for x, 2 for y, 4 for z.
PvGePoint3d cubeCorner(int bits)
{
    return {bits & 1 ? 1.0 : -1.0, bits & 2 ? 1.0 : -1.0, bits & 4 ? 1.0 : -1.0};
}

/// Its six faces, each turning counter-clockwise seen from outside.
const std::vector<std::int32_t> kCubeFaces{4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                                           4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};

class PvGiHLRemoverTest : public testing::Test
{
protected:
    PvGiHLRemoverTest()
    {
        draw.setGiContext(&context);
        draw.mode = PvGiRenderMode::HiddenLine;
        draw.setFillType(PvGiFillType::Always);
        remover.setDrawContext(&draw);
        remover.setDeviation(PvGiDeviationTable{0.5, 0.5, 0.5, 0.5, 0.5});
        remover.addSourceNode(entry);
        remover.setDestGeometry(output);
        remover.enable(true);
    }

    PvGiConveyorGeometry& in() { return entry.destGeometry(); }

    void triangle(const PvGePoint3d& a, const PvGePoint3d& b, const PvGePoint3d& c)
    {
        const PvGePoint3d corners[] = {a, b, c};
        const std::int32_t faces[] = {3, 0, 1, 2};
        // Edges are not wanted here: only the face hides.
        draw.setFillType(PvGiFillType::Always);
        remover.shellProc({.vertices = corners, .faceList = faces, .edgeData = &kNoEdges});
    }

    /// The pieces that came out, each a two-point polyline.
    std::vector<Points> pieces() const
    {
        std::vector<Points> result;
        for (const RecordedPrimitive& primitive : output.primitives) {
            EXPECT_EQ(primitive.kind, RecordedPrimitive::Kind::Polyline);
            result.push_back(primitive.points);
        }
        return result;
    }

    static const PvGiEdgeAttributes kNoEdges;

    TestContext context;
    SimplifiedGeometry::Vectorizer draw;
    PvGiHLRemover remover;
    PvGiConveyorOutput entry;
    RecordingGeometry output;
};

const PvGiVisibility kInvisible[] = {PvGiVisibility::Invisible, PvGiVisibility::Invisible, PvGiVisibility::Invisible};
const PvGiEdgeAttributes PvGiHLRemoverTest::kNoEdges{.visibility = kInvisible};

MATCHER_P2(RunsFrom, from, to, "")
{
    return arg.size() == 2 && arg[0].isEqualTo(from, PvGeTolerance(1e-9)) && arg[1].isEqualTo(to, PvGeTolerance(1e-9));
}

TEST_F(PvGiHLRemoverTest, PassesEverythingOnWhileDisabledAndSwallowsWhileEnabled)
{
    const Points line{{0, 0, 0}, {1, 0, 0}};
    remover.enable(false);
    in().polylineProc(line);
    EXPECT_EQ(output.primitives.size(), 1u);
    remover.enable(true);
    in().polylineProc(line);
    EXPECT_EQ(output.primitives.size(), 1u);
    remover.process();
    EXPECT_EQ(output.primitives.size(), 2u);
}

TEST_F(PvGiHLRemoverTest, WithoutTrianglesEverySegmentComesOutWhole)
{
    in().polylineProc(Points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    remover.process();
    EXPECT_THAT(pieces(), testing::ElementsAre(RunsFrom(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0)),
                                               RunsFrom(PvGePoint3d(1, 0, 0), PvGePoint3d(1, 1, 0))));
}

struct SegmentCase {
    const char* name;
    PvGePoint3d from;
    PvGePoint3d to;
    /// The visible pieces, in order.
    std::vector<std::pair<PvGePoint3d, PvGePoint3d>> visible;
};

/// Against a triangle at depth 1 whose outline reaches from x = -2 to 4 at y = 0.
const SegmentCase kSegmentCases[] = {
    {"wholly behind", {-1, 0, 0}, {1, 0, 0}, {}},
    {"wholly in front", {-1, 0, 2}, {1, 0, 2}, {{{-1, 0, 2}, {1, 0, 2}}}},
    {"behind but longer", {-3, 0, 0}, {5, 0, 0}, {{{-3, 0, 0}, {-2, 0, 0}}, {{4, 0, 0}, {5, 0, 0}}}},
    {"through the plane", {-1, 0, 0}, {1, 0, 2}, {{{0, 0, 1}, {1, 0, 2}}}},
    {"on its edge at its depth", {-2, -2, 1}, {2, -2, 1}, {{{-2, -2, 1}, {2, -2, 1}}}},
    {"on it at its depth", {-1, 0, 1}, {1, 0, 1}, {{{-1, 0, 1}, {1, 0, 1}}}},
    {"end-on behind", {0, 0, -1}, {0, 0, 0}, {}},
    {"end-on reaching out in front", {0, 0, 0}, {0, 0, 3}, {{{0, 0, 0}, {0, 0, 3}}}},
};

TEST_F(PvGiHLRemoverTest, CutsAwayWhatATriangleCovers)
{
    for (const bool inverted : {false, true}) {
        for (const SegmentCase& c : kSegmentCases) {
            SCOPED_TRACE(testing::Message() << c.name << (inverted ? ", z inverted" : ""));
            output.primitives.clear();
            // With z inverted the same scene, mirrored in depth, must look the same.
            const double sign = inverted ? -1.0 : 1.0;
            const auto flip = [&](PvGePoint3d p) { return PvGePoint3d(p.x, p.y, sign * p.z); };
            remover.setInvertZ(inverted);
            triangle(flip({-2, -2, 1}), flip({6, -2, 1}), flip({-2, 6, 1}));
            in().polylineProc(Points{flip(c.from), flip(c.to)});
            remover.process();

            std::vector<testing::Matcher<Points>> expected;
            for (const auto& [from, to] : c.visible)
                expected.push_back(RunsFrom(flip(from), flip(to)));
            EXPECT_THAT(pieces(), testing::ElementsAreArray(expected));
        }
    }
}

TEST_F(PvGiHLRemoverTest, PiecesBetweenCoversComeOutInOrderAndTouchingCoversMerge)
{
    // Two triangles in front of the segment, one covering 1 to 2, the next 2 to 3, and one covering 4 to 5.
    triangle({1, -1, 1}, {2, -1, 1}, {1, 1, 1});
    triangle({2, -1, 1}, {2, 1, 1}, {1, 1, 1});
    triangle({2, -1, 1}, {3, 1, 1}, {2, 1, 1});
    triangle({2, -1, 1}, {3, -1, 1}, {3, 1, 1});
    triangle({4, -1, 1}, {5, -1, 1}, {5, 1, 1});
    triangle({4, -1, 1}, {5, 1, 1}, {4, 1, 1});
    in().polylineProc(Points{{0, 0, 0}, {6, 0, 0}});
    remover.process();
    EXPECT_THAT(pieces(), testing::ElementsAre(RunsFrom(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0)),
                                               RunsFrom(PvGePoint3d(3, 0, 0), PvGePoint3d(4, 0, 0)),
                                               RunsFrom(PvGePoint3d(5, 0, 0), PvGePoint3d(6, 0, 0))));
}

/// A point, as a point entity or a line shorter than a pixel draws, comes out as the point where nothing covers it.
TEST_F(PvGiHLRemoverTest, APointComesOutWhereNothingCoversIt)
{
    // Against a triangle at depth 1 whose outline reaches from x = -2 to 4 at y = 0.
    triangle({-2, -2, 1}, {6, -2, 1}, {-2, 6, 1});
    const PvGePoint3d kPoints[] = {{0, 0, 0}, {0, 0, 2}, {5, 0, 0}};
    for (const PvGePoint3d& point : kPoints)
        in().polylineProc(std::span(&point, 1));
    remover.process();
    EXPECT_THAT(pieces(), testing::ElementsAre(Points{kPoints[1]}, Points{kPoints[2]}));
}

/// As a flat drawing lies in the hidden-line mode: every depth is 0.
TEST_F(PvGiHLRemoverTest, ALineOnAFaceOfAFlatSceneStaysVisible)
{
    triangle({-2, -2, 0}, {6, -2, 0}, {-2, 6, 0});
    in().polylineProc(Points{{-1, 0, 0}, {1, 0, 0}});
    remover.process();
    EXPECT_EQ(pieces().size(), 1u);
}

/// A mask hides a line in its plane that was drawn before it, as where nothing is drawn in depth, and a line drawn
/// after it there shows over it; a face that is not a mask hides neither. Of a line in front of it, a mask hides
/// nothing.
TEST_F(PvGiHLRemoverTest, AMaskHidesWhatItsPlaneDrewBeforeIt)
{
    const struct {
        const char* name;
        bool isMask;
        bool isLineFirst;
        double lineDepth;
        bool isHidden;
    } cases[] = {
        {"a mask after the line", true, true, 0, true},
        {"a mask before the line", true, false, 0, false},
        {"a face after the line", false, true, 0, false},
        {"a mask after a line in front of it", true, true, 0.5, false},
    };
    for (const auto& [name, isMask, isLineFirst, lineDepth, isHidden] : cases) {
        SCOPED_TRACE(name);
        output.primitives.clear();
        const auto line = [&, lineDepth = lineDepth] {
            draw.subEntityTraits().setDrawFlags({});
            in().polylineProc(Points{{-1, 0, lineDepth}, {1, 0, lineDepth}});
        };
        const auto face = [&, isMask = isMask] {
            draw.subEntityTraits().setDrawFlags(isMask ? PvGiDrawFlags(PvGiDrawFlag::Mask) : PvGiDrawFlags());
            triangle({-2, -2, 0}, {6, -2, 0}, {-2, 6, 0});
        };
        if (isLineFirst) {
            line();
            face();
        } else {
            face();
            line();
        }
        remover.process();
        EXPECT_EQ(pieces().size(), isHidden ? 0u : 1u);
    }
}

TEST_F(PvGiHLRemoverTest, ATriangleSeenEdgeOnHidesNothing)
{
    triangle({-2, 0.5, -1}, {2, 0.5, 3}, {2, 0.5, -1});
    in().polylineProc(Points{{-1, 0.5, 0}, {1, 0.5, 0}});
    remover.process();
    EXPECT_EQ(pieces().size(), 1u);
}

/// Seen along z, a line at a slant that runs along a side of a face is hidden by the depths at the face's other two
/// sides, where it meets them: where it would cross the side that it runs along is lost to rounding. The face lies at
/// depth 1 on one side of the line, along which its side reaches from 1 to 3 of the line's 4; or it stands edge on to
/// the eye along the line, from depth -1 to 3, and hides nothing. The line turns by every hundredth of a radian.
TEST_F(PvGiHLRemoverTest, ALineAlongASideOfAFaceIsHiddenByTheDepthsAtItsOtherSides)
{
    struct Case {
        const char* name;
        /// Where the face's corners lie along the line, and how far off it to its left, in lengths of a step along it.
        std::array<std::array<double, 3>, 3> face;
        double depth;
        /// The visible pieces, as shares of the line.
        std::vector<std::pair<double, double>> visible;
    };
    const Case cases[] = {
        {"in front of the face", {{{1, 0, 1}, {3, 0, 1}, {2, 1, 1}}}, 2, {{0, 1}}},
        {"behind the face", {{{1, 0, 1}, {3, 0, 1}, {2, 1, 1}}}, 0, {{0, 0.25}, {0.75, 1}}},
        {"in the plane of a face seen edge on", {{{0.5, 0, -1}, {2, 0, 3}, {3.5, 0, -1}}}, 0, {{0, 1}}},
    };
    constexpr int kTurns = 314;
    for (const Case& c : cases) {
        for (int turn = 1; turn <= kTurns; ++turn) {
            for (const double step : {1.7, 0.37}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", turned by " << turn << " hundredths, steps of " << step);
                const PvGeVector3d along(step * std::cos(turn / 100.0), step * std::sin(turn / 100.0), 0);
                const PvGeVector3d left(-along.y, along.x, 0);
                const auto at = [&](double steps, double off, double depth) {
                    return PvGePoint3d(0.1, 0.2, depth) + along * steps + left * off;
                };
                output.primitives.clear();
                triangle(at(c.face[0][0], c.face[0][1], c.face[0][2]), at(c.face[1][0], c.face[1][1], c.face[1][2]),
                         at(c.face[2][0], c.face[2][1], c.face[2][2]));
                const PvGePoint3d from = at(0, 0, c.depth), to = at(4, 0, c.depth);
                in().polylineProc(Points{from, to});
                remover.process();
                std::vector<testing::Matcher<Points>> expected;
                for (const auto& [begin, end] : c.visible)
                    expected.push_back(RunsFrom(from + (to - from) * begin, from + (to - from) * end));
                ASSERT_THAT(pieces(), testing::ElementsAreArray(expected));
            }
        }
    }
}

/// A face that arrives while faces hide nothing, as one seen through does, leaves the line behind it whole; one that
/// arrives after they hide again cuts it.
TEST_F(PvGiHLRemoverTest, AFaceSeenThroughHidesNothing)
{
    remover.setFacesHide(false);
    triangle({-2, -2, 1}, {6, -2, 1}, {-2, 6, 1});
    remover.setFacesHide(true);
    in().polylineProc(Points{{-1, 0, 0}, {1, 0, 0}});
    remover.process();
    EXPECT_THAT(pieces(), testing::ElementsAre(RunsFrom(PvGePoint3d(-1, 0, 0), PvGePoint3d(1, 0, 0))));

    triangle({-2, -2, 1}, {6, -2, 1}, {-2, 6, 1});
    in().polylineProc(Points{{-1, 0, 0}, {1, 0, 0}});
    remover.process();
    EXPECT_EQ(pieces().size(), 1u) << "hidden by the opaque face";
}

TEST_F(PvGiHLRemoverTest, WithoutADestinationTheResultsKeepVisibleAndHiddenPieces)
{
    remover.setDestGeometry(PvGiEmptyGeometry::instance());
    remover.setKeepHidden(true);
    triangle({-2, -2, 1}, {6, -2, 1}, {-2, 6, 1});
    in().polylineProc(Points{{-3, 0, 0}, {1, 0, 0}});
    remover.process();

    ASSERT_EQ(remover.results().size(), 1u);
    const PvGiHLRemover::PolylineRecord& record = remover.results().front();
    EXPECT_THAT(Points(record.visible.begin(), record.visible.end()),
                RunsFrom(PvGePoint3d(-3, 0, 0), PvGePoint3d(-2, 0, 0)));
    EXPECT_THAT(Points(record.points.begin(), record.points.end()),
                RunsFrom(PvGePoint3d(-2, 0, 0), PvGePoint3d(1, 0, 0)));
    remover.clearResults();
    EXPECT_TRUE(remover.results().empty());
}

TEST_F(PvGiHLRemoverTest, PiecesKeepTheColourAndLineweightTheyWereDrawnWith)
{
    output.setContext(&draw);
    draw.subEntityTraits().setColor(1);
    draw.subEntityTraits().setLineWeight(PvLineWeight::W050);
    in().polylineProc(Points{{0, 0, 0}, {1, 0, 0}});
    draw.subEntityTraits().setColor(3);
    draw.subEntityTraits().setLineWeight(PvLineWeight::W100);
    in().polylineProc(Points{{0, 1, 0}, {1, 1, 0}});
    remover.process();

    ASSERT_EQ(output.primitives.size(), 2u);
    EXPECT_EQ(output.primitives[0].traits.color, PvCmEntityColor::fromIndex(1));
    EXPECT_EQ(output.primitives[0].traits.lineWeight, PvLineWeight::W050);
    EXPECT_EQ(output.primitives[1].traits.color, PvCmEntityColor::fromIndex(3));
    EXPECT_EQ(output.primitives[1].traits.lineWeight, PvLineWeight::W100);
    EXPECT_EQ(output.primitives[1].traits.fillType, PvGiFillType::Never);
}

/// Seen from (1, 1, 1), a cube shows the three edges at its nearest corner and the six of its outline; the three at
/// the farthest corner lie behind its faces. So does a cube a trillionth or a trillion units a side, whose depths a
/// tolerance of fixed size would swamp or whose faces a fixed width would take for faces seen edge on.
TEST_F(PvGiHLRemoverTest, ABoxSeenFromACornerLosesExactlyItsThreeHiddenEdges)
{
    const PvGeVector3d toViewer = PvGeVector3d(1, 1, 1).normal();
    const PvGeVector3d right = PvGeVector3d::kZAxis.crossProduct(toViewer).normal();
    const PvGeVector3d up = toViewer.crossProduct(right);
    PvGeMatrix3d toView;
    toView.setCoordSystem(PvGePoint3d::kOrigin, right, up, toViewer);
    toView = toView.inverse();

    for (const double scale : {1.0, 1e-12, 1e12}) {
        SCOPED_TRACE(testing::Message() << "a side of " << 2 * scale);
        output.primitives.clear();
        // What comes out of a run is drawn unfilled.
        draw.setFillType(PvGiFillType::Always);
        std::vector<PvGePoint3d> corners;
        for (int bits = 0; bits < 8; ++bits)
            corners.push_back(toView * (PvGePoint3d::kOrigin + cubeCorner(bits).asVector() * scale));
        // The faces and their edges, as a device is given a solid's shell in the hidden-line mode.
        in().shellProc({.vertices = corners, .faceList = kCubeFaces});
        remover.process();

        // Each piece lies on one of the 12 edges; sum what is seen of each.
        const double tolerance = 1e-9 * scale;
        std::map<std::pair<int, int>, double> seen;
        for (const Points& piece : pieces()) {
            bool found = false;
            for (int a = 0; a < 8 && !found; ++a) {
                for (const int axis : {1, 2, 4}) {
                    const int b = a | axis;
                    if (b == a)
                        continue;
                    const PvGeVector3d along = (corners[std::size_t(b)] - corners[std::size_t(a)]) / (2 * scale);
                    const auto offEdge = [&](const PvGePoint3d& p) {
                        return (p - corners[std::size_t(a)]).crossProduct(along).length() > tolerance;
                    };
                    if (offEdge(piece[0]) || offEdge(piece[1]))
                        continue;
                    seen[{a, b}] += piece[0].distanceTo(piece[1]);
                    found = true;
                    break;
                }
            }
            EXPECT_TRUE(found) << "a piece off every edge";
        }

        // The farthest corner is 0, at (-1, -1, -1).
        std::set<std::pair<int, int>> visible;
        for (const auto& [edge, length] : seen) {
            // Both faces at an edge draw it: a visible edge is seen twice over.
            EXPECT_NEAR(length, 4.0 * scale, 4 * tolerance) << edge.first << "-" << edge.second;
            visible.insert(edge);
        }
        EXPECT_EQ(visible.size(), 9u);
        for (const std::pair<int, int>& hidden : {std::pair(0, 1), std::pair(0, 2), std::pair(0, 4)})
            EXPECT_EQ(visible.count(hidden), 0u) << hidden.first << "-" << hidden.second;
    }
}

} // namespace
