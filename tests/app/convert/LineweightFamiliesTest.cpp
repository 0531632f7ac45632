// Lines of each lineweight, whether an entity, its layer or a reference of its block gives it, drawn on every device
// as wide as the standard lineweight that it stands for: a file's value that is no lineweight draws as the one that
// its reader takes for an entity's.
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
