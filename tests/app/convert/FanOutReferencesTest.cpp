// Blocks that each insert the next twice: spread side by side, stacked in one place, mirrored, turned and halved into
// copies far smaller than a pixel. Each picture is the one that the same fan gives where the two copies of each
// block differ in a property that draws nothing different, so that no copy may be left out: on every device, to the
// byte.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/app/convert/CountedDraws.h"
#include "tests/app/convert/EncodedBitmap.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RenderedBytes.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <optional>
#include <string>

namespace {

/// Blocks B1 to B(levels) over B0, a red line and a green circle after it, so that a pixel that both reach shows the
/// order in which they were drawn.

/// Where block B(level) places its second copy of B(level - 1), beside the first at the origin.
struct FanKind {
    const char* name;
    Placement (*first)(int level);
    Placement (*second)(int level);
};

/// Each level doubles the fan along x or along y, by turns.
double stride(int level)
{
    return std::ldexp(1.0, (level - 1) / 2);
}
bool isAlongX(int level)
{
    return level % 2 == 1;
}
Placement besideFirst(int level, double apart)
{
    return isAlongX(level) ? Placement{.x = apart * stride(level)} : Placement{.y = apart * stride(level)};
}

/// Each copy is half of the block that holds it: the fan stays a unit square, and its copies shrink far below a pixel.
Placement halfOf(int level, double offset)
{
    return isAlongX(level) ? Placement{.x = offset, .xScale = 0.5} : Placement{.y = offset, .yScale = 0.5};
}

const FanKind kFanKinds[] = {
    {"spread", [](int) { return Placement{}; }, [](int level) { return besideFirst(level, 1); }},
    {"stacked", [](int) { return Placement{}; }, [](int) { return Placement{}; }},
    {"mirrored", [](int) { return Placement{}; },
     [](int level) {
         Placement mirrored = besideFirst(level, 2);
         mirrored.xScale = -1;
         return mirrored;
     }},
    {"turned", [](int) { return Placement{}; },
     [](int level) {
         Placement turned = besideFirst(level, 2);
         turned.rotation = 90;
         return turned;
     }},
    {"halved", [](int level) { return halfOf(level, 0); }, [](int level) { return halfOf(level, 0.5); }},
};

/// The second copy of each block draws with a linetype scale of 2 where `areCopiesAlike` is false: its line and
/// circle are continuous, and draw as they do with a scale of 1.
std::string opaqueLineAndCircle()
{
    return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 62, 1, 100, "AcDbLine", 10, 0, 20, 0, 30, 0, 11, 0.6, 21, 0.3, 31,
                  0) +
           groups(0, "CIRCLE", 8, 0, 100, "AcDbEntity", 62, 3, 100, "AcDbCircle", 10, 0.3, 20, 0.3, 30, 0, 40, 0.2);
}

/// A red line along the bottom and a short green one at a slope of one at its right end, which lies far from the middle
/// of the pixel column that holds a copy wherever the other lies near it.
std::string bottomLineAndShortSlope()
{
    return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 62, 1, 100, "AcDbLine", 10, 0, 20, 0, 30, 0, 11, 0.6, 21, 0, 31,
                  0) +
           groups(0, "LINE", 8, 0, 100, "AcDbEntity", 62, 3, 100, "AcDbLine", 10, 0.55, 20, 0.25, 30, 0, 11, 0.6, 21,
                  0.3, 31, 0);
}

/// A red line down and a green one up, meeting at the bottom.
std::string vee()
{
    return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 62, 1, 100, "AcDbLine", 10, 0, 20, 0.3, 30, 0, 11, 0.3, 21, 0, 31,
                  0) +
           groups(0, "LINE", 8, 0, 100, "AcDbEntity", 62, 3, 100, "AcDbLine", 10, 0.3, 20, 0, 30, 0, 11, 0.6, 21, 0.3,
                  31, 0);
}

std::string fanDrawing(const FanKind& kind, int levels, bool areCopiesAlike, const std::string& firstBlock = {},
                       const std::string& tables = {})
{
    std::string blocks = block("B0", firstBlock.empty() ? opaqueLineAndCircle() : firstBlock);
    const std::string unlike = areCopiesAlike ? "" : "48|2|";
    for (int level = 1; level <= levels; ++level) {
        const std::string inner = "B" + std::to_string(level - 1);
        std::string second = insert(inner, kind.second(level));
        second.insert(second.find("100|AcDbBlockReference|"), unlike);
        blocks += block("B" + std::to_string(level), insert(inner, kind.first(level)) + second);
    }
    return dxfFile(blocks, insert("B" + std::to_string(levels)), tables);
}

std::vector<std::uint8_t> modelBytes(const std::filesystem::path& file, const char* device, PixelSize size,
                                     bool drawsThroughCache = false)
{
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    ConversionOptions options;
    options.size = size;
    options.deviceModule = PvString::fromUtf8(device);
    options.drawsThroughCache = drawsThroughCache;
    return renderLayoutBytes(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options).bytes;
}

/// A fan of 4,096 copies in a picture in which they are several pixels across, and one of 16,384 in which they are
/// far less than one.
struct FanPicture {
    int levels;
    PixelSize size;
};
constexpr FanPicture kFanPictures[] = {{12, {400, 400}}, {14, {77, 64}}};
constexpr const char* kDevices[] = {"WinOpenGL.pvd", "WinBitmap.pvd", "WinGDI.pvd"};

TEST(FanOutReferences, DrawTheSamePictureAsCopiesThatDifferInProperties)
{
    const TemporaryFolder folder;
    for (const FanKind& kind : kFanKinds) {
        for (const auto& [levels, size] : kFanPictures) {
            const std::string name = std::string(kind.name) + "-" + std::to_string(levels);
            const std::filesystem::path alike = folder.write(name + "-alike.dxf", fanDrawing(kind, levels, true));
            const std::filesystem::path unlike = folder.write(name + "-unlike.dxf", fanDrawing(kind, levels, false));
            for (const char* device : kDevices) {
                SCOPED_TRACE(name + " on " + device + " in " + std::to_string(size.width) + " pixels wide");
                const std::vector<std::uint8_t> picture = modelBytes(alike, device, size);
                EXPECT_TRUE(picture == modelBytes(unlike, device, size));
                EXPECT_FALSE(picture.empty());
            }
        }
    }
}

/// Counts the draws of lines while it lives.
struct LineDraws {
    LineDraws()
    {
        PvRxOverrule::addOverrule(PvDbLine::classDescriptor(), &draws);
        PvRxOverrule::setIsOverruling(true);
    }
    ~LineDraws()
    {
        PvRxOverrule::setIsOverruling(false);
        PvRxOverrule::removeOverrule(PvDbLine::classDescriptor(), &draws);
    }
    LineDraws(const LineDraws&) = delete;
    LineDraws& operator=(const LineDraws&) = delete;

    CountedDraws draws;
};

/// Through the node cache, a fan stacked in one place records only the last of the two copies at each level, as each
/// draws the same pixels: a few lines are drawn for each level, not one for each of the 65,536 copies.
TEST(FanOutReferences, ThroughTheNodeCacheDrawOneOfTheCopiesStackedInOnePlace)
{
    constexpr int kLevels = 16;
    // Zoom Fit measures the line once at each level; recording and drawing the picture take a few more.
    constexpr int kMostLineDraws = 2 * kLevels;
    // Few enough that drawing every copy of the unlike fan takes little time.
    constexpr int kComparedLevels = 10;
    const FanKind& stacked = kFanKinds[1];
    const TemporaryFolder folder;
    const std::filesystem::path fan = folder.write("stacked.dxf", fanDrawing(stacked, kLevels, true));
    const std::filesystem::path alike = folder.write("alike.dxf", fanDrawing(stacked, kComparedLevels, true));
    const std::filesystem::path unlike = folder.write("unlike.dxf", fanDrawing(stacked, kComparedLevels, false));
    for (const char* device : kDevices) {
        SCOPED_TRACE(device);
        LineDraws counted;
        EXPECT_FALSE(modelBytes(fan, device, {400, 400}, true).empty());
        EXPECT_LE(counted.draws.count, kMostLineDraws);
        const std::vector<std::uint8_t> picture = modelBytes(alike, device, {400, 400}, true);
        EXPECT_TRUE(picture == modelBytes(unlike, device, {400, 400}, true));
        EXPECT_FALSE(picture.empty());
    }
}

/// A linetype that nothing draws with, whose pattern holds a text: a picture of a drawing that has one leaves out no
/// copy of a block, as it cannot tell where the copies reach, and draws each as the drawing without it shows.
std::string unusedLinetypeWithText()
{
    return groups(0, "TABLE", 2, "LTYPE", 70, 1, 0, "LTYPE", 2, "MARKED", 70, 0, 3, "", 72, 65, 73, 1, 40, 1.0, 49, 1.0,
                  74, 2, 75, 0, 46, 0.1, 50, 0, 44, 0, 45, 0, 9, "X", 0, "ENDTAB");
}

/// On the software and GDI devices, a fan spread far below its pixels draws the copies that may be the last drawn in a
/// pixel: a few for each pixel at each level finer than a pixel, not each of its 262,144, and the picture of every
/// copy.
TEST(FanOutReferences, OnTheSoftwareAndGdiDevicesDrawWhatThePixelsOfASpreadFanShow)
{
    constexpr int kLevels = 18;
    constexpr PixelSize kSize{20, 20};
    constexpr int kCopies = 1 << kLevels;
    // A few copies for each pixel at each level whose copies are smaller than a pixel: the 2^9 copies of the ninth
    // level from the top cover about the 400 pixels. Zoom Fit measures a few more along the edges.
    constexpr int kLevelsBelowAPixel = kLevels - 9;
    constexpr int kMostLineDraws = 4 * kSize.width * kSize.height * kLevelsBelowAPixel;
    static_assert(kMostLineDraws < kCopies / 4);
    const TemporaryFolder folder;
    const FanKind& spread = kFanKinds[0];
    const std::filesystem::path fan = folder.write("spread.dxf", fanDrawing(spread, kLevels, true));
    const std::filesystem::path whole =
        folder.write("whole.dxf", fanDrawing(spread, kLevels, true, {}, unusedLinetypeWithText()));
    for (const char* device : {"WinBitmap.pvd", "WinGDI.pvd"}) {
        SCOPED_TRACE(device);
        std::vector<std::uint8_t> picture;
        {
            LineDraws counted;
            picture = modelBytes(fan, device, kSize);
            EXPECT_LE(counted.draws.count, kMostLineDraws);
        }
        EXPECT_TRUE(picture == modelBytes(whole, device, kSize));
        EXPECT_FALSE(picture.empty());
    }
}

/// On OpenGL, a copy of a fan crowded far below its pixels is left out only where alike copies drawn later take each
/// pixel that it may light: with no plot style to dash them, its thin lines light no pixel beyond those that their
/// boxes hold, and fewer than a fifth of its 65,536 lines are drawn. Reaching half a pixel off the ends of lines, as
/// the player moves those of dashed ones, drew 18,184 of them; drawing every copy of each block within one pixel, or
/// reaching as far off a line as off any entity in its box, more than half. The picture is that of every copy.
TEST(FanOutReferences, OnOpenGlDrawWhatThePixelsOfACrowdedFanShow)
{
    constexpr int kLevels = 16;
    constexpr PixelSize kSize{20, 20};
    constexpr int kCopies = 1 << kLevels;
    constexpr int kMostLineDraws = kCopies / 5;
    const TemporaryFolder folder;
    const FanKind& spread = kFanKinds[0];
    const std::filesystem::path fan = folder.write("spread.dxf", fanDrawing(spread, kLevels, true));
    const std::filesystem::path whole =
        folder.write("whole.dxf", fanDrawing(spread, kLevels, true, {}, unusedLinetypeWithText()));
    std::vector<std::uint8_t> picture;
    {
        LineDraws counted;
        picture = modelBytes(fan, "WinOpenGL.pvd", kSize);
        EXPECT_LE(counted.draws.count, kMostLineDraws);
    }
    EXPECT_TRUE(picture == modelBytes(whole, "WinOpenGL.pvd", kSize));
    EXPECT_FALSE(picture.empty());
}

/// A fan fitted to a few pixels holds blocks within one pixel everywhere, of which only the last copy is drawn where
/// it hides what the others light: on OpenGL, whose copies' thin lines may light the pixel beside the block, from an
/// end anywhere in it, and on the software device, where a copy mirrored or turned onto the edge of a pixel is placed a
/// little across it. Each picture is that of every copy.
TEST(FanOutReferences, DrawTheBlocksWithinAPixelOfAFanFittedToAFewPixelsAsEveryCopyShows)
{
    struct Case {
        std::string_view kind;
        int levels;
        const char* device;
        int side;
        std::string (*firstBlock)() = nullptr;
    };
    const Case kCases[] = {
        {"spread", 14, "WinOpenGL.pvd", 5},
        {"halved", 14, "WinOpenGL.pvd", 5},
        {"spread", 16, "WinOpenGL.pvd", 9},
        {"spread", 16, "WinOpenGL.pvd", 13, bottomLineAndShortSlope},
        {"halved", 16, "WinOpenGL.pvd", 13, bottomLineAndShortSlope},
        {"spread", 16, "WinOpenGL.pvd", 9, vee},
        {"turned", 14, "WinBitmap.pvd", 22},
        {"mirrored", 16, "WinBitmap.pvd", 18},
    };
    const TemporaryFolder folder;
    for (const auto& [kind, levels, device, side, firstBlock] : kCases) {
        const FanKind& fan = *std::find_if(std::begin(kFanKinds), std::end(kFanKinds),
                                           [&](const FanKind& each) { return each.name == kind; });
        const std::string leaf = firstBlock ? firstBlock() : std::string();
        SCOPED_TRACE(std::string(fan.name) + "-" + std::to_string(levels) + (firstBlock ? " of lines" : "") + " on " +
                     device + " in " + std::to_string(side) + " pixels");
        const std::filesystem::path alike = folder.write("alike.dxf", fanDrawing(fan, levels, true, leaf));
        const std::filesystem::path whole =
            folder.write("whole.dxf", fanDrawing(fan, levels, true, leaf, unusedLinetypeWithText()));
        const PixelSize size{side, side};
        const std::vector<std::uint8_t> picture = modelBytes(alike, device, size);
        EXPECT_TRUE(picture == modelBytes(whole, device, size));
        EXPECT_FALSE(picture.empty());
    }
}

/// A mirrored fan is fitted about the axis of its largest mirror, which lies on the edge of two pixels in the middle of
/// a picture of an even size, and the copies beside it touch it: GDI takes what lies within a millionth of a pixel of
/// an edge into the pixel beyond, and the picture is that of every copy.
TEST(FanOutReferences, OnTheGdiDeviceDrawTheCopiesOfAMirroredFanThatTouchTheEdgeOfAPixel)
{
    constexpr int kLevels = 16;
    constexpr PixelSize kSize{100, 100};
    const TemporaryFolder folder;
    const FanKind& mirrored = kFanKinds[2];
    const std::vector<std::uint8_t> picture =
        modelBytes(folder.write("mirrored.dxf", fanDrawing(mirrored, kLevels, true)), "WinGDI.pvd", kSize);
    const std::filesystem::path whole =
        folder.write("whole.dxf", fanDrawing(mirrored, kLevels, true, {}, unusedLinetypeWithText()));
    EXPECT_TRUE(picture == modelBytes(whole, "WinGDI.pvd", kSize));
    EXPECT_FALSE(picture.empty());
}

/// A line that lets 90% of what lies beneath show through, by its own transparency or by its layer's, and an image of
/// clear pixels: each copy drawn over another darkens the pixels that they share.
constexpr int kSeeThroughAlpha = 25;
constexpr int kTransparencyByAlpha = 0x02000000;
/// Bits of an image's display flags, group 70.
constexpr int kShowImage = 1;
constexpr int kImageTransparency = 8;

std::string seeThroughLine(const char* layer, bool isOwnTransparency)
{
    const std::string line = groups(0, "LINE", 8, layer, 100, "AcDbEntity", 62, 1);
    const std::string own = isOwnTransparency ? groups(440, kTransparencyByAlpha + kSeeThroughAlpha) : "";
    return line + own + groups(100, "AcDbLine", 10, 0, 20, 0, 30, 0, 11, 0.6, 21, 0.3, 31, 0);
}

/// An image of 4 pixels a side, a quarter of a unit across, whose red pixels let 84% of what lies beneath show through.
std::string seeThroughImage()
{
    return groups(0, "IMAGE", 5, "B0", 8, 0, 100, "AcDbEntity", 100, "AcDbRasterImage", 10, 0, 20, 0, 30, 0, 11, 0.25,
                  21, 0, 31, 0, 12, 0, 22, 0.25, 32, 0, 13, 4, 23, 4, 340, "A0", 70, kShowImage | kImageTransparency);
}

/// The definition of that image, of the file at `path`.
std::string seeThroughImageDefinition(const std::filesystem::path& path)
{
    return groups(0, "SECTION", 2, "OBJECTS", 0, "IMAGEDEF", 5, "A0", 100, "AcDbRasterImageDef", 1, path.string(), 10,
                  4, 20, 4, 11, 1, 21, 1, 280, 1, 0, "ENDSEC");
}

std::string seeThroughPng()
{
    constexpr unsigned kSide = 4;
    constexpr BYTE kAlpha = 40;
    FIBITMAP* bitmap = FreeImage_Allocate(kSide, kSide, 32);
    RGBQUAD red{.rgbBlue = 0, .rgbGreen = 0, .rgbRed = 255, .rgbReserved = kAlpha};
    for (unsigned row = 0; row < kSide; ++row) {
        for (unsigned column = 0; column < kSide; ++column)
            FreeImage_SetPixelColor(bitmap, column, row, &red);
    }
    return encodedBitmap(bitmap, FIF_PNG);
}

/// The drawing with the sections that `objects` holds before its end.
std::string withObjects(std::string drawing, std::string objects)
{
    std::replace(objects.begin(), objects.end(), '|', '\n');
    return drawing.insert(drawing.rfind("0\nEOF"), objects);
}

std::string seeThroughLayer()
{
    return groups(0, "TABLE", 2, "APPID", 70, 1, 0, "APPID", 2, "AcCmTransparency", 70, 0, 0, "ENDTAB", 0, "TABLE", 2,
                  "LAYER", 70, 1, 0, "LAYER", 2, "GLASS", 70, 0, 62, 7, 6, "CONTINUOUS", 1001, "AcCmTransparency", 1071,
                  kTransparencyByAlpha + kSeeThroughAlpha, 0, "ENDTAB");
}

/// Of a few levels, so that a pixel that all copies share is not yet as dark as the line.
TEST(FanOutReferences, DrawEachCopyOfABlockThatHoldsWhatBlends)
{
    const TemporaryFolder folder;
    struct SeeThrough {
        const char* name;
        std::string firstBlock;
        std::string tables;
        std::string objects;
    };
    const SeeThrough kSeeThrough[] = {
        {"by its own transparency", seeThroughLine("0", true), ""},
        {"by its layer's", seeThroughLine("GLASS", false), seeThroughLayer()},
        {"by the pixels of its image", seeThroughImage(), "",
         seeThroughImageDefinition(folder.write("see-through.png", seeThroughPng()))},
    };
    const FanKind& stacked = kFanKinds[1];
    for (const SeeThrough& each : kSeeThrough) {
        for (const int levels : {2, 3}) {
            const std::string name = std::string("stacked-") + std::to_string(levels);
            const auto write = [&](const char* suffix, bool areCopiesAlike) {
                return folder.write(name + suffix, withObjects(fanDrawing(stacked, levels, areCopiesAlike,
                                                                          each.firstBlock, each.tables),
                                                               each.objects));
            };
            const std::filesystem::path alike = write("-alike.dxf", true);
            const std::filesystem::path unlike = write("-unlike.dxf", false);
            for (const char* device : kDevices) {
                SCOPED_TRACE(name + " " + each.name + " on " + device);
                const std::vector<std::uint8_t> picture = modelBytes(alike, device, {400, 400});
                EXPECT_TRUE(picture == modelBytes(unlike, device, {400, 400}));
                EXPECT_FALSE(picture.empty());
            }
        }
    }
}

/// The drawing as a sheet of its own viewport and one that looks at the model from (0, 0) to (0.6, 0.3): the sheet is
/// current.
std::string asSheet(std::string drawing)
{
    std::string viewports = sheetViewport(1, 0.5, 1, 0.5, 0.25, 0) + sheetViewport(2, 0.5, 1, 0.3, 0.15, 0);
    std::replace(viewports.begin(), viewports.end(), '|', '\n');
    drawing.insert(drawing.rfind("0\nENDSEC"), viewports);
    drawing.insert(drawing.find("0\nENDSEC"), "9\n$TILEMODE\n70\n0\n");
    return drawing;
}

/// The layer's override of its transparency for the viewport of the sheet that looks at the model, as the layer's
/// extension dictionary keeps it.
void seeThroughInTheModelsViewport(PvDbDatabase& drawing, PvStringView layer)
{
    const auto sheet = drawing.getPaperSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    PvDbObjectId modelsViewport;
    int viewports = 0;
    for (PvDbObjectIterator walk = sheet->newIterator(); !walk.done(); walk.step()) {
        if (walk.entity()->isKindOf<PvDbViewport>() && ++viewports == 2)
            modelsViewport = walk.objectId();
    }
    ASSERT_TRUE(modelsViewport);
    const PvResBufPtr chain = PvResBuf::create(102, PvStringView(u"{ADSK_LYR_ALPHA_OVERRIDE"));
    chain->setNext(PvResBuf::create(335, modelsViewport))
        ->setNext(PvResBuf::create(90, std::int32_t{kTransparencyByAlpha + kSeeThroughAlpha}));
    drawing.getLayerTableId()
        .safeOpenObject<PvDbLayerTable>()
        ->getAt(layer)
        .safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write)
        ->createXrecord(u"ADSK_XREC_LAYER_ALPHA_OVR")
        ->setFromResBufChain(chain);
}

std::vector<std::uint8_t> pixelsOf(const PvGiRasterImage& picture)
{
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> row(picture.scanLineBytes());
    for (std::uint32_t y = 0; y < picture.heightInPixels(); ++y) {
        picture.copyScanLines(row, y, 1);
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    return pixels;
}

/// A layer opaque of itself that the sheet's viewport makes see-through: there each copy darkens the line, as the
/// copies of a see-through line do in the model.
TEST(FanOutReferences, DrawEachCopyOnALayerThatAViewportMakesSeeThrough)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    const std::string glass =
        groups(0, "TABLE", 2, "LAYER", 70, 1, 0, "LAYER", 2, "GLASS", 70, 0, 62, 7, 6, "CONTINUOUS", 0, "ENDTAB");
    for (const char* device : kDevices) {
        SCOPED_TRACE(device);
        const auto sheetPixels = [&](bool areCopiesAlike) {
            const std::string fan = fanDrawing(kFanKinds[1], 3, areCopiesAlike, seeThroughLine("GLASS", false), glass);
            const PvDbDatabasePtr drawing = readDrawing(host, folder.write("sheet.dxf", asSheet(fan)));
            seeThroughInTheModelsViewport(*drawing, u"GLASS");
            return pixelsOf(*firstSheetPicture(*drawing, 200, PvString::fromUtf8(device)));
        };
        const std::vector<std::uint8_t> picture = sheetPixels(true);
        EXPECT_TRUE(picture == sheetPixels(false));
        EXPECT_FALSE(picture.empty());
    }
}

/// A fan that halves its copies into a unit square, of which a sheet's viewport shows a corner: the software and GDI
/// devices leave out the copies beyond the viewport and those drawn over within it, and draw the picture of every copy.
TEST(FanOutReferences, OnTheSoftwareAndGdiDevicesDrawThePartOfAFanThatASheetsViewportShows)
{
    constexpr int kLevels = 16;
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const char16_t* device : {u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const auto sheetPixels = [&](const std::string& tables) {
            const std::string fan = fanDrawing(kFanKinds[4], kLevels, true, {}, tables);
            const PvDbDatabasePtr drawing = readDrawing(host, folder.write("sheet.dxf", asSheet(fan)));
            return pixelsOf(*firstSheetPicture(*drawing, 200, device));
        };
        const std::vector<std::uint8_t> picture = sheetPixels({});
        EXPECT_TRUE(picture == sheetPixels(unusedLinetypeWithText()));
        EXPECT_FALSE(picture.empty());
    }
}

/// The most that the process has held in memory at once since it was last reset, in bytes, from the system's count:
/// none where the system keeps none.
std::optional<std::size_t> peakMemory(bool reset)
{
    if (reset) {
        // What earlier draws freed and the heap keeps goes back to the system, so that a draw that needs it counts.
        malloc_trim(0);
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        if (!clear.flush())
            return std::nullopt;
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    constexpr std::string_view kPeak = "VmHWM:";
    while (std::getline(status, line)) {
        if (line.starts_with(kPeak))
            return std::size_t(std::stoull(line.substr(kPeak.size()))) * 1024;
    }
    return std::nullopt;
}

/// On the software device, a fan of lines nudged a millionth of a unit apart, none of which a pixel holds, so that
/// no copy can be left out: what it plans for them takes little memory, not some for each of its 65,536 copies.
TEST(FanOutReferences, OnTheSoftwareDeviceDrawAFanThatLeavesNothingOutInLittleMoreMemory)
{
    constexpr int kLevels = 16;
    // A draw takes some 50 kB more than the one before; one that kept a plan of each copy took 2 MB more.
    constexpr std::size_t kMostMemory = std::size_t{512} << 10;
    const FanKind nudged{"nudged", [](int) { return Placement{}; }, [](int level) { return besideFirst(level, 1e-6); }};
    const TemporaryFolder folder;
    ApplicationHost host;
    const std::string line = groups(0, "LINE", 8, 0, 100, "AcDbEntity", 62, 1, 100, "AcDbLine", 10, 0, 20, 0, 30, 0, 11,
                                    0.6, 21, 0.3, 31, 0);
    const PvDbDatabasePtr drawing =
        readDrawing(host, folder.write("nudged.dxf", fanDrawing(nudged, kLevels, true, line)));
    ConversionOptions options;
    options.size = {40, 40};
    options.deviceModule = u"WinBitmap.pvd";
    const PvDbObjectId model = pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId());
    // Once, so that what every picture needs is there.
    EXPECT_FALSE(renderLayoutBytes(*drawing, model, options).bytes.empty());
    // The count is the whole process's: another thread of the process may take memory during one draw, but not
    // during each of three, where a plan of each copy takes its share every time.
    constexpr int kDraws = 3;
    std::size_t leastGrowth = std::numeric_limits<std::size_t>::max();
    for (int draw = 0; draw < kDraws; ++draw) {
        const std::optional<std::size_t> before = peakMemory(true);
        if (!before)
            GTEST_SKIP() << "the system does not count the memory that the process holds";
        EXPECT_FALSE(renderLayoutBytes(*drawing, model, options).bytes.empty());
        leastGrowth = std::min(leastGrowth, *peakMemory(false) - *before);
    }
    EXPECT_LE(leastGrowth, kMostMemory);
}

/// Seen from the side with its hidden lines removed, on OpenGL, which draws in depth, a fan of faces over lines of
/// which the saved view shows a corner: of its 4,096 copies, those beyond the view are left out as it is drawn, and
/// measured as hidden lines are removed only as far as they reach beyond what the measure holds, as they are for the
/// wireframe; the picture is that of every copy, each drawn in each of the three passes.
TEST(FanOutReferences, OnOpenGlWithHiddenLinesRemovedDrawThePartOfAFanThatTheViewShows)
{
    constexpr int kLevels = 12;
    constexpr int kCopies = 1 << kLevels;
    constexpr int kMostLineDraws = kCopies * 3 / 2;
    // A red line under a blue face that hides half of it, seen from the side: the face hides what lies behind it.
    const std::string lineUnderFace =
        groups(0, "LINE", 8, 0, 100, "AcDbEntity", 62, 1, 100, "AcDbLine", 10, 0, 20, 0, 30, 0, 11, 0.6, 21, 0.3, 31,
               0) +
        groups(0, "3DFACE", 8, 0, 100, "AcDbEntity", 62, 5, 100, "AcDbFace", 10, 0, 20, 0, 30, 0.2, 11, 0.3, 21, 0, 31,
               0.2, 12, 0.3, 22, 0.3, 32, 0.2, 13, 0, 23, 0.3, 33, 0.2);
    const std::string corner =
        groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100, "AcDbViewportTableRecord",
               2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 2, 22, 1, 16, 0.3, 26, -0.5, 36, 1, 17, 0, 27, 0,
               37, 0, 40, 4, 41, 1, 42, 50, 71, 0, 0, "ENDTAB");
    const TemporaryFolder folder;
    const FanKind& spread = kFanKinds[0];
    const std::filesystem::path fan = folder.write("fan.dxf", fanDrawing(spread, kLevels, true, lineUnderFace, corner));
    const std::filesystem::path whole =
        folder.write("whole.dxf", fanDrawing(spread, kLevels, true, lineUnderFace, corner + unusedLinetypeWithText()));
    const auto savedView = [](const std::filesystem::path& file) {
        ApplicationHost host;
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        ConversionOptions options;
        options.size = {200, 200};
        options.area = ExportArea::LastSavedView;
        return renderLayoutBytes(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options).bytes;
    };
    std::vector<std::uint8_t> picture;
    {
        LineDraws counted;
        picture = savedView(fan);
        EXPECT_LE(counted.draws.count, kMostLineDraws);
    }
    EXPECT_TRUE(picture == savedView(whole));
    EXPECT_FALSE(picture.empty());
}

/// Far out along the normal of a tilted plane, two references whose points in the plane lie apart by a twentieth of
/// the picture can round to one world point: each draws at its own point, as its file gives it.
TEST(FanOutReferences, DrawTwoCopiesOfOneWorldPointAtTheirPointsInTheirPlane)
{
    const PvGeVector3d normal = PvGeVector3d(1, -2, 3).normal();
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(normal);
    const PvGePoint3d first(0, 0, 1.2e15);
    const auto isExactly = [](const PvGePoint3d& a, const PvGePoint3d& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    };
    // A world point there holds an eighth or so; the first step of a hundredth along the plane's x that it loses.
    constexpr double kStep = 0.01;
    std::optional<PvGePoint3d> second;
    for (int steps = 3; steps <= 10 && !second; ++steps) {
        const PvGePoint3d candidate(steps * kStep, 0, first.z);
        if (isExactly(toWorld * candidate, toWorld * first))
            second = candidate;
    }
    ASSERT_TRUE(second) << "every point in the plane near the first has a world point of its own";

    const TemporaryFolder folder;
    const auto reference = [&](const PvGePoint3d& at, const std::string& own) {
        return groups(0, "INSERT", 8, 0, 100, "AcDbEntity") + own +
               groups(100, "AcDbBlockReference", 2, "B0", 10, at.x, 20, at.y, 30, at.z, 210, normal.x, 220, normal.y,
                      230, normal.z);
    };
    const auto drawing = [&](bool areCopiesAlike) {
        const std::string copies = reference(first, "") + reference(*second, areCopiesAlike ? "" : "48|2|");
        // Drawn twice, beside itself: the second time, it knows what it draws.
        return dxfFile(block("B0", opaqueLineAndCircle()) + block("B1", copies),
                       insert("B1") + insert("B1", Placement{.x = 1}));
    };
    const std::filesystem::path alike = folder.write("alike.dxf", drawing(true));
    const std::filesystem::path unlike = folder.write("unlike.dxf", drawing(false));
    for (const char* device : kDevices) {
        SCOPED_TRACE(device);
        const std::vector<std::uint8_t> picture = modelBytes(alike, device, {400, 400});
        EXPECT_TRUE(picture == modelBytes(unlike, device, {400, 400}));
        EXPECT_FALSE(picture.empty());
    }
}

} // namespace
