// Filled faces narrower than a pixel or about a pixel across, which leave a line where they lie.

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/simplifier/PvGiFaceWidth.h"
#include "tests/kernel/gi/SimplifiedGeometry.h"

#include <cmath>
#include <numeric>

namespace {

using Points = std::vector<PvGePoint3d>;
using FaceList = std::vector<std::int32_t>;
using enum PvGiRenderMode;

/// The corners of a regular polygon of that many sides round the origin, counter-clockwise.
Points regularPolygon(double radius, int sides)
{
    Points corners;
    for (int i = 0; i < sides; ++i)
        corners.emplace_back(radius * std::cos(kPvTwoPi * i / sides), radius * std::sin(kPvTwoPi * i / sides), 0);
    return corners;
}

/// The face list of one loop over the vertices from `first`, or of a hole with a negative count.
FaceList loopOver(std::int32_t first, std::int32_t count, bool hole = false)
{
    FaceList loop{hole ? -count : count};
    loop.resize(std::size_t(count) + 1);
    std::iota(loop.begin() + 1, loop.end(), first);
    return loop;
}

double widthOf(const Points& vertices, const FaceList& faceList)
{
    PvGiFaceWidth width;
    std::size_t at = 0;
    while (at < faceList.size()) {
        const auto count = std::size_t(std::abs(faceList[at]));
        width.addLoop(std::span(faceList).subspan(at + 1, count), vertices);
        at += count + 1;
    }
    return width.width();
}

TEST(PvGiFaceWidth, IsTheShorterSideOfTheRectangleWithTheFacesAreaAndPerimeter)
{
    constexpr int kSides = 360;
    // A regular polygon of n sides and radius r has the area n r² sin(2π / n) / 2 and the perimeter 2 n r sin(π / n);
    // being rounder than a square, it counts as 2 A / (P / 2).
    const auto roundWidth = [](double radius) {
        const double area = kSides * radius * radius * std::sin(kPvTwoPi / kSides) / 2;
        const double perimeter = 2 * kSides * radius * std::sin(kPvPi / kSides);
        return 4 * area / perimeter;
    };
    Points ring = regularPolygon(10, kSides);
    const Points inner = regularPolygon(9.5, kSides);
    ring.insert(ring.end(), inner.begin(), inner.end());
    FaceList ringFaces = loopOver(0, kSides);
    const FaceList hole = loopOver(kSides, kSides, true);
    ringFaces.insert(ringFaces.end(), hole.begin(), hole.end());

    const struct {
        const char* name;
        Points vertices;
        FaceList faceList;
        double width;
        double tolerance;
    } cases[] = {
        {"band", {{0, 0, 0}, {100, 0, 0}, {100, 0.5, 0}, {0, 0.5, 0}}, loopOver(0, 4), 0.5, 1e-12},
        {"band far from the origin",
         {{1e7, 0, 0}, {1e7 + 100, 0, 0}, {1e7 + 100, 1e-4, 0}, {1e7, 1e-4, 0}},
         loopOver(0, 4),
         1e-4,
         1e-12},
        {"square", {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}}, loopOver(0, 4), 3, 1e-12},
        {"disc", regularPolygon(10, kSides), loopOver(0, kSides), roundWidth(10), 1e-9},
        // The rectangle of a ring's area and perimeter is a little wider than the ring.
        {"ring", ring, ringFaces, 0.5, 0.01},
        {"square seen edge-on", {{0, 0, 0}, {3, 0, 0}, {3, 0, 3}, {0, 0, 3}}, loopOver(0, 4), 0, 0},
        // Two triangles of area 1 and the perimeter 4 + 4√2: the shorter root of w² - (P / 2) w + A = 0.
        {"bow tie",
         {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}},
         loopOver(0, 4),
         (2 + 2 * std::sqrt(2.0)) / 2 - std::sqrt(std::pow((2 + 2 * std::sqrt(2.0)) / 2, 2) - 2),
         1e-12},
        {"all corners in one", {{1, 1, 0}, {1, 1, 0}, {1, 1, 5}}, loopOver(0, 3), 0, 0},
    };
    for (const auto& test : cases)
        EXPECT_NEAR(widthOf(test.vertices, test.faceList), test.width, test.tolerance) << test.name;
}

/// A device on which a unit is a pixel, drawing filled faces.
struct PixelDevice : SimplifiedGeometry {
    explicit PixelDevice(PvGiRenderMode mode = Optimized2d, double pixelSize = 1)
        : SimplifiedGeometry(mode, PvGiFillType::Always)
    {
        setPixelSize(pixelSize);
    }

    std::vector<Points> linePoints() const
    {
        std::vector<Points> points;
        for (const Piece& line : lines)
            points.push_back(line.points);
        return points;
    }
};

TEST(PvGiGeometrySimplifier, AFaceNarrowerThanAPixelLeavesItsMiddleLineAndOneAboutAPixelAcrossItsMiddle)
{
    const struct {
        const char* name;
        Points corners;
        std::vector<Points> lines;
    } cases[] = {
        // A band's middle line starts at its end at the first corner, whichever way its loop runs: a mirror reverses
        // the loop and keeps its first corner, and a device steps a line half way between pixels to the side of its
        // start.
        {"band from a long side",
         {{0, 0, 0}, {100, 0, 0}, {100, 0.5, 0}, {0, 0.5, 0}},
         {{{0, 0.25, 0}, {100, 0.25, 0}}}},
        {"band from a long side, the other way round",
         {{0, 0, 0}, {0, 0.5, 0}, {100, 0.5, 0}, {100, 0, 0}},
         {{{0, 0.25, 0}, {100, 0.25, 0}}}},
        {"band from a short side",
         {{100, 0, 0}, {100, 0.5, 0}, {0, 0.5, 0}, {0, 0, 0}},
         {{{100, 0.25, 0}, {0, 0.25, 0}}}},
        {"band from a short side, the other way round",
         {{100, 0, 0}, {0, 0, 0}, {0, 0.5, 0}, {100, 0.5, 0}},
         {{{100, 0.25, 0}, {0, 0.25, 0}}}},
        {"band a pixel wide", {{0, 0, 0}, {100, 0, 0}, {100, 1, 0}, {0, 1, 0}}, {}},
        {"sliver", {{0, 0, 0}, {100, 0.2, 0}, {100, -0.2, 0}}, {{{0, 0, 0}, {100, 0, 0}}}},
        // Of two shortest sides the first counts: from the corner across from it to its middle, a point at their
        // middle.
        {"speck of two shortest sides", {{0, 0, 0}, {0.3, 0.1, 0}, {0.6, 0, 0}}, {{{0.375, 0.025, 0}}}},
        {"sliver a pixel long", {{0, 0, 0}, {1, 0.1, 0}, {1, -0.1, 0}}, {{{0, 0, 0}, {1, 0, 0}}}},
        {"square seen edge-on", {{0, 0, 0}, {3, 0, 0}, {3, 0, 3}, {0, 0, 3}}, {{{0, 0, 1.5}, {3, 0, 1.5}}}},
        {"speck", {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}, {0, 0.5, 0}}, {{{0.25, 0.25, 0}}}},
        // A face about a pixel across may cover no pixel's centre, as a square turned an eighth about a pixel's
        // corner does up to √2 pixels a side: it leaves the point at its middle. One that holds a pixel's square, or
        // a pixel and a half each way, covers one wherever it lies.
        {"square a pixel a side", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}},
        {"square a little wider than a pixel", {{0, 0, 0}, {1.2, 0, 0}, {1.2, 1.2, 0}, {0, 1.2, 0}}, {}},
        {"square a little wider than a pixel, turned an eighth",
         {{0, -0.85, 0}, {0.85, 0, 0}, {0, 0.85, 0}, {-0.85, 0, 0}},
         {{{0, 0, 0}}}},
        {"square a pixel and a half a side", {{0, 0, 0}, {1.5, 0, 0}, {1.5, 1.5, 0}, {0, 1.5, 0}}, {}},
        // The halves of a bow tie are as wide as they are.
        {"bow tie", {{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}, {}},
    };
    for (const auto& test : cases) {
        PixelDevice device;
        device.draw.polygon(test.corners);
        EXPECT_FALSE(device.triangles.empty()) << test.name;
        EXPECT_EQ(device.linePoints(), test.lines) << test.name;
    }
}

/// As the strokes of a small letter do: each triangle of the ring leaves its middle line, which lies within the ring.
TEST(PvGiGeometrySimplifier, ANarrowFaceOfMoreCornersLeavesTheMiddleLinesOfItsTriangles)
{
    constexpr int kSides = 64;
    constexpr double kOuter = 10, kInner = 9.5;
    Points ring = regularPolygon(kOuter, kSides);
    const Points inner = regularPolygon(kInner, kSides);
    ring.insert(ring.end(), inner.begin(), inner.end());
    FaceList faces = loopOver(0, kSides);
    const FaceList hole = loopOver(kSides, kSides, true);
    faces.insert(faces.end(), hole.begin(), hole.end());

    PixelDevice device;
    device.draw.shell({ring, faces});
    ASSERT_EQ(device.lines.size(), device.triangles.size());
    // The inner loop's sides come within r cos(π / n) of the centre.
    const double nearest = kInner * std::cos(kPvPi / kSides);
    for (const auto& line : device.lines) {
        for (const PvGePoint3d& end : line.points) {
            EXPECT_GE(end.asVector().length(), nearest - 1e-9);
            EXPECT_LE(end.asVector().length(), kOuter + 1e-9);
        }
    }
}

/// Its halves are two slivers that meet at the middle of its long sides: each leaves its middle line, within it, and
/// the lines run from one end of the bow tie to the other.
TEST(PvGiGeometrySimplifier, ANarrowBowTieLeavesTheMiddleLinesOfItsHalves)
{
    constexpr double kLength = 100, kHalfWidth = 0.4;
    const Points bowTie{{0, -kHalfWidth, 0}, {kLength, -kHalfWidth, 0}, {0, kHalfWidth, 0}, {kLength, kHalfWidth, 0}};
    PixelDevice device;
    device.draw.polygon(bowTie);
    EXPECT_NEAR(device.filledArea(), kLength * kHalfWidth, 1e-9);
    ASSERT_EQ(device.lines.size(), 2u);
    double left = kLength, right = 0;
    for (const auto& line : device.lines) {
        for (const PvGePoint3d& end : line.points) {
            // Within a half: between its long side and the sides that cross, which reach the middle at its middle.
            const double crossingSide = kHalfWidth * std::abs(end.x - kLength / 2) / (kLength / 2);
            EXPECT_GE(std::abs(end.y), crossingSide - 1e-9) << end.x << ", " << end.y;
            EXPECT_LE(std::abs(end.y), kHalfWidth + 1e-9) << end.x << ", " << end.y;
            left = std::min(left, end.x);
            right = std::max(right, end.x);
        }
    }
    EXPECT_DOUBLE_EQ(left, 0);
    EXPECT_DOUBLE_EQ(right, kLength);
}

TEST(PvGiGeometrySimplifier, ANarrowMeshCellLeavesItsMiddleLine)
{
    const Points grid{{0, 0, 0}, {0, 0.5, 0}, {50, 0, 0}, {50, 0.5, 0}, {50, 10, 0}, {50, 10.5, 0}};
    PixelDevice device;
    device.draw.mesh({3, 2, grid});
    const std::vector<Points> middles{{{0, 0.25, 0}, {50, 0.25, 0}}, {{50, 0.25, 0}, {50, 10.25, 0}}};
    EXPECT_EQ(device.linePoints(), middles);
}

/// A narrow face whose corners carry colours, as a gradient's do, leaves its middle line beneath every face of its
/// shell, in those colours: in pieces that meet end to end, each in the colour at its middle, from the colour of the
/// corner it starts at to the mean of the two at its far end; a speck leaves its point in the colour half way along
/// that line. Both jut out of the shell, as the spikes of a boundary finer than a pixel do, between which no face
/// covers a pixel's middle.
TEST(PvGiGeometrySimplifier, AShadedNarrowFaceLeavesItsMiddleLineInItsCornersColoursBeneathTheFaces)
{
    constexpr double kLength = 40;
    const PvCmEntityColor red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0);
    const Points vertices{{0, 0, 0}, {kLength, 0.2, 0}, {kLength, -0.2, 0}, {50, 0, 0}, {50.3, 0.1, 0}, {50.6, 0, 0}};
    const std::vector<PvCmEntityColor> colors{red, blue, blue, red, green, blue};
    const FaceList faces{3, 0, 1, 2, 3, 3, 4, 5};
    PixelDevice device;
    const PvGiVertexAttributes shades{.trueColors = colors};
    device.draw.shell({.vertices = vertices, .faceList = faces, .vertexData = &shades});
    ASSERT_EQ(device.triangles.size(), 2U);
    ASSERT_GE(device.lines.size(), 3U);
    EXPECT_LT(device.lines.back().order, device.triangles.front().order);
    const std::size_t pieces = device.lines.size() - 1;
    PvGePoint3d reached = vertices[0];
    for (std::size_t i = 0; i < pieces; ++i) {
        const SimplifiedGeometry::Piece& piece = device.lines[i];
        ASSERT_EQ(piece.points.size(), 2U);
        EXPECT_EQ(piece.points[0], reached) << i;
        EXPECT_LE(piece.points[0].distanceTo(piece.points[1]), 4 + 1e-9) << i;
        reached = piece.points[1];
        const double share = (i + 0.5) / static_cast<double>(pieces);
        EXPECT_NEAR(piece.traits.color.red(), 255 * (1 - share), 1) << i;
        EXPECT_NEAR(piece.traits.color.blue(), 255 * share, 1) << i;
    }
    EXPECT_EQ(reached, PvGePoint3d(kLength, 0, 0));
    const SimplifiedGeometry::Piece& speck = device.lines.back();
    EXPECT_EQ(speck.points.size(), 1U);
    EXPECT_EQ(speck.traits.color, PvCmEntityColor(64, 64, 128));
}

// A shaded narrow face far longer than the picture, as one along a gradient's edge is where the view is zoomed far
// into it, leaves its line in as many pieces as show its colours, from corner to corner: a piece for every four pixels
// took the time and memory of its length, and beyond two billion pieces their count overflowed into one piece.
TEST(PvGiGeometrySimplifier, AShadedNarrowFaceFarLongerThanThePictureLeavesItsLineInPiecesThatItsColoursNeed)
{
    constexpr std::size_t kMostPieces = 512;
    const PvCmEntityColor red(255, 0, 0), blue(0, 0, 255);
    for (const double length : {4e6, 1e11}) {
        SCOPED_TRACE(length);
        const Points vertices{{0, 0, 0}, {length, 0.2, 0}, {length, -0.2, 0}};
        const std::vector<PvCmEntityColor> colors{red, blue, blue};
        const FaceList faces{3, 0, 1, 2};
        PixelDevice device;
        const PvGiVertexAttributes shades{.trueColors = colors};
        device.draw.shell({.vertices = vertices, .faceList = faces, .vertexData = &shades});
        ASSERT_GE(device.lines.size(), 2U);
        EXPECT_LE(device.lines.size(), kMostPieces);
        EXPECT_EQ(device.lines.front().points.front(), vertices[0]);
        EXPECT_EQ(device.lines.back().points.back(), PvGePoint3d(length, 0, 0));
        EXPECT_GE(device.lines.front().traits.color.red(), 254);
        EXPECT_GE(device.lines.back().traits.color.blue(), 254);
    }
}

namespace {

/// Three columns of cells, wide, half a pixel and wide again, in three rows, or two where the middle cell is left out,
/// and over the top of the middle column a spike. Each cell is a face of its own; the middle column's middle cell
/// gives its corners vertices of its own, in the same places as its neighbours'.
struct ShadedGrid {
    Points vertices;
    FaceList faces;
    std::vector<PvCmEntityColor> colors;

    static constexpr double kColumns[] = {0, 10, 10.5, 20};
    static constexpr double kRows[] = {0, 10, 20, 30};
    static constexpr int kColumnCount = 4;
    /// The middle of the middle column, where its lines run.
    static constexpr double kMiddle = 10.25;

    ShadedGrid()
    {
        for (const double y : kRows) {
            for (const double x : kColumns)
                vertices.emplace_back(x, y, 0);
        }
        const auto at = [](int row, int column) { return row * kColumnCount + column; };
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                std::array<std::int32_t, 4> corners{at(row, column), at(row, column + 1), at(row + 1, column + 1),
                                                    at(row + 1, column)};
                if (row == 1 && column == 1) {
                    for (std::int32_t& corner : corners) {
                        vertices.push_back(vertices[corner]);
                        corner = static_cast<std::int32_t>(vertices.size() - 1);
                    }
                }
                faces.push_back(4);
                faces.insert(faces.end(), corners.begin(), corners.end());
            }
        }
        vertices.emplace_back(kMiddle, 60, 0);
        faces.insert(faces.end(), {3, at(3, 1), at(3, 2), static_cast<std::int32_t>(vertices.size() - 1)});
        for (std::size_t i = 0; i < vertices.size(); ++i)
            colors.emplace_back(static_cast<std::uint8_t>(i * 8), 0, 255);
    }
};

/// The lines that the device drew, those that one continues end to end joined into one, and each drawn before every
/// triangle.
std::vector<Points> joinedLinesBeneath(const SimplifiedGeometry& device)
{
    std::vector<Points> lines;
    for (const SimplifiedGeometry::Piece& piece : device.lines) {
        EXPECT_EQ(piece.points.size(), 2U);
        EXPECT_LT(piece.order, device.triangles.empty() ? piece.order + 1 : device.triangles.front().order);
        if (!lines.empty() && lines.back().back() == piece.points.front())
            lines.back().back() = piece.points.back();
        else
            lines.push_back(piece.points);
    }
    return lines;
}

/// Of the middle column, from and to.
Points alongTheMiddle(double from, double to)
{
    return {{ShadedGrid::kMiddle, from, 0}, {ShadedGrid::kMiddle, to, 0}};
}

} // namespace

/// The narrow faces of a shaded shell leave their lines beneath every face, where the faces that cover a pixel's middle
/// hide them. Through faces that are not opaque they would show, and darken them: there only the faces on the outline
/// leave theirs, those that jut out of it and those along it whose lines run within half a pixel of it, since within
/// it the faces cover every pixel's middle between them. Faces that the shell's attributes hide leave nothing and
/// cover nothing.
TEST(PvGiGeometrySimplifier, ShadedNarrowFacesLeaveTheirLinesBeneathAllFacesAndThroughClearOnesOnlyOnTheOutline)
{
    const struct {
        const char* name;
        std::uint8_t alpha;
        bool hidesMiddle;
        std::vector<Points> lines;
    } cases[] = {
        {"opaque", 255, false, {alongTheMiddle(0, 30), alongTheMiddle(60, 30)}},
        {"half clear", 128, false, {alongTheMiddle(60, 30)}},
        {"half clear, its middle hidden", 128, true, {alongTheMiddle(0, 10), alongTheMiddle(60, 30)}},
        {"opaque, its middle hidden",
         255,
         true,
         {alongTheMiddle(0, 10), alongTheMiddle(20, 30), alongTheMiddle(60, 30)}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const ShadedGrid grid;
        const PvGiVertexAttributes shades{.trueColors = grid.colors};
        // Nine cells and the spike.
        std::vector<PvGiVisibility> visibility(10, PvGiVisibility::Visible);
        visibility[4] = test.hidesMiddle ? PvGiVisibility::Invisible : PvGiVisibility::Visible;
        const PvGiFaceAttributes faceData{.visibility = visibility};
        PixelDevice device;
        device.draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(test.alpha));
        device.draw.shell(
            {.vertices = grid.vertices, .faceList = grid.faces, .faceData = &faceData, .vertexData = &shades});
        EXPECT_EQ(joinedLinesBeneath(device), test.lines);
        EXPECT_EQ(device.triangles.size(), test.hidesMiddle ? 17U : 19U);
    }
}

/// A band narrower than a pixel cut into slivers along it, as a gradient over a thin ring is: each sliver has one short
/// edge on the outline, and its line runs along the band, far from that edge but within half a pixel of the outline
/// all along, where no face covers a pixel's middle. Through clear faces every sliver leaves its line as through opaque
/// ones; a sliver that runs on into the inside of a wide face leaves none there.
TEST(PvGiGeometrySimplifier, ShadedSliversAlongABandNarrowerThanAPixelLeaveTheirLinesThroughClearFaces)
{
    constexpr double kHeight = 0.3;
    constexpr int kSteps = 20;
    // Along the bottom a vertex each pixel, along the top one at each end: two fans of slivers, from the top's ends,
    // and a triangle between them.
    Points vertices{{0, kHeight, 0}, {kSteps, kHeight, 0}};
    for (int x = 0; x <= kSteps; ++x)
        vertices.emplace_back(x, 0, 0);
    const auto bottom = [](int x) { return 2 + x; };
    FaceList faces;
    for (int x = 0; x < kSteps; ++x)
        faces.insert(faces.end(), {3, x < kSteps / 2 ? 0 : 1, bottom(x), bottom(x + 1)});
    faces.insert(faces.end(), {3, 0, bottom(kSteps / 2), 1});
    const std::vector<PvCmEntityColor> colors(vertices.size(), PvCmEntityColor(0, 0, 255));
    const PvGiVertexAttributes shades{.trueColors = colors};
    const auto linesThrough = [&](std::uint8_t alpha, const Points& shell, const FaceList& faceList) {
        PixelDevice device;
        device.draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(alpha));
        device.draw.shell({.vertices = shell, .faceList = faceList, .vertexData = &shades});
        return joinedLinesBeneath(device);
    };
    const std::vector<Points> opaque = linesThrough(255, vertices, faces);
    EXPECT_FALSE(opaque.empty());
    EXPECT_EQ(linesThrough(128, vertices, faces), opaque);

    // The band's top edge gives way to a wide face above it: the slivers' lines run a third of a pixel from the bottom
    // edge still.
    Points withFace = vertices;
    withFace.insert(withFace.end(), {{kSteps, 10, 0}, {0, 10, 0}});
    FaceList withFaceList = faces;
    const auto topRight = static_cast<std::int32_t>(vertices.size()), topLeft = topRight + 1;
    withFaceList.insert(withFaceList.end(), {4, 0, 1, topRight, topLeft});
    const std::vector<PvCmEntityColor> moreColors(withFace.size(), PvCmEntityColor(0, 0, 255));
    const PvGiVertexAttributes moreShades{.trueColors = moreColors};
    PixelDevice device;
    device.draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(128));
    device.draw.shell({.vertices = withFace, .faceList = withFaceList, .vertexData = &moreShades});
    EXPECT_EQ(joinedLinesBeneath(device), opaque);

    // A sliver from the bottom up into the middle of a wide square, its line five pixels from any outline there.
    const Points deep{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {5, 0, 0}, {5.2, 0, 0}, {5.1, 5, 0}};
    const FaceList deepFaces{3, 4, 5, 6, 7, 0, 4, 6, 5, 1, 2, 3};
    const std::vector<PvCmEntityColor> deepColors(deep.size(), PvCmEntityColor(0, 0, 255));
    const PvGiVertexAttributes deepShades{.trueColors = deepColors};
    PixelDevice inside;
    inside.draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(128));
    inside.draw.shell({.vertices = deep, .faceList = deepFaces, .vertexData = &deepShades});
    EXPECT_TRUE(joinedLinesBeneath(inside).empty());
}

/// A mesh whose corners carry colours draws as such a shell does: its narrow cells leave their lines beneath all the
/// cells, and through cells that are not opaque only those on its outline whose lines run within half a pixel of it.
TEST(PvGiGeometrySimplifier, ShadedNarrowCellsLeaveTheirLinesBeneathAllCellsAndThroughClearOnesOnlyOnTheOutline)
{
    Points grid;
    for (const double y : ShadedGrid::kRows) {
        for (const double x : ShadedGrid::kColumns)
            grid.emplace_back(x, y, 0);
    }
    std::vector<PvCmEntityColor> colors(grid.size(), PvCmEntityColor(0, 0, 255));
    const PvGiVertexAttributes shades{.trueColors = colors};
    for (const std::uint8_t alpha : {255, 128}) {
        SCOPED_TRACE(static_cast<int>(alpha));
        PixelDevice device;
        device.draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(alpha));
        device.draw.mesh({4, 4, grid, nullptr, nullptr, &shades});
        const std::vector<Points> alongTheMiddleColumn{alongTheMiddle(0, 30)};
        EXPECT_EQ(joinedLinesBeneath(device), alpha == 255 ? alongTheMiddleColumn : std::vector<Points>());
        EXPECT_EQ(device.triangles.size(), 18U);
    }
}

/// A mesh of three rows of cells within a band 0.3 pixels high: the middle row has no edge on the outline, but its
/// lines run within half a pixel of it, and through clear cells leave their lines as the rows beside them do.
TEST(PvGiGeometrySimplifier, ShadedCellsOfABandNarrowerThanAPixelLeaveTheirLinesThroughClearCells)
{
    constexpr int kColumns = 11;
    Points grid;
    for (const double y : {0.0, 0.1, 0.2, 0.3}) {
        for (int x = 0; x < kColumns; ++x)
            grid.emplace_back(2.0 * x, y, 0);
    }
    const std::vector<PvCmEntityColor> colors(grid.size(), PvCmEntityColor(0, 0, 255));
    const PvGiVertexAttributes shades{.trueColors = colors};
    const auto linesThrough = [&](std::uint8_t alpha) {
        PixelDevice device;
        device.draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(alpha));
        device.draw.mesh({4, kColumns, grid, nullptr, nullptr, &shades});
        return joinedLinesBeneath(device);
    };
    const std::vector<Points> opaque = linesThrough(255);
    // A line along each row of cells.
    EXPECT_EQ(opaque.size(), 3U);
    EXPECT_EQ(linesThrough(128), opaque);
}

/// Where edges are drawn anyway, or faces are lit, or there are no pixels, a narrow face draws only what it did.
TEST(PvGiGeometrySimplifier, ANarrowFaceLeavesNoLineOfItsOwnWhereItsEdgesOrLightShowIt)
{
    const Points band{{0, 0, 0}, {100, 0, 0}, {100, 0.5, 0}, {0, 0.5, 0}};
    const struct {
        PvGiRenderMode mode;
        double pixelSize;
        std::size_t lines;
    } cases[] = {
        {Optimized2d, 0, 0},
        {FlatShaded, 1, 0},
        {GouraudShaded, 1, 0},
        {HiddenLine, 1, 1},
        {FlatShadedWithWireframe, 1, 1},
    };
    for (const auto& test : cases) {
        PixelDevice device(test.mode, test.pixelSize);
        device.draw.polygon(band);
        EXPECT_EQ(device.lines.size(), test.lines) << static_cast<int>(test.mode) << " " << test.pixelSize;
    }
}

} // namespace
