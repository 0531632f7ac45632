#include "devices/gdi/ExGsGDIBitmapVectorizeDevice.h"
#include "devices/gdi/ExGiGDIGeometry.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/gi/text/PvGiDefaultContext.h"
#include "kernel/gi/traits/PvGiBackgroundTraits.h"
#include "kernel/gi/traits/PvGiViewportTraits.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvVariant.h"
#include "tests/devices/OffscreenPicture.h"
#include "tests/support/NoRoomForThreads.h"

#include <array>
#include <fstream>
#include <set>

namespace {

using Device = OffscreenPicture::Device;

TEST(GDIDevice, ListsTheOffscreenFormsPropertiesWithoutClearScreen)
{
    OffscreenPicture picture(4, 4, false, {}, nullptr, Device::GDI);
    const PvSmartPtr<PvRxDictionary> properties = picture.gsDevice().properties();
    const char16_t* const own[] = {u"RasterImage", u"BitPerPixel", u"EnableSoftwareHLR", u"UseTextOut"};
    ASSERT_EQ(properties->numEntries(), 10U + std::size(own));
    for (std::size_t i = 0; i < std::size(own); ++i)
        EXPECT_EQ(properties->keyAt(static_cast<PvRxDictionary::Id>(10 + i)), PvString(own[i]));
    EXPECT_FALSE(properties->has(u"ClearScreen"));

    EXPECT_EQ(pvStrictCast<PvRxVariant>(properties->getAt(u"BitPerPixel"))->getAsInt32(), 0);
    picture.render();
    EXPECT_EQ(pvStrictCast<PvRxVariant>(properties->getAt(u"BitPerPixel"))->getAsInt32(), 24);
    EXPECT_EQ(pvStrictCast<PvGiRasterImage>(properties->getAt(u"RasterImage")), picture.picture());
}

TEST(GDIDevice, HandsOutItsPictureAtTheDepthAsked)
{
    OffscreenPicture picture(8, 4, false, {}, nullptr, Device::GDI);
    picture.gsDevice().properties()->putAt(u"BitPerPixel", pvCreate<PvRxVariant>(std::int32_t{8}));
    addLine(picture, 0xF01010, PvLineWeight::W000, picture.at(0, 1.5), picture.at(8, 1.5));
    picture.render();
    const PvSmartPtr<GsDIBSection> indexed = picture.picture();
    ASSERT_EQ(indexed->bitsPerPixel(), 8U);
    EXPECT_EQ(indexed->paletteSize(), 256U);
    std::array<std::uint8_t, 8> row{};
    // The nearest colour of the standard palette is red, index 1; the background is black, index 0.
    indexed->copyScanLines(row, 1, 1);
    EXPECT_EQ(row[3], 1);
    indexed->copyScanLines(row, 3, 1);
    EXPECT_EQ(row[3], 0);
}

TEST(GDIDevice, RefusesToDrawWithoutASize)
{
    OffscreenPicture picture(4, 4, false, {}, nullptr, Device::GDI);
    picture.gsDevice().onSize({{0, 0}, {0, 0}});
    EXPECT_THROW(picture.render(), PvError);
}

TEST(GDIDevice, KeepsOnlyTheRgbOfTheBackgroundAndThePalette)
{
    OffscreenPicture picture(4, 4, false, {}, nullptr, Device::GDI);
    picture.gsDevice().setBackgroundColor(0xFF00FF00);
    EXPECT_EQ(picture.gsDevice().getBackgroundColor(), 0x0000FF00U);

    const PvColorRef palette[] = {0xFF000000, 0x800000FF};
    picture.gsDevice().setLogicalPalette(palette);
    EXPECT_THAT(picture.gsDevice().logicalPalette(), testing::ElementsAre(0x000000U, 0x0000FFU));
    picture.gsDevice().properties()->putAt(u"BitPerPixel", pvCreate<PvRxVariant>(std::int32_t{1}));
    picture.render();
    EXPECT_EQ(picture.picture()->paletteColor(1), 0x0000FFU) << "the colour table has no flags";
}

/// Lines include both of their end pixels, as GDI lines drawn with their last pixel do; areas take the pixels whose
/// centres they cover.
TEST(GDIDevice, DrawsLinesWithBothEndsAndAreasByPixelCentres)
{
    OffscreenPicture picture(60, 40, false, {}, nullptr, Device::GDI);
    addLine(picture, kRed, PvLineWeight::W000, picture.at(2, 10.5), picture.at(50, 10.5));
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kBlue, PvLineWeight::W000, true);
        const std::array square{picture.at(5, 15), picture.at(35, 15), picture.at(35, 35), picture.at(5, 35)};
        draw.geometry().polygon(square);
    });
    picture.render();

    EXPECT_EQ(picture.countInRow(10, kRed), 49);
    EXPECT_EQ(picture.pixel(2, 10), kRed);
    EXPECT_EQ(picture.pixel(50, 10), kRed);
    int blue = 0;
    for (int y = 0; y < 40; ++y)
        blue += picture.countInRow(y, kBlue);
    EXPECT_EQ(blue, 30 * 20);
    EXPECT_EQ(picture.pixel(5, 15), kBlue);
    EXPECT_EQ(picture.pixel(34, 34), kBlue);
    EXPECT_EQ(picture.pixel(35, 34), kBlack);
}

TEST(GDIDevice, OutlinesAPolygonThatIsNotFilled)
{
    OffscreenPicture picture(40, 40, false, {}, nullptr, Device::GDI);
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kGreen);
        const std::array square{picture.at(5.5, 5.5), picture.at(30.5, 5.5), picture.at(30.5, 30.5),
                                picture.at(5.5, 30.5)};
        draw.geometry().polygon(square);
    });
    picture.render();
    EXPECT_EQ(picture.countInRow(5, kGreen), 26);
    EXPECT_EQ(picture.countInRow(18, kGreen), 2);
    EXPECT_EQ(picture.pixel(18, 18), kBlack);
}

/// A lone point, and a line without length, which the canvas alone would not draw.
TEST(GDIDevice, DrawsAPointAsAPixelOrAsTheRoundDotOfAWideLine)
{
    for (const bool wide : {false, true}) {
        for (const std::size_t count : {1U, 2U}) {
            SCOPED_TRACE(std::to_string(count) + (wide ? " wide" : " thin"));
            OffscreenPicture picture(20, 20, false, {}, nullptr, Device::GDI);
            picture.view().setLineweightToDcScale(0.1);
            picture.add([&picture, wide, count](PvGiWorldDraw& draw) {
                setPen(draw, kWhite, wide ? PvLineWeight::W050 : PvLineWeight::W000);
                const std::array points{picture.at(10.5, 10.5), picture.at(10.5, 10.5)};
                draw.geometry().polyline(std::span(points).first(count));
            });
            picture.render();
            int ink = 0;
            for (int y = 0; y < 20; ++y)
                ink += picture.countInRow(y, kWhite);
            EXPECT_EQ(picture.pixel(10, 10), kWhite);
            if (wide) {
                EXPECT_GT(ink, 9);
                EXPECT_EQ(picture.pixel(10, 14), kBlack);
            } else {
                EXPECT_EQ(ink, 1);
            }
        }
    }
}

TEST(GDIDevice, DrawsALineFarOutOfThePictureWhereItCrossesIt)
{
    OffscreenPicture picture(40, 20, false, {}, nullptr, Device::GDI);
    addLine(picture, kGreen, PvLineWeight::W000, picture.at(-1e9, -1e9 + 5), picture.at(1e9, 1e9 + 5));
    addLine(picture, kRed, PvLineWeight::W000, picture.at(-1e12, 15.5), picture.at(1e12, 15.5));
    picture.render();
    EXPECT_EQ(picture.countInRow(15, kRed), 40);
    EXPECT_EQ(picture.pixel(5, 10), kGreen);
}

TEST(GDIDevice, ClipsEachViewToItsViewportAndClipRegion)
{
    OffscreenPicture picture(40, 40, false, {}, nullptr, Device::GDI);
    picture.view().setViewport({0.0, 0.0}, {0.5, 1.0});
    picture.view().setView(picture.at(10, 20) + PvGeVector3d::kZAxis, picture.at(10, 20), PvGeVector3d::kYAxis, 20, 40);
    // A square with a square hole: even-odd leaves the hole undrawable.
    PvArray<PvGeRing> region;
    region.push_back(PvGeRing{{2, 5}, {18, 5}, {18, 35}, {2, 35}});
    region.push_back(PvGeRing{{8, 15}, {12, 15}, {12, 25}, {8, 25}});
    picture.view().setViewportClipRegion(region);
    addLine(picture, kRed, PvLineWeight::W000, picture.at(-40, 20.5), picture.at(80, 20.5));
    picture.render();

    EXPECT_EQ(picture.pixel(1, 20), kBlack);
    EXPECT_EQ(picture.pixel(5, 20), kRed);
    EXPECT_EQ(picture.pixel(10, 20), kBlack);
    EXPECT_EQ(picture.pixel(15, 20), kRed);
    EXPECT_EQ(picture.pixel(25, 20), kBlack);
    EXPECT_EQ(picture.countInRow(20, kRed), 12);
}

/// A white shell face over the picture's lower left half, its corners red, green and blue.
void addCornerColouredTriangle(OffscreenPicture& picture)
{
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, PvLineWeight::W000, true);
        const std::array corners{picture.at(0, 0), picture.at(40, 0), picture.at(0, 40)};
        const std::array colors{PvCmEntityColor::fromRgb(kRed), PvCmEntityColor::fromRgb(kGreen),
                                PvCmEntityColor::fromRgb(kBlue)};
        const PvGiVertexAttributes vertexData{.trueColors = colors};
        constexpr std::int32_t kFace[] = {3, 0, 1, 2};
        draw.geometry().shell({.vertices = corners, .faceList = kFace, .vertexData = &vertexData});
    });
}

TEST(GDIDevice, ShadesAFaceBetweenTheColoursOfItsCorners)
{
    OffscreenPicture picture(40, 40, false, {}, nullptr, Device::GDI);
    addCornerColouredTriangle(picture);
    picture.render();
    // At a pixel's centre (x, y) from the red corner the weights are 1 - x/40 - y/40, x/40 and y/40.
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{10, 10}, std::pair{30, 5}, std::pair{3, 33}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const double green = (x + 0.5) / 40;
        const double blue = (y + 0.5) / 40;
        const std::uint32_t rgb = picture.pixel(x, y);
        EXPECT_NEAR(int(rgb >> 16), 255 * (1 - green - blue), 2);
        EXPECT_NEAR(int((rgb >> 8) & 0xFF), 255 * green, 2);
        EXPECT_NEAR(int(rgb & 0xFF), 255 * blue, 2);
    }
    EXPECT_EQ(picture.pixel(30, 30), kBlack);
}

/// The selection overlay and what is dragged draw a shell flat, in the stipple of its own colour: not shaded.
TEST(GDIDevice, DrawsAShellWithCornerColoursFlatInTheSelectionOverlayAndWhileDragged)
{
    for (const char16_t* overlay : {u"DrawSelection", u"DrawDragging"}) {
        SCOPED_TRACE(testing::Message() << (overlay[4] == u'S' ? "selection" : "dragging"));
        OffscreenPicture picture(40, 40, false, {}, nullptr, Device::GDI);
        picture.gsDevice().properties()->putAt(overlay, pvCreate<PvRxVariant>(true));
        addCornerColouredTriangle(picture);
        picture.render();
        std::set<std::uint32_t> colours;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x)
                colours.insert(picture.pixel(x, y));
        }
        EXPECT_EQ(colours.size(), overlay[4] == u'S' ? 2u : 1u) << "the face's colour, and the gaps of its stipple";
        EXPECT_FALSE(colours.contains(kRed));
    }
}

TEST(GDIDevice, BlendsWhatIsTransparentOverWhatLiesBeneath)
{
    OffscreenPicture picture(20, 20, false, {}, nullptr, Device::GDI);
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kRed, PvLineWeight::W000, true);
        draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(128));
        const std::array square{picture.at(5, 5), picture.at(15, 5), picture.at(15, 15), picture.at(5, 15)};
        draw.geometry().polygon(square);
    });
    picture.render();
    const std::uint32_t red = picture.pixel(10, 10) >> 16;
    EXPECT_NEAR(static_cast<int>(red), 128, 2);
    EXPECT_EQ(picture.pixel(10, 10) & 0xFFFF, 0U);
}

TEST(GDIDevice, DrawsTheSelectionOverlayInDots)
{
    OffscreenPicture picture(40, 20, false, {}, nullptr, Device::GDI);
    picture.gsDevice().properties()->putAt(u"DrawSelection", pvCreate<PvRxVariant>(true));
    addLine(picture, kRed, PvLineWeight::W000, picture.at(0, 10.5), picture.at(40, 10.5));
    picture.render();
    const int dots = picture.countInRow(10, kRed);
    EXPECT_GT(dots, 10);
    EXPECT_LT(dots, 30);
}

/// A cached drawable plays from its recording: faces whose own colour is ByLayer still take that of their layer.
TEST(GDIDevice, PlaysTheFacesOfAShellInTheColoursOfTheirLayer)
{
    OffscreenPicture picture(40, 20, false, {}, nullptr, Device::GDI);
    const PvSmartPtr<PvGsModel> cache = picture.gsDevice().createModel();
    TestDrawable layer;
    layer.layerTraits.color = PvCmEntityColor::fromRgb(kRed);
    picture.add(
        [&](PvGiWorldDraw& draw) {
            setPen(draw, kWhite, PvLineWeight::W000, true);
            draw.subEntityTraits().setLayer(layer.id());
            const std::array square{picture.at(2, 2),  picture.at(18, 2), picture.at(18, 18), picture.at(2, 18),
                                    picture.at(22, 2), picture.at(38, 2), picture.at(38, 18), picture.at(22, 18)};
            const std::int32_t faces[] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7};
            const PvCmEntityColor colors[] = {PvCmEntityColor::byLayer(), PvCmEntityColor::fromRgb(kBlue)};
            const PvGiFaceAttributes faceData{.trueColors = colors};
            draw.geometry().shell({.vertices = square, .faceList = faces, .faceData = &faceData});
        },
        cache.get());
    picture.render();
    EXPECT_EQ(picture.pixel(10, 10), kRed);
    EXPECT_EQ(picture.pixel(30, 10), kBlue);
}

/// Draws text with the built-in stroke font, which no style marks as a shape font.
struct TextContext final : TestContext {
    PvGiDefaultContext text;

    void drawText(PvGiConveyorGeometry& destination, const PvGiText& characters) override
    {
        text.drawText(destination, characters);
    }
    PvGiTextExtents textExtentsBox(const PvGiTextStyle& style, PvStringView characters, PvGiTextFlags flags) override
    {
        return text.textExtentsBox(style, characters, flags);
    }
};

/// A text in a flat view draws as the filled box that it covers where it shows less than five pixels high, and as its
/// letters where it shows higher, played from the cache and drawn at once alike; plotted, it is always its letters.
TEST(GDIDevice, PlaysACachedTextTooSmallToReadAsItsBox)
{
    struct Case {
        double height;
        bool cached;
        bool plotted;
        bool isBox;
    };
    for (const Case c : {Case{4, true, false, true}, Case{12, true, false, false}, Case{4, false, false, true},
                         Case{4, true, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.height << (c.cached ? " cached" : "") << (c.plotted ? " plotted" : ""));
        TextContext context;
        context.plotting = c.plotted;
        OffscreenPicture picture(60, 20, false, {}, &context, Device::GDI);
        const PvSmartPtr<PvGsModel> cache = c.cached ? picture.gsDevice().createModel() : nullptr;
        picture.add(
            [&](PvGiWorldDraw& draw) {
                setPen(draw, kWhite);
                PvGiTextStyle style;
                style.setTextSize(c.height);
                draw.geometry().text(picture.at(2, 4), PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, u"HHHH", true,
                                     style);
                // What follows the text keeps the drawable's own fill.
                const std::array square{picture.at(50, 4), picture.at(56, 4), picture.at(56, 10), picture.at(50, 10)};
                draw.geometry().polygon(square);
            },
            cache.get());
        picture.render();
        picture.render();

        // A row through the upright strokes of the letters, below their bars: solid across a box, with gaps otherwise.
        const int row = 4 + static_cast<int>(c.height / 4);
        int first = -1;
        int last = -1;
        int lit = 0;
        for (int x = 0; x < 48; ++x) {
            if (picture.pixel(x, row) == kWhite) {
                first = first < 0 ? x : first;
                last = x;
                ++lit;
            }
        }
        ASSERT_GE(first, 0);
        EXPECT_EQ(lit == last - first + 1, c.isBox) << lit << " of " << last - first + 1;
        EXPECT_EQ(picture.pixel(53, 7), kBlack) << "the square is not filled";
        EXPECT_EQ(picture.pixel(50, 7), kWhite);
    }
}

/// A cached image plays as dark as it was placed.
TEST(GDIDevice, PlaysAnImageWithItsBrightness)
{
    OffscreenPicture picture(20, 20, false, {}, nullptr, Device::GDI);
    const PvSmartPtr<PvGsModel> cache = picture.gsDevice().createModel();
    const PvSmartPtr<PvGiMemoryImage> image = fourColorImage();
    TestDrawable& drawable = picture.add({}, cache.get());
    drawable.drawViewport = [&](PvGiViewportDraw& draw) {
        draw.geometry().rasterImageDc(
            {.origin = {0, 0, 0}, .u = {10, 0, 0}, .v = {0, 10, 0}, .image = image.get(), .brightness = 0.0});
    };
    picture.render();
    EXPECT_EQ(picture.pixel(5, 5), kBlack) << "red, at no brightness";
}

/// A frame whose drawing the context aborts is not presented: the picture stays that of the last whole frame.
TEST(GDIDevice, KeepsTheLastWholeFrameWhenTheDrawingIsAborted)
{
    TestContext context;
    OffscreenPicture picture(10, 10, false, {}, &context, Device::GDI);
    std::uint32_t color = kRed;
    picture.add([&](PvGiWorldDraw& draw) {
        setPen(draw, color, PvLineWeight::W000, true);
        const std::array square{picture.at(0, 0), picture.at(10, 0), picture.at(10, 10), picture.at(0, 10)};
        draw.geometry().polygon(square);
    });
    picture.gsDevice().setBackgroundColor(0xFFFFFF);
    context.aborted = true;
    EXPECT_FALSE(picture.gsDevice().update());
    EXPECT_EQ(picture.pixel(5, 5), kBlack) << "a new picture, without the background of the aborted frame";
    context.aborted = false;
    picture.render();
    ASSERT_EQ(picture.pixel(5, 5), kRed);
    color = kBlue;
    context.aborted = true;
    picture.gsDevice().invalidate();
    EXPECT_FALSE(picture.gsDevice().update());
    EXPECT_EQ(picture.pixel(5, 5), kRed);
    context.aborted = false;
    picture.render();
    EXPECT_EQ(picture.pixel(5, 5), kBlue);
}

/// A first frame is drawn in the picture's own rows where the picture has a canvas's depth, a later one in a canvas
/// that keeps the last frame until it is presented: both give the same picture, the right way up, at every depth.
TEST(GDIDevice, DrawsTheSamePictureInItsOwnRowsAsThroughTheDoubleBuffer)
{
    for (const std::int32_t depth : {32, 24, 16, 8}) {
        SCOPED_TRACE(depth);
        OffscreenPicture picture(7, 5, false, {}, nullptr, Device::GDI);
        picture.gsDevice().properties()->putAt(u"BitPerPixel", pvCreate<PvRxVariant>(depth));
        addLine(picture, kRed, PvLineWeight::W000, picture.at(0, 0.5), picture.at(4, 0.5));
        picture.add([&picture](PvGiWorldDraw& draw) {
            setPen(draw, kBlue, PvLineWeight::W000, true);
            const std::array corner{picture.at(5, 3), picture.at(7, 3), picture.at(7, 5), picture.at(5, 5)};
            draw.geometry().polygon(corner);
        });
        picture.render();
        const std::span<const std::uint8_t> drawn = picture.picture()->bits();
        const std::vector<std::uint8_t> first(drawn.begin(), drawn.end());
        picture.gsDevice().invalidate();
        picture.render();
        EXPECT_THAT(picture.picture()->bits(), testing::ElementsAreArray(first));
        if (depth >= 24) {
            EXPECT_EQ(picture.countInRow(0, kRed), 5);
            EXPECT_EQ(picture.pixel(6, 4), kBlue);
            EXPECT_EQ(picture.pixel(6, 0), kBlack);
        }
    }
}

/// The most memory that the process held at once since it was made, less what it held then: the system's own count of
/// resident pages, whose peak it sets back to what is resident now.
class PeakMemoryGrowth
{
public:
    PeakMemoryGrowth()
    {
        std::ofstream("/proc/self/clear_refs") << kResetPeak;
        m_start = residentKilobytes("VmHWM:");
    }
    std::size_t bytes() const { return (residentKilobytes("VmHWM:") - m_start) * 1024; }

private:
    /// What /proc/self/clear_refs takes to set the peak back.
    static constexpr int kResetPeak = 5;

    static std::size_t residentKilobytes(std::string_view field)
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with(field))
                return std::stoul(line.substr(field.size()));
        }
        return 0;
    }

    std::size_t m_start = 0;
};

/// A picture of true colour is held once, in the picture that the device hands out: the canvas draws there. At
/// 4000 by 4000 pixels the picture takes 48 MB; a canvas of its own would take 64 MB more, and a copy of that to
/// present it 64 MB again.
TEST(GDIDevice, HoldsALargePictureOnce)
{
    // What keeps a bound on the address space from them keeps this count too: they map memory of their own.
    if (!AddressSpaceBound::kPossible)
        GTEST_SKIP() << "the sanitizers' own memory would count with the picture's";
    constexpr int kSide = 4000;
    constexpr std::size_t kPictureBytes = std::size_t{kSide} * kSide * 3;
    OffscreenPicture picture(kSide, kSide, false, {}, nullptr, Device::GDI);
    addLine(picture, kRed, PvLineWeight::W000, picture.at(0, 0.5), picture.at(kSide, 0.5));
    const PeakMemoryGrowth growth;
    picture.render();
    EXPECT_LT(growth.bytes(), kPictureBytes + kPictureBytes / 2);
    EXPECT_EQ(picture.countInRow(0, kRed), kSide);
    EXPECT_EQ(picture.countInRow(kSide - 1, kBlack), kSide);
}

/// Fades by the percentage given.
struct FadingContext final : TestContext {
    int percentage = 50;
    int fadePercentage() const override { return percentage; }
};

/// What lies outside the work set of a long transaction keeps a = 255 - trunc(2.55 * percentage) 256ths of its
/// distance from the background: white over black becomes 0 - ((0 - 255) * a >> 8), rounded towards minus infinity.
/// A shaded face fades its corners' colours alike.
TEST(GDIDevice, ALongTransactionFadesWhatLiesOutsideItsWorkSetIntoTheBackground)
{
    const struct {
        bool active;
        int percentage;
        std::uint32_t red;
    } cases[] = {
        {false, 50, 255},
        {true, 50, 128}, // a = 128: 32640 / 256 = 127.5
        {true, 0, 255},  // a = 255: 65025 / 256 = 254.0039
        {true, 100, 1},  // a = 255 - trunc(254.99999999999997) = 1: 255 / 256
    };
    for (const bool shaded : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << shaded << " " << c.active << " " << c.percentage);
            FadingContext context;
            context.percentage = c.percentage;
            OffscreenPicture picture(20, 20, false, {}, &context, Device::GDI);
            const PvSmartPtr<PvGsModel> model = picture.gsDevice().createModel();
            auto* const base = pvCast<PvGsBaseModel>(model.get());
            ASSERT_TRUE(base);
            base->setLongTransactionActive(c.active);
            TestDrawable square([&picture, shaded](PvGiWorldDraw& draw) {
                setPen(draw, shaded ? kRed : kWhite, PvLineWeight::W000, true);
                const std::array corners{picture.at(0, 0), picture.at(20, 0), picture.at(20, 20), picture.at(0, 20)};
                const std::array colors{PvCmEntityColor::fromRgb(kWhite), PvCmEntityColor::fromRgb(kWhite),
                                        PvCmEntityColor::fromRgb(kWhite), PvCmEntityColor::fromRgb(kWhite)};
                const PvGiVertexAttributes vertexData{.trueColors = colors};
                const std::int32_t faces[] = {4, 0, 1, 2, 3};
                draw.geometry().shell(
                    {.vertices = corners, .faceList = faces, .vertexData = shaded ? &vertexData : nullptr});
            });
            picture.add([&square](PvGiWorldDraw& draw) { draw.geometry().draw(square); }, model.get());
            picture.render();
            EXPECT_EQ(picture.pixel(10, 10), c.red * 0x010101) << "grey: each channel fades alike";
        }
    }
}

/// Linetype 5 is 26 hundredths of an inch on and 24 off, a pixel each on a screen: a line of 100 pixels takes two
/// whole patterns, thin or wide, on the screen as in a plot.
TEST(GDIPlotStyles, DashLinesWithTheTablesPattern)
{
    for (const auto& [lineweight, plotting] : {std::pair{-1.0, false}, {0.5, false}, {-1.0, true}, {0.5, true}}) {
        SCOPED_TRACE(testing::Message() << lineweight << (plotting ? " plotted" : ""));
        PlotStyleContext context;
        context.plotting = plotting;
        context.style.linetype = 5;
        context.style.lineweight = lineweight;
        context.style.endStyle = 0;
        OffscreenPicture picture(100, 20, false, {}, &context, Device::GDI);
        picture.view().setLineweightToDcScale(0.1);
        picture.add([&picture](PvGiWorldDraw& draw) {
            draw.subEntityTraits().setColor(1);
            const std::array line{picture.at(0, 10.5), picture.at(100, 10.5)};
            draw.geometry().polyline(line);
        });
        picture.render();
        EXPECT_NEAR(picture.countInRow(10, kRed), 2 * 26, 3);
        EXPECT_EQ(picture.pixel(10, 10), kRed);
        EXPECT_NE(picture.pixel(38, 10), kRed) << "in the first gap";
        EXPECT_EQ(picture.countInColumn(10, kRed), lineweight < 0 ? 1 : 5);
    }
}

/// A plot draws its plot styles at the device's "DPI": there linetype 5, 26 hundredths of an inch on and 24 off, is 52
/// pixels on and 48 off at 200 dots per inch, and fill style 68 a stroke every 20 pixels; a screen shows them a
/// hundredth of an inch to the pixel whatever the device's resolution, 26 on and 24 off, and a stroke every 10.
TEST(GDIPlotStyles, PlotAtTheDevicesResolutionAndShowAPixelToTheHundredthOfAnInch)
{
    constexpr std::int32_t kDotsPerInch = 200;
    const struct {
        bool plotting;
        int dash, gap; ///< In pixels.
        int strokedRows;
    } kCases[] = {{true, 52, 48, 2}, {false, 26, 24, 4}};
    for (const auto& [plotting, dash, gap, strokedRows] : kCases) {
        SCOPED_TRACE(plotting ? "plotted" : "shown");
        PlotStyleContext context;
        context.plotting = plotting;
        context.style.linetype = 5;
        context.style.fillStyle = 68;
        OffscreenPicture picture(200, 60, false, {}, &context, Device::GDI);
        picture.gsDevice().properties()->putAt(u"DPI", pvCreate<PvRxVariant>(kDotsPerInch));
        picture.add([&picture](PvGiWorldDraw& draw) {
            draw.subEntityTraits().setColor(1);
            const std::array line{picture.at(0, 50.5), picture.at(200, 50.5)};
            draw.geometry().polyline(line);
            draw.subEntityTraits().setFillType(PvGiFillType::Always);
            const std::array square{picture.at(0.5, 0.5), picture.at(41.5, 0.5), picture.at(41.5, 41.5),
                                    picture.at(0.5, 41.5)};
            draw.geometry().polygon(square);
        });
        picture.render();
        for (const int x : {2, dash - 2, dash + gap + 2})
            EXPECT_EQ(picture.pixel(x, 50), kRed) << x << " on a dash";
        for (const int x : {dash + 2, dash + gap - 2})
            EXPECT_NE(picture.pixel(x, 50), kRed) << x << " in a gap";
        int rows = 0;
        for (int y = 0; y < 42; ++y)
            rows += picture.countInRow(y, kRed) > 20 ? 1 : 0;
        EXPECT_EQ(rows, strokedRows);
    }
}

/// What is dragged is told so, and draws in the colour and lineweight of its own traits crossed with the background's
/// colour, solid whatever its plot style says.
TEST(GDIPlotStyles, LeaveWhatIsDraggedInItsOwnColourCrossedWithTheBackgrounds)
{
    PlotStyleContext context;
    context.style.linetype = 5;
    context.style.lineweight = 0.5;
    context.style.color = PvCmEntityColor(0, 255, 0);
    for (const bool dragging : {false, true}) {
        SCOPED_TRACE(dragging);
        OffscreenPicture picture(100, 20, false, {}, &context, Device::GDI);
        picture.view().setLineweightToDcScale(0.1);
        picture.gsDevice().properties()->putAt(u"DrawDragging", pvCreate<PvRxVariant>(dragging));
        PvArray<PvColorRef> palette = picture.gsDevice().logicalPalette();
        palette[0] = pvColorRef(0, 0, 255);
        picture.gsDevice().setLogicalPalette(palette);
        bool wasTold = !dragging;
        picture.add([&](PvGiWorldDraw& draw) {
            wasTold = draw.isDragging();
            draw.subEntityTraits().setColor(1);
            const std::array line{picture.at(0, 10.5), picture.at(100, 10.5)};
            draw.geometry().polyline(line);
        });
        picture.render();
        EXPECT_EQ(wasTold, dragging);
        if (dragging) {
            EXPECT_EQ(picture.countInRow(10, 0xFF00FF), 100) << "red crossed with blue, solid";
            EXPECT_EQ(picture.countInColumn(10, 0xFF00FF), 1);
        } else {
            EXPECT_NEAR(picture.countInRow(10, kGreen), 2 * 26, 3);
            EXPECT_EQ(picture.countInColumn(10, kGreen), 5);
        }
    }
}

/// Fill style 68 strokes an area with a horizontal line every tenth of an inch, ten pixels, and draws no outline.
TEST(GDIPlotStyles, FillWithTheStrokesOfTheirFillPattern)
{
    PlotStyleContext context;
    context.style.fillStyle = 68;
    OffscreenPicture picture(32, 32, false, {}, &context, Device::GDI);
    picture.add([&picture](PvGiWorldDraw& draw) {
        draw.subEntityTraits().setColor(1);
        draw.subEntityTraits().setFillType(PvGiFillType::Always);
        const std::array square{picture.at(0.5, 0.5), picture.at(31.5, 0.5), picture.at(31.5, 31.5),
                                picture.at(0.5, 31.5)};
        draw.geometry().polygon(square);
    });
    picture.render();
    int strokedRows = 0;
    for (int y = 0; y < 32; ++y)
        strokedRows += picture.countInRow(y, kRed) > 16 ? 1 : 0;
    EXPECT_EQ(strokedRows, 3);
    EXPECT_LT(picture.countInColumn(16, kRed), 6);
}

} // namespace

/// A highlighted line is dotted in its colour; a wide one keeps its width, dotted over in the palette's first colour.
TEST(GDIGeometry, DrawsAHighlightedLineInDotsAtItsWidth)
{
    constexpr PvColorRef kRedRef = 0x0000FF;
    constexpr int kWidth = 40;
    constexpr int kHeight = 11;
    const auto inkAcross = [](std::span<const std::uint8_t> bgra, int row) {
        int red = 0;
        for (int x = 0; x < kWidth; ++x)
            red += bgra[static_cast<std::size_t>(((kHeight - 1 - row) * kWidth + x) * 4 + 2)] == 0xFF;
        return red;
    };
    for (const int width : {1, 3}) {
        SCOPED_TRACE(width);
        PvPlatformCanvas canvas;
        ASSERT_TRUE(canvas.resize(kWidth, kHeight));
        canvas.beginFrame();
        canvas.fillRect(0, 0, kWidth, kHeight, kBlack);
        ExGiGDIGeometry geometry;
        const std::array palette{PvColorRef(kBlack)};
        geometry.setPalette(palette);
        geometry.attachCanvas(canvas);
        geometry.setColor(kRedRef);
        geometry.setLineWeight(width);
        geometry.setPlotLinetype(ExGiGDIGeometry::kHighlightLinetype);
        const std::array line{PvGePoint3d(0.5, 5.5, 0.0), PvGePoint3d(39.5, 5.5, 0.0)};
        geometry.polylineProc(line);
        canvas.endFrame();
        std::vector<std::uint8_t> bgra(std::size_t(kWidth * kHeight * 4));
        canvas.copyBottomUpBgra(bgra);
        const int centre = inkAcross(bgra, 5);
        EXPECT_GT(centre, 10) << "dots of the line's colour";
        EXPECT_LT(centre, 30) << "and gaps";
        if (width > 1) {
            EXPECT_GE(inkAcross(bgra, 4), kWidth - 2) << "the line's width, solid beside the dots";
            EXPECT_GE(inkAcross(bgra, 6), kWidth - 2);
        } else {
            EXPECT_EQ(inkAcross(bgra, 4), 0);
        }
    }
}

/// A TrueType outline is one path, filled by the even-odd rule whatever the traits say and stroked around in the
/// colour a pixel wide, also where the pen is wider: the stroke runs along the pixel corners that bound the fill, so
/// it adds the column and the row beyond the fill's right and bottom sides.
TEST(GDIGeometry, FillsATrueTypeOutlineAndStrokesItAPixelWide)
{
    using namespace PvGiOutlinePoint;
    constexpr PvColorRef kRedRef = 0x0000FF;
    constexpr int kSize = 32;
    // A square ring from (5, 5) to (25, 25) round a hole from (10, 10) to (20, 20), in pixel corners.
    const std::array outline{PvGePoint3d(5, 5, 0),   PvGePoint3d(25, 5, 0),  PvGePoint3d(25, 25, 0),
                             PvGePoint3d(5, 25, 0),  PvGePoint3d(10, 10, 0), PvGePoint3d(10, 20, 0),
                             PvGePoint3d(20, 20, 0), PvGePoint3d(20, 10, 0)};
    const std::array<std::int32_t, 10> contours{4, 0, 1, 2, 3, -4, 4, 5, 6, 7};
    const std::array<std::uint8_t, 8> kinds{kMoveTo, kLineTo, kLineTo, kLineTo | kClose,
                                            kMoveTo, kLineTo, kLineTo, kLineTo | kClose};
    struct Case {
        int width;
        int fillStyle;
        bool isFilled;
    };
    for (const Case& c : {Case{1, ExGiGDIGeometry::kSolidFill, true}, Case{3, ExGiGDIGeometry::kSolidFill, true},
                          Case{3, ExGiGDIGeometry::kHollowFill, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.fillStyle);
        PvPlatformCanvas canvas;
        ASSERT_TRUE(canvas.resize(kSize, kSize));
        canvas.beginFrame();
        canvas.fillRect(0, 0, kSize, kSize, kBlack);
        ExGiGDIGeometry geometry;
        geometry.attachCanvas(canvas);
        geometry.setColor(kRedRef);
        geometry.setLineWeight(c.width);
        geometry.setFillStyle(c.fillStyle);
        geometry.ttfPolyDrawProc({.vertices = outline, .faceList = contours}, kinds);
        canvas.endFrame();
        std::vector<std::uint8_t> bgra(std::size_t(kSize * kSize * 4));
        canvas.copyBottomUpBgra(bgra);
        const auto isRed = [&](int x, int y) {
            const std::size_t at = std::size_t(((kSize - 1 - y) * kSize + x) * 4);
            return bgra[at] == 0 && bgra[at + 1] == 0 && bgra[at + 2] == 0xFF;
        };
        EXPECT_EQ(isRed(7, 15), c.isFilled) << "the ring";
        EXPECT_FALSE(isRed(15, 15)) << "the hole";
        EXPECT_TRUE(isRed(25, 15)) << "the stroke beyond the right side";
        EXPECT_TRUE(isRed(15, 25)) << "and beyond the bottom";
        EXPECT_TRUE(isRed(10, 15)) << "and along the hole's left side";
        EXPECT_FALSE(isRed(26, 15)) << "a pixel wide";
        EXPECT_FALSE(isRed(15, 26));
    }
}
