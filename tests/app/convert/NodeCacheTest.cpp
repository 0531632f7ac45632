#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/traits/PvGiVisualStyle.h"
#include "kernel/gi/traits/PvGiVisualStyleTraits.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

namespace {

constexpr PixelSize kSize{400, 400};

/// As the devices draw alike. A pan also moves single-precision eye-space vertices by the difference, so that a few
/// pixels may round the other way.
constexpr double kLeastLikeness = 0.97;

struct Moves {
    PictureInk zoomed;
    PictureInk panned;
    PictureInk back;
    std::size_t recordedBeforePan = 0;
    std::size_t recordedAfterPans = 0;
};

enum class Drawn { Directly, ThroughTheCache, WithSharedBlocks };

/// The model of the drawing zoomed in, then panned, then panned back.
Moves movedPictures(PvDbDatabase& drawing, PvStringView deviceModule, Drawn drawn)
{
    ConversionOptions options;
    options.size = kSize;
    options.deviceModule = PvString(deviceModule);
    options.drawsThroughCache = drawn != Drawn::Directly;
    options.sharesBlocks = drawn == Drawn::WithSharedBlocks;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    LayoutPicture picture(drawing, options);
    picture.fit(kSize);
    picture.zoom(3.0);
    Moves moves;
    moves.zoomed = PictureInk::of(*picture.take());
    moves.recordedBeforePan = picture.cache() ? picture.cache()->recordingCount() : 0;
    picture.pan(90, -40);
    moves.panned = PictureInk::of(*picture.take());
    picture.pan(-90, 40);
    moves.back = PictureInk::of(*picture.take());
    moves.recordedAfterPans = picture.cache() ? picture.cache()->recordingCount() : 0;
    return moves;
}

/// Through the cache a pan plays what was recorded, moved, and the picture is the one drawn without it. Both devices
/// place what they recorded: nothing is recorded again.
TEST(NodeCache, APanPlaysWhatWasRecordedAndDrawsWhatTheDeviceDrawsWithoutTheCache)
{
    REQUIRE_REAL_DRAWINGS();
    const std::vector<std::filesystem::path> files = realDrawings("dxf/geometry", ".dxf");
    std::size_t moved = 0;
    for (const std::filesystem::path& file : files) {
        for (const PvStringView device : {WinOpenGLModule::kName, WinGDIModule::kName}) {
            SCOPED_TRACE(file.filename().string() + " on " + PvString(device).toUtf8());
            ApplicationHost host;
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            const Moves uncached = movedPictures(*drawing, device, Drawn::Directly);
            moved += uncached.zoomed.pixels != uncached.panned.pixels ? 1 : 0;
            for (const Drawn drawn : {Drawn::ThroughTheCache, Drawn::WithSharedBlocks}) {
                SCOPED_TRACE(drawn == Drawn::WithSharedBlocks ? "with shared blocks" : "");
                const Moves cached = movedPictures(*drawing, device, drawn);
                ASSERT_EQ(cached.panned.pixels.size(), uncached.panned.pixels.size());
                EXPECT_GE(cached.zoomed.likeness(uncached.zoomed), kLeastLikeness);
                EXPECT_GE(cached.panned.likeness(uncached.panned), kLeastLikeness);
                EXPECT_GE(cached.back.likeness(uncached.back), kLeastLikeness);
                EXPECT_EQ(cached.recordedAfterPans, cached.recordedBeforePan) << "nothing recorded again";
                EXPECT_EQ(cached.back.pixels, cached.zoomed.pixels) << "back where it was, it plays unmoved";
            }
        }
    }
    EXPECT_GT(moved, files.size()) << "most pans show another part of the drawing";
}

/// A layer that is turned off, frozen, thawed or given another colour between two pictures shows in the second as a
/// picture drawn afresh shows it: what lies on the layer, and the layer-0 graphics of a block that a reference on it
/// draws, whether that block's graphics are shared or not.
TEST(NodeCache, ALayerChangedBetweenPicturesDrawsAsItDoesAfresh)
{
    const std::string layers =
        "0|TABLE|2|LAYER|70|4|"
        "0|LAYER|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|0|70|0|62|7|6|CONTINUOUS|"
        "0|LAYER|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|RED|70|0|62|1|6|CONTINUOUS|"
        "0|LAYER|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|BLUE|70|0|62|5|6|"
        "CONTINUOUS|0|LAYER|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|FROZEN|70|1|62|3|6|CONTINUOUS|"
        "0|ENDTAB|";
    const auto entity = [](const std::string& kind, const std::string& layer, const std::string& groups) {
        return "0|" + kind + "|100|AcDbEntity|8|" + layer + "|100|" + groups;
    };
    const std::string leaf = entity("LINE", "0", "AcDbLine|10|0|20|0|30|0|11|4|21|0|31|0|") +
                             entity("CIRCLE", "0", "AcDbCircle|10|2|20|2|30|0|40|1.5|") +
                             entity("LINE", "BLUE", "AcDbLine|10|0|20|4|30|0|11|4|21|4|31|0|") +
                             entity("LINE", "FROZEN", "AcDbLine|10|0|20|5|30|0|11|4|21|1|31|0|");
    std::string entities = entity("LINE", "RED", "AcDbLine|10|-2|20|-2|30|0|11|30|21|-2|31|0|") +
                           entity("CIRCLE", "BLUE", "AcDbCircle|10|26|20|8|30|0|40|3|");
    // References on RED and BLUE in turn, whose layer-0 graphics take the reference's layer.
    for (int i = 0; i < 4; ++i) {
        std::string reference = insert("LEAF", Placement{.x = 6.0 * i});
        const std::string onLayer0 = "|8|0|";
        reference.replace(reference.find(onLayer0), onLayer0.size(), i % 2 ? "|8|RED|" : "|8|BLUE|");
        entities += reference;
    }
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("layers.dxf", dxfFile(block("LEAF", leaf), entities, layers));
    struct Change {
        const char* name;
        const char* layer;
        void (*apply)(PvDbLayerTableRecord& layer);
    };
    const Change changes[] = {
        {"turned off", "RED", [](PvDbLayerTableRecord& layer) { layer.setOff(true); }},
        {"frozen", "BLUE", [](PvDbLayerTableRecord& layer) { layer.setFrozen(true); }},
        {"thawed", "FROZEN", [](PvDbLayerTableRecord& layer) { layer.setFrozen(false); }},
        {"recoloured", "RED",
         [](PvDbLayerTableRecord& layer) {
             PvCmColor green;
             green.setColorIndex(3);
             layer.setColor(green);
         }},
    };
    for (const PvStringView device : {WinOpenGLModule::kName, WinGDIModule::kName}) {
        for (const bool sharesBlocks : {false, true}) {
            for (const Change& change : changes) {
                SCOPED_TRACE(PvString(device).toUtf8() + ", " + change.name + (sharesBlocks ? ", shared" : ""));
                ApplicationHost host;
                const PvDbDatabasePtr drawing = readDrawing(host, file);
                const auto options = [&](bool drawsThroughCache) {
                    ConversionOptions chosen;
                    chosen.size = kSize;
                    chosen.deviceModule = PvString(device);
                    chosen.drawsThroughCache = drawsThroughCache;
                    chosen.sharesBlocks = sharesBlocks && drawsThroughCache;
                    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), chosen);
                    return chosen;
                };
                LayoutPicture cached(*drawing, options(true));
                cached.fit(kSize);
                constexpr std::uint32_t kLayerColors[] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
                const auto colorCounts = [&](const PvGiRasterImage& picture) {
                    std::vector<std::size_t> counts;
                    for (const std::uint32_t color : kLayerColors)
                        counts.push_back(pixelsOfColor(picture, color));
                    return counts;
                };
                const PvSmartPtr<PvGiRasterImage> beforeChange = cached.take();
                const PictureInk before = PictureInk::of(*beforeChange);
                const std::vector<std::size_t> colorsBefore = colorCounts(*beforeChange);
                {
                    const auto table = drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>();
                    change.apply(*table->getAt(PvString::fromUtf8(change.layer))
                                      .safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write));
                }
                const PvSmartPtr<PvGiRasterImage> after = cached.take();
                LayoutPicture afresh(*drawing, options(false));
                afresh.fit(kSize);
                const PvSmartPtr<PvGiRasterImage> expected = afresh.take();
                // Through the cache as without it: a new colour shows in the colours alone.
                EXPECT_TRUE(PictureInk::of(*expected).pixels != before.pixels || colorCounts(*expected) != colorsBefore)
                    << "the change shows";
                EXPECT_GE(PictureInk::of(*after).likeness(PictureInk::of(*expected)), kLeastLikeness);
                for (const std::uint32_t color : kLayerColors)
                    EXPECT_NEAR(static_cast<double>(pixelsOfColor(*after, color)),
                                static_cast<double>(pixelsOfColor(*expected, color)),
                                0.05 * static_cast<double>(pixelsOfColor(*expected, color)) + 2)
                        << std::hex << color;
            }
        }
    }
}

/// A spline is sampled for the view that draws it, also where the device records what it draws to play it: through
/// the cache, and always on the OpenGL device. Zoomed in on the top of an arch a hundred units wide (a point above it
/// centres the view there), the picture of each road is that of the GDI device drawing it straight: sampled at a
/// thousandth of its size instead, its chords stray several pixels from the curve.
TEST(NodeCache, ASplineThatTheDeviceRecordsIsSampledForTheViewThatDrawsIt)
{
    constexpr double kZoom = 25;
    const std::string spline = "0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|70|8|71|3|72|8|73|4|74|0|"
                               "40|0|40|0|40|0|40|0|40|1|40|1|40|1|40|1|"
                               "10|0|20|0|30|0|10|0|20|100|30|0|10|100|20|100|30|0|10|100|20|0|30|0|"
                               "0|POINT|8|0|100|AcDbEntity|100|AcDbPoint|10|50|20|150|30|0|";
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("spline.dxf", dxfFile("", spline));
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    const auto zoomedIn = [&](PvStringView device, bool drawsThroughCache) {
        ConversionOptions options;
        options.size = kSize;
        options.deviceModule = PvString(device);
        options.drawsThroughCache = drawsThroughCache;
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        LayoutPicture picture(*drawing, options);
        picture.fit(kSize);
        picture.zoom(kZoom);
        return PictureInk::of(*picture.take());
    };
    const PictureInk straight = zoomedIn(WinGDIModule::kName, false);
    ASSERT_GT(std::count(straight.pixels.begin(), straight.pixels.end(), true), 0);
    for (const auto& [device, drawsThroughCache] :
         {std::pair(WinGDIModule::kName, true), {WinOpenGLModule::kName, false}, {WinOpenGLModule::kName, true}}) {
        SCOPED_TRACE(PvString(device).toUtf8() + (drawsThroughCache ? " through the cache" : " straight"));
        EXPECT_GE(zoomedIn(device, drawsThroughCache).likeness(straight), kLeastLikeness);
    }
}

struct Shared {
    PictureInk picture;
    std::size_t definitions = 0;
};

Shared drawnThroughCache(PvDbDatabase& drawing, bool sharesBlocks)
{
    ConversionOptions options;
    options.size = kSize;
    options.drawsThroughCache = true;
    options.sharesBlocks = sharesBlocks;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    LayoutPicture picture(drawing, options);
    picture.fit(kSize);
    Shared drawn{PictureInk::of(*picture.take())};
    drawn.definitions = picture.cache()->sharedDefinitionCount();
    return drawn;
}

/// References that draw their block with the same traits and scale play one recording of it, under their own
/// placements, and the picture is the one drawn with each reference recording its block itself.
TEST(NodeCache, ReferencesShareTheGraphicsOfTheirBlockAndDrawAsTheyDoAlone)
{
    REQUIRE_REAL_DRAWINGS();
    std::vector<std::filesystem::path> files = realDrawings("dxf/geometry", ".dxf");
    for (const std::filesystem::path& file : realDrawings("dxf/annotated", ".dxf"))
        files.push_back(file);
    std::size_t sharing = 0;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        const Shared alone = drawnThroughCache(*drawing, false);
        const Shared shared = drawnThroughCache(*drawing, true);
        EXPECT_EQ(alone.definitions, 0u);
        EXPECT_GE(shared.picture.likeness(alone.picture), kLeastLikeness);
        sharing += shared.definitions != 0 ? 1 : 0;
    }
    EXPECT_GE(sharing, 5u) << "drawings with blocks";
}

/// A floor plan drawn through the cache in its model layout on a device, which the picture keeps.
struct FloorPlan {
    explicit FloorPlan(PvStringView deviceModule = WinOpenGLModule::kName)
        : options([&] {
              ConversionOptions cached;
              cached.size = kSize;
              cached.drawsThroughCache = true;
              cached.deviceModule = PvString(deviceModule);
              prepareLayoutForExport(*drawing, modelLayoutId, cached);
              return cached;
          }())
    {}

    PictureInk take() { return PictureInk::of(*picture.take()); }

    ApplicationHost host;
    PvDbDatabasePtr drawing = readDrawing(host, realDrawingsFolder() / "dxf/annotated/floorplan.dxf");
    PvDbObjectId modelLayoutId = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
    PvDbObjectId paperLayoutId = pvDbGetLayoutIdOfBlock(drawing->getPaperSpaceId());
    ConversionOptions options;
    LayoutPicture picture{*drawing, options};
    PvGsBaseModel& model = *picture.cache();
};

/// Curves far larger than the saved view, ten units high about (5, 3.5), each of which crosses it: an arc of a
/// radius of 100,000 whose 8,000 units take few enough patterns of a linetype of dashes 0.75 and gaps 0.25 long to be
/// dashed, a dashed circle of a radius of 100 million which takes too many and is drawn solid, and a spline 8,000
/// units across. The bounded numbers of chords that their own sampling takes stray from them by several pixels.
std::string farCurvesAcrossTheSavedView()
{
    const std::string linetype = "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|"
                                 "2|DASHED|70|0|3|__ __|72|65|73|2|40|1|49|0.75|74|0|49|-0.25|74|0|0|ENDTAB|";
    const std::string view = "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|"
                             "2|*ACTIVE|70|0|10|0|20|0|11|1|21|1|12|5|22|3.5|16|0|26|0|36|1|17|0|27|0|37|0|"
                             "40|10|41|1|42|50|0|ENDTAB|";
    const std::string arc = groups(0, "ARC", 8, 0, 6, "DASHED", 100, "AcDbEntity", 100, "AcDbCircle", 10, 5, 20,
                                   3.5 - 1e5, 30, 0, 40, 1e5, 100, "AcDbArc", 50, 87.1, 51, 91.7);
    const std::string circle = groups(0, "CIRCLE", 8, 0, 6, "DASHED", 100, "AcDbEntity", 100, "AcDbCircle", 10, 3, 20,
                                      3.5 + 1e8, 30, 0, 40, 1e8);
    // Quadratic, through the middle of its two middle control points, level there.
    const std::string spline =
        groups(0, "SPLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbSpline", 70, 8, 71, 2, 72, 7, 73, 4, 74, 0, 40, 0, 40, 0,
               40, 0, 40, 1, 40, 2, 40, 2, 40, 2, 10, -3995, 20, -156.5, 30, 0, 10, 5 - 8000.0 / 6, 20, 6, 30, 0, 10,
               5 + 8000.0 / 6, 20, 6, 30, 0, 10, 4005, 20, -156.5, 30, 0);
    return dxfFile("", arc + circle + spline, linetype + view);
}

/// What a recording samples only where the view as it stands shows it is recorded again for a view that has moved:
/// through the cache, a pan along curves far larger than the view draws them where they lie, as drawn without it.
TEST(NodeCache, APanAlongCurvesFarLargerThanTheViewDrawsThemWhereTheyLie)
{
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("far.dxf", farCurvesAcrossTheSavedView());
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    const auto panned = [&](PvStringView device, bool drawsThroughCache) {
        ConversionOptions options;
        options.size = kSize;
        options.area = ExportArea::LastSavedView;
        options.deviceModule = PvString(device);
        options.drawsThroughCache = drawsThroughCache;
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        LayoutPicture picture(*drawing, options);
        picture.fit(kSize);
        std::vector<PictureInk> pictures{PictureInk::of(*picture.take())};
        // 500 units along them and back, and as far the other way: the chords that the first view left coarse, where
        // it did not show them, stray by up to 20 pixels there.
        for (const double right : {-20'000.0, 20'000.0, 20'000.0}) {
            picture.pan(right, 0);
            pictures.push_back(PictureInk::of(*picture.take()));
        }
        return pictures;
    };
    for (const PvStringView device : {WinOpenGLModule::kName, WinGDIModule::kName}) {
        const std::vector<PictureInk> straight = panned(device, false);
        const std::vector<PictureInk> cached = panned(device, true);
        for (std::size_t move = 0; move < straight.size(); ++move) {
            SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << ", after " << move << " pans");
            ASSERT_GT(std::count(straight[move].pixels.begin(), straight[move].pixels.end(), true), 0);
            EXPECT_GE(cached[move].likeness(straight[move]), kLeastLikeness);
        }
    }
}

/// A block of the spline 8,000 units across of the drawing above, whose top lies at (5, 6), and of one a twentieth of a
/// pixel across, under references that move, turn and mirror it about the saved view, ten units high about (5, 5.9),
/// and one that places the large one wholly beyond it.
std::string farSplinesInReferences()
{
    const std::string view = "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|"
                             "2|*ACTIVE|70|0|10|0|20|0|11|1|21|1|12|5|22|5.9|16|0|26|0|36|1|17|0|27|0|37|0|"
                             "40|10|41|1|42|50|0|ENDTAB|";
    const std::string large =
        groups(0, "SPLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbSpline", 70, 8, 71, 2, 72, 7, 73, 4, 74, 0, 40, 0, 40, 0,
               40, 0, 40, 1, 40, 2, 40, 2, 40, 2, 10, -3995, 20, -156.5, 30, 0, 10, 5 - 8000.0 / 6, 20, 6, 30, 0, 10,
               5 + 8000.0 / 6, 20, 6, 30, 0, 10, 4005, 20, -156.5, 30, 0);
    const std::string small = groups(0, "SPLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbSpline", 70, 8, 71, 2, 72, 6, 73,
                                     3, 74, 0, 40, 0, 40, 0, 40, 0, 40, 1, 40, 1, 40, 1, 10, 5.2, 20, 5.7, 30, 0, 10,
                                     5.2005, 20, 5.701, 30, 0, 10, 5.201, 20, 5.7, 30, 0);
    std::string references;
    for (const Placement& placement : {Placement{}, Placement{.x = 1, .y = -1, .rotation = 4},
                                       Placement{.x = 9.5, .y = 6.5, .xScale = -1, .rotation = 181},
                                       Placement{.y = 2, .yScale = -1, .rotation = -3}, Placement{.y = 600}})
        references += insert("SPLINES", placement);
    return dxfFile(block("SPLINES", large + small), references, view);
}

/// A zoom by a factor, then a pan by pixels to the right and up; a move of none is not made.
struct ViewMove {
    double zoom = 1.0;
    double right = 0.0;
    double up = 0.0;
    /// The view leaves shells of the scene less than four pixels across or up. A GDI recording plays a run of them as
    /// one quad of its box, whose pixels differ from theirs only within reach of their ink: there GDI's pictures are
    /// held alike ink by ink, not pixel by pixel.
    bool showsShellsUnderFourPixels = false;
};

/// The pictures of the drawing's saved view, and of it after each move in turn.
std::vector<PictureInk> picturesOfSavedView(PvDbDatabase& drawing, PvStringView device, Drawn drawn,
                                            std::span<const ViewMove> moves, bool removesHiddenLines)
{
    ConversionOptions options;
    options.size = kSize;
    options.removeHiddenLines = removesHiddenLines;
    options.area = ExportArea::LastSavedView;
    options.deviceModule = PvString(device);
    options.drawsThroughCache = drawn != Drawn::Directly;
    options.sharesBlocks = drawn == Drawn::WithSharedBlocks;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    LayoutPicture picture(drawing, options);
    picture.fit(kSize);
    std::vector<PictureInk> pictures{PictureInk::of(*picture.take())};
    for (const ViewMove& move : moves) {
        if (move.zoom != 1.0)
            picture.zoom(move.zoom);
        if (move.right != 0.0 || move.up != 0.0)
            picture.pan(move.right, move.up);
        pictures.push_back(PictureInk::of(*picture.take()));
    }
    return pictures;
}

/// Expects every device to draw the saved view, and the first `checkedMoves` of `moves` after it, through the cache,
/// with shared blocks and without, in the pixels that it draws without the cache. Unless hidden lines are removed, as
/// a layout asks by default, the view is drawn as it was saved.
void expectCachedPicturesAsDrawnDirectly(PvDbDatabase& drawing, std::span<const ViewMove> moves,
                                         std::size_t checkedMoves, const char* what, bool removesHiddenLines = true)
{
    for (const PvStringView device : {WinOpenGLModule::kName, WinGDIModule::kName, BitmapModule::kName}) {
        const std::vector<PictureInk> straight =
            picturesOfSavedView(drawing, device, Drawn::Directly, moves, removesHiddenLines);
        for (const Drawn drawn : {Drawn::ThroughTheCache, Drawn::WithSharedBlocks}) {
            const std::vector<PictureInk> cached =
                picturesOfSavedView(drawing, device, drawn, moves, removesHiddenLines);
            for (std::size_t move = 0; move <= std::min(checkedMoves, moves.size()); ++move) {
                SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << what << ", after " << move << " moves"
                                                << (drawn == Drawn::WithSharedBlocks ? ", with shared blocks" : ""));
                ASSERT_GT(std::count(straight[move].pixels.begin(), straight[move].pixels.end(), true), 0);
                if (device == WinGDIModule::kName && move > 0 && moves[move - 1].showsShellsUnderFourPixels) {
                    EXPECT_EQ(cached[move].shareNear(straight[move]), 1.0) << "ink through the cache far from any";
                    EXPECT_EQ(straight[move].shareNear(cached[move]), 1.0) << "ink far from any through the cache";
                    continue;
                }
                std::size_t unlike = 0;
                for (std::size_t pixel = 0; pixel < cached[move].pixels.size(); ++pixel)
                    unlike += cached[move].pixels[pixel] != straight[move].pixels[pixel] ? 1 : 0;
                EXPECT_EQ(unlike, 0u) << "pixels unlike";
            }
        }
    }
}

/// References to the block: one placed as it is, one mirrored and turned, one scaled unlike on its axes and turned, and
/// one mirrored on both axes, scaled unlike and turned.
std::string referencesPlacedFourWays(const std::string& name)
{
    std::string references;
    for (const Placement& placement : {Placement{}, Placement{.x = 40, .xScale = -1, .rotation = 30},
                                       Placement{.y = -40, .xScale = 1.5, .yScale = 0.6, .rotation = -70},
                                       Placement{.x = 60, .y = -40, .xScale = -0.7, .yScale = -1.3, .rotation = 190}})
        references += insert(name, placement);
    return references;
}

/// Through the cache, far splines in references, shared or not, draw the pixels that they draw without it, at the
/// saved view, zoomed in on it, panned and zoomed out, on every device: each recording was sampled for the view that
/// plays it, which samples nothing again.
TEST(NodeCache, FarSplinesInReferencesDrawThePixelsThatTheyDrawWithoutTheCache)
{
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("splines.dxf", farSplinesInReferences());
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    constexpr ViewMove kMoves[] = {{.zoom = 8.0}, {.right = 150.0}, {.zoom = 1.0 / 64}};
    expectCachedPicturesAsDrawnDirectly(*drawing, kMoves, std::size(kMoves), "");
}

/// A block of a circle, an arc and an ellipse each thousands of units across, which cross the saved view, ten units
/// high about (5, 5.9), under references that move, turn and mirror it about that view and scale it unlike on its
/// axes.
std::string farCirclesInReferences()
{
    const std::string view = "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|"
                             "2|*ACTIVE|70|0|10|0|20|0|11|1|21|1|12|5|22|5.9|16|0|26|0|36|1|17|0|27|0|37|0|"
                             "40|10|41|1|42|50|0|ENDTAB|";
    const std::string curves =
        groups(0, "CIRCLE", 8, 0, 100, "AcDbEntity", 100, "AcDbCircle", 10, 5, 20, -3000, 30, 0, 40, 3006) +
        groups(0, "ARC", 8, 0, 100, "AcDbEntity", 100, "AcDbCircle", 10, 5000, 20, 5, 30, 0, 40, 4995, 100, "AcDbArc",
               50, 170, 51, 190) +
        groups(0, "ELLIPSE", 8, 0, 100, "AcDbEntity", 100, "AcDbEllipse", 10, 6, 20, 4000, 30, 0, 11, 0, 21, -3996, 31,
               0, 40, 0.5, 41, 0, 42, kPvTwoPi);
    std::string references;
    for (const Placement& placement : {Placement{}, Placement{.x = 1, .y = -1, .rotation = 4},
                                       Placement{.x = 9.5, .y = 6.5, .xScale = -1, .rotation = 181},
                                       Placement{.y = 2, .xScale = 1.1, .yScale = 0.9, .rotation = -3}})
        references += insert("CIRCLES", placement);
    return dxfFile(block("CIRCLES", curves), references, view);
}

/// Through the cache, circles, arcs and ellipses far larger than the view in references, shared or not, draw the pixels
/// that they draw without it, at the saved view, zoomed in on it far, panned and zoomed out: an OpenGL recording keeps
/// them as their samples, cut finely where the view that records them shows them, and a play samples nothing again.
TEST(NodeCache, FarCirclesInReferencesDrawThePixelsThatTheyDrawWithoutTheCache)
{
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("circles.dxf", farCirclesInReferences());
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    constexpr ViewMove kMoves[] = {{.zoom = 64.0}, {.right = 150.0}, {.zoom = 1.0 / 4096}};
    expectCachedPicturesAsDrawnDirectly(*drawing, kMoves, std::size(kMoves), "");
}

/// Curves with thickness, of each kind, and polylines whose bulged segments are wide, thick or both, in a block under
/// references that place it as it is, mirror and turn it, and scale it unlike on its axes; `tables` hold its view.
std::string thickCurvesInReferences(const std::string& tables)
{
    const auto vertex = [](double x, double y, double bulge) {
        return groups(0, "VERTEX", 8, 0, 100, "AcDbEntity", 100, "AcDbVertex", 100, "AcDb2dVertex", 10, x, 20, y, 30, 0,
                      42, bulge);
    };
    const std::string curves =
        groups(0, "CIRCLE", 8, 0, 100, "AcDbEntity", 39, 3, 100, "AcDbCircle", 10, 0, 20, 0, 30, 0, 40, 4) +
        groups(0, "ARC", 8, 0, 100, "AcDbEntity", 39, 3, 100, "AcDbCircle", 10, 10, 20, 0, 30, 0, 40, 3, 100, "AcDbArc",
               50, 20, 51, 250) +
        groups(0, "LWPOLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbPolyline", 90, 4, 70, 1, 43, 0.4, 39, 3, 10, 0, 20,
               10, 42, 0.7, 10, 6, 20, 10, 42, -0.4, 10, 6, 20, 15, 42, 1, 10, 0, 20, 15) +
        groups(0, "LWPOLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbPolyline", 90, 3, 70, 0, 39, 3, 10, 10, 20, 10, 42,
               0.9, 10, 16, 20, 10, 42, 0.3, 10, 16, 20, 16) +
        groups(0, "LWPOLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDbPolyline", 90, 2, 70, 0, 43, 0.8, 10, 10, 20, -8, 42,
               0.6, 10, 16, 20, -8) +
        groups(0, "POLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDb2dPolyline", 66, 1, 10, 0, 20, 0, 30, 0, 39, 3, 70, 1,
               40, 0.3, 41, 0.6) +
        vertex(20, 10, 0.8) + vertex(26, 10, -1.2) + vertex(23, 16, 0.5) + groups(0, "SEQEND", 8, 0);
    return dxfFile(block("CURVES", curves), referencesPlacedFourWays("CURVES"), tables);
}

/// The active viewport looking at (25, -10) from an odd direction, as high as `height`, in perspective or not, drawn
/// in the render mode given.
std::string viewFromAskew(double height, bool perspective, PvGiRenderMode mode = PvGiRenderMode::Optimized2d)
{
    return groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100,
                  "AcDbViewportTableRecord", 2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 0, 22, 0, 16, 0.7, 26,
                  -1.3, 36, 0.9, 17, 25, 27, -10, 37, 0, 40, height, 41, 1, 42, 35, 71, perspective ? 1 : 0, 281,
                  static_cast<int>(mode), 0, "ENDTAB");
}

/// The sides of a thickness and the cells of a wide arc stand where the curve is cut: through the cache, shared or
/// not, they stand where they stand without it, on every device, in views from askew, parallel and in perspective, at
/// the saved view, zoomed in, out and panned: with hidden lines removed, as a layout asks by default, in two dimensions
/// and shaded with edges, as the view was saved. The cache cut them at the step of the deviation, a draw without it at
/// the deviation itself, and each side stood up to a pixel or two away; in perspective OpenGL's depths hung on how the
/// scene's box was measured, which the cache measures otherwise. Zoomed out to a half and to six tenths of the saved
/// view, the eye stands just before the scene: a box measured in the eye and placed in the world as a whole reached
/// past it, in one way through the cache and in another without it, and one of the two drew the edges that hidden lines
/// hide.
TEST(NodeCache, ThickAndWideCurvesInViewsFromAskewDrawThePixelsThatTheyDrawWithoutTheCache)
{
    struct Drawing {
        PvGiRenderMode saved;
        bool removesHiddenLines;
        const char* name;
    };
    constexpr Drawing kDrawings[] = {{PvGiRenderMode::Optimized2d, true, ", hidden lines removed"},
                                     {PvGiRenderMode::Optimized2d, false, ", in two dimensions"},
                                     {PvGiRenderMode::GouraudShadedWithWireframe, false, ", shaded with edges"}};
    for (const auto& [height, perspective] : {std::pair{30.0, false}, {40.0, true}}) {
        for (const Drawing& drawn : kDrawings) {
            const TemporaryFolder folder;
            const std::filesystem::path file =
                folder.write("thick.dxf", thickCurvesInReferences(viewFromAskew(height, perspective, drawn.saved)));
            ApplicationHost host;
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            constexpr ViewMove kMoves[] = {{.zoom = 1.5},
                                           {.zoom = 1.0 / 3, .showsShellsUnderFourPixels = true},
                                           {.zoom = 1.2, .showsShellsUnderFourPixels = true},
                                           {.zoom = 0.625, .showsShellsUnderFourPixels = true},
                                           {.right = 90.0, .up = -40.0, .showsShellsUnderFourPixels = true}};
            const std::string what = std::string(perspective ? ", in perspective" : "") + drawn.name;
            expectCachedPicturesAsDrawnDirectly(*drawing, kMoves, std::size(kMoves), what.c_str(),
                                                drawn.removesHiddenLines);
        }
    }
}

/// Zoomed from an eighth of the saved view to eight times it, step by step, thick and wide curves seen from askew draw
/// through the cache what they draw without it on every device. Zoomed out, the cells of a wide arc and other shells
/// show less than four pixels across or up, and GDI plays a run of them as the quad of its box.
TEST(NodeCache, ThickAndWideCurvesDrawAsWithoutTheCacheAtZoomsFromAnEighthToEight)
{
    struct Zoom {
        double ofSavedView;
        /// At eight times the middle of the view is empty: a view's height up shows the curves.
        double up = 0.0;
    };
    constexpr Zoom kZooms[] = {{1.0 / 8}, {1.0 / 4}, {3.0 / 8}, {1.0 / 2}, {2.0}, {4.0}, {8.0, 400.0}};
    std::vector<ViewMove> moves;
    double zoomed = 1.0;
    for (const Zoom& zoom : kZooms) {
        moves.push_back(
            {.zoom = zoom.ofSavedView / zoomed, .up = zoom.up, .showsShellsUnderFourPixels = zoom.ofSavedView < 1.0});
        zoomed = zoom.ofSavedView;
    }
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.write("thick.dxf", thickCurvesInReferences(viewFromAskew(30, false)));
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    expectCachedPicturesAsDrawnDirectly(*drawing, moves, moves.size(), "");
}

/// Thin curves of each kind, a thin ellipse askew to the axes among them, and a polyline with thickness whose width
/// varies from vertex to vertex along bulged segments, in a block under references that place it as it is, mirror and
/// turn it, and scale it unlike on its axes, and under a reference to a block of two such references; `tables` hold its
/// view.
std::string thinCurvesInReferences(const std::string& tables)
{
    const auto vertex = [](double x, double y, double bulge, double startWidth, double endWidth) {
        return groups(0, "VERTEX", 8, 0, 100, "AcDbEntity", 100, "AcDbVertex", 100, "AcDb2dVertex", 10, x, 20, y, 30, 0,
                      40, startWidth, 41, endWidth, 42, bulge);
    };
    const std::string curves =
        groups(0, "ELLIPSE", 8, 0, 100, "AcDbEntity", 100, "AcDbEllipse", 10, 0, 20, 0, 30, 0, 11, 6, 21, 2, 31, 0, 40,
               0.35, 41, 0, 42, kPvTwoPi) +
        groups(0, "ELLIPSE", 8, 0, 100, "AcDbEntity", 100, "AcDbEllipse", 10, 10, 20, 3, 30, 0, 11, 1, 21, -4, 31, 0,
               40, 0.6, 41, 0.5, 42, 4.0) +
        groups(0, "CIRCLE", 8, 0, 100, "AcDbEntity", 100, "AcDbCircle", 10, 4, 20, 8, 30, 0, 40, 3) +
        groups(0, "ARC", 8, 0, 100, "AcDbEntity", 100, "AcDbCircle", 10, 12, 20, 10, 30, 0, 40, 2.5, 100, "AcDbArc", 50,
               30, 51, 290) +
        groups(0, "POLYLINE", 8, 0, 100, "AcDbEntity", 100, "AcDb2dPolyline", 66, 1, 10, 0, 20, 0, 30, 0, 39, 3, 70,
               0) +
        vertex(0, 0, 0.6, 0.2, 1.5) + vertex(8, 2, -0.8, 1.5, 0.1) + vertex(14, 9, 0.3, 0.1, 0.9) +
        vertex(6, 14, 0, 0.9, 0.3) + groups(0, "SEQEND", 8, 0);
    const std::string pair = insert("CURVES", Placement{.x = 3, .xScale = 0.4, .yScale = 1.7, .rotation = 17}) +
                             insert("CURVES", Placement{.y = 5, .xScale = -2, .yScale = 0.5, .rotation = 101});
    std::string references = insert("PAIR", Placement{.x = 20, .y = 30, .xScale = 1.3, .yScale = 0.8, .rotation = 8});
    for (const Placement& placement : {Placement{}, Placement{.x = 40, .xScale = -1, .rotation = 30},
                                       Placement{.y = -40, .xScale = 1.5, .yScale = 0.6, .rotation = -70},
                                       Placement{.x = 60, .y = -40, .xScale = -0.7, .yScale = -1.3, .rotation = 190}})
        references += insert("CURVES", placement);
    return dxfFile(block("CURVES", curves) + block("PAIR", pair), references, tables);
}

/// The active viewport looking straight down at (25, -10), as high as `height`.
std::string viewFromAbove(double height)
{
    return groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100,
                  "AcDbViewportTableRecord", 2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 25, 22, -10, 16, 0,
                  26, 0, 36, 1, 17, 0, 27, 0, 37, 0, 40, height, 41, 1, 42, 50, 71, 0, 0, "ENDTAB");
}

/// Through the cache, shared or not, thin curves and the sides of a thick polyline stand where they stand without it,
/// on every device, from above and from askew, zoomed out until the drawing is less than a pixel, in
/// again, in by steps that are no powers of two, panned: a recording cuts them at the deviation of the view that
/// records it and holds for views of that deviation, and where a curve's own sampling strays too far it halves the
/// chords as a draw without the cache does. The cache cut them at the power of two below, for a range of zooms, and
/// left an ellipse askew to its axes, as a turn or a scale unlike on the axes makes one, as coarse as its own sampling.
TEST(NodeCache, ThinCurvesInReferencesDrawThePixelsThatTheyDrawWithoutTheCacheAtEveryZoom)
{
    constexpr ViewMove kMoves[] = {{.zoom = 1.0 / 300}, {.zoom = 300.0}, {.zoom = 1.0 / 7},          {.zoom = 1.7},
                                   {.zoom = 2.9},       {.zoom = 1.9},   {.right = 70.0, .up = 30.0}};
    for (const auto& [tables, what] :
         {std::pair{viewFromAbove(110), ", from above"}, {viewFromAskew(40, false), ", from askew"}}) {
        const TemporaryFolder folder;
        const std::filesystem::path file = folder.write("thin.dxf", thinCurvesInReferences(tables));
        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        expectCachedPicturesAsDrawnDirectly(*drawing, kMoves, std::size(kMoves), what);
    }
}

/// A second picture of an unchanged view draws as the first, also after a pan and back: through what the first
/// recorded, or, on the software device, which makes no metafiles, drawn again with nothing recorded.
TEST(NodeCache, ASecondPictureOfTheSameViewDrawsAsTheFirst)
{
    REQUIRE_REAL_DRAWINGS();
    for (const PvStringView device : {BitmapModule::kName, WinOpenGLModule::kName, WinGDIModule::kName}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        FloorPlan plan(device);
        plan.picture.fit(kSize);
        const PictureInk first = plan.take();
        const std::size_t recorded = plan.model.recordingCount();
        EXPECT_EQ(recorded > 0, device != BitmapModule::kName);
        ASSERT_GT(std::count(first.pixels.begin(), first.pixels.end(), true), 0);
        EXPECT_EQ(plan.take().pixels, first.pixels);
        plan.picture.pan(90, -40);
        EXPECT_NE(plan.take().pixels, first.pixels) << "another part of the plan";
        plan.picture.pan(-90, 40);
        EXPECT_EQ(plan.take().pixels, first.pixels);
        EXPECT_EQ(plan.model.recordingCount(), recorded) << "nothing recorded again";
    }
}

/// On the screen the GDI device removes the hidden lines of a drawing in depth itself, once the view is drawn, so
/// that it records nothing: through the cache, a second picture, and one panned away and back, draw as the first.
TEST(NodeCache, ThePreviewOfADrawingInDepthDrawsItsHiddenLinesAgainThroughTheCache)
{
    REQUIRE_REAL_DRAWINGS();
    {
        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, realDrawingsFolder() / "dxf/geometry/threeDFaces.dxf");
        const auto preview = [&](bool drawsThroughCache) {
            ConversionOptions options;
            options.size = kSize;
            options.deviceModule = PvString(WinGDIModule::kName);
            options.drawsThroughCache = drawsThroughCache;
            prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
            return std::make_unique<LayoutPicture>(*drawing, options, PictureUse::Screen);
        };
        const std::unique_ptr<LayoutPicture> uncached = preview(false);
        uncached->fit(kSize);
        const PictureInk direct = PictureInk::of(*uncached->take());
        ASSERT_GT(std::count(direct.pixels.begin(), direct.pixels.end(), true), 0);

        const std::unique_ptr<LayoutPicture> cached = preview(true);
        cached->fit(kSize);
        const PictureInk first = PictureInk::of(*cached->take());
        EXPECT_EQ(first.pixels, direct.pixels);
        EXPECT_EQ(PictureInk::of(*cached->take()).pixels, first.pixels);
        cached->pan(90, -40);
        cached->take();
        cached->pan(-90, 40);
        EXPECT_EQ(PictureInk::of(*cached->take()).pixels, first.pixels);
    }
}

/// Between layouts whose linetypes do not scale by paper space the model keeps what its views recorded, for a view
/// that draws again as before to take over; else everything records again. The OpenGL device records under each
/// view's number, which another layout's views do not share, and takes over none.
TEST(NodeCache, ASwitchOfLayoutsKeepsWhatWasRecordedUnlessLinetypesScaleByPaperSpace)
{
    REQUIRE_REAL_DRAWINGS();
    FloorPlan plan(WinOpenGLModule::kName);
    plan.picture.fit(kSize);
    const PictureInk first = plan.take();
    const std::size_t recorded = plan.model.recordingCount();
    ASSERT_GT(recorded, 0u);
    const PvGiIndirectEntityAccessor& accessor = plan.model.indirectEntityAccessor();
    ASSERT_TRUE(plan.paperLayoutId.openObject<PvDbLayout>(PvDbOpenMode::Read)->getPSLTSCALE()) << "as in the file";

    EXPECT_FALSE(plan.model.onLayoutSwitched(plan.paperLayoutId.stub(), accessor));
    EXPECT_EQ(plan.model.keptMetafileCount(), 0u);
    EXPECT_EQ(plan.take().pixels, first.pixels);
    EXPECT_EQ(plan.model.recordingCount(), 2 * recorded) << "all recorded again";
    plan.model.finishLayoutSwitch(plan.paperLayoutId.stub(), accessor);

    plan.paperLayoutId.openObject<PvDbLayout>(PvDbOpenMode::Write)->setPSLTSCALE(false);
    for (const PvDbObjectId layoutId : {plan.paperLayoutId, plan.modelLayoutId}) {
        SCOPED_TRACE(layoutId == plan.paperLayoutId ? "to the paper layout" : "and back");
        const std::size_t before = plan.model.recordingCount();
        EXPECT_TRUE(plan.model.onLayoutSwitched(layoutId.stub(), accessor));
        EXPECT_GT(plan.model.keptMetafileCount(), 0u);
        EXPECT_EQ(plan.model.reusedMetafileCount(), 0u);
        EXPECT_TRUE(plan.model.viewsInUse().empty()) << "the views are as if never drawn";
        EXPECT_EQ(plan.take().pixels, first.pixels);
        EXPECT_EQ(plan.model.reusedMetafileCount(), 0u);
        EXPECT_EQ(plan.model.recordingCount() - before, recorded);
        plan.model.finishLayoutSwitch(layoutId.stub(), accessor);
        EXPECT_EQ(plan.model.keptMetafileCount(), 0u);
        EXPECT_EQ(plan.model.reusedMetafileCount(), 0u);
    }
    EXPECT_FALSE(plan.model.onLayoutSwitched(nullptr, accessor)) << "no layout: everything records again";
}

/// The model's visual style is one of the drawing's, or one given as such, until it is released.
TEST(NodeCache, TheModelTakesAVisualStyleOfTheDrawingByIdOrAsGiven)
{
    REQUIRE_REAL_DRAWINGS();
    FloorPlan plan;
    PvGiVisualStyle style;
    EXPECT_FALSE(plan.model.visualStyle(style)) << "none at first";
    plan.model.setVisualStyle(PvGiVisualStyle::builtIn(2));
    EXPECT_FALSE(plan.model.visualStyle(style)) << "nothing to store it in";

    const auto dictionary = plan.drawing->getVisualStyleDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Read);
    ASSERT_TRUE(dictionary);
    int taken = 0;
    for (const PvDbDictionary::Entry& entry : dictionary->entries()) {
        const auto object = entry.id.openObject<PvDbVisualStyle>(PvDbOpenMode::Read);
        if (!object)
            continue;
        SCOPED_TRACE(entry.name.toUtf8());
        PvGiVisualStyleTraits reported;
        object->setAttributes(&reported);
        ASSERT_NE(reported.visualStyleData, nullptr);
        plan.model.setVisualStyle(entry.id.stub());
        EXPECT_EQ(plan.model.visualStyleId(), entry.id.stub());
        ASSERT_TRUE(plan.model.visualStyle(style));
        EXPECT_TRUE(style == *reported.visualStyleData);
        ++taken;
    }
    EXPECT_GE(taken, 2);

    const PvGiVisualStyle& given = PvGiVisualStyle::builtIn(2);
    plan.model.setVisualStyle(given);
    ASSERT_TRUE(plan.model.visualStyle(style));
    EXPECT_TRUE(style == given);
    EXPECT_EQ(plan.model.visualStyleId(), nullptr) << "a style of no drawable";

    plan.model.setVisualStyle(static_cast<PvDbStub*>(nullptr));
    EXPECT_FALSE(plan.model.visualStyle(style));
    EXPECT_EQ(plan.model.visualStyleId(), nullptr);
}

/// A line of a lineweight of a millimetre through the cache, zoomed in and out from the fit, draws as wide as it does
/// straight away, at the size of a unit and a hundred-quintillionth of it. Below 2^-16 across, each view's eye space is
/// scaled by a power of two, which a zoom may change: the stream recorded before the zoom played at the scale of the
/// view after it, so that its line was outlined four times as wide.
TEST(NodeCache, AWideLineRecordedBeforeAZoomKeepsItsWidthInPixels)
{
    for (const double size : {1.0, 1e-20}) {
        SCOPED_TRACE(testing::Message() << size << " across");
        const std::string lines =
            groups("0|LINE|8|0|100|AcDbEntity|370|100|100|AcDbLine|10|0|20|0|30|0|11", size, "21", size / 2,
                   "31|0|0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|0|20", size, "30|0|11", size, "21", size, "31|0");
        const TemporaryFolder folder;
        const std::filesystem::path file = folder.write("wide.dxf", dxfFile("", lines));
        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        const auto zoomedPictures = [&](bool drawsThroughCache) {
            ConversionOptions options;
            options.size = kSize;
            options.lineweights = true;
            options.deviceModule = PvString(WinOpenGLModule::kName);
            options.drawsThroughCache = drawsThroughCache;
            prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
            LayoutPicture picture(*drawing, options);
            picture.fit(kSize);
            std::vector<PictureInk> taken{PictureInk::of(*picture.take())};
            for (const double factor : {3.0, 0.25, 1.7}) {
                picture.zoom(factor);
                taken.push_back(PictureInk::of(*picture.take()));
            }
            return taken;
        };
        const std::vector<PictureInk> direct = zoomedPictures(false);
        const std::vector<PictureInk> cached = zoomedPictures(true);
        for (std::size_t i = 0; i < direct.size(); ++i)
            EXPECT_GE(cached[i].likeness(direct[i]), kLeastLikeness) << "picture " << i;
    }
}

/// Texts of a stroke font and of a TrueType face, a solid hatch and a line in references placed as they are, mirrored,
/// turned and scaled unlike on their axes, seen from askew, parallel and in perspective, draw through the cache, with
/// shared blocks and without, the pixels that they draw without it, at the saved view, zoomed in, panned and zoomed
/// out, on every device.
TEST(NodeCache, TextsAndFillsInMirroredReferencesDrawThePixelsThatTheyDrawWithoutTheCache)
{
    const std::string content =
        groups(0, "TEXT", 8, 0, 100, "AcDbEntity", 100, "AcDbText", 10, 0, 20, 0, 30, 0, 40, 3, 1, "AbF", 50, 0, 100,
               "AcDbText") +
        groups(0, "TEXT", 8, 0, 100, "AcDbEntity", 100, "AcDbText", 10, 0, 20, 6, 30, 0, 40, 2.5, 1, "TtF", 50, 0, 7,
               "SANS", 100, "AcDbText") +
        groups(0, "HATCH", 8, 0, 100, "AcDbEntity", 100, "AcDbHatch", 10, 0, 20, 0, 30, 0, 210, 0, 220, 0, 230, 1, 2,
               "SOLID", 70, 1, 71, 0, 91, 1, 92, 3, 72, 0, 73, 1, 93, 3, 10, 8, 20, 0, 10, 11, 20, 0, 10, 11, 20, 4, 97,
               0, 75, 0, 76, 1, 98, 0) +
        groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, 0, 20, -3, 30, 0, 11, 12, 21, -3, 31, 0);
    const std::string styles = groups(0, "TABLE", 2, "STYLE", 70, 1, 0, "STYLE", 100, "AcDbSymbolTableRecord", 100,
                                      "AcDbTextStyleTableRecord", 2, "SANS", 70, 0, 40, 0, 41, 1, 50, 0, 71, 0, 42, 2.5,
                                      3, "LiberationSans-Regular.ttf", 4, "", 0, "ENDTAB");
    for (const bool perspective : {false, true}) {
        const TemporaryFolder folder;
        const std::filesystem::path file =
            folder.write("mirrored.dxf", dxfFile(block("C", content), referencesPlacedFourWays("C"),
                                                 styles + viewFromAskew(40, perspective)));
        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        constexpr ViewMove kMoves[] = {{.zoom = 1.5}, {.right = 90.0, .up = -40.0}, {.zoom = 0.5}};
        expectCachedPicturesAsDrawnDirectly(*drawing, kMoves, std::size(kMoves), perspective ? ", in perspective" : "");
    }
}

} // namespace
