// Families of curves, hatches, texts and annotations drawn a hundred-billionth of a unit across, or a hundred billion
// units, in a block that a reference scales back to a unit, plain and mirrored and turned, and as drawings of their own
// a trillionth to a trillion units across, each written by the test in both forms of DXF, converted whole on every
// device, refiled through DWG and seen in a saved view or through a sheet's viewport of any scale: every one draws as
// the same geometry at the size of a unit does.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/geometry/PvGeTolerance.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/app/convert/GeneratedDimensions.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <ranges>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPictureSide = 200;

/// An ellipse round the origin, its major axis `size` along x, of half its length across.
std::string ellipse(double size)
{
    return groups("0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|10|0|20|0|30|0|11", 2 * size,
                  "21|0|31|0|40|0.5|41|0|42|6.283185307179586");
}

/// Part of an ellipse whose major axis is turned from x.
std::string ellipticalArc(double size)
{
    return groups("0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|10|0|20|0|30|0|11", 2 * size, "21", size,
                  "31|0|40|0.4|41|0.3|42|4.5");
}

/// Three vertices with a half circle and a quarter turned the other way: the same two segments in both polyline kinds.
std::string lightweightPolyline(double size)
{
    return groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|3|70|0|10", -size, "20|0|42|1|10", size,
                  "20|0|42|-0.5|10", 2 * size, "20", -size);
}
std::string oldPolyline(double size)
{
    const auto vertex = [](double x, double y, double bulge) {
        return groups("0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDb2dVertex|10", x, "20", y, "30|0|42", bulge);
    };
    return "0|POLYLINE|8|0|100|AcDbEntity|100|AcDb2dPolyline|66|1|10|0|20|0|30|0|70|0|" + vertex(-size, 0, 1) +
           vertex(size, 0, -0.5) + vertex(2 * size, -size, 0) + "0|SEQEND|8|0|";
}

/// A half disc, bounded by a line and an arc edge, filled solid or with lines at 45 degrees a twentieth of it apart.
std::string halfDisc(double size, bool isSolid)
{
    const std::string fill = isSolid ? "2|SOLID|70|1|" : "2|ANSI31|70|0|";
    const std::string pattern = isSolid ? std::string("98|0|")
                                        : groups("52|0|41", size / 10, "77|0|78|1|53|45|43|0|44|0|45", -size / 20, "46",
                                                 size / 20, "79|0|98|0");
    return "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|" + fill +
           groups("71|0|91|1|92|1|93|2|72|1|10", -size, "20|0|11", size, "21|0|72|2|10|0|20|0|40", size,
                  "50|0|51|180|73|1|97|0|75|0|76|1") +
           pattern;
}
std::string solidHalfDisc(double size)
{
    return halfDisc(size, true);
}
std::string patternedHalfDisc(double size)
{
    return halfDisc(size, false);
}

/// A half disc bounded by a polyline loop of two vertices, one bulge a half circle.
std::string solidBulgedLoop(double size)
{
    return groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|"
                  "92|3|72|1|73|1|93|2|10",
                  -size, "20|0|42|1|10", size, "20|0|42|0|97|0|75|0|76|1|98|0");
}

/// A cubic spline through four fit points, with nothing of its curve but them.
std::string fitSpline(double size)
{
    return groups("0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|70|8|71|3|72|0|73|0|74|4|44|0|11", -size,
                  "21|0|31|0|11|0|21", size, "31|0|11", size, "21", -size, "31|0|11", 2 * size, "21|0|31|0");
}

/// Two lines of several words, which a frame twice `size` wide wraps into more.
std::string multilineText(double size)
{
    return groups("0|MTEXT|8|0|100|AcDbEntity|100|AcDbMText|10", -size, "20", size, "30|0|40", size / 5, "41", 2 * size,
                  "71|1|1|Words that wrap in a frame\\Pand one more line");
}

/// A line under what is written, which fitting the view to the text alone would not tell from one of another height.
std::string underline(double size)
{
    return groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", -2 * size, "20", -size / 4, "30|0|11", 2 * size, "21",
                  -size / 4, "31|0");
}

std::string text(double size)
{
    return groups("0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10", -size, "20|0|30|0|40", size / 2,
                  "1|AbF|50|15|100|AcDbText") +
           underline(size);
}

/// A text fitted between two points, its height its own.
std::string fittedText(double size)
{
    return groups("0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10", -size, "20|0|30|0|40", size / 2, "1|AbF|72|5|11", size,
                  "21", size / 2, "31|0|100|AcDbText|73|0");
}

/// A reference to a block of nothing, with an attribute of its own.
std::string attribute(double size)
{
    return groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|66|1|2|EMPTY|10|0|20|0|30|0|0|ATTRIB|8|0|100|"
                  "AcDbEntity|100|AcDbText|10",
                  -size, "20|0|30|0|40", size / 2, "1|AbF|50|-20|100|AcDbAttribute|2|TAG|70|0|0|SEQEND|8|0") +
           underline(size);
}

/// A cubic spline of four control points, with no fit points.
std::string controlSpline(double size)
{
    return groups("0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|70|8|71|3|72|8|73|4|74|0|40|0|40|0|40|0|40|0|40|1|40|1|"
                  "40|1|40|1|10",
                  -size, "20|0|30|0|10|0|20", 2 * size, "30|0|10", size, "20", -size, "30|0|10", 2 * size, "20|0|30|0");
}

/// A face of four corners, drawn as its edges.
std::string face(double size)
{
    return groups("0|3DFACE|8|0|100|AcDbEntity|100|AcDbFace|10", -size, "20", -size, "30|0|11", size, "21", -size / 2,
                  "31|0|12", 2 * size, "22", size, "32|0|13", -size / 2, "23", size / 2, "33|0|70|0");
}

/// The overrides of a dimension's style that scale its texts, arrows and gaps by `scale`, and its measurements by
/// `lengthFactor`.
std::string scaledStyle(double scale, double lengthFactor = 1)
{
    return groups("1001|ACAD|1000|DSTYLE|1002|{|1070|40|1040", scale, "1070|144|1040", lengthFactor, "1002|}");
}

/// A rotated dimension of a line, without a block of its own, its style scaled to its size.
std::string dimension(double size)
{
    return groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", -size, "20|0|30|0|11", size, "21|0|31|0") +
           groups("0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10", size, "20", -size, "30|0|11|0|21", -size,
                  "31|0|70|0|3|Standard|100|AcDbAlignedDimension|13", -size, "23|0|33|0|14", size,
                  "24|0|34|0|50|0|100|AcDbRotatedDimension") +
           scaledStyle(size / 4, 1 / size);
}

/// The same five units from the origin, where its text stands at the origin: a file may leave the place of a text
/// that its style places to the build.
std::string dimensionAwayFromItsText(double size)
{
    constexpr double kAway = 5;
    return groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", kAway - size, "20", kAway, "30|0|11", kAway + size, "21",
                  kAway, "31|0") +
           groups("0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|10", kAway + size, "20", kAway - size,
                  "30|0|11|0|21|0|31|0|70|0|3|Standard|100|AcDbAlignedDimension|13", kAway - size, "23", kAway,
                  "33|0|14", kAway + size, "24", kAway, "34|0|50|0|100|AcDbRotatedDimension") +
           scaledStyle(size / 4, 1 / size);
}

/// A leader of three points with an arrowhead, its style scaled to its size.
std::string leader(double size)
{
    return groups("0|LEADER|8|0|100|AcDbEntity|100|AcDbLeader|3|Standard|71|1|72|0|73|3|74|0|75|0|40|0|41|0|76|3|10",
                  -size, "20", -size, "30|0|10|0|20", size, "30|0|10", 2 * size, "20", size, "30|0") +
           scaledStyle(4 * size);
}

/// A multiline leader of one line and a text, all of its lengths of its size, over a line that it stands above.
std::string multilineLeader(double size)
{
    const double s = size;
    return groups("0|MULTILEADER|8|0|100|AcDbEntity|100|AcDbMLeader|300|CONTEXT_DATA{|40|1.0|10", 10 * s, "20", 5 * s,
                  "30|0.0|41", 0.5 * s, "140", 0.18 * s, "145", 0.09 * s,
                  "174|1|175|1|176|0|177|0|290|1|304|MLeader text, hello!|11|0.0|21|0.0|31|1.0|12", 10.1 * s, "22",
                  5.1 * s, "32|0.0|13|1.0|23|0.0|33|0.0|42|0.0|43", 5 * s,
                  "44|0.0|45|1.0|170|1|90|-1073741824|171|1|172|5|91|-1073741824|141|0.0|92|0|291|0|292|0|173|0|293|0|"
                  "142|0.0|143|0.0|294|0|295|0|296|0|110|0|120|0|130|0.0|111|1.0|121|0.0|131|0.0|112|0.0|122|1.0|132|"
                  "0.0|297|0|302|LEADER{|290|1|291|1|10",
                  9.5 * s, "20", 5 * s, "30|0.0|11|1.0|21|0.0|31|0.0|90|0|40", 0.36 * s,
                  "304|LEADER_LINE{|10|0|20|0|30|0.0|91|0|305|}|303|}|301|}|90|279552|170|1|91|-1056964608|171|-2|290|"
                  "1|291|1|41",
                  0.36 * s, "42", 0.18 * s,
                  "172|2|173|1|95|1|174|1|175|0|92|-1056964608|292|0|93|-1056964608|10|1.0|20|1.0|30|1.0|43|0.0|176|0|"
                  "293|0|294|0|178|0|179|1|45|1.0") +
           groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|0|20", -s, "30|0|11", 12 * s, "21", -s, "31|0");
}

/// A line of dashes, its linetype scaled to its size.
std::string dashedLine(double size)
{
    return groups("0|LINE|8|0|100|AcDbEntity|6|DASHED|48", size / 4, "100|AcDbLine|10", -size, "20", -size, "30|0|11",
                  2 * size, "21", size, "31|0");
}

/// A polyline whose widths taper from vertex to vertex round a bulge, and one of a constant width.
std::string widePolylines(double size)
{
    return groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|3|70|0|10", -size, "20|0|40", size / 5,
                  "41|0|42|0.5|10", size, "20|0|40", size / 10, "41", size / 5, "10", 2 * size, "20", -size) +
           groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|2|70|0|43", size / 8, "10", -size, "20", size,
                  "10", 2 * size, "20", size);
}

/// A reference that scales a square of a unit, with an attribute of the same height as its definition's, to the size.
std::string taggedReference(double size)
{
    return groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|66|1|2|TAGGED|10|0|20|0|30|0|41", size, "42",
                  size, "43", size, "0|ATTRIB|8|0|100|AcDbEntity|100|AcDbText|10", -size, "20", size / 4, "30|0|40",
                  size / 2, "1|AbF|100|AcDbAttribute|2|TAG|70|0|0|SEQEND|8|0");
}

/// A grid of three columns and two rows of a cell of a triangle and a circle of its size, a cell and a half apart in
/// rows and columns alike.
std::string cellGrid(double size)
{
    return groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbMInsertBlock|2|CELL|10|0|20|0|30|0|70|3|71|2|44", 1.5 * size,
                  "45", 1.5 * size);
}
std::string cellBlock(double size)
{
    return block("CELL", groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|3|70|1|10", -size / 2, "20",
                                -size / 2, "10", size / 2, "20", -size / 2, "10|0|20", size / 2) +
                             groups("0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10|0|20|0|30|0|40", size / 4));
}

/// Two references to the cell of a unit, which scale it to the size and to twice the size side by side.
std::string twoScales(double size)
{
    return insert("CELL", Placement{.x = -size, .xScale = size, .yScale = size}) +
           insert("CELL", Placement{.x = 2 * size, .xScale = 2 * size, .yScale = 2 * size});
}
std::string unitCellBlock(double)
{
    return cellBlock(1);
}

/// The linetype of the dashed line, and the block of nothing that the attribute's reference refers to.
const std::string kDashedLinetype = "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|"
                                    "AcDbLinetypeTableRecord|2|DASHED|70|0|3|Dashes|72|65|73|2|40|0.75|49|0.5|74|0|49|"
                                    "-0.25|74|0|0|ENDTAB|";
const std::string kEmptyBlock = block("EMPTY", "");
/// The square of a unit and the definition of its attribute that the tagged reference scales.
const std::string kTaggedBlock =
    block("TAGGED", "0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|4|70|1|10|-1|20|-1|10|1|20|-1|10|1|20|1|10|-1|"
                    "20|1|0|ATTDEF|8|0|100|AcDbEntity|100|AcDbText|10|-1|20|0.25|30|0|40|0.5|1|X|100|"
                    "AcDbAttributeDefinition|3|Tag|2|TAG|70|0|");
const std::string kSharedBlocks = kEmptyBlock + kTaggedBlock;

/// A reference that scales the block by `scale`, mirrored and turned where `isTurned`.
std::string scaledBy(double scale, bool isTurned)
{
    return insert("B",
                  Placement{.xScale = isTurned ? -scale : scale, .yScale = scale, .rotation = isTurned ? 30.0 : 0.0});
}

/// A filled quadrilateral, and a triangle whose last two corners are one.
std::string filledQuadrilaterals(double size)
{
    return groups("0|SOLID|8|0|100|AcDbEntity|100|AcDbTrace|10", -size, "20", -size, "30|0|11", size, "21", -size,
                  "31|0|12", -size / 2, "22", size, "32|0|13", size, "23", size / 2, "33|0") +
           groups("0|SOLID|8|0|100|AcDbEntity|100|AcDbTrace|10", size, "20", size, "30|0|11", 2 * size, "21", size,
                  "31|0|12", 2 * size, "22", 2 * size, "32|0|13", 2 * size, "23", 2 * size, "33|0");
}

/// Sizes from near the least length safe to divide by, 1e-300, which the parts of a drawing a hundredth of its size
/// still exceed, to near the farthest coordinate that a picture shows, 1e20.
constexpr double kSizesOfAllThatDoublesHold[] = {1e-280, 1e-200, 1e-100, 1e-50, 1e-30, 1e-15, 1e-12, 1e9, 1e12, 1e18};

/// How the batch draws a picture: on which device, and whether through the node cache, whose views may share what one
/// of them recorded, and sharing the recordings of blocks.
struct Way {
    PvStringView device;
    bool throughCache = false;
    bool sharesBlocks = false;

    void setIn(ConversionOptions& options) const
    {
        options.deviceModule = PvString(device);
        options.drawsThroughCache = throughCache;
        options.sharesBlocks = sharesBlocks;
    }
    /// The power of two nearest the size, through the cache: it cuts curves at deviations stepped by powers of two,
    /// which a scene of another size takes to other shares of itself.
    double sizeNear(double size) const { return throughCache ? std::exp2(std::round(std::log2(size))) : size; }
    std::string name() const
    {
        return PvString(device).toUtf8() + (sharesBlocks   ? " sharing blocks"
                                            : throughCache ? " through the cache"
                                                           : "");
    }
};
constexpr Way kOnOpenGl{u"WinOpenGL.pvd"};
/// Every device straight away, and through the cache, which also shares blocks on the device that can.
constexpr Way kEveryWay[] = {kOnOpenGl,
                             {u"WinGDI.pvd"},
                             {u"WinBitmap.pvd"},
                             {u"WinOpenGL.pvd", true},
                             {u"WinGDI.pvd", true},
                             {u"WinBitmap.pvd", true},
                             {u"WinOpenGL.pvd", true, true}};

/// The model picture of the drawing that the device draws, read back.
LoadedPicture pictureOf(const TemporaryFolder& folder, const std::string& text, const Way& way = kOnOpenGl,
                        ExportArea area = ExportArea::ZoomFit)
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.area = area;
    way.setIn(options);
    const RecordingObserver heard = convertInto(folder, "drawing.dxf", text, options);
    EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
    // The standard style's shape font, which no folder holds, gives way to the built-in one.
    EXPECT_THAT(heard.warnings, testing::Each(testing::StartsWith("Substituting font")));
    return LoadedPicture(folder.path() / "out" / "drawing-Model.bmp");
}

/// Expects two pictures of one size, nearly all the ink of each of which lies within a pixel of the other's.
void expectNearlyAllInkAlike(const LoadedPicture& scaled, const LoadedPicture& unit)
{
    constexpr double kNearlyAll = 0.97;
    ASSERT_EQ(scaled.width(), unit.width());
    ASSERT_EQ(scaled.height(), unit.height());
    EXPECT_GE(shareOfInkNear(scaled, unit, false), kNearlyAll);
    EXPECT_GE(shareOfInkNear(unit, scaled, false), kNearlyAll);
}

/// A kind of geometry, written at a size, and the blocks that it refers to at that size, where it has its own.
struct Kind {
    const char* name;
    std::string (*of)(double size);
    std::string (*blocksOf)(double size) = nullptr;

    /// The shared blocks, and those of its own.
    std::string blocks(double size) const { return kSharedBlocks + (blocksOf ? blocksOf(size) : std::string()); }
};

/// Expects each kind, at each size in a block that its reference scales back by as much, and at the size of a unit in
/// a block that its reference scales up to each size above a unit, to draw what it draws at the size of a unit in a
/// block of scale 1: the share of the ink of either picture that lies within a pixel of the
/// other's is nearly all of it. The DWG records of each draw as its DXF file does.
void expectEachSizeDrawnAsAUnit(std::span<const Kind> kinds, std::span<const double> sizes)
{
    constexpr double kNearlyAll = 0.97;
    // The kind at the size in a block scaled back to a unit, or at the size of a unit in a block scaled to the size.
    const auto drawing = [](const Kind& kind, double size, bool isTurned, bool isBlockScaled = false) {
        return dxfFile(kind.blocks(isBlockScaled ? 1 : size) + block("B", kind.of(isBlockScaled ? 1 : size)),
                       scaledBy(isBlockScaled ? size : 1 / size, isTurned), kDashedLinetype);
    };
    const TemporaryFolder folder;
    std::vector<std::pair<std::string, std::string>> twins;
    for (const Kind& kind : kinds) {
        for (const bool isTurned : {false, true}) {
            const LoadedPicture unit = pictureOf(folder, drawing(kind, 1, isTurned));
            for (const double size : sizes) {
                const std::string text = drawing(kind, size, isTurned);
                for (const bool isBlockScaled : {false, true}) {
                    if (isBlockScaled && size < 1)
                        continue;
                    for (const DxfForm& form : kDxfForms) {
                        SCOPED_TRACE(testing::Message()
                                     << kind.name << ", " << size << " across" << (isTurned ? ", turned" : "")
                                     << (isBlockScaled ? ", its block scaled" : "") << ", in " << form.name << " DXF");
                        const LoadedPicture scaled =
                            pictureOf(folder, form.of(isBlockScaled ? drawing(kind, size, isTurned, true) : text));
                        EXPECT_GE(shareOfInkNear(scaled, unit, false), kNearlyAll);
                        EXPECT_GE(shareOfInkNear(unit, scaled, false), kNearlyAll);
                    }
                }
                twins.emplace_back(testing::PrintToString(size) + " across: " + kind.name, text);
            }
        }
    }
    // A batch runs in a kernel of its own; the records are refiled in this one.
    ApplicationHost host;
    for (const auto& [name, text] : twins) {
        const std::filesystem::path file = folder.write("twin.dxf", text);
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, 0.99, name);
    }
}

/// An ellipse a hundred-billionth across warned "Invalid input" and drew nothing, and so did an elliptical arc; the
/// bulges of polylines drew as their chords, and the hatches drew nothing or, a billionth across, a half disc as a
/// triangle (its deviation was taken for none, and it kept the one of its first, coarse draw); the lines of a pattern a
/// billionth across missed where they stop short of the arc, and a hundred-billionth across it drew none. A spline of
/// fit points a hundred-billionth apart drew as the polyline through them, and a face a hundred-billionth across as a
/// triangle, its last two corners taken for one.
TEST(ScaledBlockFamilies, GeometryOfEverySizeDrawsAsAtTheSizeOfAUnit)
{
    constexpr double kSizes[] = {1e-11, 1e-9, 1e11};
    constexpr Kind kKinds[] = {
        {"an ellipse", ellipse},
        {"an elliptical arc", ellipticalArc},
        {"a lightweight polyline of bulges", lightweightPolyline},
        {"a 2D polyline of bulges", oldPolyline},
        {"a solid hatch of a line and an arc", solidHalfDisc},
        {"a patterned hatch of a line and an arc", patternedHalfDisc},
        {"a solid hatch of a bulged polyline", solidBulgedLoop},
        {"polylines with widths", widePolylines},
        {"a spline of fit points", fitSpline},
        {"a spline of control points", controlSpline},
        {"a face", face},
    };
    expectEachSizeDrawnAsAUnit(kKinds, kSizes);
}

/// Texts and annotations whose heights, arrows and dashes are of the size of the rest. Texts less than a
/// ten-billionth high were drawn a unit high, so that the words of a multiline text lay on each other; a text fitted
/// between points a hundred-billionth apart stood upright at its own width; and a leader's arrowhead a
/// hundred-billionth long was left out, or drawn in place of the leader.
TEST(ScaledBlockFamilies, TextsAndAnnotationsOfEverySizeDrawAsAtTheSizeOfAUnit)
{
    constexpr double kSizes[] = {1e-12, 1e-11, 1e-9, 1e11, 1e12};
    constexpr Kind kKinds[] = {
        {"a multiline text", multilineText}, {"a text", text},
        {"a fitted text", fittedText},       {"an attribute", attribute},
        {"a dimension", dimension},          {"a leader", leader},
        {"a dashed line", dashedLine},       {"a reference with an attribute", taggedReference},
    };
    expectEachSizeDrawnAsAUnit(kKinds, kSizes);
}

/// A multiline leader a trillionth to a trillion units across draws as one of a unit does. One a billionth across lost
/// its dogleg, its leader line running on to the landing's far end; one a hundred-billionth across or less lost its
/// arrowhead too, and its text was drawn a unit high.
TEST(ScaledBlockFamilies, MultilineLeadersOfEverySizeDrawAsAtTheSizeOfAUnit)
{
    constexpr double kSizes[] = {1e-12, 1e-11, 1e-9, 1e11, 1e12};
    constexpr Kind kKinds[] = {{"a multiline leader", multilineLeader}};
    expectEachSizeDrawnAsAUnit(kKinds, kSizes);
}

/// One dimension of each kind, its style scaled to its size and its measurements back to those of a unit.
std::string everyScaledDimension(double size)
{
    return everyDimension(size, styleOverrides({{40, size}, {144, 1 / size}}));
}
std::string everyScaledDimensionAsPlaced(double size)
{
    return everyDimension(size, styleOverrides({{40, size}, {144, 1 / size}}), TextPlace::AsPlaced);
}
/// Five units from the origin, whatever their size.
std::string everyScaledDimensionAwayFromTheOrigin(double size)
{
    return everyDimension(size, styleOverrides({{40, size}, {144, 1 / size}}), TextPlace::ByStyle, 5);
}
/// With tolerances after the measurements, and alternate units.
std::string everyScaledDimensionWithTolerances(double size)
{
    return everyDimension(
        size, styleOverrides({{40, size}, {144, 1 / size}, {71, 1}, {47, 0.01}, {48, 0.02}, {170, 1}, {143, 25.4}}));
}

/// With tolerances, alternate units and stacked fractions, whose texts write their heights in codes of six decimals, a
/// million units from the origin.
std::string everyScaledDimensionWithCodedHeightsFarOut(double size)
{
    constexpr double kAway = 1234567.25;
    // DIMTOL, DIMTP and DIMTM; DIMALT and DIMALTF; DIMLUNIT 5, fractional, for the stacked fractions.
    return everyDimension(
        size,
        styleOverrides({{40, size}, {144, 1 / size}, {71, 1}, {47, 0.01}, {48, 0.02}, {170, 1}, {143, 25.4}, {277, 5}}),
        TextPlace::ByStyle, kAway);
}

/// A feature control frame of two rows, its style scaled to its size.
std::string featureControlFrame(double size)
{
    return groups("0|TOLERANCE|8|0|100|AcDbEntity|100|AcDbFcf|3|Standard|10", -size,
                  "20|0|30|0|1|"
                  "{\\Fgdt;p}%%v{\\Fgdt;n}0.1{\\Fgdt;m}%%vA%%vB^J{\\Fgdt;u}%%v0.02|11|1|21|0|31|0") +
           scaledStyle(size / 4);
}

/// Dimensions of every kind, their texts where their style puts them or where they were placed, with tolerances and
/// alternate units, and frames of tolerances. A dimension a hundred-billionth across lost its arrowheads, extension
/// lines and texts, or its block and drew nothing, and a DIMSCALE below a ten-billionth was taken for 0 and so for 1.
TEST(ScaledBlockFamilies, DimensionsOfEverySizeDrawAsAtTheSizeOfAUnit)
{
    constexpr double kSizes[] = {1e-12, 1e-11, 1e-9, 1e11, 1e12};
    constexpr Kind kKinds[] = {
        {"dimensions of every kind", everyScaledDimension},
        {"dimensions of every kind, their texts where placed", everyScaledDimensionAsPlaced},
        {"dimensions of every kind five units from the origin", everyScaledDimensionAwayFromTheOrigin},
        {"a dimension five units from the origin and from its text", dimensionAwayFromItsText},
        {"dimensions of every kind with tolerances", everyScaledDimensionWithTolerances},
        {"a frame of tolerances", featureControlFrame},
    };
    expectEachSizeDrawnAsAUnit(kKinds, kSizes);
}

/// A dimension a millionth or a thousandth across a million units from the origin, whose texts write their heights in
/// codes of six decimals, draws as one of a unit does, and so do its DWG records: its text is built at the size of a
/// unit and scaled back with its block, so that its codes keep their digits. Smaller, its points a million units out
/// keep too few of theirs for a picture.
TEST(ScaledBlockFamilies, FarDimensionsWhoseTextsCodeTheirHeightsDrawAsAtTheSizeOfAUnit)
{
    constexpr double kSizes[] = {1e-6, 1e-3};
    constexpr Kind kKinds[] = {
        {"dimensions of every kind with coded heights a million units out", everyScaledDimensionWithCodedHeightsFarOut},
    };
    expectEachSizeDrawnAsAUnit(kKinds, kSizes);
}

/// The most pixels of ink along any one edge of the picture.
int mostInkAlongAnEdge(const LoadedPicture& picture)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    const int right = picture.width() - 1, bottom = picture.height() - 1;
    int top = 0, below = 0, left = 0, beside = 0;
    for (int x = 0; x <= right; ++x) {
        top += picture.pixel(x, 0) != kWhite;
        below += picture.pixel(x, bottom) != kWhite;
    }
    for (int y = 0; y <= bottom; ++y) {
        left += picture.pixel(0, y) != kWhite;
        beside += picture.pixel(right, y) != kWhite;
    }
    return std::max({top, below, left, beside});
}

/// A lone solid hatch in a block turned by any angle is fitted whole: its fill meets the edges of the picture at its
/// extremes alone. Turned so that the ends of its chord were no longer its extremes, a half disc was measured by its
/// fill, cut at the deviation of a view not yet fitted: a chord and a point of the arc, which filled the picture to
/// its edges and cut off the rest of the arc.
TEST(ScaledBlockFamilies, ALoneSolidHatchInATurnedBlockIsFittedWhole)
{
    constexpr int kMostAlongAnExtreme = kPictureSide / 10;
    const TemporaryFolder folder;
    for (const double size : {1.0, 1e-11, 1e11}) {
        for (const double angle : {30.0, 45.0, 60.0, 135.0}) {
            SCOPED_TRACE(testing::Message() << size << " across, turned by " << angle);
            const std::string reference =
                insert("B", Placement{.xScale = 1 / size, .yScale = 1 / size, .rotation = angle});
            const LoadedPicture fill = pictureOf(folder, dxfFile(block("B", solidHalfDisc(size)), reference));
            EXPECT_LE(mostInkAlongAnEdge(fill), kMostAlongAnExtreme);
        }
    }
}

/// Expects each kind, written at each size straight into model space and fitted to the picture, to draw on each device
/// what it draws there at the size of a unit, in both forms of DXF: the share of the ink of either picture that lies
/// within a pixel of the other's is nearly all of it. The DWG records of each draw as its DXF file does.
void expectEachWholeDrawingDrawnAsAUnit(std::span<const Kind> kinds, std::span<const double> sizes)
{
    constexpr double kNearlyAll = 0.97;
    const auto drawing = [](const Kind& kind, double size) {
        return dxfFile(kind.blocks(size), kind.of(size), kDashedLinetype);
    };
    const TemporaryFolder folder;
    for (const Kind& kind : kinds) {
        for (const Way& way : kEveryWay) {
            const LoadedPicture unit = pictureOf(folder, drawing(kind, 1), way);
            for (const double size : sizes | std::views::transform([&](double near) { return way.sizeNear(near); })) {
                for (const DxfForm& form : kDxfForms) {
                    SCOPED_TRACE(testing::Message() << kind.name << ", " << size << " across, on " << way.name()
                                                    << ", in " << form.name << " DXF");
                    const LoadedPicture scaled = pictureOf(folder, form.of(drawing(kind, size)), way);
                    EXPECT_GE(shareOfInkNear(scaled, unit, false), kNearlyAll);
                    EXPECT_GE(shareOfInkNear(unit, scaled, false), kNearlyAll);
                }
            }
        }
    }
    ApplicationHost host;
    for (const Kind& kind : kinds) {
        for (const double size : sizes) {
            const std::filesystem::path file = folder.write("twin.dxf", drawing(kind, size));
            const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
            expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, 0.99,
                                             testing::PrintToString(size) + " across: " + kind.name);
        }
    }
}

/// Every kind that a block scaled back to a unit draws alike, from 1e-280 to 1e18 units across as a drawing of its own,
/// on every device and through the cache: each size is fitted to the picture as the drawing of a unit is. On OpenGL, a
/// drawing less than about 1e-38 across drew nothing: its projection and its points lay beyond what floats hold.
/// Splines a billionth across or less drew as their control polygons, or a trillionth across as a line; a dashed line a
/// trillionth across drew solid. Through the cache, sharing blocks, a grid of cells a trillionth apart took its rows
/// for further columns, and played every cell where the first lies: their steps were taken for none; and references
/// that scale a block by a trillionth and by two shared one recording, as scales within a fixed ten-billionth. A
/// drawing a thousand-trillionth across or less drew as a dot: its field was held to a thousand-trillionth, and the
/// default view, a unit or more from it, measured it as one point. Below 1e-25, a translation and a scale were taken
/// for none where the conveyor tells the identity; below 1e-99, the camera took the widening of the field to the
/// picture's margins for no change.
/// Below 1e-150, where the products of two lengths lose their digits or are none: fills, and wide polylines, drew as
/// their outlines or not at all, their turns and normals none; filled quadrilaterals a trillionth across drew as dots,
/// their corners taken for one; splines of fit points drew as the polylines through them, their second derivatives
/// overflowing; and dimensions drew their texts and arrows as large as at a ten-thousandth.
TEST(ScaledDrawingFamilies, EveryKindOfEverySizeDrawsAsAtTheSizeOfAUnit)
{
    constexpr Kind kKinds[] = {
        {"an ellipse", ellipse},
        {"an elliptical arc", ellipticalArc},
        {"a lightweight polyline of bulges", lightweightPolyline},
        {"a 2D polyline of bulges", oldPolyline},
        {"polylines with widths", widePolylines},
        {"a solid hatch of a line and an arc", solidHalfDisc},
        {"a patterned hatch of a line and an arc", patternedHalfDisc},
        {"filled quadrilaterals", filledQuadrilaterals},
        {"a spline of fit points", fitSpline},
        {"a spline of control points", controlSpline},
        {"a multiline text", multilineText},
        {"a text", text},
        {"a fitted text", fittedText},
        {"a dimension", dimension},
        {"dimensions of every kind", everyScaledDimension},
        {"a leader", leader},
        {"a multiline leader", multilineLeader},
        {"a dashed line", dashedLine},
        {"a reference with an attribute", taggedReference},
        {"a grid of cells", cellGrid, cellBlock},
        {"references at two scales", twoScales, unitCellBlock},
    };
    expectEachWholeDrawingDrawnAsAUnit(kKinds, kSizesOfAllThatDoublesHold);
}

/// Polylines whose arcs are of the least length safe to divide by, 1e-300, draw as those of a unit do, on every
/// device: they were refused as "Invalid input", their radius taken for none.
TEST(ScaledDrawingFamilies, PolylinesWhoseArcsAreOfTheLeastSafeLengthDrawAsAtTheSizeOfAUnit)
{
    constexpr Kind kKinds[] = {{"a lightweight polyline of bulges", lightweightPolyline},
                               {"a 2D polyline of bulges", oldPolyline}};
    constexpr double kNearlyAll = 0.97;
    const TemporaryFolder folder;
    for (const Way& way : std::span(kEveryWay, 3)) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(testing::Message() << kind.name << " on " << way.name());
            const LoadedPicture unit = pictureOf(folder, dxfFile(kind.blocks(1), kind.of(1)), way);
            const LoadedPicture tiny = pictureOf(folder, dxfFile(kind.blocks(kPvTiny), kind.of(kPvTiny)), way);
            EXPECT_GE(shareOfInkNear(tiny, unit, false), kNearlyAll);
            EXPECT_GE(shareOfInkNear(unit, tiny, false), kNearlyAll);
        }
    }
}

/// How a sheet is drawn, and through how many viewports side by side it shows the same stretch of the model.
struct SheetWay {
    Way way;
    int viewports = 1;
};

/// The picture of the first sheet of the drawing of the kind at `modelSize`, on a sheet whose lengths are
/// `sheetSize`: the sheet's own view, viewports side by side that show the kind at a scale of `sheetSize / modelSize`,
/// five times its size across and four high, and a frame round them drawn on the sheet.
PictureInk sheetPicture(PvDbHostAppServices& host, const TemporaryFolder& folder, const Kind& kind, double modelSize,
                        double sheetSize, const SheetWay& how)
{
    const PvDbDatabasePtr drawing = readDrawing(
        host, folder.write("drawing.dxf", dxfFile(kind.blocks(modelSize), kind.of(modelSize), kDashedLinetype)));
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
    pvDbSetCurrentLayout(*drawing, layoutId);
    const auto sheet =
        layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
            PvDbOpenMode::Write);
    const PvGePoint3d middle{100 * sheetSize, 100 * sheetSize, 0};
    const auto add = [&](const PvGePoint3d& center, double width, double height, const PvGePoint3d& target,
                         double viewHeight) {
        const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(drawing.get());
        viewport->setCenterPoint(center);
        viewport->setWidth(width);
        viewport->setHeight(height);
        viewport->setViewTarget(target);
        viewport->setViewCenter({0, 0});
        viewport->setViewHeight(viewHeight);
        sheet->appendEntity(viewport);
    };
    // The sheet's own view first. It looks at the model too: where it shows none of it.
    add(middle, 200 * sheetSize, 200 * sheetSize, PvGePoint3d(-1000, -1000, 0) * std::max(modelSize, sheetSize),
        200 * sheetSize);
    // Then those that look at the model, each at its share of the stretch from -2 to 3 times its size.
    constexpr double kSheetAcross = 100, kSheetHigh = 80, kModelAcross = 5, kModelHigh = 4;
    for (int index = 0; index < how.viewports; ++index) {
        const double fromMiddle = (index + 0.5) / how.viewports - 0.5;
        add(middle + PvGeVector3d(fromMiddle * kSheetAcross * sheetSize, 0, 0),
            kSheetAcross / how.viewports * sheetSize, kSheetHigh * sheetSize,
            PvGePoint3d((0.5 + fromMiddle * kModelAcross) * modelSize, 0, 0), kModelHigh * modelSize);
    }
    const PvGeVector3d corner{55 * sheetSize, 45 * sheetSize, 0};
    const PvGePoint3d corners[] = {middle - corner, middle + PvGeVector3d(corner.x, -corner.y, 0), middle + corner,
                                   middle + PvGeVector3d(-corner.x, corner.y, 0)};
    for (std::size_t i = 0; i < std::size(corners); ++i) {
        const PvSmartPtr<PvDbLine> side = pvCreate<PvDbLine>(corners[i], corners[(i + 1) % std::size(corners)]);
        side->applyDatabaseDefaults(drawing.get());
        sheet->appendEntity(side);
    }
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    how.way.setIn(options);
    prepareLayoutForExport(*drawing, layoutId, options);
    return PictureInk::of(*renderCurrentLayout(*drawing, options));
}

/// A line endless both ways, slanted, and a ray, which a view cuts to its field.
std::string endlessLines(double size)
{
    return groups("0|XLINE|8|0|100|AcDbEntity|100|AcDbXline|10|0|20", -size,
                  "30|0|11|0.98058067569092|21|0.19611613513818|"
                  "31|0|0|RAY|8|0|100|AcDbEntity|100|AcDbRay|10",
                  -size, "20", size, "30|0|11|0.99503719020999|21|-0.09950371902100|31|0");
}

/// A sheet's viewport that shows a model 1e-280 to a trillion units across, at as many times or as small a share of its
/// size, and a sheet as small or as large whose viewport shows the model of a unit, draw as the sheet and the model of
/// a unit do, on every device; so do two viewports side by side that show the same, through the
/// cache. A viewport whose view, or whose sides on the sheet, were a ten-billionth or less showed nothing, and such a
/// view height was refused as "Invalid input"; a model or sheet a hundred-trillionth across or less drew at another
/// size.
TEST(ScaledDrawingFamilies, ASheetsViewportOfEveryScaleShowsItsModelAsAtAScaleOfOne)
{
    constexpr double kSizes[] = {1e-280, 1e-200, 1e-100, 1e-50, 1e-30, 1e-15, 1e-12, 1e12};
    constexpr Kind kKinds[] = {
        {"a multiline text", multilineText},
        {"a dimension", dimension},
        {"a multiline leader", multilineLeader},
        {"a patterned hatch of a line and an arc", patternedHalfDisc},
        {"a spline of fit points", fitSpline},
        {"an ellipse", ellipse},
        {"polylines with widths", widePolylines},
        {"a reference with an attribute", taggedReference},
        {"a dashed line", dashedLine},
        {"a grid of cells", cellGrid, cellBlock},
        {"endless lines", endlessLines},
    };
    constexpr SheetWay kWays[] = {{kEveryWay[0]},    {kEveryWay[1]},    {kEveryWay[2]},   {kEveryWay[3], 2},
                                  {kEveryWay[4], 2}, {kEveryWay[5], 2}, {kEveryWay[6], 2}};
    constexpr double kNearlyAlike = 0.97;
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const SheetWay& how : kWays) {
        for (const Kind& kind : kKinds) {
            const PictureInk unit = sheetPicture(host, folder, kind, 1, 1, how);
            for (const double size :
                 kSizes | std::views::transform([&](double near) { return how.way.sizeNear(near); })) {
                for (const bool isSheetScaled : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << kind.name << ", its " << (isSheetScaled ? "sheet " : "model ") << size
                                 << " across, on " << how.way.name() << " in " << how.viewports << " viewports");
                    const PictureInk scaled =
                        sheetPicture(host, folder, kind, isSheetScaled ? 1 : size, isSheetScaled ? size : 1, how);
                    ASSERT_EQ(scaled.width, unit.width);
                    ASSERT_EQ(scaled.height, unit.height);
                    EXPECT_GE(scaled.likeness(unit), kNearlyAlike);
                }
            }
        }
    }
}

/// The table of viewports with the active one alone, looking down at the drawing of a kind at `size`, its middle and
/// height in proportion to it.
std::string savedViewOf(double size)
{
    return groups(
        "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|10|"
        "0|20|0|11|1|21|1|12",
        size / 2, "22|0|16|0|26|0|36|1|17|0|27|0|37|0|40", 4 * size, "41|1.25|42|50|0|ENDTAB");
}

/// A drawing 1e-280 to 1e18 units across, seen in the view that it saved of itself, draws as the same drawing and view
/// of a unit do, on every device. The field and pan of a view a trillionth across were taken for
/// none.
TEST(ScaledDrawingFamilies, ASavedViewOfEverySizeShowsItsDrawingAsAtTheSizeOfAUnit)
{
    constexpr Kind kKinds[] = {
        {"a multiline text", multilineText},
        {"a multiline leader", multilineLeader},
        {"a patterned hatch of a line and an arc", patternedHalfDisc},
        {"a dashed line", dashedLine},
    };
    const TemporaryFolder folder;
    for (const Way& way : std::span(kEveryWay, 3)) {
        const auto picture = [&](const Kind& kind, double size) {
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            options.area = ExportArea::LastSavedView;
            way.setIn(options);
            const RecordingObserver heard =
                convertInto(folder, "drawing.dxf",
                            dxfFile(kSharedBlocks, kind.of(size), kDashedLinetype + savedViewOf(size)), options);
            EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            return LoadedPicture(folder.path() / "out" / "drawing-Model.bmp");
        };
        for (const Kind& kind : kKinds) {
            const LoadedPicture unit = picture(kind, 1);
            for (const double size : kSizesOfAllThatDoublesHold) {
                SCOPED_TRACE(testing::Message() << kind.name << ", " << size << " across, on " << way.name());
                const LoadedPicture scaled = picture(kind, size);
                expectNearlyAllInkAlike(scaled, unit);
            }
        }
    }
}

/// A text and a circle raised by a thickness of their size.
std::string raisedText(double size)
{
    return groups("0|TEXT|8|0|100|AcDbEntity|39", size, "100|AcDbText|10", -size, "20|0|30|0|40", size / 2,
                  "1|AbF|100|AcDbText") +
           groups("0|CIRCLE|8|0|100|AcDbEntity|39", size, "100|AcDbCircle|10|0|20", 2 * size, "30|0|40", size / 2);
}

/// The raised text, and the active view, which looks at it from a corner.
std::string raisedTextSeenFromACorner(double size)
{
    const std::string view = "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|"
                             "*ACTIVE|70|0|10|0|20|0|11|1|21|1|12|0|22|0|16|1|26|-1|36|1|17|0|27|0|37|0|40|1|41|1|0|"
                             "ENDTAB|";
    return dxfFile("", raisedText(size), view);
}

/// A text and a circle 1e-300 to 1e18 units high, raised by as much and seen from a corner, draw as those of a unit do,
/// on every device: a thickness is of the size of what it raises. A trillionth high, they drew
/// without their thickness, and then, on OpenGL, without hiding their back edges, whose depth a margin of a unit
/// swamped; a thousand-trillionth high or less, as a dot, their field held to a thousand-trillionth.
TEST(ScaledDrawingFamilies, RaisedTextsOfEverySizeDrawAsAtTheSizeOfAUnit)
{
    const TemporaryFolder folder;
    for (const Way& way : kEveryWay) {
        const LoadedPicture unit = pictureOf(folder, raisedTextSeenFromACorner(1), way);
        for (const double size :
             kSizesOfAllThatDoublesHold | std::views::transform([&](double near) { return way.sizeNear(near); })) {
            SCOPED_TRACE(testing::Message() << size << " high, on " << way.name());
            const LoadedPicture scaled = pictureOf(folder, raisedTextSeenFromACorner(size), way);
            expectNearlyAllInkAlike(scaled, unit);
        }
    }
}

/// The raised text and a line that slants up through it, and the active view, in perspective, whose eye lies six times
/// their size from its target along each axis: the direction of a view is as long as its eye is far. The view is four
/// times their size high.
std::string raisedTextInPerspective(double size)
{
    const std::string view =
        groups("0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|10|0|"
               "20|0|11|1|21|1|12|0|22|0|16",
               6 * size, "26", -6 * size, "36", 6 * size, "17|0|27", size, "37", size / 2, "40", 4 * size,
               "41|1|42|50|71|1|0|ENDTAB");
    const std::string slanted = groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", -2 * size, "20", -size, "30|0|11",
                                       2 * size, "21", 3 * size, "31", size);
    return dxfFile("", raisedText(size) + slanted, view);
}

/// The raised text seen in perspective, 1e-300 to 1e18 units high, draws in the view that it saved as that of a unit
/// does, on every device; a thousand-trillionth high or less it drew as a dot. A trillionth high,
/// its view's direction, shorter than a ten-billionth, was taken for none, and the plan was drawn; then its focal
/// length, which drew it as a parallel view. A billion units high or more, OpenGL kept only the far end of its depth,
/// which it took for too deep for floats by a fixed eight million units, and drew nothing.
TEST(ScaledDrawingFamilies, APerspectiveOfEverySizeDrawsAsAtTheSizeOfAUnit)
{
    const TemporaryFolder folder;
    for (const Way& way : kEveryWay) {
        const LoadedPicture unit = pictureOf(folder, raisedTextInPerspective(1), way, ExportArea::LastSavedView);
        for (const double size :
             kSizesOfAllThatDoublesHold | std::views::transform([&](double near) { return way.sizeNear(near); })) {
            SCOPED_TRACE(testing::Message() << size << " high, on " << way.name());
            const LoadedPicture scaled =
                pictureOf(folder, raisedTextInPerspective(size), way, ExportArea::LastSavedView);
            expectNearlyAllInkAlike(scaled, unit);
        }
    }
}

/// A bitmap of eight pixels a side, in black and white squares of four, as a 24-bit BMP file.
std::string checkerBitmap()
{
    constexpr int kSide = 8, kSquare = 4, kRowBytes = kSide * 3, kHeaderBytes = 54;
    const auto little = [](std::uint32_t value, int bytes) {
        std::string written;
        for (int byte = 0; byte < bytes; ++byte)
            written += static_cast<char>(value >> (8 * byte) & 0xFF);
        return written;
    };
    std::string pixels;
    for (int row = 0; row < kSide; ++row) {
        for (int column = 0; column < kSide; ++column)
            pixels += std::string(3, (row / kSquare + column / kSquare) % 2 == 0 ? '\0' : '\xFF');
    }
    const auto bytes = static_cast<std::uint32_t>(kSide * kRowBytes);
    return "BM" + little(kHeaderBytes + bytes, 4) + little(0, 4) + little(kHeaderBytes, 4) + little(40, 4) +
           little(kSide, 4) + little(kSide, 4) + little(1, 2) + little(24, 2) + little(0, 4) + little(bytes, 4) +
           little(0, 16) + pixels;
}

/// The bitmap as an image of its size, placed from its lower left corner, with a line above it.
std::string checkerImage(double size)
{
    const std::string entities =
        groups("0|IMAGE|5|B0|8|0|100|AcDbEntity|100|AcDbRasterImage|10", -size, "20", -size, "30|0|11", size / 4,
               "21|0|31|0|12|0|22", size / 4, "32|0|13|8|23|8|340|A0|70|1|0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10",
               -size, "20", 1.5 * size, "30|0|11", size, "21", 1.5 * size, "31|0");
    const std::string definition = "0|SECTION|2|OBJECTS|0|IMAGEDEF|5|A0|100|AcDbRasterImageDef|1|checker.bmp|10|8|20|8|"
                                   "11|1|21|1|280|1|0|ENDSEC|";
    std::string text = dxfFile("", entities);
    std::string objects = definition;
    std::replace(objects.begin(), objects.end(), '|', '\n');
    // The objects go between the entities and the end of the file.
    text.insert(text.rfind("0\nEOF"), objects);
    return text;
}

/// Points, and a line of a lineweight of a millimetre, which the picture shows.
std::string pointsAndAWideLine(double size)
{
    std::string points;
    for (const auto& [x, y] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {0.0, 1.0}, {0.3, 0.2}})
        points += groups("0|POINT|8|0|100|AcDbEntity|100|AcDbPoint|10", x * size, "20", y * size, "30|0");
    return dxfFile("", points + groups("0|LINE|8|0|100|AcDbEntity|370|100|100|AcDbLine|10", -size, "20|0|30|0|11", size,
                                       "21", size / 2, "31|0"));
}

/// A circle and a filled quadrilateral raised by thicknesses of their size, seen from a corner in the view that the
/// drawing saved, which shades them.
std::string shadedSolidsSeenFromACorner(double size)
{
    const std::string view =
        "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|"
        "*ACTIVE|70|0|10|0|20|0|11|1|21|1|12|0|22|0|16|1|26|-1|36|1|17|0|27|0|37|0|40|1|41|1|281|4|"
        "0|ENDTAB|";
    return dxfFile(
        "",
        groups("0|CIRCLE|8|0|62|1|100|AcDbEntity|39", size, "100|AcDbCircle|10|0|20", 2 * size, "30|0|40", size / 2) +
            groups("0|SOLID|8|0|62|3|100|AcDbEntity|39", size / 2, "100|AcDbTrace|10", -size, "20", -size, "30|0|11",
                   size, "21", -size, "31|0|12", -size, "22|0|32|0|13", size, "23|0|33|0"),
        view);
}

/// What else a drawing 1e-280 to 1e18 units across draws, on every device, straight away, through the cache and
/// sharing blocks, as the same drawing of a unit does: an image, points and lineweights, and solids shaded in the view
/// that it saved. On OpenGL, a drawing below about 1e-38 across drew nothing, its eye space beyond what floats hold;
/// below 1e-150, an image drew white, the frame of its texture having no inverse. On every device, an image less than
/// a ten-billionth across drew its frame alone, its sides taken for no direction, and a filled quadrilateral of that
/// size lost a thickness of its size.
TEST(ScaledDrawingFamilies, ImagesPointsLineweightsAndShadedSolidsOfEverySizeDrawAsAtTheSizeOfAUnit)
{
    struct Case {
        const char* name;
        std::string (*drawing)(double size);
        void (*adjust)(ConversionOptions& options);
    };
    const Case kCases[] = {
        {"an image", checkerImage, [](ConversionOptions&) {}},
        {"points and a wide line", pointsAndAWideLine, [](ConversionOptions& options) { options.lineweights = true; }},
        {"shaded solids", shadedSolidsSeenFromACorner,
         [](ConversionOptions& options) { options.removeHiddenLines = false; }},
    };
    const TemporaryFolder folder;
    folder.write("checker.bmp", checkerBitmap());
    for (const Way& way : kEveryWay) {
        const auto picture = [&](const Case& drawn, double size) {
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            way.setIn(options);
            drawn.adjust(options);
            const RecordingObserver heard = convertInto(folder, "drawing.dxf", drawn.drawing(size), options);
            EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            EXPECT_THAT(heard.warnings, testing::IsEmpty());
            return LoadedPicture(folder.path() / "out" / "drawing-Model.bmp");
        };
        for (const Case& drawn : kCases) {
            const LoadedPicture unit = picture(drawn, 1);
            for (const double size :
                 kSizesOfAllThatDoublesHold | std::views::transform([&](double near) { return way.sizeNear(near); })) {
                SCOPED_TRACE(testing::Message() << drawn.name << ", " << size << " across, on " << way.name());
                const LoadedPicture scaled = picture(drawn, size);
                expectNearlyAllInkAlike(scaled, unit);
            }
        }
    }
}

} // namespace
