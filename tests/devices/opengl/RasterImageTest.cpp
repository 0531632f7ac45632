#include "devices/opengl/PvOpenGLRasterTextures.h"
#include "devices/opengl/PvOpenGLTexelMemo.h"
#include "devices/opengl/PvOpenGLTexels.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "tests/devices/OffscreenPicture.h"

namespace {

/// An image of `width` by `height` pixels of 24 bits, whose pixel (x, y) from the bottom left has the colour given.
PvSmartPtr<PvGiMemoryImage> trueColorImage(std::uint32_t width, std::uint32_t height,
                                           const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& rgb)
{
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = width, .height = height});
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::span<std::uint8_t> row = image->scanLine(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t color = rgb(x, y);
            row[x * 3] = static_cast<std::uint8_t>(color);
            row[x * 3 + 1] = static_cast<std::uint8_t>(color >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(color >> 16);
        }
    }
    return image;
}

/// Places the image with its lower left corner at (x, y), each of its pixels `scale` pixels of the picture across
/// and `scale` times `aspect` up.
void place(OffscreenPicture& picture, const PvGiRasterImage& image, double x, double y, double scale,
           bool transparent = false, double fade = 0.0, double aspect = 1.0)
{
    TestDrawable& drawable = picture.add({});
    drawable.drawViewport = [&picture, &image, x, y, scale, transparent, fade, aspect](PvGiViewportDraw& draw) {
        setPen(draw, kBlue);
        draw.geometry().rasterImageDc({.origin = picture.at(x, y),
                                       .u = {scale, 0, 0},
                                       .v = {0, scale * aspect, 0},
                                       .image = &image,
                                       .transparent = transparent,
                                       .fade = fade});
    };
}

TEST(OpenGLRasterImages, ShowEachPixelWhereItIsPlaced)
{
    const auto image = trueColorImage(4, 2, [](std::uint32_t x, std::uint32_t y) {
        constexpr std::uint32_t kBottom[] = {kRed, kGreen, kBlue, kWhite};
        return y == 0 ? kBottom[x] : 0x808080;
    });
    OffscreenPicture picture(60, 40);
    // The centres of the image's pixels fall on those of the picture's, where magnifying blends nothing in.
    place(picture, *image, 9.5, 9.5, 10);
    picture.render();

    EXPECT_EQ(picture.pixel(14, 14), kRed);
    EXPECT_EQ(picture.pixel(24, 14), kGreen);
    EXPECT_EQ(picture.pixel(34, 14), kBlue);
    EXPECT_EQ(picture.pixel(44, 14), kWhite);
    EXPECT_EQ(picture.pixel(14, 24), 0x808080U);
    EXPECT_EQ(picture.pixel(8, 14), kBlack);
    EXPECT_EQ(picture.pixel(50, 14), kBlack);
    EXPECT_EQ(picture.pixel(14, 30), kBlack);
}

/// A drawing whose images are of draft quality.
struct DraftImagesContext final : TestContext {
    ImageQuality rasterImageQuality() const override { return ImageQuality::Draft; }
};

/// An image of a red and a blue pixel enlarged tenfold: where the drawing asks for draft images, in the flat mode,
/// each pixel keeps its hard edges, as the other devices draw it, and the picture holds no colour but the two;
/// otherwise, and in wireframe, the texels blend into one another between their middles.
TEST(OpenGLRasterImages, KeepTheEdgesOfTheirPixelsWhereTheDrawingAsksForDraftImages)
{
    const auto image = trueColorImage(2, 1, [](std::uint32_t x, std::uint32_t) { return x == 0 ? kRed : kBlue; });
    const struct {
        bool isDraft;
        PvGiRenderMode mode;
        bool keepsEdges;
    } cases[] = {
        {true, PvGiRenderMode::Optimized2d, true},
        {false, PvGiRenderMode::Optimized2d, false},
        {true, PvGiRenderMode::Wireframe, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "draft " << c.isDraft << ", mode " << static_cast<int>(c.mode));
        DraftImagesContext draft;
        OffscreenPicture picture(40, 20, false, {}, c.isDraft ? &draft : nullptr);
        picture.view().setMode(c.mode);
        place(picture, *image, 10, 5, 10);
        picture.render();
        int blends = 0;
        for (int x = 10; x < 30; ++x)
            blends += picture.pixel(x, 10) != kRed && picture.pixel(x, 10) != kBlue;
        if (c.keepsEdges) {
            EXPECT_EQ(blends, 0);
            EXPECT_EQ(picture.countInRow(10, kRed), 10);
        } else {
            EXPECT_GT(blends, 0);
        }
    }
}

/// The colour that an image's texture shows at a point of it, in its pixels from its lower left corner: the pixel
/// under it, or else the blend of the four between whose middles it lies, as OpenGL filters an enlarged texture
/// clamped to its edges.
std::uint32_t shownAt(PvGiMemoryImage& image, double x, double y, bool keepsEdges)
{
    const auto channel = [&image](int column, int row, int shift) {
        column = std::clamp(column, 0, int(image.widthInPixels()) - 1);
        row = std::clamp(row, 0, int(image.heightInPixels()) - 1);
        // Stored blue, green, red.
        return double(image.scanLine(std::uint32_t(row))[std::size_t(column) * 3 + std::size_t(shift / 8)]);
    };
    std::uint32_t rgb = 0;
    for (const int shift : {16, 8, 0}) {
        double value = 0;
        if (keepsEdges) {
            value = channel(int(std::floor(x)), int(std::floor(y)), shift);
        } else {
            const double left = std::floor(x - 0.5), below = std::floor(y - 0.5);
            const double right = x - 0.5 - left, above = y - 0.5 - below;
            const int c = int(left), r = int(below);
            value = (channel(c, r, shift) * (1 - right) + channel(c + 1, r, shift) * right) * (1 - above) +
                    (channel(c, r + 1, shift) * (1 - right) + channel(c + 1, r + 1, shift) * right) * above;
        }
        rgb |= std::uint32_t(std::lround(value)) << shift;
    }
    return rgb;
}

/// An image that the picture shows in part, enlarged so far that it spans more of the picture's pixels than a texture
/// serves (60,000 of them whole, 100,000 and ten million in part, and a scan of 100,000 pixels a million), upright,
/// mirrored or turned: each pixel of the picture shows what the whole image's texture would at its middle, the blend
/// of the four nearest pixels, or where the drawing asks for draft images the pixel under it, with no blend on the
/// image's pixels' edges. In part, their edges were kept however the drawing asked, and a draft image's blended over a
/// pixel of the picture.
TEST(OpenGLRasterImages, ShowInPartWhatTheWholeImageShows)
{
    // Every pixel another colour from its neighbours in each channel.
    const auto pixelColor = [](std::uint32_t x, std::uint32_t y) {
        return ((x * 37 + y * 11) % 256) << 16 | ((y * 91 + x * 5) % 256) << 8 | ((x + y) % 2) * 255;
    };
    const auto image = trueColorImage(1000, 8, pixelColor);
    const auto scan = trueColorImage(100'000, 16, pixelColor);
    constexpr int kWidth = 80, kHeight = 60;
    struct Turn {
        const char* name;
        PvGeVector2d u, v;
    };
    const double cos30 = std::sqrt(3.0) / 2;
    const Turn turns[] = {
        {"upright", {1, 0}, {0, 1}}, {"mirrored", {-1, 0}, {0, 1}}, {"turned", {cos30, 0.5}, {-0.5, cos30}}};
    // The image's point at the picture's middle: a quarter of a pixel along from the middle of one.
    for (const auto& [shown, magnified, middle] : {std::tuple{image.get(), 60.0, PvGePoint2d(500.75, 4.25)},
                                                   {image.get(), 100.0, PvGePoint2d(500.75, 4.25)},
                                                   {image.get(), 1.0e4, PvGePoint2d(500.75, 4.25)},
                                                   {scan.get(), 10.0, PvGePoint2d(50'000.75, 8.25)}}) {
        for (const Turn& turn : turns) {
            for (const bool isDraft : {false, true}) {
                SCOPED_TRACE(testing::Message() << turn.name << ", " << shown->widthInPixels() << " pixels, "
                                                << magnified << " a pixel" << (isDraft ? ", draft" : ""));
                DraftImagesContext draft;
                OffscreenPicture picture(kWidth, kHeight, false, {}, isDraft ? &draft : nullptr);
                const PvGeVector2d u = turn.u * magnified, v = turn.v * magnified;
                const PvGePoint2d origin = PvGePoint2d(kWidth / 2.0, kHeight / 2.0) - u * middle.x - v * middle.y;
                TestDrawable& drawable = picture.add({});
                drawable.drawViewport = [&](PvGiViewportDraw& draw) {
                    draw.geometry().rasterImageDc({.origin = picture.at(origin.x, origin.y),
                                                   .u = {u.x, u.y, 0},
                                                   .v = {v.x, v.y, 0},
                                                   .image = shown});
                };
                picture.render();
                const double determinant = u.x * v.y - u.y * v.x;
                int wrong = 0;
                int offEdges = 0;
                int blends = 0;
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        const PvGeVector2d d = PvGePoint2d(x + 0.5, y + 0.5) - origin;
                        const double s = (d.x * v.y - d.y * v.x) / determinant;
                        const double t = (u.x * d.y - u.y * d.x) / determinant;
                        const std::uint32_t want = shownAt(*shown, s, t, isDraft);
                        const std::uint32_t got = picture.pixel(x, y);
                        // Drawn sharp, a pixel whose middle lies within half a pixel of an edge may show either side,
                        // but no blend of the two.
                        const double halfPixel = 0.5 / magnified;
                        const auto nearEdge = [halfPixel](double p) { return std::abs(p - std::round(p)) < halfPixel; };
                        if (isDraft && (nearEdge(s) || nearEdge(t))) {
                            bool isEitherSide = false;
                            for (const double ds : {-halfPixel, 0.0, halfPixel}) {
                                for (const double dt : {-halfPixel, 0.0, halfPixel})
                                    isEitherSide = isEitherSide || got == shownAt(*shown, s + ds, t + dt, true);
                            }
                            blends += isEitherSide ? 0 : 1;
                            continue;
                        }
                        ++offEdges;
                        // Blended, what the image shows within a quarter of a pixel of the middle, as the texels of the
                        // window, two a pixel, resolve it, give or take a rounding of OpenGL's.
                        constexpr int kTolerance = 6;
                        const double quarterPixel = 0.25 / magnified;
                        bool isNear = true;
                        for (const int shift : {16, 8, 0}) {
                            int least = int(want >> shift & 0xFF);
                            int most = least;
                            for (const double ds : {-quarterPixel, quarterPixel}) {
                                for (const double dt : {-quarterPixel, quarterPixel}) {
                                    const int near = int(shownAt(*shown, s + ds, t + dt, isDraft) >> shift & 0xFF);
                                    least = std::min(least, near);
                                    most = std::max(most, near);
                                }
                            }
                            const int channel = int(got >> shift & 0xFF);
                            const int tolerance = isDraft ? 0 : kTolerance;
                            isNear = isNear && channel >= least - tolerance && channel <= most + tolerance;
                        }
                        if (!isNear && wrong++ < 3)
                            ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << got << " for " << want;
                    }
                }
                EXPECT_EQ(wrong, 0) << "of " << offEdges;
                EXPECT_EQ(blends, 0) << "on the edges of the image's pixels";
            }
        }
    }
}

TEST(OpenGLRasterImages, AreSampledDownWhenTheyHaveMorePixelsThanTheyCover)
{
    // Stripes one pixel wide, far more of them than the picture has pixels.
    const auto image =
        trueColorImage(20'000, 3, [](std::uint32_t x, std::uint32_t) { return x < 10'000 ? kRed : kGreen; });
    OffscreenPicture picture(40, 10);
    place(picture, *image, 0, 0, 40.0 / 20'000, false, 0.0, 20'000 / 40.0);
    picture.render();

    EXPECT_EQ(picture.pixel(5, 0), kRed);
    EXPECT_EQ(picture.pixel(35, 0), kGreen);
}

/// A two-colour grid of one-pixel lines, a quarter of its pixels light, drawn at a tenth of its size shows an even
/// mix of the pen (blue) and the light colour, drawn in the background's (black), not stripes of either.
TEST(OpenGLRasterImages, ShowTheMeanShadeOfATwoColourImageDrawnMuchSmallerThanItsPixels)
{
    constexpr std::uint32_t kSide = 400;
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = kSide,
                                                                   .height = kSide,
                                                                   .bitsPerPixel = 1,
                                                                   .layout = PvGiPixelLayout::bgra(),
                                                                   .palette = {0, 0, 0, 0, 255, 255, 255, 0}});
    for (std::uint32_t y = 0; y < kSide; ++y) {
        // Dark on even columns and rows: the first pixel of a byte is in its high bit.
        std::ranges::fill(image->scanLine(y), y % 2 == 0 ? 0x00 : 0x55);
    }
    OffscreenPicture picture(60, 60);
    place(picture, *image, 10, 10, 0.1);
    picture.render();
    constexpr int kPenShare = 255 * 3 / 4;
    constexpr int kTolerance = 8;
    for (int y = 11; y < 49; ++y) {
        for (int x = 11; x < 49; ++x) {
            const std::uint32_t pixel = picture.pixel(x, y);
            EXPECT_NEAR(static_cast<int>(pixel & 0xFF), kPenShare, kTolerance) << x << ", " << y;
            EXPECT_EQ(pixel >> 8 & 0xFFFF, 0u) << x << ", " << y;
        }
    }
}

TEST(OpenGLRasterImages, FadeTowardsTheBackground)
{
    const auto image = trueColorImage(1, 1, [](std::uint32_t, std::uint32_t) { return kWhite; });
    OffscreenPicture picture(10, 10);
    place(picture, *image, 0, 0, 10, false, 50.0);
    picture.render();
    const std::uint32_t pixel = picture.pixel(5, 5);
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 128, 2);
}

/// Of an image that the picture shows in part, only the pixels that it shows, with one more on each side, however far
/// the image is magnified: an image of 4000 pixels a side, each 20 of the picture's, keeps a few dozen. The whole
/// image where it all shows, and nothing where none of it does.
TEST(OpenGLTexels, OfAnImageShownInPartTakeOnlyThePixelsThatShow)
{
    constexpr std::uint32_t kSide = 4000;
    constexpr double kPicture = 400;
    const auto windowOf = [&](PvGePoint3d origin, double pixelSide) {
        return pvPixelWindowInPicture(origin, {kSide * pixelSide, 0, 0}, {0, kSide * pixelSide, 0}, kSide, kSide,
                                      kPicture, kPicture);
    };
    // The picture reaches from the image's pixel 2000 to its pixel 2020 on both axes.
    const std::optional<PvOpenGLPixelWindow> magnified = windowOf({-40000, -40000, 0}, 20);
    ASSERT_TRUE(magnified);
    EXPECT_EQ(*magnified, (PvOpenGLPixelWindow{.column = 1999, .row = 1999, .columns = 22, .rows = 22}));
    EXPECT_EQ(windowOf({10, 10, 0}, 0.05), std::nullopt) << "the whole image shows";
    EXPECT_EQ(windowOf({1000, 1000, 0}, 20), std::nullopt) << "none of it shows";
}

TEST(OpenGLTexels, TakeSidesThatArePowersOfTwoWhereTheContextWantsThem)
{
    const auto image = trueColorImage(300, 200, [](std::uint32_t x, std::uint32_t) { return x < 150 ? kRed : kBlue; });
    const PvGiPlacedImage placed{.image = image.get()};
    const PvOpenGLTexels texels = pvOpenGLTexelsOf(placed, {.largestSide = 1024, .powersOfTwo = true});
    EXPECT_EQ(texels.width, 512U);
    EXPECT_EQ(texels.height, 256U);
    ASSERT_EQ(texels.rgba.size(), 512U * 256 * 4);
    EXPECT_EQ(texels.rgba[0], 0xFF);
    EXPECT_EQ(texels.rgba[511 * 4 + 2], 0xFF);

    const PvOpenGLTexels small = pvOpenGLTexelsOf(placed, {.largestSide = 100, .powersOfTwo = true});
    EXPECT_EQ(small.width, 64U);
    EXPECT_EQ(small.height, 64U);
}

/// Placements alike of one image take the texels made for the first; another image, another size, or another
/// brightness, contrast, fade or transparency gets its own.
TEST(OpenGLTexelMemo, MakesTheTexelsOfPlacementsAlikeOnce)
{
    const auto halves = [](std::uint32_t x, std::uint32_t) { return x < 150 ? kRed : kBlue; };
    const auto image = trueColorImage(300, 200, halves);
    const auto twin = trueColorImage(300, 200, halves);
    const PvOpenGLTexelSettings settings{.largestSide = 100};
    const PvGiPlacedImage placed{.origin = {1, 2, 0}, .u = {1, 0, 0}, .v = {0, 1, 0}, .image = image.get()};
    PvOpenGLTexelMemo memo;
    const std::shared_ptr<const PvOpenGLTexels> first = memo.texelsOf(placed, settings);
    const PvOpenGLTexels made = pvOpenGLTexelsOf(placed, settings);
    EXPECT_EQ(first->width, made.width);
    EXPECT_EQ(first->rgba, made.rgba);

    PvGiPlacedImage elsewhere = placed;
    elsewhere.origin = {50, -3, 0};
    elsewhere.u = {0, 2, 0};
    EXPECT_EQ(memo.texelsOf(elsewhere, settings), first) << "where it lies does not matter";

    const auto with = [&](auto change) {
        PvGiPlacedImage other = placed;
        change(other);
        return other;
    };
    const PvGiPlacedImage others[] = {
        with([&](PvGiPlacedImage& other) { other.image = twin.get(); }),
        with([](PvGiPlacedImage& other) { other.brightness = 70; }),
        with([](PvGiPlacedImage& other) { other.contrast = 30; }),
        with([](PvGiPlacedImage& other) { other.fade = 20; }),
        with([](PvGiPlacedImage& other) { other.transparent = true; }),
    };
    for (const PvGiPlacedImage& other : others)
        EXPECT_NE(memo.texelsOf(other, settings), first);
    EXPECT_NE(memo.texelsOf(placed, {.largestSide = 50}), first);
    EXPECT_EQ(memo.texelsOf(placed, settings), first) << "still kept";
}

} // namespace

namespace {

/// An image placed in device units shows whole though its drawable is highlighted: only geometry is screened.
TEST(OpenGLRasterImages, AnImageInDeviceUnitsIsNotScreenedByTheHighlight)
{
    const PvSmartPtr<PvGiMemoryImage> white = trueColorImage(4, 4, [](std::uint32_t, std::uint32_t) { return kWhite; });
    OffscreenPicture picture(20, 20);
    TestDrawable& drawable = picture.add({});
    drawable.drawViewport = [&picture, &white](PvGiViewportDraw& draw) {
        dynamic_cast<PvGsBaseVectorizer&>(draw).setHighlighted(true);
        setPen(draw, kWhite);
        draw.geometry().rasterImageDc(
            {.origin = picture.at(0, 0), .u = {5, 0, 0}, .v = {0, 5, 0}, .image = white.get()});
    };
    picture.render();
    for (int y = 1; y < 19; ++y)
        EXPECT_EQ(picture.countInRow(y, kWhite), 20) << y;
}

} // namespace

namespace {

/// Through a node cache, two placements of one image alike keep one copy of its texels and one texture, which the
/// next frames draw again without making another; the device lets go of its users when it drops its context.
TEST(OpenGLRasterImages, ShareOneTextureWherePlacedAlikeThroughTheCache)
{
    const auto image = trueColorImage(2, 2, [](std::uint32_t x, std::uint32_t) { return x == 0 ? kRed : kGreen; });
    OffscreenPicture picture(40, 20);
    const PvSmartPtr<PvGsModel> model = picture.gsDevice().createModel();
    for (const double x : {0.0, 20.0}) {
        TestDrawable& drawable = picture.add({}, model.get());
        drawable.drawViewport = [&picture, &image, x](PvGiViewportDraw& draw) {
            setPen(draw, kBlue);
            draw.geometry().rasterImageDc(
                {.origin = picture.at(x, 0), .u = {5, 0, 0}, .v = {0, 5, 0}, .image = image.get()});
        };
    }
    PvOpenGLRasterTextureCache& textures = picture.device().rasterTextures();
    for (int frame = 0; frame < 2; ++frame) {
        picture.render();
        // At the centres of the texels, where magnifying blends nothing in.
        EXPECT_EQ(picture.pixel(2, 2), kRed) << frame;
        EXPECT_EQ(picture.pixel(7, 2), kGreen) << frame;
        EXPECT_EQ(picture.pixel(22, 2), kRed) << frame;
        EXPECT_EQ(picture.pixel(27, 2), kGreen) << frame;
        EXPECT_EQ(textures.entryCount(), 1u) << frame;
        EXPECT_EQ(textures.textureCount(), 1u) << frame;
    }
    picture.device().releaseDeviceContext();
    EXPECT_EQ(textures.entryCount(), 0u);
}

} // namespace

namespace {

/// The layouts of a batch, each on a device of its own, one after the other on one context: the texture that one
/// lets go of serves the next image of its shape, which shows its own texels in it, and an image of another shape
/// shows whole in its own.
TEST(OpenGLRasterImages, DevicesInTurnShowTheirOwnImagesInTheTexturesOfThoseBefore)
{
    struct Case {
        std::uint32_t width;
        std::uint32_t left;
        std::uint32_t right;
    };
    constexpr Case kCases[] = {{2, kRed, kGreen}, {2, kBlue, kWhite}, {3, kGreen, kRed}, {2, kWhite, kBlue}};
    for (const Case& each : kCases) {
        SCOPED_TRACE(testing::Message() << each.width << " pixels wide, " << std::hex << each.left);
        const auto image = trueColorImage(
            each.width, 2, [&each](std::uint32_t x, std::uint32_t) { return x == 0 ? each.left : each.right; });
        OffscreenPicture picture(60, 40);
        // The centres of the image's pixels fall on those of the picture's, where magnifying blends nothing in.
        place(picture, *image, 9.5, 9.5, 10);
        picture.render();
        EXPECT_EQ(picture.pixel(14, 14), each.left);
        EXPECT_EQ(picture.pixel(4 + static_cast<int>(each.width) * 10, 24), each.right);
    }
}

} // namespace
