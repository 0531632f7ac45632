// Drawings of things smaller than a pixel: circles, arcs, ellipses, short lines, points, lines of no length and texts,
// thin and with lineweights, each at its own place within its pixel. Every device shows each with a pixel at least,
// where it lies.
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

/// Two points at opposite corners hold the drawing's extents to a square that spans the picture's pixels but one: a
/// unit of the drawing is a pixel, and a point (x, y) lies in the pixel whose middle is nearest.
constexpr int kPictureSide = 400;
constexpr double kFarCorner = kPictureSide - 1;
/// Things in a grid of this many a side, this many units apart, the first as far from the corner.
constexpr int kGridSide = 9;
constexpr double kSpacing = 40;
/// How far from where a thing lies its pixel may be: where it rounds, and a lineweight round it.
constexpr int kReach = 2;

/// The size of the thing in cell `index`, in pixels, and where it lies within its pixel: spread over a pixel without
/// a pattern, by the golden ratio's fractions.
struct Cell {
    double x, y, size;
};

Cell cellAt(int index)
{
    constexpr double kGolden = 0.6180339887498949;
    const auto fraction = [](double value) { return value - std::floor(value); };
    return {kSpacing * (1 + index % kGridSide) + fraction(index * kGolden),
            kSpacing * (1 + index / kGridSide) + fraction(index * kGolden * kGolden),
            0.05 + 0.4 * fraction(index * kGolden * 3)};
}

std::string withLineweight(const std::string& kind, int lineweight, const std::string& rest)
{
    return groups(0, kind, 8, 0, 100, "AcDbEntity", 370, lineweight) + rest;
}

/// A thing of that kind and size about (x, y).
struct Kind {
    const char* name;
    std::string (*of)(const Cell& cell, int lineweight);
};

const Kind kKinds[] = {
    {"circle",
     [](const Cell& c, int weight) {
         return withLineweight("CIRCLE", weight, groups(100, "AcDbCircle", 10, c.x, 20, c.y, 30, 0, 40, c.size / 2));
     }},
    {"arc",
     [](const Cell& c, int weight) {
         return withLineweight(
             "ARC", weight,
             groups(100, "AcDbCircle", 10, c.x, 20, c.y, 30, 0, 40, c.size / 2, 100, "AcDbArc", 50, 20, 51, 200));
     }},
    {"ellipse",
     [](const Cell& c, int weight) {
         return withLineweight("ELLIPSE", weight,
                               groups(100, "AcDbEllipse", 10, c.x, 20, c.y, 30, 0, 11, c.size / 2, 21, c.size / 4, 31,
                                      0, 40, 0.4, 41, 0, 42, 6.283185307179586));
     }},
    {"short line",
     [](const Cell& c, int weight) {
         return withLineweight(
             "LINE", weight,
             groups(100, "AcDbLine", 10, c.x, 20, c.y, 30, 0, 11, c.x + c.size, 21, c.y + c.size / 3, 31, 0));
     }},
    {"line of no length",
     [](const Cell& c, int weight) {
         return withLineweight("LINE", weight,
                               groups(100, "AcDbLine", 10, c.x, 20, c.y, 30, 0, 11, c.x, 21, c.y, 31, 0));
     }},
    {"point",
     [](const Cell& c, int weight) {
         return withLineweight("POINT", weight, groups(100, "AcDbPoint", 10, c.x, 20, c.y, 30, 0));
     }},
    {"text",
     [](const Cell& c, int weight) {
         return withLineweight("TEXT", weight,
                               groups(100, "AcDbText", 10, c.x, 20, c.y, 30, 0, 40, c.size, 1, "XH", 100, "AcDbText"));
     }},
};

/// Thin, one that rounds to a pixel at the screen's resolution, and one several pixels wide (2 mm is 7.6 of them).
constexpr int kLineweights[] = {0, 25, 200};

class SubpixelFamilies : public testing::Test
{
protected:
    TemporaryFolder folder;
};

bool hasInkNear(const LoadedPicture& picture, double x, double y)
{
    const int column = static_cast<int>(std::lround(x));
    const int row = static_cast<int>(std::lround(kFarCorner - y));
    for (int down = row - kReach; down <= row + kReach; ++down) {
        for (int across = column - kReach; across <= column + kReach; ++across) {
            if (down >= 0 && down < picture.height() && across >= 0 && across < picture.width() &&
                picture.pixel(across, down) != 0xFFFFFF)
                return true;
        }
    }
    return false;
}

TEST_F(SubpixelFamilies, EachThingSmallerThanAPixelShowsAPixelOnEveryDevice)
{
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const Kind& kind : kKinds) {
            for (const int lineweight : kLineweights) {
                SCOPED_TRACE(testing::Message()
                             << PvString(device).toUtf8() << ", " << kind.name << "s, lineweight " << lineweight);
                std::string entities =
                    groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, 0, 20, 0, 30, 0, 0, "POINT", 8, 0,
                           100, "AcDbEntity", 100, "AcDbPoint", 10, kFarCorner, 20, kFarCorner, 30, 0);
                for (int index = 0; index < kGridSide * kGridSide; ++index)
                    entities += kind.of(cellAt(index), lineweight);
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                options.deviceModule = PvString(device);
                options.lineweights = lineweight > 0;
                const RecordingObserver heard = convertInto(folder, "drawing.dxf", dxfFile("", entities), options);
                ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
                ASSERT_EQ(drawn.width(), kPictureSide);
                ASSERT_EQ(drawn.height(), kPictureSide);
                std::vector<int> missing;
                for (int index = 0; index < kGridSide * kGridSide; ++index) {
                    const Cell cell = cellAt(index);
                    if (!hasInkNear(drawn, cell.x, cell.y))
                        missing.push_back(index);
                }
                EXPECT_THAT(missing, testing::IsEmpty());
            }
        }
    }
}

} // namespace
