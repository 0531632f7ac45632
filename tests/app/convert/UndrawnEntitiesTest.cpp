// Entities that lack what they are drawn from, a definition, a style, a vertex, graphics or a model: each draws what it
// can, which is often nothing, and the log names it once as an object that could not be drawn, with the reason, however
// often a block draws it; from DXF as it is read and through the records of every version of DWG that keeps what it
// lacks.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 200;

/// The entity's own handle, which the log names.
constexpr const char* kHandle = "30";

std::string entity(const std::string& kind, const std::string& groups)
{
    return "0|" + kind + "|5|" + kHandle + "|8|0|100|AcDbEntity|" + groups;
}

std::string line(double x0, double y0, double x1, double y1)
{
    return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, x0, 20, y0, 30, 0, 11, x1, 21, y1, 31, 0);
}

/// An image of 10 by 10 pixels of one unit each at the origin, whose definition is at a handle where nothing is.
const std::string kImageWithoutDefinition =
    entity("IMAGE", "100|AcDbRasterImage|90|0|10|0|20|0|30|0|11|1|21|0|31|0|12|0|22|1|32|0|13|10|23|10|340|99|70|1|"
                    "280|0|281|50|282|50|283|0|");

std::string underlayWithoutDefinition(const std::string& kind)
{
    return entity(kind, "100|AcDbUnderlayReference|340|99|10|0|20|0|30|0|41|1|42|1|43|1|50|0|280|2|281|100|282|0|");
}

/// A multiline of two elements half a unit either side of its two vertices, (0, 5) and (10, 5), in a style where
/// nothing is.
const std::string kMultilineWithoutStyle =
    entity("MLINE", "100|AcDbMline|2|MISSING|340|99|40|1|70|0|71|1|72|2|73|2|10|0|20|5|30|0|210|0|220|0|230|1|"
                    "11|0|21|5|31|0|12|1|22|0|32|0|13|0|23|1|33|0|74|1|41|0.5|75|0|74|1|41|-0.5|75|0|"
                    "11|10|21|5|31|0|12|1|22|0|32|0|13|0|23|1|33|0|74|1|41|0.5|75|0|74|1|41|-0.5|75|0|");

std::string polyfaceVertex(double x, double y)
{
    return groups("0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDbPolyFaceMeshVertex|10", x, 20, y, "30|0|70|192");
}

/// A polyface mesh of three vertices whose one face names the first two and a ninth.
const std::string kFaceOfAMissingVertex =
    entity("POLYLINE", "100|AcDbPolyFaceMesh|66|1|10|0|20|0|30|0|70|64|71|3|72|1|") + polyfaceVertex(0, 0) +
    polyfaceVertex(3, 0) + polyfaceVertex(0, 3) +
    "0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDbFaceRecord|10|0|20|0|30|0|70|128|71|1|72|2|73|9|0|SEQEND|8|0|";

const std::string kProxyWithoutGraphics =
    entity("ACAD_PROXY_ENTITY", "100|AcDbProxyEntity|90|498|91|500|71|0|95|0|70|0|92|0|93|0|");

/// A model entity of a file that keeps models in its data storage, which holds none for it.
std::string modelNotStored(const std::string& kind, const std::string& ownGroups = {})
{
    return entity(kind, "100|AcDbModelerGeometry|290|0|2|{00000000-0000-0000-0000-000000000000}|" + ownGroups);
}

struct UndrawnCase {
    const char* name;
    std::string entity;
    /// What the picture shows of the entity, drawn by other entities.
    std::string drawnAlike;
    /// What the log says after "Object 30 could not be drawn: ".
    const char* reason;
    /// The file's version, and the first of DWG whose records keep what the entity lacks.
    const char* version = "AC1015";
    DwgVersion firstDwg = DwgVersion::R13;
};

/// The entity in a block that two references place side by side, 20 units apart, above a line.
std::string drawingOf(const std::string& entities, const char* version)
{
    std::string file = dxfFile(block("U", entities),
                               insert("U", Placement{}) + insert("U", Placement{.x = 20}) + line(-5, -5, 35, -5));
    file.replace(file.find("AC1015"), 6, version);
    return file;
}

} // namespace

TEST(UndrawnEntities, AnEntityThatLacksWhatItIsDrawnFromDrawsWhatItCanAndIsNamedOnce)
{
    constexpr const char* kNullId = "Null object Id";
    constexpr const char* kNotStored = "General modeling failure: the data that its file stores hold no model of it";
    const UndrawnCase cases[] = {
        {"an image without its definition", kImageWithoutDefinition, "", kNullId},
        {"a PDF underlay without its definition", underlayWithoutDefinition("PDFUNDERLAY"), "", kNullId},
        {"a DWF underlay without its definition", underlayWithoutDefinition("DWFUNDERLAY"), "", kNullId},
        {"a DGN underlay without its definition", underlayWithoutDefinition("DGNUNDERLAY"), "", kNullId},
        {"a multiline without its style", kMultilineWithoutStyle, "", "MLineStyle is invalid"},
        {"a face of a polyface mesh that names a vertex which the mesh lacks", kFaceOfAMissingVertex, line(0, 0, 3, 0),
         "Invalid Face vertex index"},
        {"a proxy without graphics", kProxyWithoutGraphics, "",
         "its file keeps no graphics of it, and its class AcDbProxyEntity is not known here"},
        {"a region without its model", modelNotStored("REGION"), "", kNotStored, "AC1027", DwgVersion::R2013},
        {"a solid without its model", modelNotStored("3DSOLID", "100|AcDb3dSolid|350|0|"), "", kNotStored, "AC1027",
         DwgVersion::R2013},
        {"a body without its model", modelNotStored("BODY"), "", kNotStored, "AC1027", DwgVersion::R2013},
        {"a surface without its model", modelNotStored("SURFACE", "100|AcDbSurface|71|0|72|0|"), "", kNotStored,
         "AC1027", DwgVersion::R2013},
    };
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const UndrawnCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::filesystem::path file = folder.write("drawing.dxf", drawingOf(test.entity, test.version));
        const std::filesystem::path alike = folder.write("alike.dxf", drawingOf(test.drawnAlike, "AC1015"));
        const PictureInk expected = modelPicture(*readDrawing(host, alike), kPictureSide);
        const auto expectNamedOnce = [&](const std::function<void(PvDbDatabase&)>& refile) {
            RecordingObserver heard;
            host.serve(&heard, {});
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refile(*drawing);
            EXPECT_GE(modelPicture(*drawing, kPictureSide).likeness(expected), 0.99);
            host.serve(nullptr, {});
            EXPECT_THAT(heard.warnings,
                        testing::ElementsAre(std::string("Object ") + kHandle + " could not be drawn: " + test.reason));
        };
        expectNamedOnce([](PvDbDatabase&) {});
        for (const DwgVersion version : kDwgObjectVersions) {
            if (version < test.firstDwg)
                continue;
            SCOPED_TRACE(testing::Message() << "through DWG of version " << static_cast<int>(version));
            expectNamedOnce([&](PvDbDatabase& drawing) { refileThroughDwg(drawing, version); });
        }
    }
}

namespace {

/// The active view, 10 units high, of the square from the origin to (10, 10).
const std::string kViewOfTenCells =
    groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100, "AcDbViewportTableRecord", 2,
           "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 5, 22, 5, 16, 0, 26, 0, 36, 1, 17, 0, 27, 0, 37, 0, 40, 10,
           41, 1, 42, 50, 71, 0, 0, "ENDTAB");

/// A grid of 30,000 by 30,000 copies of the block, one unit apart, more than the view can be drawn from whole.
std::string gridOf(const std::string& entities)
{
    return dxfFile(block("B", entities),
                   "0|INSERT|8|0|100|AcDbEntity|100|AcDbMInsertBlock|2|B|10|0|20|0|30|0|70|30000|71|30000|44|1|45|1|",
                   kViewOfTenCells);
}

} // namespace

/// An entity that draws nothing, as a text without characters, has no extents and reaches nowhere: a grid of its block
/// shows the copies in view, as the grid of the block without it does.
TEST(UndrawnEntities, AGridOfABlockWithATextOfNoCharactersShowsTheCopiesInView)
{
    const std::string diagonal = line(0, 0, 0.5, 0.5);
    const std::string noCharacters = "0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10|0|20|0|30|0|40|0.2|1||100|AcDbText|";
    const TemporaryFolder folder;
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.area = ExportArea::LastSavedView;
    const auto pictureOf = [&](const char* name, const std::string& entities) {
        const RecordingObserver heard = convertInto(folder, name, gridOf(entities), options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        EXPECT_THAT(heard.warnings, testing::IsEmpty());
        return LoadedPicture(folder.path() / "out" / (std::filesystem::path(name).stem().string() + "-Model.bmp"));
    };
    const LoadedPicture expected = pictureOf("lines.dxf", diagonal);
    const LoadedPicture drawn = pictureOf("texts.dxf", diagonal + noCharacters);
    EXPECT_GE(shareOfInkNear(drawn, expected, false), 0.99);
    EXPECT_GE(shareOfInkNear(expected, drawn, false), 0.99);
}

/// A reactive text whose file cannot be shown shows that it cannot open it, and the log says once why, however often a
/// block draws it.
TEST(UndrawnEntities, AReactiveTextWhoseFileCannotBeShownIsToldOfOnce)
{
    using testing::ElementsAre;
    using testing::HasSubstr;
    using testing::IsEmpty;
    const std::string text = groups(0, "RTEXT", 8, 0, 100, "AcDbEntity", 100, "RText", 10, 0, 20, 0, 30, 0, 40, 1, 7,
                                    "STANDARD", 70, 0, 1, "notes.txt");
    const std::string drawing = dxfFile(block("R", text), insert("R", Placement{}) + insert("R", Placement{.y = 3}));
    const struct {
        const char* name;
        /// The bytes of "notes.txt" beside the drawing, if any.
        std::optional<std::string> file;
        testing::Matcher<std::vector<std::string>> warnings;
    } cases[] = {
        {"a file beside the drawing", "first line\r\nsecond line", IsEmpty()},
        {"a file that is not found", std::nullopt, ElementsAre("The text file notes.txt was not found")},
        {"a file larger than a megabyte", std::string((1 << 20) + 1, 'a'),
         ElementsAre(HasSubstr("notes.txt is not a file of at most a megabyte"))},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const TemporaryFolder folder;
        if (test.file)
            folder.write("notes.txt", *test.file);
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        const RecordingObserver heard = convertInto(folder, "drawing.dxf", drawing, options);
        ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        std::vector<std::string> ofTheFile;
        std::ranges::copy_if(heard.warnings, std::back_inserter(ofTheFile),
                             [](const std::string& warning) { return warning.find("notes.txt") != std::string::npos; });
        EXPECT_THAT(ofTheFile, test.warnings);
    }
}
