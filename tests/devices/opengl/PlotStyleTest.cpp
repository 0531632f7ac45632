#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <optional>
#include <vector>

namespace {

TEST(OpenGLPlotStyles, DashLinesWithTheirLinePattern)
{
    PlotStyleContext context;
    context.style.linetype = 5; // Three pixels on, eight times, then off as long.
    OffscreenPicture picture(100, 10, false, {}, &context);
    picture.add([&picture](PvGiWorldDraw& draw) {
        draw.subEntityTraits().setColor(1);
        const std::array line{picture.at(0, 5.5), picture.at(100, 5.5)};
        draw.geometry().polyline(line);
    });
    picture.render();

    const int red = picture.countInRow(5, kRed);
    EXPECT_GT(red, 35);
    EXPECT_LT(red, 65);
}

TEST(OpenGLPlotStyles, FillWithTheirFillPattern)
{
    PlotStyleContext context;
    context.style.fillStyle = PvPsPlotStyleData::kSolidFill + 4; // A line across the top of every eighth row.
    OffscreenPicture picture(32, 32, false, {}, &context);
    picture.add([&picture](PvGiWorldDraw& draw) {
        draw.subEntityTraits().setColor(1);
        draw.subEntityTraits().setFillType(PvGiFillType::Always);
        const std::array square{picture.at(0, 0), picture.at(32, 0), picture.at(32, 32), picture.at(0, 32)};
        draw.geometry().polygon(square);
    });
    picture.render();

    int filledRows = 0;
    for (int y = 1; y < 31; ++y)
        filledRows += picture.countInRow(y, kRed) > 16 ? 1 : 0;
    EXPECT_GE(filledRows, 3);
    EXPECT_LE(filledRows, 5);
}

TEST(OpenGLPlotStyles, EndWideLinesAsTheySay)
{
    for (const auto& [endStyle, reachesBeyond] : {std::pair{0, false}, {1, true}, {2, true}}) {
        PlotStyleContext context;
        context.style.endStyle = static_cast<std::int16_t>(endStyle);
        context.style.lineweight = 1.0;
        OffscreenPicture picture(60, 30, false, {}, &context);
        picture.view().setLineweightToDcScale(0.1);
        picture.add([&picture](PvGiWorldDraw& draw) {
            draw.subEntityTraits().setColor(1);
            const std::array line{picture.at(20, 15.5), picture.at(40, 15.5)};
            draw.geometry().polyline(line);
        });
        picture.render();
        EXPECT_EQ(picture.pixel(17, 15) == kRed, reachesBeyond) << "end style " << endStyle;
        EXPECT_EQ(picture.pixel(30, 15), kRed);
    }
}

TEST(OpenGLHighlighting, DashesLinesAndScreensFaces)
{
    OffscreenPicture picture(96, 40);
    picture.add([&picture](PvGiWorldDraw& draw) {
        dynamic_cast<PvGsBaseVectorizer&>(draw).setHighlighted(true);
        setPen(draw, kRed);
        const std::array line{picture.at(0, 35.5), picture.at(96, 35.5)};
        draw.geometry().polyline(line);
        setPen(draw, kGreen, PvLineWeight::W000, true);
        const std::array square{picture.at(0, 0), picture.at(96, 0), picture.at(96, 30), picture.at(0, 30)};
        draw.geometry().polygon(square);
    });
    picture.render();

    EXPECT_NEAR(picture.countInRow(35, kRed), 48, 4);
    const int screened = picture.countInRow(13, kGreen) + picture.countInRow(14, kGreen);
    EXPECT_GT(screened, 20);
    EXPECT_LT(screened, 120);
}

/// A polyline of more vertices than the thin lines that OpenGL draws in runs, which it draws as a strip along which a
/// pattern runs on, lights the pixels of both its ends, as the other devices do, where its pattern shows there: from
/// the middle of a pixel, OpenGL lights only the pixels that a line leaves.
TEST(OpenGLPlotStyles, PatternedAndHighlightedStripsLightThePixelsOfTheirEnds)
{
    // Patterns on for 36 pixels, and on for 3 and off for 3: 3 × 0x0FFF, and 3 × 0x5555 whose bit 13 / 3 is set.
    constexpr int kLongDashes = 6;
    constexpr int kPixelsAlong = 13;
    const struct {
        const char* name;
        int linetype;
        bool isHighlighted;
        std::array<int, 2> step;
    } cases[] = {
        {"dashed, to the right", kLongDashes, false, {1, 0}},
        {"dashed, to the left", kLongDashes, false, {-1, 0}},
        {"dashed, down", kLongDashes, false, {0, -1}},
        {"dashed, up and to the right", kLongDashes, false, {1, 1}},
        {"highlighted, to the left", 0, true, {-1, 0}},
        {"highlighted, up", 0, true, {0, 1}},
    };
    for (const auto& c : cases) {
        PlotStyleContext context;
        context.style.linetype = static_cast<std::int16_t>(c.linetype);
        OffscreenPicture picture(48, 40, false, {}, &context);
        const std::array<int, 2> start{24 - c.step[0] * kPixelsAlong / 2, 20 - c.step[1] * kPixelsAlong / 2};
        const std::array<int, 2> end{start[0] + c.step[0] * kPixelsAlong, start[1] + c.step[1] * kPixelsAlong};
        picture.add([&](PvGiWorldDraw& draw) {
            dynamic_cast<PvGsBaseVectorizer&>(draw).setHighlighted(c.isHighlighted);
            setPen(draw, kRed);
            draw.subEntityTraits().setColor(1);
            std::vector<PvGePoint3d> points;
            for (int i = 0; i <= kPixelsAlong; ++i)
                points.push_back(picture.at(start[0] + c.step[0] * i + 0.5, start[1] + c.step[1] * i + 0.5));
            draw.geometry().polyline(points);
        });
        picture.render();
        EXPECT_EQ(picture.pixel(start[0], start[1]), kRed) << c.name << ", where it starts";
        EXPECT_EQ(picture.pixel(end[0], end[1]), kRed) << c.name << ", where it ends";
        const std::array<int, 2> beyond{end[0] + c.step[0], end[1] + c.step[1]};
        EXPECT_NE(picture.pixel(beyond[0], beyond[1]), kRed) << c.name << ", beyond its end";
    }
}

/// A fan of nested references leaves out the copies whose pixels later ones take, and those reach as far off the ends
/// of thin lines as OpenGL may light pixels there: half a pixel across, where the player moves the ends of dashed lines
/// on past their pixels, in the flat mode with a plot style table or where highlighting dashes them, and nowhere else,
/// where every thin line lights the pixels of its ends through the subpixel chains and none beyond its box.
TEST(OpenGLPlotStyles, ThinLinesReachOffTheirEndsOnlyWhereTheyMayBeDashed)
{
    const struct {
        const char* name;
        bool hasPlotStyles;
        PvGiRenderMode mode;
        bool isHighlighted;
        bool reachesOffEnds;
    } cases[] = {
        {"without plot styles", false, PvGiRenderMode::Optimized2d, false, false},
        {"with plot styles", true, PvGiRenderMode::Optimized2d, false, true},
        {"with plot styles, which only the flat mode plots with", true, PvGiRenderMode::Wireframe, false, false},
        {"highlighted", false, PvGiRenderMode::Optimized2d, true, true},
    };
    for (const auto& c : cases) {
        PlotStyleContext styles;
        OffscreenPicture picture(20, 20, false, {}, c.hasPlotStyles ? &styles : nullptr);
        picture.view().setMode(c.mode);
        std::optional<PvGiLastInkGrid> grid;
        picture.add([&](PvGiWorldDraw& draw) {
            dynamic_cast<PvGsBaseVectorizer&>(draw).setHighlighted(c.isHighlighted);
            grid = draw.geometry().lastInkGrid();
        });
        picture.render();
        ASSERT_TRUE(grid) << c.name;
        EXPECT_EQ(grid->inkReach > 0, c.reachesOffEnds) << c.name;
    }
}

/// Ends wide lines and draws points as the drawing says.
struct LineweightStyleContext final : TestContext {
    LineweightStyle style;

    LineweightStyle lineweightStyle() const override { return style; }
};

TEST(OpenGLLineweightStyles, TheDrawingsEndsServeWhereNoPlotStyleSaysOtherwise)
{
    for (const auto& [endStyle, atPoints] : {std::pair{0, false}, {2, true}}) {
        LineweightStyleContext context;
        context.style = {.atPoints = atPoints, .endStyle = endStyle};
        OffscreenPicture picture(60, 30, false, {}, &context);
        picture.view().setLineweightToDcScale(0.1);
        picture.add([&picture](PvGiWorldDraw& draw) {
            setPen(draw, kRed, PvLineWeight::W100);
            const std::array line{picture.at(20, 15.5), picture.at(40, 15.5)};
            draw.geometry().polyline(line);
            const std::array point{picture.at(50.5, 5.5)};
            draw.geometry().polyline(point);
        });
        picture.render();
        EXPECT_EQ(picture.pixel(17, 15) == kRed, endStyle == 2) << "end style " << endStyle;
        EXPECT_EQ(picture.pixel(52, 5) == kRed, atPoints);
        EXPECT_EQ(picture.pixel(50, 5), kRed);
    }
}

} // namespace
