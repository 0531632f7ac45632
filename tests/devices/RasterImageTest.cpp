// Raster images, as each device draws them.

#include "kernel/runtime/PvVariant.h"
#include "tests/devices/OffscreenPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <span>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;

class RasterImages : public testing::TestWithParam<Device>
{};

/// What every device does with an image that covers whole pixels, in a drawing that asks for draft images, whose
/// pixels OpenGL draws sharp as the other devices always do.
class WholeRasterImages : public testing::TestWithParam<Device>
{};

struct DraftImagesContext final : TestContext {
    ImageQuality rasterImageQuality() const override { return ImageQuality::Draft; }
};

/// What every device, OpenGL too, does with an image drawn smaller than its pixels.
class ReducedRasterImages : public testing::TestWithParam<Device>
{};

/// What every device, OpenGL too, does with an image of two colours.
class TwoColorRasterImages : public testing::TestWithParam<Device>
{};

/// What every device, OpenGL too, does with the partly clear pixels of an image and with its entity's transparency.
class TranslucentRasterImages : public testing::TestWithParam<Device>
{};

TEST_P(RasterImages, ShowEachPixelOfAnImageWhereItIsPlaced)
{
    const auto image = fourColorImage();
    OffscreenPicture picture(40, 40, false, {}, nullptr, GetParam());
    placeImage(picture, *image, picture.at(10, 10), 10);
    picture.render();

    EXPECT_EQ(picture.pixel(12, 12), kRed);
    EXPECT_EQ(picture.pixel(27, 12), kGreen);
    EXPECT_EQ(picture.pixel(12, 27), kBlue);
    EXPECT_EQ(picture.pixel(27, 27), kWhite);
    EXPECT_EQ(picture.pixel(8, 12), kBlack);
    EXPECT_EQ(picture.pixel(32, 27), kBlack);
    EXPECT_EQ(picture.countInRow(15, kRed), 10);
}

/// The lengths of the runs of one colour other than black along a row or a column of the picture.
std::vector<int> runsAlong(int size, const std::function<std::uint32_t(int)>& pixelAt)
{
    std::vector<int> runs;
    std::uint32_t last = kBlack;
    for (int i = 0; i < size; ++i) {
        const std::uint32_t rgb = pixelAt(i);
        if (rgb != kBlack && rgb == last)
            ++runs.back();
        else if (rgb != kBlack)
            runs.push_back(1);
        last = rgb;
    }
    return runs;
}

/// An image of pixels of one colour each fills as many pixels of the picture as it covers, each of its pixels as many
/// as that one covers, none lost or doubled, upright, mirrored either way or turned a quarter, whether its edges lie on
/// the pixels' boundaries, through their middles or between, and in a device whose rectangle runs down as a window's.
/// Through the middles, GDI's clip rounds the halves up, as its faces do, and the last pixels that it kept took no
/// texel; the software device's took the texel beyond them, where its first texels showed nowhere; on OpenGL, a
/// mirrored or turned image lost its first column or row and doubled another. Each broke the ties at the middles of
/// pixels the other way from its face.
TEST_P(WholeRasterImages, FillAsManyPixelsAsTheyCover)
{
    constexpr std::uint32_t kSide = 8;
    constexpr std::uint8_t kStep = 30;
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = kSide, .height = kSide});
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const std::span<std::uint8_t> texel = image->scanLine(y).subspan(x * 3, 3);
            texel[0] = 0x80;
            texel[1] = static_cast<std::uint8_t>(kStep * (y + 1));
            texel[2] = static_cast<std::uint8_t>(kStep * (x + 1));
        }
    }
    struct Placement {
        const char* name;
        PvGeVector3d u, v;
    };
    const Placement placements[] = {{"upright", {1, 0, 0}, {0, 1, 0}},
                                    {"mirrored across", {-1, 0, 0}, {0, 1, 0}},
                                    {"mirrored up", {1, 0, 0}, {0, -1, 0}},
                                    {"turned a quarter", {0, 1, 0}, {-1, 0, 0}}};
    constexpr int kPicture = 60;
    for (const auto& [corner, scale, yDown] : {std::tuple{10.0, 1.0, false},
                                               {10.5, 1.0, false},
                                               {10.25, 1.0, false},
                                               {10.75, 1.0, false},
                                               {10.0, 2.5, false},
                                               {10.5, 2.5, false},
                                               {10.25, 2.5, false},
                                               {10.5, 1.0, true},
                                               {10.5, 2.5, true}}) {
        for (const Placement& placement : placements) {
            SCOPED_TRACE(testing::Message() << placement.name << " from " << corner << " at " << scale
                                            << (yDown ? ", the device's rectangle down" : ""));
            DraftImagesContext draft;
            OffscreenPicture picture(kPicture, kPicture, yDown, {}, &draft, GetParam());
            TestDrawable& drawable = picture.add({});
            // The image's middle, whichever way it runs, lies as far from `corner` as its half side.
            const double half = kSide * scale / 2;
            const PvGePoint3d middle = picture.at(corner + half, corner + half);
            const PvGeVector3d u = placement.u * scale;
            const PvGeVector3d v = placement.v * scale;
            drawable.drawViewport = [&, u, v](PvGiViewportDraw& draw) {
                draw.geometry().rasterImageDc(
                    {.origin = middle - (u + v) * (kSide / 2.0), .u = u, .v = v, .image = image.get()});
            };
            picture.render();
            const int covered = static_cast<int>(kSide * scale);
            const int line = static_cast<int>(corner) + 2;
            for (const std::vector<int>& runs : {runsAlong(kPicture, [&](int x) { return picture.pixel(x, line); }),
                                                 runsAlong(kPicture, [&](int y) { return picture.pixel(line, y); })}) {
                EXPECT_EQ(runs.size(), kSide);
                EXPECT_EQ(std::accumulate(runs.begin(), runs.end(), 0), covered);
                for (const int run : runs)
                    EXPECT_NEAR(run, scale, 0.5);
            }
        }
    }
}

/// Seen so closely that the picture lies within one pixel of the image, or across the corner of four.
TEST_P(RasterImages, ShowAnImageAtADeepZoom)
{
    const auto image = fourColorImage();
    constexpr double kScale = 1e8;
    for (const bool onCorner : {false, true}) {
        OffscreenPicture picture(40, 40, false, {}, nullptr, GetParam());
        const double shift = onCorner ? kScale - 20 : kScale + 10;
        placeImage(picture, *image, picture.at(-shift, -shift), kScale);
        picture.render();
        if (onCorner) {
            EXPECT_EQ(picture.pixel(5, 5), kRed);
            EXPECT_EQ(picture.pixel(35, 5), kGreen);
            EXPECT_EQ(picture.pixel(5, 35), kBlue);
            EXPECT_EQ(picture.pixel(35, 35), kWhite);
        } else {
            EXPECT_EQ(picture.countInRow(0, kWhite), 40);
            EXPECT_EQ(picture.countInRow(39, kWhite), 40);
        }
    }
}

/// Drawn transparent, an image's clear pixels leave what lies beneath them.
TEST_P(RasterImages, LeaveWhatLiesBeneathTheirClearPixels)
{
    // Two pixels: blue, then clear.
    auto image = pvCreate<PvGiMemoryImage>(
        PvGiMemoryImage::Format{.width = 2, .height = 1, .bitsPerPixel = 32, .layout = PvGiPixelLayout::rgba()});
    const std::span<std::uint8_t> row = image->scanLine(0);
    const std::uint8_t texels[] = {0, 0, 255, 255, 255, 255, 255, 0};
    std::copy(std::begin(texels), std::end(texels), row.begin());

    OffscreenPicture picture(40, 40, false, {}, nullptr, GetParam());
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kRed, PvLineWeight::W000, true);
        const std::array square{picture.at(0, 0), picture.at(40, 0), picture.at(40, 40), picture.at(0, 40)};
        draw.geometry().polygon(square);
    });
    TestDrawable& drawable = picture.add({});
    drawable.drawViewport = [&image, &picture](PvGiViewportDraw& draw) {
        draw.geometry().rasterImageDc({.origin = picture.at(10, 10),
                                       .u = {10, 0, 0},
                                       .v = {0, 10, 0},
                                       .image = image.get(),
                                       .transparent = true});
    };
    picture.render();
    EXPECT_EQ(picture.pixel(15, 15), kBlue);
    EXPECT_EQ(picture.pixel(25, 15), kRed);
}

/// A two-colour image of 2 by 1 pixels: white, then black; its palette entries are stored blue, green, red, 0.
PvSmartPtr<PvGiMemoryImage> twoColorImage()
{
    constexpr PvGiPixelLayout kPaletteEntries{16, 8, 8, 8, 0, 8, 0, 0, 32};
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 2,
                                                                   .height = 1,
                                                                   .bitsPerPixel = 1,
                                                                   .layout = kPaletteEntries,
                                                                   .palette = {255, 255, 255, 0, 0, 0, 0, 0}});
    image->scanLine(0)[0] = 0x40; // Entry 0, then entry 1.
    return image;
}

/// An image placed from x = 10 to 30 and y = 10 to 20, each pixel 10 by 10, over a red square, drawn in blue
/// with the traits that `setUp` gives; or with each pixel `pixelSide` a side, from (10, 10).
void drawOverRed(OffscreenPicture& picture, const PvGiRasterImage& image, bool transparent,
                 std::function<void(PvGiSubEntityTraits&)> setUp = {}, double brightness = PvGiPlacedImage::kNeutral,
                 double pixelSide = 10)
{
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kRed, PvLineWeight::W000, true);
        const std::array square{picture.at(0, 0), picture.at(40, 0), picture.at(40, 40), picture.at(0, 40)};
        draw.geometry().polygon(square);
    });
    TestDrawable& drawable = picture.add({});
    drawable.drawViewport = [&image, &picture, transparent, setUp, brightness, pixelSide](PvGiViewportDraw& draw) {
        setPen(draw, kBlue);
        if (setUp)
            setUp(draw.subEntityTraits());
        draw.geometry().rasterImageDc({.origin = picture.at(10, 10),
                                       .u = {pixelSide, 0, 0},
                                       .v = {0, pixelSide, 0},
                                       .image = &image,
                                       .transparent = transparent,
                                       .brightness = brightness});
    };
    picture.render();
}

/// The dark colour of a two-colour image takes the pen's colour and the light one the background's (black here), or
/// the secondary colour of traits that fill in it; drawn transparent, the light one is clear.
TEST_P(TwoColorRasterImages, DrawTheLightColourInTheBackgroundsColour)
{
    const auto image = twoColorImage();
    const auto secondaryGreen = [](PvGiSubEntityTraits& traits) {
        traits.setSecondaryTrueColor(PvCmEntityColor::fromRgb(kGreen));
        traits.setDrawFlags(PvGiDrawFlag::SecondaryColorFill);
    };
    struct Case {
        const char* name;
        bool transparent;
        std::function<void(PvGiSubEntityTraits&)> setUp;
        std::uint32_t light;
    };
    const Case cases[] = {
        {"opaque", false, {}, kBlack},
        {"opaque, filled in the secondary colour", false, secondaryGreen, kGreen},
        {"transparent", true, {}, kRed},
        {"transparent, filled in the secondary colour", true, secondaryGreen, kRed},
    };
    for (const Case& c : cases) {
        OffscreenPicture picture(40, 40, false, {}, nullptr, GetParam());
        drawOverRed(picture, *image, c.transparent, c.setUp);
        EXPECT_EQ(picture.pixel(15, 15), c.light) << c.name;
        EXPECT_EQ(picture.pixel(25, 15), kBlue) << c.name;
    }
}

/// Only a wholly clear pixel of a transparent image leaves what lies beneath: the others are drawn whole, whether the
/// image is drawn larger or much smaller than its pixels, where a picture pixel takes the mean of many, and at the
/// entity's transparency they blend as an opaque pixel does.
TEST_P(TranslucentRasterImages, DrawTheTranslucentPixelsOfATransparentImageWhole)
{
    constexpr std::uint8_t kTranslucent = 40;
    constexpr std::uint8_t kHalfOpaque = 127;
    const auto blueImage = [](std::uint32_t side, std::uint8_t alpha) {
        auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{
            .width = side, .height = side, .bitsPerPixel = 32, .layout = PvGiPixelLayout::rgba()});
        const std::uint8_t texel[] = {0, 0, 255, alpha};
        for (std::uint32_t row = 0; row < side; ++row) {
            for (std::uint32_t column = 0; column < side; ++column)
                std::ranges::copy(texel, image->scanLine(row).begin() + column * 4);
        }
        return image;
    };
    const auto halfOpaque = [](PvGiSubEntityTraits& traits) {
        traits.setTransparency(PvCmTransparency::fromAlpha(kHalfOpaque));
    };
    constexpr struct {
        std::uint32_t side;
        double pixelSide;
    } kSizes[] = {{1, 10}, {64, 10.0 / 64}};
    for (const auto [side, pixelSide] : kSizes) {
        SCOPED_TRACE(side);
        for (const bool translucentEntity : {false, true}) {
            SCOPED_TRACE(translucentEntity ? "at the entity's transparency" : "opaque entity");
            const auto setUp = translucentEntity ? std::function<void(PvGiSubEntityTraits&)>(halfOpaque) : nullptr;
            OffscreenPicture opaque(40, 40, false, {}, nullptr, GetParam());
            drawOverRed(opaque, *blueImage(side, 255), true, setUp, PvGiPlacedImage::kNeutral, pixelSide);
            OffscreenPicture translucent(40, 40, false, {}, nullptr, GetParam());
            drawOverRed(translucent, *blueImage(side, kTranslucent), true, setUp, PvGiPlacedImage::kNeutral, pixelSide);
            if (!translucentEntity) {
                EXPECT_EQ(opaque.pixel(15, 15), kBlue);
            }
            EXPECT_EQ(translucent.pixel(15, 15), opaque.pixel(15, 15));
        }
    }
}

/// Drawn at the traits' transparency, an image blends each of its pixels once: none on the diagonal that the two
/// triangles filling it share, or on their edges, shows darker than the others.
TEST_P(TranslucentRasterImages, BlendEachPixelOnceAtTheTraitsTransparency)
{
    auto image = pvCreate<PvGiMemoryImage>(
        PvGiMemoryImage::Format{.width = 1, .height = 1, .bitsPerPixel = 32, .layout = PvGiPixelLayout::rgba()});
    const std::uint8_t opaqueBlue[] = {0, 0, 255, 255};
    std::copy(std::begin(opaqueBlue), std::end(opaqueBlue), image->scanLine(0).begin());
    OffscreenPicture picture(40, 40, false, {}, nullptr, GetParam());
    constexpr std::uint8_t kHalfOpaque = 127;
    drawOverRed(picture, *image, false,
                [](PvGiSubEntityTraits& traits) { traits.setTransparency(PvCmTransparency::fromAlpha(kHalfOpaque)); });
    const std::uint32_t blended = picture.pixel(15, 15);
    EXPECT_NE(blended, kRed);
    EXPECT_NE(blended, kBlue);
    // The image covers x and y from 10 to 20; its edges may fall on either side of a pixel.
    int others = 0;
    for (int y = 8; y < 22; ++y) {
        for (int x = 8; x < 22; ++x)
            others += picture.pixel(x, y) != blended && picture.pixel(x, y) != kRed ? 1 : 0;
    }
    EXPECT_EQ(others, 0);
}

/// Two halves of an image, each clipped by its boundary to one side of a line, slanted, along the edge of a column
/// of its pixels or through their middles, and wherever it lies on the pixels of the picture, meet along it: drawn
/// half opaque, no pixel of the image blends twice and none is left out.
TEST_P(TranslucentRasterImages, MeetAlongTheEdgeOfTheirClips)
{
    constexpr std::uint32_t kSide = 8;
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = kSide, .height = kSide});
    for (std::uint32_t y = 0; y < kSide; ++y)
        std::fill_n(image->scanLine(y).begin(), kSide * 3, 0xFF);
    constexpr double kScale = 5;
    constexpr double kEdge = kSide - 0.5;
    struct Line {
        const char* name;
        /// Where it crosses the top and the bottom of the image, in its pixels from the middle of the first.
        double top, bottom;
    };
    for (const Line& line : {Line{"slanted", 3.3, 4.7}, Line{"steep", 1.2, 6.1}, Line{"along an edge", 3.5, 3.5},
                             Line{"through the middles", 3.0, 3.0}}) {
        for (const double corner : {10.0, 10.5, 10.3}) {
            SCOPED_TRACE(testing::Message() << line.name << " from " << corner);
            OffscreenPicture picture(60, 60, false, {}, nullptr, GetParam());
            const std::array<PvGePoint2d, 4> left{PvGePoint2d(-0.5, -0.5), PvGePoint2d(line.top, -0.5),
                                                  PvGePoint2d(line.bottom, kEdge), PvGePoint2d(-0.5, kEdge)};
            const std::array<PvGePoint2d, 4> right{PvGePoint2d(line.top, -0.5), PvGePoint2d(kEdge, -0.5),
                                                   PvGePoint2d(kEdge, kEdge), PvGePoint2d(line.bottom, kEdge)};
            for (const std::array<PvGePoint2d, 4>* clip : {&left, &right}) {
                TestDrawable& drawable = picture.add({});
                drawable.drawViewport = [&, clip](PvGiViewportDraw& draw) {
                    constexpr std::uint8_t kHalfOpaque = 127;
                    draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(kHalfOpaque));
                    draw.geometry().rasterImageDc({.origin = picture.at(corner, corner),
                                                   .u = {kScale, 0, 0},
                                                   .v = {0, kScale, 0},
                                                   .image = image.get(),
                                                   .boundary = *clip});
                };
            }
            picture.render();
            // Within the image, a pixel from its sides; half of white over black is about 0x80, twice about 0xC0.
            int twice = 0;
            int none = 0;
            const int first = static_cast<int>(corner) + 1;
            const int end = static_cast<int>(corner + kSide * kScale) - 1;
            for (int y = first; y < end; ++y) {
                for (int x = first; x < end; ++x) {
                    const std::uint32_t level = picture.pixel(x, y) & 0xFF;
                    constexpr std::uint32_t kOnceAtMost = 0xA0;
                    none += level == 0 ? 1 : 0;
                    twice += level >= kOnceAtMost ? 1 : 0;
                }
            }
            EXPECT_EQ(twice, 0);
            EXPECT_EQ(none, 0);
        }
    }
}

/// Drawn much smaller than its pixels, an image shows their mean shade: a grid of one-pixel black lines on white,
/// a quarter of its pixels white, comes out an even dark grey at a tenth of its size, where samples at pixel centres
/// would show all black. At a ratio that no whole number of pixels divides, a pixel's square holds a share of lines
/// that differs by a line from one pixel to the next (shades 52 to 77 at 7.3 pixels to one); still no stripes.
TEST_P(RasterImages, ShowTheMeanShadeOfPixelsDrawnMuchSmallerThanThemselves)
{
    constexpr std::uint32_t kSide = 400;
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = kSide, .height = kSide});
    for (std::uint32_t y = 0; y < kSide; ++y) {
        const std::span<std::uint8_t> row = image->scanLine(y);
        for (std::uint32_t x = 0; x < kSide; ++x)
            std::fill_n(row.begin() + x * 3, 3, x % 2 == 0 || y % 2 == 0 ? 0 : 255);
    }
    constexpr int kMeanShade = 64;
    struct Case {
        double scale;
        int shadeTolerance;
    };
    for (const auto [scale, shadeTolerance] : {Case{0.1, 4}, Case{0.137, 16}}) {
        SCOPED_TRACE(scale);
        OffscreenPicture picture(80, 80, false, {}, nullptr, GetParam());
        placeImage(picture, *image, picture.at(10, 10), scale);
        picture.render();
        // Inside the image, a pixel from its edges.
        const int last = 10 + static_cast<int>(kSide * scale) - 2;
        int darkest = 255;
        int lightest = 0;
        for (int y = 11; y <= last; ++y) {
            for (int x = 11; x <= last; ++x) {
                const std::uint32_t rgb = picture.pixel(x, y);
                const int shade = static_cast<int>(rgb & 0xFF);
                EXPECT_EQ(rgb, shade * 0x010101u) << x << ", " << y;
                darkest = std::min(darkest, shade);
                lightest = std::max(lightest, shade);
            }
        }
        EXPECT_NEAR(darkest, kMeanShade, shadeTolerance);
        EXPECT_NEAR(lightest, kMeanShade, shadeTolerance);
    }
}

/// Lines finer than a pixel and further apart than one keep their ink wherever they fall: a line two pixels wide
/// drawn at a tenth gives a fifth of its colour to the picture's pixels about it, whether it lies within one pixel or
/// across two, rather than a whole pixel's worth or none as the samples meet or miss it. The lines lie 41 image pixels
/// apart, so that each falls at another tenth of a picture pixel, and the image lies on a whole pixel, on a quarter and
/// a half, where samples would fall on the edges of the texels, and between.
/// The image is four times as wide as it is high, and is reduced alike both ways.
TEST_P(ReducedRasterImages, KeepTheInkOfEachLineFinerThanAPixel)
{
    constexpr std::uint32_t kWidth = 400;
    constexpr std::uint32_t kHeight = kWidth / 4;
    constexpr std::uint32_t kLineWidth = 2;
    constexpr std::uint32_t kSpacing = 41;
    constexpr std::uint32_t kFirstLine = 20;
    constexpr double kScale = 0.1;
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = kWidth, .height = kHeight});
    std::vector<std::uint32_t> lines;
    for (std::uint32_t x = kFirstLine; x + kFirstLine < kWidth; x += kSpacing)
        lines.push_back(x);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        const std::span<std::uint8_t> row = image->scanLine(y);
        std::fill(row.begin(), row.end(), 255);
        for (const std::uint32_t line : lines)
            std::fill_n(row.begin() + line * 3, kLineWidth * 3, 0);
    }
    // The ink of a line: how much darker than white the pixels about it are, added up, in one row inside the image.
    constexpr int kRow = 12;
    constexpr double kInk = 255.0 * kLineWidth * kScale;
    constexpr double kInkTolerance = kInk / 4;
    for (const double left : {10.0, 10.25, 10.5, 10.3}) {
        OffscreenPicture picture(60, 30, false, {}, nullptr, GetParam());
        placeImage(picture, *image, picture.at(left, 8.25), kScale);
        picture.render();
        for (const std::uint32_t line : lines) {
            const auto middle = static_cast<int>(left + (line + kLineWidth / 2.0) * kScale);
            double ink = 0;
            for (int x = middle - 1; x <= middle + 1; ++x)
                ink += 255 - static_cast<int>(picture.pixel(x, kRow) & 0xFF);
            EXPECT_NEAR(ink, kInk, kInkTolerance) << "the line at " << line << ", the image from " << left;
        }
    }
}

/// A transparent image's fine lines between clear pixels show whole however far it is reduced, as its pixels that are
/// not wholly clear do: a texel of them is opaque, and so is each smaller level of OpenGL's texture, where a texel was
/// as clear as the share of it that shows and a line drawn at a hundredth kept a thirtieth of its ink. Of a two-colour
/// image and of one whose pixels carry their own opacity, lines one pixel wide at a hundredth and at an eighteenth of
/// their size, two and a half picture pixels apart, each light the pixels about it with half a pixel's worth of red,
/// as their texel, half a pixel wide, does, or a whole pixel's where it falls on two texels.
TEST_P(ReducedRasterImages, ShowTheFineLinesOfATransparentImageWhole)
{
    constexpr std::uint32_t kWidth = 2000;
    constexpr std::uint32_t kHeight = 400;
    constexpr double kLinesApart = 2.5;
    constexpr PvGiPixelLayout kPaletteEntries{16, 8, 8, 8, 0, 8, 0, 0, 32};
    constexpr double kLeastInk = 255.0 / 2;
    constexpr double kMostInk = 255.0;
    constexpr double kInkTolerance = kLeastInk / 4;
    for (const bool twoColor : {true, false}) {
        for (const double scale : {1.0 / 18, 1.0 / 100}) {
            SCOPED_TRACE(testing::Message() << (twoColor ? "two colours" : "own opacity") << " at 1 / " << 1 / scale);
            const auto image =
                twoColor
                    ? pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = kWidth,
                                                                        .height = kHeight,
                                                                        .bitsPerPixel = 1,
                                                                        .layout = kPaletteEntries,
                                                                        .palette = {255, 255, 255, 0, 0, 0, 0, 0}})
                    : pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{
                          .width = kWidth, .height = kHeight, .bitsPerPixel = 32, .layout = PvGiPixelLayout::rgba()});
            const auto spacing = static_cast<std::uint32_t>(kLinesApart / scale);
            std::vector<std::uint32_t> lines;
            for (std::uint32_t x = spacing / 2; x < kWidth; x += spacing)
                lines.push_back(x);
            for (std::uint32_t y = 0; y < kHeight; ++y) {
                const std::span<std::uint8_t> row = image->scanLine(y);
                std::ranges::fill(row, 0);
                for (const std::uint32_t x : lines) {
                    if (twoColor) {
                        row[x / 8] |= static_cast<std::uint8_t>(0x80U >> (x % 8));
                    } else {
                        row[x * 4] = 255;
                        row[x * 4 + 3] = 255;
                    }
                }
            }
            constexpr double kLeft = 2;
            constexpr int kPictureWidth = 40;
            OffscreenPicture picture(kPictureWidth, 20, false, {}, nullptr, GetParam());
            picture.add({}).drawViewport = [&](PvGiViewportDraw& draw) {
                setPen(draw, kRed);
                draw.geometry().rasterImageDc({.origin = picture.at(kLeft, 2),
                                               .u = {scale, 0, 0},
                                               .v = {0, scale, 0},
                                               .image = image.get(),
                                               .transparent = true});
            };
            picture.render();
            constexpr int kRow = 3;
            for (const std::uint32_t line : lines) {
                const auto middle = static_cast<int>(kLeft + (line + 0.5) * scale);
                if (middle + 1 >= kPictureWidth)
                    break;
                double ink = 0;
                for (int x = middle - 1; x <= middle + 1; ++x)
                    ink += static_cast<int>(picture.pixel(x, kRow) >> 16 & 0xFF);
                EXPECT_GE(ink, kLeastInk - kInkTolerance) << "the line at " << line;
                EXPECT_LE(ink, kMostInk + kInkTolerance) << "the line at " << line;
            }
        }
    }
}

/// A transparent image of blue stripes three pixels wide between clear ones, whose clear pixels are black, over red:
/// reduced, enlarged or drawn near its size, each pixel of the picture is blue, red or a blend of the two, as much of
/// one as it lacks of the other, and never darkened towards the black of the clear pixels beside the stripes, which a
/// texture filtered between its texels would blend in.
TEST_P(ReducedRasterImages, ShowNoColourOfTheirClearPixels)
{
    constexpr std::uint32_t kSide = 60;
    constexpr std::uint32_t kStripe = 3;
    constexpr std::uint8_t kClearBlack[] = {0, 0, 0, 0};
    constexpr std::uint8_t kOpaqueBlue[] = {0, 0, 255, 255};
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{
        .width = kSide, .height = kSide, .bitsPerPixel = 32, .layout = PvGiPixelLayout::rgba()});
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const bool isStripe = (x / kStripe) % 2 == 0;
            std::ranges::copy(isStripe ? kOpaqueBlue : kClearBlack, image->scanLine(y).begin() + x * 4);
        }
    }
    // Each channel of a blend rounds on its own.
    constexpr int kRounding = 2;
    for (const double pixelSide : {10.0 / kSide, 0.45, 0.9, 1.7}) {
        SCOPED_TRACE(pixelSide);
        OffscreenPicture picture(40, 40, false, {}, nullptr, GetParam());
        drawOverRed(picture, *image, true, {}, PvGiPlacedImage::kNeutral, pixelSide);
        int blue = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const std::uint32_t rgb = picture.pixel(x, y);
                const int red = static_cast<int>(rgb >> 16);
                const int green = static_cast<int>((rgb >> 8) & 0xFF);
                const int sum = red + static_cast<int>(rgb & 0xFF);
                EXPECT_TRUE(green == 0 && std::abs(sum - 255) <= kRounding)
                    << std::hex << rgb << " at " << std::dec << x << ", " << y;
                blue += rgb == kBlue;
            }
        }
        if (pixelSide > 1) {
            EXPECT_GT(blue, 0);
        }
    }
}

/// An image of diagonal stripes of six colours turned by 30 degrees and drawn at 0.6 of its size: each pixel of the
/// picture shows the mean of the image's pixels under its square, in the share of it that each covers, where a few
/// samples met some pixels twice and others not at all (by as much as 75 of a channel's 255).
TEST_P(RasterImages, TurnedAndReducedShowTheMeanOfThePixelsUnderEachPixel)
{
    constexpr std::uint32_t kSide = 100;
    constexpr std::uint32_t kColors[] = {kRed, kGreen, kBlue, 0xFFFF00, 0x00FFFF, kWhite};
    const auto colorAt = [&](std::uint32_t column, std::uint32_t row) { return kColors[(column + 2 * row) % 6]; };
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = kSide, .height = kSide});
    for (std::uint32_t row = 0; row < kSide; ++row) {
        for (std::uint32_t column = 0; column < kSide; ++column) {
            const std::span<std::uint8_t> texel = image->scanLine(row).subspan(column * 3, 3);
            for (std::size_t channel = 0; channel < 3; ++channel)
                texel[channel] = static_cast<std::uint8_t>(colorAt(column, row) >> (8 * channel));
        }
    }
    constexpr double kScale = 0.6;
    const double cos30 = std::sqrt(3.0) / 2;
    const PvGeVector3d u = PvGeVector3d(cos30, 0.5, 0) * kScale;
    const PvGeVector3d v = PvGeVector3d(-0.5, cos30, 0) * kScale;
    OffscreenPicture picture(80, 80, false, {}, nullptr, GetParam());
    const PvGePoint3d origin = picture.at(40, 40) - (u + v) * (kSide / 2.0);
    TestDrawable& drawable = picture.add({});
    drawable.drawViewport = [&](PvGiViewportDraw& draw) {
        draw.geometry().rasterImageDc({.origin = origin, .u = u, .v = v, .image = image.get()});
    };
    picture.render();
    // The mean of a pixel's square, from the colours at a grid of points across it.
    constexpr int kPoints = 32;
    const double determinant = u.x * v.y - u.y * v.x;
    int worst = 0;
    for (int y = 30; y < 50; ++y) {
        for (int x = 30; x < 50; ++x) {
            std::array<double, 3> sums{};
            for (int j = 0; j < kPoints; ++j) {
                for (int i = 0; i < kPoints; ++i) {
                    const PvGeVector3d d = picture.at(x + (i + 0.5) / kPoints, y + (j + 0.5) / kPoints) - origin;
                    const auto column = static_cast<std::uint32_t>((d.x * v.y - d.y * v.x) / determinant);
                    const auto row = static_cast<std::uint32_t>((u.x * d.y - u.y * d.x) / determinant);
                    for (std::size_t channel = 0; channel < 3; ++channel)
                        sums[channel] += colorAt(column, row) >> (8 * channel) & 0xFF;
                }
            }
            const std::uint32_t shown = picture.pixel(x, y);
            for (std::size_t channel = 0; channel < 3; ++channel) {
                const double mean = sums[channel] / (kPoints * kPoints);
                worst =
                    std::max(worst, static_cast<int>(std::lround(std::abs((shown >> (8 * channel) & 0xFF) - mean))));
            }
        }
    }
    // The grid of points rounds the shares by a 32nd of a pixel's side.
    constexpr int kTolerance = 4;
    EXPECT_LE(worst, kTolerance);
}

/// GDI draws a two-colour image without its brightness, contrast and fade.
TEST(GDIRasterImages, DrawATwoColourImageWithoutItsBrightness)
{
    const auto image = twoColorImage();
    OffscreenPicture picture(40, 40, false, {}, nullptr, Device::GDI);
    drawOverRed(picture, *image, false, {}, 90.0);
    EXPECT_EQ(picture.pixel(15, 15), kBlack);
    EXPECT_EQ(picture.pixel(25, 15), kBlue);
}

/// The four-colour image from x = 10 to 30 and y = 10 to 30: red and green along its bottom row, blue and white above.
/// A boundary of two points clips to the rectangle between them, in pixels from the top row; none, to the whole
/// image; while the device draws dragging, no image is drawn at all.
TEST(GDIRasterImages, DrawWithinTheirBoundaryAndNotWhileDragging)
{
    const std::array<PvGePoint2d, 2> leftColumn{PvGePoint2d(-0.5, -0.5), PvGePoint2d(0.5, 1.5)};
    const std::array<PvGePoint2d, 2> topRow{PvGePoint2d(-0.5, -0.5), PvGePoint2d(1.5, 0.5)};
    const struct {
        const char* what;
        std::span<const PvGePoint2d> boundary;
        bool dragging;
        std::uint32_t seen[4]; ///< At red, green, blue and white.
    } cases[] = {
        {"unbounded", {}, false, {kRed, kGreen, kBlue, kWhite}},
        {"the left column", leftColumn, false, {kRed, kBlack, kBlue, kBlack}},
        {"the top row", topRow, false, {kBlack, kBlack, kBlue, kWhite}},
        {"dragging", {}, true, {kBlack, kBlack, kBlack, kBlack}},
    };
    const auto image = fourColorImage();
    for (const auto& c : cases) {
        OffscreenPicture picture(40, 40, false, {}, nullptr, Device::GDI);
        picture.gsDevice().properties()->putAt(u"DrawDragging", pvCreate<PvRxVariant>(c.dragging));
        TestDrawable& drawable = picture.add({});
        drawable.drawViewport = [&](PvGiViewportDraw& draw) {
            draw.geometry().rasterImageDc({.origin = picture.at(10, 10),
                                           .u = {10, 0, 0},
                                           .v = {0, 10, 0},
                                           .image = image.get(),
                                           .boundary = c.boundary});
        };
        picture.render();
        EXPECT_EQ(picture.pixel(15, 15), c.seen[0]) << c.what;
        EXPECT_EQ(picture.pixel(25, 15), c.seen[1]) << c.what;
        EXPECT_EQ(picture.pixel(15, 25), c.seen[2]) << c.what;
        EXPECT_EQ(picture.pixel(25, 25), c.seen[3]) << c.what;
    }
}

/// An image of more than two colours is drawn at its brightness, contrast and fade: brighter, it is no longer black.
TEST(GDIRasterImages, DrawAnImageOfManyColoursAtItsBrightness)
{
    auto image = pvCreate<PvGiMemoryImage>(
        PvGiMemoryImage::Format{.width = 1, .height = 1, .bitsPerPixel = 32, .layout = PvGiPixelLayout::rgba()});
    const std::uint8_t black[] = {0, 0, 0, 255};
    std::copy(std::begin(black), std::end(black), image->scanLine(0).begin());
    for (const double brightness : {PvGiPlacedImage::kNeutral, 90.0}) {
        OffscreenPicture picture(40, 40, false, {}, nullptr, Device::GDI);
        drawOverRed(picture, *image, false, {}, brightness);
        if (brightness == PvGiPlacedImage::kNeutral)
            EXPECT_EQ(picture.pixel(15, 15), kBlack);
        else
            EXPECT_NE(picture.pixel(15, 15), kBlack);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, RasterImages, testing::Values(Device::GDI, Device::Software), deviceName);
INSTANTIATE_TEST_SUITE_P(Devices, WholeRasterImages, testing::Values(Device::OpenGL, Device::GDI, Device::Software),
                         deviceName);
INSTANTIATE_TEST_SUITE_P(Devices, ReducedRasterImages, testing::Values(Device::OpenGL, Device::GDI, Device::Software),
                         deviceName);
INSTANTIATE_TEST_SUITE_P(Devices, TwoColorRasterImages, testing::Values(Device::OpenGL, Device::GDI, Device::Software),
                         deviceName);
INSTANTIATE_TEST_SUITE_P(Devices, TranslucentRasterImages,
                         testing::Values(Device::OpenGL, Device::GDI, Device::Software), deviceName);

} // namespace
