#include "platform/PvPlatformCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

/// A thin line of slope one half that runs 60,000 pixels beyond the canvas on each side, as the devices hand over one
/// cut at their guard box, lights the pixels of its walk within the canvas: from its start, it steps along first and
/// across at every second step, so that it keeps to the side of its start where it runs half way between two pixels.
TEST(PvPlatformCanvas, AThinLineFarBeyondTheCanvasLightsThePixelsOfItsWalk)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    constexpr int kBeyond = 60000;
    using Pixels = std::set<std::pair<int, int>>;
    const auto halfDown = [](int along) { return along / 2; };
    const auto halfUp = [](int along) { return (along + 1) / 2; };
    const struct {
        const char* name;
        PvCanvasPoint from;
        PvCanvasPoint to;
        bool alongX;
        int (*across)(int);
    } kCases[] = {
        {"rightwards", {-2 * kBeyond, -kBeyond}, {2 * kBeyond, kBeyond}, true, halfDown},
        {"leftwards", {2 * kBeyond, kBeyond}, {-2 * kBeyond, -kBeyond}, true, halfUp},
        {"downwards", {-kBeyond, -2 * kBeyond}, {kBeyond, 2 * kBeyond}, false, halfDown},
        {"upwards", {kBeyond, 2 * kBeyond}, {-kBeyond, -2 * kBeyond}, false, halfUp},
    };
    for (const auto& [name, from, to, alongX, across] : kCases) {
        SCOPED_TRACE(name);
        PvPlatformCanvas canvas;
        ASSERT_TRUE(canvas.resize(kWidth, kHeight));
        canvas.beginFrame();
        constexpr PvCanvasColor kWhite = 0xFFFFFF;
        canvas.fillRect(0, 0, kWidth, kHeight, kWhite);
        canvas.setPen({});
        const std::array line{from, to};
        canvas.drawPolyline(line);
        canvas.endFrame();
        std::vector<std::uint8_t> bgra(std::size_t{kWidth} * kHeight * 4);
        canvas.copyBottomUpBgra(bgra);

        Pixels lit;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (bgra[(std::size_t(kHeight - 1 - y) * kWidth + x) * 4] == 0)
                    lit.emplace(x, y);
            }
        }
        Pixels walk;
        for (int along = 0; along < (alongX ? kWidth : kHeight); ++along)
            walk.insert(alongX ? std::pair(along, across(along)) : std::pair(across(along), along));
        EXPECT_EQ(lit, walk);
    }
}

/// A polygon whose corners lie on one line encloses no pixel's middle: filled without a pen it lights nothing, with a
/// pen it draws its line where it has length. Of a small glyph's triangles, whose corners round to the same few
/// pixels, most are such.
TEST(PvPlatformCanvas, APolygonOnOneLineLightsPixelsOnlyThroughItsPen)
{
    constexpr int kSide = 16;
    const struct {
        const char* name;
        std::vector<PvCanvasPoint> corners;
        bool hasLength;
    } kCases[] = {
        {"one pixel", {{5, 5}, {5, 5}, {5, 5}}, false},
        {"along a row", {{2, 5}, {9, 5}, {6, 5}}, true},
        {"along a column", {{4, 1}, {4, 12}, {4, 3}}, true},
        {"slanted, turning back", {{1, 1}, {7, 4}, {3, 2}, {11, 6}}, true},
    };
    for (const auto& [name, corners, hasLength] : kCases) {
        for (const bool hasPen : {false, true}) {
            SCOPED_TRACE(std::string(name) + (hasPen ? ", with a pen" : ", without a pen"));
            PvPlatformCanvas canvas;
            ASSERT_TRUE(canvas.resize(kSide, kSide));
            canvas.beginFrame();
            constexpr PvCanvasColor kWhite = 0xFFFFFF;
            canvas.fillRect(0, 0, kSide, kSide, kWhite);
            canvas.setPen(hasPen ? PvCanvasPen{} : PvCanvasPen{.isNull = true});
            canvas.setBrush({.kind = PvCanvasBrush::Kind::Solid, .color = 0});
            canvas.drawPolyPolygon(corners, {});
            canvas.endFrame();
            std::vector<std::uint8_t> bgra(std::size_t{kSide} * kSide * 4);
            canvas.copyBottomUpBgra(bgra);
            const auto lit = std::count_if(bgra.begin(), bgra.end(), [](std::uint8_t b) { return b == 0; });
            if (hasPen && hasLength) {
                EXPECT_GT(lit, 0);
            } else {
                EXPECT_EQ(lit, 0);
            }
        }
    }
}

/// A pixel set takes its colour where the clip lets it, over any other colour; one that holds the colour keeps it.
TEST(PvPlatformCanvas, SetPixelTakesItsColourWithinTheClip)
{
    constexpr int kWidth = 8;
    constexpr int kHeight = 4;
    constexpr PvCanvasColor kWhite = 0xFFFFFF;
    constexpr PvCanvasColor kRed = 0x0000FF;
    constexpr PvCanvasColor kBlue = 0xFF0000;
    const struct {
        const char* name;
        PvCanvasColor before;
        PvCanvasColor set;
        bool isClippedOut;
        PvCanvasColor after;
    } kCases[] = {
        {"over white", kWhite, kRed, false, kRed},
        {"over the colour with its red and blue swapped", kRed, kBlue, false, kBlue},
        {"over its own colour", kRed, kRed, false, kRed},
        {"clipped out", kWhite, kRed, true, kWhite},
        {"clipped out, over its own colour", kRed, kRed, true, kRed},
    };
    constexpr PvCanvasPoint kAt{5, 2};
    for (const auto& [name, before, set, isClippedOut, after] : kCases) {
        SCOPED_TRACE(name);
        PvPlatformCanvas canvas;
        ASSERT_TRUE(canvas.resize(kWidth, kHeight));
        canvas.beginFrame();
        canvas.fillRect(0, 0, kWidth, kHeight, kWhite);
        canvas.fillRect(kAt.x, kAt.y, kAt.x + 1, kAt.y + 1, before);
        if (isClippedOut)
            canvas.pushClipRect(0, 0, kAt.x, kHeight);
        canvas.setPixel(kAt, set);
        canvas.setPixel({-1, kAt.y}, set);
        canvas.setPixel({kWidth, kAt.y}, set);
        canvas.endFrame();
        std::vector<std::uint8_t> bgra(std::size_t{kWidth} * kHeight * 4);
        canvas.copyBottomUpBgra(bgra);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* pixel = &bgra[(std::size_t(kHeight - 1 - y) * kWidth + x) * 4];
                const PvCanvasColor expected = x == kAt.x && y == kAt.y ? after : kWhite;
                EXPECT_EQ(pixel[0], (expected >> 16) & 0xFF) << x << ", " << y;
                EXPECT_EQ(pixel[1], (expected >> 8) & 0xFF) << x << ", " << y;
                EXPECT_EQ(pixel[2], expected & 0xFF) << x << ", " << y;
            }
        }
    }
}

} // namespace
