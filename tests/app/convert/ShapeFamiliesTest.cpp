// Families of shapes, written by the tests as DXF with the shape files beside them and converted whole: shapes turned,
// slanted, stretched, laid face down and in a mirroring reference; linetypes whose elements are shapes, in references
// mirrored on either axis and turned; and texts in a style with a big font, its characters among single-byte ones,
// missing from it, and as the escapes of their codes. Each draws alike from both forms of DXF and through the records
// of every version of DWG.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 200;

std::string bytesOf(const std::vector<std::uint8_t>& file)
{
    return std::string(file.begin(), file.end());
}

/// The style of the shape file "gamma.shx" (handle 30) and the standard one in the font "font.shx" with that big
/// font; the linetype "GAMMAS" of a dash, a gap and the shape turned 30 degrees at the gap's start.
std::string tables(const char* bigFont)
{
    return groups("0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|2|GAMMAS|70|0|3|"
                  "shapes|72|65|73|2|40|2|49|1|74|0|49|-1|74|4|75|1|340|30|46|0.25|50|30|44|0|45|0|0|ENDTAB|"
                  "0|TABLE|2|STYLE|70|2|0|STYLE|5|30|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2||70|1|"
                  "40|0|41|1|50|0|71|0|42|1|3|gamma.shx|4||0|STYLE|5|31|100|AcDbSymbolTableRecord|100|"
                  "AcDbTextStyleTableRecord|2|STANDARD|70|0|40|0|41|1|50|0|71|0|42|1|3|font.shx|4",
                  bigFont, "0|ENDTAB");
}

struct ShapePlacement {
    double rotation = 0, widthFactor = 1, oblique = 0, normalZ = 1;
};

std::string shape(const ShapePlacement& placement)
{
    return groups("0|SHAPE|8|0|100|AcDbEntity|100|AcDbShape|10|0|20|0|30|0|40|1|2|GAMMA|50", placement.rotation, 41,
                  placement.widthFactor, 51, placement.oblique, "210|0|220|0|230", placement.normalZ);
}

std::string line(const char* linetype, double x1, double y1, double x2, double y2)
{
    return groups("0|LINE|8|0|6", linetype, "100|AcDbEntity|100|AcDbLine|10", x1, 20, y1, "30|0|11", x2, 21, y2,
                  "31|0");
}

/// A half circle of radius 5 about the origin, above it.
std::string halfCircle(const char* linetype)
{
    return groups("0|ARC|8|0|6", linetype, "100|AcDbEntity|100|AcDbCircle|10|0|20|0|30|0|40|5|100|AcDbArc|50|0|51|180");
}

std::string text(const std::string& characters)
{
    return groups("0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10|0|20|0|30|0|40|1|1", characters, "100|AcDbText");
}

std::string multilineText(const std::string& characters)
{
    return groups("0|MTEXT|8|0|100|AcDbEntity|100|AcDbMText|10|0|20|0|30|0|40|1|71|1|1", characters);
}

/// The drawing in the code page of Japanese, whose lead bytes the big font escapes.
std::string drawing(const std::string& blocks, const std::string& entities, const char* bigFont = "big.shx")
{
    // A continuous line below all the rest fixes the picture's scale.
    std::string file = dxfFile(blocks, entities + line("CONTINUOUS", -5, -5, 5, -5), tables(bigFont));
    return file.insert(file.find("9\n$HANDSEED"), "9\n$DWGCODEPAGE\n3\nANSI_932\n");
}

struct Case {
    const char* name;
    std::string blocks, entities;
    const char* bigFont = "big.shx";
};

std::vector<Case> cases()
{
    const std::string gammaLine = line("GAMMAS", -5, 0, 5, 0);
    const std::string bigCharacter = "\x81\x41";
    return {
        {"a shape", "", shape({})},
        {"a shape turned", "", shape({.rotation = 90})},
        {"a shape slanted", "", shape({.oblique = 30})},
        {"a shape stretched", "", shape({.widthFactor = 2})},
        {"a shape face down", "", shape({.normalZ = -1})},
        {"a turned shape in a mirroring turned reference", block("S", shape({.rotation = 30})),
         insert("S", Placement{.yScale = -1, .rotation = 45})},
        {"a line of shapes", "", gammaLine},
        {"a line of shapes mirrored on x", block("L", gammaLine), insert("L", Placement{.xScale = -1})},
        {"a line of shapes mirrored on y", block("L", gammaLine), insert("L", Placement{.yScale = -1})},
        {"a line of shapes turned", block("L", gammaLine), insert("L", Placement{.rotation = 90})},
        // The fit measured such an arc as its chord: the picture cut it off but for its ends.
        {"a half circle of shapes", "", halfCircle("GAMMAS")},
        {"a big font's character among others", "", text("A" + bigCharacter + "A")},
        {"a character that the big font lacks", "",
         text("A\x81\x42"
              "A")},
        {"a big font's character in a multiline text", "", multilineText("A" + bigCharacter + "A")},
        {"the escape of a big font's character", "", multilineText("A\\M+18141A")},
        {"a big font that no folder holds", "", text("A" + bigCharacter + "A"), "missing.shx"},
    };
}

void writeFonts(TemporaryFolder& folder)
{
    // Pen down, four units north, two east: a shape that shows how it is turned and mirrored.
    folder.write("gamma.shx", bytesOf(regularShapeFont({{1, "GAMMA", {0x01, 0x44, 0x20}}})));
    folder.write("font.shx",
                 bytesOf(regularShapeFont({{0, "font", {8, 0, 0}}, {'A', "A", {0x01, 0x84, 0x40, 0x02, 0x8C, 0x20}}})));
    // Pen down; ten units east, north, west and south; pen up; twelve units east.
    const std::vector<std::uint8_t> square = {0x01, 0xA0, 0xA4, 0xA8, 0xAC, 0x02, 0xC0};
    folder.write("big.shx", bytesOf(bigShapeFont({{0x81, 0x9F}}, {12, 0, 0, 12, 0}, {{0x8141, "", square}})));
}

/// How many rows of the picture hold ink: the line beneath the case alone fills about one.
int inkedRows(const PictureInk& picture)
{
    int rows = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y)) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

} // namespace

/// Each case draws, alike from both forms of DXF; its records, entities, linetypes and styles alike, refiled through
/// every version of DWG, draw it as its DXF file does.
TEST(ShapeFamilies, ShapesLinetypesOfShapesAndBigFontsDrawAlikeFromEveryForm)
{
    TemporaryFolder folder;
    writeFonts(folder);
    for (const Case& test : cases()) {
        for (const DxfForm& form : kDxfForms) {
            SCOPED_TRACE(testing::Message() << test.name << " in " << form.name << " DXF");
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            const RecordingObserver heard =
                convertInto(folder, "drawing.dxf", form.of(drawing(test.blocks, test.entities, test.bigFont)), options);
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            EXPECT_GT(LoadedPicture(folder.path() / "out" / "drawing-Model.bmp").countGreyInk(), 0);
        }
    }
    // A batch runs in a kernel of its own; the records are refiled in this one.
    ApplicationHost host;
    for (const Case& test : cases()) {
        const std::filesystem::path file = folder.write("twin.dxf", drawing(test.blocks, test.entities, test.bigFont));
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        EXPECT_GT(inkedRows(fromDxf), kPictureSide / 10) << test.name;
        for (const DwgVersion version : kDwgObjectVersions) {
            SCOPED_TRACE(testing::Message() << test.name << " in version " << static_cast<int>(version));
            const PvDbDatabasePtr refiled = readDrawing(host, file);
            refileObjectsThroughDwg(*refiled, version, [](const PvDbObject&) { return true; });
            const PictureInk fromDwg = modelPicture(*refiled, kPictureSide);
            ASSERT_EQ(fromDwg.width, fromDxf.width);
            ASSERT_EQ(fromDwg.height, fromDxf.height);
            EXPECT_EQ(fromDwg.pixels, fromDxf.pixels);
        }
    }
}
