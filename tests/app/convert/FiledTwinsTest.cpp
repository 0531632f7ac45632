// Drawings of every kind of entity, each entity written as its DWG and its DXF record of every version and read back:
// the picture stays as it was, and each entity keeps what the version has room for.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvEntityContainer.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/hatch/PvDbMPolygon.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/saving/PvDbSaveConversion.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDimensions.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 300;

std::string entity(const std::string& kind, const std::string& groups)
{
    return "0|" + kind + "|8|0|100|AcDbEntity|" + groups;
}

std::string vertex(const std::string& subclass, double x, double y, int flags, const std::string& more = {})
{
    return groups("0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100", subclass, "10", x, "20", y, "30|0|70", flags) +
           more;
}

std::string face(int first, int second, int third)
{
    return groups("0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDbFaceRecord|10|0|20|0|30|0|70|128|71", first, "72",
                  second, "73", third);
}

/// One of each kind that a drawing of lines and fills has, with a true colour, a transparency and a lineweight.
const std::string kEveryKind =
    entity("LINE", "62|1|370|50|100|AcDbLine|10|-10|20|-10|30|0|11|10|21|-8|31|0|") +
    entity("ARC", "420|16711935|100|AcDbCircle|10|0|20|0|30|0|40|3|100|AcDbArc|50|10|51|200|") +
    entity("CIRCLE", "440|33554559|100|AcDbCircle|10|5|20|5|30|0|40|1.5|") +
    entity("ELLIPSE", "100|AcDbEllipse|10|-5|20|5|30|0|11|2|21|1|31|0|40|0.4|41|0.3|42|4.5|") +
    entity("SPLINE", "100|AcDbSpline|70|8|71|3|72|8|73|4|74|0|40|0|40|0|40|0|40|0|40|1|40|1|40|1|40|1|10|-9|20|0|30|0|"
                     "10|-8|20|2|30|0|10|-7|20|-1|30|0|10|-6|20|0|30|0|") +
    entity("SPLINE", "100|AcDbSpline|70|8|71|3|72|0|73|0|74|4|44|0|11|-9|21|-3|31|0|11|-8|21|-2.5|31|0|11|-7|21|-3.5|"
                     "31|0|11|-6|21|-3|31|0|") +
    entity("LWPOLYLINE", "100|AcDbPolyline|90|3|70|0|43|0|10|0|20|-6|40|0.2|41|0.6|10|3|20|-6|42|0.5|10|5|20|-4|") +
    entity("POLYLINE", "100|AcDb2dPolyline|66|1|10|0|20|0|30|0|70|0|") +
    vertex("AcDb2dVertex", 6, -6, 0, "40|0.3|41|0.1|42|0.4|") + vertex("AcDb2dVertex", 8, -6, 0) +
    vertex("AcDb2dVertex", 9, -4, 0) + "0|SEQEND|8|0|" +
    entity("POLYLINE", "100|AcDb3dPolyline|66|1|10|0|20|0|30|0|70|8|") + vertex("AcDb3dPolylineVertex", -3, 8, 32) +
    vertex("AcDb3dPolylineVertex", -1, 9, 32) + vertex("AcDb3dPolylineVertex", 0, 7, 32) + "0|SEQEND|8|0|" +
    entity("POLYLINE", "100|AcDbPolyFaceMesh|66|1|10|0|20|0|30|0|70|64|71|4|72|2|") +
    vertex("AcDbPolyFaceMeshVertex", 3, 6, 192) + vertex("AcDbPolyFaceMeshVertex", 5, 6, 192) +
    vertex("AcDbPolyFaceMeshVertex", 5, 8, 192) + vertex("AcDbPolyFaceMeshVertex", 3, 8, 192) + face(1, 2, 3) +
    face(1, 3, 4) + "0|SEQEND|8|0|" +
    entity("HATCH", "100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|3|72|1|73|1|93|3|10|6|"
                    "20|0|42|1|10|8|20|0|42|0|10|8|20|1.5|42|0|97|0|75|0|76|1|98|0|") +
    entity("HATCH", "100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|ANSI31|70|0|71|0|91|1|92|1|93|2|72|1|10|-1|20|-9|"
                    "11|2|21|-9|72|2|10|0.5|20|-9|40|1.5|50|0|51|180|73|1|97|0|75|0|76|1|52|0|41|1|77|0|78|1|53|45|"
                    "43|0|44|0|45|-0.1414|46|0.1414|79|0|98|0|") +
    entity("HATCH", "100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|3|72|0|73|1|93|4|10|-9|"
                    "20|6|10|-7|20|6|10|-7|20|8|10|-9|20|8|97|0|75|0|76|1|98|0|450|1|451|0|452|0|453|2|460|0|461|0|"
                    "462|1|463|0|63|5|421|255|463|1|63|2|421|16776960|470|LINEAR|") +
    entity("SOLID", "100|AcDbTrace|10|8|20|6|30|0|11|10|21|6|31|0|12|8|22|8|32|0|13|9|23|9|33|0|") +
    entity("TRACE", "100|AcDbTrace|10|8|20|2|30|0|11|10|21|2|31|0|12|8|22|3|32|0|13|10|23|3|33|0|") +
    entity("3DFACE", "100|AcDbFace|10|-9|20|-9|30|0|11|-7|21|-9|31|0|12|-7|22|-7|32|1|13|-9|23|-7|33|0|70|0|") +
    entity("TEXT", "100|AcDbText|10|-4|20|-3|30|0|40|0.8|1|AbF|50|15|100|AcDbText|") +
    entity("MTEXT", "100|AcDbMText|10|1|20|3|30|0|40|0.6|41|5|71|1|1|One\\PTwo|") +
    entity("POINT", "100|AcDbPoint|10|2|20|-2|30|0|") + entity("RAY", "100|AcDbRay|10|0|20|-10|30|0|11|1|21|0|31|0|") +
    entity("XLINE", "100|AcDbXline|10|0|20|10|30|0|11|0.6|21|0.8|31|0|") +
    entity("WIPEOUT", "100|AcDbWipeout|90|0|10|3|20|-3|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|1|23|1|70|7|280|1|281|50|"
                      "282|50|283|0|71|2|91|5|14|-0.5|24|-0.5|14|0.5|24|-0.5|14|0.5|24|0.5|14|-0.5|24|0.5|14|-0.5|"
                      "24|-0.5|") +
    entity("LEADER", "100|AcDbLeader|3|Standard|71|1|72|0|73|3|74|0|75|0|40|0|41|0|76|3|10|-9|20|9|30|0|10|-8|20|10|"
                     "30|0|10|-6|20|10|30|0|") +
    entity("TOLERANCE", "100|AcDbFcf|3|Standard|10|4|20|9|30|0|1|{\\Fgdt;j}%%v0.1|11|1|21|0|31|0|") +
    everyDimension(0.2);

/// A registered application, the style of the dimensions, and layers of an index and of a true colour, one dashed.
const std::string kTables =
    "0|TABLE|2|APPID|70|1|0|APPID|100|AcDbSymbolTableRecord|100|AcDbRegAppTableRecord|2|PLOTVANE|70|0|0|ENDTAB|"
    "0|TABLE|2|DIMSTYLE|70|1|0|DIMSTYLE|100|AcDbSymbolTableRecord|100|AcDbDimStyleTableRecord|2|Standard|70|0|"
    "0|ENDTAB|0|TABLE|2|LAYER|70|2|0|LAYER|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|RED|70|0|62|1|"
    "6|DASHED|370|70|0|LAYER|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|TRUE|70|0|62|3|420|3394611|"
    "6|CONTINUOUS|0|ENDTAB|";

/// A block of what takes the colour, linetype and lineweight of its reference or of its layer, with extended data,
/// and an attribute.
const std::string kAttributedBlock = block(
    "A", entity("LINE", "62|0|6|BYBLOCK|370|-2|100|AcDbLine|10|0|20|0|30|0|11|4|21|2|31|0|") +
             entity("CIRCLE", "8|RED|100|AcDbCircle|10|2|20|2|30|0|40|1|") +
             entity("CIRCLE", "8|TRUE|100|AcDbCircle|10|3|20|3|30|0|40|1|1001|PLOTVANE|1000|kept|1040|2.5|1010|1|"
                              "1020|2|1030|3|1071|70000|1070|-3|1004|0A0B|1002|{|1000|in|1002|}|") +
             entity("ATTDEF", "100|AcDbText|10|0|20|-1|30|0|40|0.6|1|default|100|AcDbAttributeDefinition|3|Prompt|2|"
                              "TAG|70|0|"));

std::string attributedInsert(double x, double xScale, double rotation)
{
    return groups("0|INSERT|8|RED|62|3|100|AcDbEntity|100|AcDbBlockReference|66|1|2|A|10", x, "20|0|30|0|41", xScale,
                  "42|1|43|1|50", rotation, "0|ATTRIB|8|0|62|0|100|AcDbEntity|100|AcDbText|10", x,
                  "20|-1|30|0|40|0.6|1|valued|50", rotation, "100|AcDbAttribute|2|TAG|70|0|0|SEQEND|8|0");
}

/// A multileader of one line and a text.
const std::string kMultileader =
    "0|MULTILEADER|8|0|100|AcDbEntity|100|AcDbMLeader|300|CONTEXT_DATA{|40|1.0|10|10|20|5|30|0.0|41|0.5|140|0.18|"
    "145|0.09|174|1|175|1|176|0|177|0|290|1|304|Noted|11|0.0|21|0.0|31|1.0|12|10.1|22|5.1|32|0.0|13|1.0|23|0.0|33|0.0|"
    "42|0.0|43|5|44|0.0|45|1.0|170|1|90|-1073741824|171|1|172|5|91|-1073741824|141|0.0|92|0|291|0|292|0|173|0|293|0|"
    "142|0.0|143|0.0|294|0|295|0|296|0|110|0|120|0|130|0.0|111|1.0|121|0.0|131|0.0|112|0.0|122|1.0|132|0.0|297|0|"
    "302|LEADER{|290|1|291|1|10|9.5|20|5|30|0.0|11|1.0|21|0.0|31|0.0|90|0|40|0.36|304|LEADER_LINE{|10|0|20|0|30|0.0|"
    "91|0|305|}|303|}|301|}|90|279552|170|1|91|-1056964608|171|-2|290|1|291|1|41|0.36|42|0.18|172|2|173|1|95|1|174|1|"
    "175|0|92|-1056964608|292|0|93|-1056964608|10|1.0|20|1.0|30|1.0|43|0.0|176|0|293|0|294|0|178|0|179|1|45|1.0|";

/// A multiline of the standard style through three points.
const std::string kMultiline =
    "0|MLINE|8|0|100|AcDbEntity|100|AcDbMline|2|STANDARD|40|1|70|0|71|1|72|3|73|2|10|0|20|-4|30|0|210|0|220|0|230|1|"
    "11|0|21|-4|31|0|12|1|22|0|32|0|13|0|23|1|33|0|74|2|41|0.5|41|0|75|0|74|2|41|-0.5|41|0|75|0|"
    "11|6|21|-4|31|0|12|0|22|1|32|0|13|-1|23|0|33|0|74|2|41|0.5|41|0|75|0|74|2|41|-0.5|41|0|75|0|"
    "11|6|21|0|31|0|12|0|22|1|32|0|13|-1|23|0|33|0|74|2|41|0.5|41|0|75|0|74|2|41|-0.5|41|0|75|0|";

/// A table of two rows and two columns, its first row merged, drawn by its block.
const std::string kTableBlock =
    block("*T1", entity("LINE", "100|AcDbLine|10|0|20|0|30|0|11|8|21|0|31|0|") +
                     entity("LINE", "100|AcDbLine|10|0|20|-2|30|0|11|8|21|-2|31|0|") +
                     entity("LINE", "100|AcDbLine|10|0|20|-4|30|0|11|8|21|-4|31|0|") +
                     entity("TEXT", "100|AcDbText|10|0.5|20|-1.5|30|0|40|1|1|Title|100|AcDbText|") +
                     entity("TEXT", "100|AcDbText|10|0.5|20|-3.5|30|0|40|1|1|Bolt|100|AcDbText|"));
const std::string kTable =
    "0|ACAD_TABLE|8|0|100|AcDbEntity|100|AcDbBlockReference|2|*T1|10|-12|20|4|30|0|41|1|42|1|43|1|50|0|100|AcDbTable|"
    "11|1|21|0|31|0|90|0|91|2|92|2|93|0|94|0|95|0|96|0|141|2|141|2|142|4|142|4|"
    "171|1|172|0|173|0|174|0|175|2|176|1|177|0|178|0|145|0|1|Title|"
    "171|1|172|0|173|1|174|0|175|1|176|1|177|0|178|0|145|0|1||"
    "171|1|172|0|173|0|174|0|175|1|176|1|177|0|178|0|145|0|1|Bolt|"
    "171|1|172|0|173|0|174|0|175|1|176|1|177|0|178|0|145|0|1|Nut|";

/// An image of a bitmap beside the drawing, placed turned and stretched, and its definition.
std::string withImage(std::string dxf)
{
    const std::string image = groups(
        "0|IMAGE|5|B0|8|0|100|AcDbEntity|100|AcDbRasterImage|90|0|10|12|20|-6|30|0|11|1.5|21|0.5|31|0|12|-0.25|22|0.75|"
        "32|0|13|4|23|4|340|A0|70|7|280|0|281|50|282|50|283|0|71|1|91|2|14|-0.5|24|-0.5|14|3.5|24|3.5");
    const std::string definition =
        "0|SECTION|2|OBJECTS|0|IMAGEDEF|5|A0|100|AcDbRasterImageDef|1|squares.bmp|10|4|20|4|11|1|21|1|280|1|0|ENDSEC|";
    std::string text = image + definition;
    std::replace(text.begin(), text.end(), '|', '\n');
    const std::size_t entitiesEnd = dxf.rfind("0\nENDSEC\n");
    dxf.insert(entitiesEnd + std::string_view("0\nENDSEC\n").size(), text.substr(text.find("0\nSECTION")));
    dxf.insert(entitiesEnd, text.substr(0, text.find("0\nSECTION")));
    return dxf;
}

/// A bitmap of four by four pixels in four colours, as a BMP file.
std::string squaresBitmap()
{
    constexpr int kSide = 4, kRowBytes = kSide * 3, kHeaderBytes = 54;
    std::string file(kHeaderBytes + kSide * kRowBytes, '\0');
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(10, kHeaderBytes, 4);
    put(14, 40, 4);
    put(18, kSide, 4);
    put(22, kSide, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    const std::uint32_t colors[] = {0xFF0000, 0x00C000, 0x0000FF, 0xE0A000};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            put(kHeaderBytes + y * kRowBytes + x * 3, colors[(y / 2) * 2 + x / 2], 3);
    }
    return file;
}

struct TwinDrawing {
    const char* name;
    std::string text;
    /// Whether entities scale their own dashes, which records of R12 have no room for.
    bool scalesOwnDashes = false;
};

std::vector<TwinDrawing> twinDrawings()
{
    return {
        {"every kind in the model", dxfFile("", kEveryKind, kTables)},
        {"every kind in references mirrored, turned, stretched and pointing down",
         dxfFile(block("K", kEveryKind),
                 insert("K", Placement{.xScale = -1}) + insert("K", Placement{.x = 40, .rotation = 30}) +
                     insert("K", Placement{.x = 80, .xScale = 2, .yScale = -0.5, .rotation = 120}) +
                     insert("K", Placement{.x = 40, .y = 40, .rotation = 30}) + "210|0|220|0|230|-1|",
                 kTables)},
        {"a multileader, a multiline and a table", dxfFile(kTableBlock, kMultileader + kMultiline + kTable, kTables)},
        {"an image", withImage(dxfFile("", entity("LINE", "100|AcDbLine|10|10|20|-8|30|0|11|20|21|2|31|0|"), kTables))},
        {"attributes, layers and extended data",
         dxfFile(kAttributedBlock,
                 attributedInsert(0, 1, 0) + attributedInsert(10, -1, 30) +
                     entity("LINE", "8|RED|100|AcDbLine|10|0|20|5|30|0|11|20|21|5|31|0|"),
                 kTables)},
    };
}

/// The twin drawings and those of the families that a save's conversion changes most.
std::vector<TwinDrawing> everyFamily();

/// The pixels of a picture, each as blue, green and red.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const Pixels&) const = default;
};

Pixels modelPixels(PvDbDatabase& drawing)
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    const PvSmartPtr<PvGiRasterImage> image = renderCurrentLayout(drawing, options);
    Pixels pixels{int(image->widthInPixels()), int(image->heightInPixels()), {}};
    std::vector<std::uint8_t> row(image->scanLineBytes());
    for (int y = 0; y < pixels.height; ++y) {
        image->copyScanLines(row, std::uint32_t(y), 1);
        pixels.bytes.insert(pixels.bytes.end(), row.begin(), row.begin() + 3 * pixels.width);
    }
    return pixels;
}

/// A folder that holds the image that the twin drawings show, beside the drawings that a test writes there, and the
/// host that reads them.
class FiledTwins : public testing::Test
{
protected:
    FiledTwins() { folder.write("squares.bmp", squaresBitmap()); }

    /// Calls `check` with the drawing of the file read anew and converted for a save in each version of either format.
    void forEachSaveConversion(const std::filesystem::path& file, const std::function<void(PvDbDatabase&)>& check)
    {
        for (const bool toDxf : {false, true}) {
            for (const DwgVersion version : toDxf ? std::span<const DwgVersion>(kDxfRecordVersions)
                                                  : std::span<const DwgVersion>(kDwgObjectVersions)) {
                SCOPED_TRACE(testing::Message() << (toDxf ? "DXF " : "DWG ") << static_cast<int>(version));
                const PvDbDatabasePtr drawing = readDrawing(host, file);
                pvDbConvertForSave(*drawing, version, toDxf);
                check(*drawing);
            }
        }
    }

    const TemporaryFolder folder;
    ApplicationHost host;
};

} // namespace

/// Each entity and table record as its record of every version: the picture stays the same pixel for pixel where the
/// version holds every colour, and as DXF files before R2004 lose a transparency and a true colour for its nearest
/// index, the same in its ink.
TEST_F(FiledTwins, EveryKindDrawsAsItDidThroughTheRecordsOfEachVersion)
{
    for (const auto& [name, text, scalesOwnDashes] : everyFamily()) {
        const std::filesystem::path file = folder.write("drawing.dxf", text);
        const PvDbDatabasePtr read = readDrawing(host, file);
        const Pixels pixels = modelPixels(*read);
        const PictureInk ink = modelPicture(*read, kPictureSide);
        const auto expectAlike = [&](PvDbDatabase& drawing, bool keepsColours) {
            if (keepsColours) {
                EXPECT_TRUE(modelPixels(drawing) == pixels);
                return;
            }
            const PictureInk refiled = modelPicture(drawing, kPictureSide);
            ASSERT_EQ(refiled.width, ink.width);
            ASSERT_EQ(refiled.height, ink.height);
            EXPECT_EQ(refiled.likeness(ink), 1.0);
        };
        for (const DwgVersion version : kDwgObjectVersions) {
            SCOPED_TRACE(testing::Message() << name << " in DWG " << static_cast<int>(version));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refileObjectsThroughDwg(*drawing, version, [](const PvDbObject& object) {
                return pvCast<PvDbSymbolTableRecord>(&object) != nullptr;
            });
            refileThroughDwg(*drawing, version);
            expectAlike(*drawing, true);
        }
        for (const DwgVersion version : kDxfRecordVersions) {
            if (scalesOwnDashes && version == DwgVersion::R12)
                continue;
            SCOPED_TRACE(testing::Message() << name << " in DXF " << static_cast<int>(version));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refileObjectsThroughDxf(*drawing, version, [](const PvDbObject& object) {
                return pvCast<PvDbSymbolTableRecord>(&object) != nullptr;
            });
            refileThroughDxf(*drawing, version);
            expectAlike(*drawing, version >= DwgVersion::R2004);
        }
    }
}

namespace {

/// The sheet of every kind: its own viewport, two that look at the model, one of them turned, and entities of its
/// own.
std::string sheetOfEveryKind()
{
    std::string dxf = dxfFile("",
                              kEveryKind + sheetViewport(1, 120, 300, 120, 75, 0) + sheetViewport(2, 60, 100, 0, 0, 0) +
                                  sheetViewport(3, 180, 100, 2, 2, 30) +
                                  entity("CIRCLE", "67|1|62|5|100|AcDbCircle|10|120|20|60|30|0|40|10|") +
                                  entity("TEXT", "67|1|100|AcDbText|10|100|20|5|30|0|40|4|1|Sheet|100|AcDbText|"),
                              kTables);
    dxf.insert(dxf.find("0\nENDSEC\n"), "9\n$TILEMODE\n70\n0\n");
    return dxf;
}

PvSmartPtr<PvGiRasterImage> sheetPicture(PvDbDatabase& drawing)
{
    return firstSheetPicture(drawing, kPictureSide, u"WinBitmap.pvd");
}

} // namespace

/// A sheet of viewports, one of them turned, and of entities of its own draws as it did through the records of every
/// version, its viewports' views kept in extended data where the version has no room for them.
TEST_F(FiledTwins, ASheetOfViewportsDrawsAsItDidThroughTheRecordsOfEachVersion)
{
    const std::filesystem::path file = folder.write("sheet.dxf", sheetOfEveryKind());
    const PvSmartPtr<PvGiRasterImage> read = sheetPicture(*readDrawing(host, file));
    const PictureInk ink = PictureInk::of(*read);
    ASSERT_NE(std::ranges::count(ink.pixels, true), 0);
    const auto expectAlike = [&](PvDbDatabase& drawing) {
        const PictureInk refiled = PictureInk::of(*sheetPicture(drawing));
        ASSERT_EQ(refiled.width, ink.width);
        ASSERT_EQ(refiled.height, ink.height);
        EXPECT_EQ(refiled.likeness(ink), 1.0);
    };
    for (const DwgVersion version : kDwgObjectVersions) {
        SCOPED_TRACE(testing::Message() << "DWG " << static_cast<int>(version));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        refileThroughDwg(*drawing, version);
        expectAlike(*drawing);
    }
    for (const DwgVersion version : kDxfRecordVersions) {
        SCOPED_TRACE(testing::Message() << "DXF " << static_cast<int>(version));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        refileThroughDxf(*drawing, version);
        expectAlike(*drawing);
    }
}

namespace {

/// The groups of a record that a version has no room for, and the first version whose files of either format
/// hold them.
struct HeldFrom {
    int code;
    DwgVersion version;
};
constexpr HeldFrom kHeldFrom[] = {
    {370, DwgVersion::R2000}, // lineweight
    {390, DwgVersion::R2000}, // plot style
    {48, DwgVersion::R13},    // linetype scale
    {420, DwgVersion::R2004}, // true colour
    {430, DwgVersion::R2004}, // colour name
    {440, DwgVersion::R2004}, // transparency
    {347, DwgVersion::R2007}, // material
    {284, DwgVersion::R2007}, // shadows
    {348, DwgVersion::R2010}, // visual style
};

/// The groups of gradient fills, which came with R2004.
bool isGradientGroup(int code)
{
    return (code >= 450 && code <= 470) || code == 63 || code == 421;
}

/// Whether the groups of that code count the vertices, faces or attributes that follow an owner's DXF record.
bool isCountOfFollowers(const PvDbEntity& entity, int code)
{
    constexpr int kHasFollowers = 66, kVertexCount = 71, kFaceCount = 72;
    return code == kHasFollowers || (pvCast<PvDbPolyFaceMesh>(&entity) && (code == kVertexCount || code == kFaceCount));
}

/// Whether the version of the format has room for the group of that code in a record of the entity: a polygon's DXF
/// records before R2004 have no fill colour, though its DWG records do.
bool versionHolds(const PvDbEntity& entity, int code, PvDbFileType format, DwgVersion version)
{
    constexpr int kFillColor = 63;
    for (const HeldFrom& held : kHeldFrom) {
        if (held.code == code)
            return version >= held.version;
    }
    if (pvCast<PvDbMPolygon>(&entity) && code == kFillColor && format == PvDbFileType::Dxf)
        return version >= DwgVersion::R2004;
    return !(pvCast<PvDbHatch>(&entity) && isGradientGroup(code)) || version >= DwgVersion::R2004;
}

/// Whether a record of the format and version gives the entity a group of that code that it did not have: R13 and
/// R14 DWG records of a leader give its dimension line the colour that ByBlock stands for there.
bool recordGives(const PvDbEntity& entity, int code, PvDbFileType format, DwgVersion version)
{
    constexpr int kDimensionLineColor = 77;
    return pvCast<PvDbLeader>(&entity) && code == kDimensionLineColor && format == PvDbFileType::Dwg &&
           version <= DwgVersion::R14;
}

/// The object's groups, sorted, without its handle and owner, in which a copy always differs.
std::multiset<std::string> groupsOf(const PvDbObject& object)
{
    PvBagFiler filer(object.database());
    object.PvDbObject::dxfOut(filer);
    const std::string handle = "5=" + object.handle().toString().toUtf8();
    std::multiset<std::string> groups;
    for (std::string& group : groupsIn(filer.head())) {
        if (group != handle && !group.starts_with("330="))
            groups.insert(std::move(group));
    }
    return groups;
}

int codeOf(const std::string& group)
{
    return std::stoi(group.substr(0, group.find('=')));
}

/// What the copy lacks of the original that the version could hold, and what it has that the original has not, but for
/// groups that the version has no room for, which the copy takes as their defaults; `alone` where the copy has read its
/// own record without those that follow it.
std::string differences(const PvDbEntity& original, const PvDbObject& copy, PvDbFileType format, DwgVersion version,
                        bool alone)
{
    const std::multiset<std::string> before = groupsOf(original), after = groupsOf(copy);
    std::vector<std::string> lost, gained;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(gained));
    std::erase_if(lost, [&](const std::string& group) {
        const int code = codeOf(group);
        return !versionHolds(original, code, format, version) || (alone && isCountOfFollowers(original, code));
    });
    std::erase_if(gained, [&](const std::string& group) {
        const int code = codeOf(group);
        return (alone && isCountOfFollowers(original, code)) || recordGives(original, code, format, version) ||
               !versionHolds(original, code, format, version);
    });
    std::string text;
    for (const std::string& group : lost)
        text += " -" + group;
    for (const std::string& group : gained)
        text += " +" + group;
    return text;
}

} // namespace

/// Each entity written as its record of every version of either format, and read into a new entity of its kind:
/// that one has all that the version has room for, and nothing else. An owner of vertices or attributes counts them
/// as the records that follow its DXF record come in, so that its DXF record alone does not give those counts.
TEST_F(FiledTwins, EachEntityKeepsWhatItsRecordOfEachVersionHasRoomFor)
{
    for (const auto& [name, text, scalesOwnDashes] : everyFamily()) {
        const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", text));
        const auto copyOf = [&](const PvDbEntity& original) {
            const PvDbObjectPtr copy = pvCast<PvDbObject>(original.rxClass()->create());
            drawing->addPvDbObject(copy.get());
            return copy;
        };
        forEachEntity(*drawing, [&](PvDbEntity& original) {
            const std::string kind = PvString(original.rxClass()->name()).toUtf8();
            for (const DwgVersion version : kDwgObjectVersions) {
                SCOPED_TRACE(testing::Message() << name << ": " << kind << " in DWG " << static_cast<int>(version));
                PvBinaryData bytes;
                PvDwgStream stream;
                stream.setDatabase(drawing.get());
                stream.setVersion(version);
                stream.attachForWriting(bytes);
                original.dwgOut(stream);
                const std::uint64_t end = stream.tell();
                stream.seek(0);
                const PvDbObjectPtr copy = copyOf(original);
                copy->dwgIn(stream);
                EXPECT_EQ(stream.tell(), end);
                EXPECT_EQ(differences(original, *copy, PvDbFileType::Dwg, version, false), "");
            }
            for (const DwgVersion version : kDxfRecordVersions) {
                if (!hasDxfRecordIn(original, version))
                    continue;
                SCOPED_TRACE(testing::Message() << name << ": " << kind << " in DXF " << static_cast<int>(version));
                const PvDbObjectPtr copy = copyOf(original);
                readDxfRecord(*copy, dxfRecordOf(original, version), version);
                EXPECT_EQ(differences(original, *copy, PvDbFileType::Dxf, version, true), "");
            }
        });
    }
}

namespace {

/// A rotated dimension with a block of its own, its text where its file placed it, away from where its style would
/// put it, and its style, which lists the dimension among its reactors, as files do, and has a jog angle of its own,
/// which older files keep in its extended data.
std::string placedDimension()
{
    // Group 70: the block is the dimension's alone; without the bit of a placed text, a block built anew would take
    // the text to where the style puts it.
    constexpr int kOwnBlock = 32;
    const Dimension dimension{.definition = {10, -3},
                              .textAt = {5, 6},
                              .kind = kOwnBlock,
                              .groups = "100|AcDbAlignedDimension|" + dimensionPoint(13, 0, 0) +
                                        dimensionPoint(14, 10, 0) + "50|0|100|AcDbRotatedDimension|",
                              .blockName = "*D1"};
    std::string record = dimension();
    // Its handle, which the style's reactors name.
    record.insert(record.find("|8|"), "|5|D1");
    const std::string style = "0|TABLE|2|DIMSTYLE|70|1|0|DIMSTYLE|105|D0|102|{ACAD_REACTORS|330|D1|102|}|"
                              "100|AcDbSymbolTableRecord|100|AcDbDimStyleTableRecord|2|Standard|70|0|50|30|0|ENDTAB|";
    return dxfFile(block("*D1", entity("LINE", "100|AcDbLine|10|0|20|-3|30|0|11|10|21|-3|31|0|")), record, style);
}

} // namespace

/// A save's conversion for any version of either format puts into the dimension's style what that version keeps of
/// it; the dimension, which follows its style, keeps its block and its text where its file placed them.
TEST_F(FiledTwins, ASaveForEachVersionLeavesADimensionAsItsFileDrewIt)
{
    const std::filesystem::path file = folder.write("dimension.dxf", placedDimension());
    struct Placed {
        PvGePoint3d textAt;
        PvDbHandle block;
    };
    const auto placedIn = [](PvDbDatabase& drawing) {
        std::optional<Placed> placed;
        forEachEntity(drawing, [&](PvDbEntity& each) {
            if (const auto* dimension = pvCast<PvDbDimension>(&each))
                placed = Placed{dimension->textPosition(), dimension->dimBlockId().getHandle()};
        });
        return placed;
    };
    const std::optional<Placed> read = placedIn(*readDrawing(host, file));
    ASSERT_TRUE(read);
    ASSERT_FALSE(read->block.isNull());
    forEachSaveConversion(file, [&](PvDbDatabase& drawing) {
        const std::optional<Placed> saved = placedIn(drawing);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->textAt, read->textAt);
        EXPECT_EQ(saved->block, read->block);
    });
}

/// A save's conversion for any version of either format fills what the version keeps of a table, or puts a reference
/// to its block in its place; either way the table's block keeps the entities that its file gave it.
TEST_F(FiledTwins, ASaveForEachVersionLeavesATableWithTheBlockOfItsFile)
{
    std::string table = kTable;
    // Its handle, by which the test finds it, or what stands in its place, after the save.
    table.insert(table.find("|8|"), "|5|E1");
    const std::filesystem::path file = folder.write("table.dxf", dxfFile(kTableBlock, table, kTables));
    const auto blockOf = [](PvDbDatabase& drawing) {
        PvDbObjectId id;
        const PvDbHandle tableHandle(0xE1);
        forEachEntity(drawing, [&](PvDbEntity& each) {
            if (const auto* reference = pvCast<PvDbBlockReference>(&each); reference && each.handle() == tableHandle)
                id = reference->blockTableRecord();
        });
        std::vector<PvDbHandle> entities;
        if (const auto block = id.openObject<PvDbBlockTableRecord>()) {
            for (const PvSmartPtr<PvDbEntity>& entity : block->entities())
                entities.push_back(entity->handle());
        }
        return std::pair(id.getHandle(), entities);
    };
    const auto read = blockOf(*readDrawing(host, file));
    ASSERT_FALSE(read.first.isNull());
    ASSERT_FALSE(read.second.empty());
    forEachSaveConversion(file, [&](PvDbDatabase& drawing) { EXPECT_EQ(blockOf(drawing), read); });
}

/// R13 files have no multileaders: a save's conversion for them puts in a multileader's place what it explodes into,
/// its text among them, and the model draws as it did.
TEST_F(FiledTwins, ASaveForR13ReplacesAMultileaderByWhatDrawsTheSame)
{
    const std::filesystem::path file = folder.write("multileader.dxf", dxfFile("", kMultileader, kTables));
    const Pixels pixels = modelPixels(*readDrawing(host, file));
    for (const bool toDxf : {false, true}) {
        SCOPED_TRACE(toDxf ? "DXF" : "DWG");
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        pvDbConvertForSave(*drawing, DwgVersion::R13, toDxf);
        bool hasMultileader = false;
        forEachEntity(*drawing, [&](PvDbEntity& each) { hasMultileader |= pvCast<PvDbMLeader>(&each) != nullptr; });
        EXPECT_FALSE(hasMultileader);
        EXPECT_TRUE(modelPixels(*drawing) == pixels);
    }
}

/// R12 files have no tolerances: a save's conversion for them puts in a tolerance's place the lines of its frame and
/// the texts in it, each in a style with the fonts that it was drawn in, and the model draws as it did.
TEST_F(FiledTwins, ASaveForR12ReplacesAToleranceByItsFrameAndItsTexts)
{
    const std::string tolerance =
        entity("TOLERANCE", "100|AcDbFcf|3|Standard|10|4|20|9|30|0|1|{\\Fgdt;j}%%v0.1%%v%%vA|11|1|21|0|31|0|");
    const std::filesystem::path file = folder.write("tolerance.dxf", dxfFile("", tolerance, kTables));
    const Pixels pixels = modelPixels(*readDrawing(host, file));
    for (const bool toDxf : {false, true}) {
        SCOPED_TRACE(toDxf ? "DXF" : "DWG");
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        pvDbConvertForSave(*drawing, DwgVersion::R12, toDxf);
        int tolerances = 0, texts = 0;
        forEachEntity(*drawing, [&](PvDbEntity& each) {
            tolerances += pvCast<PvDbFcf>(&each) != nullptr;
            texts += pvCast<PvDbText>(&each) != nullptr;
        });
        EXPECT_EQ(tolerances, 0);
        EXPECT_GE(texts, 3);
        EXPECT_TRUE(modelPixels(*drawing) == pixels);
    }
}

/// Versions before 2010 have no text attached above or below a multileader's landing: a save for them attaches it at
/// the side and keeps the attachment in a round-trip record, from which a load brings the multileader back to draw
/// as it did.
TEST_F(FiledTwins, AVerticallyAttachedMultileaderDrawsAsItDidThroughASaveForEachVersionBefore2010)
{
    std::string multileader = kMultileader;
    // The root's attachment is vertical, and the text is attached at the middle of its top and bottom edges.
    multileader.insert(multileader.find("303|}|"), "271|1|");
    multileader.insert(multileader.find("301|}|"), "272|9|273|9|");
    const std::filesystem::path file = folder.write("multileader.dxf", dxfFile("", multileader, kTables));
    const Pixels pixels = modelPixels(*readDrawing(host, file));
    for (const bool toDxf : {false, true}) {
        for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2004, DwgVersion::R2007}) {
            SCOPED_TRACE(testing::Message() << (toDxf ? "DXF " : "DWG ") << static_cast<int>(version));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            pvDbConvertForSave(*drawing, version, toDxf);
            finishLoadOfWhatWasSaved(*drawing, toDxf);
            EXPECT_TRUE(modelPixels(*drawing) == pixels);
        }
    }
}

namespace {

/// Text styles that narrow, slant and mirror and that fix the height, and a dashed linetype.
const std::string kStyledTables =
    kTables +
    "0|TABLE|2|STYLE|70|3|0|STYLE|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|NARROW|70|0|40|0|41|0.6|"
    "50|0|71|0|42|1|3|txt|4||0|STYLE|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|SLANTED|70|0|40|0|41|1|"
    "50|20|71|2|42|1|3|txt|4||0|STYLE|100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|FIXED|70|0|40|1.2|41|1|"
    "50|0|71|4|42|1|3|txt|4||0|ENDTAB|"
    "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|2|DASHED|70|0|3|Dashes|72|65|"
    "73|2|40|0.75|49|0.5|74|0|49|-0.25|74|0|0|ENDTAB|";

/// Texts of those styles, one fitted, a multiline text that changes its width, slant, underline, font and colour as it
/// goes and stacks a fraction, and dashed lines scaled and weighted.
const std::string kStyledTexts =
    entity("TEXT", "100|AcDbText|10|-9|20|8|30|0|40|1|1|Narrow|7|NARROW|100|AcDbText|") +
    entity("TEXT", "100|AcDbText|10|-9|20|5|30|0|40|1|1|Slanted|7|SLANTED|51|20|71|2|100|AcDbText|") +
    entity("TEXT", "100|AcDbText|10|-9|20|2|30|0|40|0|1|Fixed|7|FIXED|71|4|100|AcDbText|") +
    entity("TEXT", "100|AcDbText|10|-9|20|0|30|0|40|1|1|Fit|41|0.8|72|5|11|-1|21|0|31|0|100|AcDbText|") +
    entity("MTEXT", "100|AcDbMText|10|0|20|8|30|0|40|0.8|41|9|71|1|7|SLANTED|"
                    "1|\\W2;Wide\\W1;\\Q15;Slant\\Q0;\\P\\LUnder\\l \\S1/2; \\fSimplex;Simplex\\PRed \\C1;red|50|10|") +
    entity("LINE", "6|DASHED|48|0.5|370|60|100|AcDbLine|10|-9|20|-2|30|0|11|9|21|-2|31|0|") +
    entity("CIRCLE", "6|DASHED|48|2|100|AcDbCircle|10|4|20|-6|30|0|40|3|") +
    entity("LWPOLYLINE", "6|DASHED|100|AcDbPolyline|90|3|70|128|43|0|10|-9|20|-9|10|-5|20|-5|42|-1|10|-1|20|-9|");

/// A mesh of faces and a grid of vertices.
std::string meshes()
{
    std::string grid = "0|POLYLINE|8|0|100|AcDbEntity|100|AcDbPolygonMesh|66|1|10|0|20|0|30|0|70|16|71|3|72|2|";
    for (const auto& [x, y] : {std::pair(0, 0), {0, 3}, {3, 0}, {3, 3}, {6, 0}, {6, 3}})
        grid += vertex("AcDbPolygonMeshVertex", x, y, 64);
    grid += "0|SEQEND|8|0|";
    const std::string subdivided = "0|MESH|8|0|100|AcDbEntity|100|AcDbSubDMesh|71|2|72|0|91|0|92|4|10|-8|20|-8|30|0|"
                                   "10|-2|20|-8|30|0|10|-2|20|-2|30|1|10|-8|20|-2|30|0|93|5|90|4|90|0|90|1|90|2|90|3|"
                                   "94|0|95|0|90|0|";
    return grid + subdivided;
}

/// The attributed block in arrays of references, in a block that a reference mirrors and another turns.
std::string arrayedReferences()
{
    const std::string array =
        groups("0|INSERT|8|RED|100|AcDbEntity|100|AcDbMInsertBlock|66|1|2|A|10|0|20|0|30|0|41|1|42|1|43|1|50|15|70|3|"
               "71|2|44|7|45|6|0|ATTRIB|8|0|100|AcDbEntity|100|AcDbText|10|0|20|-1|30|0|40|0.6|1|arrayed|50|15|"
               "100|AcDbAttribute|2|TAG|70|0|0|SEQEND|8|0");
    return dxfFile(kAttributedBlock + block("ARRAY", array),
                   insert("ARRAY", Placement{.xScale = -1}) + insert("ARRAY", Placement{.x = 30, .rotation = 90}),
                   kTables);
}

/// Texts along an arc and reactive texts, a polygon of loops, a helix and a shape-less block of 3D faces.
const std::string kDraftingKinds =
    entity("ARCALIGNEDTEXT", "100|AcDbArcAlignedText|1|ARC TEXT|2||3||7|STANDARD|10|0|20|0|30|0|40|6|41|1|42|1|43|0.25|"
                             "44|0.5|45|0.25|46|0.5|50|20|51|160|70|0|71|1|72|4|73|1|74|0|75|0|76|1|77|0|78|0|79|0|"
                             "90|256|210|0|220|0|230|1|280|0|") +
    entity("RTEXT", "100|RText|10|-9|20|-9|30|0|50|15|40|1.5|7|STANDARD|70|1|1|$(+,1,2) and $(upper,abc)|") +
    entity("MPOLYGON", "62|1|100|AcDbMPolygon|70|1|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|71|1|91|2|92|2|73|0|72|0|"
                       "93|4|10|2|20|-8|10|8|20|-8|10|8|20|-2|10|2|20|-2|92|2|73|0|72|0|93|4|10|4|20|-6|10|6|20|-6|"
                       "10|6|20|-4|10|4|20|-4|76|1|63|3|11|0|21|0|99|0|") +
    entity("HELIX", "100|AcDbSpline|70|8|71|3|72|8|73|4|74|0|40|0|40|0|40|0|40|0|40|1|40|1|40|1|40|1|10|-8|20|2|30|0|"
                    "10|-6|20|6|30|1|10|-4|20|2|30|2|10|-2|20|6|30|3|100|AcDbHelix|90|29|91|63|10|-5|20|4|30|0|"
                    "11|-8|21|2|31|0|12|0|22|0|32|1|40|3|41|2|42|1.5|290|1|280|0|");

std::vector<TwinDrawing> everyFamily()
{
    std::vector<TwinDrawing> drawings = twinDrawings();
    drawings.push_back({"styled texts, dashes and lineweights", dxfFile("", kStyledTexts, kStyledTables), true});
    drawings.push_back({"meshes", dxfFile("", meshes(), kTables)});
    drawings.push_back({"arrayed references", arrayedReferences()});
    drawings.push_back({"drafting kinds", dxfFile("", kDraftingKinds, kTables)});
    drawings.push_back({"drafting kinds in references",
                        dxfFile(block("D", kDraftingKinds),
                                insert("D", Placement{.xScale = -1, .rotation = 30}) +
                                    insert("D", Placement{.x = 40, .xScale = 0.5, .yScale = 0.5, .rotation = 200}),
                                kTables)});
    return drawings;
}

} // namespace

/// Each drawing converted for a save in every version after R12 of either format, filed as the records of that version
/// and loaded back: the picture stays the same pixel for pixel from R2004 on, and before it, where a transparency, a
/// true colour and a gradient have no room, the same in its ink.
TEST_F(FiledTwins, EveryKindDrawsAsItDidThroughASaveForEachVersion)
{
    const std::vector<TwinDrawing> drawings = everyFamily();
    for (const auto& [name, text, scalesOwnDashes] : drawings) {
        const std::filesystem::path file = folder.write("drawing.dxf", text);
        const PvDbDatabasePtr read = readDrawing(host, file);
        const Pixels pixels = modelPixels(*read);
        const PictureInk ink = modelPicture(*read, kPictureSide);
        for (const bool toDxf : {false, true}) {
            for (const DwgVersion version : kDwgObjectVersions) {
                SCOPED_TRACE(testing::Message() << name << " in " << (toDxf ? "DXF " : "DWG ") << int(version));
                const PvDbDatabasePtr drawing = readDrawing(host, file);
                pvDbConvertForSave(*drawing, version, toDxf);
                if (toDxf)
                    refileThroughDxf(*drawing, version);
                else
                    refileThroughDwg(*drawing, version);
                finishLoadOfWhatWasSaved(*drawing, toDxf);
                if (version >= DwgVersion::R2004) {
                    EXPECT_TRUE(modelPixels(*drawing) == pixels);
                    continue;
                }
                const PictureInk saved = modelPicture(*drawing, kPictureSide);
                ASSERT_EQ(saved.width, ink.width);
                ASSERT_EQ(saved.height, ink.height);
                EXPECT_EQ(saved.likeness(ink), 1.0);
            }
        }
    }
}
