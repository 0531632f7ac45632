// The borders of a sheet's viewports, and the views that they clip, take the same pixels on every device: viewports
// side by side and one on another, at every eighth of a pixel, from a pixel across to the whole sheet, their views
// turned or not.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

/// The picture's side, in pixels. The sheet's extents span as many units less one, from a line along its bottom to one
/// up its left: a fit puts their ends on the middles of the outer pixels, so that a unit of the sheet is a pixel and a
/// whole number of units the middle of one.
constexpr int kSide = 400;
constexpr double kReach = kSide - 1;

/// A viewport by its lower left corner and its size, in units of the sheet, and how far its view is turned.
struct ViewportBox {
    double left, bottom, width, height;
    double twist = 0;
};

std::string paperLine(double x1, double y1, double x2, double y2)
{
    return groups(0, "LINE", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbLine", 10, x1, 20, y1, 30, 0, 11, x2, 21, y2, 31,
                  0);
}

std::string viewportRecord(int number, const ViewportBox& box)
{
    // Group 90: on, the UCS icon at the origin, an adaptive grid.
    constexpr int kShown = 0x8000 | 0x20 | 0x40 | 0x80000;
    return groups(0, "VIEWPORT", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbViewport", 10, box.left + box.width / 2, 20,
                  box.bottom + box.height / 2, 30, 0, 40, box.width, 41, box.height, 68, number, 69, number, 12, 0, 22,
                  0, 16, 0, 26, 0, 36, 1, 17, 0, 27, 0, 37, 0, 42, 50, 45, box.height, 51, box.twist, 90, kShown);
}

/// A sheet of these viewports over a model that a red solid fills far beyond every view, so that each view shows its
/// clip as the red within its border.
std::string sheetOf(const std::vector<ViewportBox>& boxes)
{
    constexpr int kRed = 1;
    constexpr double kFar = 1e4;
    std::string entities =
        groups(0, "SOLID", 8, 0, 62, kRed, 100, "AcDbEntity", 100, "AcDbTrace", 10, -kFar, 20, -kFar, 30, 0, 11, kFar,
               21, -kFar, 31, 0, 12, -kFar, 22, kFar, 32, 0, 13, kFar, 23, kFar, 33, 0);
    entities += paperLine(0, 0, kReach, 0) + paperLine(0, 0, 0, kReach);
    // The sheet's own viewport comes first.
    entities += viewportRecord(1, {0, 0, 297, 210});
    int number = 2;
    for (const ViewportBox& box : boxes)
        entities += viewportRecord(number++, box);
    return dxfFile("", entities);
}

/// Viewports from one pixel to a third of the sheet across and up, their corners at each eighth of a pixel.
std::vector<ViewportBox> viewportsAtEveryEighth()
{
    constexpr double kSizes[] = {1, 2, 3, 7, 20, 45};
    constexpr int kEighths = 8;
    constexpr double kPitch = 62;
    std::vector<ViewportBox> boxes;
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 6; ++column) {
            const double across = (row + column) % kEighths / double(kEighths);
            const double up = (row * 3 + column) % kEighths / double(kEighths);
            boxes.push_back({10 + column * kPitch + across, 10 + row * kPitch + up, kSizes[column] + up,
                             kSizes[row] + across, 15.0 * column});
        }
    }
    return boxes;
}

struct SheetCase {
    const char* name;
    std::vector<ViewportBox> viewports;
};

std::vector<SheetCase> sheetCases()
{
    // The middle of the picture lies between two pixels: there two viewports share their border.
    constexpr double kMiddle = kReach / 2;
    return {
        {"side by side, sharing a border in the middle", {{100, 100, kMiddle - 100, 80}, {kMiddle, 100, 90, 80}}},
        {"one on another, sharing a border in the middle", {{100, 100, 80, kMiddle - 100}, {100, kMiddle, 80, 90}}},
        {"four sharing a corner in the middle, turned",
         {{150, 150, kMiddle - 150, kMiddle - 150, 30},
          {kMiddle, 150, 50, kMiddle - 150, 60},
          {150, kMiddle, kMiddle - 150, 50, 90},
          {kMiddle, kMiddle, 50, 50, 120}}},
        {"from a pixel to a third of the sheet, at every eighth of a pixel", viewportsAtEveryEighth()},
        {"as large as the sheet", {{0, 0, kReach, kReach}}},
    };
}

std::vector<std::uint8_t> bytesOf(const PvGiRasterImage& picture)
{
    std::vector<std::uint8_t> bytes(picture.scanLineBytes() * picture.heightInPixels());
    picture.copyScanLines(bytes, 0, picture.heightInPixels());
    return bytes;
}

/// How many pixels of two pictures of one size differ.
std::size_t pixelsApart(const PvGiRasterImage& picture, const PvGiRasterImage& other)
{
    const std::vector<std::uint8_t> bytes = bytesOf(picture);
    const std::vector<std::uint8_t> others = bytesOf(other);
    std::size_t apart = 0;
    for (std::uint32_t y = 0; y < picture.heightInPixels(); ++y) {
        for (std::uint32_t x = 0; x < picture.widthInPixels(); ++x) {
            const std::size_t at = y * picture.scanLineBytes() + 3 * x;
            apart += bytes[at] != others[at] || bytes[at + 1] != others[at + 1] || bytes[at + 2] != others[at + 2];
        }
    }
    return apart;
}

/// The software device lights the pixels that hold the rounded corners of a thin line, a point halfway between two
/// pixels rounded to the right and down, and fills a view's clip; GDI and OpenGL light the same.
TEST(SheetViewportBorders, TakeThePixelsOfTheSoftwareDeviceOnEveryDevice)
{
    ApplicationHost host;
    const TemporaryFolder folder;
    for (const SheetCase& sheet : sheetCases()) {
        SCOPED_TRACE(sheet.name);
        const std::filesystem::path file = folder.write("sheet.dxf", sheetOf(sheet.viewports));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        const PvSmartPtr<PvGiRasterImage> software = firstSheetPicture(*drawing, kSide, u"WinBitmap.pvd");
        ASSERT_EQ(software->widthInPixels(), std::uint32_t{kSide});
        ASSERT_EQ(software->heightInPixels(), std::uint32_t{kSide});
        for (const PvStringView device : {u"WinGDI.pvd", u"WinOpenGL.pvd"}) {
            SCOPED_TRACE(PvString(device).toUtf8());
            const PvSmartPtr<PvGiRasterImage> picture = firstSheetPicture(*drawing, kSide, device);
            ASSERT_EQ(picture->widthInPixels(), software->widthInPixels());
            ASSERT_EQ(picture->heightInPixels(), software->heightInPixels());
            EXPECT_EQ(pixelsApart(*picture, *software), 0u);
        }
    }
}

} // namespace
