#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/gi/text/PvGiDefaultContext.h"
#include "kernel/gs/model/PvGsModel.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;

/// The plot style of colour 1, as PlotStyleContext gives it, and text in the built-in stroke font; TrueType text is
/// filled.
struct PlotStyledTextContext final : TestContext {
    PvPsPlotStyleData style;
    PvGiDefaultContext text;

    bool fillTtf() const override { return true; }
    PlotStyleType plotStyleType() const override { return PlotStyleType::ByColor; }
    PvPsPlotStyleData plotStyleOfColor(int colorIndex) const override
    {
        return colorIndex == 1 ? style : PvPsPlotStyleData{};
    }
    void drawText(PvGiConveyorGeometry& destination, const PvGiText& characters) override
    {
        text.drawText(destination, characters);
    }
    PvGiTextExtents textExtentsBox(const PvGiTextStyle& style, PvStringView characters, PvGiTextFlags flags) override
    {
        return text.textExtentsBox(style, characters, flags);
    }
};

/// The devices that draw the dash patterns of plot styles' linetypes.
class PlotStyledText : public testing::TestWithParam<Device>
{};

constexpr int kWidth = 200;
constexpr int kLineRow = 5;
constexpr int kFirstTextRow = 10;

/// A line along row kLineRow and a stroke-font text 50 pixels high above it, in colour 1 under a plot style of the
/// linetype given: every pixel, and the red pixels of the line's row.
std::pair<std::vector<std::uint32_t>, int> drawnUnder(const PvPsPlotStyleData& plotStyle, const PvGiTextStyle& style,
                                                      Device device, bool plotting, bool cached)
{
    PlotStyledTextContext context;
    context.plotting = plotting;
    context.style = plotStyle;
    OffscreenPicture picture(kWidth, 70, false, {}, &context, device);
    const PvSmartPtr<PvGsModel> cache = cached ? picture.gsDevice().createModel() : nullptr;
    picture.add(
        [&picture, &style](PvGiWorldDraw& draw) {
            draw.subEntityTraits().setColor(1);
            const std::array line{picture.at(0, kLineRow + 0.5), picture.at(kWidth, kLineRow + 0.5)};
            draw.geometry().polyline(line);
            draw.geometry().text(picture.at(4, 12), PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, u"HEH", true, style);
        },
        cache.get());
    // The second draws from what the first recorded.
    picture.render();
    picture.render();
    return {picture.pixels(), picture.countInRow(kLineRow, kRed)};
}

/// A text 50 pixels high in the built-in stroke font, or in a TrueType face when one is installed.
std::optional<PvGiTextStyle> textStyleOf(bool trueType)
{
    PvGiTextStyle style;
    style.setTextSize(50);
    if (!trueType)
        return style;
    PvSmartPtr<PvTrueTypeFont> font = PvTrueTypeFont::open({}, {.typeface = u"Liberation Sans"});
    if (!font)
        return std::nullopt;
    style.setLoadedFont(std::move(font));
    style.setFontsLoaded(true);
    return style;
}

/// A plot style's linetype dashes a line and never a text, and its fill pattern leaves the faces of a TrueType text
/// as they are: linetype 5 leaves gaps of 24 pixels in the line, and the strokes and faces of the text above it light
/// what they light under the object's own linetype and fill, shown and plotted, drawn at once and played from the
/// node cache.
TEST_P(PlotStyledText, IsNeverDashedNorATrueTypeOneHatched)
{
    const struct {
        const char* name;
        bool trueType;
        std::int16_t linetype;
        std::int16_t fillStyle;
    } kCases[] = {
        {"stroke font, dashed", false, 5, PvPsPlotStyleData::kSolidFill},
        {"TrueType, dashed", true, 5, PvPsPlotStyleData::kSolidFill},
        {"TrueType, hatched", true, 5, PvPsPlotStyleData::kSolidFill + 4},
    };
    for (const auto& c : kCases) {
        const std::optional<PvGiTextStyle> style = textStyleOf(c.trueType);
        if (!style)
            GTEST_SKIP() << "Liberation Sans is not installed";
        for (const bool plotting : {false, true}) {
            for (const bool cached : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << (plotting ? ", plotted" : ", shown") << (cached ? ", cached" : ""));
                const PvPsPlotStyleData styled{.linetype = c.linetype, .fillStyle = c.fillStyle};
                const auto [dashed, dashedLine] = drawnUnder(styled, *style, GetParam(), plotting, cached);
                const auto [solid, solidLine] = drawnUnder({}, *style, GetParam(), plotting, cached);
                EXPECT_EQ(solidLine, kWidth);
                EXPECT_NEAR(dashedLine, 4 * 26, 4) << "the line is dashed";
                int textPixels = 0;
                int differing = 0;
                for (std::size_t i = std::size_t{kFirstTextRow} * kWidth; i < solid.size(); ++i) {
                    textPixels += solid[i] == kRed ? 1 : 0;
                    differing += dashed[i] != solid[i] ? 1 : 0;
                }
                EXPECT_GT(textPixels, 200);
                EXPECT_EQ(differing, 0) << "of " << textPixels << " pixels of the text";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachDashingDevice, PlotStyledText, testing::Values(Device::OpenGL, Device::GDI), deviceName);

} // namespace
