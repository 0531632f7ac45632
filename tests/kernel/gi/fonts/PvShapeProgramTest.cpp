#include "kernel/gi/fonts/shx/PvShapeProgram.h"
#include "kernel/gi/fonts/shx/PvShxFont.h"
#include "kernel/runtime/PvError.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr std::uint16_t kShape = 65;

PvSmartPtr<PvShxFont> fontOf(std::vector<ShapeSource> shapes)
{
    PvSmartPtr<PvShxFont> font = pvCreate<PvShxFont>();
    EXPECT_EQ(font->initialize(regularShapeFont(shapes)), PvResult::Ok);
    return font;
}

struct ProgramRun {
    PvResult result;
    PvShxGlyph glyph;
    PvGePoint2d pen;
};

ProgramRun run(const std::vector<std::uint8_t>& program, std::vector<ShapeSource> others = {})
{
    others.push_back({kShape, "A", program});
    const PvSmartPtr<PvShxFont> font = fontOf(others);
    ProgramRun result{};
    PvShapeProgram interpreter(*font, &result.glyph, false, false, {1.0, 1.0});
    result.result = interpreter.run(kShape);
    result.pen = interpreter.pen();
    return result;
}

std::vector<std::vector<PvGePoint2d>> contoursOf(const PvShxGlyph& glyph)
{
    std::vector<std::vector<PvGePoint2d>> contours;
    for (std::size_t i = 0; i < glyph.contourEnds.size(); ++i) {
        auto& contour = contours.emplace_back();
        for (const PvGePoint3d& point : glyph.contour(i))
            contour.emplace_back(point.x, point.y);
    }
    return contours;
}

using Contours = std::vector<std::vector<PvGePoint2d>>;

struct ProgramCase {
    const char* what;
    std::vector<std::uint8_t> program;
    Contours contours;
    PvGePoint2d end;
};

class ShapeProgramLines : public testing::TestWithParam<ProgramCase>
{};

TEST_P(ShapeProgramLines, DrawsTheStrokesOfTheProgram)
{
    const ProgramCase& c = GetParam();
    const ProgramRun result = run(c.program);
    EXPECT_EQ(result.result, PvResult::Ok);
    EXPECT_EQ(contoursOf(result.glyph), c.contours);
    EXPECT_EQ(result.pen, c.end);
}

// Vectors are length (high nibble) and direction (low nibble); 8 is a displacement, 9 a list of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeProgramLines,
    testing::Values(
        ProgramCase{
            "pen up between two strokes", {1, 0x80, 2, 0x42, 1, 0x80}, {{{0, 0}, {8, 0}}, {{12, 4}, {20, 4}}}, {20, 4}},
        ProgramCase{"strokes that meet are one contour", {0x10, 0x14}, {{{0, 0}, {1, 0}, {1, 1}}}, {1, 1}},
        ProgramCase{"a halved scale halves the vector", {3, 2, 0x40}, {{{0, 0}, {2, 0}}}, {2, 0}},
        ProgramCase{"a scale of 0 is ignored", {3, 0, 0x40}, {{{0, 0}, {4, 0}}}, {4, 0}},
        ProgramCase{"a displacement list ends at (0, 0)", {9, 2, 0, 0, 3, 0, 0}, {{{0, 0}, {2, 0}, {2, 3}}}, {2, 3}},
        ProgramCase{"a negative displacement", {8, 0xFE, 0xFD}, {{{0, 0}, {-2, -3}}}, {-2, -3}},
        ProgramCase{
            "popping returns the pen without a line", {5, 0x40, 6, 0x44}, {{{0, 0}, {4, 0}}, {{0, 0}, {0, 4}}}, {0, 4}},
        ProgramCase{"an empty stack pops nothing", {6, 0x10}, {{{0, 0}, {1, 0}}}, {1, 0}},
        ProgramCase{
            "a vertical-only command is skipped for horizontal text", {14, 8, 5, 5, 0x10}, {{{0, 0}, {1, 0}}}, {1, 0}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(ShapeProgram, SubshapeRunsOnTheSameState)
{
    const ProgramRun result = run({0x20, 7, 66}, {{66, "B", {0x14}}});
    EXPECT_EQ(result.result, PvResult::Ok);
    EXPECT_EQ(contoursOf(result.glyph), (Contours{{{0, 0}, {2, 0}, {2, 1}}}));
}

TEST(ShapeProgram, OctantArcEndsWhereItsOctantsSay)
{
    // Radius 1, from octant 0 over two octants, counter-clockwise: a quarter circle about (-1, 0).
    const ProgramRun result = run({10, 1, 0x02});
    ASSERT_EQ(result.glyph.arcs.size(), 1u);
    EXPECT_EQ(result.glyph.arcs[0].start, PvGePoint2d(0, 0));
    EXPECT_EQ(result.glyph.arcs[0].end, PvGePoint2d(-1, 1));
    EXPECT_EQ(result.pen, PvGePoint2d(-1, 1));
}

TEST(ShapeProgram, OctantArcOfNoCountIsACircle)
{
    const ProgramRun result = run({10, 2, 0x00});
    ASSERT_EQ(result.glyph.circles.size(), 1u);
    EXPECT_EQ(result.glyph.circles[0].center, PvGePoint2d(-2, 0));
    EXPECT_DOUBLE_EQ(result.glyph.circles[0].radius, 2.0);
}

TEST(ShapeProgram, ClockwiseOctantArc)
{
    // The high bit turns it clockwise: from octant 2 (straight up from the centre) over two octants to octant 0.
    const ProgramRun result = run({10, 1, 0x80 | 0x22});
    ASSERT_EQ(result.glyph.arcs.size(), 1u);
    EXPECT_EQ(result.pen, PvGePoint2d(1, -1));
}

TEST(ShapeProgram, BulgeArcOfAHalfCircle)
{
    // A chord of 4 to the right with bulge 127 is the lower half of a circle of radius 2.
    const ProgramRun result = run({12, 4, 0, 127});
    ASSERT_EQ(result.glyph.arcs.size(), 1u);
    EXPECT_NEAR(result.glyph.arcs[0].through.x, 2.0, 1e-9);
    EXPECT_NEAR(result.glyph.arcs[0].through.y, -2.0, 1e-9);
    EXPECT_EQ(result.pen, PvGePoint2d(4, 0));
}

TEST(ShapeProgram, NestingDeeperThanFourLevelsFails)
{
    std::vector<ShapeSource> chain;
    for (std::uint16_t number = 66; number < 70; ++number)
        chain.push_back({number, "S", {7, static_cast<std::uint8_t>(number + 1)}});
    chain.push_back({70, "LAST", {0x10}});
    EXPECT_EQ(run({7, 66}, chain).result, PvResult::KeyNotFound);
    EXPECT_EQ(run({7, 68}, chain).result, PvResult::Ok);
}

TEST(ShapeProgram, MissingSubshapeFails)
{
    EXPECT_EQ(run({0x10, 7, 99}).result, PvResult::KeyNotFound);
}

TEST(ShapeProgram, ProgramWithoutItsEndThrowsInvalidIndex)
{
    std::vector<std::uint8_t> file = regularShapeFont({{kShape, "A", {0x10, 0x10}}});
    file.pop_back(); // The program's closing 0.
    const PvSmartPtr<PvShxFont> font = pvCreate<PvShxFont>();
    ASSERT_EQ(font->initialize(file), PvResult::Ok);
    PvShxGlyph glyph;
    PvShapeProgram interpreter(*font, &glyph, false, false, {1.0, 1.0});
    try {
        interpreter.run(kShape);
        FAIL() << "ran past the end";
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::InvalidIndex);
    }
}

} // namespace
