#include "devices/opengl/metafile/PvOpenGLCoveredFaces.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

/// Eye x and y are pixels, and the window's depth is the eye's z.
PvOpenGLCoveredFaces window()
{
    PvOpenGLCoveredFaces faces;
    faces.setEyeToWindow(PvGeMatrix3d());
    return faces;
}

/// The segment that lights pixel (10, 10) at that depth, as the run lights the pixel of a chain within it.
std::array<float, 6> lightingAt(float depth, float x = 10.5F)
{
    return {x, 10.5F, depth, x + 1, 10.5F, depth};
}

TEST(CoveredFaces, AFaceAroundTheMiddleOfOnePixelIsCoveredByALineLitThereNearerThanItsOffsetFill)
{
    const PvOpenGLCoveredFaces faces = window();
    // Across a third of a pixel about the middle of pixel (10, 10), sloping by 0.3 in depth for each pixel along x.
    const std::vector<float> tilted = {10.3F, 10.3F, 0.5F, 10.7F, 10.4F, 0.62F, 10.4F, 10.7F, 0.53F};
    const auto cover = faces.coverOf(tilted, {}, 1.0);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->x, 10);
    EXPECT_EQ(cover->y, 10);
    // The middle of its depths lies nearer than the least of them offset by its slope.
    EXPECT_TRUE(faces.covers(lightingAt(0.56F).data(), *cover));
    EXPECT_FALSE(faces.covers(lightingAt(0.8F).data(), *cover));
    // A line lit in the pixel beside it covers nothing of it.
    EXPECT_FALSE(faces.covers(lightingAt(0.56F, 11.5F).data(), *cover));
    // Without an offset, its own depths may lie nearer than the line.
    const auto unoffset = faces.coverOf(tilted, {}, 0.0);
    ASSERT_TRUE(unoffset);
    EXPECT_FALSE(faces.covers(lightingAt(0.56F).data(), *unoffset));
}

TEST(CoveredFaces, NoLineCoversAFaceSquareToTheEyeOrOneThatMayCoverTheMiddlesOfTwoPixels)
{
    const PvOpenGLCoveredFaces faces = window();
    const std::vector<float> square = {10.3F, 10.3F, 0.5F, 10.7F, 10.4F, 0.5F, 10.4F, 10.7F, 0.5F};
    const auto cover = faces.coverOf(square, {}, 1.0);
    ASSERT_TRUE(cover);
    EXPECT_FALSE(faces.covers(lightingAt(0.5F).data(), *cover));
    struct Case {
        const char* name;
        std::vector<float> vertices;
        std::vector<std::uint32_t> indices;
    };
    const std::vector<Case> cases = {
        {"across two middles", {10.3F, 10.3F, 0.5F, 11.7F, 10.4F, 0.6F, 10.4F, 10.7F, 0.5F}, {}},
        {"beyond the depths kept", {10.3F, 10.3F, 1.5F, 10.7F, 10.4F, 1.6F, 10.4F, 10.7F, 1.5F}, {}},
        {"narrower than floats tell a slope", {10.3F, 10.3F, 0.5F, 10.31F, 10.4F, 0.6F, 10.305F, 10.7F, 0.5F}, {}},
        // The second triangle by index covers the middle of the pixel beside.
        {"of two pixels by index",
         {10.3F, 10.3F, 0.5F, 10.7F, 10.4F, 0.6F, 10.4F, 10.7F, 0.5F, 11.3F, 10.3F, 0.5F, 11.7F, 10.4F, 0.6F, 11.4F,
          10.7F, 0.5F},
         {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& each : cases)
        EXPECT_FALSE(faces.coverOf(each.vertices, each.indices, 1.0)) << each.name;
}

TEST(CoveredFaces, AFaceLeftAsItIsInAPerspectiveOrWithoutAWindow)
{
    const std::vector<float> tilted = {10.3F, 10.3F, 0.5F, 10.7F, 10.4F, 0.62F, 10.4F, 10.7F, 0.53F};
    EXPECT_FALSE(PvOpenGLCoveredFaces().coverOf(tilted, {}, 1.0));
    PvOpenGLCoveredFaces inPerspective;
    PvGeMatrix3d perspective;
    perspective(3, 2) = -0.1;
    inPerspective.setEyeToWindow(perspective);
    EXPECT_FALSE(inPerspective.isOn());
    EXPECT_FALSE(inPerspective.coverOf(tilted, {}, 1.0));
}

} // namespace
