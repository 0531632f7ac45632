#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>

namespace {

/// Plots colour 1 with the plot style given, and every other colour as it is.
struct PlotStyleContext final : TestContext {
    PvPsPlotStyleData style;

    PlotStyleType plotStyleType() const override { return PlotStyleType::ByColor; }
    PvPsPlotStyleData plotStyleOfColor(int colorIndex) const override
    {
        return colorIndex == 1 ? style : PvPsPlotStyleData{};
    }
};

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
