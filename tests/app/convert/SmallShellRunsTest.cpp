// A filled face that GDI plays from its recording where it shows less than four pixels across or up: the box about
// it, filled, where the reference that shows it places it, mirrored or turned, in a parallel view and in perspective;
// the face itself where it shows larger, and where GDI draws without recordings.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/gdi/WinGDIModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

/// Points at two corners of the picture make a unit of the drawing a pixel, with (x, y) the middle of pixel x, y.
constexpr int kPictureSide = 200;
constexpr double kFarCorner = kPictureSide - 1;

/// A right triangle 30 units long and 3.5 high, its right angle at (30, 0): a box about it is 3.5 high, and half of
/// the box lies outside it.
constexpr double kLength = 30;
constexpr double kHeight = 3.5;

struct Point {
    double x, y;
};

/// Where the reference places a point of the block.
Point placed(Point point, const Placement& placement)
{
    const double angle = placement.rotation * std::numbers::pi / 180;
    const double x = point.x * placement.xScale;
    const double y = point.y * placement.yScale;
    return {placement.x + x * std::cos(angle) - y * std::sin(angle),
            placement.y + x * std::sin(angle) + y * std::cos(angle)};
}

std::string solidTriangle()
{
    const Point corners[] = {{0, 0}, {kLength, 0}, {kLength, kHeight}};
    std::string text = groups(0, "HATCH", 8, 0, 100, "AcDbEntity", 100, "AcDbHatch", 10, 0, 20, 0, 30, 0, 210, 0, 220,
                              0, 230, 1, 2, "SOLID", 70, 1, 71, 0, 91, 1, 92, 2, 72, 0, 73, 1, 93, 3);
    for (const Point& corner : corners)
        text += groups(10, corner.x, 20, corner.y);
    return text + groups(97, 0, 75, 0, 76, 1, 98, 0);
}

struct Reference {
    const char* name;
    Placement placement;
    /// Whether it shows the triangle less than four pixels across or up.
    bool isTooSmall;
};

const Reference kReferences[] = {
    {"as defined", {.x = 20, .y = 20}, true},
    {"mirrored", {.x = 60, .y = 50, .xScale = -1}, true},
    {"turned a quarter", {.x = 100, .y = 20, .rotation = 90}, true},
    {"mirrored and turned half round", {.x = 150, .y = 60, .xScale = -1, .rotation = 180}, true},
    {"turned a twelfth, which shows it 28 by 18 pixels", {.x = 60, .y = 80, .rotation = 30}, false},
    {"three times as large", {.x = 20, .y = 120, .xScale = 3, .yScale = 3}, false},
    {"three times as large, mirrored and turned a quarter",
     {.x = 180, .y = 190, .xScale = -3, .yScale = 3, .rotation = 90},
     false},
};

/// A hatch draws for where it lies, so that references never share its block's graphics.
enum class Drawn { Directly, ThroughTheCache, ThroughTheCacheInPerspective };

struct DrawnCase {
    const char* name;
    Drawn drawn;
};

class SmallShellRuns : public testing::TestWithParam<DrawnCase>
{};

/// Each reference of one block of a solid triangle: in the box's half that the triangle leaves empty, ink where the
/// triangle plays as its box; beyond the box, none; inside the triangle, ink.
TEST_P(SmallShellRuns, PlayAsTheirBoxWhereTheyShowLessThanFourPixels)
{
    std::string entities =
        groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, 0, 20, 0, 30, 0) +
        groups(0, "POINT", 8, 0, 100, "AcDbEntity", 100, "AcDbPoint", 10, kFarCorner, 20, kFarCorner, 30, 0);
    for (const Reference& reference : kReferences)
        entities += insert("TRIANGLE", reference.placement);
    const TemporaryFolder folder;
    ApplicationHost host;
    const bool isPerspective = GetParam().drawn == Drawn::ThroughTheCacheInPerspective;
    const std::string blocks = block("TRIANGLE", solidTriangle());
    const PvDbDatabasePtr drawing = readDrawing(
        host,
        folder.write("runs.dxf", dxfFile(blocks, entities,
                                         isPerspective ? perspectiveViewFromAbove(kPictureSide) : std::string())));

    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.deviceModule = PvString(WinGDIModule::kName);
    options.drawsThroughCache = GetParam().drawn != Drawn::Directly;
    if (isPerspective)
        options.area = ExportArea::LastSavedView;
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    const PictureInk ink = PictureInk::of(*renderCurrentLayout(*drawing, options));

    const bool boxes = GetParam().drawn != Drawn::Directly;
    // In block units: a pixel and a half or more from every edge of the box and of the triangle, within or without.
    const struct Probe {
        const char* where;
        Point at;
        bool inBox;
        bool inTriangle;
    } probes[] = {
        {"above the long side", {5, 2}, true, false},
        {"within the triangle", {kLength - 3, 1}, true, true},
        {"before the box", {-2, 1.5}, false, false},
        {"above the box", {kLength - 2, kHeight + 2}, false, false},
        {"beyond the right angle", {kLength + 2, 1}, false, false},
        {"below the box", {kLength / 2, -2}, false, false},
    };
    for (const Reference& reference : kReferences) {
        for (const Probe& probe : probes) {
            const Point at = placed(probe.at, reference.placement);
            const bool isInked = ink.at(int(std::lround(at.x)), int(std::lround(at.y)));
            const bool expected = probe.inTriangle || (probe.inBox && boxes && reference.isTooSmall);
            EXPECT_EQ(isInked, expected) << reference.name << ", " << probe.where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    GDI, SmallShellRuns,
    testing::Values(DrawnCase{"Directly", Drawn::Directly}, DrawnCase{"ThroughTheCache", Drawn::ThroughTheCache},
                    DrawnCase{"ThroughTheCacheInPerspective", Drawn::ThroughTheCacheInPerspective}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
