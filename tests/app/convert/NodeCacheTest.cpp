#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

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

} // namespace
