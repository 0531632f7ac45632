#include "kernel/gi/conveyor/PvGiXform.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "tests/kernel/gi/ExactOffset.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/SimplifiedGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/support/ExpectError.h"

#include <algorithm>
#include <cmath>

namespace {

using Matrix = PvGeMatrix3d;
using Points = std::vector<PvGePoint3d>;
using Kind = RecordingGeometry::Kind;
constexpr PvGeVector3d kX = PvGeVector3d::kXAxis, kY = PvGeVector3d::kYAxis, kZ = PvGeVector3d::kZAxis;

struct PvGiXformTest : testing::Test {
    PvGiXformTest()
    {
        stage.addSourceNode(entry);
        stage.setDestGeometry(recorder);
    }

    PvGiConveyorGeometry& through(const Matrix& matrix)
    {
        recorder.primitives.clear();
        stage.setTransform(matrix);
        return entry.destGeometry();
    }

    PvGiConveyorOutput entry;
    PvGiXform stage;
    RecordingGeometry recorder;
};

TEST_F(PvGiXformTest, ACircleStaysOneOnlyUnderAMatrixThatKeepsShapes)
{
    const struct {
        Matrix matrix;
        Kind kind;
        std::uint32_t boundaryBits;
    } cases[] = {
        {Matrix::translation({0, 0, 5}), Kind::Circle, 1},
        {{}, Kind::Circle, 0},
        {Matrix::rotation(1, {1, 2, 3}) * Matrix::scaling(-2.0), Kind::Circle, 1},
        {Matrix::rotation(1, {1, 2, 3}) * Matrix::scaling(1e6), Kind::Circle, 1},
        {Matrix::rotation(0.3, {-3, 1, 2}) * Matrix::scaling(1e9), Kind::Circle, 1},
        {Matrix::scaling(PvGeScale3d(1e9 * (1 + 1e-9), 1e9, 1e9)), Kind::EllipArc, 3},
        {Matrix::scaling(PvGeScale3d(2, 1, 1)), Kind::EllipArc, 3},
        {Matrix::scaling(PvGeScale3d(2e-11, 1e-11, 1e-11)), Kind::EllipArc, 3},
        {Matrix::coordSystem({}, kX, kY, {0.6, 0, 0.8}), Kind::EllipArc, 3},
        {Matrix::coordSystem({}, kX, kY, {}), Kind::EllipArc, 7},
    };
    for (const auto& test : cases) {
        PvGiConveyorGeometry& input = through(test.matrix);
        input.circleProc({}, 1, kZ);
        PvGiBoundaryFlags flags;
        input.boundaryInfoProc({{0, 0, 0}, {1, 1, 1}}, flags);
        EXPECT_EQ(recorder.only().kind, test.kind) << &test - cases;
        EXPECT_EQ(flags.bits(), test.boundaryBits) << &test - cases;
        EXPECT_EQ(&input == &recorder, test.boundaryBits == 0) << "only the identity is bypassed";
    }
}

/// The stage works out what a matrix does only once something is drawn through it: whatever matrices came before, a
/// circle follows the last one set.
TEST_F(PvGiXformTest, WhatIsDrawnFollowsTheLastMatrixSet)
{
    const Matrix stretch = Matrix::scaling(PvGeScale3d(2, 1, 1));
    const Matrix turn = Matrix::rotation(1, kZ) * Matrix::scaling(3.0);
    const struct {
        std::vector<Matrix> matrices;
        Kind kind;
        double radius;
    } cases[] = {
        {{stretch, turn}, Kind::Circle, 3},
        {{turn, stretch}, Kind::EllipArc, 0},
        {{turn, {}, stretch, turn}, Kind::Circle, 3},
        {{stretch, {}}, Kind::Circle, 1},
        {{{}, turn, stretch, Matrix::translation({1, 0, 0})}, Kind::Circle, 1},
        {{{}, stretch}, Kind::EllipArc, 0},
    };
    for (const auto& test : cases) {
        for (const Matrix& matrix : test.matrices)
            through(matrix).circleProc({}, 1, kZ);
        EXPECT_EQ(&entry.destGeometry() == &recorder, test.matrices.back().isIdentity()) << &test - cases;
        EXPECT_EQ(recorder.only().kind, test.kind) << &test - cases;
        if (test.kind == Kind::Circle) {
            EXPECT_DOUBLE_EQ(recorder.only().radius, test.radius) << &test - cases;
        }
    }
}

/// A text sets a matrix for each character, moved along from the last: whatever came before, a circle and a polyline
/// drawn through each matrix arrive as they do through a stage that saw that matrix alone.
TEST_F(PvGiXformTest, AMatrixMovedAlongDrawsAsItDoesSetAfresh)
{
    const auto moved = [](Matrix matrix, PvGeVector3d by) { return matrix.setTranslation(by); };
    const Matrix turn = Matrix::rotation(1, kZ) * Matrix::scaling(3.0);
    const Matrix mirror = Matrix::scaling(PvGeScale3d(-2, 2, 2));
    const Matrix stretch = Matrix::scaling(PvGeScale3d(2, 1, 1));
    const Matrix flat = Matrix::coordSystem({}, kX, kY, {});
    const std::vector<Matrix> sequences[] = {
        {turn, moved(turn, {5, 0, 0}), moved(turn, {5, 1e-300, 0})},
        {Matrix::translation({1, 2, 3}), {}, Matrix::translation({0, 0, 1e-300}), {}},
        {{}, Matrix::translation({4, 0, 0})},
        {mirror, moved(mirror, {0, -7, 0})},
        {stretch, moved(stretch, {1e9, 0, 0})},
        {flat, moved(flat, {0, 0, 2})},
        {moved(turn, {1, 1, 1}), turn},
    };
    const Points polyline{{0, 0, 0}, {1, 2, 0}, {3, -1, 0.5}};
    const auto draw = [&](PvGiConveyorGeometry& input) {
        input.circleProc({1, 2, 3}, 1, kZ);
        input.polylineProc(polyline, nullptr, nullptr, kPvGiNoMarker);
    };
    for (const auto& sequence : sequences) {
        for (const Matrix& matrix : sequence)
            draw(through(matrix));
        // The circle and the polyline of the last matrix alone.
        struct {
            PvGiConveyorOutput entry;
            PvGiXform stage;
            RecordingGeometry recorder;
        } fresh;
        fresh.stage.addSourceNode(fresh.entry);
        fresh.stage.setDestGeometry(fresh.recorder);
        fresh.stage.setTransform(sequence.back());
        draw(fresh.entry.destGeometry());
        const auto index = &sequence - sequences;
        EXPECT_EQ(&entry.destGeometry() == &recorder, &fresh.entry.destGeometry() == &fresh.recorder) << index;
        ASSERT_EQ(recorder.primitives.size(), fresh.recorder.primitives.size()) << index;
        for (std::size_t i = 0; i < recorder.primitives.size(); ++i) {
            EXPECT_EQ(recorder.primitives[i].kind, fresh.recorder.primitives[i].kind) << index;
            EXPECT_EQ(recorder.primitives[i].radius, fresh.recorder.primitives[i].radius) << index;
            EXPECT_EQ(recorder.primitives[i].points, fresh.recorder.primitives[i].points) << index;
            EXPECT_EQ(recorder.primitives[i].samples, fresh.recorder.primitives[i].samples) << index;
        }
        EXPECT_EQ(stage.kind(), fresh.stage.kind()) << index;
        EXPECT_EQ(stage.transform(), fresh.stage.transform()) << index;
    }
}

TEST_F(PvGiXformTest, PointsAndVectorsFollowTheMatrix)
{
    const Points points{{1, 2, 3}, {-4e12, 5e12, 6}};
    const Matrix matrices[] = {
        Matrix::translation({1, 2, 3}),
        Matrix::scaling(2.0, {1, 1, 1}),
        Matrix::coordSystem({1, 0, 0}, kY * 3, -kX, {1, 1, 1}),
        Matrix::coordSystem({}, kY * 1e-12, kX * -1e-12, kZ * 1e-12),
    };
    for (const Matrix& matrix : matrices) {
        through(matrix).polylineProc(points, &kZ, &kY, 7);
        EXPECT_EQ(recorder.only().points, Points({matrix * points[0], matrix * points[1]}));
        EXPECT_EQ(recorder.only().normal, (matrix * kZ).normal(PvGeGlobals::zeroTolerance));
        EXPECT_EQ(recorder.only().baseMarker, 7);

        PvGiConveyorGeometry& input = through(matrix);
        input.textProc({points[0], kX, kY});
        input.shapeProc({points[0], kX, kY});
        input.rasterImageProc({points[0], kX, kY});
        input.metafileProc({points[0], kX, kY});
        input.xlineProc(points[0], kX);
        input.rayProc(points[0], kX);
        for (const RecordedPrimitive& placed : recorder.primitives) {
            EXPECT_EQ(placed.points.at(0), matrix * points[0]);
            EXPECT_EQ(placed.u, matrix * kX);
        }
    }

    through(Matrix::coordSystem({}, kX, kY, {})).polygonProc(points, &kZ, &kZ);
    EXPECT_FALSE(recorder.only().normal || recorder.only().extrusion);

    stage.setFlattenZ(true);
    through({}).polylineProc(points);
    EXPECT_EQ(recorder.only().points[0], PvGePoint3d(1, 2, 0));
}

TEST_F(PvGiXformTest, APerspectiveTurnsACircleIntoAClosedPolyline)
{
    Matrix perspective;
    perspective(3, 2) = 1;
    through(perspective).circleProc({0, 0, 3}, 2, kZ);
    const Points& ring = recorder.only().points;
    ASSERT_EQ(ring.size(), 33u);
    EXPECT_EQ(ring.back().y, ring.front().y);
    for (const PvGePoint3d& point : ring)
        EXPECT_NEAR(point.distanceTo({0, 0, 0.75}), 0.5, 1e-12);
}

/// Records of each image its size in pixels and the column and row of its first pixel, which the test's image holds
/// in its blue and green bytes.
struct TileRecorder : RecordingGeometry {
    struct Tile {
        std::uint32_t column, row, width, height;
    };
    std::vector<Tile> tiles;

    void rasterImageProc(const PvGiPlacedImage& image) override
    {
        RecordingGeometry::rasterImageProc(image);
        PvBinaryData line(image.image->scanLineBytes());
        image.image->copyScanLines(line, 0, 1);
        tiles.push_back({line[0], line[1], image.image->widthInPixels(), image.image->heightInPixels()});
    }
};

/// An image in perspective, whose parallelogram the projection bends, comes in tiles, each placed where its corners
/// project: together they hold every pixel, each reaches under the tiles that draw over it by pixels of theirs, which
/// lie within twice a thousandth of the image's size or half a pixel of where they project, the last of a row or
/// column back under the one before it, and the clip boundary stays where it lies in the image.
TEST(PvGiXform, AnImageInPerspectiveComesInTilesPlacedWhereTheirCornersProject)
{
    constexpr std::uint32_t kWidth = 200, kHeight = 100;
    const auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = kWidth, .height = kHeight});
    for (std::uint32_t row = 0; row < kHeight; ++row) {
        for (std::uint32_t column = 0; column < kWidth; ++column) {
            image->scanLine(row)[column * 3] = static_cast<std::uint8_t>(column);
            image->scanLine(row)[column * 3 + 1] = static_cast<std::uint8_t>(row);
        }
    }
    // Leaning away from the eye: the far side lies half as far again as the near one.
    Matrix perspective;
    perspective(3, 2) = 1;
    const PvGePoint3d origin{-3, -1, 1};
    const PvGeVector3d u{0.03, 0, 0.005}, v{0, 0.02, 0};
    const auto eye = [&](double column, double row) { return origin + u * column + v * row; };
    const PvGePoint2d clip[] = {{5.5, 7.5}, {150.5, 80.5}};

    PvGiConveyorOutput entry;
    PvGiXform stage;
    TileRecorder recorder;
    stage.addSourceNode(entry);
    stage.setDestGeometry(recorder);
    stage.setTransform(perspective);
    entry.destGeometry().rasterImageProc({.origin = origin, .u = u, .v = v, .image = image.get(), .boundary = clip});

    ASSERT_GT(recorder.tiles.size(), 1u);
    const double allowed = 1e-3 * (perspective * eye(kWidth, 0)).distanceTo(perspective * eye(0, 0));
    std::vector<int> covered(std::size_t{kWidth} * kHeight);
    for (std::size_t i = 0; i < recorder.tiles.size(); ++i) {
        const TileRecorder::Tile& tile = recorder.tiles[i];
        const RecordedPrimitive& placed = recorder.primitives.at(i);
        for (std::uint32_t row = tile.row; row < tile.row + tile.height; ++row)
            for (std::uint32_t column = tile.column; column < tile.column + tile.width; ++column)
                ++covered.at(std::size_t{row} * kWidth + column);
        const auto projected = [&](std::uint32_t columns, std::uint32_t rows) {
            return perspective * eye(tile.column + columns, tile.row + rows);
        };
        const auto placedAt = [&](std::uint32_t columns, std::uint32_t rows) {
            return placed.points.at(0) + placed.u * columns + placed.v * rows;
        };
        // Where it starts, or, for the last of a row or column, which reaches back under the one before it, where
        // its own pixels start.
        const auto isPlacedAt = [&](std::uint32_t columns, std::uint32_t rows) {
            return placedAt(columns, rows).distanceTo(projected(columns, rows)) < 1e-12;
        };
        const bool isLastColumn = tile.column + tile.width == kWidth, isLastRow = tile.row + tile.height == kHeight;
        bool isPlaced = false;
        for (std::uint32_t rows = 0; rows < (isLastRow ? tile.height : 1) && !isPlaced; ++rows)
            for (std::uint32_t columns = 0; columns < (isLastColumn ? tile.width : 1) && !isPlaced; ++columns)
                isPlaced = isPlacedAt(columns, rows);
        EXPECT_TRUE(isPlaced) << "the tile at " << tile.column << ", " << tile.row;
        // Its sides stray by twice the stray or half a pixel at most, and its far corner strays besides.
        const double halfPixel = 0.5 * std::max(placed.u.length(), placed.v.length());
        for (const auto& [columns, rows, most] : {std::tuple{tile.width, 0u, 2 * allowed + halfPixel},
                                                  {0u, tile.height, 2 * allowed + halfPixel},
                                                  {tile.width, tile.height, 5 * allowed + 2 * halfPixel}})
            EXPECT_LT(placedAt(columns, rows).distanceTo(projected(columns, rows)), most)
                << "the tile at " << tile.column << ", " << tile.row;
        // The boundary counts rows from the top, from the centre of the top left pixel; a point of it in the tile
        // lies where it projects.
        ASSERT_EQ(placed.boundary.size(), std::size(clip));
        for (std::size_t point = 0; point < std::size(clip); ++point) {
            const double column = clip[point].x + 0.5, row = kHeight - 0.5 - clip[point].y;
            if (column < tile.column || column > tile.column + tile.width || row < tile.row ||
                row > tile.row + tile.height)
                continue;
            const PvGePoint2d inTile = placed.boundary[point];
            const PvGePoint3d placedPoint =
                placed.points[0] + placed.u * (inTile.x + 0.5) + placed.v * (tile.height - 0.5 - inTile.y);
            EXPECT_LT(placedPoint.distanceTo(perspective * eye(column, row)), 5 * allowed)
                << "boundary point " << point;
        }
    }
    // Each pixel is in its own tile, and in those of the tiles before it, left of it and below, that reach under it.
    EXPECT_EQ(*std::ranges::min_element(covered), 1);
    EXPECT_LE(*std::ranges::max_element(covered), 4);
}

TEST_F(PvGiXformTest, DegenerateCurvesBecomeTheirPoints)
{
    PvGiConveyorGeometry& input = through(Matrix::scaling(PvGeScale3d(2, 1, 1)));
    input.circleProc({1, 0, 0}, 0, kZ);
    input.circleProc({0, 0, 0}, {1, 0, 0}, {2, 0, 0});
    input.circularArcProc({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, PvGiArcType::Chord);
    EXPECT_EQ(recorder.kinds(), (std::vector{Kind::Polyline, Kind::Polyline, Kind::Polygon}));
    EXPECT_EQ(recorder.primitives[0].points, Points({{2, 0, 0}}));
    EXPECT_EQ(recorder.primitives[1].points, Points({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}));
}

// Where an arc ends is where the matrix takes the end of the arc it was given.
TEST_F(PvGiXformTest, ArcsEndWhereTheMatrixTakesTheirEnds)
{
    // A mirror turns the arc from (1, 0) to (0, 1) into one from (-1, 0) to (0, 1): clockwise about +z, so it comes
    // as counter-clockwise about -z.
    through(Matrix::scaling(PvGeScale3d(-1, 1, 1))).circularArcProc({}, 1, kZ, kX, kPvPi / 2, PvGiArcType::Simple);
    const RecordedPrimitive& mirrored = recorder.only();
    ASSERT_EQ(mirrored.kind, Kind::Arc);
    ASSERT_TRUE(mirrored.normal);
    EXPECT_EQ(mirrored.u, -kX);
    const PvGeVector3d end = Matrix::rotation(mirrored.sweep, *mirrored.normal) * mirrored.u * mirrored.radius;
    EXPECT_TRUE(end.isEqualTo(kY)) << end.x << " " << end.y << " " << end.z;

    // Under a non-uniform scale the ends of a three-point arc are exactly the scaled ends; a circle's two ends are
    // the one point where its closed ellipse begins.
    PvGiConveyorGeometry& input = through(Matrix::scaling(PvGeScale3d(2, 1, 1)));
    input.circularArcProc({1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, PvGiArcType::Simple);
    input.circleProc({}, 1, kZ);
    ASSERT_EQ(recorder.kinds(), (std::vector{Kind::EllipArc, Kind::EllipArc}));
    EXPECT_EQ(recorder.primitives[0].points, Points({{2, 0, 0}, {-2, 0, 0}}));
    const Points& seam = recorder.primitives[1].points;
    ASSERT_EQ(seam.size(), 2u);
    EXPECT_EQ(seam[0], seam[1]);
    EXPECT_EQ(recorder.primitives[1].arcType, PvGiArcType::Chord);
}

/// A polyline far from the origin in a plane turned from the model's, measured from a point near it, arrives at its
/// exact distance from that point, however far out it lies: the plane's own point near the origin lies apart from it
/// by the rounding of the plane's coordinates, a share of the distance, which 1.2e15 out moved the polyline by a tenth
/// of a unit. The exact points come from the plane's axes in long double, whose 64 bits keep the distance to a
/// ten-thousandth of a unit that far out.
TEST_F(PvGiXformTest, AFarPolylineInATurnedPlaneArrivesAtItsExactDistanceFromTheOrigin)
{
    constexpr double kTolerance = 1e-3;
    const PvGeVector3d kNormals[] = {PvGeVector3d(0.6, 0, 0.8), PvGeVector3d(1, -2, 3).normal(),
                                     PvGeVector3d(-0.25, 0.5, -1).normal()};
    const Matrix kTurns[] = {Matrix(), Matrix::rotation(0.5, PvGeVector3d(1, 1, 1).normal())};
    for (const double distance : {1234567890.25, 1234567890123.25, 1234567890123456.25}) {
        for (const PvGeVector3d& normal : kNormals) {
            for (const Matrix& turn : kTurns) {
                SCOPED_TRACE(testing::Message()
                             << distance << " out, normal " << normal.x << " " << normal.y << " " << normal.z);
                TestPolyline polyline;
                polyline.planeNormal = normal;
                polyline.planeElevation = 0.75 * distance;
                for (const PvGePoint2d& corner :
                     {PvGePoint2d(-2.25, -1.75), PvGePoint2d(2.75, -1.75), PvGePoint2d(2.75, 1.5)})
                    polyline.vertices.push_back({PvGePoint2d(distance + corner.x, -distance + corner.y)});
                const Matrix planeToWorld = Matrix::planeToWorld(normal);
                const auto exactlyFrom = [&](std::size_t vertex, const PvGePoint3d& origin) {
                    const PvGePoint3d inPlane(polyline.pointAt(vertex), polyline.elevation());
                    return exactOffsetOf(planeToWorld, inPlane, origin);
                };
                // The origin: the world point nearest the first vertex.
                const PvGePoint3d origin = PvGePoint3d::kOrigin + exactlyFrom(0, PvGePoint3d::kOrigin);
                recorder.primitives.clear();
                stage.setTransform(turn, origin);
                entry.destGeometry().plineProc(polyline, nullptr, 0, 0);
                const RecordedPrimitive& arrived = recorder.only();
                ASSERT_EQ(arrived.points.size(), polyline.vertexCount());
                for (std::size_t vertex = 0; vertex < polyline.vertexCount(); ++vertex) {
                    const PvGeVector3d expected = turn * exactlyFrom(vertex, origin);
                    EXPECT_NEAR(arrived.points[vertex].x, expected.x, kTolerance) << vertex;
                    EXPECT_NEAR(arrived.points[vertex].y, expected.y, kTolerance) << vertex;
                    EXPECT_NEAR(arrived.points[vertex].z, expected.z, kTolerance) << vertex;
                }
            }
        }
    }
}

TEST(PvGiXform, AMirroredShellStillFacesOutwardsAndKeepsItsEdgeColours)
{
    const Points vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::int32_t face[] = {3, 0, 1, 2}, cutShort[] = {4, 0, 1, 2};
    const std::uint16_t colors[] = {1, 2, 3};
    const PvGiEdgeAttributes edges{.colors = colors};
    const std::vector normals(3, kX);
    const PvGiVertexAttributes smooth{.normals = normals};

    SimplifiedGeometry device(PvGiRenderMode::HiddenLine, PvGiFillType::Always);
    device.draw.pushModelTransform(Matrix::scaling(PvGeScale3d(-1, 1, 1)));
    device.draw.shell({vertices, face, &edges, nullptr, &smooth});
    EXPECT_GT(device.triangles.at(0).areaVector().z, 0);
    EXPECT_EQ(device.triangles[0].vertexNormals.at(0), -kX);
    EXPECT_EQ(device.lines.at(2).points, Points({{-1, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(device.lines[2].traits.color.colorIndex(), 1);
    EXPECT_PV_ERROR(device.draw.shell({vertices, cutShort}), PvResult::InvalidIndex);
}

TEST(PvGiModelToViewProc, EachEntranceAppliesTheMatricesFromItsSpaceOn)
{
    SimplifiedGeometry device;
    device.draw.pushModelTransform(Matrix::translation({1, 0, 0}));
    device.draw.modelToView().setWorldToEyeMatrix(Matrix::translation({10, 0, 0}));
    device.draw.setModelTransform(Matrix::scaling(2.0));

    const Points point{{100, 0, 0}};
    device.draw.polyline(point);
    device.draw.worldLine(point[0], point[0]);
    device.draw.polylineEye(point);
    device.draw.polylineDc(point);
    device.draw.popModelTransform();
    device.draw.polyline(point);
    std::vector<double> xs;
    for (const auto& line : device.lines)
        xs.push_back(line.points[0].x);
    EXPECT_EQ(xs, (std::vector<double>{222, 220, 200, 200, 220}));
}

} // namespace
