// Drawings with one number that no drawing program writes: the largest and smallest doubles, infinities and NaN
// in one field at a time. Each converts to a picture of the rest, in bounded time and memory.
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

// What every drawing here holds besides the field: a line from (0, 0) to (10, 0) and a circle of radius 2 about
// (5, 5).
const std::string kLineAndCircle = "0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|0|20|0|30|0|11|10|21|0|31|0|"
                                   "0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10|5|20|5|30|0|40|2|";
const std::string kEntity = "8|0|100|AcDbEntity|";
const std::string kDashed = "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|"
                            "2|DASHED|70|0|3|dash|72|65|73|2|40|0.75|49|0.5|74|0|49|-0.25|74|0|0|ENDTAB|";
const std::string kDashedLine = "0|LINE|" + kEntity + "6|DASHED|100|AcDbLine|10|1|20|1|30|0|11|3|21|3|31|0|";
const std::string kDimension =
    "0|DIMENSION|" + kEntity +
    "100|AcDbDimension|2|*D1|10|10|20|2|30|0|11|5|21|2|31|0|70|32|42|10|3|Standard|100|AcDbAlignedDimension|"
    "13|0|23|0|33|0|14|10|24|0|34|0|50|0|100|AcDbRotatedDimension|";

/// The text of a number as a DXF file holds it: the largest finite double and its negative, the smallest normal
/// one and the smallest of all, and the non-finite ones that a text reader takes from "inf" and "nan" and a binary
/// one from their bits.
const char* const kOutlandishNumbers[] = {"1.7976931348623157e308",
                                          "-1.7976931348623157e308",
                                          "2.2250738585072014e-308",
                                          "4.9406564584124654e-324",
                                          "inf",
                                          "-inf",
                                          "nan"};

/// The DXF text of a drawing whose field holds `value`.
using FieldDrawing = std::string (*)(const std::string& value);

std::string withHeader(const std::string& variables, const std::string& entities, const std::string& tables = {})
{
    std::string text = dxfFile("", entities, tables);
    const std::string afterSeed = "$HANDSEED\n5\nFFFF\n";
    std::string header = variables;
    std::replace(header.begin(), header.end(), '|', '\n');
    text.insert(text.find(afterSeed) + afterSeed.size(), header);
    return text;
}

std::string entity(const std::string& groups)
{
    return dxfFile("", kLineAndCircle + groups);
}

std::string viewportTable(const std::string& centre, const std::string& height, const std::string& twist)
{
    return "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|"
           "10|0|20|0|11|1|21|1|12|" +
           centre + "|22|5|16|0|26|0|36|1|17|0|27|0|37|0|40|" + height + "|41|1|42|50|51|" + twist + "|71|0|0|ENDTAB|";
}

std::string hatch(const std::string& pattern, const std::string& corner, const std::string& scaleAndAngle,
                  const std::string& lineOffset = "0.088")
{
    return "0|HATCH|" + kEntity + "100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|" + pattern + "|70|" +
           (pattern == "SOLID" ? "1" : "0") + "|71|0|91|1|92|2|72|0|73|1|93|4|10|0|20|0|10|10|20|0|10|" + corner +
           "|20|10|10|0|20|10|97|0|75|0|76|1|" + scaleAndAngle + "78|1|53|45|43|0|44|0|45|-" + lineOffset + "|46|" +
           lineOffset + "|79|0|98|0|";
}

std::string reference(const std::string& scalesAndRotation)
{
    return dxfFile(block("B", kLineAndCircle), kLineAndCircle + "0|INSERT|" + kEntity +
                                                   "100|AcDbBlockReference|2|B|10|0|20|0|30|0|" + scalesAndRotation);
}

const struct {
    const char* name;
    FieldDrawing of;
} kFields[] = {
    {"a line's start",
     [](const std::string& v) {
         return entity("0|LINE|" + kEntity + "100|AcDbLine|10|" + v + "|20|0|30|0|11|3|21|3|31|0|");
     }},
    {"a circle's centre",
     [](const std::string& v) {
         return entity("0|CIRCLE|" + kEntity + "100|AcDbCircle|10|" + v + "|20|5|30|0|40|1|");
     }},
    {"a circle's radius",
     [](const std::string& v) {
         return entity("0|CIRCLE|" + kEntity + "100|AcDbCircle|10|5|20|5|30|0|40|" + v + "|");
     }},
    {"an arc's start angle",
     [](const std::string& v) {
         return entity("0|ARC|" + kEntity + "100|AcDbCircle|10|5|20|5|30|0|40|1|100|AcDbArc|50|" + v + "|51|90|");
     }},
    {"an ellipse's ratio",
     [](const std::string& v) {
         return entity("0|ELLIPSE|" + kEntity + "100|AcDbEllipse|10|5|20|5|30|0|11|2|21|0|31|0|210|0|220|0|230|1|40|" +
                       v + "|41|0|42|6.283185307179586|");
     }},
    {"a bulge",
     [](const std::string& v) {
         return entity("0|LWPOLYLINE|" + kEntity + "100|AcDbPolyline|90|3|70|0|10|0|20|0|42|" + v +
                       "|10|5|20|5|10|10|20|0|");
     }},
    {"a polyline's widths",
     [](const std::string& v) {
         return entity("0|LWPOLYLINE|" + kEntity + "100|AcDbPolyline|90|3|70|0|10|0|20|0|40|" + v + "|41|" + v +
                       "|10|5|20|5|10|10|20|0|");
     }},
    {"a polyline's constant width",
     [](const std::string& v) {
         return entity("0|LWPOLYLINE|" + kEntity + "100|AcDbPolyline|90|3|70|0|43|" + v +
                       "|10|0|20|0|10|5|20|5|10|10|20|0|");
     }},
    {"a line's thickness",
     [](const std::string& v) {
         return entity("0|LINE|" + kEntity + "39|" + v + "|100|AcDbLine|10|1|20|1|30|0|11|3|21|3|31|0|");
     }},
    {"a circle's extrusion",
     [](const std::string& v) {
         return entity("0|CIRCLE|" + kEntity + "100|AcDbCircle|10|5|20|5|30|0|40|1|210|" + v + "|220|0|230|1|");
     }},
    {"a text's height",
     [](const std::string& v) {
         return entity("0|TEXT|" + kEntity + "100|AcDbText|10|1|20|1|30|0|40|" + v + "|1|HELLO|100|AcDbText|");
     }},
    {"a text's width factor",
     [](const std::string& v) {
         return entity("0|TEXT|" + kEntity + "100|AcDbText|10|1|20|1|30|0|40|1|1|HELLO|41|" + v + "|100|AcDbText|");
     }},
    {"a paragraph's width",
     [](const std::string& v) {
         return entity("0|MTEXT|" + kEntity + "100|AcDbMText|10|1|20|1|30|0|40|1|41|" + v + "|1|HELLO WORLD|");
     }},
    {"a paragraph's codes",
     [](const std::string& v) {
         return entity("0|MTEXT|" + kEntity + "100|AcDbMText|10|1|20|1|30|0|40|1|41|5|1|\\H" + v + ";A\\W" + v +
                       ";B\\T" + v + ";C\\Q" + v + ";D|");
     }},
    {"an entity's linetype scale",
     [](const std::string& v) {
         return dxfFile("",
                        kLineAndCircle + "0|LINE|" + kEntity + "6|DASHED|48|" + v +
                            "|100|AcDbLine|10|1|20|1|30|0|11|3|21|3|31|0|",
                        kDashed);
     }},
    {"$LTSCALE",
     [](const std::string& v) {
         return withHeader("9|$LTSCALE|40|" + v + "|", kLineAndCircle + kDashedLine, kDashed);
     }},
    {"$CELTSCALE",
     [](const std::string& v) {
         return withHeader("9|$CELTSCALE|40|" + v + "|", kLineAndCircle + kDashedLine, kDashed);
     }},
    {"a linetype's dash",
     [](const std::string& v) {
         std::string dashed = kDashed;
         dashed.replace(dashed.find("49|0.5"), 6, "49|" + v);
         return dxfFile("", kLineAndCircle + kDashedLine, dashed);
     }},
    {"$PDSIZE",
     [](const std::string& v) {
         return withHeader("9|$PDMODE|70|35|9|$PDSIZE|40|" + v + "|",
                           kLineAndCircle + "0|POINT|" + kEntity + "100|AcDbPoint|10|3|20|3|30|0|");
     }},
    {"$DIMSCALE",
     [](const std::string& v) { return withHeader("9|$DIMSCALE|40|" + v + "|", kLineAndCircle + kDimension); }},
    {"$DIMASZ",
     [](const std::string& v) { return withHeader("9|$DIMASZ|40|" + v + "|", kLineAndCircle + kDimension); }},
    {"$DIMTXT",
     [](const std::string& v) { return withHeader("9|$DIMTXT|40|" + v + "|", kLineAndCircle + kDimension); }},
    {"$DIMEXE",
     [](const std::string& v) { return withHeader("9|$DIMEXE|40|" + v + "|", kLineAndCircle + kDimension); }},
    {"$DIMGAP",
     [](const std::string& v) { return withHeader("9|$DIMGAP|40|" + v + "|", kLineAndCircle + kDimension); }},
    {"$DIMLFAC",
     [](const std::string& v) { return withHeader("9|$DIMLFAC|40|" + v + "|", kLineAndCircle + kDimension); }},
    {"$DIMRND",
     [](const std::string& v) { return withHeader("9|$DIMRND|40|" + v + "|", kLineAndCircle + kDimension); }},
    {"$DIMTSZ",
     [](const std::string& v) { return withHeader("9|$DIMTSZ|40|" + v + "|", kLineAndCircle + kDimension); }},
    {"a dimension's measurement",
     [](const std::string& v) {
         std::string dimension = kDimension;
         dimension.replace(dimension.find("42|10"), 5, "42|" + v);
         return entity(dimension);
     }},
    {"a dimension's rotation",
     [](const std::string& v) {
         std::string dimension = kDimension;
         dimension.replace(dimension.find("50|0"), 4, "50|" + v);
         return entity(dimension);
     }},
    {"a hatch's pattern scale",
     [](const std::string& v) { return entity(hatch("ANSI31", "10", "41|" + v + "|52|0|")); }},
    {"a hatch's pattern angle",
     [](const std::string& v) { return entity(hatch("ANSI31", "10", "41|1|52|" + v + "|")); }},
    {"a hatch's boundary", [](const std::string& v) { return entity(hatch("ANSI31", v, "41|1|52|0|")); }},
    {"a hatch's line offset", [](const std::string& v) { return entity(hatch("USER", "10", "41|1|52|0|", v)); }},
    {"a fill's boundary", [](const std::string& v) { return entity(hatch("SOLID", v, "")); }},
    {"a reference's X scale", [](const std::string& v) { return reference("41|" + v + "|42|1|43|1|50|0|"); }},
    {"a reference's scales",
     [](const std::string& v) { return reference("41|" + v + "|42|" + v + "|43|" + v + "|50|0|"); }},
    {"a reference's rotation", [](const std::string& v) { return reference("41|1|42|1|43|1|50|" + v + "|"); }},
    {"an array's spacing",
     [](const std::string& v) {
         return dxfFile(block("B", kLineAndCircle), kLineAndCircle + "0|INSERT|" + kEntity +
                                                        "100|AcDbMInsertBlock|2|B|10|0|20|0|30|0|70|3|71|3|44|" + v +
                                                        "|45|" + v + "|");
     }},
    {"the viewport's height",
     [](const std::string& v) { return dxfFile("", kLineAndCircle, viewportTable("5", v, "0")); }},
    {"the viewport's centre",
     [](const std::string& v) { return dxfFile("", kLineAndCircle, viewportTable(v, "10", "0")); }},
    {"the viewport's twist",
     [](const std::string& v) { return dxfFile("", kLineAndCircle, viewportTable("5", "10", v)); }},
    {"a view's height",
     [](const std::string& v) {
         return dxfFile("", kLineAndCircle,
                        "0|TABLE|2|VIEW|70|1|0|VIEW|100|AcDbSymbolTableRecord|100|AcDbViewTableRecord|2|V1|70|0|40|" +
                            v + "|10|5|20|5|41|1|11|0|21|0|31|1|12|0|22|0|32|0|0|ENDTAB|");
     }},
    {"$EXTMIN",
     [](const std::string& v) {
         return withHeader("9|$EXTMIN|10|" + v + "|20|" + v + "|30|0|9|$EXTMAX|10|10|20|10|30|0|", kLineAndCircle);
     }},
    {"$EXTMAX",
     [](const std::string& v) {
         return withHeader("9|$EXTMIN|10|0|20|0|30|0|9|$EXTMAX|10|" + v + "|20|" + v + "|30|0|", kLineAndCircle);
     }},
    {"a spline's control point",
     [](const std::string& v) {
         return entity("0|SPLINE|" + kEntity +
                       "100|AcDbSpline|70|8|71|3|72|8|73|4|74|0|40|0|40|0|40|0|40|0|40|1|40|1|40|1|40|1|"
                       "10|0|20|0|30|0|10|" +
                       v + "|20|5|30|0|10|5|20|5|30|0|10|10|20|0|30|0|");
     }},
    {"a spline's knot",
     [](const std::string& v) {
         return entity("0|SPLINE|" + kEntity + "100|AcDbSpline|70|8|71|3|72|8|73|4|74|0|40|0|40|0|40|0|40|0|40|" + v +
                       "|40|1|40|1|40|1|10|0|20|0|30|0|10|3|20|5|30|0|10|5|20|5|30|0|10|10|20|0|30|0|");
     }},
    {"a construction line's direction",
     [](const std::string& v) {
         return entity("0|XLINE|" + kEntity + "100|AcDbXline|10|0|20|0|30|0|11|" + v + "|21|1|31|0|");
     }},
    {"a leader's vertex",
     [](const std::string& v) {
         return entity("0|LEADER|" + kEntity + "100|AcDbLeader|3|Standard|71|1|72|0|76|3|10|0|20|0|30|0|10|" + v +
                       "|20|3|30|0|10|6|20|3|30|0|");
     }},
};

/// The most memory that the process has held so far, in bytes.
std::int64_t peakMemory()
{
    constexpr std::int64_t kBytesPerKilobyte = 1024;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * kBytesPerKilobyte;
}

TEST(OutlandishNumbers, EachFieldAtEachLimitGivesAPictureOfTheRestInBoundedTimeAndMemory)
{
    // Far above what a drawing of two entities and one more needs (under a second and 200 MB in a debug build with
    // sanitizers), far below a runaway.
    constexpr auto kMostTime = std::chrono::seconds(10);
    constexpr std::int64_t kMostMemory = std::int64_t{1} << 30;
    constexpr int kPictureSide = 100;
    TemporaryFolder folder;
    for (const auto& [field, drawingOf] : kFields) {
        for (const char* value : kOutlandishNumbers) {
            for (const DxfForm& form : kDxfForms) {
                SCOPED_TRACE(testing::Message() << field << " at " << value << ", " << form.name);
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                const std::int64_t memoryBefore = peakMemory();
                const auto start = std::chrono::steady_clock::now();
                const RecordingObserver heard = convertInto(folder, "drawing.dxf", form.of(drawingOf(value)), options);
                EXPECT_LT(std::chrono::steady_clock::now() - start, kMostTime);
                EXPECT_LT(peakMemory() - memoryBefore, kMostMemory);
                ASSERT_FALSE(heard.log.empty());
                EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                // The line and the circle stay in the picture, whatever the field did to the rest.
                EXPECT_GT(inkOf(LoadedPicture(folder.path() / "out" / "drawing-Model.bmp")).width(), 0);
            }
        }
    }
}

} // namespace
