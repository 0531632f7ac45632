// Annotative entities of every kind, attributes and dimensions with and without blocks among them, each with data of
// its own for the scales 1:1 and 1:2, as a file of 2013 holds them, drawn at the model's current scale and in a sheet's
// viewport of each scale: each shows the representation of its scale, which is what the same entity drawn plainly with
// that scale's values shows, and nothing at a scale it has no data for unless every annotative object is shown; in
// model space, in a block inserted mirrored and turned, through the records of every version of DWG and DXF, and on
// every device.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/app/convert/FirstSheet.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <tuple>

namespace {

constexpr int kPictureSide = 400;
/// The pictures of an annotative entity at a scale and of the plain one with that scale's values.
constexpr double kSameLikeness = 0.99;
constexpr PvStringView kDevices[] = {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"};

/// What an entity of a kind holds at one scale: where it stands, how large it is and how far it is turned, in degrees.
struct Look {
    double x = 0, y = 0, size = 1, turn = 0;
};

/// One kind of annotative entity: its record and that of its data, each for a look.
struct AnnotativeKind {
    const char* name;
    /// The DXF names of the entity and of its data.
    const char* type;
    const char* dataClass;
    Look full, half;
    std::function<std::string(const Look&)> record;
    std::function<std::string(const Look&)> data;
    /// The box around where it lies at every scale, which the picture fits.
    struct {
        double left, bottom, right, top;
    } frame;
    /// A block reference is annotative by its block, which the drawing defines; the others by their extended data.
    bool isReference = false;
    /// An attribute of a reference at the origin to a block that is not annotative.
    bool isAttribute = false;
    /// A dimension draws the block "*D1" at 1:1 and "*D2" at 1:2, which the drawing defines.
    bool isDimension = false;
    /// The plain entity takes the size of the scale as its DIMSCALE.
    bool takesSizeAsDimscale = false;
    /// A leader follows its own path at a scale that it has no data for; the others are not shown there.
    bool showsWithoutData = false;
    /// Groups of the record that make the entity annotative, where its extended data does not.
    const char* annotativeGroups = "";
};

constexpr double kRadiansPerDegree = std::numbers::pi / 180;

/// Of a horizontal dimension 30 long from the origin: its record's aligned and rotated parts.
constexpr const char* kRotatedDimension =
    "100|AcDbAlignedDimension|13|0|23|0|33|0|14|30|24|0|34|0|50|0|100|AcDbRotatedDimension";
/// The dimension's overrides of arrow size and text height, 2, and of DIMSCALE, whose value follows.
constexpr const char* kArrowsTextAndScaleOverride =
    "1001|ACAD|1000|DSTYLE|1002|{|1070|140|1040|2|1070|41|1040|2|1070|40|1040";
/// The flags of a dimension's data for a scale, after its text position.
constexpr const char* kDimensionDataFlags = "294|1|140|0|298|0|291|0|70|0|292|0|71|0|280|0|295|0|296|0|297|0";
/// The DXF name of an aligned or rotated dimension's data for a scale.
constexpr const char* kDimensionDataClass = "ACDB_ALDIMOBJECTCONTEXTDATA_CLASS";
/// The text position and size, at 1:1 and at 1:2, of a dimension whose line lies 5 units up.
constexpr Look kRaisedDimensionAtFull{15, 1, 1, 0};
constexpr Look kRaisedDimensionAtHalf{15, 1, 2, 0};
/// The aligned part of the data of a dimension 5 units up: its second definition point.
constexpr const char* kRaisedDimensionDataEnd = "100|AcDbAlignedDimensionObjectContextData|11|30|21|5|31|0";

/// The DXF name of the data for a scale of an angle's dimension or an arc's length.
constexpr const char* kAngularDataClass = "ACDB_ANGDIMOBJECTCONTEXTDATA_CLASS";
/// The point on the dimension arc of a quarter turn about (10, 0) from (20, 0) to (10, 10), and the text's place, half
/// way round, 12 and 15 units from the centre at 1:1 and at 1:2; an angle's arc stands 8 and 12 units out.
constexpr Look kArcPointAtFull{10 + 12 * std::numbers::sqrt2 / 2, 12 * std::numbers::sqrt2 / 2, 1, 0};
constexpr Look kArcPointAtHalf{10 + 15 * std::numbers::sqrt2 / 2, 15 * std::numbers::sqrt2 / 2, 2, 0};
constexpr Look kAnglePointAtFull{10 + 8 * std::numbers::sqrt2 / 2, 8 * std::numbers::sqrt2 / 2, 1, 0};
constexpr Look kAnglePointAtHalf{10 + 12 * std::numbers::sqrt2 / 2, 12 * std::numbers::sqrt2 / 2, 2, 0};

/// The data of an angle's or an arc's dimension at a scale, whose text and arc pass through the look's place.
std::string angularDimensionData(const Look& look)
{
    return groups("100|AcDbDimensionObjectContextData|293|0|10", look.x, 20, look.y, kDimensionDataFlags,
                  "100|AcDbAngularDimensionObjectContextData|11", look.x, 21, look.y, "31|0");
}

/// The centre of the jogged radius's arc of 40 units, below the frame.
constexpr double kJogCentre[] = {10, -40};

/// The points of a jogged radius at a look: its chord point 80 degrees round on the arc, its override centre 20
/// units out 15 degrees further and its jog point 30 units out half way between, all turned on by the look's turn.
struct JogPoints {
    explicit JogPoints(const Look& look)
        : chord(at(40, 80 + look.turn)), overrideCentre(at(20, 95 + look.turn)), jog(at(30, 87.5 + look.turn)),
          text(at(35, 80 + look.turn))
    {}
    static std::array<double, 2> at(double distance, double degrees)
    {
        const double radians = degrees * kRadiansPerDegree;
        return {kJogCentre[0] + distance * std::cos(radians), kJogCentre[1] + distance * std::sin(radians)};
    }
    std::array<double, 2> chord, overrideCentre, jog, text;
};

/// The context of a multileader whose text of the look's size stands at the look's place, with one root just left of
/// it and one line from the origin to it; a file of 2013 writes it so, with its per-scale data.
std::string multileaderContext(const Look& look)
{
    return groups(40, look.size, 10, look.x, 20, look.y, 30, 0, 41, look.size, 140, look.size, 145, 0.1 * look.size,
                  "174|1|175|1|176|0|177|0|290|1|304|ML|11|0|21|0|31|1|12", look.x, 22, look.y,
                  "32|0|13|1|23|0|33|0|42|0|43|0|44|0|45|1|170|1|90|-1073741824|171|1|172|5|91|-1073741824|141|0|92|0|"
                  "291|0|292|0|173|0|293|0|142|0|143|0|294|0|295|0|296|0|110|0|120|0|130|0|111|1|121|0|131|0|112|0|"
                  "122|1|132|0|297|0|302|LEADER{|290|1|291|1|10",
                  look.x - look.size, 20, look.y, "30|0|11|1|21|0|31|0|90|0|40", look.size / 2,
                  "304|LEADER_LINE{|10|0|20|0|30|0|91|0|305|}|271|0|303|}|272|9|273|9");
}

/// Lines 45 degrees up, `spacing` apart.
std::string slantedLines(double spacing)
{
    const double step = spacing * std::numbers::sqrt2 / 2;
    return groups(78, 1, 53, 45, 43, 0, 44, 0, 45, -step, 46, step, 79, 0);
}

const AnnotativeKind kKinds[] = {
    {.name = "text",
     .type = "TEXT",
     .dataClass = "ACDB_TEXTOBJECTCONTEXTDATA_CLASS",
     .full = {0, 0, 2.5, 0},
     .half = {0, 10, 5, 30},
     .record =
         [](const Look& look) {
             return groups("100|AcDbText|10", look.x, 20, look.y, 30, 0, 40, look.size, 50, look.turn,
                           "1|TEXT|100|AcDbText");
         },
     .data = [](const Look& look) { return groups(70, 0, 50, look.turn, 10, look.x, 20, look.y, 11, 0, 21, 0); },
     .frame = {-5, -5, 35, 25}},
    {.name = "multiline text",
     .type = "MTEXT",
     .dataClass = "ACDB_MTEXTOBJECTCONTEXTDATA_CLASS",
     .full = {0, 0, 2.5, 0},
     .half = {0, 10, 5, 0},
     .record =
         [](const Look& look) {
             return groups("100|AcDbMText|10", look.x, 20, look.y, 30, 0, 40, look.size, 41, 0, 71, 7, 1, "MTEXT");
         },
     .data =
         [](const Look& look) {
             return groups(70, 7, 10, 1, 20, 0, 30, 0, 11, look.x, 21, look.y, 31, 0, 40, 0, 41, 0, 42, 4 * look.size,
                           43, look.size, 71, 0);
         },
     .frame = {-5, -5, 35, 25}},
    {.name = "hatch",
     .type = "HATCH",
     .dataClass = "ACDB_HATCHSCALECONTEXTDATA_CLASS",
     .full = {0, 0, 2, 0},
     .half = {0, 0, 4, 0},
     .record =
         [](const Look& look) {
             return groups("100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|_USER|70|0|71|0|91|1|92|3|72|0|73|1|93|4",
                           "10|0|20|0|10|20|20|0|10|20|20|20|10|0|20|20|97|0|75|0|76|0|52|45|41", look.size, 77, 0) +
                    slantedLines(look.size) + "98|0|";
         },
     .data =
         [](const Look& look) {
             return "100|AcDbHatchObjectContextData|" + slantedLines(look.size) +
                    groups(40, look.size / 2, "10|1|20|0|30|0|90|0");
         },
     .frame = {-5, -5, 25, 25}},
    {.name = "block reference",
     .type = "INSERT",
     .dataClass = "ACDB_BLKREFOBJECTCONTEXTDATA_CLASS",
     .full = {0, 0, 1, 0},
     .half = {0, 10, 2, 15},
     .record =
         [](const Look& look) {
             return groups("100|AcDbBlockReference|2|MARK|10", look.x, 20, look.y, 30, 0, 41, look.size, 42, look.size,
                           43, look.size, 50, look.turn);
         },
     // Radians, where the reference's own record keeps degrees.
     .data =
         [](const Look& look) {
             return groups(50, look.turn * kRadiansPerDegree, 10, look.x, 20, look.y, 30, 0, 41, look.size, 42,
                           look.size, 43, look.size);
         },
     .frame = {-5, -5, 25, 25},
     .isReference = true},
    {.name = "leader",
     .type = "LEADER",
     .dataClass = "ACDB_LEADEROBJECTCONTEXTDATA_CLASS",
     .full = {10, 5, 1, 0},
     .half = {20, 15, 1, 0},
     .record =
         [](const Look& look) {
             return groups("100|AcDbLeader|3|Standard|71|1|72|0|73|3|74|0|75|0|40|0|41|0|76|2|10|0|20|0|30|0|10",
                           look.x, 20, look.y, 30, 0);
         },
     .data =
         [](const Look& look) {
             return groups("70|2|10|0|20|0|30|0|10", look.x, 20, look.y,
                           "30|0|11|1|21|0|31|0|290|0|12|0|22|0|32|0|13|0|23|0|33|0");
         },
     .frame = {-5, -5, 25, 25},
     .showsWithoutData = true},
    // Annotative by its own flag; the line keeps to the origin, the text and its root move and grow.
    {.name = "multileader",
     .type = "MULTILEADER",
     .dataClass = "ACDB_MLEADEROBJECTCONTEXTDATA_CLASS",
     .full = {10, 5, 1, 0},
     .half = {16, 12, 2, 0},
     .record =
         [](const Look& look) {
             return "100|AcDbMLeader|270|2|300|CONTEXT_DATA{|" + multileaderContext(look) +
                    "301|}|90|0|170|1|91|-1056964608|171|-2|290|1|291|1|41|0.5|172|2|173|1|95|1|174|1|175|0|92|"
                    "-1056964608|292|0|93|-1056964608|10|1|20|1|30|1|43|0|176|0|294|0|178|0|179|1|45|1|271|0|272|9|"
                    "273|9|";
         },
     .data = multileaderContext,
     .frame = {-5, -5, 25, 25},
     .annotativeGroups = "293|1|"},
    {.name = "attribute",
     .type = "ATTRIB",
     .dataClass = "ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS",
     .full = {1, 1, 2.5, 0},
     .half = {1, 11, 5, 30},
     .record =
         [](const Look& look) {
             return groups("100|AcDbText|10", look.x, 20, look.y, 30, 0, 40, look.size, 1, "VALUE", 50, look.turn,
                           "100|AcDbAttribute|280|0|2|TAG|70|0");
         },
     .data =
         [](const Look& look) { return groups(70, 0, 50, look.turn, 10, look.x, 20, look.y, 11, 0, 21, 0, 290, 0); },
     .frame = {-5, -5, 35, 25},
     .isAttribute = true},
    // Its size names the block of its scale.
    {.name = "dimension",
     .type = "DIMENSION",
     .dataClass = kDimensionDataClass,
     .full = {15, 1, 1, 0},
     .half = {15, 2, 2, 0},
     .record =
         [](const Look& look) {
             return groups("100|AcDbDimension|2", look.size == 1 ? "*D1" : "*D2",
                           "10|30|20|0|30|0|11|15|21|1|31|0|70|32|1||71|5|3|Standard|100|AcDbAlignedDimension",
                           "13|0|23|0|33|0|14|30|24|0|34|0|50|0|100|AcDbRotatedDimension");
         },
     .data =
         [](const Look& look) {
             return groups("100|AcDbDimensionObjectContextData|2", look.size == 1 ? "*D1" : "*D2", "293|0|10", look.x,
                           20, look.y, kDimensionDataFlags,
                           "100|AcDbAlignedDimensionObjectContextData|11|30|21|0|31|0");
         },
     .frame = {-5, -5, 35, 25},
     .isDimension = true},
    // Neither the dimension nor its data names a block: one is built for each scale, at its DIMSCALE.
    {.name = "dimension without blocks",
     .type = "DIMENSION",
     .dataClass = kDimensionDataClass,
     .full = kRaisedDimensionAtFull,
     .half = kRaisedDimensionAtHalf,
     // Text and arrows 2 units large at a DIMSCALE of 1, which the plain dimension takes from the scale's size.
     .record =
         [](const Look& look) {
             return groups("100|AcDbDimension|10|30|20|5|30|0|11|15|21|5|31|0|70|0|1||71|5|3|Standard",
                           kRotatedDimension, kArrowsTextAndScaleOverride, look.size, "1002|}");
         },
     .data =
         [](const Look& look) {
             return groups("100|AcDbDimensionObjectContextData|293|0|10", look.x, 20, look.y, kDimensionDataFlags,
                           kRaisedDimensionDataEnd);
         },
     .frame = {-5, -5, 35, 25}},
    // Its text stands where each scale's data places it, which moves the dimension line with it.
    {.name = "dimension with its text placed, without blocks",
     .type = "DIMENSION",
     .dataClass = kDimensionDataClass,
     .full = {12, 8, 1, 0},
     .half = {20, 12, 2, 0},
     .record =
         [](const Look& look) {
             return groups("100|AcDbDimension|10|30|20|5|30|0|11", look.x, 21, look.y, "31|0|70|128|1||71|5|3|Standard",
                           kRotatedDimension, kArrowsTextAndScaleOverride, look.size, "1002|}");
         },
     .data =
         [](const Look& look) {
             std::string placed = kDimensionDataFlags;
             placed.replace(placed.find("294|1"), 5, "294|0");
             return groups("100|AcDbDimensionObjectContextData|293|0|10", look.x, 20, look.y, placed,
                           kRaisedDimensionDataEnd);
         },
     .frame = {-5, -5, 35, 25}},
    // The dimension and its data at 1:1 name "*D1", which it places 10 units up; its data at 1:2 names none, and the
    // block of 1:2 is built at that scale's DIMSCALE, where the plain dimension without a block builds it.
    {.name = "dimension with a block of its own but none at 1:2",
     .type = "DIMENSION",
     .dataClass = kDimensionDataClass,
     .full = kRaisedDimensionAtFull,
     .half = kRaisedDimensionAtHalf,
     .record =
         [](const Look& look) {
             return groups("100|AcDbDimension", look.size == 1 ? "2|*D1|70|32|12|0|22|10|32|0" : "70|0",
                           "10|30|20|5|30|0|11|15|21|5|31|0|1||71|5|3|Standard", kRotatedDimension,
                           kArrowsTextAndScaleOverride, look.size, "1002|}");
         },
     .data =
         [](const Look& look) {
             return groups("100|AcDbDimensionObjectContextData", look.size == 1 ? "2|*D1|293|0" : "293|0", 10, look.x,
                           20, look.y, kDimensionDataFlags, kRaisedDimensionDataEnd);
         },
     .frame = {-5, -5, 35, 25},
     .isDimension = true},
    // An arc's length, an angle by three points and a jogged radius, each without blocks: the data of each scale
    // moves the points that its block is built through, the arc's point or the jog's.
    {.name = "arc length dimension without blocks",
     .type = "ARC_DIMENSION",
     .dataClass = kAngularDataClass,
     .full = kArcPointAtFull,
     .half = kArcPointAtHalf,
     .record =
         [](const Look& look) {
             return groups("100|AcDbDimension|10", look.x, 20, look.y, "30|0|11", look.x, 21, look.y,
                           "31|0|70|5|1||71|5|3|Standard|100|AcDbArcDimension|13|20|23|0|33|0|14|10|24|10|34|0|15|10|"
                           "25|0|35|0|16|0|26|0|36|0|17|0|27|0|37|0|70|0|40|0|41|1.5707963267948966|71|0",
                           kArrowsTextAndScaleOverride, look.size, "1002|}");
         },
     .data = [](const Look& look) { return angularDimensionData(look); },
     .frame = {-5, -5, 35, 25}},
    {.name = "angle by three points without blocks",
     .type = "DIMENSION",
     .dataClass = kAngularDataClass,
     .full = kAnglePointAtFull,
     .half = kAnglePointAtHalf,
     .record =
         [](const Look& look) {
             return groups("100|AcDbDimension|10", look.x, 20, look.y, "30|0|11", look.x, 21, look.y,
                           "31|0|70|5|1||71|5|3|Standard|100|AcDb3PointAngularDimension|13|20|23|0|33|0|14|10|24|10|"
                           "34|0|15|10|25|0|35|0",
                           kArrowsTextAndScaleOverride, look.size, "1002|}");
         },
     .data = [](const Look& look) { return angularDimensionData(look); },
     .frame = {-5, -5, 35, 25}},
    // Its look's turn turns the chord point, the override centre and the jog point about the centre, far below.
    {.name = "jogged radius dimension without blocks",
     .type = "LARGE_RADIAL_DIMENSION",
     .dataClass = "ACDB_RADIMLGOBJECTCONTEXTDATA_CLASS",
     .full = {0, 0, 1, 0},
     .half = {0, 0, 2, 5},
     .record =
         [](const Look& look) {
             const JogPoints at(look);
             return groups("100|AcDbDimension|10", kJogCentre[0], 20, kJogCentre[1], "30|0|11", at.text[0], 21,
                           at.text[1], "31|0|70|9|1||71|5|3|Standard|100|AcDbRadialDimensionLarge|13",
                           at.overrideCentre[0], 23, at.overrideCentre[1], "33|0|14", at.jog[0], 24, at.jog[1],
                           "34|0|15", at.chord[0], 25, at.chord[1], "35|0", kArrowsTextAndScaleOverride, look.size,
                           "1002|}");
         },
     .data =
         [](const Look& look) {
             const JogPoints at(look);
             return groups("100|AcDbDimensionObjectContextData|293|0|10", at.text[0], 20, at.text[1],
                           kDimensionDataFlags, "100|AcDbRadialDimensionObjectContextData|11", at.chord[0], 21,
                           at.chord[1], "31|0|100|AcDbRadialDimensionLargeObjectContextData|12", at.overrideCentre[0],
                           22, at.overrideCentre[1], "32|0|13", at.jog[0], 23, at.jog[1], "33|0");
         },
     .frame = {-5, -5, 35, 25}},
    // The plain frame takes the scale's size by its own DIMSCALE.
    {.name = "tolerance frame",
     .type = "TOLERANCE",
     .dataClass = "ACDB_FCFOBJECTCONTEXTDATA_CLASS",
     .full = {0, 0, 1, 0},
     .half = {0, 3, 2, 0},
     .record =
         [](const Look& look) {
             return groups("100|AcDbFcf|3|Standard|10", look.x, 20, look.y, 30, 0, 1, "{\\Fgdt;j}%%v0.5%%v",
                           "11|1|21|0|31|0");
         },
     .data = [](const Look& look) { return groups(10, look.x, 20, look.y, "30|0|11|1|21|0|31|0"); },
     .frame = {-1, -1, 4, 5},
     .takesSizeAsDimscale = true},
};

/// The extended data that marks an object annotative.
const std::string kAnnotativeXData = "1001|AcadAnnotative|1000|AnnotativeData|1002|{|1070|1|1070|1|1002|}|";

/// How a drawing of one kind is written.
struct AnnotatedChoice {
    /// The model's current scale.
    const char* cannoscale = "1:1";
    /// Written plainly, with the values of this scale, and without data; annotative where not given.
    std::optional<bool> plainAtHalf;
    /// ANNOALLVISIBLE; the default where not given.
    std::optional<bool> showsEveryScale;
    /// In a block "HOLD" inserted at the origin with these scales and this turn, in degrees.
    std::optional<Placement> inBlock;
    /// Without the entity: the frame alone, and an attribute's reference.
    bool isEmpty = false;
};

/// A red square around where the kind's entity lies at every scale, in the block of that handle.
std::string frameAround(const AnnotativeKind& kind, const char* owner)
{
    const auto& [left, bottom, right, top] = kind.frame;
    const double corners[][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    std::string frame;
    for (int side = 0; side < 4; ++side) {
        const auto& [x1, y1] = corners[side];
        const auto& [x2, y2] = corners[(side + 1) % 4];
        frame += groups(0, "LINE", 5, 0x300 + side, 330, owner, "100|AcDbEntity|8|0|62|1|100|AcDbLine|10", x1, 20, y1,
                        "30|0|11", x2, 21, y2, "31|0");
    }
    return frame;
}

/// The scale list of 1:1, 1:2 and 1:4, and the variables CANNOSCALE and ANNOALLVISIBLE.
std::string scaleObjects(const AnnotatedChoice& choice)
{
    return "0|DICTIONARY|5|C|330|0|100|AcDbDictionary|281|1|3|ACAD_SCALELIST|350|D|3|AcDbVariableDictionary|350|E|"
           "0|DICTIONARY|5|D|330|C|100|AcDbDictionary|281|1|3|A0|350|11|3|A1|350|12|3|A2|350|14|"
           "0|SCALE|5|11|330|D|100|AcDbScale|70|0|300|1:1|140|1|141|1|290|1|"
           "0|SCALE|5|12|330|D|100|AcDbScale|70|0|300|1:2|140|1|141|2|290|0|"
           "0|SCALE|5|14|330|D|100|AcDbScale|70|0|300|1:4|140|1|141|4|290|0|" +
           groups("0|DICTIONARY|5|E|330|C|100|AcDbDictionary|281|1|3|CANNOSCALE|350|F|3|ANNOALLVISIBLE|350|10",
                  "0|DICTIONARYVAR|5|F|330|E|100|DictionaryVariables|280|0|1", choice.cannoscale,
                  "0|DICTIONARYVAR|5|10|330|E|100|DictionaryVariables|280|0|1",
                  choice.showsEveryScale.value_or(true) ? 1 : 0);
}

/// The extension dictionary of the entity, handle 100, with its data for 1:1, its default, and for 1:2.
std::string contextDataObjects(const AnnotativeKind& kind)
{
    const auto data = [&](const char* handle, const char* scale, bool isDefault, const Look& look) {
        return groups(0, kind.dataClass, 5, handle, "330|103|100|AcDbObjectContextData|70|4|290", isDefault ? 1 : 0,
                      "100|AcDbAnnotScaleObjectContextData|340", scale) +
               kind.data(look);
    };
    return "0|DICTIONARY|5|101|330|100|100|AcDbDictionary|281|1|3|AcDbContextDataManager|350|102|"
           "0|DICTIONARY|5|102|330|101|100|AcDbDictionary|281|1|3|ACDB_ANNOTATIONSCALES|350|103|"
           "0|DICTIONARY|5|103|330|102|100|AcDbDictionary|281|1|3|*A1|350|104|3|*A2|350|105|" +
           data("104", "11", true, kind.full) + data("105", "12", false, kind.half);
}

/// The drawing of one entity of the kind, with a red frame around where it lies at every scale, as a file of 2013
/// writes it: the scale list of 1:1, 1:2 and 1:4, and the entity's data for the first two in its extension
/// dictionary.
std::string annotatedDrawing(const AnnotativeKind& kind, const AnnotatedChoice& choice)
{
    const bool isPlain = choice.plainAtHalf.has_value();
    const Look& shown = choice.plainAtHalf.value_or(false) ? kind.half : kind.full;
    const char* const owner = choice.inBlock ? "40" : "1F";
    std::string entity = groups(0, kind.type, 5, "100");
    if (!isPlain)
        entity += "102|{ACAD_XDICTIONARY|360|101|102|}|";
    entity += groups(330, kind.isAttribute ? "90" : owner, "100|AcDbEntity|8|0") + kind.record(shown);
    if (!isPlain)
        entity += kind.annotativeGroups;
    if (!isPlain && !kind.isReference)
        entity += kAnnotativeXData;
    if (isPlain && kind.takesSizeAsDimscale)
        entity += groups("1001|ACAD|1000|DSTYLE|1002|{|1070|40|1040", shown.size, "1002|}");
    if (choice.isEmpty)
        entity.clear();
    if (kind.isAttribute) {
        entity = groups("0|INSERT|5|90|330", owner,
                        "100|AcDbEntity|8|0|100|AcDbBlockReference|66|1|2|TAGGED|10|0|20|0|30|0") +
                 entity + "0|SEQEND|5|91|330|90|100|AcDbEntity|8|0|";
    }

    const std::string frame = frameAround(kind, owner);

    std::string blockRecords, blocks, entities;
    const auto addBlock = [&](const char* handle, const char* name, bool isAnnotative, const std::string& contents) {
        blockRecords +=
            groups(0, "BLOCK_RECORD", 5, handle, "330|1|100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2", name) +
            (isAnnotative ? kAnnotativeXData : "");
        blocks += groups(0, "BLOCK", 5, std::string(handle) + "1", 330, handle,
                         "100|AcDbEntity|8|0|100|AcDbBlockBegin|2", name, "70|0|10|0|20|0|30|0|3", name) +
                  contents +
                  groups(0, "ENDBLK", 5, std::string(handle) + "2", 330, handle, "100|AcDbEntity|8|0|100|AcDbBlockEnd");
    };
    if (kind.isReference) {
        addBlock("30", "MARK", !isPlain,
                 "0|LINE|5|310|100|AcDbEntity|8|0|100|AcDbLine|10|0|20|0|30|0|11|5|21|5|31|0|"
                 "0|CIRCLE|5|311|100|AcDbEntity|8|0|100|AcDbCircle|10|5|20|0|30|0|40|1|");
    }
    if (kind.isDimension) {
        // A line and the scale's number, the larger at 1:2.
        for (const auto& [handle, name, height] : {std::tuple("60", "*D1", 2), std::tuple("70", "*D2", 4)}) {
            addBlock(handle, name, false,
                     groups(0, "LINE", 5, std::string(handle) + "0",
                            "100|AcDbEntity|8|0|100|AcDbLine|10|0|20|0|30|0|11|30|21|0|31|0") +
                         groups(0, "TEXT", 5, std::string(handle) + "3", "100|AcDbEntity|8|0|100|AcDbText|10|12|20|1",
                                "30|0|40", height, 1, name, "100|AcDbText"));
        }
    }
    if (kind.isAttribute)
        addBlock("50", "TAGGED", false, "0|LINE|5|510|100|AcDbEntity|8|0|100|AcDbLine|10|0|20|0|30|0|11|5|21|5|31|0|");
    if (choice.inBlock) {
        // The frame turns with the entity, so that the picture fits the same part of the block.
        addBlock("40", "HOLD", false, frame + entity);
        const Placement& at = *choice.inBlock;
        entities += groups("0|INSERT|5|320|330|1F|100|AcDbEntity|8|0|100|AcDbBlockReference|2|HOLD|10|0|20|0|30|0|41",
                           at.xScale, 42, at.yScale, 43, 1, 50, at.rotation);
    } else {
        entities = frame + entity;
    }

    std::string objects = scaleObjects(choice);
    if (!isPlain && !choice.isEmpty)
        objects += contextDataObjects(kind);

    std::string text =
        "0|SECTION|2|HEADER|9|$ACADVER|1|AC1027|9|$HANDSEED|5|FFFF|0|ENDSEC|"
        "0|SECTION|2|TABLES|0|TABLE|2|APPID|5|9|70|3|"
        "0|APPID|5|1A|330|9|100|AcDbSymbolTableRecord|100|AcDbRegAppTableRecord|2|ACAD|70|0|"
        "0|APPID|5|1B|330|9|100|AcDbSymbolTableRecord|100|AcDbRegAppTableRecord|2|AcadAnnotative|70|0|"
        "0|APPID|5|1C|330|9|100|AcDbSymbolTableRecord|100|AcDbRegAppTableRecord|2|AcadAnnoAV|70|0|0|ENDTAB|"
        "0|TABLE|2|BLOCK_RECORD|5|1|70|2|"
        "0|BLOCK_RECORD|5|1F|330|1|100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2|*Model_Space|"
        "0|BLOCK_RECORD|5|1E|330|1|100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2|*Paper_Space|" +
        blockRecords + "0|ENDTAB|0|ENDSEC|0|SECTION|2|BLOCKS|" + blocks + "0|ENDSEC|0|SECTION|2|ENTITIES|" + entities +
        "0|ENDSEC|0|SECTION|2|OBJECTS|" + objects + "0|ENDSEC|0|EOF|";
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}

/// The pictures are of one size, and a reader cannot tell them apart.
void expectAlike(const PictureInk& drawn, const PictureInk& expected)
{
    ASSERT_EQ(drawn.width, expected.width);
    ASSERT_EQ(drawn.height, expected.height);
    EXPECT_GE(drawn.likeness(expected), kSameLikeness);
}

/// The entity at the model's current scale, and what it must look like there.
struct ModelCase {
    const char* cannoscale;
    std::optional<bool> showsEveryScale;
    /// The plain drawing, with the values of 1:2 or of 1:1; nothing but the frame where not given.
    std::optional<bool> looksAtHalf;
};

/// 1:2 has data of its own; 1:4 has none, and shows the entity's own values only where every scale is shown.
constexpr ModelCase kModelCases[] = {{"1:1", {}, false}, {"1:2", {}, true}, {"1:4", true, false}, {"1:4", false, {}}};

class AnnotationScaleFamilies : public testing::Test
{
protected:
    PvDbDatabasePtr read(const AnnotativeKind& kind, const AnnotatedChoice& choice)
    {
        return readDrawing(host, folder.write("drawing.dxf", annotatedDrawing(kind, choice)));
    }

    /// The plain drawing that the annotative one must look like in the case.
    AnnotatedChoice expectedLook(const AnnotativeKind& kind, std::optional<bool> looksAtHalf,
                                 AnnotatedChoice choice) const
    {
        if (!looksAtHalf && kind.showsWithoutData)
            looksAtHalf = false;
        choice.plainAtHalf = looksAtHalf.value_or(false);
        choice.isEmpty = !looksAtHalf;
        return choice;
    }

    void expectModelCases(const std::optional<Placement>& inBlock)
    {
        for (const AnnotativeKind& kind : kKinds) {
            for (const ModelCase& shown : kModelCases) {
                SCOPED_TRACE(testing::Message() << kind.name << " at " << shown.cannoscale
                                                << (shown.showsEveryScale == false ? " showing only its own" : ""));
                const AnnotatedChoice choice{
                    .cannoscale = shown.cannoscale, .showsEveryScale = shown.showsEveryScale, .inBlock = inBlock};
                const PictureInk drawn = modelPicture(*read(kind, choice), kPictureSide);
                expectAlike(drawn,
                            modelPicture(*read(kind, expectedLook(kind, shown.looksAtHalf, choice)), kPictureSide));
            }
        }
    }

    TemporaryFolder folder;
    ApplicationHost host;
};

} // namespace

TEST_F(AnnotationScaleFamilies, EachKindShowsTheRepresentationOfTheModelsScale)
{
    for (const AnnotativeKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const PictureInk full = modelPicture(*read(kind, {.plainAtHalf = false}), kPictureSide);
        EXPECT_LT(full.likeness(modelPicture(*read(kind, {.plainAtHalf = true}), kPictureSide)), kSameLikeness)
            << "the looks of the two scales can be told apart";
    }
    expectModelCases(std::nullopt);
}

TEST_F(AnnotationScaleFamilies, EachKindInABlockInsertedMirroredAndTurnedShowsTheRepresentationOfTheModelsScale)
{
    expectModelCases(Placement{.xScale = -1, .yScale = 1, .rotation = 30});
}

/// A drawing without annotative objects draws as it does at the scale 1:1, whatever the model's scale.
TEST_F(AnnotationScaleFamilies, PlainEntitiesDrawAlikeAtEveryScale)
{
    for (const AnnotativeKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        for (const char* scale : {"1:2", "1:4"}) {
            const PictureInk drawn =
                modelPicture(*read(kind, {.cannoscale = scale, .plainAtHalf = true}), kPictureSide);
            const PictureInk expected = modelPicture(*read(kind, {.plainAtHalf = true}), kPictureSide);
            ASSERT_EQ(drawn.pixels, expected.pixels) << scale;
        }
    }
}

namespace {

/// The records of one format: the versions that have them, and how entities and other objects go through them.
struct Filing {
    const char* format;
    std::span<const DwgVersion> versions;
    void (*refileEntities)(PvDbDatabase&, DwgVersion);
    void (*refileObjects)(PvDbDatabase&, DwgVersion, const std::function<bool(const PvDbObject&)>&);
};
const Filing kFilings[] = {{"DWG", kDwgObjectVersions, refileThroughDwg, refileObjectsThroughDwg},
                           {"DXF", kDxfRecordVersions, refileThroughDxf, refileObjectsThroughDxf}};

/// The scales, and the data of each entity per scale, which the entity takes from its file as the load ends.
bool holdsScales(const PvDbObject& object)
{
    return pvCast<PvDbObjectContextData>(&object) || pvCast<PvDbScale>(&object);
}

/// Each entity takes its data per scale anew from the objects of its extension dictionary, as a load ends.
void reloadScales(PvDbDatabase& drawing)
{
    forEachEntity(drawing, [](PvDbEntity& entity) {
        if (PvDbContextDataManager* scales = entity.contextDataManager())
            scales->loadFromExtensionDictionary(entity);
    });
}

} // namespace

/// Every entity, and every scale and data of an entity per scale, written as its record of each version and read
/// back, draws at 1:2 as it did.
TEST_F(AnnotationScaleFamilies, EachKindKeepsItsRepresentationsThroughTheRecordsOfEveryVersion)
{
    for (const AnnotativeKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const AnnotatedChoice atHalf{.cannoscale = "1:2"};
        const PictureInk expected = modelPicture(*read(kind, {.cannoscale = "1:2", .plainAtHalf = true}), kPictureSide);
        for (const Filing& filing : kFilings) {
            for (const DwgVersion version : filing.versions) {
                SCOPED_TRACE(testing::Message() << filing.format << " version " << static_cast<int>(version));
                const PvDbDatabasePtr drawing = read(kind, atHalf);
                // Files of R12 hold no objects.
                if (version > DwgVersion::R12)
                    filing.refileObjects(*drawing, version, holdsScales);
                reloadScales(*drawing);
                filing.refileEntities(*drawing, version);
                expectAlike(modelPicture(*drawing, kPictureSide), expected);
            }
        }
    }
}

namespace {

/// The first sheet on the device, with one viewport at the annotation scale that shows what the kind's frame holds;
/// the sheet shows every annotative object at every scale, or only those of their own. `refile` takes the drawing
/// just before it is drawn.
PvSmartPtr<PvGiRasterImage> sheetOn(PvDbDatabase& drawing, const AnnotativeKind& kind, PvStringView scale,
                                    bool showsEveryScale, PvStringView device,
                                    const std::function<void(PvDbDatabase&)>& refile = {})
{
    {
        const PvSmartPtr<PvDbBlockTableRecord> sheet = openFirstSheet(drawing);
        const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(&drawing);
        viewport->setCenterPoint({100, 100, 0});
        viewport->setWidth(100);
        viewport->setHeight(100);
        viewport->setViewCenter({(kind.frame.left + kind.frame.right) / 2, (kind.frame.bottom + kind.frame.top) / 2});
        viewport->setViewHeight((kind.frame.top - kind.frame.bottom) * 1.25);
        sheet->appendEntity(viewport);
        pvDbLoadAnnotationScaleCollections(drawing.getScaleListDictionaryId(true));
        const auto annotationScale = pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(drawing).getContext(scale));
        if (!annotationScale)
            throw std::runtime_error("the scale list lacks " + PvString(scale).toUtf8());
        EXPECT_EQ(pvDbAnnotationScaleToXrecord(*viewport, kViewportAnnotationScaleKey, *annotationScale), PvResult::Ok);
    }
    const PvDbObjectId layoutId = pvDbCurrentLayoutId(drawing);
    PvResBufChain everyScale;
    everyScale.append(1001, u"AcadAnnoAV").append(1070, std::int16_t(showsEveryScale ? 1 : 0));
    layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->setXData(everyScale.head());
    if (refile)
        refile(drawing);

    ConversionOptions options;
    options.deviceModule = PvString(device);
    options.size = {kPictureSide, kPictureSide};
    prepareLayoutForExport(drawing, layoutId, options);
    LayoutPicture picture(drawing, options);
    picture.fit(options.size);
    return picture.take();
}

/// A viewport of a sheet at a scale, and what the entity must look like in it.
struct SheetCase {
    const char* scale;
    bool showsEveryScale;
    std::optional<bool> looksAtHalf;
};
constexpr SheetCase kSheetCases[] = {
    {"1:1", false, false}, {"1:2", false, true}, {"1:4", false, {}}, {"1:4", true, false}};

} // namespace

/// A sheet's viewport shows the representation of its own scale, whatever the model's, on every device.
TEST_F(AnnotationScaleFamilies, EachKindShowsTheRepresentationOfAViewportsScaleOnEveryDevice)
{
    for (const AnnotativeKind& kind : kKinds) {
        for (const SheetCase& shown : kSheetCases) {
            for (const PvStringView device : kDevices) {
                SCOPED_TRACE(testing::Message() << kind.name << " in a viewport at " << shown.scale
                                                << (shown.showsEveryScale ? " showing every scale" : "") << " on "
                                                << PvString(device).toUtf8());
                const AnnotatedChoice choice{.cannoscale = "1:2"};
                const PvSmartPtr<PvGiRasterImage> drawn =
                    sheetOn(*read(kind, choice), kind, PvString::fromUtf8(shown.scale), shown.showsEveryScale, device);
                const PvSmartPtr<PvGiRasterImage> expected =
                    sheetOn(*read(kind, expectedLook(kind, shown.looksAtHalf, choice)), kind,
                            PvString::fromUtf8(shown.scale), shown.showsEveryScale, device);
                expectAlike(PictureInk::of(*drawn), PictureInk::of(*expected));
            }
        }
    }
}

/// A sheet's viewport at 1:2, with its record and the xrecord that names its scale written as their records of each
/// version and read back, still shows the representation of 1:2 in a drawing whose model is at 1:1.
TEST_F(AnnotationScaleFamilies, AViewportKeepsItsScaleThroughTheRecordsOfEveryVersion)
{
    const auto isViewportScale = [](const PvDbObject& object) { return pvCast<PvDbXrecord>(&object) != nullptr; };
    for (const AnnotativeKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const PictureInk expected =
            PictureInk::of(*sheetOn(*read(kind, {.plainAtHalf = true}), kind, u"1:2", false, kDevices[0]));
        for (const Filing& filing : kFilings) {
            for (const DwgVersion version : filing.versions) {
                SCOPED_TRACE(testing::Message() << filing.format << " version " << static_cast<int>(version));
                const auto refile = [&](PvDbDatabase& drawing) {
                    if (version > DwgVersion::R12)
                        filing.refileObjects(drawing, version, isViewportScale);
                    filing.refileEntities(drawing, version);
                };
                expectAlike(PictureInk::of(*sheetOn(*read(kind, {}), kind, u"1:2", false, kDevices[0], refile)),
                            expected);
            }
        }
    }
}
