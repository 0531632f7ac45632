#include "platform/PvPlatformCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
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

/// Shaded triangles that share an edge leave no pixel between them unpainted, though that edge runs through the
/// middles of pixels, or a hair beside them as corners that were turned into the canvas do: a fan about a square's
/// middle and the square cut along either diagonal, with edges as steep as one pixel in three, fill every pixel whose
/// middle lies inside the square.
TEST(PvPlatformCanvas, ShadedTrianglesThatShareAnEdgeLeaveNoGapAlongIt)
{
    constexpr int kSide = 40;
    constexpr double kLow = 4.5, kHigh = 34.5, kMiddle = 19.5;
    using Corner = PvPlatformCanvas::ShadedCorner;
    using Triangle = std::array<std::pair<double, double>, 3>;
    const struct {
        const char* name;
        std::vector<Triangle> triangles;
    } kCases[] = {
        {"cut from corner to corner",
         {{{{kLow, kLow}, {kHigh, kLow}, {kHigh, kHigh}}}, {{{kLow, kLow}, {kHigh, kHigh}, {kLow, kHigh}}}}},
        {"cut along the other diagonal, turning the other way",
         {{{{kHigh, kLow}, {kLow, kLow}, {kLow, kHigh}}}, {{{kLow, kHigh}, {kHigh, kHigh}, {kHigh, kLow}}}}},
        {"a fan about the middle",
         {{{{kMiddle, kMiddle}, {kLow, kLow}, {kHigh, kLow}}},
          {{{kMiddle, kMiddle}, {kHigh, kLow}, {kHigh, kHigh}}},
          {{{kMiddle, kMiddle}, {kHigh, kHigh}, {kLow, kHigh}}},
          {{{kMiddle, kMiddle}, {kLow, kHigh}, {kLow, kLow}}}}},
        {"cut along a diagonal that passes a hair beside the middles of pixels",
         {{{{2.5000000000000417, 2.500000000000023},
            {23.500000000000032, 2.499999999999315},
            {23.499999999999762, 23.499999999999936}}},
          {{{2.5000000000000417, 2.500000000000023},
            {23.499999999999762, 23.499999999999936},
            {2.5000000000007776, 23.50000000000001}}}}},
        {"steep and shallow cuts",
         {{{{kLow, kLow}, {kHigh, kLow}, {kHigh, kLow + 10}}},
          {{{kLow, kLow}, {kHigh, kLow + 10}, {kLow + 10, kHigh}}},
          {{{kLow, kLow}, {kLow + 10, kHigh}, {kLow, kHigh}}},
          {{{kHigh, kLow + 10}, {kHigh, kHigh}, {kLow + 10, kHigh}}}}},
    };
    constexpr PvCanvasColor kWhite = 0xFFFFFF;
    constexpr PvCanvasColor kRed = 0x0000FF;
    for (const auto& [name, triangles] : kCases) {
        SCOPED_TRACE(name);
        PvPlatformCanvas canvas;
        ASSERT_TRUE(canvas.resize(kSide, kSide));
        canvas.beginFrame();
        canvas.fillRect(0, 0, kSide, kSide, kWhite);
        for (const Triangle& triangle : triangles) {
            std::array<Corner, 3> corners;
            for (std::size_t i = 0; i < 3; ++i)
                corners[i] = {.x = triangle[i].first, .y = triangle[i].second, .color = kRed};
            canvas.fillShadedTriangle(corners);
        }
        canvas.endFrame();
        std::vector<std::uint8_t> bgra(std::size_t{kSide} * kSide * 4);
        canvas.copyBottomUpBgra(bgra);
        // The square's sides may run through the middles of pixels too: those are left to either side.
        constexpr double kMargin = 1e-6;
        double low = kSide, high = 0;
        for (const Triangle& triangle : triangles) {
            for (const auto& [x, y] : triangle) {
                low = std::min({low, x, y});
                high = std::max({high, x, y});
            }
        }
        int unpainted = 0;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const auto within = [&](double at) { return at > low + kMargin && at < high - kMargin; };
                const bool inside = within(x + 0.5) && within(y + 0.5);
                const std::uint8_t* pixel = &bgra[(std::size_t(kSide - 1 - y) * kSide + x) * 4];
                if (inside && pixel[0] != 0)
                    ++unpainted;
            }
        }
        EXPECT_EQ(unpainted, 0);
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

/// Memory that a canvas is lent takes the same picture as memory of its own, rows from the top, and keeps the bytes
/// that pad its rows; the picture comes back whole or a strip of rows at a time.
TEST(PvPlatformCanvas, DrawsOnMemoryItIsLentAsOnItsOwn)
{
    constexpr int kWidth = 5;
    constexpr int kHeight = 4;
    constexpr std::uint8_t kPadding = 0xAB;
    constexpr PvCanvasColor kRed = 0x0000FF;
    const auto draw = [](PvPlatformCanvas& canvas) {
        canvas.beginFrame();
        canvas.fillRect(0, 0, kWidth, kHeight, 0xFFFFFF);
        canvas.setPen({.color = kRed});
        const std::array line{PvCanvasPoint{0, 0}, PvCanvasPoint{kWidth - 1, kHeight - 1}};
        canvas.drawPolyline(line);
        canvas.setPixel({4, 0}, 0x00FF00);
        canvas.endFrame();
    };
    const auto bottomUp = [](const PvPlatformCanvas& canvas) {
        std::vector<std::uint8_t> bgra(std::size_t{kWidth} * kHeight * 4);
        canvas.copyBottomUpBgra(bgra);
        return bgra;
    };
    PvPlatformCanvas own;
    ASSERT_TRUE(own.resize(kWidth, kHeight));
    draw(own);
    const std::vector<std::uint8_t> expected = bottomUp(own);

    const struct {
        PvCanvasPixel pixel;
        std::size_t pixelBytes;
    } kCases[] = {{PvCanvasPixel::Bgr, 3}, {PvCanvasPixel::Bgrx, 4}};
    for (const auto& [pixel, pixelBytes] : kCases) {
        SCOPED_TRACE(pixelBytes);
        // A row of 15 or 20 bytes, padded to 24.
        constexpr std::size_t kRowBytes = 24;
        std::vector<std::uint8_t> memory(kRowBytes * kHeight, kPadding);
        PvPlatformCanvas lent;
        ASSERT_TRUE(lent.drawOn(memory, kWidth, kHeight, kRowBytes, pixel));
        EXPECT_EQ(lent.width(), kWidth);
        draw(lent);
        EXPECT_EQ(bottomUp(lent), expected);
        // The top row: the line's first pixel, and the green one at its right end.
        EXPECT_EQ(memory[2], 0xFF);
        EXPECT_EQ(memory[4 * pixelBytes + 1], 0xFF);
        for (int row = 0; row < kHeight; ++row) {
            for (std::size_t at = kWidth * pixelBytes; at < kRowBytes; ++at)
                EXPECT_EQ(memory[row * kRowBytes + at], kPadding) << row << ", " << at;
        }
        // Two rows from the second one up.
        std::vector<std::uint8_t> strip(std::size_t{kWidth} * 2 * 4 + 3);
        lent.copyBottomUpBgra(strip, 1);
        EXPECT_TRUE(std::equal(strip.begin(), strip.end() - 3, expected.begin() + kWidth * 4));
    }
}

TEST(PvPlatformCanvas, RefusesMemoryThatCannotHoldItsRows)
{
    std::vector<std::uint32_t> words(64);
    const std::span<std::uint8_t> memory(reinterpret_cast<std::uint8_t*>(words.data()), words.size() * 4);
    const struct {
        const char* name;
        std::span<std::uint8_t> pixels;
        int width;
        std::size_t rowBytes;
        PvCanvasPixel pixel;
    } kCases[] = {
        {"a row shorter than its pixels", memory, 8, 28, PvCanvasPixel::Bgrx},
        {"rows not on four bytes", memory, 4, 14, PvCanvasPixel::Bgr},
        {"memory not on four bytes", memory.subspan(1), 4, 12, PvCanvasPixel::Bgr},
        {"too few rows", memory.first(12 * 3), 4, 12, PvCanvasPixel::Bgr},
        {"no width", memory, 0, 12, PvCanvasPixel::Bgr},
    };
    for (const auto& [name, pixels, width, rowBytes, pixel] : kCases) {
        SCOPED_TRACE(name);
        PvPlatformCanvas canvas;
        ASSERT_TRUE(canvas.resize(4, 4));
        EXPECT_FALSE(canvas.drawOn(pixels, width, 4, rowBytes, pixel));
        EXPECT_EQ(canvas.width(), 0);
    }
}

/// The parts of a shape blend each pixel that any of them covers once, however many overlap and whichever way each
/// runs, and cover what each draws alone: two squares that overlap, one running each way, a triangle within both, a
/// loop without area, discs of odd and even diameters and lines of a wide pen over them; and crossing pieces on a
/// canvas whose rows are filled in several bands.
TEST(PvPlatformCanvas, AShapeBlendsEachPixelOnceThatItsPartsCover)
{
    const struct {
        const char* name;
        int side;
        std::vector<PvCanvasPoint> corners;
        std::vector<int> counts;
        std::vector<PvCanvasDisc> discs;
        std::vector<PvCanvasPoint> lineCorners;
        std::vector<int> lineCounts;
    } kCases[] = {
        {"small",
         32,
         {{2, 2},
          {14, 2},
          {14, 14},
          {2, 14},
          {22, 8},
          {8, 8},
          {8, 22},
          {22, 22},
          {9, 9},
          {13, 9},
          {11, 13},
          {3, 20},
          {6, 23},
          {9, 26}},
         {4, 4, 3, 3},
         {{{22, 22}, 9}, {{26, 6}, 6}, {{24, 8}, 5}},
         {{4, 28}, {28, 4}, {20, 4}, {28, 20}, {24, 4}, {28, 4}},
         {2, 3, 1}},
        {"in bands",
         1100,
         {{0, 0},
          {40, 0},
          {1100, 1060},
          {1100, 1100},
          {1060, 1100},
          {1100, 0},
          {1100, 40},
          {40, 1100},
          {0, 1100},
          {0, 1060}},
         {5, 5},
         {{{550, 550}, 101}},
         {{0, 550}, {1100, 550}},
         {2}},
    };
    constexpr PvCanvasColor kBlack = 0;
    constexpr PvCanvasColor kWhite = 0xFFFFFF;
    const PvCanvasPen kWidePen{.color = kWhite, .width = 5, .cap = PvCanvasPen::Cap::Square};
    for (const auto& [name, side, corners, counts, discs, lineCorners, lineCounts] : kCases) {
        SCOPED_TRACE(name);
        // What one frame leaves of the pieces drawn at an opacity, filled as one or each alone.
        const auto draw = [&](std::uint8_t opacity, bool asOne) {
            PvPlatformCanvas canvas;
            EXPECT_TRUE(canvas.resize(side, side));
            canvas.beginFrame();
            canvas.fillRect(0, 0, side, side, kBlack);
            canvas.setOpacity(opacity);
            canvas.setPen({.isNull = true});
            canvas.setBrush({.kind = PvCanvasBrush::Kind::Solid, .color = kWhite});
            if (asOne) {
                canvas.setPen(kWidePen);
                canvas.drawShape({.loopCorners = corners,
                                  .loopCounts = counts,
                                  .discs = discs,
                                  .lineCorners = lineCorners,
                                  .lineCounts = lineCounts});
            } else {
                std::size_t first = 0;
                for (const int count : counts) {
                    canvas.drawPolyPolygon(std::span(corners).subspan(first, std::size_t(count)), {});
                    first += std::size_t(count);
                }
                for (const PvCanvasDisc& disc : discs)
                    canvas.drawDot(disc.center, disc.diameter, kWhite);
                canvas.setPen(kWidePen);
                first = 0;
                for (const int count : lineCounts) {
                    canvas.drawPolyline(std::span(lineCorners).subspan(first, std::size_t(count)));
                    first += std::size_t(count);
                }
            }
            canvas.endFrame();
            std::vector<std::uint8_t> bgra(std::size_t(side) * std::size_t(side) * 4);
            canvas.copyBottomUpBgra(bgra);
            std::vector<int> red;
            for (std::size_t i = 0; i < bgra.size(); i += 4)
                red.push_back(bgra[i + 2]);
            return red;
        };
        const std::vector<int> opaque = draw(255, false);
        EXPECT_EQ(draw(255, true), opaque);
        constexpr int kHalf = 128;
        const std::vector<int> translucent = draw(kHalf, true);
        int covered = 0, unlike = 0;
        for (std::size_t i = 0; i < opaque.size(); ++i) {
            covered += opaque[i] > 0;
            unlike += std::abs(translucent[i] - (opaque[i] > 0 ? kHalf : 0)) > 1;
        }
        EXPECT_GT(covered, side * 8);
        EXPECT_EQ(unlike, 0) << "of " << covered;
    }
}

/// The threads of the process, as the system lists them.
std::ptrdiff_t threadCount()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

/// Thin lines across the canvas, opaque and translucent, whether the process has as many threads after them as before.
bool drawsThinLinesOnItsOwnThread()
{
    constexpr int kSide = 400;
    constexpr int kLines = 50;
    constexpr std::uint8_t kHalfOpaque = 0x80;
    const std::ptrdiff_t before = threadCount();
    PvPlatformCanvas canvas;
    if (!canvas.resize(kSide, kSide))
        return false;
    canvas.beginFrame();
    canvas.setPen({});
    for (const std::uint8_t opacity : {std::uint8_t{0xFF}, kHalfOpaque}) {
        canvas.setOpacity(opacity);
        for (int line = 0; line < kLines; ++line) {
            const std::array corners{PvCanvasPoint{0, line}, PvCanvasPoint{kSide - 1, kSide - 1 - line}};
            canvas.drawPolyline(corners);
        }
    }
    canvas.endFrame();
    return threadCount() == before;
}

/// Thin lines are lit on the thread that draws them: handed to the raster engine's thread pool in pieces, each line of
/// a drawing of many layers, one line to a colour, waited for its pieces and took a few times as long as its pixels.
TEST(PvPlatformCanvasDeathTest, ThinLinesAreLitWithoutOtherThreads)
{
    // A process of its own, where nothing has started the pool's threads yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(drawsThinLinesOnItsOwnThread() ? 0 : 1), testing::ExitedWithCode(0), "");
}

} // namespace
