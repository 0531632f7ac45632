#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Group 90 of a sheet's viewport: on by default, the UCS icon shown at the origin, an adaptive grid.
constexpr int kShown = 0x8000 | 0x20 | 0x40 | 0x80000;
constexpr int kPerspective = 0x1;
constexpr int kClippedByEntity = 0x10000;
constexpr int kOff = 0x20000;
constexpr int kRed = 1;

/// How a sheet's viewport looks at the model.
struct SheetView {
    const char* handle;
    double x, y, width, height;
    double lookAtX, lookAtY, viewHeight;
    double twist = 0;
    int status = kShown;
    double directionZ = 1;
    /// Groups after the status: a frozen layer, a clipping entity.
    std::string extra = {};
    const char* layer = "0";
};

std::string viewportRecord(int number, const SheetView& view)
{
    return groups(0, "VIEWPORT", 5, view.handle, 8, view.layer, 67, 1, 100, "AcDbEntity", 100, "AcDbViewport", 10,
                  view.x, 20, view.y, 30, 0, 40, view.width, 41, view.height, 68, number, 69, number, 12, 0, 22, 0, 16,
                  0, 26, 0, 36, view.directionZ, 17, view.lookAtX, 27, view.lookAtY, 37, 0, 42, 50, 45, view.viewHeight,
                  51, view.twist, 90, view.status) +
           view.extra;
}

std::string line(double x1, double y1, double x2, double y2, const char* layer = "0")
{
    return groups(0, "LINE", 8, layer, 100, "AcDbEntity", 100, "AcDbLine", 10, x1, 20, y1, 30, 0, 11, x2, 21, y2, 31,
                  0);
}

/// An arrow of four lines along x, and a fifth of the colour of the reference that holds it.
std::string arrow()
{
    return line(0, 0, 30, 0) + line(0, 0, 0, 15) + line(30, 0, 25, 3) + line(30, 0, 25, -3) +
           groups(0, "LINE", 8, 0, 62, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, 0, 20, 5, 30, 0, 11, 20, 21, 5, 31,
                  0);
}

/// A sheet whose viewports turn, clip, freeze, look from below and in perspective, and one that is off, at a model of
/// arrows in references nested two deep, mirrored and stretched, on layer 0 and on a red layer.
std::string sheetOfEveryKindOfViewport()
{
    const std::string layers = groups(0, "TABLE", 2, "LAYER", 70, 2) +
                               groups(0, "LAYER", 5, "20", 100, "AcDbSymbolTableRecord", 100, "AcDbLayerTableRecord", 2,
                                      "0", 70, 0, 62, 7, 6, "CONTINUOUS") +
                               groups(0, "LAYER", 5, "21", 100, "AcDbSymbolTableRecord", 100, "AcDbLayerTableRecord", 2,
                                      "RED", 70, 0, 62, kRed, 6, "CONTINUOUS") +
                               groups(0, "ENDTAB");
    const std::string blocks =
        block("A", arrow()) + block("B", insert("A") + insert("A", Placement{.x = 40, .xScale = -1, .rotation = 20}));
    const std::string nested =
        groups(0, "INSERT", 8, "RED", 100, "AcDbEntity", 100, "AcDbBlockReference", 2, "B", 10, 10, 20, 10, 30, 0) +
        insert("B", Placement{.x = 100, .y = 60, .xScale = -1}) +
        insert("B", Placement{.x = 10, .y = 60, .yScale = -2, .rotation = 30}) + line(0, 0, 100, 0, "RED");
    const std::string clippingCircle = groups(0, "CIRCLE", 5, "C1", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbCircle",
                                              10, 225, 20, 150, 30, 0, 40, 45);
    const SheetView views[] = {
        {"B1", 148.5, 105, 297, 210, 148.5, 105, 210},
        {"B2", 75, 150, 140, 90, 50, 40, 110, 30, kShown, 1, groups(341, "21")},
        {"B3", 225, 150, 140, 90, 50, 40, 110, 0, kShown | kClippedByEntity, -1, groups(340, "C1")},
        {"B4", 75, 50, 140, 90, 50, 40, 110, -45, kShown | kPerspective},
        {"B5", 225, 50, 140, 90, 50, 40, 110, 0, kShown | kOff},
    };
    std::string sheet = clippingCircle;
    int number = 1;
    for (const SheetView& view : views)
        sheet += viewportRecord(number++, view);
    return dxfFile(blocks, nested + sheet, layers);
}

std::vector<std::uint8_t> bytesOf(const PvGiRasterImage& picture)
{
    std::vector<std::uint8_t> bytes(picture.scanLineBytes() * picture.heightInPixels());
    picture.copyScanLines(bytes, 0, picture.heightInPixels());
    return bytes;
}

std::size_t redPixelsOf(const PvGiRasterImage& picture)
{
    const std::vector<std::uint8_t> bytes = bytesOf(picture);
    std::size_t red = 0;
    for (std::uint32_t y = 0; y < picture.heightInPixels(); ++y) {
        const std::uint8_t* row = &bytes[y * picture.scanLineBytes()];
        for (std::uint32_t x = 0; x < picture.widthInPixels(); ++x)
            red += row[3 * x + 2] == 0xFF && row[3 * x + 1] == 0 && row[3 * x] == 0;
    }
    return red;
}

/// The sheet's picture is the same, byte for byte, when its entities and layouts go through the records of each
/// version of DWG and DXF as a load reads them, on every device.
TEST(SheetViewportFamilies, ShowTheSameThroughTheRecordsOfEveryVersion)
{
    ApplicationHost host;
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("sheet.dxf", sheetOfEveryKindOfViewport());
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const PvDbDatabasePtr read = readDrawing(host, file);
        const std::vector<std::uint8_t> expected = bytesOf(*firstSheetPicture(*read, 300, device));
        {
            const PvDbDatabasePtr again = readDrawing(host, file);
            const PvSmartPtr<PvGiRasterImage> picture = firstSheetPicture(*again, 300, device);
            // The red layer shows through the viewports that do not freeze it.
            ASSERT_GT(redPixelsOf(*picture), 0u);
        }
        for (const DwgVersion version : kDwgObjectVersions) {
            SCOPED_TRACE(testing::Message() << "DWG " << static_cast<int>(version));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refileThroughDwg(*drawing, version);
            refileLayoutsThroughDwg(*drawing, version);
            EXPECT_TRUE(bytesOf(*firstSheetPicture(*drawing, 300, device)) == expected);
        }
        for (const DwgVersion version : kDxfRecordVersions) {
            SCOPED_TRACE(testing::Message() << "DXF " << static_cast<int>(version));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refileThroughDxf(*drawing, version);
            EXPECT_TRUE(bytesOf(*firstSheetPicture(*drawing, 300, device)) == expected);
        }
    }
}

/// A sheet whose viewport at (200, 150) lies on the layer `viewportLayer`, clipped by a circle on `clipLayer` where
/// one is named, over a grid of lines that fills the viewport's rectangle, with a short line at the foot of the sheet.
/// Beside layer 0 there are a layer "RED" that the sheet's own viewport freezes, "DARK" that is off, "NOPLOT" that
/// plots nothing and "ICE" that is frozen.
std::string sheetWithViewportOn(const char* viewportLayer, const char* clipLayer)
{
    const auto layer = [](const char* handle, const char* name, int flags, int color, bool plots = true) {
        return groups(0, "LAYER", 5, handle, 100, "AcDbSymbolTableRecord", 100, "AcDbLayerTableRecord", 2, name, 70,
                      flags, 62, color, 6, "CONTINUOUS") +
               (plots ? "" : groups(290, 0));
    };
    constexpr int kFrozen = 1;
    const std::string layers = groups(0, "TABLE", 2, "LAYER", 70, 5) + layer("20", "0", 0, 7) +
                               layer("21", "RED", 0, kRed) + layer("22", "DARK", 0, -7) +
                               layer("23", "NOPLOT", 0, 7, false) + layer("24", "ICE", kFrozen, 7) +
                               groups(0, "ENDTAB");
    std::string grid;
    for (int at = 0; at <= 100; at += 10)
        grid += line(at, 0, at, 100) + line(0, at, 100, at);
    const std::string foot = groups(0, "LINE", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbLine", 10, 10, 20, 10, 30, 0,
                                    11, 60, 21, 10, 31, 0);
    const std::string clip = clipLayer ? groups(0, "CIRCLE", 5, "C1", 8, clipLayer, 67, 1, 100, "AcDbEntity", 100,
                                                "AcDbCircle", 10, 200, 20, 150, 30, 0, 40, 45)
                                       : "";
    const SheetView views[] = {
        {"B1", 148.5, 105, 297, 210, 148.5, 105, 210, 0, kShown, 1, groups(341, "21")},
        {"B2", 200, 150, 90, 90, 50, 50, 90, 0, clipLayer ? kShown | kClippedByEntity : kShown, 1,
         clipLayer ? groups(340, "C1") : "", viewportLayer},
    };
    return dxfFile("", grid + foot + clip + viewportRecord(1, views[0]) + viewportRecord(2, views[1]), layers);
}

/// The picture of the sheet's layout through the device, of the area.
std::vector<std::uint8_t> sheetPicture(ApplicationHost& host, const std::filesystem::path& file, PvStringView device,
                                       ExportArea area)
{
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    ConversionOptions options;
    options.size = {300, 300};
    options.area = area;
    options.deviceModule = PvString(device);
    prepareLayoutForExport(*drawing, pvDbFindLayoutNamed(*drawing, u"Layout1"), options);
    return bytesOf(*renderCurrentLayout(*drawing, options));
}

/// A viewport keeps the clip of an outline that does not draw, on every device: on a layer that is off, or that a
/// plot leaves out, as on one that the sheet's own viewport freezes. One on a frozen layer clips nothing.
TEST(SheetViewportFamilies, KeepTheClipOfAnOutlineThatDoesNotDraw)
{
    ApplicationHost host;
    const TemporaryFolder folder;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const auto picture = [&](const char* clipLayer) {
            return sheetPicture(host,
                                folder.write(std::string(clipLayer) + ".dxf", sheetWithViewportOn("0", clipLayer)),
                                device, ExportArea::Layout);
        };
        const std::vector<std::uint8_t> clipped = picture("RED");
        EXPECT_TRUE(picture("DARK") == clipped);
        EXPECT_TRUE(picture("NOPLOT") == clipped);
        // The grid's corners show beyond the circle.
        EXPECT_FALSE(picture("ICE") == clipped);
    }
}

/// A fit of a sheet takes in what its viewports show, as where their borders or the outlines that clip them lie on a
/// layer that is off, though they lie on one that a plot leaves out, or clip nothing from a frozen one.
TEST(SheetViewportFamilies, AreFittedWhereTheirBordersDoNotPlot)
{
    ApplicationHost host;
    const TemporaryFolder folder;
    const struct {
        const char* name;
        const char* viewportLayer;
        const char* clipLayer;
        const char* asViewportLayer;
        const char* asClipLayer;
    } kCases[] = {
        {"a border that does not plot", "NOPLOT", nullptr, "DARK", nullptr},
        {"an outline that does not plot", "0", "NOPLOT", "0", "DARK"},
        {"an outline that is frozen", "0", "ICE", "DARK", nullptr},
    };
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        for (const auto& [name, viewportLayer, clipLayer, asViewportLayer, asClipLayer] : kCases) {
            SCOPED_TRACE(testing::Message() << name << ", " << PvString(device).toUtf8());
            const auto picture = [&](const char* viewport, const char* clip) {
                const std::string file = std::string(viewport) + "-" + (clip ? clip : "none") + ".dxf";
                return sheetPicture(host, folder.write(file, sheetWithViewportOn(viewport, clip)), device,
                                    ExportArea::ZoomFit);
            };
            EXPECT_TRUE(picture(viewportLayer, clipLayer) == picture(asViewportLayer, asClipLayer));
        }
    }
}

/// A sheet without paper that its file leaves current plots the area asked for on the default paper, as one that the
/// file does not leave current does: the area does not fall back to the sheet's extents.
TEST(SheetViewportFamilies, PlotTheAreaAskedForWhetherTheFileLeavesThemCurrentOrNot)
{
    const auto leftCurrent = [](std::string dxf, bool isCurrent) {
        if (isCurrent)
            dxf.insert(dxf.find("0\nENDSEC\n"), "9\n$TILEMODE\n70\n0\n");
        return dxf;
    };
    const auto picture = [](const std::string& dxf, ExportArea area) {
        ApplicationHost host;
        const TemporaryFolder folder;
        const PvDbDatabasePtr drawing = readDrawing(host, folder.write("sheet.dxf", dxf));
        ConversionOptions options;
        options.size = {300, 300};
        options.area = area;
        prepareLayoutForExport(*drawing, pvDbFindLayoutNamed(*drawing, u"Layout1"), options);
        return bytesOf(*renderCurrentLayout(*drawing, options));
    };
    const std::string sheet = sheetOfEveryKindOfViewport();
    for (const ExportArea area : {ExportArea::Layout, ExportArea::LastSavedView, ExportArea::ZoomFit}) {
        SCOPED_TRACE(static_cast<int>(area));
        EXPECT_TRUE(picture(leftCurrent(sheet, true), area) == picture(leftCurrent(sheet, false), area));
    }
    // The sheet's own viewport shows the model's whole sheet: a plot of the sheet's extents would fit just the
    // viewports, and so differs from a plot of what the sheet's own viewport shows.
    EXPECT_FALSE(picture(leftCurrent(sheet, true), ExportArea::Layout) ==
                 picture(leftCurrent(sheet, true), ExportArea::ZoomFit));
}

} // namespace
