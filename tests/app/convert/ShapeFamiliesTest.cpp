// Families of shapes, written by the tests as DXF with the shape files beside them and converted whole: shapes turned,
// slanted, stretched, laid face down and in a mirroring reference; linetypes whose elements are shapes, in references
// mirrored on either axis and turned; and texts in a style with a big font, its characters among single-byte ones,
// missing from it, and as the escapes of their codes. Each draws alike from both forms of DXF and through the records
// of every version of DWG and of DXF; shapes in DWG files of R12 and older draw as their DXF twins do, and a sheet's
// viewport shows the shapes of a linetype as the model would show them placed on the sheet.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "devices/bitmap/BitmapModule.h"
#include "devices/gdi/WinGDIModule.h"
#include "devices/opengl/WinOpenGLModule.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/kernel/db/io/dwg/R12File.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kPictureSide = 200;

std::string bytesOf(const std::vector<std::uint8_t>& file)
{
    return std::string(file.begin(), file.end());
}

/// The style of the shape file "gamma.shx", or of `shapeFile` (handle 30), and the standard one in the font "font.shx"
/// with that big font; the linetype "GAMMAS" of a dash, a gap and the shape turned 30 degrees at the gap's start.
std::string tables(const char* bigFont, const char* shapeFile = "gamma.shx")
{
    return groups("0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|2|GAMMAS|70|0|3|"
                  "shapes|72|65|73|2|40|2|49|1|74|0|49|-1|74|4|75|1|340|30|46|0.25|50|30|44|0|45|0|0|ENDTAB|"
                  "0|TABLE|2|STYLE|70|2|0|STYLE|5|30|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2||70|1|"
                  "40|0|41|1|50|0|71|0|42|1|3",
                  shapeFile,
                  "4||0|STYLE|5|31|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|STANDARD|70|0|40|0|41|1|"
                  "50|0|71|0|42|1|3|font.shx|4",
                  bigFont, "0|ENDTAB");
}

struct ShapePlacement {
    double rotation = 0, widthFactor = 1, oblique = 0, normalZ = 1;
};

std::string shape(const ShapePlacement& placement, const char* name = "GAMMA")
{
    return groups("0|SHAPE|8|0|100|AcDbEntity|100|AcDbShape|10|0|20|0|30|0|40|1|2", name, 50, placement.rotation, 41,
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
std::string drawing(const std::string& blocks, const std::string& entities, const char* bigFont = "big.shx",
                    const char* shapeFile = "gamma.shx")
{
    // A continuous line below all the rest fixes the picture's scale.
    std::string file = dxfFile(blocks, entities + line("CONTINUOUS", -5, -5, 5, -5), tables(bigFont, shapeFile));
    return file.insert(file.find("9\n$HANDSEED"), "9\n$DWGCODEPAGE\n3\nANSI_932\n");
}

struct Case {
    const char* name;
    std::string blocks, entities;
    const char* bigFont = "big.shx";
};

/// Whether the case draws a line of the linetype "GAMMAS", whose elements are shapes.
bool usesLinetypeOfShapes(const Case& test)
{
    return (test.blocks + test.entities).find("GAMMAS") != std::string::npos;
}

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
/// every version of DWG and of DXF, draw it as its DXF file does.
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
        for (const DwgVersion version : kDxfRecordVersions) {
            // A linetype of R12 has no room for shapes: its record keeps the dashes alone.
            if (version == DwgVersion::R12 && usesLinetypeOfShapes(test))
                continue;
            SCOPED_TRACE(testing::Message() << test.name << " in DXF version " << static_cast<int>(version));
            const PvDbDatabasePtr refiled = readDrawing(host, file);
            refileObjectsThroughDxf(*refiled, version, [](const PvDbObject& object) {
                return pvCast<PvDbSymbolTableRecord>(&object) != nullptr;
            });
            refileThroughDxf(*refiled, version);
            const PictureInk fromRecords = modelPicture(*refiled, kPictureSide);
            ASSERT_EQ(fromRecords.width, fromDxf.width);
            ASSERT_EQ(fromRecords.height, fromDxf.height);
            EXPECT_EQ(fromRecords.pixels, fromDxf.pixels);
        }
    }
}

namespace {

namespace R12 {

constexpr std::uint8_t kLine = 1, kShape = 4, kBlockBegin = 12, kBlockEnd = 13, kInsert = 14;
/// Of a line from AC1005 on: its points have no z. Before AC1005 no point of a line has one, and the flag stands for
/// an elevation.
constexpr std::uint8_t kFlat = 0x04;
/// The optional fields of a shape and of a reference.
constexpr std::uint16_t kShapeRotation = 0x1, kShapeWidth = 0x4, kShapeOblique = 0x8, kShapeNormal = 0x10;
constexpr std::uint16_t kXScale = 0x1, kYScale = 0x2, kRotation = 0x4;
constexpr std::uint64_t kBlockTable = 0x2C, kTextStyleTable = 0x40;
/// Of a text style: it names a shape file.
constexpr std::uint8_t kShapeFile = 0x01;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

/// The shape GAMMA, number 1 of the shape file of style record 0, at the origin, as `shape` writes it in DXF; or the
/// shape of that number in the style of that record number.
void addShape(R12File& file, const ShapePlacement& placement, std::uint8_t number = 1, std::uint8_t style = 0)
{
    std::uint16_t options = 0;
    PvBinaryData body = values(0.0, 0.0, 1.0, number);
    if (placement.rotation != 0) {
        options |= kShapeRotation;
        body = body + values(radians(placement.rotation));
    }
    body = body + values(style);
    if (placement.widthFactor != 1) {
        options |= kShapeWidth;
        body = body + values(placement.widthFactor);
    }
    if (placement.oblique != 0) {
        options |= kShapeOblique;
        body = body + values(radians(placement.oblique));
    }
    if (placement.normalZ != 1) {
        options |= kShapeNormal;
        body = body + values(0.0, 0.0, placement.normalZ);
    }
    file.entity(kShape, 0, options, body);
}

void addReference(R12File& file, std::int16_t block, const Placement& placement)
{
    file.entity(kInsert, 0, kXScale | kYScale | kRotation,
                values(block, placement.x, placement.y, placement.xScale, placement.yScale) +
                    values(radians(placement.rotation)));
}

} // namespace R12

struct R12Case {
    const char* name;
    ShapePlacement placement;
    /// The references that hold the shape, the outermost first, each of a block that holds the next.
    std::vector<Placement> references = {};
};

/// A DWG file of that version with the style of the shape file, and the line beneath all else.
R12File r12Drawing(std::string_view version, const std::string& shapeFile = "gamma.shx")
{
    R12File file;
    file.version(version);
    file.table(R12::kTextStyleTable,
               {{"", values(0.0, 1.0, 0.0) + values(std::uint8_t{0}, 1.0) + ::text(shapeFile, 64) + ::text({}, 64)}},
               R12::kShapeFile);
    file.entity(R12::kLine, version >= "AC1005" ? R12::kFlat : 0, 0, values(-5.0, -5.0, 5.0, -5.0));
    return file;
}

/// The case as a DWG file of that version: the shape file's style, the line beneath, and the shape.
R12File r12File(std::string_view version, const R12Case& test)
{
    R12File file = r12Drawing(version);
    if (test.references.empty()) {
        R12::addShape(file, test.placement);
        return file;
    }
    R12::addReference(file, 0, test.references.front());
    file.blockSection();
    std::vector<std::pair<std::string, PvBinaryData>> blocks;
    for (std::size_t level = 0; level < test.references.size(); ++level) {
        blocks.emplace_back("B" + std::to_string(level), values(static_cast<std::int32_t>(file.blockSectionSize())));
        file.entity(R12::kBlockBegin, 0, 0, values(0.0, 0.0));
        if (level + 1 < test.references.size())
            R12::addReference(file, static_cast<std::int16_t>(level + 1), test.references[level + 1]);
        else
            R12::addShape(file, test.placement);
        file.entity(R12::kBlockEnd, 0, 0, {});
    }
    file.table(R12::kBlockTable, blocks);
    return file;
}

/// The same drawing as DXF.
std::string dxfTwin(const R12Case& test)
{
    std::string blocks;
    std::string inner = shape(test.placement);
    for (std::size_t level = test.references.size(); level-- > 0;) {
        const std::string name = "B" + std::to_string(level);
        blocks += block(name, inner);
        inner = insert(name, test.references[level]);
    }
    return drawing(blocks, inner);
}

} // namespace

/// A shape of a DWG file of R12 or older, turned, slanted, stretched, face down, or in references that mirror and turn
/// it, draws as the shape of its DXF twin in every version of the format.
TEST(ShapeFamilies, ShapesOfDwgFilesOfR12AndOlderDrawAsThoseOfTheirDxfTwins)
{
    const R12Case cases[] = {
        {"a shape", {}},
        {"a shape turned", {.rotation = 90}},
        {"a shape slanted", {.oblique = 30}},
        {"a shape stretched", {.widthFactor = 2}},
        {"a shape face down", {.normalZ = -1}},
        {"a turned shape in a mirroring turned reference", {.rotation = 30}, {{.yScale = -1, .rotation = 45}}},
        {"a shape in a turned reference of a mirroring one",
         {.rotation = 30},
         {{.x = 1, .rotation = 60}, {.xScale = -1, .rotation = 20}}},
    };
    constexpr std::string_view kVersions[] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"};
    TemporaryFolder folder;
    writeFonts(folder);
    ApplicationHost host;
    for (const R12Case& test : cases) {
        const PictureInk fromDxf =
            modelPicture(*readDrawing(host, folder.write("twin.dxf", dxfTwin(test))), kPictureSide);
        EXPECT_GT(inkedRows(fromDxf), kPictureSide / 10) << test.name;
        for (const std::string_view version : kVersions) {
            // Files before AC1005 give no normal: their shapes lie face up.
            if (test.placement.normalZ != 1 && version < "AC1005")
                continue;
            SCOPED_TRACE(testing::Message() << test.name << " in " << version);
            const PvBinaryData bytes = r12File(version, test).bytes();
            const std::filesystem::path file = folder.write("drawing.dwg", std::string(bytes.begin(), bytes.end()));
            const PictureInk fromDwg = modelPicture(*readDrawing(host, file), kPictureSide);
            ASSERT_EQ(fromDwg.width, fromDxf.width);
            ASSERT_EQ(fromDwg.height, fromDxf.height);
            EXPECT_EQ(fromDwg.pixels, fromDxf.pixels);
        }
    }
}

namespace {

/// Where the sheet's viewport shows the model: its middle on the sheet, and its size there.
constexpr double kViewportX = 100, kViewportY = 50, kViewportWidth = 60, kViewportHeight = 30;

constexpr int kSheetPictureSide = 300;
/// A pixel or two differ on OpenGL, which places the sheet's copy in floats.
constexpr std::size_t kDifferingPixelsAtMost = 4;

/// A line of the linetype of shapes, its pattern scaled by `scale`.
std::string lineOfShapes(double scale, double x1, double x2, double y)
{
    return groups("0|LINE|8|0|6|GAMMAS|48", scale, "100|AcDbEntity|100|AcDbLine|10", x1, 20, y, "30|0|11", x2, 21, y,
                  "31|0");
}

/// A viewport of the sheet, looking down at the model about its origin with a view `viewHeight` high, turned by
/// `twist` degrees.
std::string sheetViewport(int number, double x, double y, double width, double height, double viewHeight, double twist)
{
    // Group 90: on, the UCS icon at the origin, an adaptive grid.
    constexpr int kStatus = 0x8000 | 0x20 | 0x40 | 0x80000;
    return groups(0, "VIEWPORT", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbViewport", 10, x, 20, y, 30, 0, 40, width,
                  41, height, 68, number, 69, number, 12, 0, 22, 0, 16, 0, 26, 0, 36, 1, 17, 0, 27, 0, 37, 0, 45,
                  viewHeight, 51, twist, 90, kStatus);
}

/// How the viewport shows the model on the sheet.
struct SheetScale {
    /// Sheet units to a unit of the model.
    double scale;
    double twist;
    /// Whether the sheet scales the linetypes that its viewports show (PSLTSCALE).
    bool scalesLinetypes;
};

/// The block "M": lines of shapes 20 sheet units long at that scale, and in references that mirror and turn them;
/// each pattern scaled by `patternScale`.
std::string modelBlocks(double scale, double patternScale)
{
    const double length = 20 / scale;
    const double step = 3 / scale;
    return block("S", lineOfShapes(patternScale, 0, length / 2, 0)) +
           block("M", lineOfShapes(patternScale, -length / 2, length / 2, 0) +
                          insert("S", Placement{.y = step, .xScale = -1}) +
                          insert("S", Placement{.y = -step, .rotation = 20}) +
                          insert("S", Placement{.x = -length / 2, .y = -2 * step, .yScale = -1, .rotation = 10}));
}

std::string sheetDrawing(const SheetScale& view, const std::string& blocks, const std::string& entities)
{
    const std::string viewports =
        sheetViewport(1, kViewportX, kViewportY, 2 * kViewportX, 2 * kViewportY, 2 * kViewportY, 0) +
        sheetViewport(2, kViewportX, kViewportY, kViewportWidth, kViewportHeight, kViewportHeight / view.scale,
                      view.twist);
    std::string file = dxfFile(blocks, entities + viewports, tables("big.shx"));
    const std::string header = view.scalesLinetypes ? "9\n$TILEMODE\n70\n0\n9\n$PSLTSCALE\n70\n1\n"
                                                    : "9\n$TILEMODE\n70\n0\n9\n$PSLTSCALE\n70\n0\n";
    return file.insert(file.find("9\n$HANDSEED"), header);
}

/// The model drawn through the viewport.
std::string modelInViewport(const SheetScale& view)
{
    return sheetDrawing(view, modelBlocks(view.scale, 1), insert("M", Placement{}));
}

/// The same model placed on the sheet as the viewport places it, its patterns scaled as the viewport scales them; the
/// model itself lies far outside the view.
std::string modelOnTheSheet(const SheetScale& view)
{
    const double patternScale = view.scalesLinetypes ? 1 / view.scale : 1;
    const std::string onSheet = groups("0|INSERT|8|0|67|1|100|AcDbEntity|100|AcDbBlockReference|2|M|10", kViewportX, 20,
                                       kViewportY, "30|0|41", view.scale, 42, view.scale, "43|1|50", view.twist);
    return sheetDrawing(view, modelBlocks(view.scale, patternScale),
                        insert("M", Placement{.x = 1000 / view.scale, .y = 1000 / view.scale}) + onSheet);
}

/// The pixels in which two pictures of one size differ.
std::size_t differingPixels(const PictureInk& picture, const PictureInk& other)
{
    std::size_t differing = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        differing += picture.pixels[i] != other.pixels[i];
    return differing;
}

} // namespace

/// A sheet's viewport, at scales from a thousandth to a thousand, turned or not, with the sheet scaling its linetypes
/// or not, shows lines of shapes and their copies in mirroring and turned references as the model placed on the sheet
/// shows them, its patterns scaled as the viewport scales them: the shapes the same size, as many and in the same
/// places, on every device, with shared blocks too, and through the records of every version of DWG.
TEST(ShapeFamilies, ASheetsViewportShowsTheShapesOfALinetypeAsTheModelPlacedOnTheSheet)
{
    TemporaryFolder folder;
    writeFonts(folder);
    ApplicationHost host;
    // Drawn directly, and through the cache with the references' blocks shared.
    const auto sheetPicture = [&](PvDbDatabase& drawing, PvStringView device, bool sharesBlocks = false) {
        ConversionOptions options;
        options.size = {kSheetPictureSide, kSheetPictureSide};
        options.deviceModule = PvString(device);
        options.drawsThroughCache = sharesBlocks;
        options.sharesBlocks = sharesBlocks;
        prepareLayoutForExport(drawing, pvDbFindLayoutNamed(drawing, u"Layout1"), options);
        const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(drawing, options);
        return picture ? PictureInk::of(*picture) : PictureInk{};
    };
    const auto expectAlike = [](const PictureInk& drawn, const PictureInk& expected) {
        ASSERT_EQ(drawn.width, expected.width);
        ASSERT_EQ(drawn.height, expected.height);
        EXPECT_LE(differingPixels(drawn, expected), kDifferingPixelsAtMost);
    };
    for (const double scale : {1e-3, 0.25, 4.0, 1e3}) {
        for (const double twist : {0.0, 30.0}) {
            for (const bool scalesLinetypes : {false, true}) {
                const SheetScale view{scale, twist, scalesLinetypes};
                const std::filesystem::path throughViewport = folder.write("viewport.dxf", modelInViewport(view));
                const std::filesystem::path onSheet = folder.write("sheet.dxf", modelOnTheSheet(view));
                for (const PvStringView device : {WinOpenGLModule::kName, WinGDIModule::kName, BitmapModule::kName}) {
                    SCOPED_TRACE(testing::Message() << "at " << scale << ", turned " << twist
                                                    << (scalesLinetypes ? ", linetypes scaled" : "") << " on "
                                                    << PvString(device).toUtf8());
                    const PictureInk expected = sheetPicture(*readDrawing(host, onSheet), device);
                    ASSERT_GT(std::ranges::count(expected.pixels, true), 0);
                    expectAlike(sheetPicture(*readDrawing(host, throughViewport), device), expected);
                    SCOPED_TRACE("with shared blocks");
                    expectAlike(sheetPicture(*readDrawing(host, throughViewport), device, true), expected);
                }
            }
        }
    }
    const SheetScale view{0.25, 30, true};
    const std::filesystem::path throughViewport = folder.write("viewport.dxf", modelInViewport(view));
    const PictureInk expected =
        sheetPicture(*readDrawing(host, folder.write("sheet.dxf", modelOnTheSheet(view))), BitmapModule::kName);
    for (const DwgVersion version : kDwgObjectVersions) {
        SCOPED_TRACE(testing::Message() << "through the records of version " << static_cast<int>(version));
        const PvDbDatabasePtr refiled = readDrawing(host, throughViewport);
        refileObjectsThroughDwg(*refiled, version, [](const PvDbObject&) { return true; });
        expectAlike(sheetPicture(*refiled, BitmapModule::kName), expected);
    }
}

namespace {

struct SilentCase {
    const char* name;
    const char* fileName;
    std::string bytes;
    /// What the batch's log says, once though the shape be drawn many times.
    testing::Matcher<std::vector<std::string>> warnings;
};

std::string r12Of(std::uint8_t number, std::uint8_t style, const std::string& shapeFile = "gamma.shx")
{
    R12File file = r12Drawing("AC1009", shapeFile);
    R12::addShape(file, {}, number, style);
    const PvBinaryData bytes = file.bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::string r12Reference(std::int16_t block)
{
    R12File file = r12Drawing("AC1009");
    R12::addReference(file, block, {});
    const PvBinaryData bytes = file.bytes();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

/// A shape that no style holds, or that its file lacks, and a reference to no block, are named in the log as objects
/// that could not be drawn, once however often they are drawn; a shape of a file that is not found says no more than
/// that its file is not found.
TEST(ShapeFamilies, AShapeOrReferenceThatCannotBeDrawnIsNamedOnceInTheLog)
{
    using testing::ElementsAre;
    using testing::IsEmpty;
    using testing::MatchesRegex;
    const auto couldNotBeDrawn = [](const char* reason) {
        return ElementsAre(MatchesRegex(std::string("Object [0-9A-F]+ could not be drawn: ") + reason));
    };
    const auto fileNotFound = ElementsAre("The shape file \"missing.shx\" is not found: its shapes are not drawn");
    const std::string blockOfShapes = block("S", shape({}, "DELTA"));
    const SilentCase cases[] = {
        {"a shape", "drawing.dxf", drawing("", shape({})), IsEmpty()},
        {"a shape that no shape file names", "drawing.dxf",
         drawing(blockOfShapes, insert("S", Placement{.x = 1}) + insert("S", Placement{.x = 2})),
         couldNotBeDrawn("Key not found")},
        {"a shape without a name", "drawing.dxf", drawing("", shape({}, "")), couldNotBeDrawn("Key not found")},
        {"a shape named in a file that is not found", "drawing.dxf",
         drawing(block("S", shape({})), insert("S", Placement{.x = 1}) + insert("S", Placement{.x = 2}), "big.shx",
                 "missing.shx"),
         fileNotFound},
        {"a shape of R12", "drawing.dwg", r12Of(1, 0), IsEmpty()},
        {"a shape of R12 whose style lies beyond the table", "drawing.dwg", r12Of(1, 5),
         couldNotBeDrawn("Invalid index")},
        {"a shape of R12 that its file lacks", "drawing.dwg", r12Of(7, 0), couldNotBeDrawn("Key not found")},
        {"a shape of R12 whose file is not found", "drawing.dwg", r12Of(1, 0, "missing.shx"), fileNotFound},
        {"a reference of R12 whose block lies beyond the table", "drawing.dwg", r12Reference(5),
         couldNotBeDrawn("Invalid index")},
    };
    TemporaryFolder folder;
    writeFonts(folder);
    for (const SilentCase& test : cases) {
        SCOPED_TRACE(test.name);
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        const RecordingObserver heard = convertInto(folder, test.fileName, test.bytes, options);
        ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        EXPECT_THAT(heard.warnings, test.warnings);
    }
}
