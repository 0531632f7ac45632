#include "devices/opengl/metafile/PvOpenGLPixelCulling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

/// Floats of each corner in turn.
using Corners = std::vector<float>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// Culling where the stream's units are the picture's pixels, moved by `placement`.
PvOpenGLPixelCulling cullingOnPixels(const PvGeMatrix3d& placement = {})
{
    PvOpenGLPixelCulling culling;
    culling.setEyeToPixels(PvGeMatrix3d());
    culling.setPlacement(placement);
    return culling;
}

/// A triangle is left out where no pixel's middle, at the halves of the pixel units, lies within the box of its
/// corners, by more than floats may misplace them: 1/64 + 1/256 of a pixel near the origin, and a millionth of how far
/// the corners lie from it beyond that; and where its corners lie on one line on the picture, however far out.
TEST(PixelCulling, LeavesOutATriangleWhoseBoxHoldsNoPixelsMiddle)
{
    const PvGeMatrix3d farBack = PvGeMatrix3d::translation({-1e6, 0, 0});
    const struct {
        const char* name;
        Corners corners;
        PvGeMatrix3d placement;
        bool isDrawn;
    } cases[] = {
        {"in a corner of its pixel", {10.1F, 10.1F, 0, 10.3F, 10.1F, 0, 10.1F, 10.3F, 0}, {}, false},
        {"about its pixel's middle", {10.4F, 10.4F, 0, 10.6F, 10.4F, 0, 10.5F, 10.6F, 0}, {}, true},
        {"across two pixels, between their middles", {10.6F, 10.4F, 0, 11.4F, 10.4F, 0, 11.0F, 10.6F, 0}, {}, false},
        {"a hundredth of a pixel short of a middle", {10.1F, 10.1F, 0, 10.49F, 10.1F, 0, 10.1F, 10.49F, 0}, {}, true},
        {"a tenth of a pixel short of a middle", {10.1F, 10.1F, 0, 10.4F, 10.1F, 0, 10.1F, 10.4F, 0}, {}, false},
        {"over many pixels", {0, 0, 0, 20, 0, 0, 0, 20, 0}, {}, true},
        {"with a corner that is no number", {10.1F, 10.1F, 0, kNaN, 10.1F, 0, 10.1F, 10.3F, 0}, {}, true},
        {"in a corner of its pixel, placed from a million pixels away",
         {1e6F + 0.125F, 10.125F, 0, 1e6F + 0.25F, 10.125F, 0, 1e6F + 0.125F, 10.25F, 0},
         farBack,
         true},
        {"in a corner of its pixel, at a depth", {10.1F, 10.1F, 5, 10.3F, 10.1F, -5, 10.1F, 10.3F, 0}, {}, false},
        // As an upright face seen edge-on from above: OpenGL's renderer lit the row and lost what was drawn with it.
        {"over many pixels, on one line of their middles", {0, 10.5F, 0, 20, 10.5F, 5, 10, 10.5F, -5}, {}, false},
        {"on one line, placed from a million pixels away",
         {1e6F, 10.5F, 0, 1e6F + 20, 10.5F, 5, 1e6F + 10, 10.5F, -5},
         farBack,
         false},
    };
    for (const auto& test : cases) {
        PvOpenGLPixelCulling culling = cullingOnPixels(test.placement);
        const auto kept = culling.trianglesCoveringPixels(test.corners, {});
        if (test.isDrawn)
            EXPECT_FALSE(kept) << test.name;
        else
            EXPECT_TRUE(kept && kept->empty()) << test.name;
    }
}

/// Of triangles picked by index, the indices of those that may light a pixel are kept, in their order; vertices that
/// come in threes are numbered in turn.
TEST(PixelCulling, KeepsTheCornersOfTheTrianglesThatMayLightAPixel)
{
    // A pixel's middle (10.5, 10.5) lies in the triangle 0 1 2 alone; 0 3 4 lies in the corner of the pixel.
    const Corners vertices{10, 10, 0, 11, 10, 0, 10, 11, 0, 10.2F, 10, 0, 10, 10.2F, 0};
    PvOpenGLPixelCulling culling = cullingOnPixels();
    const std::vector<std::uint32_t> indices{0, 3, 4, 2, 1, 0, 4, 0};
    const auto kept = culling.trianglesCoveringPixels(vertices, indices);
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::vector(kept->begin(), kept->end()), (std::vector<std::uint32_t>{2, 1, 0}));

    const Corners inThrees{10.1F, 10.1F, 0, 10.3F, 10.1F, 0, 10.1F, 10.3F, 0, 10, 10, 0, 11, 10, 0, 10, 11, 0};
    const auto keptInTurn = culling.trianglesCoveringPixels(inThrees, {});
    ASSERT_TRUE(keptInTurn);
    EXPECT_EQ(std::vector(keptInTurn->begin(), keptInTurn->end()), (std::vector<std::uint32_t>{3, 4, 5}));
}

/// A point is left out where one before it in the draw fell well within the same pixel at the same depth.
TEST(PixelCulling, LeavesOutAPointOnAPixelThatOneBeforeItLitAtItsDepth)
{
    const struct {
        const char* name;
        Corners points;
        std::size_t drawn;
    } cases[] = {
        {"two in one pixel", {10.2F, 10.2F, 0, 10.7F, 10.6F, 0}, 1},
        {"three in one pixel and one beside it",
         {10.2F, 10.2F, 0, 11.2F, 10.2F, 0, 10.7F, 10.6F, 0, 10.5F, 10.5F, 0},
         2},
        {"two in one pixel at different depths", {10.2F, 10.2F, 0, 10.7F, 10.6F, 1}, 2},
        {"one in a pixel, one on its edge", {10.2F, 10.2F, 0, 10.2F, 11.0F, 0}, 2},
        {"one on the edge of a pixel twice", {11.0F, 10.2F, 0, 11.0F, 10.2F, 0}, 2},
        {"one that is no number twice", {kNaN, 10.2F, 0, kNaN, 10.2F, 0}, 2},
    };
    for (const auto& test : cases) {
        PvOpenGLPixelCulling culling = cullingOnPixels();
        const auto kept = culling.pointsLightingPixels(test.points, true);
        EXPECT_EQ(kept ? kept->size() / 3 : test.points.size() / 3, test.drawn) << test.name;
    }
    // Placed so that the eye's depth follows x too, two of one depth in the stream lie at two in the eye: they are
    // alike only where no depth is tested.
    PvGeMatrix3d tilted;
    tilted(2, 0) = 0.5;
    const Corners onePixel{10.2F, 10.2F, 0, 10.7F, 10.6F, 0};
    PvOpenGLPixelCulling culling = cullingOnPixels(tilted);
    EXPECT_FALSE(culling.pointsLightingPixels(onePixel, true));
    const auto kept = culling.pointsLightingPixels(onePixel, false);
    EXPECT_TRUE(kept && kept->size() == 3);
}

/// In a perspective view, or without a pixel grid, nothing is left out.
TEST(PixelCulling, LeavesOutNothingWithoutAFlatGridOfPixels)
{
    const Corners corner{10.1F, 10.1F, 0, 10.3F, 10.1F, 0, 10.1F, 10.3F, 0};
    PvOpenGLPixelCulling withoutGrid;
    EXPECT_FALSE(withoutGrid.isOn());
    EXPECT_FALSE(withoutGrid.trianglesCoveringPixels(corner, {}));

    PvGeMatrix3d perspective;
    perspective(3, 2) = -0.01;
    PvOpenGLPixelCulling inPerspective;
    inPerspective.setEyeToPixels(perspective);
    EXPECT_FALSE(inPerspective.isOn());
    EXPECT_FALSE(inPerspective.pointsLightingPixels(corner, false));

    PvOpenGLPixelCulling turnedOff = cullingOnPixels();
    turnedOff.setEyeToPixels(std::nullopt);
    EXPECT_FALSE(turnedOff.trianglesCoveringPixels(corner, {}));
}

} // namespace
