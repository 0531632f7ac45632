#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLFramebuffer.h"
#include "kernel/gi/conveyor/PvGiSelectProc.h"
#include "kernel/gs/model/PvGsModel.h"
#include "platform/PvOffscreenGLContext.h"
#include "tests/devices/OffscreenPicture.h"
#include "tests/support/ExpectError.h"
#include "tests/support/NoRoomForThreads.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

/// A horizontal line a pixel above the bottom and one a pixel below the top, in red and blue.
void drawTopAndBottom(OffscreenPicture& picture, int width, int height)
{
    picture.add([&picture, width](PvGiWorldDraw& draw) {
        setPen(draw, kRed);
        const std::array line{picture.at(2, 1.5), picture.at(width - 2, 1.5)};
        draw.geometry().polyline(line);
    });
    picture.add([&picture, width, height](PvGiWorldDraw& draw) {
        setPen(draw, kBlue);
        const std::array line{picture.at(2, height - 1.5), picture.at(width - 2, height - 1.5)};
        draw.geometry().polyline(line);
    });
}

struct Orientation {
    const char* name;
    bool yDown;
};

class UprightTest : public testing::TestWithParam<Orientation>
{};

TEST_P(UprightTest, TheBottomOfTheWorldIsTheFirstScanLine)
{
    constexpr int kWidth = 40;
    constexpr int kHeight = 30;
    OffscreenPicture picture(kWidth, kHeight, GetParam().yDown);
    drawTopAndBottom(picture, kWidth, kHeight);
    picture.render();

    EXPECT_EQ(picture.device().rasterImage()->widthInPixels(), kWidth);
    EXPECT_EQ(picture.device().rasterImage()->heightInPixels(), kHeight);
    EXPECT_EQ(picture.pixel(20, 1), kRed);
    EXPECT_EQ(picture.pixel(20, kHeight - 2), kBlue);
    EXPECT_EQ(picture.pixel(20, kHeight / 2), kBlack);
    // A line lights the pixels of both its ends, as the other devices do; an end half way between two pixels may
    // light either.
    EXPECT_NEAR(picture.countInRow(1, kRed), kWidth - 3, 1);
}

/// Devices that draw one after another, as the layouts of a batch do, take the buffers that the last one left with
/// the context where they fit: each picture of another size lies at the bottom of its own, whole, with nothing of
/// the one before it, larger or smaller.
TEST(OpenGLBitmapDevice, DrawsPicturesOfEachSizeInTurnWhole)
{
    constexpr std::array<std::array<int, 2>, 7> kSizes = {
        {{40, 30}, {300, 30}, {31, 300}, {300, 30}, {31, 250}, {40, 30}, {257, 256}}};
    for (const auto [width, height] : kSizes) {
        SCOPED_TRACE(testing::Message() << width << " by " << height);
        OffscreenPicture picture(width, height);
        drawTopAndBottom(picture, width, height);
        picture.render();
        EXPECT_EQ(picture.pixel(width / 2, 1), kRed);
        EXPECT_EQ(picture.pixel(width / 2, height - 2), kBlue);
        EXPECT_EQ(picture.pixel(width / 2, height / 2), kBlack);
        EXPECT_EQ(picture.pixel(width - 1, height - 1), kBlack);
        EXPECT_EQ(picture.pixel(0, 0), kBlack);
    }
}

INSTANTIATE_TEST_SUITE_P(BothAxes, UprightTest, testing::Values(Orientation{"YUp", false}, Orientation{"YDown", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenGLBitmapDevice, FillsPolygonsThatAreFilledAndOutlinesThoseThatAreNot)
{
    OffscreenPicture picture(40, 20);
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kGreen, PvLineWeight::W000, true);
        const std::array square{picture.at(2, 2), picture.at(18, 2), picture.at(18, 18), picture.at(2, 18)};
        draw.geometry().polygon(square);
        setPen(draw, kWhite);
        const std::array outline{picture.at(22.5, 2.5), picture.at(37.5, 2.5), picture.at(37.5, 17.5),
                                 picture.at(22.5, 17.5)};
        draw.geometry().polygon(outline);
    });
    picture.render();

    EXPECT_EQ(picture.pixel(10, 10), kGreen);
    EXPECT_EQ(picture.pixel(30, 10), kBlack);
    EXPECT_EQ(picture.pixel(22, 10), kWhite);
    EXPECT_EQ(picture.pixel(37, 10), kWhite);
}

TEST(OpenGLBitmapDevice, TakesIndexColoursFromTheLogicalPalette)
{
    OffscreenPicture picture(10, 10);
    picture.add([&picture](PvGiWorldDraw& draw) {
        draw.subEntityTraits().setColor(3);
        const std::array line{picture.at(0, 5.5), picture.at(10, 5.5)};
        draw.geometry().polyline(line);
    });
    picture.render();

    EXPECT_EQ(picture.pixel(5, 5), kGreen);
}

struct WidthCase {
    PvLineWeight weight;
    int pixels;
};

class LineWidthTest : public testing::TestWithParam<WidthCase>
{};

TEST_P(LineWidthTest, DrawsALineweightAsManyPixelsWide)
{
    OffscreenPicture picture(60, 60);
    // A hundredth of a millimetre is a tenth of a pixel.
    picture.view().setLineweightToDcScale(0.1);
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, GetParam().weight);
        const std::array line{picture.at(20, 30.5), picture.at(40, 30.5)};
        draw.geometry().polyline(line);
    });
    picture.render();

    EXPECT_NEAR(picture.countInColumn(30, kWhite), GetParam().pixels, 1);
    // Round caps reach half the width beyond the ends, and no further.
    EXPECT_EQ(picture.pixel(20 - GetParam().pixels / 2 - 2, 30), kBlack);
    EXPECT_EQ(picture.pixel(20 - GetParam().pixels / 2 + 1, 30), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Weights, LineWidthTest,
                         testing::Values(WidthCase{PvLineWeight::W000, 1}, WidthCase{PvLineWeight::W030, 3},
                                         WidthCase{PvLineWeight::W100, 10}, WidthCase{PvLineWeight::W211, 21}));

TEST(OpenGLBitmapDevice, DrawsSurveyCoordinatesAsSharplyAsThoseNearTheOrigin)
{
    const auto render = [](const PvGePoint3d& origin) {
        auto picture = std::make_unique<OffscreenPicture>(64, 64, false, origin);
        picture->add([&picture = *picture](PvGiWorldDraw& draw) {
            setPen(draw, kWhite);
            for (int i = 0; i < 8; ++i) {
                const std::array line{picture.at(4 + i * 7.25, 3.5), picture.at(4 + i * 7.25 + 3.0, 60.5)};
                draw.geometry().polyline(line);
            }
        });
        picture->render();
        return picture;
    };
    const auto nearOrigin = render({});
    const auto farAway = render({6'543'210.0, 4'321'098.0, 0.0});

    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(farAway->pixel(x, y), nearOrigin->pixel(x, y)) << "at " << x << ", " << y;
    }
    EXPECT_GT(nearOrigin->countInRow(30, kWhite), 7);
}

TEST(OpenGLBitmapDevice, ClipsEachViewToItsViewport)
{
    OffscreenPicture picture(40, 20);
    picture.view().setViewport({0.0, 0.0}, {0.5, 1.0});
    picture.view().setView(picture.at(10, 10) + PvGeVector3d::kZAxis, picture.at(10, 10), PvGeVector3d::kYAxis, 20, 20);
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kRed);
        const std::array line{picture.at(-40, 10.5), picture.at(80, 10.5)};
        draw.geometry().polyline(line);
    });
    picture.render();

    EXPECT_EQ(picture.countInRow(10, kRed), 20);
    EXPECT_EQ(picture.pixel(19, 10), kRed);
    EXPECT_EQ(picture.pixel(20, 10), kBlack);
}

TEST(OpenGLBitmapDevice, AnEmptyDeviceFailsToUpdate)
{
    OffscreenPicture picture(0, 10);
    EXPECT_PV_ERROR(picture.render(), PvResult::InvalidInput);
    EXPECT_EQ(picture.device().rasterImage()->widthInPixels(), 0U);
}

TEST(OpenGLBitmapDevice, APictureTooLargeForOpenGLFailsAndSaysHowLargeItMayBe)
{
    OffscreenPicture picture(100'000, 2);
    try {
        picture.render();
        FAIL() << "rendered a picture larger than OpenGL can";
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::InvalidInput);
        EXPECT_THAT(error.message().toUtf8(), testing::HasSubstr("100000 by 2"));
    }
    EXPECT_EQ(picture.device().rasterImage()->widthInPixels(), 0U);
}

TEST(OpenGLBitmapDevice, RefusesAPictureTooLargeForOpenGLBeforeMakingItsBitmap)
{
    if (!NoRoomForThreads::kPossible)
        GTEST_SKIP() << "a sanitizer needs room beyond the bound";
    OffscreenPicture picture(10, 10);
    picture.render();
    // Its bitmap would take most of a gigabyte, of which the bound leaves none.
    constexpr int kSide = 16385;
    picture.gsDevice().onSize(PvGsDCRect{{0, 0}, {kSide, kSide}});
    const NoRoomForThreads bound;
    try {
        picture.render();
        FAIL() << "rendered a picture larger than OpenGL can";
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::InvalidInput);
        EXPECT_THAT(error.message().toUtf8(), testing::HasSubstr("16385 by 16385"));
    }
}

/// Beside the picture, the framebuffer takes four bytes a pixel of colour and four of depth and stencil, which a
/// renderer in software takes from the system: a size whose buffers the system cannot spare is refused, saying how
/// much.
TEST(OpenGLBitmapDevice, RefusesAFramebufferWhoseBuffersTheSystemCannotSpare)
{
    constexpr std::int32_t kWidth = 16000;
    constexpr std::int32_t kHeight = 12000;
    EXPECT_NO_THROW(PvOpenGLFramebuffer::requireMemoryFor(kWidth, kHeight, std::nullopt));
    EXPECT_NO_THROW(PvOpenGLFramebuffer::requireMemoryFor(kWidth, kHeight, std::uint64_t{2'000'000'000}));
    try {
        PvOpenGLFramebuffer::requireMemoryFor(kWidth, kHeight, std::uint64_t{1'500'000'000});
        FAIL() << "took 1.5 GB of buffers where 1.5 GB was left";
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::OutOfMemory);
        EXPECT_EQ(error.message().toUtf8(),
                  "The picture needs 1.5 GB of memory, and no more than 1.3 GB can be spared for it");
    }
}

TEST(OpenGLBitmapDevice, RendersAtThirtyTwoBitsOnRequest)
{
    OffscreenPicture picture(5, 3);
    picture.device().properties()->putAt(u"BitPerPixel", pvCreate<PvRxVariant>(std::int32_t{32}));
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kBlue);
        const std::array line{picture.at(0, 1.5), picture.at(5, 1.5)};
        draw.geometry().polyline(line);
    });
    picture.render();

    EXPECT_EQ(picture.device().rasterImage()->bitsPerPixel(), 32U);
    EXPECT_EQ(picture.device().rasterImage()->scanLineBytes(), 20U);
    EXPECT_EQ(picture.pixel(2, 1), kBlue);
}

TEST(OpenGLBitmapDevice, RendersBelowTrueColourInTheColoursOfTheLogicalPalette)
{
    OffscreenPicture picture(8, 3);
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, 0xF01010);
        const std::array line{picture.at(0, 1.5), picture.at(8, 1.5)};
        draw.geometry().polyline(line);
    });
    for (const auto& [depth, background, line] :
         {std::tuple{8, 0U, 1U}, {4, 0U, 1U}, {1, 0U, 1U}, {16, 0U, 30U << 10 | 2U << 5 | 2U}}) {
        picture.device().properties()->putAt(u"BitPerPixel", pvCreate<PvRxVariant>(std::int32_t{depth}));
        picture.render();
        const GsDIBSection& image = *picture.device().rasterImage();
        ASSERT_EQ(image.bitsPerPixel(), static_cast<std::uint32_t>(depth));
        const auto valueAt = [&image, depth = depth](int x, int y) {
            const std::uint8_t* row = image.bits().data() + y * image.scanLineBytes();
            if (depth == 16)
                return static_cast<std::uint32_t>(row[x * 2] | row[x * 2 + 1] << 8);
            const int bit = x * depth;
            return static_cast<std::uint32_t>((row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
        };
        EXPECT_EQ(valueAt(3, 0), background) << depth;
        EXPECT_EQ(valueAt(3, 1), line) << depth;
        if (depth <= 8) {
            EXPECT_EQ(image.paletteSize(), 1U << depth);
            EXPECT_EQ(image.paletteColor(1) & 0xFFFFFF, 0x0000FFU);
        }
    }
}

TEST(OpenGLBitmapDevice, BlendsTranslucentColoursInTheFlatMode)
{
    OffscreenPicture picture(10, 10);
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, PvLineWeight::W000, true);
        draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(128));
        const std::array square{picture.at(0, 0), picture.at(10, 0), picture.at(10, 10), picture.at(0, 10)};
        draw.geometry().polygon(square);
    });
    picture.render();
    EXPECT_NEAR(static_cast<int>(picture.pixel(5, 5) & 0xFF), 128, 2);
}

/// Translucent thin lines of the flat mode, each blended once at a depth of its own, are cut at the view's clipping
/// planes as opaque ones are: one lies before the front plane, one beyond the back, and one between them.
TEST(OpenGLBitmapDevice, CutsTranslucentLinesAtTheClippingPlanes)
{
    struct Case {
        const char* name;
        bool front;
        bool back;
    };
    constexpr Case kCases[] = {{"front", true, false}, {"back", false, true}, {"both", true, true}};
    constexpr std::uint8_t kHalf = 128;
    static constexpr double kNear = 50;
    static constexpr double kFar = -50;
    for (const Case& each : kCases) {
        SCOPED_TRACE(each.name);
        OffscreenPicture picture(30, 30);
        picture.view().setEnableFrontClip(each.front);
        picture.view().setFrontClip(10);
        picture.view().setEnableBackClip(each.back);
        picture.view().setBackClip(-10);
        picture.add([&picture](PvGiWorldDraw& draw) {
            setPen(draw, kWhite, PvLineWeight::W000);
            draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(kHalf));
            for (const auto& [row, z] : {std::pair{5.5, kNear}, std::pair{15.5, 0.0}, std::pair{25.5, kFar}}) {
                const std::array across{picture.at(0, row) + PvGeVector3d(0, 0, z),
                                        picture.at(30, row) + PvGeVector3d(0, 0, z)};
                draw.geometry().polyline(across);
            }
        });
        picture.render();
        EXPECT_EQ(picture.countInRow(5, kBlack), each.front ? 30 : 0);
        EXPECT_EQ(picture.countInRow(15, kBlack), 0);
        EXPECT_NEAR(static_cast<int>(picture.pixel(15, 15) >> 16), kHalf, 3);
        EXPECT_EQ(picture.countInRow(25, kBlack), each.back ? 30 : 0);
    }
}

TEST(OpenGLBitmapDevice, DrawsTheBorderOfAViewThatShowsIt)
{
    OffscreenPicture picture(20, 20);
    picture.view().setViewport({0.25, 0.25}, {0.75, 0.75});
    picture.view().setViewportBorderProperties(pvColorRef(0, 255, 0), 1);
    picture.view().setViewportBorderVisibility(true);
    picture.add([](PvGiWorldDraw&) {});
    picture.render();
    EXPECT_GT(picture.countInRow(10, kGreen), 0);
    EXPECT_EQ(picture.pixel(10, 10), kBlack);
    EXPECT_EQ(picture.pixel(2, 10), kBlack);
}

TEST(OpenGLBitmapDevice, ADeviceWithoutViewsShowsItsBackground)
{
    OffscreenPicture picture(4, 4);
    picture.device().eraseAllViews();
    picture.device().setBackgroundColor(pvColorRef(0, 0, 255));
    picture.render();
    EXPECT_EQ(picture.pixel(2, 2), kBlue);
    picture.device().setBackgroundColor(pvColorRef(255, 0, 0));
    picture.render();
    EXPECT_EQ(picture.pixel(2, 2), kRed);
}

TEST(OpenGLBitmapDevice, AnUnchangedDeviceKeepsItsPicture)
{
    OffscreenPicture picture(10, 10);
    drawTopAndBottom(picture, 10, 10);
    picture.render();
    picture.render();
    EXPECT_EQ(picture.pixel(5, 1), kRed);
}

/// A selection draws outside the device's update: the device's context is current while it runs, and the context
/// that was current before, the caller's own or none, is current again after it.
TEST(OpenGLBitmapDevice, SelectsWithItsContextCurrentAndGivesTheCallersBack)
{
    struct Hits final : SelectionReactor {
        std::uint32_t selected(const PvGiPathNode&, const PvGiViewport&) override { return kContinue; }
    } hits;
    OffscreenPicture picture(10, 10);
    std::vector<bool> currentWhileDrawn;
    picture.add([&](PvGiWorldDraw& draw) {
        currentWhileDrawn.push_back(picture.device().isContextCurrent());
        const std::array line{picture.at(2, 5), picture.at(8, 5)};
        draw.geometry().polyline(line);
    });
    picture.render();
    const PvGePoint2d around[] = {{0, 0}, {10, 10}};
    for (const bool callerHasOne : {false, true}) {
        SCOPED_TRACE(callerHasOne);
        std::string reason;
        const std::unique_ptr<PvOffscreenGLContext> callers = PvOffscreenGLContext::create(reason);
        ASSERT_TRUE(callers) << reason;
        std::optional<PvOffscreenGLContext::CurrentScope> current;
        if (callerHasOne)
            current.emplace(*callers);
        currentWhileDrawn.clear();
        picture.view().select(around, hits, PvGiSelectionMode::Crossing);
        ASSERT_FALSE(currentWhileDrawn.empty());
        EXPECT_THAT(currentWhileDrawn, testing::Each(true));
        EXPECT_FALSE(picture.device().isContextCurrent());
        EXPECT_EQ(callers->isCurrent(), callerHasOne);
    }
}

/// A composing host may copy a part of the picture into a surface of its own, measured from the top left corners;
/// what falls outside either picture is left as it was. The GDI device copies nothing.
TEST(OpenGLBitmapDevice, CopiesAPartOfItsPictureIntoAnotherSurface)
{
    OffscreenPicture picture(20, 10);
    // A red pixel 3 across and 3 up from the bottom left: 10 - 1 - 3 = 6 down from the top.
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kRed, PvLineWeight::W000, true);
        const std::array square{picture.at(3, 3), picture.at(4, 3), picture.at(4, 4), picture.at(3, 4)};
        draw.geometry().polygon(square);
    });
    picture.render();
    ExGsOpenGLBitmapVectorizeDevice& device = picture.device();
    EXPECT_TRUE(device.canCopyToDC());

    const auto target = pvCreate<GsDIBSection>();
    target->create(30, 20, 24);
    std::fill(target->bits().begin(), target->bits().end(), std::uint8_t{0x11});
    // The whole picture to (5, 3), and a part that reaches past the target's right side.
    device.copyToDC({.target = *target, .targetX = 5, .targetY = 3, .width = 20, .height = 10});
    device.copyToDC({.target = *target, .targetX = 25, .targetY = 0, .width = 10, .height = 10, .sourceX = 1});
    const auto pixelAt = [&](int x, int yFromTop) {
        const std::span<const std::uint8_t> row = target->scanLine(static_cast<std::uint32_t>(20 - 1 - yFromTop));
        const std::uint8_t* bgr = row.data() + 3 * x;
        return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
    };
    EXPECT_EQ(pixelAt(3 + 5, 6 + 3), kRed);
    EXPECT_EQ(pixelAt(3 + 5 + 1, 6 + 3), kBlack);
    EXPECT_EQ(pixelAt(3 + 5, 6 + 3 - 1), kBlack);
    EXPECT_EQ(pixelAt(4, 3), 0x111111U) << "left of the copy";
    EXPECT_EQ(pixelAt(5, 2), 0x111111U) << "above the copy";
    EXPECT_EQ(pixelAt(5, 13), 0x111111U) << "below the copy";
    // Source x 3 is the red pixel: 1 + 2, at target x 25 + 2.
    EXPECT_EQ(pixelAt(27, 6), kRed);
    EXPECT_EQ(pixelAt(29, 12), 0x111111U) << "below the second copy";

    const auto palette = pvCreate<GsDIBSection>();
    palette->create(4, 4, 8);
    EXPECT_PV_ERROR(device.copyToDC({.target = *palette, .width = 4, .height = 4}), PvResult::InvalidInput);

    OffscreenPicture gdi(20, 10, false, {}, nullptr, OffscreenPicture::Device::GDI);
    auto& client = dynamic_cast<ExGsCompositeClientDeviceIface&>(gdi.gsDevice());
    EXPECT_FALSE(client.canCopyToDC());
    EXPECT_FALSE(client.isGeometryOnly());
    EXPECT_FALSE(client.isReadBack());
    client.setReadBack(true);
    EXPECT_TRUE(client.isReadBack());
    EXPECT_FALSE(client.isGeometryOnly());
}

} // namespace

namespace {

constexpr int kPartWidth = 40;
constexpr int kPartHeight = 30;
constexpr std::uint32_t kMagenta = 0xFF00FF;

/// A translucent square over the whole device, which shows a second drawing over it, a line across it and a green
/// square: cached, so that the view stays valid between updates.
void drawTranslucentScene(OffscreenPicture& picture, PvGsModel& cache)
{
    picture.add(
        [&picture](PvGiWorldDraw& draw) {
            setPen(draw, kWhite, PvLineWeight::W000, true);
            draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(128));
            const std::array square{picture.at(0, 0), picture.at(kPartWidth, 0), picture.at(kPartWidth, kPartHeight),
                                    picture.at(0, kPartHeight)};
            draw.geometry().polygon(square);
        },
        &cache);
    picture.add(
        [&picture](PvGiWorldDraw& draw) {
            setPen(draw, kRed);
            const std::array line{picture.at(1, 20.5), picture.at(kPartWidth - 1, 20.5)};
            draw.geometry().polyline(line);
            setPen(draw, kGreen, PvLineWeight::W000, true);
            const std::array square{picture.at(4, 4), picture.at(12, 4), picture.at(12, 12), picture.at(4, 12)};
            draw.geometry().polygon(square);
        },
        &cache);
}

/// Paints every pixel of the device's frame behind its back, as nothing that the device draws would.
void paintFrame(ExGsOpenGLVectorizeDevice& device)
{
    const std::unique_ptr<PvOffscreenGLContext::CurrentScope> current = device.makeContextCurrent();
    ASSERT_TRUE(current);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(1.0F, 0.0F, 1.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
}

/// Pixels from the lower left: columns [left, right), rows [bottom, top).
struct PixelBox {
    int left;
    int bottom;
    int right;
    int top;

    bool holds(int x, int y) const { return x >= left && x < right && y >= bottom && y < top; }
    /// In the units of a device of kPartHeight rows, whose Y axis may point down.
    PvGsDCRect onDevice(bool yDown) const
    {
        return yDown ? PvGsDCRect{{left, kPartHeight - bottom}, {right, kPartHeight - top}}
                     : PvGsDCRect{{left, bottom}, {right, top}};
    }
};

class PartialUpdateTest : public testing::TestWithParam<Orientation>
{};

} // namespace

/// Once a frame is drawn, an update after a part of the device was invalidated clears and draws that part alone: its
/// pixels come out as a whole update gives them, the translucent square blended once over the background, and every
/// other pixel stays as the frame held it.
TEST_P(PartialUpdateTest, RedrawsTheInvalidRectanglesAloneAsAWholeUpdateDrawsThem)
{
    const bool yDown = GetParam().yDown;
    OffscreenPicture whole(kPartWidth, kPartHeight, yDown);
    const PvSmartPtr<PvGsModel> wholeCache = whole.gsDevice().createModel();
    drawTranslucentScene(whole, *wholeCache);
    whole.render();
    ASSERT_EQ(whole.pixel(20, 20), kRed);

    OffscreenPicture partial(kPartWidth, kPartHeight, yDown);
    const PvSmartPtr<PvGsModel> partialCache = partial.gsDevice().createModel();
    drawTranslucentScene(partial, *partialCache);
    partial.render();
    ASSERT_TRUE(partial.device().supportPartialUpdate());
    paintFrame(partial.device());
    // Further apart on both axes than rectangles that merge; the first takes in a corner of the green square, the
    // second a part of the line.
    const PixelBox kInvalid[] = {{2, 1, 10, 7}, {25, 18, 35, 26}};
    for (const PixelBox& box : kInvalid)
        partial.view().invalidate(box.onDevice(yDown));
    ASSERT_EQ(partial.gsDevice().invalidRects().size(), 2U);
    partial.render();

    int redrawn = 0;
    for (int y = 0; y < kPartHeight; ++y) {
        for (int x = 0; x < kPartWidth; ++x) {
            const bool isInvalid = std::ranges::any_of(kInvalid, [&](const PixelBox& box) { return box.holds(x, y); });
            if (isInvalid) {
                ASSERT_EQ(partial.pixel(x, y), whole.pixel(x, y)) << x << ", " << y;
                ++redrawn;
            } else {
                ASSERT_EQ(partial.pixel(x, y), kMagenta) << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(redrawn, 8 * 6 + 10 * 8);
    EXPECT_TRUE(partial.gsDevice().invalidRects().empty());

    // Anything over the whole device, here a new background, has the next frame drawn whole.
    paintFrame(partial.device());
    partial.gsDevice().setBackgroundColor(pvColorRef(0, 0, 255));
    whole.gsDevice().setBackgroundColor(pvColorRef(0, 0, 255));
    partial.render();
    whole.render();
    for (int y = 0; y < kPartHeight; ++y) {
        for (int x = 0; x < kPartWidth; ++x)
            ASSERT_EQ(partial.pixel(x, y), whole.pixel(x, y)) << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(BothAxes, PartialUpdateTest,
                         testing::Values(Orientation{"YUp", false}, Orientation{"YDown", true}),
                         [](const auto& info) { return std::string(info.param.name); });

/// With "ClearScreen" off the device clears nothing, and so draws every frame whole.
TEST(OpenGLBitmapDevice, DrawsEveryFrameWholeWithoutClearingTheScreen)
{
    OffscreenPicture picture(kPartWidth, kPartHeight);
    const PvSmartPtr<PvGsModel> cache = picture.gsDevice().createModel();
    drawTranslucentScene(picture, *cache);
    picture.device().clearScreen = false;
    picture.render();
    EXPECT_FALSE(picture.device().supportPartialUpdate());
    picture.view().invalidate(PvGsDCRect{{2, 3}, {10, 9}});
    EXPECT_TRUE(picture.gsDevice().isWhollyInvalid());
}
