// References that share the graphics of their block draw what each would draw of its own: nested, mirrored, turned
// and scaled, in colours and linetypes by block, on layer 0 and other layers, with attributes, clipped, in the model
// and in viewports of a sheet, one of them turned and freezing a layer; on one thread and on four. Text of every kind,
// turned and mirrored, draws the same pixels on the devices that play a recording placed.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbLayerFilter.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/kernel/gs/RegenerationThreadsSeen.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

constexpr PixelSize kSize{800, 600};
/// Of the ink of either picture, the share that lies within two pixels of the other's: what a block records in its
/// own axes and plays turned may round a pixel the other way.
constexpr double kLeastShareNear = 0.99;
/// Pixels of a colour that the two pictures may count apart, for the same reason.
constexpr double kMostColourDifference = 0.05;

/// The groups of an entity of that kind, on the layer, in the colour (256 by layer, 0 by block) and, when one is
/// named, the linetype, followed by the groups of its own subclass.
std::string entity(const std::string& kind, const std::string& subclass, const std::string& groups,
                   const std::string& layer = "0", int color = 256, const std::string& linetype = "")
{
    return "0|" + kind + "|100|AcDbEntity|8|" + layer + "|62|" + std::to_string(color) + "|" +
           (linetype.empty() ? "" : "6|" + linetype + "|") + "100|" + subclass + "|" + groups;
}

std::string numbers(std::initializer_list<std::pair<int, double>> groups)
{
    std::ostringstream text;
    text.precision(17);
    for (const auto& [code, value] : groups)
        text << code << '|' << value << '|';
    return text.str();
}

std::string line(double x1, double y1, double x2, double y2, const std::string& layer = "0", int color = 256,
                 const std::string& linetype = "")
{
    return entity("LINE", "AcDbLine", numbers({{10, x1}, {20, y1}, {30, 0}, {11, x2}, {21, y2}, {31, 0}}), layer, color,
                  linetype);
}

std::string circle(double x, double y, double radius, const std::string& layer = "0", int color = 256,
                   const std::string& linetype = "")
{
    return entity("CIRCLE", "AcDbCircle", numbers({{10, x}, {20, y}, {30, 0}, {40, radius}}), layer, color, linetype);
}

std::string text(double x, double y, double height, const std::string& value)
{
    return entity("TEXT", "AcDbText", numbers({{10, x}, {20, y}, {30, 0}, {40, height}}) + "1|" + value + "|") +
           "100|AcDbText|";
}

/// A reference in that colour on that layer, at the placement, with one attribute of that value when one is given.
std::string reference(const std::string& name, const Placement& placement, const std::string& layer = "0",
                      int color = 256, const std::string& attribute = "")
{
    std::string groups = insert(name, placement);
    const std::string common = "|8|0|100|AcDbEntity|100|AcDbBlockReference|";
    groups.replace(groups.find(common), common.size(),
                   "|100|AcDbEntity|8|" + layer + "|62|" + std::to_string(color) + "|100|AcDbBlockReference|" +
                       (attribute.empty() ? "" : "66|1|"));
    if (attribute.empty())
        return groups;
    return groups +
           entity("ATTRIB", "AcDbText",
                  numbers({{10, placement.x}, {20, placement.y - 1}, {30, 0}, {40, 0.6}, {50, placement.rotation}}) +
                      "1|" + attribute + "|",
                  "0", 0) +
           "100|AcDbAttribute|2|TAG|70|0|0|SEQEND|100|AcDbEntity|8|0|";
}

/// Where the reference lies that a boundary clips.
constexpr double kClippedY = -60;

std::string layer(const std::string& name, int color)
{
    return "0|LAYER|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|" + name + "|70|0|62|" +
           std::to_string(color) + "|6|CONTINUOUS|";
}

/// Blocks inside blocks, placed every way, in colours and linetypes by block and by layer; endless lines, which are
/// cut to the view where each reference puts them.
std::string familyDrawing()
{
    const std::string tables = "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|2|"
                               "DASHED|70|0|3|Dashes|72|65|73|2|40|0.75|49|0.5|74|0|49|-0.25|74|0|0|ENDTAB|"
                               "0|TABLE|2|LAYER|70|4|" +
                               layer("0", 7) + layer("RED", 1) + layer("GREEN", 3) + layer("BLUE", 5) + "0|ENDTAB|";
    const std::string leaf = block(
        "LEAF", line(0, 0, 4, 0, "0", 0) + line(0, 0, 0, 3, "0", 256, "BYBLOCK") + circle(2, 1.5, 1, "0", 0) +
                    line(0, 3, 4, 3, "GREEN") + circle(3, 2, 0.5, "0", 256, "DASHED") + text(0.5, 0.5, 0.5, "Ab") +
                    entity("ATTDEF", "AcDbText", numbers({{10, 0}, {20, -1}, {30, 0}, {40, 0.6}}) + "1|x|", "0", 0) +
                    "100|AcDbAttributeDefinition|3|Tag?|2|TAG|70|0|");
    const std::string nested =
        block("NESTED", reference("LEAF", {}) + reference("LEAF", {.x = 8, .rotation = 90}, "RED") +
                            reference("LEAF", {.x = 16, .xScale = -1}, "0", 0) +
                            reference("LEAF", {.y = 8, .xScale = 2, .yScale = 2, .rotation = 30}, "BLUE"));
    const std::string endless =
        block("ENDLESS",
              entity("XLINE", "AcDbXline", numbers({{10, 0}, {20, 0}, {30, 0}, {11, 0.6}, {21, 0.8}, {31, 0}})) +
                  entity("RAY", "AcDbRay", numbers({{10, 0}, {20, 0}, {30, 0}, {11, 1}, {21, 0}, {31, 0}}), "0", 0) +
                  circle(0, 0, 1));

    std::string entities;
    const Placement placements[] = {{},
                                    {.x = 40, .rotation = 90},
                                    {.x = 80, .xScale = -1},
                                    {.y = 40, .yScale = -1, .rotation = 180},
                                    {.x = 40, .y = 40, .xScale = 0.5, .yScale = 0.5, .rotation = 45},
                                    {.x = 80, .y = 40, .xScale = -1, .rotation = 270}};
    const int colors[] = {1, 3, 5, 0, 6, 256};
    for (std::size_t i = 0; i < std::size(placements); ++i) {
        entities += reference("NESTED", placements[i], i % 2 ? "RED" : "0", colors[i]);
        Placement single = placements[i];
        single.y -= 15;
        entities += reference("LEAF", single, "0", colors[i], "V" + std::to_string(i));
    }
    // The one that the test clips.
    entities += reference("NESTED", {.y = kClippedY});
    for (const Placement& far : {Placement{.x = -20, .y = -30}, Placement{.x = 110, .y = 70, .rotation = 90},
                                 Placement{.x = 110, .y = -30, .xScale = -1, .rotation = 30}})
        entities += reference("ENDLESS", far, "GREEN", 0);
    return dxfFile(leaf + nested + endless, entities, tables);
}

struct Drawn {
    PvSmartPtr<PvGiRasterImage> picture;
    std::size_t definitions = 0;
    std::size_t threadsSeen = 0;
};

Drawn drawLayout(PvDbDatabase& drawing, PvDbObjectId layoutId, bool sharesBlocks, int threads = 1,
                 const PvChar* deviceModule = u"WinOpenGL.pvd", bool drawsThroughCache = true)
{
    ConversionOptions options;
    options.deviceModule = PvString(deviceModule);
    options.size = kSize;
    options.drawsThroughCache = drawsThroughCache;
    options.sharesBlocks = sharesBlocks;
    options.threads = threads;
    prepareLayoutForExport(drawing, layoutId, options);
    const RegenerationThreadsSeen seen;
    LayoutPicture picture(drawing, options);
    picture.fit(kSize);
    Drawn drawn{picture.take()};
    drawn.definitions = picture.cache() ? picture.cache()->sharedDefinitionCount() : 0;
    drawn.threadsSeen = seen.largestGroup;
    return drawn;
}

std::vector<std::uint8_t> bytesOf(const PvGiRasterImage& picture)
{
    std::vector<std::uint8_t> bytes(picture.scanLineBytes() * picture.heightInPixels());
    picture.copyScanLines(bytes, 0, picture.heightInPixels());
    return bytes;
}

/// Two viewports on the sheet of the first paper layout: one looking down on the model, one turned a third of a right
/// angle with a layer frozen.
void addViewports(PvDbDatabase& drawing)
{
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(drawing, u"Layout1");
    ASSERT_FALSE(layoutId.isNull());
    const auto sheet =
        layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
            PvDbOpenMode::Write);
    const auto layers = drawing.getLayerTableId().safeOpenObject<PvDbLayerTable>();
    const PvDbObjectId green = layers->getAt(u"GREEN");
    ASSERT_FALSE(green.isNull());
    {
        // The first viewport that the layout lists, as it is closed, is the sheet's own view.
        const PvSmartPtr<PvDbViewport> sheetView = pvCreate<PvDbViewport>();
        sheetView->applyDatabaseDefaults(&drawing);
        sheetView->setCenterPoint({120, 100, 0});
        sheetView->setWidth(260);
        sheetView->setHeight(120);
        sheet->appendEntity(sheetView);
    }
    for (const bool isTurned : {false, true}) {
        const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(&drawing);
        viewport->setCenterPoint({isTurned ? 180.0 : 60.0, 100, 0});
        viewport->setWidth(110);
        viewport->setHeight(90);
        viewport->setViewTarget({0, 0, 0});
        viewport->setViewCenter({45, 15});
        viewport->setViewHeight(isTurned ? 110 : 150);
        if (isTurned) {
            viewport->setTwistAngle(0.5);
            const PvDbObjectId frozen[] = {green};
            viewport->freezeLayersInViewport(frozen);
        }
        sheet->appendEntity(viewport);
    }
}

/// Clips the reference at kClippedY to a square over the first two of its leaves.
void clipOneReference(PvDbDatabase& drawing)
{
    const auto model = drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (const PvSmartPtr<PvDbBlockReference>& reference : model->entities<PvDbBlockReference>(PvDbOpenMode::Write)) {
        if (!reference || reference->position().y != kClippedY)
            continue;
        const PvSmartPtr<PvDbSpatialFilter> filter = pvCreate<PvDbSpatialFilter>();
        const PvGePoint2d corners[] = {{-2, -2}, {10, 10}};
        filter->setClipBoundary(corners, PvGeVector3d::kZAxis, 0, PvDbSpatialFilter::kNoPlane,
                                PvDbSpatialFilter::kNoPlane, true);
        drawing.addPvDbObject(filter.get());
        attachFilter(*reference, *filter);
        return;
    }
    FAIL() << "no reference to clip";
}

TEST(SharedBlocks, ReferencesThatShareTheirBlockDrawWhatEachDrawsOfItsOwn)
{
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "family.dxf";
    std::ofstream(file, std::ios::binary) << familyDrawing();
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    addViewports(*drawing);
    clipOneReference(*drawing);
    for (const PvDbObjectId layoutId :
         {pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), pvDbFindLayoutNamed(*drawing, u"Layout1")}) {
        SCOPED_TRACE(layoutId.safeOpenObject<PvDbLayout>()->getLayoutName().toUtf8());
        const Drawn alone = drawLayout(*drawing, layoutId, false);
        const Drawn shared = drawLayout(*drawing, layoutId, true);
        host.setThreadCount(4);
        const Drawn onThreads = drawLayout(*drawing, layoutId, true, 4);
        host.setThreadCount(1);
        EXPECT_GE(onThreads.threadsSeen, 2u);
        EXPECT_TRUE(bytesOf(*onThreads.picture) == bytesOf(*shared.picture)) << "four threads draw as one";
        EXPECT_EQ(alone.definitions, 0u);
        EXPECT_GE(shared.definitions, 4u) << "the blocks that draw alike wherever they lie share";
        const PictureInk own = PictureInk::of(*alone.picture);
        const PictureInk played = PictureInk::of(*shared.picture);
        ASSERT_GT(std::count(own.pixels.begin(), own.pixels.end(), true), 0);
        EXPECT_GE(own.shareNear(played), kLeastShareNear) << "what sharing left out";
        EXPECT_GE(played.shareNear(own), kLeastShareNear) << "what sharing added";
        for (const std::uint32_t color : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFF00FFu, 0x000000u}) {
            const double ownPixels = static_cast<double>(pixelsOfColor(*alone.picture, color));
            const double playedPixels = static_cast<double>(pixelsOfColor(*shared.picture, color));
            EXPECT_NEAR(playedPixels, ownPixels, kMostColourDifference * ownPixels + 1) << std::hex << color;
        }
    }
}

/// A symbol of lines, a circle, a filled square and a text, drawn about (x, y).
std::string symbolAt(double x, double y)
{
    const std::string square = entity("SOLID", "AcDbTrace",
                                      numbers({{10, x + 0.2},
                                               {20, y},
                                               {30, 0},
                                               {11, x + 0.6},
                                               {21, y},
                                               {31, 0},
                                               {12, x + 0.2},
                                               {22, y + 0.4},
                                               {32, 0},
                                               {13, x + 0.6},
                                               {23, y + 0.4},
                                               {33, 0}}));
    return circle(x, y, 1) + line(x - 1, y - 1, x + 1, y + 1) + square + text(x - 1, y - 1.8, 0.5, "sym");
}

/// Graphics that a block records once at the world's origin play as precisely as each reference draws them of its
/// own, though the references lie far from there, or the block's graphics lie far from its base point: at survey
/// coordinates single precision steps by half a unit.
TEST(SharedBlocks, GraphicsRecordedFarFromWhereTheyPlayKeepTheirPrecision)
{
    constexpr double kSurveyCoordinate = 5e6;
    constexpr int kColumns = 4;
    constexpr double kSpacing = 3;
    struct Case {
        const char* name;
        /// Where the block draws its symbol, and where the first reference puts the block.
        double symbolAt;
        double referenceAt;
    };
    const Case cases[] = {{"references at survey coordinates", 0, kSurveyCoordinate},
                          {"a block drawn far from its base point", kSurveyCoordinate, -kSurveyCoordinate}};
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const Case& drawn : cases) {
        SCOPED_TRACE(drawn.name);
        std::string references;
        for (int column = 0; column < kColumns; ++column)
            for (int row = 0; row < 2; ++row)
                references += reference(
                    "SYM", {.x = drawn.referenceAt + column * kSpacing, .y = drawn.referenceAt + row * kSpacing});
        const std::filesystem::path file = folder.path() / "far.dxf";
        std::ofstream(file, std::ios::binary)
            << dxfFile(block("SYM", symbolAt(drawn.symbolAt, drawn.symbolAt)), references);
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
        const Drawn alone = drawLayout(*drawing, modelLayoutId, false);
        const Drawn shared = drawLayout(*drawing, modelLayoutId, true);
        EXPECT_EQ(shared.definitions, 1u);
        const PictureInk own = PictureInk::of(*alone.picture);
        const PictureInk played = PictureInk::of(*shared.picture);
        ASSERT_GT(std::count(own.pixels.begin(), own.pixels.end(), true), 0);
        EXPECT_GE(own.shareNear(played), kLeastShareNear) << "what sharing left out";
        EXPECT_GE(played.shareNear(own), kLeastShareNear) << "what sharing added";
        const double ownSquares = static_cast<double>(pixelsOfColor(*alone.picture, 0x000000));
        EXPECT_NEAR(static_cast<double>(pixelsOfColor(*shared.picture, 0x000000)), ownSquares,
                    kMostColourDifference * ownSquares);
    }
}

/// A spline through five fit points about the block's base point, which a view fits closely enough that the spline is
/// cut as finely as its size allows.
std::string fitSpline()
{
    std::string groups = "0|SPLINE|100|AcDbEntity|8|0|100|AcDbSpline|70|8|71|3|72|0|73|0|74|5|44|0|";
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.5, 1.75}, {2.75, -1.5}, {4.0, 1.25}, {5.0, -0.5}})
        groups += numbers({{11, x}, {21, y}, {31, 0}});
    return groups;
}

/// A spline is cut where a block records it, in the block's axes, as finely as where a reference draws it of its own,
/// turned and mirrored: the pictures of a device that draws what it plays as it draws the rest are the same pixels.
TEST(SharedBlocks, ASplineInATurnedOrMirroredReferenceDrawsTheSamePixels)
{
    constexpr int kTurns = 24;
    const TemporaryFolder folder;
    ApplicationHost host;
    for (int turn = 0; turn < kTurns; ++turn)
        for (const double xScale : {1.0, -1.0}) {
            SCOPED_TRACE(testing::Message()
                         << "turned " << turn * 360 / kTurns << " degrees" << (xScale < 0 ? ", mirrored" : ""));
            const std::filesystem::path file = folder.path() / "spline.dxf";
            std::ofstream(file, std::ios::binary) << dxfFile(
                block("S", fitSpline()), reference("S", {.xScale = xScale, .rotation = 360.0 * turn / kTurns}));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
            const Drawn alone = drawLayout(*drawing, modelLayoutId, false, 1, u"WinGDI.pvd");
            const Drawn shared = drawLayout(*drawing, modelLayoutId, true, 1, u"WinGDI.pvd");
            ASSERT_EQ(shared.definitions, 1u);
            EXPECT_TRUE(bytesOf(*alone.picture) == bytesOf(*shared.picture));
        }
}

/// A plan of references to the block of the figure, whose extrusions turn the block each its own way, with z scaled:
/// seen from above, the first is seen along the block's z axis, the others not.
std::string turnedReferences(const std::string& figure, double zScale, const std::string& tables = "")
{
    std::string references;
    double x = 0;
    for (const PvGeVector3d& extrusion :
         {PvGeVector3d(0, 0, 1), PvGeVector3d(0, -1, 0), PvGeVector3d(1, 0, 0), PvGeVector3d(0.6, 0, 0.8)}) {
        references +=
            insert("T", {.x = x}) + numbers({{43, zScale}, {210, extrusion.x}, {220, extrusion.y}, {230, extrusion.z}});
        x += 40;
    }
    return dxfFile(block("T", figure), references, tables);
}

/// A circle and a line with a thickness.
std::string thicknesses()
{
    return entity("CIRCLE", "AcDbCircle", numbers({{10, 0}, {20, 0}, {30, 0}, {40, 3}}) + "39|6|") +
           entity("LINE", "AcDbLine", numbers({{10, -4}, {20, -4}, {30, 0}, {11, 4}, {21, -4}, {31, 0}}) + "39|6|");
}

/// Dashed lines along the block's x and z axes.
std::string dashedAxes()
{
    return entity("LINE", "AcDbLine", numbers({{10, 0}, {20, 0}, {30, 0}, {11, 30}, {21, 0}, {31, 0}}), "0", 256,
                  "DASHED") +
           entity("LINE", "AcDbLine", numbers({{10, 0}, {20, 0}, {30, 0}, {11, 0}, {21, 0}, {31, 30}}), "0", 256,
                  "DASHED");
}

/// Where a device records what leaves the stages that judge by the line of sight (the simplifier leaves out the sides
/// of a thickness seen along it, the linetyper draws solid a dashed line seen end on), a reference whose placement
/// turns what they judged from the line of sight records its own graphics, and draws what it draws alone.
TEST(SharedBlocks, WhatAReferenceTurnsFromTheLineOfSightDrawsAsWhereItDrawsOfItsOwn)
{
    const std::string dashed = "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|2|"
                               "DASHED|70|0|3|Dashes|72|65|73|2|40|3|49|2|74|0|49|-1|74|0|0|ENDTAB|";
    const struct {
        const char* name;
        std::string drawing;
    } cases[] = {
        {"thicknesses", turnedReferences(thicknesses(), 1)},
        {"dashes", turnedReferences(dashedAxes(), 1, dashed)},
        {"dashes of a block stretched along z", turnedReferences(dashedAxes(), 2, dashed)},
    };
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& [name, text] : cases) {
        const std::filesystem::path file = folder.path() / "turned.dxf";
        std::ofstream(file, std::ios::binary) << text;
        for (const PvChar* device : {u"WinOpenGL.pvd", u"WinGDI.pvd"}) {
            SCOPED_TRACE(testing::Message() << name << " on " << PvString(device).toUtf8());
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
            const Drawn alone = drawLayout(*drawing, modelLayoutId, false, 1, device);
            const Drawn shared = drawLayout(*drawing, modelLayoutId, true, 1, device);
            ASSERT_EQ(shared.definitions, 1u);
            EXPECT_TRUE(bytesOf(*alone.picture) == bytesOf(*shared.picture))
                << "likeness " << PictureInk::of(*shared.picture).likeness(PictureInk::of(*alone.picture));
        }
    }
}

/// The devices, and whether each plays a block's recording placed where its references lie (the bitmap device records
/// each reference of its own).
struct Device {
    const PvChar* module;
    bool placesRecordings;
};
constexpr Device kDevices[] = {{u"WinGDI.pvd", true}, {u"WinOpenGL.pvd", true}, {u"WinBitmap.pvd", false}};

/// The groups of a text style table whose standard style has that font, width and slant in degrees.
std::string standardStyle(const std::string& font, double width = 1, double oblique = 0)
{
    return "0|TABLE|2|STYLE|70|1|0|STYLE|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|STANDARD|70|0|" +
           numbers({{40, 0}, {41, width}, {50, oblique}, {71, 0}, {42, 2.5}}) + "3|" + font + "|4||0|ENDTAB|";
}

/// A text of the standard style at (x, y), a unit high, of that width and slant.
std::string styledText(double x, double y, const std::string& value, double width = 1, double oblique = 0)
{
    return entity("TEXT", "AcDbText",
                  numbers({{10, x}, {20, y}, {30, 0}, {40, 1}, {41, width}, {51, oblique}}) + "1|" + value + "|") +
           "100|AcDbText|";
}

/// A shape font whose capital A is a circle, an arc of an octant, an arc of a bulge and a stroke, each of which a
/// block records as it is drawn.
void writeShapeFont(const TemporaryFolder& folder)
{
    constexpr std::uint8_t kPenDown = 1, kPenUp = 2, kMove = 8, kOctantArc = 10, kBulgeArc = 12;
    const std::vector<std::uint8_t> font = regularShapeFont(
        {{0, "arcs", {6, 2, 0}},
         {65,
          "A",
          {kPenDown, kOctantArc, 2, 0x00, kOctantArc, 3, 0x13, kBulgeArc, 2, 3, 0x50, 0x34, kPenUp, kMove, 3, 0xFB}}});
    folder.write("arcs.shx", std::string_view(reinterpret_cast<const char*>(font.data()), font.size()));
}

/// A block of one kind of text at its base point, and the reference that turns it.
struct TextKind {
    const char* name;
    std::string styles;
    std::string blockEntities;
    /// The value of the reference's attribute, none for a reference without.
    std::string attribute;
};

std::vector<TextKind> textKinds()
{
    const std::string words = "Agq8 Bow@%";
    const std::string constantAttribute =
        entity("ATTDEF", "AcDbText", numbers({{10, 0.3}, {20, 1.5}, {30, 0}, {40, 0.8}}) + "1|" + words + "|") +
        "100|AcDbAttributeDefinition|3|Tag?|2|FIXED|70|2|";
    return {
        {"a text in the built-in shape font", standardStyle("txt"), styledText(0.3, 0.2, words)},
        {"a narrow slanted text in the built-in shape font", standardStyle("txt", 0.7, 15),
         styledText(0.3, 0.2, words, 0.7, 15)},
        {"a multiline text in the built-in shape font", standardStyle("txt"),
         entity("MTEXT", "AcDbMText",
                numbers({{10, 0.3}, {20, 2.2}, {30, 0}, {40, 1}, {41, 12}, {71, 1}}) + "1|" + words +
                    "\\Pa second paragraph|")},
        {"a text in a shape font of arcs", standardStyle("arcs.shx"), styledText(0.3, 0.2, "AAAA")},
        {"a text in an outline font", standardStyle("arial.ttf"), styledText(0.3, 0.2, words)},
        {"a wide slanted text in an outline font", standardStyle("arial.ttf", 1.3, 12),
         styledText(0.3, 0.2, words, 1.3, 12)},
        {"attributes, constant and of the reference", standardStyle("txt"), constantAttribute, words},
    };
}

/// How many pixels of two pictures of one size differ.
std::size_t pixelsApart(const PvGiRasterImage& a, const PvGiRasterImage& b)
{
    const std::vector<std::uint8_t> first = bytesOf(a), second = bytesOf(b);
    std::size_t apart = 0;
    for (std::size_t i = 0; i + 3 <= first.size() && i + 3 <= second.size(); i += 3)
        apart += !std::equal(first.begin() + i, first.begin() + i + 3, second.begin() + i);
    return apart;
}

/// Circles about the block's base point whose rings are cut into odd and even numbers of chords, from a few pixels
/// across to most of the picture.
std::string circlesOfEveryRing()
{
    std::string circles;
    for (const double radius : {0.4, 1.1, 2.7, 6.3, 14.0})
        circles += circle(radius / 3, -radius / 5, radius);
    return circles;
}

/// The ring of a circle starts on the x axis of the eye, whichever way the circle's block is turned or mirrored: a
/// reference whose placement turns or mirrors the ring of its block's recording draws its own, the ring drawn of its
/// own, and leaves the recording to the reference that neither turns nor mirrors it.
TEST(SharedBlocks, ACircleInATurnedOrMirroredReferenceIsTheCircleDrawnOfItsOwn)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const double rotation : {0.0, 45.0, 37.0, 90.0, 200.0})
        for (const double xScale : {1.0, -1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << "turned " << rotation << " degrees, x scaled by " << xScale);
            const std::filesystem::path file = folder.path() / "circles.dxf";
            std::ofstream(file, std::ios::binary) << dxfFile(
                block("C", circlesOfEveryRing()),
                reference("C", {}) +
                    reference("C", {.x = 40, .xScale = xScale, .yScale = std::abs(xScale), .rotation = rotation}));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
            for (const Device& device : kDevices) {
                SCOPED_TRACE(PvString(device.module).toUtf8());
                const Drawn alone = drawLayout(*drawing, modelLayoutId, false, 1, device.module);
                const Drawn shared = drawLayout(*drawing, modelLayoutId, true, 1, device.module);
                // The reference of its own scale records a definition of its own.
                const std::size_t scales = xScale == 2.0 ? 2 : 1;
                EXPECT_EQ(shared.definitions, device.placesRecordings ? scales : 0u);
                EXPECT_TRUE(bytesOf(*alone.picture) == bytesOf(*shared.picture))
                    << pixelsApart(*alone.picture, *shared.picture) << " pixels apart";
            }
        }
}

/// The shape file "gamma.shx", whose shape GAMMA runs four units north and two east, and the tables of its style and
/// of the linetype "GAMMAS": a dash, a gap and the shape turned 30 degrees at the gap's start, half a unit high.
std::string shapeLinetypeTables(const TemporaryFolder& folder)
{
    const std::vector<std::uint8_t> font = regularShapeFont({{1, "GAMMA", {0x01, 0x44, 0x20}}});
    folder.write("gamma.shx", std::string_view(reinterpret_cast<const char*>(font.data()), font.size()));
    return "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|2|GAMMAS|70|0|3|shapes|"
           "72|65|73|2|40|2|49|1|74|0|49|-1|74|4|75|1|340|30|46|0.5|50|30|44|0|45|0|0|ENDTAB|"
           "0|TABLE|2|STYLE|70|1|0|STYLE|5|30|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2||70|1|40|0|41|1|"
           "50|0|71|0|42|1|3|gamma.shx|4||0|ENDTAB|";
}

/// The shapes of a linetype face and read as the screen shows them, whichever way their block is turned or mirrored:
/// a reference whose placement turns or mirrors them draws its own, as drawn of its own, where it played the shapes of
/// its block's recording mirrored with it, and leaves the recording to the reference that neither turns nor mirrors it.
TEST(SharedBlocks, TheShapesOfALinetypeInATurnedOrMirroredReferenceAreThoseDrawnOfItsOwn)
{
    const TemporaryFolder folder;
    const std::string tables = shapeLinetypeTables(folder);
    const std::string shapes = line(0, 0, 12, 0, "0", 256, "GAMMAS") + line(0, 3, 8, 9, "0", 256, "GAMMAS") +
                               line(12, 12, 2, 14, "0", 256, "GAMMAS");
    ApplicationHost host;
    for (const double rotation : {0.0, 37.0, 200.0})
        for (const double xScale : {1.0, -1.0}) {
            SCOPED_TRACE(testing::Message() << "turned " << rotation << " degrees, x scaled by " << xScale);
            const std::filesystem::path file = folder.path() / "shapes.dxf";
            std::ofstream(file, std::ios::binary) << dxfFile(
                block("L", shapes),
                reference("L", {}) + reference("L", {.x = 40, .xScale = xScale, .rotation = rotation}), tables);
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
            for (const Device& device : kDevices) {
                SCOPED_TRACE(PvString(device.module).toUtf8());
                const Drawn alone = drawLayout(*drawing, modelLayoutId, false, 1, device.module);
                const Drawn shared = drawLayout(*drawing, modelLayoutId, true, 1, device.module);
                EXPECT_EQ(shared.definitions, device.placesRecordings ? 1u : 0u);
                EXPECT_TRUE(bytesOf(*alone.picture) == bytesOf(*shared.picture))
                    << pixelsApart(*alone.picture, *shared.picture) << " pixels apart";
            }
        }
}

/// Circles and arcs of a block nested three deep, turned, mirrored and scaled more along one axis than the other at
/// each depth, are ellipses. A block turned inside a reference that scales it unevenly is skewed, which no recording's
/// placement is: OpenGL, which places the ellipses that it cut, drew those of the block's axes skewed, where each such
/// reference now draws its own.
TEST(SharedBlocks, EllipsesOfCirclesInNestedUnevenlyScaledReferencesDrawAsTheyDoAlone)
{
    const std::string arcs =
        entity("ARC", "AcDbCircle",
               numbers({{10, 1}, {20, 0.5}, {30, 0}, {40, 2.2}}) + "100|AcDbArc|" + numbers({{50, 20}, {51, 250}})) +
        entity("ARC", "AcDbCircle",
               numbers({{10, -1}, {20, 1}, {30, 0}, {40, 4.5}}) + "100|AcDbArc|" + numbers({{50, 300}, {51, 100}}));
    const std::string leaf = block("L", circlesOfEveryRing() + arcs);
    const std::string middle =
        block("M", reference("L", {}) + reference("L", {.x = 30, .xScale = 2, .yScale = 0.7, .rotation = 37}) +
                       reference("L", {.y = 30, .xScale = -1.5, .yScale = 1, .rotation = 110}));
    const std::string outer = block("N", reference("M", {.xScale = 0.6, .yScale = 1.3, .rotation = 200}) +
                                             reference("M", {.x = 70, .xScale = -0.8, .yScale = 0.5, .rotation = 45}));
    const std::string placed = reference("N", {}) +
                               reference("N", {.x = 120, .xScale = 1.4, .yScale = -0.9, .rotation = 15}) +
                               reference("N", {.y = 100, .xScale = -1, .yScale = 1, .rotation = 290});
    const TemporaryFolder folder;
    ApplicationHost host;
    const std::filesystem::path file = folder.path() / "ellipses.dxf";
    std::ofstream(file, std::ios::binary) << dxfFile(leaf + middle + outer, placed);
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
    for (const PvChar* device : {u"WinOpenGL.pvd", u"WinGDI.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const Drawn alone = drawLayout(*drawing, modelLayoutId, false, 1, device);
        const Drawn shared = drawLayout(*drawing, modelLayoutId, true, 1, device);
        EXPECT_GT(shared.definitions, 0u);
        EXPECT_TRUE(bytesOf(*alone.picture) == bytesOf(*shared.picture))
            << pixelsApart(*alone.picture, *shared.picture) << " pixels apart";
    }
}

/// Text of every kind in a reference turned and mirrored draws where its block's recording is shared as where it draws
/// of its own. GDI rounds alike the vertices that lie on the boundary of two pixels, as those in the middle of a
/// picture fitted about a text do, which a block's recording composed with its placement puts some units in the last
/// place apart from where the reference puts them of its own; it starts the ring of a circle alike whichever way a
/// mirror turns its normal. OpenGL places recordings in floats, which round a pixel here and there otherwise; the
/// bitmap device records each reference of its own.
TEST(SharedBlocks, TextOfEveryKindInATurnedOrMirroredReferenceDrawsTheSamePixels)
{
    constexpr int kTurns = 8;
    const TemporaryFolder folder;
    writeShapeFont(folder);
    ApplicationHost host;
    for (const TextKind& kind : textKinds()) {
        for (int turn = 0; turn < kTurns; ++turn) {
            for (const double xScale : {1.0, -1.0}) {
                const Placement placement{.xScale = xScale, .rotation = 360.0 * turn / kTurns};
                const std::filesystem::path file = folder.path() / "text.dxf";
                std::ofstream(file, std::ios::binary) << dxfFile(
                    block("T", kind.blockEntities), reference("T", placement, "0", 256, kind.attribute), kind.styles);
                const PvDbDatabasePtr drawing = readDrawing(host, file);
                const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
                for (const Device& device : kDevices) {
                    SCOPED_TRACE(testing::Message()
                                 << kind.name << ", turned " << placement.rotation << " degrees"
                                 << (xScale < 0 ? ", mirrored" : "") << ", on " << PvString(device.module).toUtf8());
                    const Drawn alone = drawLayout(*drawing, modelLayoutId, false, 1, device.module);
                    const Drawn shared = drawLayout(*drawing, modelLayoutId, true, 1, device.module);
                    ASSERT_EQ(shared.definitions, device.placesRecordings ? 1u : 0u);
                    if (PvString(device.module) != u"WinOpenGL.pvd") {
                        EXPECT_TRUE(bytesOf(*alone.picture) == bytesOf(*shared.picture));
                        continue;
                    }
                    const PictureInk own = PictureInk::of(*alone.picture);
                    const PictureInk played = PictureInk::of(*shared.picture);
                    EXPECT_GE(own.shareNear(played), kLeastShareNear) << "what sharing left out";
                    EXPECT_GE(played.shareNear(own), kLeastShareNear) << "what sharing added";
                }
            }
        }
    }
}

/// Outline text a few pixels high in references turned every way, every other one mirrored: most of its glyphs are
/// narrower than a pixel, and leave the middle lines of the triangles that their font cut them into. A recording keeps
/// those triangles, so that a text drawn through the cache draws the same pixels as drawn at once, and the one
/// recording of a block that all its mirrored references share draws as each draws of its own, to a pixel here and
/// there where a middle line of a triangle runs half way between pixels.
TEST(SharedBlocks, SmallOutlineTextInTurnedAndMirroredReferencesDrawsAsItDoesAtOnce)
{
    constexpr int kColumns = 6;
    constexpr int kRows = 5;
    /// Of the ink of a picture.
    constexpr double kMostShareApart = 0.001;
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const double width : {1.0, 0.8}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        std::string references;
        for (int column = 0; column < kColumns; ++column)
            for (int row = 0; row < kRows; ++row)
                references += reference("T", {.x = column * 13.25,
                                              .y = row * 9.5,
                                              .xScale = (column + row) % 2 ? 1.0 : -1.0,
                                              .rotation = 15.0 * (column + 2 * row)});
        const std::filesystem::path file = folder.path() / "small.dxf";
        std::ofstream(file, std::ios::binary) << dxfFile(block("T", styledText(0.3, 0.2, "Agq8 Bow@%", width, 12)),
                                                         references, standardStyle("arial.ttf", width, 12));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
        const Drawn atOnce = drawLayout(*drawing, modelLayoutId, false, 1, u"WinGDI.pvd", false);
        const Drawn cached = drawLayout(*drawing, modelLayoutId, false, 1, u"WinGDI.pvd");
        const Drawn shared = drawLayout(*drawing, modelLayoutId, true, 1, u"WinGDI.pvd");
        ASSERT_EQ(shared.definitions, 1u) << "the references that mirror play the recording of the others mirrored";
        EXPECT_TRUE(bytesOf(*atOnce.picture) == bytesOf(*cached.picture));
        const PictureInk ink = PictureInk::of(*cached.picture);
        const auto inked = static_cast<double>(std::count(ink.pixels.begin(), ink.pixels.end(), true));
        EXPECT_LE(static_cast<double>(pixelsApart(*cached.picture, *shared.picture)), kMostShareApart * inked);
    }
}

/// Outline text about a pixel high, which a device that records it draws as the quad of its box, in references turned
/// every way and mirrored, and in a block of such a block turned again inside a third: the quad of a recording that
/// the references share is the box of the text as each reference lays it, as where each records its own.
TEST(SharedBlocks, TextTooSmallToTellApartInTurnedReferencesDrawsTheQuadOfItsOwnRecording)
{
    /// How far the picture reaches, so that a unit, and the text's height, is some two thirds of a pixel: the text's
    /// box is under four pixels up, however it turns.
    constexpr double kReach = 1200;
    const TemporaryFolder folder;
    ApplicationHost host;
    std::string references;
    for (int turn = 0; turn < 12; ++turn)
        references += reference("T", {.x = turn * 13.0, .xScale = turn % 2 ? -1.0 : 1.0, .rotation = 15.0 * turn});
    const std::string nested = block("T", styledText(0.3, 0.2, "Agq8 Bow@%")) +
                               block("TWICE", reference("T", {.rotation = 45}) + reference("T", {.x = 20})) +
                               block("THRICE", reference("TWICE", {.rotation = 45}) + reference("TWICE", {.y = 20}));
    references += reference("THRICE", {.y = 40}) + reference("THRICE", {.x = 60, .y = 40, .rotation = 45});
    const std::filesystem::path file = folder.path() / "tiny.dxf";
    std::ofstream(file, std::ios::binary)
        << dxfFile(nested, references + line(0, 0, kReach, kReach * 0.75), standardStyle("arial.ttf"));
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
    const Drawn cached = drawLayout(*drawing, modelLayoutId, false, 1, u"WinGDI.pvd");
    const Drawn shared = drawLayout(*drawing, modelLayoutId, true, 1, u"WinGDI.pvd");
    EXPECT_GE(shared.definitions, 3u);
    EXPECT_TRUE(bytesOf(*cached.picture) == bytesOf(*shared.picture))
        << pixelsApart(*cached.picture, *shared.picture) << " pixels apart";
}

} // namespace

/// A solid square, a square of lines at 45 degrees and a solid disc: the hatches that a block of symbols holds.
std::string hatches()
{
    const auto loopOf = [](std::initializer_list<std::pair<double, double>> corners) {
        std::string text = "92|2|72|0|73|1|93|" + std::to_string(corners.size()) + "|";
        for (const auto& [x, y] : corners)
            text += numbers({{10, x}, {20, y}});
        return text + "97|0|";
    };
    const std::string plane = numbers({{10, 0}, {20, 0}, {30, 0}, {210, 0}, {220, 0}, {230, 1}});
    const std::string solid =
        entity("HATCH", "AcDbHatch",
               plane + "2|SOLID|70|1|71|0|91|1|" + loopOf({{0, 0}, {4, 0}, {4, 3}, {0, 3}}) + "75|0|76|1|98|0|");
    const std::string lines =
        entity("HATCH", "AcDbHatch",
               plane + "2|USER|70|0|71|0|91|1|" + loopOf({{5, 0}, {9, 0}, {9, 3}, {5, 3}}) + "75|0|76|1|" +
                   numbers({{52, 0}, {41, 1}, {77, 0}, {78, 1}, {53, 45}, {43, 0}, {44, 0}, {45, -0.35}, {46, 0.35}}) +
                   "79|0|98|0|");
    const std::string disc =
        entity("HATCH", "AcDbHatch",
               plane + "2|SOLID|70|1|71|0|91|1|92|1|93|1|72|2|" +
                   numbers({{10, 2}, {20, 6}, {40, 1.5}, {50, 0}, {51, 360}}) + "73|1|97|0|75|0|76|1|98|0|");
    return solid + lines + disc;
}

/// Hatches cut their curves as finely as the world needs, which depends on the scale of the reference that places
/// them and not on where it lies: references of one scale share one recording of their block, turned and mirrored,
/// from a thousandth to a thousand times as large, in the model and in viewports of two zooms, and draw what each
/// draws of its own, to a pixel here and there.
TEST(SharedBlocks, HatchesInReferencesOfEveryScaleShareTheirBlockAndDrawAsEachDrawsAlone)
{
    constexpr double kScales[] = {1e-3, 1e-2, 0.1, 1, 10, 100, 1e3};
    /// Of the ink of a picture: GDI cuts a narrow face into triangles, and draws their middle lines, as its vertices
    /// lie, which a recording played placed puts some units in the last place apart from where a reference of its own
    /// puts them; OpenGL places recordings in floats.
    constexpr double kMostShareApart = 0.001;
    std::string references;
    double x = 0;
    for (const double scale : kScales) {
        for (const Placement& turned : {Placement{}, Placement{.rotation = 30}, Placement{.xScale = -1, .rotation = 90},
                                        Placement{.yScale = -1, .rotation = 200}}) {
            Placement placement = turned;
            placement.x = x;
            placement.xScale *= scale;
            placement.yScale *= scale;
            references += reference("H", placement);
            x += scale * 12;
        }
    }
    const std::string tables = "0|TABLE|2|LAYER|70|2|" + layer("0", 7) + layer("GREEN", 3) + "0|ENDTAB|";
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "hatches.dxf";
    std::ofstream(file, std::ios::binary) << dxfFile(block("H", hatches()), references, tables);
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    addViewports(*drawing);
    const PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
    for (const PvDbObjectId layoutId : {modelLayoutId, pvDbFindLayoutNamed(*drawing, u"Layout1")}) {
        for (const Device& device : kDevices) {
            SCOPED_TRACE(testing::Message() << layoutId.safeOpenObject<PvDbLayout>()->getLayoutName().toUtf8() << ", "
                                            << PvString(device.module).toUtf8());
            const Drawn alone = drawLayout(*drawing, layoutId, false, 1, device.module);
            const Drawn shared = drawLayout(*drawing, layoutId, true, 1, device.module);
            if (layoutId == modelLayoutId) {
                EXPECT_EQ(shared.definitions, device.placesRecordings ? std::size(kScales) : 0u)
                    << "a definition for each scale";
            }
            const PictureInk ink = PictureInk::of(*alone.picture);
            const auto inked = static_cast<double>(std::count(ink.pixels.begin(), ink.pixels.end(), true));
            EXPECT_LE(static_cast<double>(pixelsApart(*alone.picture, *shared.picture)), kMostShareApart * inked);
        }
    }
}
