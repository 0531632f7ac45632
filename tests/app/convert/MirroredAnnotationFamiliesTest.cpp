// Dimensions of every kind, a leader, a multileader of a block with an attribute, a table with a cell of that block,
// and multiline texts of every attachment and paragraph alignment beside a reference with an attribute, held in a block
// that references mirror in x, in y and in both, turn, or mirror and turn, at their size, twice or half of it, and
// within a reference that mirrors them back or on: each reference draws the picture of the block placed plainly,
// mapped as the reference maps it, texts and attributes mirrored with the rest, whether the drawing mirrors texts or
// not, on every device, through the cache and shared blocks. A table whose own scale factors mirror it draws its cells
// at their sizes, mirrored with its texts as the factors say. A grid of the block
// draws as the references placed by hand at its cells: its columns and rows run along the reference's turned axes,
// whichever way its scales mirror it. A dimension of each kind in a reference that mirrors it draws as the same
// dimension placed by hand in the plane turned over.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDimensions.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/kernel/db/entities/dimrecompute/DimensionsInAPlane.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace {

constexpr int kPictureSide = 400;
/// Pictures that a reader cannot tell apart: glyphs drawn through a mirroring matrix may round apart by a pixel.
constexpr double kAlike = 0.995;

/// The text style of handle 11 and the block record "TAG" of handle 40 that the multileader and the table name.
const std::string kRecords =
    "0|TABLE|2|STYLE|70|1|0|STYLE|5|11|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|Standard|70|0|40|0|"
    "41|1|50|0|71|0|42|2.5|3|txt|4||0|ENDTAB|0|TABLE|2|BLOCK_RECORD|70|1|0|BLOCK_RECORD|5|40|"
    "100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2|TAG|0|ENDTAB|";

/// The table style "Standard" of handle 87, as the objects of a file give it.
const std::string kTableStyle =
    "0|SECTION|2|OBJECTS|0|DICTIONARY|5|C|330|0|100|AcDbDictionary|3|ACAD_TABLESTYLE|350|86|0|DICTIONARY|5|86|330|C|"
    "100|AcDbDictionary|3|Standard|350|87|0|TABLESTYLE|5|87|330|86|100|AcDbTableStyle|3|Standard|70|0|71|0|40|0.3|"
    "41|0.3|280|0|281|0|7|Standard|140|1.2|170|1|7|Standard|140|1.5|170|5|7|Standard|140|1.2|170|7|0|ENDSEC|";

/// The groups of a cell as files before 2007 write them: a text, or the block "TAG" with its attribute set.
std::string textCell(const std::string& text)
{
    return "171|1|172|0|173|0|174|0|175|1|176|1|177|0|178|0|145|0|1|" + text + "|";
}
const std::string kTagCell = "171|2|172|0|173|0|174|0|175|1|176|1|177|0|178|0|145|0|340|40|144|1|179|1|331|41|300|42|";

/// A table of two rows and two columns, 24 wide and 8 high, with its top left corner at (x, y) and these scale factors
/// and turn, without a block: the load builds it.
std::string table(double x, double y, const std::string& scaleAndTurn = {})
{
    return groups("0|ACAD_TABLE|8|0|100|AcDbEntity|100|AcDbBlockReference|10", x, 20, y, "30|0") + scaleAndTurn +
           "100|AcDbTable|342|87|11|1|21|0|31|0|90|22|91|2|92|2|93|0|94|0|95|0|96|0|141|4|141|4|142|12|142|12|" +
           textCell("Title") + textCell("Left") + kTagCell + textCell("Right");
}
const std::string kTable = table(0, -10);

/// A multiline text at each attachment, in a grid 16 apart about the origin, each with a paragraph alignment of its
/// own, every other one wrapped at a width, the middle one on a background; and the block "TAG" placed four times its
/// size with its attribute set.
std::string multilineTexts()
{
    constexpr const char* kAlignments[] = {"", "\\pxql;", "\\pxqc;", "\\pxqr;", "\\pxqj;", "\\pxqd;"};
    std::string texts;
    for (int attachment = 1; attachment <= 9; ++attachment) {
        const int column = (attachment - 1) % 3, row = (attachment - 1) / 3;
        const double width = attachment % 2 == 0 ? 12 : 0;
        texts += groups("0|MTEXT|8|0|100|AcDbEntity|100|AcDbMText|10", 16 * (column - 1), 20, 16 * (1 - row),
                        "30|0|40|2|41", width, 71, attachment, "7|Standard|1",
                        std::string(kAlignments[attachment % 6]) + "Ab cd efg hij\\PKl");
        // The middle one on a background of its own, which masks the line through it.
        if (attachment == 5)
            texts += "90|1|63|3|45|1.5|0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|-8|20|-1|30|0|11|8|21|1|31|0|";
    }
    return texts + groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|66|1|2|TAG|10|20|20|-24|30|0|41|4|42|4|"
                          "43|4|0|ATTRIB|8|0|100|AcDbEntity|100|AcDbText|10|18|20|-25.6|30|0|40|3.2|1|A7|"
                          "100|AcDbAttribute|2|NUM|70|0|0|SEQEND|8|0");
}

/// A leader of three points with an arrowhead, its style scaled as the dimensions' is.
const std::string kLeader = "0|LEADER|8|0|100|AcDbEntity|100|AcDbLeader|3|Standard|71|1|72|0|73|3|74|0|75|0|40|0|41|0|"
                            "76|3|10|-8|20|10|30|0|10|-2|20|15|30|0|10|4|20|15|30|0|" +
                            styleOverrides({{40, 6}});

/// What the block "B" holds, about its base point, within `reach` of it.
struct Contents {
    const char* name;
    std::string entities;
    double baseX, baseY, reach;

    std::string block() const
    {
        return groups("0|BLOCK|8|0|100|AcDbEntity|100|AcDbBlockBegin|2|B|70|0|10", baseX, 20, baseY, "30|0|3|B") +
               entities + "0|ENDBLK|8|0|100|AcDbEntity|100|AcDbBlockEnd|";
    }
};
/// Dimensions, their style scaled so that their texts show, and the other annotations.
const Contents kContents[] = {
    {"every dimension", everyDimension(1, styleOverrides({{40, 6}})), 25, 12, 32},
    {"every dimension with its text where the file places it, filled behind",
     everyDimension(1, styleOverrides({{40, 6}, {69, 1}}), TextPlace::AsPlaced), 25, 12, 32},
    {"a leader, a multileader of a block with an attribute and a table with a cell of it",
     kLeader + multileader(0, 0, 2, "7") + kTable, 8, -1, 20},
    {"multiline texts of every attachment and alignment, and a reference with an attribute", multilineTexts(), 0, 0,
     32},
};

/// The placement of the block "B" within the block "N", which mirrors it in x at twice its size.
constexpr Placement kNested{.xScale = -2, .yScale = 2};

/// The drawing of these entities, the block "B" of those contents and the block "N" of a reference to it, in a square
/// frame about the origin as far out as `reach`, or as the contents reach where it is 0, which every mapping keeps and
/// a square picture fits, and which mirrors texts that a transformation mirrors where `mirrorsTexts`.
std::string drawingOf(const Contents& contents, const std::string& entities, bool mirrorsTexts, double reach = 0)
{
    reach = reach > 0 ? reach : contents.reach;
    const std::string frame = groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|4|70|1|10", -reach, 20,
                                     -reach, 10, reach, 20, -reach, 10, reach, 20, reach, 10, -reach, 20, reach);
    const std::string nesting = block("N", insert("B", kNested));
    std::string text = dxfFile(tagBlock() + contents.block() + nesting, frame + entities, kRecords);
    const auto replace = [&](const std::string& what, const std::string& with) {
        const std::size_t at = text.find(what);
        ASSERT_NE(at, std::string::npos) << what;
        text.replace(at, what.size(), with);
    };
    replace("9\n$HANDSEED", std::string("9\n$MIRRTEXT\n70\n") + (mirrorsTexts ? "1" : "0") + "\n9\n$HANDSEED");
    std::string objects = kTableStyle;
    std::replace(objects.begin(), objects.end(), '|', '\n');
    replace("0\nEOF", objects + "0\nEOF");
    return text;
}

/// How a picture is drawn: on which device, and whether through the node cache, sharing blocks or not.
struct Way {
    const char16_t* device;
    bool throughCache = false;
    bool sharesBlocks = false;
};
constexpr Way kEveryWay[] = {{u"WinOpenGL.pvd"},       {u"WinGDI.pvd"},       {u"WinBitmap.pvd"},
                             {u"WinOpenGL.pvd", true}, {u"WinGDI.pvd", true}, {u"WinOpenGL.pvd", true, true}};

PictureInk pictureOf(ApplicationHost& host, const TemporaryFolder& folder, const std::string& text, const Way& way)
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.deviceModule = way.device;
    options.drawsThroughCache = way.throughCache;
    options.sharesBlocks = way.sharesBlocks;
    const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", text));
    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
    return PictureInk::of(*renderCurrentLayout(*drawing, options));
}

/// A map of the plane that takes whole pixels to whole pixels about the middle of a square picture: (x, y) to
/// (xx x + xy y, yx x + yy y).
struct PixelMap {
    int xx, xy, yx, yy;

    PictureInk of(const PictureInk& ink) const
    {
        PictureInk mapped = ink;
        const int side = ink.width;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Twice the offset from the middle, so that it stays whole for a side of even length.
                const int dx = 2 * x - (side - 1), dy = 2 * y - (side - 1);
                const int mx = (xx * dx + xy * dy + side - 1) / 2, my = (yx * dx + yy * dy + side - 1) / 2;
                mapped.pixels[my * side + mx] = ink.at(x, y);
            }
        }
        return mapped;
    }
};

/// A reference that mirrors or turns its block, and the map of the picture that it makes of it.
struct Mapping {
    const char* name;
    Placement placement;
    PixelMap map;
    /// The reference's normal points down, which turns its plane over about the world's y axis.
    bool isTurnedOver = false;
    /// How many times its size the reference draws the block: its picture is the plain one in a frame that much wider.
    double size = 1;
    /// It places the block "N", whose reference places the block "B" as `kNested` says.
    bool nests = false;

    /// The groups of the reference's normal.
    std::string normal() const { return isTurnedOver ? "210|0|220|0|230|-1|" : ""; }
    /// The reference to the block, placed as it places it but for where it is in its plane.
    std::string reference(double x = 0, double y = 0) const
    {
        Placement at = placement;
        at.x = x;
        at.y = y;
        return insert(nests ? "N" : "B", at) + normal();
    }
};
constexpr Mapping kMappings[] = {
    {"mirrored in x", {.xScale = -1}, {-1, 0, 0, 1}},
    {"mirrored in y", {.yScale = -1}, {1, 0, 0, -1}},
    {"mirrored in x and y", {.xScale = -1, .yScale = -1}, {-1, 0, 0, -1}},
    {"turned a quarter", {.rotation = 90}, {0, -1, 1, 0}},
    {"mirrored in x and turned a quarter", {.xScale = -1, .rotation = 90}, {0, -1, -1, 0}},
    {"turned over by its normal", {}, {-1, 0, 0, 1}, true},
    {"turned over by its normal, mirrored in x and turned a quarter",
     {.xScale = -1, .rotation = 90},
     {0, 1, -1, 0},
     true},
    {"mirrored in x at twice its size", {.xScale = -2, .yScale = 2}, {-1, 0, 0, 1}, false, 2},
    {"mirrored in y at half its size", {.xScale = 0.5, .yScale = -0.5}, {1, 0, 0, -1}, false, 0.5},
    // The reference within mirrors the block in x at twice its size.
    {"mirrored in x at twice its size within a reference that mirrors it in y at half",
     {.xScale = 0.5, .yScale = -0.5},
     {-1, 0, 0, -1},
     false,
     1,
     true},
    {"mirrored in x at twice its size within a reference that mirrors it back and turns it a quarter",
     {.xScale = -0.5, .yScale = 0.5, .rotation = 90},
     {0, -1, 1, 0},
     false,
     1,
     true},
};

} // namespace

TEST(MirroredAnnotationFamilies, AReferenceDrawsThePlainPictureMappedAsItMapsTheBlock)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const Contents& contents : kContents) {
        for (const Way& way : kEveryWay) {
            const PictureInk plain = pictureOf(host, folder, drawingOf(contents, insert("B", Placement{}), false), way);
            ASSERT_EQ(plain.width, plain.height);
            for (const Mapping& mapping : kMappings) {
                const PictureInk expected = mapping.map.of(plain);
                for (const bool mirrorsTexts : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << contents.name << ", " << mapping.name << (mirrorsTexts ? ", mirroring texts" : "")
                                 << " on " << PvString(way.device).toUtf8()
                                 << (way.sharesBlocks   ? " sharing blocks"
                                     : way.throughCache ? " through the cache"
                                                        : ""));
                    const PictureInk drawn = pictureOf(
                        host, folder,
                        drawingOf(contents, mapping.reference(), mirrorsTexts, contents.reach * mapping.size), way);
                    EXPECT_GE(drawn.likeness(expected), kAlike);
                }
            }
        }
    }
}

/// The plain reference and a mirrored or turned one side by side, which may share what the devices recorded of the
/// block, draw as each does alone in the same frame.
TEST(MirroredAnnotationFamilies, AReferenceBesideAPlainOneDrawsAsEachAlone)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const Contents& contents : kContents) {
        for (const Way& way : kEveryWay) {
            // The plain reference alone, in the frames of each size.
            std::map<double, PictureInk> plainAlone;
            for (const Mapping& mapping : kMappings) {
                // Each at its own side of the origin, as far from it as it reaches.
                const double apart = contents.reach * mapping.size;
                const double frame = 2 * contents.reach * std::max(1.0, mapping.size);
                const std::string plain = insert("B", Placement{.x = -contents.reach});
                if (!plainAlone.contains(frame))
                    plainAlone[frame] = pictureOf(host, folder, drawingOf(contents, plain, false, frame), way);
                SCOPED_TRACE(testing::Message()
                             << contents.name << ", " << mapping.name << " on " << PvString(way.device).toUtf8()
                             << (way.sharesBlocks   ? " sharing blocks"
                                 : way.throughCache ? " through the cache"
                                                    : ""));
                // Turned over, the plane's x runs against the world's.
                const std::string mapped = mapping.reference(mapping.isTurnedOver ? -apart : apart);
                PictureInk expected = pictureOf(host, folder, drawingOf(contents, mapped, false, frame), way);
                const PictureInk& alone = plainAlone[frame];
                ASSERT_EQ(expected.pixels.size(), alone.pixels.size());
                for (std::size_t i = 0; i < expected.pixels.size(); ++i)
                    expected.pixels[i] = expected.pixels[i] || alone.pixels[i];
                const PictureInk drawn =
                    pictureOf(host, folder, drawingOf(contents, plain + mapped, false, frame), way);
                EXPECT_GE(drawn.likeness(expected), kAlike);
            }
        }
    }
}

/// A reference of the block that places it so and carries an attribute of its own at (x, y), and the kind of entity
/// that it is.
std::string referenceWithAttribute(const char* subclass, const Placement& p, const std::string& normal, double x,
                                   double y, const std::string& more = {})
{
    return groups("0|INSERT|8|0|100|AcDbEntity|100", subclass, "66|1|2|B|10", p.x, 20, p.y, "30|0|41", p.xScale, 42,
                  p.yScale, "43|1|50", p.rotation) +
           normal + more +
           groups("0|ATTRIB|8|0|100|AcDbEntity|100|AcDbText|10", x, 20, y,
                  "30|0|40|6|1|A5|100|AcDbAttribute|2|NUM|70|0|0|SEQEND|8|0");
}

/// A grid of two columns and two rows of the block, 80 and 50 apart, with an attribute: each of its cells lies where
/// a reference placed by hand at the grid's point moved along the reference's turned axes by the spacings lies,
/// mirrored as it is, and its attribute moves with it.
TEST(MirroredAnnotationFamilies, AGridDrawsAsTheReferencesPlacedByHandAtItsCells)
{
    constexpr double kColumnSpacing = 80, kRowSpacing = 50;
    constexpr double kAttributeX = 5, kAttributeY = -30;
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const Mapping& mapping : kMappings) {
        if (mapping.nests)
            continue;
        const Placement& p = mapping.placement;
        const std::string grid =
            referenceWithAttribute("AcDbMInsertBlock", p, mapping.normal(), kAttributeX, kAttributeY,
                                   groups("70|2|71|2|44", kColumnSpacing, 45, kRowSpacing));
        // The attribute stands in the world's plane, and moves as the grid's plane moves its cells.
        const double planeX = mapping.isTurnedOver ? -1 : 1;
        const double turn = p.rotation * std::numbers::pi / 180;
        std::string byHand;
        for (const int row : {0, 1}) {
            for (const int column : {0, 1}) {
                const double along = column * kColumnSpacing, across = row * kRowSpacing;
                Placement cell = p;
                cell.x = along * std::cos(turn) - across * std::sin(turn);
                cell.y = along * std::sin(turn) + across * std::cos(turn);
                byHand += referenceWithAttribute("AcDbBlockReference", cell, mapping.normal(),
                                                 kAttributeX + planeX * cell.x, kAttributeY + cell.y);
            }
        }
        for (const Way& way : {kEveryWay[0], kEveryWay[3]}) {
            SCOPED_TRACE(testing::Message() << mapping.name << " on " << PvString(way.device).toUtf8()
                                            << (way.throughCache ? " through the cache" : ""));
            constexpr double kReach = 150;
            const Contents& dimensions = kContents[0];
            const PictureInk expected = pictureOf(host, folder, drawingOf(dimensions, byHand, false, kReach), way);
            EXPECT_GE(pictureOf(host, folder, drawingOf(dimensions, grid, false, kReach), way).likeness(expected),
                      kAlike);
        }
    }
}

/// A dimension of each kind in a reference that turns its plane over by its normal, or mirrors it in x, draws as the
/// same dimension placed by hand in the plane turned over, where its build lays out its block anew, on every device.
TEST(MirroredAnnotationFamilies, ADimensionInAMirroredReferenceDrawsAsThatPlacedByHandInThePlaneTurnedOver)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const DimensionKind& kind : kDimensionKinds) {
        const std::string blocks = block("D", dimensionIn(kind, PvGeVector3d::kZAxis, 0));
        const auto drawing = [&](const std::string& entities) { return dxfFile(blocks, entities); };
        for (const Way& way : kEveryWay) {
            const PictureInk byHand =
                pictureOf(host, folder, drawing(dimensionIn(kind, -PvGeVector3d::kZAxis, 0)), way);
            const struct {
                const char* name;
                std::string reference;
            } kReferences[] = {
                {"turned over", insert("D", Placement{}) + "210|0|220|0|230|-1|"},
                {"mirrored in x", insert("D", Placement{.xScale = -1})},
            };
            ASSERT_GT(std::ranges::count(byHand.pixels, true), 0) << kind.name;
            for (const auto& [name, reference] : kReferences) {
                SCOPED_TRACE(testing::Message()
                             << kind.name << " in a reference " << name << " on " << PvString(way.device).toUtf8()
                             << (way.sharesBlocks   ? " sharing blocks"
                                 : way.throughCache ? " through the cache"
                                                    : ""));
                EXPECT_GE(pictureOf(host, folder, drawing(reference), way).likeness(byHand), kAlike);
            }
        }
    }
}

/// A table whose own scale factors mirror it, or that lies in a reference that mirrors it, draws its cells at their
/// sizes, and its texts with them, mirrored as the factors say: as the plain table mapped so, whether the drawing
/// mirrors texts or not, on every device. Its top left corner lies at the origin, which each mapping keeps.
TEST(MirroredAnnotationFamilies, ATableWhoseScaleFactorsMirrorItDrawsItsCellsAtTheirSizesMirrored)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    const Contents inBlock{"a table", table(0, 0), 0, 0, 30};
    const struct {
        const char* name;
        std::string entities;
        PixelMap map;
    } kTables[] = {
        {"mirrored in x", table(0, 0, "41|-1|42|1|43|1|"), {-1, 0, 0, 1}},
        {"mirrored in x at twice its size", table(0, 0, "41|-2|42|2|43|2|"), {-1, 0, 0, 1}},
        {"mirrored in x at twice its size across its plane alone", table(0, 0, "41|-2|42|2|43|1|"), {-1, 0, 0, 1}},
        {"mirrored in y at half its size", table(0, 0, "41|0.5|42|-0.5|43|0.5|"), {1, 0, 0, -1}},
        {"mirrored in x and y at twice its size", table(0, 0, "41|-2|42|-2|43|1|"), {-1, 0, 0, -1}},
        {"mirrored in x at twice its size and turned a quarter", table(0, 0, "41|-2|42|2|43|1|50|90|"), {0, -1, -1, 0}},
        {"mirrored in x at twice its size in a reference that mirrors it in y",
         insert("B", Placement{.yScale = -1}),
         {-1, 0, 0, -1}},
    };
    // The block "B" holds the table mirrored in x at twice its size, for the reference that holds it.
    const Contents mirroredInBlock{"a mirrored table", table(0, 0, "41|-2|42|2|43|1|"), 0, 0, 30};
    for (const Way& way : kEveryWay) {
        const PictureInk plain = pictureOf(host, folder, drawingOf(inBlock, table(0, 0), false), way);
        ASSERT_GT(std::ranges::count(plain.pixels, true), 0);
        for (const auto& [name, entities, map] : kTables) {
            const PictureInk expected = map.of(plain);
            const bool inReference = entities.starts_with("0|INSERT|");
            for (const bool mirrorsTexts : {false, true}) {
                SCOPED_TRACE(testing::Message() << "a table " << name << (mirrorsTexts ? ", mirroring texts" : "")
                                                << " on " << PvString(way.device).toUtf8()
                                                << (way.sharesBlocks   ? " sharing blocks"
                                                    : way.throughCache ? " through the cache"
                                                                       : ""));
                const PictureInk drawn = pictureOf(
                    host, folder, drawingOf(inReference ? mirroredInBlock : inBlock, entities, mirrorsTexts), way);
                EXPECT_GE(drawn.likeness(expected), kAlike);
            }
        }
    }
}
