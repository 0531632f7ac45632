#include "devices/bitmap/PvGsBitmapSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr PvGsBitmapColor kInk = pvBitmapColor(0x10, 0x20, 0x30);

/// A surface of its own pixels, all 0, with rows padded as a raster image's are.
class Canvas
{
public:
    Canvas(int width, int height)
        : m_scanLineSize((std::size_t(width) * 3 + 3) / 4 * 4), m_pixels(m_scanLineSize * std::size_t(height))
    {
        surface.attach(m_pixels, width, height, m_scanLineSize);
    }

    bool isInked(int x, int row) const
    {
        const auto pixel = surface.pixelAt(x, row);
        // Blue first, as the store writes it.
        return pixel[0] == 0x30 && pixel[1] == 0x20 && pixel[2] == 0x10;
    }
    int inkedCount() const
    {
        int count = 0;
        for (int row = 0; row < surface.height(); ++row)
            count += inkedInRow(row);
        return count;
    }
    int inkedInRow(int row) const
    {
        int count = 0;
        for (int x = 0; x < surface.width(); ++x)
            count += isInked(x, row) ? 1 : 0;
        return count;
    }
    /// How many pixels are no longer 0, of any colour.
    int touchedCount() const
    {
        int count = 0;
        for (int row = 0; row < surface.height(); ++row) {
            for (int x = 0; x < surface.width(); ++x) {
                const auto pixel = surface.pixelAt(x, row);
                count += pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0 ? 1 : 0;
            }
        }
        return count;
    }
    /// The first and last inked columns of the row; (-1, -1) for none.
    std::pair<int, int> runOf(int row) const
    {
        int first = -1;
        int last = -1;
        for (int x = 0; x < surface.width(); ++x) {
            if (isInked(x, row)) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        return {first, last};
    }
    /// The padding at the end of each row, which drawing never touches.
    bool paddingIsClean() const
    {
        for (int row = 0; row < surface.height(); ++row) {
            for (std::size_t i = std::size_t(surface.width()) * 3; i < m_scanLineSize; ++i) {
                if (m_pixels[std::size_t(row) * m_scanLineSize + i] != 0)
                    return false;
            }
        }
        return true;
    }

    PvGsBitmapSurface surface;

private:
    std::size_t m_scanLineSize;
    std::vector<std::uint8_t> m_pixels;
};

TEST(BitmapSurfacePixels, BlendAtTheColoursOpacity)
{
    struct Case {
        std::uint8_t before, source, opacity, after;
    };
    const Case cases[] = {
        {0, 255, 128, 128}, {255, 0, 128, 128}, {10, 20, 1, 11}, {10, 20, 255, 20}, {10, 20, 0, 10},
    };
    for (const Case& c : cases) {
        std::uint8_t pixel[3] = {c.before, c.before, c.before};
        pvBlendPixel(pixel, pvBitmapColor(c.source, c.source, c.source, c.opacity));
        EXPECT_EQ(pixel[0], c.after) << int(c.before) << " under " << int(c.source) << " at " << int(c.opacity);
    }
}

TEST(BitmapSurfacePixels, PointsLieOnTheRowCountedFromTheBottom)
{
    Canvas canvas(8, 6);
    canvas.surface.setPixel(2, 0, kInk);
    EXPECT_EQ(canvas.inkedCount(), 0) << "y = 0 is the row above the top";
    canvas.surface.setPixel(2, 6, kInk);
    EXPECT_TRUE(canvas.isInked(2, 0));
    canvas.surface.setPixel(-1, 3, kInk);
    canvas.surface.setPixel(8, 3, kInk);
    EXPECT_EQ(canvas.inkedCount(), 1);
}

TEST(BitmapSurfaceLines, DrawBothEndsAndStopAtTheClipRectangle)
{
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        int pixels;
        std::pair<int, int> runOnRow5;
    };
    // Rows are 10 - y on a surface of 10 rows.
    const Case cases[] = {
        {"a point", 3, 5, 3, 5, 1, {3, 3}},
        {"a row", 2, 5, 7, 5, 6, {2, 7}},
        {"reversed", 7, 5, 2, 5, 6, {2, 7}},
        {"a diagonal", 0, 10, 9, 1, 10, {5, 5}},
        {"wholly left", -9, 5, -1, 5, 0, {-1, -1}},
        {"across the left border", -5, 5, 4, 5, 5, {0, 4}},
        {"across both borders", -50, 5, 60, 5, 12, {0, 11}},
        {"wholly below", 2, 20, 8, 11, 0, {-1, -1}},
    };
    for (const Case& c : cases) {
        Canvas canvas(12, 10);
        canvas.surface.drawLine(c.x1, c.y1, c.x2, c.y2, kInk);
        EXPECT_EQ(canvas.inkedCount(), c.pixels) << c.what;
        EXPECT_EQ(canvas.runOf(5), c.runOnRow5) << c.what;
        EXPECT_TRUE(canvas.paddingIsClean()) << c.what;
    }
}

TEST(BitmapSurfaceLines, ClippedLinesKeepTheirSlope)
{
    Canvas canvas(20, 20);
    canvas.surface.setClipRect(5, 0, 14, 19);
    // Row = 20 - y: the line climbs one row for each column, from (0, row 0).
    canvas.surface.drawLine(0, 20, 19, 1, kInk);
    EXPECT_EQ(canvas.inkedCount(), 10);
    for (int x = 5; x <= 14; ++x)
        EXPECT_TRUE(canvas.isInked(x, x)) << x;
}

/// A clip rectangle whose first column lies beyond its last, or first row beyond its last, holds no pixel: no line
/// shows in it, one that ends on either side of it neither.
TEST(BitmapSurfaceLines, ShowNothingInAClipRectangleOfNoPixel)
{
    struct Clip {
        int xMin, rowMin, xMax, rowMax;
    };
    // Rows are 10 - y on a surface of 10 rows.
    constexpr Clip kClips[] = {{6, 0, 5, 9}, {0, 6, 11, 5}, {6, 6, 5, 5}};
    constexpr int kLines[][4] = {{7, 5, 5, 5}, {5, 5, 7, 5}, {0, 4, 11, 4}, {3, 3, 3, 5}, {3, 5, 3, 3}, {0, 0, 11, 10}};
    for (const Clip& clip : kClips) {
        for (const auto& [x1, y1, x2, y2] : kLines) {
            Canvas canvas(12, 10);
            canvas.surface.setClipRect(clip.xMin, clip.rowMin, clip.xMax, clip.rowMax);
            canvas.surface.drawLine(x1, y1, x2, y2, kInk);
            EXPECT_EQ(canvas.inkedCount(), 0) << x1 << ", " << y1 << " to " << x2 << ", " << y2;
        }
    }
}

/// A disc fills the pixels whose middles it covers about where it lies: one of an even diameter about the corner of a
/// pixel spans as many columns and rows as its diameter, as one of an odd diameter about the middle of a pixel does,
/// where about the middle of the pixel that held it a dot of 4 spanned 5 and one of 3 no more than one of 2.
TEST(BitmapSurfaceDots, FillThePixelsWhoseMiddlesTheyCover)
{
    struct Case {
        double x, y;
        int diameter;
        /// From the bottom row up, from row 7: the first and last columns of each.
        std::vector<std::pair<int, int>> runs;
    };
    constexpr double kCorner = 10.0, kMiddle = 10.5;
    const Case cases[] = {
        {kCorner, kCorner, 2, {{-1, -1}, {-1, -1}, {9, 10}, {9, 10}, {-1, -1}}},
        {kMiddle, kMiddle, 3, {{-1, -1}, {9, 11}, {9, 11}, {9, 11}, {-1, -1}}},
        {kCorner, kCorner, 4, {{-1, -1}, {9, 10}, {8, 11}, {8, 11}, {9, 10}, {-1, -1}}},
        {kMiddle, kMiddle, 5, {{9, 11}, {8, 12}, {8, 12}, {8, 12}, {9, 11}, {-1, -1}}},
        {kCorner, kCorner, 6, {{8, 11}, {7, 12}, {7, 12}, {7, 12}, {7, 12}, {8, 11}, {-1, -1}}},
    };
    for (const Case& c : cases) {
        Canvas canvas(20, 20);
        // The surface's y runs down: y = 10 is the boundary of rows 9 and 10 from the bottom.
        canvas.surface.fillDisc({c.x, c.y}, c.diameter * 0.5, kInk);
        int inked = 0;
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(canvas.runOf(7 + int(i)), c.runs[i]) << "diameter " << c.diameter << ", row " << 7 + i;
            inked += c.runs[i].first < 0 ? 0 : c.runs[i].second - c.runs[i].first + 1;
        }
        EXPECT_EQ(canvas.inkedCount(), inked) << "diameter " << c.diameter;
    }
    // A dot of a diameter below 2 is the pixel that holds it, on the row of points.
    Canvas canvas(20, 20);
    canvas.surface.drawRoundDot(10, 10, 0.4, kInk);
    EXPECT_EQ(canvas.inkedCount(), 1);
    EXPECT_TRUE(canvas.isInked(10, 20 - 10));
}

TEST(BitmapSurfaceDots, WideLinesAreAsWideAsAsked)
{
    for (const int width : {2, 4, 7}) {
        Canvas canvas(40, 40);
        canvas.surface.drawWideLine(5, 20, 35, 20, width, kInk);
        int thickest = 0;
        for (int x = 8; x <= 32; ++x) {
            int column = 0;
            for (int row = 0; row < 40; ++row)
                column += canvas.isInked(x, row) ? 1 : 0;
            thickest = std::max(thickest, column);
        }
        EXPECT_GE(thickest, width) << width;
        EXPECT_LE(thickest, width + 1) << width;
        // The round ends reach half the width beyond the middles of the end pixels, 30 pixels apart.
        const auto [first, last] = canvas.runOf(40 - 20 - 1);
        EXPECT_EQ(last - first + 1, 30 + width) << width;
        EXPECT_NEAR(first, 5 - width / 2.0, 0.5) << width;
    }
}

/// A band askew covers as many pixels across as its width asks, at every slope: its corners lie off the corners of
/// pixels, where rounding them there narrowed a band two pixels wide at 45 degrees to one pixel in some columns.
TEST(BitmapSurfaceDots, WideLinesAskewAreAsWideAsAskedAtEverySlope)
{
    constexpr int kRun = 40;
    for (const int rise : {0, 7, 13, 20, 27, 40}) {
        for (const int width : {2, 3, 4, 6}) {
            Canvas canvas(60, 60);
            canvas.surface.drawWideLine(10, 10, 10 + kRun, 10 + rise, width, kInk);
            // Each column well within the ends crosses the band along width / cos of its slope.
            const double across = width * std::hypot(kRun, rise) / kRun;
            for (int x = 10 + width; x <= 10 + kRun - width; ++x) {
                int column = 0;
                for (int row = 0; row < 60; ++row)
                    column += canvas.isInked(x, row) ? 1 : 0;
                EXPECT_NEAR(column, across, 1.0) << "rise " << rise << ", width " << width << ", column " << x;
            }
        }
    }
}

TEST(BitmapSurfaceTriangles, CoverTheRowsFromTheTopCornerDown)
{
    Canvas canvas(20, 20);
    // y grows down, and a corner at y = 0 lands on the top row, 19.
    // Each row takes the pixels whose centres lie within it at the middle of the row: from the left edge on, up to
    // the slanted edge, which leaves the centres that lie on it to the face beyond.
    canvas.surface.fillTriangle(2, 0, 12, 0, 2, 10, kInk);
    EXPECT_EQ(canvas.runOf(19), std::make_pair(2, 10));
    EXPECT_EQ(canvas.runOf(11), std::make_pair(2, 2));
    EXPECT_EQ(canvas.runOf(10), std::make_pair(-1, -1)) << "the slanted edge meets the left one at that row's middle";
    EXPECT_EQ(canvas.runOf(9), std::make_pair(-1, -1)) << "the bottom corner's row is not covered";
    EXPECT_EQ(canvas.inkedCount(), 45);
}

/// A triangle whose corners fall on one row, one column, one line or one pixel covers no pixel's middle, and fills
/// nothing, as on GDI and OpenGL: a row of its own lay beside the sliver that it stood for as often as along it, and a
/// pixel beyond its right end.
TEST(BitmapSurfaceTriangles, WithCornersOnOneLineFillNothing)
{
    struct Case {
        const char* what;
        int x1, y1, x2, y2, x3, y3;
    };
    const Case cases[] = {
        {"on one row", 3, 5, 15, 5, 9, 5},
        {"on one column", 5, 3, 5, 15, 5, 9},
        {"on one slanted line", 2, 2, 14, 8, 8, 5},
        {"on one pixel", 4, 3, 4, 3, 4, 3},
        {"on one row, reaching beyond the clip rectangle", -70000, 5, 90000, 5, 9, 5},
    };
    for (const bool precise : {false, true}) {
        for (const Case& c : cases) {
            for (const std::uint8_t opacity : {0xFF, 0x80}) {
                Canvas canvas(20, 20);
                canvas.surface.setPrecisionMode(precise);
                const PvGsBitmapColor ink = (kInk & 0xFFFFFF) | PvGsBitmapColor(opacity) << 24;
                canvas.surface.fillTriangle(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, ink);
                canvas.surface.fillTriangleGouraud(c.x1, c.y1, ink, c.x2, c.y2, ink, c.x3, c.y3, ink, opacity);
                EXPECT_EQ(canvas.touchedCount(), 0)
                    << c.what << ", opacity " << int(opacity) << (precise ? ", floating point" : "");
            }
        }
    }
}

TEST(BitmapSurfaceTriangles, FarOutsideFillTheSamePixelsInFixedAndFloatingPoint)
{
    struct Case {
        const char* what;
        int x1, y1, x2, y2, x3, y3;
    };
    const Case cases[] = {
        {"one corner far left", -100000, 10, 30, 2, 35, 25},
        {"one corner far below", 10, 2, 30, 4, 20, 900000},
        {"two corners far out", -500000, -400000, 600000, 30, 15, 5},
        {"covers the surface", -1000000, -1000000, 3000000, -1000000, -1000000, 3000000},
    };
    for (const Case& c : cases) {
        Canvas fixed(40, 30);
        fixed.surface.fillTriangle(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, kInk);
        Canvas precise(40, 30);
        precise.surface.setPrecisionMode(true);
        precise.surface.fillTriangle(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, kInk);
        int differing = 0;
        for (int row = 0; row < 30; ++row) {
            for (int x = 0; x < 40; ++x)
                differing += fixed.isInked(x, row) != precise.isInked(x, row) ? 1 : 0;
        }
        EXPECT_GT(fixed.inkedCount(), 0) << c.what;
        // Up to rounding: a pixel at either end of a run.
        EXPECT_LE(differing, 2 * 30) << c.what;
        EXPECT_TRUE(fixed.paddingIsClean()) << c.what;
    }
}

TEST(BitmapSurfaceTriangles, StopAtTheClipRectangle)
{
    Canvas canvas(30, 30);
    canvas.surface.setClipRect(10, 5, 19, 24);
    canvas.surface.fillTriangle(-100, -100, 200, -100, 50, 200, kInk);
    EXPECT_EQ(canvas.inkedCount(), 10 * 20);
    EXPECT_EQ(canvas.runOf(5), std::make_pair(10, 19));
    EXPECT_EQ(canvas.runOf(4), std::make_pair(-1, -1));
}

TEST(BitmapSurfaceTriangles, ShadedOnesRunFromColourToColour)
{
    Canvas canvas(64, 8);
    const PvGsBitmapColor black = pvBitmapColor(0, 0, 0);
    const PvGsBitmapColor red = pvBitmapColor(255, 0, 0);
    canvas.surface.fillTriangleGouraud(0, 0, black, 63, 0, red, 0, 8, black, 0xFF);
    // The top row's last pixel is the last whose centre lies left of the slanted edge, at 59.06.
    const auto top = canvas.surface.pixelAt(58, 7);
    EXPECT_GT(top[2], 220);
    EXPECT_EQ(top[0], 0);
    EXPECT_LT(canvas.surface.pixelAt(2, 7)[2], 20);
}

/// Red at half opacity over the canvas's black, blended once and twice, as the store blends.
constexpr PvGsBitmapColor kHalfRed = pvBitmapColor(255, 0, 0, 128);
constexpr std::uint8_t kRedOnce = 128;
constexpr std::uint8_t kRedTwice = 192;

/// A fan of triangles about its centre that fills the square 2 to 18 across and 1 to 17 down: some of its edges pass
/// through the centres of pixels, and some through none.
constexpr int kFanCorners[][2] = {{9, 8}, {2, 1}, {10, 1}, {18, 1}, {18, 9}, {18, 17}, {11, 17}, {2, 17}, {2, 10}};

void fillFan(PvGsBitmapSurface& surface)
{
    const auto& centre = kFanCorners[0];
    const std::span rim = std::span(kFanCorners).subspan(1);
    for (std::size_t i = 0; i < rim.size(); ++i) {
        const auto& from = rim[i];
        const auto& to = rim[(i + 1) % rim.size()];
        surface.fillTriangle(centre[0], centre[1], from[0], from[1], to[0], to[1], kHalfRed);
    }
}

/// Triangles that meet along an edge share no pixel and leave none between them: a translucent fan blends each pixel
/// of the square it fills once, as one face or as triangles of their own, in fixed and floating point.
TEST(BitmapSurfaceTriangles, ThatMeetAlongAnEdgeShareNoPixelAndLeaveNone)
{
    for (const bool precise : {false, true}) {
        for (const bool asOneFace : {false, true}) {
            Canvas canvas(20, 20);
            canvas.surface.setPrecisionMode(precise);
            {
                std::optional<PvGsBitmapSurface::Face> face;
                if (asOneFace)
                    face.emplace(canvas.surface);
                fillFan(canvas.surface);
            }
            std::string wrong;
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 20; ++x) {
                    const bool isInside = x >= 2 && x < 18 && y >= 1 && y < 17;
                    const std::uint8_t red = canvas.surface.pixelAt(x, 20 - 1 - y)[2];
                    if (red != (isInside ? kRedOnce : 0))
                        wrong += " (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(red);
                }
            }
            EXPECT_EQ(wrong, "") << (precise ? "floating point" : "fixed point") << (asOneFace ? ", one face" : "");
        }
    }
}

/// A translucent face that lies over itself, as the top of a box over its bottom, blends twice, along the edges that
/// pass through pixels' centres too: all but near the corners of its triangles, where their runs of a pixel or two,
/// which triangles that meet may overlap by, blend once.
TEST(BitmapSurfaceTriangles, TranslucentFacesOverOneAnotherBlendTwice)
{
    Canvas canvas(20, 20);
    {
        const PvGsBitmapSurface::Face face(canvas.surface);
        for (int layer = 0; layer < 2; ++layer)
            fillFan(canvas.surface);
    }
    constexpr double kTipReach = 3;
    std::string wrong;
    for (int y = 1; y < 17; ++y) {
        for (int x = 2; x < 18; ++x) {
            if (canvas.surface.pixelAt(x, 20 - 1 - y)[2] == kRedTwice)
                continue;
            const bool isNearCorner = std::ranges::any_of(kFanCorners, [&](const auto& corner) {
                return std::hypot(x + 0.5 - corner[0], y + 0.5 - corner[1]) < kTipReach;
            });
            if (!isNearCorner)
                wrong += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    EXPECT_EQ(wrong, "");
}

/// A shaded triangle inks the pixels a flat one of the same corners does, so that shaded slivers meet their
/// neighbours without pinholes at their tips: a sweep of slivers from one corner, leaning either way.
TEST(BitmapSurfaceTriangles, ShadedOnesInkThePixelsOfFlatOnes)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 32;
    int differing = 0;
    for (int across = 1; across < kWidth; across += 3) {
        for (int down = 1; down < kHeight; ++down) {
            for (const bool leansLeft : {false, true}) {
                const int tip = leansLeft ? 0 : across;
                const int base = leansLeft ? across : 0;
                Canvas flat(kWidth, kHeight);
                flat.surface.fillTriangle(base, 0, tip, down, base, 1, kInk);
                Canvas shaded(kWidth, kHeight);
                shaded.surface.fillTriangleGouraud(base, 0, kInk, tip, down, kInk, base, 1, kInk, 0xFF);
                for (int row = 0; row < kHeight; ++row) {
                    for (int x = 0; x < kWidth; ++x)
                        differing += flat.isInked(x, row) != shaded.isInked(x, row) ? 1 : 0;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

/// A rectangle 20 pixels wide and 10 high, its texture coordinates running from 0 to 2 across it, over a texture of
/// two texels: red, then green (or clear). Each texel spans five pixels; beyond the texture, clamping repeats the edge
/// texel and repeating starts the texture again.
TEST(BitmapSurfaceTextures, FillTrianglesFromTheirTexels)
{
    constexpr std::uint8_t kRed[3] = {0, 0, 255};
    constexpr std::uint8_t kGreen[3] = {0, 255, 0};
    constexpr std::uint8_t kNone[3] = {0, 0, 0};
    constexpr std::uint8_t kHalfRed[3] = {0, 0, 128}; // 0 - ((128 x (0 - 255)) >> 8), the shift rounding down
    struct Case {
        const char* what;
        bool repeat;
        bool clearSecond;
        std::uint8_t opacity;
        /// At x = 2, 7, 12 and 17: texels 0, 1, 2 and 3 of the coordinates.
        const std::uint8_t* expected[4];
    };
    const Case cases[] = {
        {"clamped", false, false, 255, {kRed, kGreen, kGreen, kGreen}},
        {"repeated", true, false, 255, {kRed, kGreen, kRed, kGreen}},
        {"with a clear texel", true, true, 255, {kRed, kNone, kRed, kNone}},
        {"half opaque", false, false, 128, {kHalfRed, nullptr, nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        const std::uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, std::uint8_t(c.clearSecond ? 0 : 255)};
        Canvas canvas(24, 12);
        canvas.surface.setTexture({.rgba = texels, .width = 2, .height = 1, .isTransparent = c.clearSecond});
        const PvGePoint3d t[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
        canvas.surface.fillTriangleWithTexCoords(0, 0, t[0], 20, 0, t[1], 20, 10, t[2], c.repeat, true, c.opacity);
        canvas.surface.fillTriangleWithTexCoords(0, 0, t[0], 20, 10, t[2], 0, 10, t[3], c.repeat, true, c.opacity);
        for (int i = 0; i < 4; ++i) {
            if (!c.expected[i])
                continue;
            const auto pixel = canvas.surface.pixelAt(2 + 5 * i, 12 - 1 - 5);
            EXPECT_TRUE(std::equal(pixel.begin(), pixel.end(), c.expected[i])) << c.what << ", texel " << i;
        }
    }
}

/// Drawing keeps to the pixels whose middles the marked triangles cover: those of a right triangle with sides of 19
/// pixels, 18 - r of row r, its hypotenuse through the middles of the pixels beyond them; and two triangles that
/// halve a square, along either diagonal, mark each of its pixels once, where each marked the ends of its rows and
/// so the diagonal twice.
TEST(BitmapSurfaceMask, KeepsDrawingInsideTheMarkedTriangles)
{
    const auto drawThrough = [](Canvas& canvas, std::vector<std::uint8_t>& mask, std::array<int, 6> corners) {
        canvas.surface.setMask(mask, 0, 0, 20, 20);
        canvas.surface.fillMaskTriangle(corners[0], corners[1], corners[2], corners[3], corners[4], corners[5]);
        canvas.surface.fillTriangle(-100, -100, 200, -100, -100, 200, kInk);
    };
    Canvas triangle(20, 20);
    std::vector<std::uint8_t> mask(20 * 20);
    drawThrough(triangle, mask, {0, 20, 19, 20, 0, 1});
    EXPECT_EQ(triangle.runOf(0), std::make_pair(0, 17));
    EXPECT_EQ(triangle.runOf(17), std::make_pair(0, 0));
    EXPECT_EQ(triangle.runOf(18), std::make_pair(-1, -1));
    EXPECT_EQ(triangle.inkedCount(), 18 * 19 / 2);

    const std::array<int, 6> halves[][2] = {{{0, 0, 20, 0, 0, 20}, {20, 0, 20, 20, 0, 20}},
                                            {{0, 0, 20, 0, 20, 20}, {0, 0, 20, 20, 0, 20}}};
    for (const auto& [one, other] : halves) {
        Canvas first(20, 20);
        Canvas second(20, 20);
        std::vector<std::uint8_t> firstMask(20 * 20);
        std::vector<std::uint8_t> secondMask(20 * 20);
        drawThrough(first, firstMask, one);
        drawThrough(second, secondMask, other);
        int both = 0;
        int neither = 0;
        for (int row = 0; row < 20; ++row) {
            for (int x = 0; x < 20; ++x) {
                both += first.isInked(x, row) && second.isInked(x, row) ? 1 : 0;
                neither += !first.isInked(x, row) && !second.isInked(x, row) ? 1 : 0;
            }
        }
        EXPECT_EQ(both, 0);
        EXPECT_EQ(neither, 0);
    }
}

} // namespace
