// Dimensions whose blocks are built anew, held against the blocks that the programs that wrote the real drawings
// stored: their pictures, their texts and their measurements.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbDimensionRecomputePE.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvError.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/RealDrawings.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

/// The drawings of the issue that holds most kinds and styles of dimension.
constexpr const char* kDimensionedDrawings[] = {
    "dxf/annotated/dimensions.dxf", "dxf/annotated/floorplan.dxf", "dxf/annotated/entities.dxf",
    "twins/example-AC1018.dxf",     "twins/showcase-AC1027.dwg",   "dwg/gh44-error-AC1027.dwg",
};

constexpr double kLeastMedianLikeness = 0.9;
constexpr double kLeastLikeness = 0.8;

std::vector<PvDbObjectId> dimensionsOf(PvDbDatabase& drawing)
{
    std::vector<PvDbObjectId> found;
    for (PvDbStub* stub : drawing.stubs().inHandleOrder()) {
        const auto dimension = PvDbObjectId(stub).openObject<PvDbDimension>();
        if (dimension && dimension->recomputePE())
            found.push_back(dimension->objectId());
    }
    return found;
}

constexpr PixelSize kPictureSize{800, 800};

/// The model fitted, on a device that keeps its view, so that a second picture shows the same area.
std::unique_ptr<LayoutPicture> modelPicture(PvDbDatabase& drawing)
{
    ConversionOptions options;
    options.size = kPictureSize;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    auto picture = std::make_unique<LayoutPicture>(drawing, options);
    picture->fit(kPictureSize);
    return picture;
}

/// The contents of the first multiline text of the dimension's block, which is the measurement's.
std::optional<PvString> textOf(const PvDbDimension& dimension)
{
    const auto block = dimension.dimBlockId().openObject<PvDbBlockTableRecord>();
    if (!block)
        return std::nullopt;
    for (PvDbObjectIterator it = block->newIterator(); !it.done(); it.step()) {
        if (const auto text = pvCast<PvDbMText>(it.entity()))
            return text->contents();
    }
    return std::nullopt;
}

/// The codes that a text may give as "%%" or as the character, with the case of "%%" codes folded.
PvString withSymbols(PvString text)
{
    for (const auto& [code, character] : {std::pair<PvStringView, PvStringView>{u"%%c", u"\u2205"},
                                          {u"%%C", u"\u2205"},
                                          {u"%%d", u"\u00B0"},
                                          {u"%%D", u"\u00B0"},
                                          {u"%%p", u"\u00B1"},
                                          {u"%%P", u"\u00B1"},
                                          {u"\\U+2205", u"\u2205"},
                                          {u"\\U+00B0", u"\u00B0"},
                                          {u"\\U+00B1", u"\u00B1"}})
        text.replace(code, character);
    return text;
}

std::vector<std::filesystem::path> everyRealDrawing()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(realDrawingsFolder())) {
        const std::string folder = entry.path().parent_path().filename().string();
        const std::string extension = entry.path().extension().string();
        if ((extension == ".dwg" || extension == ".dxf") && folder != "unsupported" && folder != "large" &&
            folder != "irregular")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// Each dimension of the drawings loses its block in memory; the blocks that are built anew draw a picture like that
// of the stored blocks, and without a warning. Both pictures show the same area, that of the drawing with its stored
// blocks, so that a text that a rule puts elsewhere than the writing program did changes only its own ink.
TEST(RebuiltDimensions, PicturesWithoutTheStoredBlocksLookLikeThoseWithThem)
{
    REQUIRE_REAL_DRAWINGS();
    std::vector<double> scores;
    for (const char* name : kDimensionedDrawings) {
        SCOPED_TRACE(name);
        ApplicationHost host;
        RecordingObserver observer;
        host.serve(&observer, {});
        const PvDbDatabasePtr drawing = readDrawing(host, realDrawingsFolder() / name);
        const std::unique_ptr<LayoutPicture> picture = modelPicture(*drawing);
        const PictureInk stored = PictureInk::of(*picture->take());
        const std::vector<PvDbObjectId> dimensions = dimensionsOf(*drawing);
        for (const PvDbObjectId id : dimensions)
            id.safeOpenObject<PvDbDimension>(PvDbOpenMode::Write)->setDimBlockId({}, true);
        observer.warnings.clear();
        const PictureInk rebuilt = PictureInk::of(*picture->take());
        EXPECT_THAT(observer.warnings, testing::Not(testing::Contains(testing::HasSubstr("Null Block name"))));
        for (const PvDbObjectId id : dimensions)
            EXPECT_TRUE(id.safeOpenObject<PvDbDimension>()->dimBlockId()) << "a block for every dimension";
        scores.push_back(rebuilt.likeness(stored));
        std::cout << name << ": " << dimensions.size() << " dimensions, likeness " << scores.back() << "\n";
        EXPECT_GE(scores.back(), kLeastLikeness);
    }
    std::nth_element(scores.begin(), scores.begin() + scores.size() / 2, scores.end());
    EXPECT_GE(scores[scores.size() / 2], kLeastMedianLikeness);
}

// The text of a rebuilt block is the stored block's in nearly every dimension of the real drawings, and the
// measurement that the dimensions store is the one measured anew.
TEST(RebuiltDimensions, TextsAndMeasurementsAreThoseThatTheDrawingsStore)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr double kLeastShareOfSameText = 0.95;
    constexpr double kMeasurementTolerance = 1e-6;
    int compared = 0;
    int same = 0;
    int measured = 0;
    std::vector<std::string> others;
    for (const std::filesystem::path& file : everyRealDrawing()) {
        ApplicationHost host;
        PvDbDatabasePtr drawing;
        try {
            drawing = readDrawing(host, file);
        } catch (const PvError&) {
            continue; // the readers' own tests answer for the files that they refuse
        }
        for (const PvDbObjectId id : dimensionsOf(*drawing)) {
            const auto dimension = id.safeOpenObject<PvDbDimension>(PvDbOpenMode::Write);
            const double stored = dimension->measurement();
            if (stored >= 0.0) {
                dimension->recomputePE()->updateMeasurement(*dimension);
                EXPECT_NEAR(dimension->measurement(), stored, kMeasurementTolerance * std::max(1.0, stored))
                    << file.filename() << " " << dimension->handle().toString().toUtf8();
                ++measured;
            }
            const std::optional<PvString> before = textOf(*dimension);
            if (!before)
                continue;
            ASSERT_TRUE(dimension->recomputeDimBlock(true)) << file.filename();
            const std::optional<PvString> after = textOf(*dimension);
            ++compared;
            if (after && withSymbols(*after) == withSymbols(*before))
                ++same;
            else
                others.push_back(file.filename().string() + " " + dimension->handle().toString().toUtf8() + ": " +
                                 before->toUtf8() + " | " + (after ? after->toUtf8() : "no text"));
        }
    }
    for (const std::string& other : others)
        std::cout << "  " << other << "\n";
    std::cout << same << " of " << compared << " texts alike, " << measured << " measurements\n";
    ASSERT_GT(compared, 0);
    EXPECT_GE(same, kLeastShareOfSameText * compared);
}
