#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/conveyor/PvGiPerspectivePreprocessor.h"
#include "kernel/gi/conveyor/PvGiPlotGenerator.h"
#include "kernel/gi/conveyor/PvGiProjectors.h"
#include "kernel/gi/conveyor/PvGiXform.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "tests/kernel/gi/LoopArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Triangle = std::array<std::int32_t, 3>;

/// Keeps the last glyph that arrived whole, and counts the shells that came without their triangles.
struct GlyphSink : PvGiEmptyGeometry {
    bool measures = false;
    std::size_t bareShells = 0;
    std::vector<PvGePoint3d> points;
    std::vector<std::int32_t> faceList;
    std::vector<PvGiGlyphTriangles::Face> faces;
    std::vector<Triangle> triangles;
    std::vector<std::int32_t> extremes;

    bool measuresOnly() const override { return measures; }
    void shellProc(const PvGiShell&) override { ++bareShells; }
    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& cut) override
    {
        points.assign(outline.vertices.begin(), outline.vertices.end());
        faceList.assign(outline.faceList.begin(), outline.faceList.end());
        faces.assign(cut.faces.begin(), cut.faces.end());
        triangles.assign(cut.triangles.begin(), cut.triangles.end());
        extremes.assign(cut.extremes.begin(), cut.extremes.end());
    }
};

std::vector<PvGePoint2d> square(double left, double bottom, double side)
{
    return {{left, bottom}, {left + side, bottom}, {left + side, bottom + side}, {left, bottom + side}};
}

/// Glyphs as a font makes them: a face with a hole, contours that touch at a corner, that overlap, that cross
/// themselves, and a sliver.
std::vector<PvTtfGlyph> generatedGlyphs()
{
    std::vector<std::vector<PvGePoint2d>> star(1);
    for (int i = 0; i < 5; ++i) {
        const double angle = 2 * std::numbers::pi * (i * 2 % 5) / 5;
        star[0].push_back({500 * std::cos(angle), 500 * std::sin(angle)});
    }
    const std::vector<std::vector<std::vector<PvGePoint2d>>> shapes = {
        {square(0, 0, 1000), square(250, 250, 500)},
        {square(0, 0, 500), square(500, 500, 500)},
        {square(0, 0, 600), square(400, 400, 600)},
        star,
        {{{0, 0}, {1000, 0}, {1000, 1}}},
    };
    std::vector<PvTtfGlyph> glyphs(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        pvTtfShapeGlyph(shapes[i], glyphs[i]);
        pvTtfCutGlyph(glyphs[i]);
    }
    return glyphs;
}

struct Placement {
    const char* name;
    PvGeMatrix3d matrix;
    bool mirrors;
};

std::vector<Placement> placements()
{
    const PvGeMatrix3d turned = PvGeMatrix3d::rotation(0.5, PvGeVector3d::kZAxis);
    const PvGeMatrix3d mirrored = PvGeMatrix3d::scaling(PvGeScale3d(-1, 1, 1));
    return {
        {"tiny", PvGeMatrix3d::scaling(1e-9), false},
        {"huge", PvGeMatrix3d::translation({1e7, -1e7, 3}) * PvGeMatrix3d::scaling(1e5), false},
        {"turned", turned, false},
        {"mirrored", mirrored, true},
        {"turned and mirrored", turned * mirrored * PvGeMatrix3d::scaling(PvGeScale3d(2, 0.5, 1)), true},
    };
}

/// A glyph placed by a transform and then passed through a projection, the plot generator or the stage in front of a
/// perspective reaches the consumer with its font's triangles, turned over where a mirror turned its faces, each
/// turning as the outer loop of its face does where it arrives; no stage hands it on as a bare shell to be cut again.
TEST(GlyphTriangles, ReachTheConsumerThroughEachStageTurnedAsTheirFaces)
{
    PvGiXYProjector xy;
    PvGiPlaneProjector plane;
    plane.setProjectionPlane(PvGePlane({0, 0, 5}, PvGeVector3d(0, 0.2, 1).normal()));
    PvGiPlotGenerator plotted;
    plotted.setDotsPerInch(100);
    PvPsPlotStyleData style;
    style.lineweight = 0.25; // Thin: the plot generator leaves the glyph to its destination.
    plotted.setPlotStyle(style);
    PvGiPerspectivePreprocessor perspective;
    xy.enable();
    plane.enable();
    PvGiConveyorNode* const stages[] = {&xy, &plane, &plotted, &perspective};
    const char* const names[] = {"xy projector", "plane projector", "plot generator", "perspective"};

    const std::vector<PvTtfGlyph> glyphs = generatedGlyphs();
    for (std::size_t s = 0; s < std::size(stages); ++s) {
        PvGiConveyorOutput entry;
        PvGiXform placed;
        GlyphSink sink;
        placed.addSourceNode(entry);
        stages[s]->addSourceNode(placed);
        stages[s]->setDestGeometry(sink);
        for (const Placement& placement : placements()) {
            placed.setTransform(placement.matrix);
            for (std::size_t g = 0; g < glyphs.size(); ++g) {
                SCOPED_TRACE(testing::Message() << names[s] << ", " << placement.name << ", glyph " << g);
                const PvTtfGlyph& glyph = glyphs[g];
                ASSERT_FALSE(glyph.triangles.empty());
                sink.triangles.clear();
                entry.destGeometry().glyphProc({.vertices = glyph.points, .faceList = glyph.faceList}, glyph.cut());
                ASSERT_EQ(sink.bareShells, 0u);
                ASSERT_EQ(sink.points.size(), glyph.points.size());
                EXPECT_EQ(sink.faces.size(), glyph.cutFaces.size());
                ASSERT_EQ(sink.triangles.size(), glyph.triangles.size());
                for (std::size_t t = 0; t < glyph.triangles.size(); ++t) {
                    const Triangle& given = glyph.triangles[t];
                    const Triangle expected = placement.mirrors ? Triangle{given[0], given[2], given[1]} : given;
                    EXPECT_EQ(sink.triangles[t], expected);
                }
                for (const PvGiGlyphTriangles::Face& face : sink.faces) {
                    const std::span<const std::int32_t> outer =
                        std::span(sink.faceList)
                            .subspan(face.faceListOffset + 1, std::abs(sink.faceList[face.faceListOffset]));
                    const double turn = twiceAreaOf(outer, sink.points);
                    for (std::int32_t t = face.firstTriangle; t < face.firstTriangle + face.triangleCount; ++t)
                        EXPECT_GE(twiceAreaOf(sink.triangles[t], sink.points) * turn, 0) << "triangle " << t;
                }
            }
        }
        stages[s]->removeSourceNode(placed);
        placed.removeSourceNode(entry);
    }
}

/// The vertices that reached farthest reach farthest after a stage that keeps the axes, and no longer after one that
/// turns them: a glyph turned, then moved into a measure, is measured by all of its vertices.
TEST(GlyphTriangles, AMeasureAfterATurnTakesTheGlyphsTurnedBox)
{
    const std::vector<PvTtfGlyph> glyphs = generatedGlyphs();
    for (const Placement& placement : placements()) {
        PvGiConveyorOutput entry;
        PvGiXform placed, moved;
        GlyphSink sink;
        sink.measures = true;
        placed.addSourceNode(entry);
        moved.addSourceNode(placed);
        moved.setDestGeometry(sink);
        placed.setTransform(placement.matrix);
        moved.setTransform(PvGeMatrix3d::translation({10, 20, 0}) * PvGeMatrix3d::scaling(3));
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            SCOPED_TRACE(testing::Message() << placement.name << ", glyph " << g);
            const PvTtfGlyph& glyph = glyphs[g];
            entry.destGeometry().glyphProc({.vertices = glyph.points, .faceList = glyph.faceList}, glyph.cut());
            PvGeExtents3d expected, measured;
            const PvGeMatrix3d whole = moved.transform() * placement.matrix;
            for (std::size_t v = 0; v < glyph.contourPoints; ++v)
                expected.addPoint(whole * glyph.points[v]);
            for (const PvGePoint3d& point : sink.points)
                measured.addPoint(point);
            const double tolerance = 1e-9 * (expected.maxPoint() - expected.minPoint()).length();
            EXPECT_LE(measured.minPoint().distanceTo(expected.minPoint()), tolerance);
            EXPECT_LE(measured.maxPoint().distanceTo(expected.maxPoint()), tolerance);
        }
        moved.removeSourceNode(placed);
        placed.removeSourceNode(entry);
    }
}

} // namespace
