// Dimensions whose blocks are built anew, held against the blocks that the programs that wrote the real drawings
// stored (their pictures, their texts and their measurements) and against those that these rules built.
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
#include "tests/app/convert/GeneratedDimensions.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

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

namespace {

/// The same dimensions with these groups of their own, given before their style.
std::string withGroups(std::string dimensions, const std::string& groups)
{
    const std::string style = "3|Standard|";
    for (std::size_t at = dimensions.find(style); at != std::string::npos; at = dimensions.find(style, at))
        at = dimensions.insert(at, groups).find(style, at) + style.size();
    return dimensions;
}

/// The same dimensions with a text of their own in place of the measurement's.
std::string withText(const std::string& dimensions, const std::string& text)
{
    return withGroups(dimensions, "1|" + text + "|");
}

/// The extended data that gives a dimension arrowheads of these blocks, one at each end.
std::string arrowheads(const std::string& first, const std::string& second)
{
    return "1001|ACAD|1000|DSTYLE|1002|{|1070|173|1070|1|1070|6|1000|" + first + "|1070|7|1000|" + second + "|1002|}|";
}

struct DimensionFamily {
    std::string name;
    std::string blocks;
    std::string entities;
    /// Whether the family is also refiled through every version: those whose records differ most between versions.
    bool refiled = false;
};

/// Dimensions of every kind with the settings whose layout rules differ, each family in a drawing of its own.
std::vector<DimensionFamily> dimensionFamilies()
{
    const std::string userArrow =
        block("TRI", "0|SOLID|8|0|100|AcDbEntity|100|AcDbTrace|10|0|20|0|30|0|11|-1|21|0.25|31|0|12|-1|22|-0.25|32|0|"
                     "13|-1|23|-0.25|33|0|");
    std::vector<DimensionFamily> families = {
        {"by style", "", everyDimension(), true},
        {"placed", "", everyDimension(1, {}, TextPlace::AsPlaced), true},
        {"with a text of their own", "", withText(everyDimension(), "L=<> mm\\P{\\C1;x}"), true},
        {"with a stacked text", "", withText(everyDimension(), "\\A1;<>\\S+0.1^-0.2;")},
        {"with a turned text", "", withText(everyDimension(), "<>|53|30")},
        {"of scale 0", "", everyDimension(1, styleOverrides({{40, 0}})), true},
        {"of scale 40", "", everyDimension(40, styleOverrides({{40, 40}}))},
        {"with a tiny text", "", everyDimension(1, styleOverrides({{140, 0.001}}))},
        {"with a large text", "", everyDimension(1, styleOverrides({{140, 2.5}}))},
        {"small, text inside", "", everyDimension(0.3, styleOverrides({{174, 1}}))},
        {"small, line inside", "", everyDimension(0.3, styleOverrides({{172, 1}}))},
        {"small, no arrowheads outside", "", everyDimension(0.3, styleOverrides({{175, 1}}))},
        {"small, fit 0", "", everyDimension(0.3, styleOverrides({{289, 0}}))},
        {"small, fit 1", "", everyDimension(0.3, styleOverrides({{289, 1}}))},
        {"small, fit 2", "", everyDimension(0.3, styleOverrides({{289, 2}}))},
        {"small, text over a leader", "", everyDimension(0.3, styleOverrides({{279, 1}}))},
        {"small, text over the line", "", everyDimension(0.3, styleOverrides({{279, 2}}))},
        {"small, second line suppressed", "", everyDimension(0.3, styleOverrides({{282, 1}}))},
        {"without extension lines", "", everyDimension(1, styleOverrides({{75, 1}, {76, 1}}))},
        {"without dimension lines", "", everyDimension(1, styleOverrides({{281, 1}, {282, 1}}))},
        {"with zeros suppressed", "",
         everyDimension(0.05, styleOverrides({{78, 12}, {271, 4}, {140, 0.05}, {41, 0.05}}))},
        {"with angular zeros suppressed", "", everyDimension(1, styleOverrides({{79, 3}, {179, 3}}))},
        {"in scientific units", "", everyDimension(1, styleOverrides({{277, 1}}))},
        {"in engineering units", "", everyDimension(1, styleOverrides({{277, 3}}))},
        {"in architectural units", "", everyDimension(1, styleOverrides({{277, 4}}))},
        {"in fractions", "", everyDimension(1, styleOverrides({{277, 5}, {276, 1}}))},
        {"in the desktop's units", "", everyDimension(1, styleOverrides({{277, 6}}))},
        {"in degrees, minutes and seconds", "", everyDimension(1, styleOverrides({{275, 1}}))},
        {"in grads", "", everyDimension(1, styleOverrides({{275, 2}}))},
        {"in radians", "", everyDimension(1, styleOverrides({{275, 3}}))},
        {"in surveyor's units", "", everyDimension(1, styleOverrides({{275, 4}}))},
        {"with tolerances", "", everyDimension(1, styleOverrides({{71, 1}, {47, 0.01}, {48, 0.02}, {283, 0}})), true},
        {"with tolerances at the top", "",
         everyDimension(1, styleOverrides({{71, 1}, {47, 0.01}, {48, 0.02}, {283, 2}}))},
        {"with limits", "", everyDimension(1, styleOverrides({{72, 1}, {47, 0.01}, {48, 0.02}}))},
        {"with alternate units", "", everyDimension(1, styleOverrides({{170, 1}, {143, 25.4}, {171, 1}})), true},
        {"with alternate units and tolerances", "",
         everyDimension(1, styleOverrides({{170, 1}, {143, 25.4}, {71, 1}, {47, 0.1}}))},
        {"with long extension offsets", "", everyDimension(1, styleOverrides({{42, 1.5}, {44, 2}}))},
        {"text above", "", everyDimension(1, styleOverrides({{77, 1}}))},
        {"text away from the object", "", everyDimension(1, styleOverrides({{77, 2}}))},
        {"text to the standard's side", "", everyDimension(1, styleOverrides({{77, 3}}))},
        {"text below", "", everyDimension(1, styleOverrides({{77, 4}}))},
        {"text lifted", "", everyDimension(1, styleOverrides({{145, 1.2}}))},
        {"text by the first line", "", everyDimension(1, styleOverrides({{280, 1}}))},
        {"text over the first line", "", everyDimension(1, styleOverrides({{280, 3}}))},
        {"text over the second line", "", everyDimension(1, styleOverrides({{280, 4}}))},
        {"text aligned", "", everyDimension(1, styleOverrides({{73, 0}, {74, 0}}))},
        {"text framed", "", everyDimension(1, styleOverrides({{147, -0.2}}))},
        {"with ticks", "", everyDimension(1, styleOverrides({{142, 0.3}, {46, 0.5}}))},
        {"with centre lines", "", everyDimension(1, styleOverrides({{141, -0.5}}))},
        {"with extension lines of a fixed length", "", everyDimension(1, styleOverrides({{290, 1}, {49, 0.5}}))},
        {"with a filled text", "", everyDimension(1, styleOverrides({{69, 2}, {70, 3}}))},
        {"with the arc symbol above", "", everyDimension(1, styleOverrides({{90, 1}}))},
        {"without the arc symbol", "", everyDimension(1, styleOverrides({{90, 2}}))},
        {"with a rounding", "", everyDimension(1, styleOverrides({{45, 0.25}, {271, 2}}))},
        {"with a length factor", "", everyDimension(1, styleOverrides({{144, -2.5}}))},
        {"with arrowheads of a block of the drawing", userArrow, everyDimension(1, arrowheads("TRI", "TRI")), true},
        {"in a block mirrored and turned", block("D", everyDimension()),
         insert("D", Placement{.xScale = -1, .rotation = 30}), true},
        {"in a block turned", block("D", everyDimension()), insert("D", Placement{.x = 5, .rotation = 120})},
        {"in the plane seen from below", "", withGroups(everyDimension(), "210|0|220|0|230|-1|"), true},
        {"in a tilted plane", "", withGroups(everyDimension(), "210|0.6|220|0|230|0.8|")},
        {"in a block of another plane", block("D", everyDimension()),
         insert("D", Placement{}) + "210|0.6|220|0|230|0.8|", true},
    };
    // An arc of radius 10 about the origin from 0 to 150 degrees, whose length is dimensioned at radius 12 with a
    // leader from the text to the arc, and the text set apart where the user put it.
    constexpr double kSweep = 5 * std::numbers::pi / 6;
    const auto onArc = [](int code, double radius, double angle) {
        return dimensionPoint(code, radius * std::cos(angle), radius * std::sin(angle));
    };
    for (const auto& [name, textAt] : {std::pair("an arc's length with a leader", std::pair(4.0, 16.0)),
                                       {"an arc's length beside it", {-6.0, 12.0}}}) {
        const Dimension arcLength{.entity = "ARC_DIMENSION",
                                  .definition = {12 * std::cos(kSweep / 2), 12 * std::sin(kSweep / 2)},
                                  .textAt = {textAt.first, textAt.second},
                                  .kind = 5 | 32 | 128,
                                  .groups = "100|AcDbArcDimension|" + onArc(13, 10, 0) + onArc(14, 10, kSweep) +
                                            dimensionPoint(15, 0, 0) + onArc(16, 10, kSweep / 2) +
                                            dimensionPoint(17, 0, 0) + groups("70|0|40|0|41", kSweep, "71|1")};
        families.push_back({name, "", arcLength(), true});
    }
    for (const char* arrow : {"_CLOSEDBLANK", "_CLOSED", "_DOT", "_ARCHTICK", "_OBLIQUE", "_OPEN", "_ORIGIN",
                              "_ORIGIN2", "_OPEN90", "_OPEN30", "_DOTSMALL", "_DOTBLANK", "_SMALL", "_BOXBLANK",
                              "_BOXFILLED", "_DATUMBLANK", "_DATUMFILLED", "_INTEGRAL", "_NONE"})
        families.push_back(
            {std::string("with arrowheads ") + arrow, "", everyDimension(0.5, arrowheads(arrow, arrow))});
    // Text that the user placed, as each way of moving it lays it out, at a size where it fits and where it does not.
    for (const auto& [name, overrides] : std::initializer_list<std::pair<const char*, std::string>>{
             {"with the line", styleOverrides({{279, 0}})},
             {"with a leader", styleOverrides({{279, 1}})},
             {"alone", styleOverrides({{279, 2}})},
             {"with the line, above", styleOverrides({{279, 0}, {77, 1}})},
             {"with a leader, above", styleOverrides({{279, 1}, {77, 1}})},
             {"alone, above", styleOverrides({{279, 2}, {77, 1}})},
             {"with the line, below", styleOverrides({{279, 0}, {77, 4}})},
             {"with a leader, away from the object", styleOverrides({{279, 1}, {77, 2}})},
             {"with the line, aligned", styleOverrides({{279, 0}, {73, 0}, {74, 0}})},
             {"with a leader, aligned", styleOverrides({{279, 1}, {73, 0}, {74, 0}})},
             {"with the line, fit 1", styleOverrides({{279, 0}, {289, 1}})},
             {"with the line, fit 2", styleOverrides({{279, 0}, {289, 2}})},
             {"with a leader, fit 0", styleOverrides({{279, 1}, {289, 0}})},
             {"with the line, lifted", styleOverrides({{279, 0}, {145, 1.0}})},
             {"with a leader, framed", styleOverrides({{279, 1}, {147, -0.2}})},
             {"with a leader, by the first line", styleOverrides({{279, 1}, {280, 1}})},
             {"with the line, over the first line", styleOverrides({{279, 0}, {280, 3}})},
             {"with a leader, ticks", styleOverrides({{279, 1}, {142, 0.2}})},
         }) {
        for (const double scale : {1.0, 0.3})
            families.push_back({"placed " + std::string(name) + " at " + std::to_string(scale), "",
                                everyDimension(scale, overrides, TextPlace::AsPlaced)});
    }
    return families;
}

} // namespace

// A dimension whose file keeps the block that these rules built draws as the same dimension whose block is built
// anew as it is drawn, pixel for pixel: a build from what the first one left lays the dimension out as it did. Some
// families go through the record of every version of either format first.
TEST(RebuiltDimensions, StoredBlocksOfTheseRulesDrawAsTheBlocksBuiltAnew)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const DimensionFamily& family : dimensionFamilies()) {
        const std::filesystem::path file = folder.write("drawing.dxf", dxfFile(family.blocks, family.entities));
        const auto expectAlike = [&](const std::string& form, const std::function<void(PvDbDatabase&)>& refile) {
            SCOPED_TRACE(family.name + " " + form);
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refile(*drawing);
            const std::unique_ptr<LayoutPicture> picture = modelPicture(*drawing);
            const PictureInk stored = PictureInk::of(*picture->take());
            for (const PvDbObjectId id : dimensionsOf(*drawing))
                id.safeOpenObject<PvDbDimension>(PvDbOpenMode::Write)->setDimBlockId({}, true);
            const PictureInk rebuilt = PictureInk::of(*picture->take());
            EXPECT_TRUE(rebuilt.pixels == stored.pixels) << "likeness " << rebuilt.likeness(stored);
        };
        expectAlike("as read", [](PvDbDatabase&) {});
        if (!family.refiled)
            continue;
        for (const DwgVersion version : kDwgObjectVersions)
            expectAlike("through DWG " + std::to_string(int(version)),
                        [&](PvDbDatabase& drawing) { refileThroughDwg(drawing, version); });
        for (const DwgVersion version : kDxfRecordVersions)
            expectAlike("through DXF " + std::to_string(int(version)),
                        [&](PvDbDatabase& drawing) { refileThroughDxf(drawing, version); });
    }
}
