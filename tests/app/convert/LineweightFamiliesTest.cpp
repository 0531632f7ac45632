// Lines of each lineweight, whether an entity, its layer or a reference of its block gives it, drawn on every device
// as wide as the standard lineweight that it stands for: a file's value that is no lineweight draws as the one that
// its reader takes for an entity's. A sheet's viewport draws its border thin whatever weight it gives.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// Each case is a row of two lines, this many units apart; the picture has as many pixels across as the drawing has
/// units.
constexpr double kRowStep = 20;
constexpr double kLineLength = 40;
constexpr double kSecondLineAt = 60;

struct Case {
    const char* name;
    /// The value of group 370 of the first line's layer and of the first line; -1 (ByLayer) leaves it to its layer.
    int layers, own;
    /// Whether the first line is a ByBlock line of a block whose reference has the weight `own`.
    bool isInBlock;
    /// The standard lineweight of the second line, on layer 0, which the first one draws as.
    int standard;
};

constexpr int kByLayer = -1, kByBlock = -2, kByDefault = -3;

/// The lines of the cases from the top down, each first one on a layer of its own, named after its row.
std::string drawing(const std::vector<Case>& cases)
{
    std::string layers = groups(0, "TABLE", 2, "LAYER", 70, cases.size());
    std::string entities;
    const auto line = [](int row, double x, const std::string& layer, int weight) {
        const double y = -row * kRowStep;
        return groups(0, "LINE", 8, layer, 370, weight, 100, "AcDbLine", 10, x, 20, y, 30, 0, 11, x + kLineLength, 21,
                      y, 31, 0);
    };
    const std::string inBlock = block("PEN", line(0, 0, "0", kByBlock));
    for (int row = 0; row < int(cases.size()); ++row) {
        const Case& c = cases[std::size_t(row)];
        const std::string layer = "L" + std::to_string(row);
        layers += groups(0, "LAYER", 100, "AcDbSymbolTableRecord", 100, "AcDbLayerTableRecord", 2, layer, 70, 0, 62, 7,
                         6, "CONTINUOUS", 370, c.layers);
        entities += c.isInBlock ? groups(0, "INSERT", 8, layer, 370, c.own, 100, "AcDbBlockReference", 2, "PEN", 10, 0,
                                         20, -row * kRowStep, 30, 0)
                                : line(row, 0, layer, c.own);
        entities += line(row, kSecondLineAt, "0", c.standard);
    }
    return dxfFile(inBlock, entities, layers + groups(0, "ENDTAB"));
}

/// The rows of ink, from the top down, that the column of the picture crosses, each as its first row and its height.
std::vector<std::pair<int, int>> runsDown(const PvGiRasterImage& picture, int column)
{
    std::vector<std::pair<int, int>> runs;
    std::vector<std::uint8_t> row(picture.scanLineBytes());
    bool wasInk = false;
    for (int y = int(picture.heightInPixels()) - 1; y >= 0; --y) {
        picture.copyScanLines(row, std::uint32_t(y), 1);
        const std::uint8_t* pixel = &row[3 * std::size_t(column)];
        const bool isInk = pixel[0] != 0xFF || pixel[1] != 0xFF || pixel[2] != 0xFF;
        if (isInk && !wasInk)
            runs.emplace_back(int(picture.heightInPixels()) - 1 - y, 0);
        if (isInk)
            ++runs.back().second;
        wasInk = isInk;
    }
    return runs;
}

TEST(LineweightFamilies, AValueThatIsNoLineweightDrawsAsTheStandardOneThatItStandsForOnEveryDevice)
{
    const std::vector<Case> cases = {
        {"a layer's standard weight", 211, kByLayer, false, 211},
        {"a layer's weight between two", 7, kByLayer, false, 9},
        {"a layer's weight between two, thicker", 190, kByLayer, false, 200},
        {"a layer's weight beyond the thickest", 20000, kByLayer, false, 211},
        {"a layer's weight of 327.67 mm", 32767, kByLayer, false, 211},
        {"a layer's negative weight that is none", -4, kByLayer, false, kByDefault},
        {"an entity's weight between two", 25, 140 - 1, false, 140},
        {"an entity's weight beyond the thickest", 25, 20000, false, 211},
        {"the weight of a reference to a ByBlock line", 25, 20000, true, 211},
    };
    ApplicationHost host;
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("weights.dxf", drawing(cases));
    for (const PvStringView device : {WinOpenGLModule::kName, WinGDIModule::kName, BitmapModule::kName}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const PvDbDatabasePtr read = readDrawing(host, file);
        ConversionOptions options;
        // The drawing spans 100 units across and its rows 20 units apart, a unit to a pixel.
        options.size = {101, 400};
        options.lineweights = true;
        options.deviceModule = PvString(device);
        prepareLayoutForExport(*read, pvDbGetLayoutIdOfBlock(read->getModelSpaceId()), options);
        const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*read, options);
        const auto first = runsDown(*picture, int(kLineLength / 2));
        const auto second = runsDown(*picture, int(kSecondLineAt + kLineLength / 2));
        ASSERT_EQ(first.size(), cases.size()) << "each row is a line of its own: none covers another";
        ASSERT_EQ(second.size(), cases.size());
        for (std::size_t row = 0; row < cases.size(); ++row)
            EXPECT_EQ(first[row], second[row]) << cases[row].name;
    }
}

} // namespace

namespace {

/// A sheet of a viewport whose own weight (group 370) is `viewportWeight`, on a layer whose weight is `layerWeight`,
/// and of a line across its middle, of the standard lineweight of 2.11 mm.
std::string sheetOfAViewport(int viewportWeight, int layerWeight)
{
    // Group 90: on, the UCS icon at the origin, an adaptive grid.
    constexpr int kStatus = 0x8000 | 0x20 | 0x40 | 0x80000;
    const auto viewport = [&](int number, const char* layer, double x, double y, double width, double height) {
        return groups(0, "VIEWPORT", 8, layer, 67, 1, 370, viewportWeight, 100, "AcDbEntity", 100, "AcDbViewport", 10,
                      x, 20, y, 30, 0, 40, width, 41, height, 68, number, 69, number, 12, 0, 22, 0, 16, 0, 26, 0, 36, 1,
                      17, 0, 27, 0, 37, 0, 45, height, 51, 0, 90, kStatus);
    };
    const std::string layers =
        groups(0, "TABLE", 2, "LAYER", 70, 1, 0, "LAYER", 100, "AcDbSymbolTableRecord", 100, "AcDbLayerTableRecord", 2,
               "FRAMES", 70, 0, 62, 7, 6, "CONTINUOUS", 370, layerWeight, 0, "ENDTAB");
    const std::string line = groups(0, "LINE", 8, 0, 67, 1, 370, 211, 100, "AcDbEntity", 100, "AcDbLine", 10, 70, 20,
                                    50, 30, 0, 11, 130, 21, 50, 31, 0);
    std::string file =
        dxfFile({}, viewport(1, "0", 100, 50, 200, 100) + viewport(2, "FRAMES", 100, 50, 60, 30) + line, layers);
    return file.insert(file.find("9\n$HANDSEED"), "9\n$TILEMODE\n70\n0\n");
}

} // namespace

/// A sheet's viewport draws its border one pixel wide with lineweights shown, whatever weight the viewport or its
/// layer gives, as one of weight 0 does: the border is drawn at weight 0, whereas the sheet's line across it draws
/// wide.
TEST(LineweightFamilies, ASheetsViewportDrawsItsBorderThinWhateverWeightItGives)
{
    const struct {
        const char* name;
        int viewportWeight, layerWeight;
    } kCases[] = {
        {"the viewport's own weight", 211, 25},
        {"its layer's weight", kByLayer, 211},
        {"a weight that is none", 20000, 25},
    };
    ApplicationHost host;
    const TemporaryFolder folder;
    for (const PvStringView device : {WinOpenGLModule::kName, WinGDIModule::kName, BitmapModule::kName}) {
        ConversionOptions options;
        options.size = {400, 400};
        options.lineweights = true;
        options.deviceModule = PvString(device);
        const auto sheet = [&](int viewportWeight, int layerWeight) {
            const PvDbDatabasePtr read =
                readDrawing(host, folder.write("sheet.dxf", sheetOfAViewport(viewportWeight, layerWeight)));
            prepareLayoutForExport(*read, pvDbFindLayoutNamed(*read, u"Layout1"), options);
            return renderCurrentLayout(*read, options);
        };
        const PvSmartPtr<PvGiRasterImage> thin = sheet(0, 0);
        ASSERT_TRUE(thin);
        // Down the middle: the viewport's top border, the line and the bottom border.
        const auto runs = runsDown(*thin, int(thin->widthInPixels() / 2));
        ASSERT_EQ(runs.size(), 3u);
        EXPECT_EQ(runs[0].second, 1);
        EXPECT_GT(runs[1].second, 2) << "the line of 2.11 mm draws wide";
        EXPECT_EQ(runs[2].second, 1);
        for (const auto& [name, viewportWeight, layerWeight] : kCases) {
            SCOPED_TRACE(testing::Message() << name << " on " << PvString(device).toUtf8());
            const PvSmartPtr<PvGiRasterImage> drawn = sheet(viewportWeight, layerWeight);
            ASSERT_TRUE(drawn);
            EXPECT_EQ(PictureInk::of(*drawn).pixels, PictureInk::of(*thin).pixels);
        }
    }
}
