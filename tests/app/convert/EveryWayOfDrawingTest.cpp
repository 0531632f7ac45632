// A drawing's picture is the same bytes however the batch draws it: on one thread or four, straight away or through
// the node cache, with shared block recordings or without, on each device. The drawings hold chains of short lines of
// one colour, each line an entity that starts where the one before it ended, many enough that the runs which threads
// take cut through them; circles, arcs and ellipses from below a pixel to most of the picture; references to a block
// of them, turned and mirrored; and a sheet whose viewports show the model beside circles of its own.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/app/convert/FirstSheet.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RenderedBytes.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr PixelSize kSize{400, 400};
/// The model spans about this many units each way, so that a pixel of the model's picture is about 2.5 units.
constexpr double kModelSide = 1000;

/// How the batch draws a picture.
struct Way {
    int threads;
    bool throughCache;
    bool sharesBlocks;
};

constexpr PvStringView kDevices[] = {WinOpenGLModule::kName, WinGDIModule::kName, BitmapModule::kName};

std::string line(double x1, double y1, double x2, double y2)
{
    return groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", x1, 20, y1, "30|0|11", x2, 21, y2, "31|0");
}

/// `count` lines from (x, y), each a few pixels long and turned a little from the one before it, as the edges of a
/// map's outlines are: each starts where the one before it ended.
std::string chainOfLines(double x, double y, double heading, int count, double step)
{
    std::string lines;
    for (int index = 0; index < count; ++index) {
        const double turn = heading + 0.9 * std::sin(index * 0.61) + 0.013 * index;
        const double length = step * (1.0 + 0.6 * std::sin(index * 1.7));
        const double toX = x + length * std::cos(turn), toY = y + length * std::sin(turn);
        lines += line(x, y, toX, toY);
        x = toX;
        y = toY;
    }
    return lines;
}

/// Circles, arcs and ellipses about the point, from a fifth of a pixel across to a fifth of the model.
std::string curvesAbout(double x, double y)
{
    std::string curves;
    for (double radius = 0.25; radius < kModelSide / 10; radius *= 2.3) {
        curves += groups("0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10", x, 20, y, "30|0|40", radius);
        curves += groups("0|ARC|8|0|100|AcDbEntity|100|AcDbCircle|10", x + 3, 20, y + 1, "30|0|40", radius * 1.3,
                         "100|AcDbArc|50", 10 + radius, 51, 200 + radius);
        curves += groups("0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|10", x - 2, 20, y + 2, "30|0|11",
                         radius * std::cos(0.4), 21, radius * std::sin(0.4), "31|0|210|0|220|0|230|1|40|0.45|41|0.3|42",
                         2 * std::numbers::pi - 0.2);
    }
    return curves;
}

/// A model of many chains of lines, with curves about several points where asked, then references to a block of a
/// chain and those curves, turned and mirrored.
std::string chainsAndCurves(bool withCurves)
{
    constexpr int kChains = 40;
    constexpr int kLinesPerChain = 70;
    std::string entities;
    for (int chain = 0; chain < kChains; ++chain)
        entities += chainOfLines(50 + 23.0 * chain, 80 + 17.0 * (chain % 7), 0.3 * chain, kLinesPerChain, 5.5);
    if (withCurves) {
        for (const double place : {150.0, 480.0, 810.0})
            entities += curvesAbout(place, kModelSide - place);
    }
    const std::string blocks =
        block("PIECE", chainOfLines(0, 0, 0.2, 30, 4.5) + (withCurves ? curvesAbout(0, 0) : std::string()));
    const Placement placements[] = {
        {.x = 700, .y = 300},
        {.x = 300, .y = 700, .rotation = 37},
        {.x = 850, .y = 600, .xScale = -1},
        {.x = 500, .y = 200, .xScale = 0.5, .yScale = 0.5, .rotation = 200},
    };
    for (const Placement& placement : placements)
        entities += insert("PIECE", placement);
    return dxfFile(blocks, entities);
}

/// A large viewport of the whole model and a small one close in on curves, beside circles on the sheet of every size
/// from a fifth of a pixel.
void addSheet(PvDbDatabase& drawing)
{
    const auto sheet = openFirstSheet(drawing);
    const struct {
        PvGePoint3d center;
        double width, height;
        PvGePoint3d target;
        double viewHeight;
    } viewports[] = {
        {{100, 100, 0}, 150, 150, {kModelSide / 2, kModelSide / 2, 0}, kModelSide * 1.1},
        {{230, 60, 0}, 60, 50, {480, 520, 0}, 60},
    };
    for (const auto& place : viewports) {
        const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(&drawing);
        viewport->setCenterPoint(place.center);
        viewport->setWidth(place.width);
        viewport->setHeight(place.height);
        viewport->setViewTarget(place.target);
        viewport->setViewCenter({0, 0});
        viewport->setViewHeight(place.viewHeight);
        sheet->appendEntity(viewport);
    }
    for (double radius = 0.15; radius < 60; radius *= 1.9) {
        const PvSmartPtr<PvDbCircle> circle = pvCreate<PvDbCircle>();
        circle->applyDatabaseDefaults(&drawing);
        circle->setCenter({230 + radius / 3, 150, 0});
        circle->setRadius(radius);
        sheet->appendEntity(circle);
    }
}

/// The model or the sheet of the drawing, drawn the way asked on the device, its bytes as they left the device.
RenderedBytes drawnPicture(const std::filesystem::path& file, bool onSheet, PvStringView device, const Way& way)
{
    ApplicationHost host;
    host.setThreadCount(way.threads);
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    if (onSheet)
        addSheet(*drawing);
    ConversionOptions options;
    options.size = kSize;
    options.deviceModule = PvString(device);
    options.threads = way.threads;
    options.drawsThroughCache = way.throughCache;
    options.sharesBlocks = way.sharesBlocks;
    const PvDbObjectId layoutId =
        onSheet ? pvDbFindLayoutNamed(*drawing, u"Layout1") : pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
    return renderLayoutBytes(*drawing, layoutId, options);
}

/// Where the bytes of two pictures of one size first differ, and how many pixels differ.
std::string differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size())
        return "pictures of other sizes";
    const std::size_t pixelBytes = a.size() / (static_cast<std::size_t>(kSize.width) * kSize.height);
    std::size_t differing = 0;
    for (std::size_t at = 0; at < a.size(); at += pixelBytes)
        differing += std::equal(a.begin() + at, a.begin() + at + pixelBytes, b.begin() + at) ? 0 : 1;
    return std::to_string(differing) + " pixels differ";
}

} // namespace

/// Four threads draw the picture of one thread, to the byte, on every device, straight away, through the cache and
/// with shared blocks, for the model and for the sheet; on OpenGL they do share the model's drawing.
TEST(EveryWayOfDrawing, FourThreadsDrawThePictureOfOne)
{
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("chains.dxf", chainsAndCurves(true));
    const struct {
        const char* name;
        bool throughCache, sharesBlocks;
    } kinds[] = {
        {"straight away", false, false}, {"through the cache", true, false}, {"with shared blocks", true, true}};
    for (const PvStringView device : kDevices) {
        for (const bool onSheet : {false, true}) {
            for (const auto& kind : kinds) {
                SCOPED_TRACE(PvString(device).toUtf8() + (onSheet ? ", the sheet, " : ", the model, ") + kind.name);
                const RenderedBytes alone =
                    drawnPicture(file, onSheet, device, {1, kind.throughCache, kind.sharesBlocks});
                const RenderedBytes spread =
                    drawnPicture(file, onSheet, device, {4, kind.throughCache, kind.sharesBlocks});
                // The other devices regenerate on one thread.
                if (!onSheet && device == WinOpenGLModule::kName) {
                    EXPECT_GE(spread.threadsSeen, 2U);
                }
                EXPECT_TRUE(alone.bytes == spread.bytes) << differences(alone.bytes, spread.bytes);
            }
        }
    }
}

/// Each line of a chain lights the pixels at its ends as it does where it is recorded on its own: a model of chains of
/// lines is the same bytes drawn straight away on one thread, on four, and through the cache, on every device.
TEST(EveryWayOfDrawing, ChainsOfLinesDrawAlikeStraightAwayAndThroughTheCache)
{
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("chains.dxf", chainsAndCurves(false));
    for (const PvStringView device : kDevices) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const RenderedBytes alone = drawnPicture(file, false, device, {1, false, false});
        for (const Way& way : {Way{4, false, false}, Way{1, true, false}, Way{4, true, false}}) {
            SCOPED_TRACE(testing::Message()
                         << way.threads << " threads" << (way.throughCache ? " through the cache" : ""));
            const RenderedBytes other = drawnPicture(file, false, device, way);
            EXPECT_TRUE(alone.bytes == other.bytes) << differences(alone.bytes, other.bytes);
        }
    }
}
