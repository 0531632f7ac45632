// Families of annotation that no sample shows, each written by the test in both forms of DXF and converted whole,
// and with its entities filed as the DWG records of every version: texts in every alignment, mirror, font and code,
// multiline texts, dimensions of every kind and style, hatches of every built-in pattern at every scale, islands,
// gradients and loops of curves, and the rarer entities. Each gives its picture, or a clear error, in bounded time.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/services/PvHatchPatternsBuiltIn.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDimensions.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <sstream>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
/// Ink spans at least this share of the picture across or down: what the fit takes in is drawn.
constexpr double kLeastInkSpan = 0.9;
/// The ink of the picture of the DXF text file and of that of the same entities as records of any DWG version.
constexpr double kSameLikeness = 0.99;
/// Far above what a conversion of these drawings takes in a debug build.
constexpr auto kMostTime = std::chrono::seconds(30);

std::string line(double x1, double y1, double x2, double y2)
{
    return groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", x1, 20, y1, 30, 0, 11, x2, 21, y2, 31, 0);
}

std::string circle(double x, double y, double radius)
{
    return groups("0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10", x, 20, y, 30, 0, 40, radius);
}

/// A text at (x, y), aligned by `horizontal` and `vertical` to the same point, or to (x + 4, y) for the two
/// alignments that fit the text between points; `more` are groups of its own.
std::string text(double x, double y, double height, const std::string& contents, const std::string& more = {},
                 int horizontal = 0, int vertical = 0)
{
    constexpr int kAligned = 3, kFit = 5;
    const double alignX = horizontal == kAligned || horizontal == kFit ? x + 4 : x;
    return groups("0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10", x, 20, y, 30, 0, 40, height, 1, contents) + more +
           groups(72, horizontal, 11, alignX, 21, y, 31, 0, "100|AcDbText|73", vertical);
}

/// A multiline text with its top left at (x, y), `width` wide (0: no wrapping).
std::string mtext(double x, double y, double height, double width, const std::string& contents,
                  const std::string& more = {})
{
    std::string chunks;
    std::string_view rest = contents;
    constexpr std::size_t kChunk = 250;
    for (; rest.size() > kChunk; rest.remove_prefix(kChunk))
        chunks += groups(3, rest.substr(0, kChunk));
    return groups("0|MTEXT|8|0|100|AcDbEntity|100|AcDbMText|10", x, 20, y, 30, 0, 40, height, 41, width, 71, 1) +
           chunks + groups(1, rest) + more;
}

std::string textStyle(const std::string& name, const std::string& font, int flags = 0)
{
    return groups("0|STYLE|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2", name, 70, flags, 40, 0, 41, 1, 50,
                  0, 71, 0, 42, 2.5, 3, font, 4, "");
}

std::string styleTable(const std::string& records)
{
    return "0|TABLE|2|STYLE|70|1|" + textStyle("STANDARD", "txt") + records + "0|ENDTAB|";
}

struct FamilyCase {
    const char* name;
    std::string tables, blocks, entities;
    /// The DWG versions to file the entities in.
    std::span<const DwgVersion> dwgVersions = kDwgObjectVersions;
};

/// A version that files texts in the drawing's code page, and one that files them in UTF-16.
constexpr DwgVersion kEachTextEncoding[] = {DwgVersion::R2000, DwgVersion::R2007};

class AnnotationFamilies : public testing::Test
{
protected:
    /// Converts the case in both forms of DXF, in the time a conversion may take: each fills the picture across or
    /// down, and passes the check. False where a conversion failed.
    bool convertEachForm(const FamilyCase& family, const std::function<void(const LoadedPicture&)>& check = {})
    {
        for (const DxfForm& form : kDxfForms) {
            SCOPED_TRACE(form.name);
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            const auto start = std::chrono::steady_clock::now();
            const RecordingObserver heard = convertInto(
                folder, "drawing.dxf", form.of(dxfFile(family.blocks, family.entities, family.tables)), options);
            EXPECT_LT(std::chrono::steady_clock::now() - start, kMostTime);
            if (heard.log.back() != "Finish.") {
                ADD_FAILURE() << testing::PrintToString(heard.failures);
                return false;
            }
            const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
            const Ink ink = inkOf(drawn);
            EXPECT_TRUE(ink.width() >= kLeastInkSpan * drawn.width() || ink.height() >= kLeastInkSpan * drawn.height())
                << ink.width() << " by " << ink.height() << " of " << drawn.width() << " by " << drawn.height();
            if (check)
                check(drawn);
        }
        return true;
    }

    /// Each entity of the case filed as its DWG record of every version and read back: the picture stays as it was.
    void expectSameThroughDwg(const FamilyCase& family)
    {
        const std::filesystem::path file =
            folder.write("refiled.dxf", dxfFile(family.blocks, family.entities, family.tables));
        ApplicationHost host;
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        for (const DwgVersion version : family.dwgVersions) {
            SCOPED_TRACE(testing::Message() << "DWG version " << static_cast<int>(version));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refileThroughDwg(*drawing, version);
            const PictureInk fromDwg = modelPicture(*drawing, kPictureSide);
            EXPECT_EQ(fromDwg.width, fromDxf.width);
            EXPECT_EQ(fromDwg.height, fromDxf.height);
            if (fromDwg.width == fromDxf.width && fromDwg.height == fromDxf.height) {
                EXPECT_GE(fromDwg.likeness(fromDxf), kSameLikeness);
            }
        }
    }

    void expectEveryForm(std::span<const FamilyCase> cases)
    {
        for (const FamilyCase& family : cases) {
            SCOPED_TRACE(family.name);
            if (convertEachForm(family))
                expectSameThroughDwg(family);
        }
    }

    TemporaryFolder folder;
};

/// The 24 alignments of a text, each at a cross of its own.
std::string everyAlignment()
{
    std::string entities;
    constexpr int kHorizontal = 6, kVertical = 4;
    for (int horizontal = 0; horizontal < kHorizontal; ++horizontal) {
        for (int vertical = 0; vertical < kVertical; ++vertical) {
            const double x = horizontal * 7, y = vertical * 7;
            entities +=
                line(x - 0.5, y, x + 0.5, y) + line(x, y - 0.5, x, y + 0.5) +
                text(x, y, 1, "Ab" + std::to_string(horizontal) + std::to_string(vertical), {}, horizontal, vertical);
        }
    }
    return entities;
}

/// Lines of their numbers alone: ten thousand of them fit the 65,535 characters that a DWG file's text may hold.
std::string manyLines(int count)
{
    std::string contents;
    for (int i = 0; i < count; ++i)
        contents += (i ? "\\P" : "") + std::to_string(i);
    return contents;
}

/// The extended data that lays a multiline text out in columns of 10 with a gutter of 2, `count` of them for a
/// static layout (type 1), as many as the defined height of 12 needs for a dynamic one (type 2).
std::string columns(int type, int count)
{
    return groups("1001|ACAD|1000|ACAD_MTEXT_COLUMN_INFO_BEGIN|1070|75|1070", type, "1070|79|1070|0|1070|76|1070",
                  count, "1070|78|1070|0|1070|48|1040|10|1070|49|1040|2|1000|ACAD_MTEXT_COLUMN_INFO_END") +
           "1000|ACAD_MTEXT_DEFINED_HEIGHT_BEGIN|1070|46|1040|12|1000|ACAD_MTEXT_DEFINED_HEIGHT_END|";
}

/// Texts of every alignment, mirror, slant, width, size, style and font, with every control code; multiline texts
/// with stacks, tabs, paragraphs, line spacing, no width, columns and ten thousand lines.
TEST_F(AnnotationFamilies, TextsOfEveryKindDrawInEveryForm)
{
    const std::string styles =
        styleTable(textStyle("MISSINGSHX", "nosuch.shx") + textStyle("MISSINGTTF", "nosuchface.ttf") +
                   textStyle("VERTICAL", "txt", 4) + textStyle("VERTICALTTF", "nosuchface.ttf", 4));
    const auto styled = [](const char* style) { return groups(7, style); };
    const FamilyCase kCases[] = {
        {"every alignment", "", "", everyAlignment()},
        {"mirrored, slanted and turned", "", "",
         text(0, 0, 2, "Mirror0") + text(0, 5, 2, "MirrorX", "71|2|") + text(0, 10, 2, "MirrorY", "71|4|") +
             text(0, 15, 2, "MirrorXY", "71|6|") + text(20, 0, 2, "Oblique30", "51|30|") +
             text(20, 5, 2, "Oblique-80", "51|-80|") + text(0, 25, 2, "RightMirror", "71|2|", 2) +
             text(20, 15, 2, "Rot30Mirror", "71|2|50|30|")},
        {"widths 0 and 100", "", "",
         text(0, 0, 2, "Width0", "41|0|") + text(0, 10, 0.02, "Width100", "41|100|") + text(0, 20, 2, "Normal")},
        {"a height of 1e-6", "", "", text(0, 0, 1e-6, "Tiny")},
        {"a height of 1e6", "", "", text(0, 0, 1e6, "Huge") + line(0, 0, 10, 0)},
        {"vertical styles", styles, "",
         text(0, 0, 2, "VertShx", styled("VERTICAL")) + text(10, 0, 2, "VertTTF", styled("VERTICALTTF")) +
             text(20, 0, 2, "VertCenter", styled("VERTICAL"), 1) + mtext(30, 0, 2, 10, "Vert\\PMText", "7|VERTICAL|")},
        {"missing and substituted fonts", styles, "",
         text(0, 0, 2, "MissingShx", styled("MISSINGSHX")) + text(0, 5, 2, "MissingTTF", styled("MISSINGTTF")) +
             text(0, 10, 2, "NoStyle", styled("NOSUCHSTYLE")) +
             mtext(25, 25, 2, 15, "{\\fNoSuchFace;TTF in mtext} {\\Fnosuch.shx;Shx}")},
        {"control codes", "", "",
         text(0, 0, 2, "%%d deg %%c dia %%p pm") + text(0, 5, 2, "%%uunder%%u %%oover%%o %%k") +
             text(0, 10, 2, "\\U+00B0 \\U+2205 \\M+18140 \\U+") + text(0, 15, 2, "%%%% %%123 %%  %%") +
             text(0, 20, 2, "%%u%%o") + text(0, 25, 2, "trailing %%")},
        {"stacks, tabs, paragraphs and line spacing", "", "",
         mtext(0, 30, 2, 20, "Stack \\S1/2; \\S1^2; \\S1#2; \\S^2; \\S1^; \\S/;") + mtext(0, 22, 2, 20, "Tab^IA^IB") +
             mtext(0, 15, 2, 20, "Para1\\PPara2\\P\\pi2,l3;Indented para\\P\\pxqc;Centered") +
             mtext(25, 30, 2, 10, "Spacing\\Pline2\\Pline3", "44|3|73|2|") +
             mtext(25, 15, 2, 0, "Width 0 long text that never wraps\\Pnext") +
             mtext(0, 5, 1.5, 15, "{\\H2x;big}{\\W3;wide}{\\Q30;obl}{\\T3;track}{\\C1;red}{\\L under}{\\O over}")},
        {"unbalanced and deeply nested formatting", "", "",
         mtext(0, 0, 1, 20, std::string(500, '{') + "deep" + std::string(500, '}')) +
             mtext(0, 5, 1, 20, "{{{\\H2;x\\S1/") + mtext(0, 10, 1, 20, "}}}\\P\\")},
        {"static columns", "", "", mtext(0, 0, 1, 10, manyLines(30), columns(1, 3))},
        {"dynamic columns", "", "", mtext(0, 0, 1, 10, manyLines(30), columns(2, 0))},
        {"ten thousand lines", "", "", mtext(0, 0, 1, 20, manyLines(10'000)), kEachTextEncoding},
    };
    expectEveryForm(kCases);
}

/// Dimensions of each kind without blocks, with overrides of their style, tolerances and alternate units, texts
/// outside, a billionth and a million times their size, and with a block of their own or one that is missing.
TEST_F(AnnotationFamilies, DimensionsOfEveryKindDrawInEveryForm)
{
    const Dimension stored{.definition = {10, -3},
                           .textAt = {5, -3},
                           .kind = 32,
                           .groups = "100|AcDbAlignedDimension|" + dimensionPoint(13, 0, 0) +
                                     dimensionPoint(14, 10, 0) + "50|0|100|AcDbRotatedDimension|",
                           .blockName = "*D1"};
    Dimension missing = stored;
    missing.blockName = "*D99";
    const FamilyCase kCases[] = {
        {"of every kind", "", "", everyDimension()},
        {"with overrides", "", "",
         everyDimension(1, styleOverrides({{140, 1.5}, {41, 0.5}, {40, 2}, {147, 0.3}, {44, 0.4}}))},
        {"with tolerances and alternate units", "", "",
         everyDimension(1, styleOverrides({{71, 1}, {47, 0.01}, {48, 0.02}, {170, 1}, {143, 25.4}, {172, 1}}))},
        {"with texts outside", "", "",
         everyDimension(1, styleOverrides({{73, 0}, {74, 0}, {77, 1}, {174, 1}, {279, 1}, {280, 0}, {289, 0}}))},
        {"with a scale and text height of 0", "", "", everyDimension(1, styleOverrides({{40, 0}, {140, 0}}))},
        {"with colours, a text fill, an arc symbol above, no extension lines and arrowheads named", "", "",
         everyDimension(1,
                        "1001|ACAD|1000|DSTYLE|1002|{|1070|176|1070|1|1070|177|1070|3|1070|178|1070|5|1070|69|1070|2|"
                        "1070|70|1070|4|1070|90|1070|1|1070|75|1070|1|1070|76|1070|1|1070|173|1070|1|1070|5|1000|"
                        "_DOT|1070|6|1000|_OPEN|1070|7|1000|_OBLIQUE|1002|}|")},
        {"a millionth of their size", "", "", everyDimension(1e-6)},
        {"a million times their size", "", "", everyDimension(1e6)},
        {"with a block of its own", "", block("*D1", line(0, -10, 50, -10) + circle(25, -10, 1)), stored()},
        {"naming a missing block", "", "", missing() + line(0, 0, 10, 0)},
    };
    expectEveryForm(kCases);
}

/// Dimensions of every kind in a block that a reference mirrors draw as that block does unmirrored, turned over.
TEST_F(AnnotationFamilies, DimensionsInMirroredBlocksDrawMirrored)
{
    constexpr double kLeastShareAlike = 0.97;
    const std::string blocks = block("DIMS", everyDimension());
    const auto pictureOf = [&](const Placement& placement, const char* name) {
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        EXPECT_EQ(convertInto(folder, "drawing.dxf", dxfFile(blocks, insert("DIMS", placement)), options).log.back(),
                  "Finish.");
        std::filesystem::rename(folder.path() / "out" / "drawing-Model.bmp", folder.path() / name);
        return folder.path() / name;
    };
    const LoadedPicture plain(pictureOf({}, "plain.bmp"));
    for (const auto& [name, placement] :
         {std::pair("across y", Placement{.xScale = -1}), {"across x and turned", {.yScale = -1, .rotation = 180}}}) {
        SCOPED_TRACE(name);
        const LoadedPicture mirrored(pictureOf(placement, "mirrored.bmp"));
        ASSERT_EQ(mirrored.width(), plain.width());
        ASSERT_EQ(mirrored.height(), plain.height());
        EXPECT_GE(shareOfInkNear(mirrored, plain, true), kLeastShareAlike);
        EXPECT_GE(shareOfInkNear(plain, mirrored, true), kLeastShareAlike);
    }
}

/// An angle between two lines that never meet, running alike or opposite, or one line of no length, has no vertex:
/// the dimension's block holds its definition points alone, and its drawing says so, once for each; an angle between
/// lines that meet beside them draws and says nothing.
TEST_F(AnnotationFamilies, AnAngleWithoutAVertexDrawsNothingAndSaysSo)
{
    using Point = std::pair<double, double>;
    const auto angle = [](double x, const Point& line2Start, const Point& line2End) {
        return Dimension{
            .definition = {x + line2End.first, line2End.second},
            .textAt = {x + 5, 8},
            .kind = 2 | 32,
            .groups = "100|AcDb2LineAngularDimension|" + dimensionPoint(13, x, 0) + dimensionPoint(14, x + 10, 0) +
                      dimensionPoint(15, x + line2Start.first, line2Start.second) + dimensionPoint(16, x + 5, 3)}();
    };
    const std::string entities = line(0, 0, 70, 0) + line(0, 5, 70, 5) + angle(0, {0, 5}, {10, 5}) +
                                 angle(20, {10, 5}, {0, 5}) + angle(40, {3, 5}, {3, 5}) + angle(60, {0, 5}, {10, 6});
    for (const DxfForm& form : kDxfForms) {
        SCOPED_TRACE(form.name);
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        const RecordingObserver heard = convertInto(folder, "drawing.dxf", form.of(dxfFile("", entities)), options);
        ASSERT_EQ(heard.log.back(), "Finish.");
        std::vector<std::string> said = heard.warnings;
        std::erase_if(said, [](const std::string& warning) { return !warning.starts_with("Degenerate geometry\n"); });
        EXPECT_EQ(said.size(), 3u) << testing::PrintToString(heard.warnings);
    }
}

/// What a generated table holds: its grid, the cells merged across its first row, and a cell of its last row that
/// shows a block in place of text.
struct TableShape {
    int rows = 3, columns = 3;
    bool mergesFirstRow = false;
    bool hasBlockCell = false;
};

constexpr double kRowHeight = 2, kColumnWidth = 8;

/// The block that a table stores for its picture: its grid lines, and a text, or a reference to "ICON", in each cell
/// that shows one.
std::string tableBlock(const std::string& name, const TableShape& shape)
{
    const double width = shape.columns * kColumnWidth, height = shape.rows * kRowHeight;
    std::string entities;
    for (int row = 0; row <= shape.rows; ++row)
        entities += line(0, -row * kRowHeight, width, -row * kRowHeight);
    for (int column = 0; column <= shape.columns; ++column) {
        const bool crossesMergedRow = shape.mergesFirstRow && column != 0 && column != shape.columns;
        entities += line(column * kColumnWidth, crossesMergedRow ? -kRowHeight : 0, column * kColumnWidth, -height);
    }
    for (int row = 0; row < shape.rows; ++row) {
        for (int column = 0; column < shape.columns; ++column) {
            const double x = column * kColumnWidth + 0.5, y = -(row + 1) * kRowHeight + 0.5;
            if (row == 0 && column > 0 && shape.mergesFirstRow)
                continue;
            if (row == shape.rows - 1 && column == 0 && shape.hasBlockCell)
                entities +=
                    groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2|ICON|10", x + 3, 20, y + 0.5, 30, 0);
            else
                entities += text(x, y, 1, "R" + std::to_string(row) + "C" + std::to_string(column));
        }
    }
    return block(name, entities);
}

/// A table at (x, y), turned and scaled, drawn by its stored block "*T1", with one cell record for each cell.
std::string table(const TableShape& shape, const Placement& placement = {})
{
    std::string entity =
        groups("0|ACAD_TABLE|8|0|100|AcDbEntity|100|AcDbBlockReference|2|*T1|10", placement.x, 20, placement.y, 30, 0,
               41, placement.xScale, 42, placement.yScale, 43, 1, 50, placement.rotation,
               "100|AcDbTable|11|1|21|0|31|0|90|0|91", shape.rows, 92, shape.columns, "93|0|94|0|95|0|96|0");
    for (int row = 0; row < shape.rows; ++row)
        entity += groups(141, kRowHeight);
    for (int column = 0; column < shape.columns; ++column)
        entity += groups(142, kColumnWidth);
    constexpr int kTextCell = 1, kBlockCell = 2;
    for (int row = 0; row < shape.rows; ++row) {
        for (int column = 0; column < shape.columns; ++column) {
            const bool isBlock = shape.hasBlockCell && row == shape.rows - 1 && column == 0;
            const bool startsMerge = shape.mergesFirstRow && row == 0 && column == 0;
            const bool isMerged = shape.mergesFirstRow && row == 0;
            entity += groups(171, isBlock ? kBlockCell : kTextCell, 172, 0, 173, isMerged ? 1 : 0, 174, 0, 175,
                             startsMerge ? shape.columns : 1, 176, 1, 177, 0, 178, 0, 145, 0);
            entity += isBlock ? groups(144, 1) : groups(1, "R" + std::to_string(row) + "C" + std::to_string(column));
        }
    }
    return entity;
}

/// Tables drawn by their stored blocks: merged cells, a cell that shows a block, turned, mirrored, and of a thousand
/// rows.
TEST_F(AnnotationFamilies, TablesDrawTheirStoredBlocksInEveryForm)
{
    const std::string icon = block("ICON", circle(0, 0, 0.6));
    const auto tableCase = [&](const char* name, const TableShape& shape, const Placement& placement = {}) {
        return FamilyCase{name, "", icon + tableBlock("*T1", shape), table(shape, placement)};
    };
    const FamilyCase kCases[] = {
        tableCase("plain", {}),
        tableCase("with merged cells", {.mergesFirstRow = true}),
        tableCase("with a block cell", {.hasBlockCell = true}),
        tableCase("turned", {.mergesFirstRow = true, .hasBlockCell = true}, {.x = 5, .y = 5, .rotation = 30}),
        tableCase("mirrored", {.mergesFirstRow = true, .hasBlockCell = true}, {.xScale = -1}),
        tableCase("of a thousand rows", {.rows = 1000, .mergesFirstRow = true, .hasBlockCell = true}),
    };
    expectEveryForm(kCases);
}

/// A hatch of the named pattern at a scale, or a solid fill for "SOLID", over `loops` (each "92|..." up to "97|0|"),
/// with `more` after its seed points.
std::string hatch(const std::string& pattern, const std::string& loops, int loopCount, double scale = 1,
                  const std::string& more = {})
{
    const bool isSolid = pattern == "SOLID";
    return groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2", pattern, 70,
                  isSolid ? 1 : 0, 71, 0, 91, loopCount) +
           loops + "75|0|76|1|" + (isSolid ? "" : groups(52, 0, 41, scale, 77, 0, 78, 0)) + "98|0|" + more;
}

/// A polyline loop through the points.
std::string polylineLoop(std::initializer_list<std::pair<double, double>> points)
{
    std::string loop = groups(92, 3, 72, 0, 73, 1, 93, points.size());
    for (const auto& [x, y] : points)
        loop += groups(10, x, 20, y);
    return loop + "97|0|";
}

std::string square(double x, double y, double side)
{
    return polylineLoop({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

/// The names of the built-in patterns.
std::vector<std::string> builtInPatterns()
{
    std::vector<std::string> names;
    std::istringstream patterns{std::string(pvHatchPatternsImperial())};
    for (std::string row; std::getline(patterns, row);) {
        if (const std::size_t at = row.find('*'); at != std::string::npos)
            names.push_back(row.substr(at + 1, row.find(',') - at - 1));
    }
    return names;
}

/// Every built-in pattern over a square, a millionth, once and a million times its size: it fits the picture, a
/// square, though its lines are too far apart to cross the square or too dense to draw.
TEST_F(AnnotationFamilies, EveryPatternAtEveryScaleFitsItsArea)
{
    const std::vector<std::string> patterns = builtInPatterns();
    ASSERT_GE(patterns.size(), 60u);
    for (const std::string& pattern : patterns) {
        for (const double scale : {1e-6, 1.0, 1e6}) {
            SCOPED_TRACE(testing::Message() << pattern << " at " << scale);
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            const auto start = std::chrono::steady_clock::now();
            const RecordingObserver heard =
                convertInto(folder, "drawing.dxf", dxfFile("", hatch(pattern, square(0, 0, 10), 1, scale)), options);
            EXPECT_LT(std::chrono::steady_clock::now() - start, kMostTime);
            ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
            EXPECT_EQ(std::max(drawn.width(), drawn.height()), kPictureSide);
            EXPECT_NEAR(drawn.width(), drawn.height(), 1);
        }
    }
}

/// Ten hatches side by side whose lines and dashes lie too close for the picture to tell apart draw as the fills that
/// they would show as, in the time of one: a pattern whose lines lie as close but whose gaps show keeps them. One whose
/// family of lines needs more than the drawing's limit across a square is left out all the same, and said so.
TEST_F(AnnotationFamilies, PatternsFinerThanAPixelDrawAsTheyShow)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    const struct {
        const char* pattern;
        double scale;
        bool isFilled;
        bool isPastTheLimit = false;
    } kCases[] = {
        {"ANSI31", 1.3e-4, true},        {"DOTS", 1e-3, true},
        {"ANSI37", 2.6e-4, true},        {"ACAD_ISO03W100", 1e-3, true},
        {"ACAD_ISO03W100", 0.02, false}, {"GRAVEL", 1, false},
        {"ANSI31", 1e-4, false, true},
    };
    constexpr int kHatches = 10;
    for (const auto& [pattern, scale, isFilled, isPastTheLimit] : kCases) {
        SCOPED_TRACE(testing::Message() << pattern << " at " << scale);
        std::string hatches;
        for (int i = 0; i < kHatches; ++i)
            hatches += hatch(pattern, square(12 * i, 0, 10), 1, scale);
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        const auto start = std::chrono::steady_clock::now();
        const RecordingObserver heard = convertInto(folder, "drawing.dxf", dxfFile("", hatches), options);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kMostTime);
        ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
        if (isPastTheLimit) {
            EXPECT_THAT(heard.warnings, testing::Contains(testing::HasSubstr("Hatch is too dense")));
            EXPECT_EQ(drawn.count(kWhite), drawn.width() * drawn.height());
            continue;
        }
        EXPECT_THAT(heard.warnings, testing::IsEmpty());
        // The pixels of the first square, away from its edges: the squares are 10 wide and 2 apart.
        const Ink all = inkOf(drawn);
        const int side = all.width() * 10 / (12 * kHatches - 2);
        int blank = 0;
        for (int y = all.top + 2; y <= all.bottom - 2; ++y) {
            for (int x = all.left + 2; x < all.left + side - 2; ++x)
                blank += drawn.pixel(x, y) == kWhite ? 1 : 0;
        }
        EXPECT_EQ(blank == 0, isFilled) << blank << " blank pixels";
    }
}

/// A hatch over a square 10 wide whose pattern the file gives: one family of lines along x, a unit apart, with these
/// dashes (none: continuous lines).
std::string hatchOfOwnLines(std::initializer_list<double> dashes)
{
    std::string pattern = groups(78, 1, 53, 0, 43, 0, 44, 0, 45, 0, 46, 1, 79, dashes.size());
    for (const double dash : dashes)
        pattern += groups(49, dash);
    return groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|OWN|70|0|71|0|91|1") +
           square(0, 0, 10) + "75|0|76|2|52|0|41|1|77|0|" + pattern + "98|0|";
}

/// Lines a pixel or more apart whose dashes and gaps repeat far closer than a pixel draw as the whole lines that they
/// show as, not as a fill of the square, in the time of the whole lines and on every form of the file; dashes that
/// the picture shows apart stay dashes.
TEST_F(AnnotationFamilies, DashesFinerThanAPixelDrawAsWholeLines)
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    const auto convert = [&](const std::string& entities) {
        const RecordingObserver heard = convertInto(folder, "drawing.dxf", dxfFile("", entities), options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        EXPECT_THAT(heard.warnings, testing::IsEmpty());
        const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                pixels.push_back(drawn.pixel(x, y));
        }
        return pixels;
    };
    const std::vector<std::uint32_t> whole = convert(hatchOfOwnLines({}));
    // A square 10 wide over 400 pixels: a dash of a pixel is 0.025 long.
    const struct {
        const char* name;
        std::initializer_list<double> dashes;
        bool isWhole;
    } kCases[] = {
        {"dashes of 1e-5", {1e-5, -1e-5}, true},
        {"dashes of 1e-8", {1e-8, -1e-8}, true},
        {"dots 1e-5 apart", {0, -1e-5}, true},
        {"short dashes, long gaps, all below a pixel", {1e-7, -1e-3}, true},
        {"dashes of 20 pixels", {0.5, -0.5}, false},
    };
    for (const auto& [name, dashes, isWhole] : kCases) {
        SCOPED_TRACE(name);
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::uint32_t> drawn = convert(hatchOfOwnLines(dashes));
        EXPECT_LT(std::chrono::steady_clock::now() - start, kMostTime);
        EXPECT_EQ(drawn == whole, isWhole);
    }
    const FamilyCase kForms[] = {{"dashes of 1e-5 in every form", "", "", hatchOfOwnLines({1e-5, -1e-5})}};
    expectEveryForm(kForms);
}

/// A gradient fill of each kind over a square, turned or not, covers every pixel inside it on the OpenGL and the
/// software device, at the size of a small picture and of a large one: its shading leaves no crack or pinhole between
/// its triangles.
TEST_F(AnnotationFamilies, GradientsOfEveryKindLeaveNoCrack)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    constexpr int kBorder = 2;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd"}) {
        // Small enough for the tips of slivers to fall between the centres of pixels, and large enough for a crack
        // along a long edge to cross them.
        for (const int side : {131, 200, 401, 600}) {
            for (const char* kind : {"LINEAR", "CYLINDER", "INVCYLINDER", "SPHERICAL", "INVSPHERICAL", "HEMISPHERICAL",
                                     "INVHEMISPHERICAL", "CURVED", "INVCURVED"}) {
                for (const double angle : {0.0, 0.5}) {
                    SCOPED_TRACE(testing::Message() << kind << " turned " << angle << ", " << side << " pixels on "
                                                    << PvString(device).toUtf8());
                    const std::string gradient =
                        groups("450|1|451|0|452|0|453|2|460", angle,
                               "461|0|462|1|463|0|63|5|421|255|463|1|63|2|421|16776960|470", kind);
                    ConversionOptions options;
                    options.size = {side, side};
                    options.deviceModule = PvString(device);
                    const RecordingObserver heard = convertInto(
                        folder, "drawing.dxf", dxfFile("", hatch("SOLID", square(0, 0, 10), 1, 1, gradient)), options);
                    ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                    const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
                    int blank = 0;
                    for (int y = kBorder; y < drawn.height() - kBorder; ++y) {
                        for (int x = kBorder; x < drawn.width() - kBorder; ++x)
                            blank += drawn.pixel(x, y) == kWhite ? 1 : 0;
                    }
                    EXPECT_EQ(blank, 0);
                }
            }
        }
    }
}

/// A polyline loop round (`middle`, `middle`) of `corners` corners at `radius` and, where `isSpiked`, by turns at four
/// fifths of it.
std::string roundLoop(double middle, double radius, int corners, bool isSpiked)
{
    std::string loop = groups(92, 3, 72, 0, 73, 1, 93, corners);
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * std::numbers::pi * i / corners, reach = isSpiked && i % 2 == 1 ? 0.8 * radius : radius;
        loop += groups(10, middle + reach * std::cos(angle), 20, middle + reach * std::sin(angle));
    }
    return loop + "97|0|";
}

/// A spherical gradient over a ring of 10,000 spikes shades its middle as over a circle of the spikes' reach, whose
/// box is the same, alone and in references turned, mirrored or not, a ten-thousandth of a unit across and a million
/// units out: on its way out from the middle the shading of the spikes reached the shell's limit and left its other
/// triangles uncut, 66 to 95 levels of colour off.
TEST_F(AnnotationFamilies, AGradientOverThousandsOfCornersShadesAsOverFew)
{
    constexpr int kSpikes = 10000;
    constexpr int kCircleCorners = 256;
    // Each shading keeps within ten levels of the gradient's own colours: the two, within twice that of each other.
    constexpr int kMostLevelsOff = 2 * 10;
    const std::string gradient =
        "450|1|451|0|452|0|453|2|460|0|461|0|462|1|463|0|63|5|421|255|463|1|63|2|421|16776960|470|SPHERICAL|";
    const struct {
        const char* name;
        double size;
        Placement placement;
    } kCases[] = {
        {"alone", 100, {}},
        {"turned by 30 degrees", 100, {.rotation = 30}},
        {"mirrored and turned", 100, {.xScale = -1, .rotation = 30}},
        {"a ten-thousandth across", 1e-4, {}},
        {"a million units out", 100, {.x = 1e6, .y = 1e6}},
    };
    const auto drawingOf = [&](double size, const Placement& placement, bool isSpiked) {
        const std::string loop = roundLoop(0, size, isSpiked ? kSpikes : kCircleCorners, isSpiked);
        return dxfFile(block("ROUND", hatch("SOLID", loop, 1, 1, gradient)), insert("ROUND", placement));
    };
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.deviceModule = u"WinBitmap.pvd";
    for (const auto& [name, size, placement] : kCases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(convertInto(folder, "drawing.dxf", drawingOf(size, placement, false), options).log.back(), "Finish.");
        const LoadedPicture circle(folder.path() / "out" / "drawing-Model.bmp");
        ASSERT_EQ(convertInto(folder, "drawing.dxf", drawingOf(size, placement, true), options).log.back(), "Finish.");
        const LoadedPicture spikes(folder.path() / "out" / "drawing-Model.bmp");
        // Within three quarters of the reach, inside the spikes' bases at four fifths.
        const double middle = (kPictureSide - 1) / 2.0, inside = 0.75 * kPictureSide / 2;
        int mostOff = 0;
        for (int y = 0; y < kPictureSide; ++y) {
            for (int x = 0; x < kPictureSide; ++x) {
                if (std::hypot(x - middle, y - middle) > inside)
                    continue;
                for (const int shift : {16, 8, 0}) {
                    const auto channel = [&](std::uint32_t rgb) { return static_cast<int>((rgb >> shift) & 0xFF); };
                    mostOff = std::max(mostOff, std::abs(channel(spikes.pixel(x, y)) - channel(circle.pixel(x, y))));
                }
            }
        }
        EXPECT_LE(mostOff, kMostLevelsOff);
    }
}

/// A gradient over a ring of spikes narrower than a pixel, or over a ring a third of a pixel wide, inks the pixels that
/// a solid fill of the same loops inks, on every device, turned and mirrored too, and where it is half clear: the
/// triangles cover no pixel's middle, and OpenGL and GDI left the spikes' band white, four fifths of the solid fill's
/// ink; through half clear faces they left a quarter of the thin ring white, where its triangles run along it from
/// short edges on its outline.
TEST_F(AnnotationFamilies, AGradientOverSpikesThinnerThanAPixelInksAsASolidFill)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    constexpr int kSpikes = 4000, kRingCorners = 2000;
    // Faces along the spikes' band may each light a pixel more or fewer: a few in a hundred of the ink.
    constexpr double kMostShareOff = 0.02;
    // Half clear: the transparency group of a value by alpha, 128.
    constexpr std::string_view kHalfClear = "440|33554560|";
    const std::string gradient =
        "450|1|451|0|452|0|453|2|460|0|461|0|462|1|463|0|63|5|421|255|463|1|63|2|421|16776960|470|SPHERICAL|";
    const std::string spikes = roundLoop(0, 100, kSpikes, true);
    // The picture fits the ring's 200 units across into its 400 pixels, less a margin: 0.15 units are 0.3 pixels.
    const std::string thinRing = roundLoop(0, 100, kRingCorners, false) + roundLoop(0, 99.85, kRingCorners, false);
    const struct {
        const char* name;
        const std::string& loops;
        int loopCount;
        Placement placement;
        bool isHalfClear;
    } kCases[] = {
        {"spikes", spikes, 1, {}, false},
        {"spikes mirrored and turned", spikes, 1, {.xScale = -1, .rotation = 30}, false},
        {"spikes half clear", spikes, 1, {}, true},
        {"thin ring", thinRing, 2, {}, false},
        {"thin ring half clear", thinRing, 2, {}, true},
        {"thin ring half clear, mirrored and turned", thinRing, 2, {.xScale = -1, .rotation = 30}, true},
    };
    const auto inkOf = [&](std::string fill, const Placement& placement, bool isHalfClear, PvStringView device) {
        if (isHalfClear)
            fill.insert(fill.find("100|AcDbHatch|"), kHalfClear);
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        options.deviceModule = PvString(device);
        const RecordingObserver heard =
            convertInto(folder, "drawing.dxf", dxfFile(block("SHAPE", fill), insert("SHAPE", placement)), options);
        EXPECT_EQ(heard.log.back(), "Finish.");
        const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
        int ink = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x)
                ink += drawn.pixel(x, y) != kWhite ? 1 : 0;
        }
        return ink;
    };
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        for (const auto& [name, loops, loopCount, placement, isHalfClear] : kCases) {
            SCOPED_TRACE(PvString(device).toUtf8() + ", " + name);
            const int solid = inkOf(hatch("SOLID", loops, loopCount), placement, isHalfClear, device);
            const int shaded = inkOf(hatch("SOLID", loops, loopCount, 1, gradient), placement, isHalfClear, device);
            EXPECT_NEAR(shaded, solid, kMostShareOff * solid);
        }
    }
}

/// Squares inside one another, `depth` of them, each a unit smaller on every side.
std::string nestedSquares(int depth)
{
    std::string loops;
    for (int i = 0; i < depth; ++i)
        loops += square(i, i, 2.0 * (depth - i));
    return loops;
}

/// A loop of one line and the spline or elliptic arc that closes it.
const std::string kSplineLoop = "92|1|93|2|72|1|10|0|20|0|11|10|21|0|72|4|94|3|73|0|74|0|95|8|96|4|40|0|40|0|40|0|"
                                "40|0|40|1|40|1|40|1|40|1|10|10|20|0|10|12|20|8|10|-2|20|8|10|0|20|0|97|0|";
const std::string kEllipseLoop = "92|1|93|2|72|1|10|-10|20|0|11|10|21|0|72|3|10|0|20|0|11|10|21|0|40|0.5|50|0|51|"
                                 "180|73|1|97|0|";

constexpr int kDepth = 20;

/// Gradients, islands twenty deep, loops that cross themselves, loops of splines and ellipses, and a hatch that is
/// associative to a boundary that is gone.
TEST_F(AnnotationFamilies, HatchesOfEveryShapeDrawInEveryForm)
{
    const std::string gradient =
        "450|1|451|0|452|0|453|2|460|0.5|461|0|462|1|463|0|63|5|421|255|463|1|63|2|421|16776960|470|LINEAR|";
    const FamilyCase kCases[] = {
        {"a gradient", "", "", hatch("SOLID", square(0, 0, 10), 1, 1, gradient)},
        {"islands twenty deep, filled", "", "", hatch("SOLID", nestedSquares(kDepth), kDepth)},
        {"islands twenty deep, patterned", "", "", hatch("ANSI31", nestedSquares(kDepth), kDepth, 0.1)},
        {"a loop that crosses itself", "", "",
         hatch("SOLID", polylineLoop({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), 1) +
             hatch("ANSI37", polylineLoop({{20, 0}, {30, 10}, {30, 0}, {20, 10}}), 1)},
        {"loops of a spline and an ellipse", "", "",
         hatch("SOLID", kSplineLoop, 1) + hatch("ANSI31", kEllipseLoop, 1, 0.5)},
        {"associative to a boundary that is gone", "", "",
         "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|ANSI31|70|0|71|1|91|1|92|3|72|"
         "0|73|1|93|3|10|0|20|0|10|10|20|0|10|10|20|10|97|1|330|ABCDE|75|0|76|1|52|0|41|0.5|77|0|78|0|98|0|"},
    };
    expectEveryForm(kCases);

    // Of the twenty squares, the first and second bound a ring of fill, the third and fourth the next: a row across
    // the middle crosses ten rings on either side of the unfilled middle.
    ASSERT_TRUE(convertEachForm(kCases[1], [](const LoadedPicture& drawn) {
        constexpr std::uint32_t kWhite = 0xFFFFFF;
        int runs = 0;
        bool wasInk = false;
        for (int x = 0; x < drawn.width(); ++x) {
            const bool isInk = drawn.pixel(x, drawn.height() / 2) != kWhite;
            runs += isInk && !wasInk ? 1 : 0;
            wasInk = isInk;
        }
        EXPECT_EQ(runs, kDepth);
    }));
}

/// A hatch associative to a polyline that is erased, or that is not there at all, draws as one that never was.
TEST_F(AnnotationFamilies, AHatchKeepsItsPictureWhenItsBoundaryIsErased)
{
    const std::string boundary =
        "0|LWPOLYLINE|5|AB|102|{ACAD_REACTORS|330|AC|102|}|100|AcDbEntity|8|0|100|AcDbPolyline|"
        "90|4|70|1|10|0|20|0|10|10|20|0|10|10|20|10|10|0|20|10|";
    const auto hatchOf = [](const char* boundaryHandle) {
        return groups("0|HATCH|5|AC|100|AcDbEntity|8|0|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|ANSI31|70|0|71",
                      boundaryHandle ? 1 : 0, "91|1|92|3|72|0|73|1|93|4|10|0|20|0|10|10|20|0|10|10|20|10|10|0|20|10|97",
                      boundaryHandle ? 1 : 0) +
               (boundaryHandle ? groups(330, boundaryHandle) : "") + "75|0|76|1|52|0|41|4|77|0|78|0|98|0|";
    };
    ApplicationHost host;
    const PictureInk alone =
        modelPicture(*readDrawing(host, folder.write("alone.dxf", dxfFile("", hatchOf(nullptr)))), kPictureSide);
    ASSERT_GT(std::ranges::count(alone.pixels, true), 0);
    const PvDbDatabasePtr erased = readDrawing(host, folder.write("erased.dxf", dxfFile("", boundary + hatchOf("AB"))));
    {
        const PvDbObjectId polyline = erased->getObjectId(PvDbHandle(0xAB));
        ASSERT_EQ(polyline.safeOpenObject(PvDbOpenMode::Write)->erase(), PvResult::Ok);
    }
    const PvDbDatabasePtr missing = readDrawing(host, folder.write("missing.dxf", dxfFile("", hatchOf("ABCDE"))));
    for (const auto& [name, drawing] : {std::pair("erased", erased.get()), {"missing", missing.get()}}) {
        SCOPED_TRACE(name);
        const PictureInk drawn = modelPicture(*drawing, kPictureSide);
        ASSERT_EQ(drawn.width, alone.width);
        ASSERT_EQ(drawn.height, alone.height);
        EXPECT_GE(drawn.likeness(alone), kSameLikeness);
    }
}

std::string entity(const std::string& kind, const std::string& groups)
{
    return "0|" + kind + "|8|0|100|AcDbEntity|" + groups;
}

/// A leader of the style Standard with an arrowhead, straight or splined, through the points.
std::string leader(std::initializer_list<std::pair<double, double>> points, bool isSplined = false)
{
    std::string vertices;
    for (const auto& [x, y] : points)
        vertices += groups(10, x, 20, y, 30, 0);
    return entity("LEADER", groups("100|AcDbLeader|3|Standard|71|1|72", isSplined ? 1 : 0,
                                   "73|3|74|0|75|0|40|0|41|0|76", points.size())) +
           vertices;
}

/// A wipeout of `width` by `height` with its lower left corner at (x, y), clipped to its frame or to a triangle.
std::string wipeout(double x, double y, double width, double height, bool isTriangle = false)
{
    const std::string clip = isTriangle ? "71|2|91|4|14|-0.5|24|-0.5|14|0.5|24|-0.5|14|0|24|0.5|14|-0.5|24|-0.5|"
                                        : "71|1|91|2|14|-0.5|24|-0.5|14|0.5|24|0.5|";
    return entity("WIPEOUT", groups("100|AcDbWipeout|90|0|10", x, 20, y, 30, 0, 11, width, 21, 0, 31, 0, 12, 0, 22,
                                    height, "32|0|13|1|23|1|70|7|280|1|281|50|282|50|283|0")) +
           clip;
}

/// A polyface mesh of a cube five units a side, its faces given by vertex numbers (negative for a hidden edge).
std::string polyfaceCube(const std::vector<std::vector<int>>& faces)
{
    constexpr double kCorners[8][3] = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0},
                                       {0, 0, 5}, {5, 0, 5}, {5, 5, 5}, {0, 5, 5}};
    std::string mesh =
        entity("POLYLINE", groups("100|AcDbPolyFaceMesh|66|1|10|0|20|0|30|0|70|64|71|8|72", faces.size()));
    for (const auto& corner : kCorners)
        mesh += entity("VERTEX", groups("100|AcDbVertex|100|AcDbPolyFaceMeshVertex|10", corner[0], 20, corner[1], 30,
                                        corner[2], "70|192"));
    for (const std::vector<int>& face : faces) {
        mesh += entity("VERTEX", "100|AcDbFaceRecord|10|0|20|0|30|0|70|128|");
        for (std::size_t i = 0; i < face.size(); ++i)
            mesh += groups(71 + i, face[i]);
    }
    return mesh + entity("SEQEND", "");
}

/// A multiline leader from (0, 0) to a text at (10, 5), as a program of 2007 writes one.
const std::string kMLeader = entity(
    "MULTILEADER",
    "100|AcDbMLeader|300|CONTEXT_DATA{|40|1.0|10|10|20|5|30|0.0|41|0.5|140|0.18|145|0.09|174|1|175|1|176|0|177|0|290|"
    "1|304|MLeader text, hello!|11|0.0|21|0.0|31|1.0|12|10.1|22|5.1|32|0.0|13|1.0|23|0.0|33|0.0|42|0.0|43|5|44|0.0|45|"
    "1.0|170|1|90|-1073741824|171|1|172|5|91|-1073741824|141|0.0|92|0|291|0|292|0|173|0|293|0|142|0.0|143|0.0|294|0|"
    "295|0|296|0|110|0|120|0|130|0.0|111|1.0|121|0.0|131|0.0|112|0.0|122|1.0|132|0.0|297|0|302|LEADER{|290|1|291|1|10|"
    "9.5|20|5|30|0.0|11|1.0|21|0.0|31|0.0|90|0|40|0.36|304|LEADER_LINE{|10|0|20|0|30|0.0|91|0|305|}|303|}|301|}|90|"
    "279552|170|1|91|-1056964608|171|-2|290|1|291|1|41|0.36|42|0.18|172|2|173|1|95|1|174|1|175|0|92|-1056964608|292|0|"
    "93|-1056964608|10|1.0|20|1.0|30|1.0|43|0.0|176|0|293|0|294|0|178|0|179|1|45|1.0|");

/// Multileaders of text and of a block with an attribute, of none to twenty leader lines, and the same held in a block
/// that is inserted as it stands, turned and mirrored: each version of DWG files them as the text file has them.
TEST_F(AnnotationFamilies, MultileadersOfEveryContentAndNumberOfLinesDrawInEveryForm)
{
    const std::string records =
        "0|TABLE|2|STYLE|70|1|0|STYLE|5|11|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|Standard|70|0|40|0|"
        "41|1|50|0|71|0|42|2.5|3|txt|4||0|ENDTAB|0|TABLE|2|BLOCK_RECORD|70|2|0|BLOCK_RECORD|5|40|"
        "100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2|TAG|0|BLOCK_RECORD|5|50|100|AcDbSymbolTableRecord|"
        "100|AcDbBlockTableRecord|2|HOLDER|0|ENDTAB|";
    const std::string tag = tagBlock();
    const std::string holder = "0|BLOCK|330|50|8|0|100|AcDbEntity|100|AcDbBlockBegin|2|HOLDER|70|0|10|0|20|0|30|0|3|"
                               "HOLDER|" +
                               multileader(0, 0, 3) + multileader(0, -20, 3, "H") +
                               "0|ENDBLK|8|0|100|AcDbEntity|100|AcDbBlockEnd|";
    std::string loose;
    double x = 0;
    for (const int lines : {0, 1, 5, 20}) {
        loose += multileader(x, 40, lines) + multileader(x, 20, lines, std::to_string(lines));
        x += 25;
    }
    const FamilyCase kCases[] = {
        {"multileaders of text and of a block", records, tag + holder, loose},
        {"multileaders in references as they stand, turned and mirrored", records, tag + holder,
         insert("HOLDER") + insert("HOLDER", Placement{.x = 40, .rotation = 30}) +
             insert("HOLDER", Placement{.x = 90, .xScale = -1}) + insert("HOLDER", Placement{.x = 120, .yScale = -1})},
    };
    expectEveryForm(kCases);
}

/// Leaders, multiline leaders, tolerances, wipeouts, 3D faces with hidden edges, polyface meshes sound and spoilt,
/// and solids, regions and bodies without the data of their models.
TEST_F(AnnotationFamilies, TheRarerEntitiesDrawInEveryForm)
{
    const std::string tolerance = "100|AcDbFcf|3|Standard|10|0|20|2|30|0|1|{\\Fgdt;p}%%v{\\Fgdt;n}0.1{\\Fgdt;m}%%vA%%"
                                  "vB%%vC^J{\\Fgdt;u}%%v0.02|11|"
                                  "1|21|0|31|0|";
    const FamilyCase kCases[] = {
        {"leaders straight and splined", "", "",
         leader({{0, 0}, {5, 5}, {8, 5}}) + leader({{0, 10}, {3, 14}, {6, 12}, {9, 15}}, true) +
             leader({{12, 0}, {12, 0}})},
        {"a multiline leader", "", "", kMLeader + line(0, -1, 12, -1)},
        {"tolerances", "", "",
         entity("TOLERANCE", tolerance) +
             entity("TOLERANCE", "100|AcDbFcf|3|Standard|10|0|20|6|30|0|1|%%v%%v%%v|11|1|21|0|31|0|") +
             line(0, -1, 5, -1)},
        {"wipeouts over lines", "", "",
         line(0, 0, 10, 10) + line(0, 10, 10, 0) + wipeout(2, 2, 6, 6) + wipeout(0, 8, 2, 2, true)},
        {"3D faces with hidden edges", "", "",
         entity("3DFACE", "100|AcDbFace|10|0|20|0|30|0|11|10|21|0|31|0|12|10|22|10|32|5|13|0|23|10|33|5|70|0|") +
             entity("3DFACE", "100|AcDbFace|10|12|20|0|30|0|11|20|21|0|31|0|12|16|22|8|32|0|13|16|23|8|33|0|70|5|") +
             entity("3DFACE", "100|AcDbFace|10|0|20|12|30|0|11|5|21|12|31|0|12|5|22|17|32|0|13|0|23|17|33|0|70|15|")},
        {"a polyface mesh", "", "",
         polyfaceCube({{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, -6, -5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}})},
        {"a polyface mesh of faces that name no vertex", "", "",
         polyfaceCube({{1, 2, 99, 4}, {0, 0, 0, 0}, {-1, -2, -3}, {1, 1, 1, 1}}) + line(0, 0, 5, 5)},
        {"solids, regions and bodies without their models", "", "",
         entity("3DSOLID", "100|AcDbModelerGeometry|70|1|") +
             entity("REGION", "100|AcDbModelerGeometry|70|1|1|garbage|") +
             entity("BODY", "100|AcDbModelerGeometry|70|1|1|400 0 1 0|") + line(0, 0, 5, 5)},
    };
    expectEveryForm(kCases);
}

} // namespace

namespace {

/// Layer "RED" of colour 1, and "RED @ 1" of colour 5, which an older version made for the annotative objects of scale
/// 1:1 that lie on "RED": its record of scale information names the scale, then the layer that it stands for.
const std::string kLayerMadeForAScale =
    "0|TABLE|2|LAYER|70|2|0|LAYER|5|A1|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|RED|70|0|62|1|"
    "6|CONTINUOUS|0|LAYER|5|A2|102|{ACAD_XDICTIONARY|360|B1|102|}|100|AcDbSymbolTableRecord|"
    "100|AcDbLayerTableRecord|2|RED @ 1|70|0|62|5|6|CONTINUOUS|0|ENDTAB|";
const std::string kScaleInformation =
    "0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|100|AcDbDictionary|281|1|"
    "0|DICTIONARY|5|B1|330|A2|100|AcDbDictionary|280|1|281|1|3|ASDK_XREC_ANNO_SCALE_INFO|360|B2|"
    "0|XRECORD|5|B2|330|B1|100|AcDbXrecord|280|1|70|1|340|C1|340|A1|70|-1|"
    "0|SCALE|5|C1|100|AcDbScale|70|0|300|1:1|140|1|141|1|290|1|0|ENDSEC|";

} // namespace

/// The layer drops out of sight as the drawing loads; what lies on it looks as newer versions, which put it on the
/// layer that it stands for, show it: red, on each device, through the node cache and without.
TEST(AnnotationScaleLayers, WhatLiesOnOneTakesTheLayerThatItStandsFor)
{
    const TemporaryFolder folder;
    const std::string onHiddenLayer = "0|LINE|8|RED @ 1|100|AcDbEntity|100|AcDbLine|10|0|20|0|30|0|11|10|21|10|31|0|";
    std::string text = dxfFile({}, onHiddenLayer, kLayerMadeForAScale);
    std::string objects = kScaleInformation;
    std::replace(objects.begin(), objects.end(), '|', '\n');
    text.insert(text.rfind("0\nEOF"), objects);
    const std::filesystem::path file = folder.write("scales.dxf", text);
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    for (const PvChar* device : {u"WinOpenGL.pvd", u"WinBitmap.pvd"}) {
        for (const bool drawsThroughCache : {false, true}) {
            SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << (drawsThroughCache ? ", cached" : ""));
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            options.deviceModule = PvString(device);
            options.drawsThroughCache = drawsThroughCache;
            prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
            const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*drawing, options);
            EXPECT_GE(pixelsOfColor(*picture, 0xFF0000), static_cast<std::size_t>(kPictureSide));
            EXPECT_EQ(pixelsOfColor(*picture, 0x000000), 0u) << "the colour of no layer";
            EXPECT_EQ(pixelsOfColor(*picture, 0x0000FF), 0u) << "the colour of the hidden one";
        }
    }
}
