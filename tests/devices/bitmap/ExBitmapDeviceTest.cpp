#include "devices/bitmap/ExBitmapDevice.h"
#include "kernel/runtime/PvVariant.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <functional>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kWidth = 60;
constexpr int kHeight = 40;

/// A scene drawn into a picture of kWidth by kHeight pixels.
struct Scene {
    const char* name;
    std::function<void(OffscreenPicture&)> draw;
    /// Pixels that may differ between the devices: both fill the pixels whose centres a face, a wide line or a round
    /// end covers, but break ties of thin lines on the boundaries of pixels, and of a middle that a wide line's edge
    /// meets where its band and its round end join, each its own way.
    int tolerance;
};

const Scene kScenes[] = {
    {"a level line", [](OffscreenPicture& p) { addLine(p, kRed, PvLineWeight::W000, p.at(2, 10.5), p.at(50, 10.5)); },
     2},
    // Its ends lie in the middles of pixels: on the boundary of two rows OpenGL breaks the tie its own way.
    {"a steep line",
     [](OffscreenPicture& p) { addLine(p, kGreen, PvLineWeight::W000, p.at(5.5, 2.5), p.at(17.5, 38.5)); }, 4},
    {"a wide line", [](OffscreenPicture& p) { addLine(p, kWhite, PvLineWeight::W050, p.at(10, 20.5), p.at(50, 20.5)); },
     2},
    // Wide lines and points of even and odd widths, about the corners and the middles of pixels, level and askew:
    // their bands and round ends fill the pixels whose middles they cover, as on OpenGL.
    {"wide points",
     [](OffscreenPicture& p) {
         const PvLineWeight weights[] = {PvLineWeight::W020, PvLineWeight::W030, PvLineWeight::W040, PvLineWeight::W050,
                                         PvLineWeight::W060};
         for (int i = 0; i < 5; ++i) {
             const PvGePoint3d onCorner = p.at(6 + 11 * i, 10);
             const PvGePoint3d onMiddle = p.at(6.5 + 11 * i, 30.5);
             for (const PvGePoint3d& point : {onCorner, onMiddle})
                 addLine(p, kWhite, weights[i], point, point);
         }
     },
     0},
    {"wide lines askew",
     [](OffscreenPicture& p) {
         addLine(p, kWhite, PvLineWeight::W020, p.at(5, 5), p.at(25, 17));
         addLine(p, kWhite, PvLineWeight::W030, p.at(30.5, 5.5), p.at(50.5, 25.5));
         addLine(p, kWhite, PvLineWeight::W040, p.at(5, 35), p.at(20, 22.25));
         addLine(p, kWhite, PvLineWeight::W050, p.at(40.5, 35.5), p.at(55.5, 28.5));
     },
     2},
    {"a filled square",
     [](OffscreenPicture& p) {
         p.add([&p](PvGiWorldDraw& draw) {
             setPen(draw, kBlue, PvLineWeight::W000, true);
             const std::array square{p.at(5, 5), p.at(35, 5), p.at(35, 35), p.at(5, 35)};
             draw.geometry().polygon(square);
         });
     },
     0},
    // Its level edges pass through the middles of rows: the row at its bottom edge is its own, that at its top is not.
    {"a filled box through the middles of rows",
     [](OffscreenPicture& p) {
         p.add([&p](PvGiWorldDraw& draw) {
             setPen(draw, kBlue, PvLineWeight::W000, true);
             const std::array box{p.at(5, 5.5), p.at(35, 5.5), p.at(35, 30.5), p.at(5, 30.5)};
             draw.geometry().polygon(box);
         });
     },
     0},
    {"a circle",
     [](OffscreenPicture& p) {
         p.add([&p](PvGiWorldDraw& draw) {
             setPen(draw, kWhite);
             draw.geometry().circle(p.at(30, 20), 15, PvGeVector3d::kZAxis);
         });
     },
     30},
    {"a line far out of the picture",
     [](OffscreenPicture& p) { addLine(p, kRed, PvLineWeight::W000, p.at(-1e6, 15.5), p.at(1e6, 15.5)); }, 2},
};

class SameAsOpenGL : public testing::TestWithParam<Scene>
{};

TEST_P(SameAsOpenGL, DrawsTheScene)
{
    OffscreenPicture hardware(kWidth, kHeight);
    OffscreenPicture software(kWidth, kHeight, false, {}, nullptr, Device::Software);
    for (OffscreenPicture* picture : {&hardware, &software}) {
        picture->view().setLineweightToDcScale(0.1);
        GetParam().draw(*picture);
        picture->render();
    }
    int differing = 0;
    int ink = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            differing += software.pixel(x, y) != hardware.pixel(x, y) ? 1 : 0;
            ink += hardware.pixel(x, y) != kBlack ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 0);
    EXPECT_LE(differing, GetParam().tolerance) << "of " << ink;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SameAsOpenGL, testing::ValuesIn(kScenes), [](const auto& info) {
    std::string name = info.param.name;
    std::erase(name, ' ');
    return name;
});

TEST(SoftwareBitmapDevice, ClipsEachViewToItsViewport)
{
    OffscreenPicture picture(40, 20, false, {}, nullptr, Device::Software);
    picture.view().setViewport({0.0, 0.0}, {0.5, 1.0});
    picture.view().setView(picture.at(10, 10) + PvGeVector3d::kZAxis, picture.at(10, 10), PvGeVector3d::kYAxis, 20, 20);
    addLine(picture, kRed, PvLineWeight::W000, picture.at(-40, 10.5), picture.at(80, 10.5));
    picture.render();

    EXPECT_EQ(picture.countInRow(10, kRed), 20);
    EXPECT_EQ(picture.pixel(19, 10), kRed);
    EXPECT_EQ(picture.pixel(20, 10), kBlack);
}

TEST(SoftwareBitmapDevice, KeepsDrawingInsideTheViewsClipRegion)
{
    OffscreenPicture picture(40, 40, false, {}, nullptr, Device::Software);
    // A square with a square hole: even-odd leaves the hole undrawable.
    PvArray<PvGeRing> region;
    region.push_back(PvGeRing{{5, 5}, {35, 5}, {35, 35}, {5, 35}});
    region.push_back(PvGeRing{{15, 15}, {25, 15}, {25, 25}, {15, 25}});
    picture.view().setViewportClipRegion(region);
    addLine(picture, kRed, PvLineWeight::W000, picture.at(0, 20.5), picture.at(40, 20.5));
    picture.render();

    EXPECT_EQ(picture.pixel(2, 20), kBlack);
    EXPECT_EQ(picture.pixel(10, 20), kRed);
    EXPECT_EQ(picture.pixel(20, 20), kBlack);
    EXPECT_EQ(picture.pixel(30, 20), kRed);
    EXPECT_EQ(picture.countInRow(20, kRed), 20);
}

/// Plots colour 1 in its own colour with plot styles by colour.
struct PlottingContext final : TestContext {
    PlotStyleType plotStyleType() const override { return PlotStyleType::ByColor; }
};

/// What is half transparent blends halfway into the black beneath, in every mode but a plot with plot styles.
TEST(SoftwareBitmapDevice, BlendsWhatIsTransparentUnlessItPlotsWithPlotStyles)
{
    const struct {
        PvGiRenderMode mode;
        bool plotStyles;
        int red;
    } cases[] = {
        {PvGiRenderMode::Optimized2d, false, 255 - ((128 * 255) >> 8)},
        {PvGiRenderMode::Wireframe, false, 255 - ((128 * 255) >> 8)},
        {PvGiRenderMode::Optimized2d, true, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.plotStyles);
        PlottingContext plotting;
        OffscreenPicture picture(20, 20, false, {}, c.plotStyles ? &plotting : nullptr, Device::Software);
        picture.view().setMode(c.mode);
        picture.add([&picture](PvGiWorldDraw& draw) {
            draw.subEntityTraits().setColor(1);
            draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(128));
            const std::array line{picture.at(0, 10.5), picture.at(20, 10.5)};
            draw.geometry().polyline(line);
        });
        picture.render();
        EXPECT_EQ(picture.pixel(10, 10), std::uint32_t(c.red) << 16);
    }
}

TEST(SoftwareBitmapDevice, HandsOutItsPictureAtTheDepthAsked)
{
    OffscreenPicture picture(8, 4, false, {}, nullptr, Device::Software);
    addLine(picture, 0xF01010, PvLineWeight::W000, picture.at(0, 1.5), picture.at(8, 1.5));
    picture.render();
    const PvSmartPtr<PvRxDictionary> properties = picture.gsDevice().properties();
    const auto rasterImage = [&] { return pvStrictCast<PvGiRasterImage>(properties->getAt(u"RasterImage")); };

    EXPECT_EQ(rasterImage(), picture.picture());
    properties->putAt(u"BitPerPixel", pvCreate<PvRxVariant>(std::int32_t{8}));
    const PvSmartPtr<PvGiRasterImage> indexed = rasterImage();
    EXPECT_NE(indexed, picture.picture());
    ASSERT_EQ(indexed->bitsPerPixel(), 8U);
    EXPECT_EQ(indexed->paletteSize(), 256U);
    std::array<std::uint8_t, 8> row{};
    indexed->copyScanLines(row, 1, 1);
    // The nearest colour of the standard palette is red, index 1; the background is black, index 0.
    EXPECT_EQ(row[3], 1);
    indexed->copyScanLines(row, 3, 1);
    EXPECT_EQ(row[3], 0);
}

/// In the flat mode a filled mesh shows its edges in its own colour over cells of their own colours; a mesh whose
/// vertices carry colours shows none.
TEST(SoftwareBitmapDevice, DrawsTheEdgesOfAFilledMeshOverItsCells)
{
    for (const bool vertexColors : {false, true}) {
        OffscreenPicture picture(20, 20, false, {}, nullptr, Device::Software);
        picture.add([&picture, vertexColors](PvGiWorldDraw& draw) {
            setPen(draw, kRed, PvLineWeight::W000, true);
            const std::array grid{picture.at(2.5, 2.5), picture.at(17.5, 2.5), picture.at(2.5, 17.5),
                                  picture.at(17.5, 17.5)};
            const PvCmEntityColor green = PvCmEntityColor::fromRgb(kGreen);
            const PvCmEntityColor cells[] = {green};
            const PvCmEntityColor corners[] = {green, green, green, green};
            const PvGiFaceAttributes faceData{.trueColors = cells};
            const PvGiVertexAttributes vertexData{.trueColors = corners};
            draw.geometry().mesh({.rows = 2,
                                  .columns = 2,
                                  .vertices = grid,
                                  .faceData = &faceData,
                                  .vertexData = vertexColors ? &vertexData : nullptr});
        });
        picture.render();
        EXPECT_EQ(picture.pixel(10, 10), kGreen) << vertexColors;
        EXPECT_EQ(picture.countInRow(2, kRed), vertexColors ? 0 : 16) << vertexColors;
    }
}

/// The offscreen form has no window: its own properties follow the seven of every device.
TEST(SoftwareBitmapDevice, ListsItsPropertiesAfterThoseOfEveryDevice)
{
    OffscreenPicture picture(4, 4, false, {}, nullptr, Device::Software);
    const PvSmartPtr<PvRxDictionary> properties = picture.gsDevice().properties();
    constexpr std::size_t kCommon = 7;
    const char16_t* const own[] = {u"RasterImage", u"BitPerPixel", u"EnableSoftwareHLR", u"PrecisionMode"};
    ASSERT_EQ(properties->numEntries(), kCommon + std::size(own));
    for (std::size_t i = 0; i < std::size(own); ++i)
        EXPECT_EQ(properties->keyAt(static_cast<PvRxDictionary::Id>(kCommon + i)), PvString(own[i]));
    EXPECT_FALSE(properties->has(u"WindowHDC"));

    properties->putAt(u"PrecisionMode", pvCreate<PvRxVariant>(PvVariant(true)));
    EXPECT_TRUE(pvStrictCast<ExBitmapDevice>(&picture.gsDevice())->precisionMode);
}

TEST(SoftwareBitmapDevice, AnEmptyDeviceHasAnEmptyPicture)
{
    OffscreenPicture picture(4, 4, false, {}, nullptr, Device::Software);
    picture.gsDevice().onSize({{0, 0}, {0, 0}});
    picture.render();
    EXPECT_EQ(picture.picture()->widthInPixels(), 0U);
    const PvSmartPtr<PvGiRasterImage> snapshot = picture.gsDevice().getSnapShot(PvGsDCRect{{0, 0}, {4, 4}});
    ASSERT_EQ(snapshot->widthInPixels(), 4U);
    EXPECT_EQ(snapshot->bitsPerPixel(), 24U);
    EXPECT_THAT(snapshot->scanLineData(), testing::Each(0));
}

} // namespace
