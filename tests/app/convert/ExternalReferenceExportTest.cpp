#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr int kRedIndex = 1;

/// A text DXF file with a layer "PEN" of the colour, some blocks and some entities.
std::string drawing(const std::string& blocks, const std::string& entities, int penColor = kRedIndex)
{
    return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nPEN\n70\n0\n62\n" +
           std::to_string(penColor) + "\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n" + blocks +
           "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

/// The flags of a block that stands for another drawing, attached or overlaid.
constexpr int kAttached = 4;
constexpr int kOverlay = 4 | 8;

std::string referenceBlock(const std::string& name, const std::string& path, int flags = kAttached)
{
    return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n" + std::to_string(flags) + "\n10\n0\n20\n0\n30\n0\n3\n" + name +
           "\n1\n" + path + "\n0\nENDBLK\n8\n0\n";
}

std::string insertOf(const std::string& name, int x)
{
    return "0\nINSERT\n8\n0\n2\n" + name + "\n10\n" + std::to_string(x) + "\n20\n0\n30\n0\n";
}

/// A disc of radius 10 around (10, 10), drawn as rings so that it covers pixels at any size.
std::string disc()
{
    std::string rings;
    for (int radius = 1; radius <= 10; ++radius)
        rings += "0\nCIRCLE\n8\nPEN\n10\n10\n20\n10\n30\n0\n40\n" + std::to_string(radius) + "\n";
    return rings;
}

/// A host whose own lines are black, and whose references, one beside it and one in a search folder, draw on a
/// layer of their own.
class ExternalReferenceExport : public testing::Test
{
protected:
    void SetUp() override
    {
        folder.write("base/plan.dwg", drawing("", disc()));
        folder.write("library/GRID.DWG", drawing("", disc()));
        const std::string frame = "0\nLINE\n8\n0\n62\n7\n10\n0\n20\n0\n30\n0\n11\n60\n21\n20\n31\n0\n";
        host = folder.write("jobs/main.dxf",
                            drawing(referenceBlock("PLAN", "..\\Base\\PLAN.DWG") +
                                        referenceBlock("GRID", "C:\\jobs\\grid.dwg") +
                                        referenceBlock("GONE", "..\\Base\\gone.dwg"),
                                    frame + insertOf("PLAN", 0) + insertOf("GRID", 40) + insertOf("GONE", 20)));
    }

    LoadedPicture picture(ColorMode mode)
    {
        ConversionOptions options;
        options.size = {300, 100};
        options.format = ImageFormat::Png;
        options.colorMode = mode;
        options.searchFolders = {folder.path() / "library"};
        options.outputFolder = folder.path() / "out";
        std::filesystem::create_directories(options.outputFolder);
        heard = convert({host}, options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return LoadedPicture(options.outputFolder / "main-Model.png");
    }

    TemporaryFolder folder;
    std::filesystem::path host;
    RecordingObserver heard;
};

TEST_F(ExternalReferenceExport, ReferencesDrawInPlaceAndAMissingOneIsNamed)
{
    const LoadedPicture colours = picture(ColorMode::TrueColor);
    // Two discs of 20 units across in a picture 60 units wide: a third of the width each, less the rings' gaps.
    EXPECT_GT(colours.count(kRed, 40), 2 * 500);
    EXPECT_THAT(heard.warnings, testing::ElementsAre(testing::HasSubstr("gone.dwg")));
}

TEST_F(ExternalReferenceExport, InBlackAndWhiteReferencesDrawInInk)
{
    const LoadedPicture ink = picture(ColorMode::BlackAndWhite);
    EXPECT_EQ(ink.count(kRed, 100), 0);
    EXPECT_GT(ink.countGreyInk(), 2 * 500);
}

// The host's record of a reference keeps the base point that its drawing had when the host was saved; the drawing,
// once read, places itself by its own. The picture fits it where it is drawn.
TEST(ExternalReferenceBasePoint, APictureFitsAReferenceWhereItsDrawingsBasePointPlacesIt)
{
    TemporaryFolder folder;
    folder.write("based.dxf",
                 "0\nSECTION\n2\nHEADER\n9\n$INSBASE\n10\n10\n20\n10\n30\n0\n0\nENDSEC\n" + drawing("", disc()));
    const std::filesystem::path host =
        folder.write("host.dxf", drawing(referenceBlock("BASED", "based.dxf"), insertOf("BASED", 0)));
    ConversionOptions options;
    options.size = {100, 100};
    options.format = ImageFormat::Png;
    options.outputFolder = folder.path() / "out";
    std::filesystem::create_directories(options.outputFolder);
    const RecordingObserver heard = convert({host}, options);
    ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);

    // The disc, 20 units across, is the whole drawing: it fills the square picture but for the fit's margin.
    const LoadedPicture picture(options.outputFolder / "host-Model.png");
    const Ink ink = inkOf(picture);
    EXPECT_GE(ink.width(), 0.9 * picture.width());
    EXPECT_GE(ink.height(), 0.9 * picture.height());
}

} // namespace

namespace {

/// Stands for the bar of a reference's record names in groups, which bars separate.
constexpr char kBar = '^';

/// A drawing of R2000 whose spatial filters, if it has any, are in its objects.
std::string drawingWithObjects(const std::string& tables, const std::string& blocks, const std::string& entities,
                               const std::string& objects)
{
    std::string text = "0|SECTION|2|HEADER|9|$ACADVER|1|AC1015|0|ENDSEC|";
    if (!objects.empty())
        text += "0|SECTION|2|CLASSES|0|CLASS|1|SPATIAL_FILTER|2|AcDbSpatialFilter|3|ObjectDBX Classes|90|0|91|1|"
                "280|0|281|0|0|ENDSEC|";
    text += "0|SECTION|2|TABLES|0|TABLE|2|LAYER|70|2|" + tables + "0|ENDTAB|0|ENDSEC|0|SECTION|2|BLOCKS|" + blocks +
            "0|ENDSEC|0|SECTION|2|ENTITIES|" + entities + "0|ENDSEC|";
    if (!objects.empty())
        text += "0|SECTION|2|OBJECTS|0|DICTIONARY|5|A00F|330|0|100|AcDbDictionary|" + objects + "0|ENDSEC|";
    text += "0|EOF|";
    std::replace(text.begin(), text.end(), '|', '\n');
    std::replace(text.begin(), text.end(), kBar, '|');
    return text;
}

std::string layerRecord(const std::string& name, int color, int flags = 0, const std::string& handle = "")
{
    const std::string record = handle.empty() ? groups(0, "LAYER") : groups(0, "LAYER", 5, handle);
    return record + groups(2, name, 70, flags, 62, color, 6, "CONTINUOUS");
}

/// A grid of red lines on WALLS and green ones on DOORS, a blue circle on 0 and a bent red polyline, all in 0..100.
std::string gridOfWallsAndDoors()
{
    std::string entities;
    for (int at = 0; at <= 100; at += 10) {
        entities += groups(0, "LINE", 8, "WALLS", 10, at, 20, 0, 30, 0, 11, at, 21, 100, 31, 0);
        entities += groups(0, "LINE", 8, "DOORS", 10, 0, 20, at, 30, 0, 11, 100, 21, at, 31, 0);
    }
    return entities + groups(0, "CIRCLE", 8, 0, 62, 5, 10, 30, 20, 30, 30, 0, 40, 20) +
           groups(0, "LWPOLYLINE", 8, "WALLS", 90, 3, 70, 0, 10, 0, 20, 0, 10, 50, 20, 80, 10, 100, 20, 0);
}

/// Clips the reference with handle A000 to the outline of its block given by `corners` (two for a rectangle), the
/// planes as given.
std::string clipTo(const std::vector<std::pair<int, int>>& corners, const std::string& planes, bool isInverted)
{
    const std::string identity =
        groups(40, 1, 40, 0, 40, 0, 40, 0, 40, 0, 40, 1, 40, 0, 40, 0, 40, 0, 40, 0, 40, 1, 40, 0);
    std::string outline = groups(70, static_cast<int>(corners.size()));
    for (const auto& [x, y] : corners)
        outline += groups(10, x, 20, y);
    return groups(0, "DICTIONARY", 5, "A001", 330, "A000", 100, "AcDbDictionary", 3, "ACAD_FILTER", 360, "A002") +
           groups(0, "DICTIONARY", 5, "A002", 330, "A001", 100, "AcDbDictionary", 3, "SPATIAL", 360, "A003") +
           groups(0, "SPATIAL_FILTER", 5, "A003", 330, "A002", 100, "AcDbFilter", 100, "AcDbSpatialFilter") + outline +
           groups(210, 0, 220, 0, 230, 1, 11, 0, 21, 0, 31, 0, 71, 1) + planes + identity + identity +
           (isInverted ? groups(280, 1) : "");
}

/// The square from (20, 20) to (60, 60).
std::string squareClip(const std::string& planes, bool isInverted)
{
    return clipTo({{20, 20}, {60, 60}}, planes, isInverted);
}

/// A sheet's own viewport and one that looks at the middle of the grid, freezing the layer of that handle.
std::string viewportsFreezing(const std::string& layer)
{
    // Group 90: on, the UCS icon shown at the origin, an adaptive grid.
    constexpr int kShown = 0x8000 | 0x20 | 0x40 | 0x80000;
    const auto viewport = [&](int number, double width, double height, double lookAt, const std::string& frozen) {
        return groups(0, "VIEWPORT", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbViewport", 10, 148.5, 20, 105, 30, 0, 40,
                      width, 41, height, 68, number, 69, number, 12, 0, 22, 0, 16, 0, 26, 0, 36, 1, 17, lookAt, 27,
                      lookAt, 37, 0, 45, height, 51, 0) +
               frozen + groups(90, kShown);
    };
    return viewport(1, 297, 210, 148.5, "") + viewport(2, 200, 150, 50, groups(341, layer));
}

// A reference draws what a block of the same entities would draw in its place: clipped, turned over, in another
// block, on a sheet, with its layers frozen or coloured by the host, or frozen in one viewport of a sheet (layer 0 of
// its drawing lies on the layer of the reference there). What its drawing overlays draws in neither.
TEST(ExternalReferenceFamily, AReferenceDrawsAsABlockOfItsDrawingWould)
{
    enum class Where { Model, Sheet, InBlock, SheetViewport };
    struct Doors {
        int color = 3, flags = 0;
    };
    struct Case {
        const char* name;
        std::string placement = groups(10, 0, 20, 0, 30, 0);
        std::string clip;                ///< the host's objects
        std::optional<Doors> doors = {}; ///< how the host keeps the layer DOORS of the reference
        Where where = Where::Model;
        std::string frozenInViewport = {}; ///< the handle of the host's layer that the sheet's viewport freezes
    };
    // The handles of the host's records of DOORS and of layer 0.
    const std::string doorsHandle = "D0";
    const std::string zeroHandle = "D1";
    const std::string noPlanes = groups(72, 0, 73, 0);
    const std::vector<std::pair<int, int>> notch = {{10, 10}, {90, 10}, {90, 90}, {50, 40}, {10, 90}};
    constexpr int kFrozen = 1;
    constexpr int kCyan = 4;
    const Case cases[] = {
        {.name = "as it is"},
        {.name = "clipped", .clip = squareClip(noPlanes, false)},
        {.name = "clipped inside out", .clip = squareClip(noPlanes, true)},
        {.name = "clipped by a polygon", .clip = clipTo(notch, noPlanes, false)},
        {.name = "clipped by a polygon inside out", .clip = clipTo(notch, noPlanes, true)},
        {.name = "clipped by planes either side", .clip = squareClip(groups(72, 1, 40, 5, 73, 1, 41, -5), false)},
        {.name = "clipped by a plane in front", .clip = squareClip(groups(72, 1, 40, -5, 73, 0), false)},
        {.name = "turned over and stretched", .placement = groups(10, 0, 20, 0, 30, 0, 41, -1, 42, 0.5, 50, 30)},
        {.name = "in a block", .placement = groups(10, 20, 20, 10, 30, 0, 41, 2, 42, -1), .where = Where::InBlock},
        {.name = "on a sheet", .where = Where::Sheet},
        {.name = "doors frozen by the host", .doors = Doors{.flags = kFrozen}},
        {.name = "doors coloured by the host", .doors = Doors{.color = kCyan}},
        {.name = "doors frozen in a viewport",
         .doors = Doors{},
         .where = Where::SheetViewport,
         .frozenInViewport = doorsHandle},
        {.name = "layer 0 frozen in a viewport",
         .doors = Doors{},
         .where = Where::SheetViewport,
         .frozenInViewport = zeroHandle},
    };
    std::optional<std::pair<int, int>> inkAsItIs;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const std::string ownLayers = layerRecord("WALLS", 1) + layerRecord("DOORS", 3);
        // The grid's drawing attaches one that holds a red diagonal, and both overlay a third, which shows in
        // neither: a block of the same entities holds that diagonal alone.
        const std::string diagonal = groups(0, "LINE", 8, "WALLS", 10, 0, 20, 0, 30, 0, 11, 100, 21, 100, 31, 0);
        const std::string deep = referenceBlock("DEEP", "deep.dwg", kOverlay);
        folder.write(
            "as-reference/deep.dwg",
            drawingWithObjects(ownLayers, "", groups(0, "CIRCLE", 8, "DOORS", 10, 50, 20, 50, 30, 0, 40, 70), ""));
        folder.write("as-reference/middle.dwg", drawingWithObjects(ownLayers, deep, diagonal + insert("DEEP"), ""));
        folder.write("as-reference/grid.dwg",
                     drawingWithObjects(ownLayers, deep + referenceBlock("MIDDLE", "middle.dwg"),
                                        gridOfWallsAndDoors() + insert("DEEP") + insert("MIDDLE"), ""));
        // In a viewport the reference lies on a layer of the host's own, so that freezing layer 0 there leaves it.
        const bool inViewport = test.where == Where::SheetViewport;
        const std::string reference = groups(0, "INSERT", 5, "A000", 102, "{ACAD_XDICTIONARY", 360, "A001", 102, "}") +
                                      (test.where == Where::Sheet ? groups(67, 1) : "") +
                                      groups(8, inViewport ? "HOLDER" : "0", 2, "GRID") + test.placement;
        const auto host = [&](const std::string& way, const std::string& layers, const std::string& gridBlock) {
            std::string blocks = gridBlock;
            std::string entities = groups(0, "LINE", 8, 0, 62, 7, 10, -60, 20, -60, 30, 0, 11, 160, 21, 160, 31, 0);
            if (test.where == Where::InBlock) {
                blocks += block("OUTER", reference);
                entities += insert("OUTER");
            } else {
                entities += reference;
            }
            if (inViewport)
                entities += viewportsFreezing(test.frozenInViewport);
            const std::string sheetLayers =
                inViewport ? layerRecord("0", 7, 0, zeroHandle) + layerRecord("HOLDER", 7) : "";
            return folder.write(way + "/host.dxf",
                                drawingWithObjects(sheetLayers + layers, blocks, entities, test.clip));
        };
        const auto doorsNamed = [&](const std::string& name) {
            return layerRecord(name, test.doors->color, test.doors->flags, doorsHandle);
        };
        const std::filesystem::path asReference =
            host("as-reference", test.doors ? doorsNamed(std::string("GRID") + kBar + "DOORS") : "",
                 referenceBlock("GRID", "grid.dwg"));
        const std::filesystem::path asBlock =
            host("as-block", layerRecord("WALLS", 1) + (test.doors ? doorsNamed("DOORS") : layerRecord("DOORS", 3)),
                 block("GRID", gridOfWallsAndDoors() + diagonal));

        ConversionOptions options;
        options.size = {200, 200};
        options.format = ImageFormat::Png;
        options.layouts =
            test.where == Where::Sheet || inViewport ? LayoutChoice::PaperSpace : LayoutChoice::ModelSpace;
        const auto pictureOf = [&](const std::filesystem::path& file) {
            options.outputFolder = file.parent_path() / "out";
            std::filesystem::create_directories(options.outputFolder);
            const RecordingObserver heard = convert({file}, options);
            EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
            EXPECT_TRUE(heard.warnings.empty()) << testing::PrintToString(heard.warnings);
            return std::filesystem::directory_iterator(options.outputFolder)->path();
        };
        const LoadedPicture ofReference(pictureOf(asReference));
        const LoadedPicture ofBlock(pictureOf(asBlock));
        ASSERT_EQ(ofReference.width(), ofBlock.width());
        ASSERT_EQ(ofReference.height(), ofBlock.height());
        int differing = 0;
        for (int y = 0; y < ofBlock.height(); ++y)
            for (int x = 0; x < ofBlock.width(); ++x)
                differing += ofReference.pixel(x, y) != ofBlock.pixel(x, y);
        EXPECT_EQ(differing, 0);
        // Ink, and the green ink of DOORS.
        const std::pair<int, int> ink{ofBlock.width() * ofBlock.height() - ofBlock.count(kWhite),
                                      ofBlock.count(kGreen)};
        EXPECT_GT(ink.first, 0);
        if (inkAsItIs)
            EXPECT_NE(ink, *inkAsItIs) << "the case changes the picture";
        else
            inkAsItIs = ink;
    }
}

} // namespace
