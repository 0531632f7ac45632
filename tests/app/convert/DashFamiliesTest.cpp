// Dashed lines in references stretched on one axis and not the others, tiny, huge and mirrored, turned out of the
// plane by their normal, nested, slanting, as wide polylines with and without linetype generation, seen from the
// side, from a corner and from above, in the model and through a viewport of a sheet at its paper scale or not: each
// shows the dashes that its line shows of its pattern, as the same line drawn straight in the model does, on every
// device, drawn directly and through the cache, and filed through DWG in every version.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr PvStringView kDevices[] = {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"};

/// Dashes half a unit long and gaps a quarter.
const std::string kDashedLinetype = "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|"
                                    "AcDbLinetypeTableRecord|2|DASHED|70|0|3|Dashes|72|65|73|2|40|0.75|49|0.5|74|0|"
                                    "49|-0.25|74|0|0|ENDTAB|";

/// The active view looking along `direction`, its up the world's z where it can be.
std::string viewAlong(double x, double y, double z)
{
    return groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100,
                  "AcDbViewportTableRecord", 2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, 0, 22, 0, 16, -x, 26,
                  -y, 36, -z, 17, 0, 27, 0, 37, 0, 40, 10, 41, 1, 0, "ENDTAB");
}

/// A red dashed line.
std::string dashedLine(const PvGePoint3d& from, const PvGePoint3d& to)
{
    return groups(0, "LINE", 8, 0, 6, "DASHED", 62, 1, 100, "AcDbEntity", 100, "AcDbLine", 10, from.x, 20, from.y, 30,
                  from.z, 11, to.x, 21, to.y, 31, to.z);
}

/// A red line of that linetype on that layer, which may be ByLayer or ByBlock.
std::string redLine(const char* layer, const char* linetype, const PvGePoint3d& from, const PvGePoint3d& to)
{
    return groups(0, "LINE", 8, layer, 6, linetype, 62, 1, 100, "AcDbEntity", 100, "AcDbLine", 10, from.x, 20, from.y,
                  30, from.z, 11, to.x, 21, to.y, 31, to.z);
}

/// A green solid line.
std::string solidLine(const PvGePoint3d& from, const PvGePoint3d& to)
{
    return groups(0, "LINE", 8, 0, 62, 3, 100, "AcDbEntity", 100, "AcDbLine", 10, from.x, 20, from.y, 30, from.z, 11,
                  to.x, 21, to.y, 31, to.z);
}

/// A red dashed polyline in the plane whose normal is -y, so that its y runs along the world's z: from 0 to 10 in
/// two segments of that width, its linetype generated along it whole or by each segment.
std::string dashedPolylineAlongZ(double width, bool isGeneratedWhole)
{
    constexpr int kLinetypeGenerated = 128;
    return groups(0, "LWPOLYLINE", 8, 0, 6, "DASHED", 62, 1, 100, "AcDbEntity", 100, "AcDbPolyline", 90, 3, 70,
                  isGeneratedWhole ? kLinetypeGenerated : 0, 43, width, 10, 0, 20, 0, 10, 0, 20, 5, 10, 0, 20, 10, 210,
                  0, 220, -1, 230, 0);
}

/// A reference to the block at the origin with those scales and that normal.
std::string reference(const std::string& name, const PvGeScale3d& scale, const PvGeVector3d& normal = {0, 0, 1})
{
    return groups(0, "INSERT", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockReference", 2, name, 10, 0, 20, 0, 30, 0, 41,
                  scale.sx, 42, scale.sy, 43, scale.sz, 210, normal.x, 220, normal.y, 230, normal.z);
}

/// A drawing whose reference stretches its dashed line, and the drawing of the line where the reference puts it,
/// drawn straight in the model; or, where no line in the model is the same, how many dashes it shows.
struct DashCase {
    const char* name;
    std::string inBlock;
    std::string straight;
    int dashes = 0;
};

/// Along z, a block scaled on x and y alone leaves the line and its pattern their length.
std::vector<DashCase> dashCases()
{
    const std::string side = viewAlong(0, 1, 0);
    const std::string alongZ = block("B", dashedLine({0, 0, 0}, {0, 0, 10}));
    const std::string straightAlongZ = dashedLine({0, 0, 0}, {0, 0, 10});
    return {
        {"along z, its block scaled 0.001, 0.001, 1, from the side",
         dxfFile(alongZ, reference("B", {0.001, 0.001, 1}), kDashedLinetype + side),
         dxfFile("", straightAlongZ, kDashedLinetype + side)},
        {"along z, its block scaled -1e-6, 1e-6, -1, from the side",
         dxfFile(alongZ, reference("B", {-1e-6, 1e-6, -1}), kDashedLinetype + side),
         dxfFile("", dashedLine({0, 0, 0}, {0, 0, -10}), kDashedLinetype + side)},
        {"along z, its block scaled 1000, 1000, 1, from the side",
         dxfFile(alongZ, reference("B", {1000, 1000, 1}), kDashedLinetype + side),
         dxfFile("", straightAlongZ, kDashedLinetype + side)},
        {"along z, its block scaled 0.001, 0.001, 1 and turned onto the plane by its normal, from above",
         dxfFile(alongZ, reference("B", {0.001, 0.001, 1}, {0, -1, 0}), kDashedLinetype),
         dxfFile("", dashedLine({0, 0, 0}, {0, -10, 0}), kDashedLinetype)},
        {"along z, its block scaled 1, 1, 1000 in one scaled 0.001, from the side",
         dxfFile(alongZ + block("A", reference("B", {1, 1, 1000})), reference("A", {0.001, 0.001, 0.001}),
                 kDashedLinetype + side),
         dxfFile("", straightAlongZ, kDashedLinetype + side)},
        // The solid reference before the line leaves the stages that dash placed for another transform.
        {"along z after a solid nested reference, its block scaled 0.001, 0.001, 1, from the side",
         dxfFile(block("C", solidLine({3000, 0, 0}, {3000, 0, 10})) +
                     block("B", reference("C", {1, 1, 1}) + dashedLine({0, 0, 0}, {0, 0, 10})),
                 reference("B", {0.001, 0.001, 1}), kDashedLinetype + side),
         dxfFile("", solidLine({3, 0, 0}, {3, 0, 10}) + straightAlongZ, kDashedLinetype + side)},
        {"along z, its block scaled 0.001, 0.001, 1, from a corner",
         dxfFile(alongZ, reference("B", {0.001, 0.001, 1}), kDashedLinetype + viewAlong(-1, 1, -1)),
         dxfFile("", straightAlongZ, kDashedLinetype + viewAlong(-1, 1, -1))},
        // 14.1 along the line of the block, which it lays 19 dashes on.
        {"slanting from x to z, its block scaled 0.001, 0.001, 1, from the side",
         dxfFile(block("B", dashedLine({0, 0, 0}, {10, 0, 10})), reference("B", {0.001, 0.001, 1}),
                 kDashedLinetype + side),
         "", 19},
        {"a wide polyline along z generated whole, its block scaled 0.01, 0.01, 1, from the side",
         dxfFile(block("B", dashedPolylineAlongZ(50, true)), reference("B", {0.01, 0.01, 1}), kDashedLinetype + side),
         dxfFile("", dashedPolylineAlongZ(0.5, true), kDashedLinetype + side)},
        {"a polyline along z generated by each segment, its block scaled 0.001, 0.001, 1, from the side",
         dxfFile(block("B", dashedPolylineAlongZ(0, false)), reference("B", {0.001, 0.001, 1}), kDashedLinetype + side),
         dxfFile("", dashedPolylineAlongZ(0, false), kDashedLinetype + side)},
    };
}

/// The runs of red pixels that touch each other, sideways or across a corner.
int redRuns(const PvGiRasterImage& picture)
{
    const int width = static_cast<int>(picture.widthInPixels());
    const int height = static_cast<int>(picture.heightInPixels());
    std::vector<bool> red(static_cast<std::size_t>(width) * height);
    std::vector<std::uint8_t> row(picture.scanLineBytes());
    for (int y = 0; y < height; ++y) {
        picture.copyScanLines(row, y, 1);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* bgr = &row[3 * x];
            red[y * width + x] = (std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0]) == kRed;
        }
    }
    int runs = 0;
    std::vector<int> pending;
    for (int start = 0; start < width * height; ++start) {
        if (!red[start])
            continue;
        ++runs;
        red[start] = false;
        pending.assign(1, start);
        while (!pending.empty()) {
            const int at = pending.back();
            pending.pop_back();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = at % width + dx, y = at / width + dy;
                    if (x >= 0 && y >= 0 && x < width && y < height && red[y * width + x]) {
                        red[y * width + x] = false;
                        pending.push_back(y * width + x);
                    }
                }
            }
        }
    }
    return runs;
}

/// How a picture is drawn: each drawable as it comes, or through the recordings of the cache, those of a block shared
/// by its references where the device can place them.
struct DrawingWay {
    const char* name;
    bool drawsThroughCache;
    bool sharesBlocks;
};
constexpr DrawingWay kDrawingWays[] = {
    {"drawn directly", false, false},
    {"drawn through the cache", true, false},
    {"drawn through the cache with shared blocks", true, true},
};

/// The model fitted into the picture on the device.
PvSmartPtr<PvGiRasterImage> modelOn(PvDbDatabase& drawing, PvStringView device, const DrawingWay& way = kDrawingWays[0])
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.deviceModule = PvString(device);
    options.drawsThroughCache = way.drawsThroughCache;
    options.sharesBlocks = way.sharesBlocks;
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    return renderCurrentLayout(drawing, options);
}

/// The drawing with that $LTSCALE.
std::string withScale(std::string text, const char* scale)
{
    const std::string header = "$HANDSEED\n5\nFFFF\n";
    return text.insert(text.find(header) + header.size(), std::string("9\n$LTSCALE\n40\n") + scale + "\n");
}

/// The first sheet of the drawing on the device, with viewports 30 millimetres wide side by side that look at the model
/// from the side, at these millimetres a unit, each as high as the line from 0 to 10 along z within it and a fifth
/// more; the linetypes at the scale of the paper or of the model.
PvSmartPtr<PvGiRasterImage> sheetOn(PvDbDatabase& drawing, PvStringView device, bool isPaperScaled,
                                    std::initializer_list<double> millimetresPerUnit = {10})
{
    constexpr double kViewHeight = 12;
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(drawing, u"Layout1");
    pvDbSetCurrentLayout(drawing, layoutId);
    layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->setPSLTSCALE(isPaperScaled);
    double left = 45;
    for (const double scale : millimetresPerUnit) {
        // The layout lists the viewport as it is closed.
        const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(&drawing);
        viewport->setCenterPoint({left + 15, 40 + kViewHeight * scale / 2, 0});
        viewport->setWidth(30);
        viewport->setHeight(kViewHeight * scale);
        viewport->setViewTarget({0, 0, 5});
        viewport->setViewDirection({0, -1, 0});
        viewport->setViewCenter({0, 0});
        viewport->setViewHeight(kViewHeight);
        layoutId.safeOpenObject<PvDbLayout>()
            ->getBlockTableRecordId()
            .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
            ->appendEntity(viewport);
        left += 40;
    }

    ConversionOptions options;
    options.deviceModule = PvString(device);
    options.size = {800, 600};
    prepareLayoutForExport(drawing, layoutId, options);
    LayoutPicture picture(drawing, options);
    picture.fit(options.size);
    return picture.take();
}

class DashFamilies : public testing::Test
{
protected:
    PvDbDatabasePtr read(const std::string& text) { return readDrawing(host, folder.write("drawing.dxf", text)); }

    const TemporaryFolder folder;
    ApplicationHost host;
};

} // namespace

/// The block's stretch of its plane judged the pattern too fine to see along every line of the block: the line along z
/// of one scaled 0.001, 0.001, 1 drew solid though it shows the dashes of the line drawn straight, turned onto the
/// plane, nested, seen from a corner, slanting and as a polyline too.
TEST_F(DashFamilies, ALineShowsTheDashesThatItShowsOfItsPatternOnEveryDeviceThroughTheCacheAndInDwg)
{
    for (const DashCase& dashCase : dashCases()) {
        SCOPED_TRACE(dashCase.name);
        int dashes = dashCase.dashes;
        if (!dashCase.straight.empty()) {
            const PvSmartPtr<PvGiRasterImage> straight = modelOn(*read(dashCase.straight), kDevices[0]);
            ASSERT_TRUE(straight);
            dashes = redRuns(*straight);
        }
        EXPECT_GE(dashes, 13) << "the line drawn straight shows its dashes";
        for (const PvStringView device : kDevices) {
            for (const DrawingWay& way : kDrawingWays) {
                SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << ", " << way.name);
                const PvSmartPtr<PvGiRasterImage> picture = modelOn(*read(dashCase.inBlock), device, way);
                ASSERT_TRUE(picture);
                EXPECT_EQ(redRuns(*picture), dashes);
            }
        }
        for (const DwgVersion version : kDwgObjectVersions) {
            SCOPED_TRACE(testing::Message() << "filed through DWG of version " << static_cast<int>(version));
            const PvDbDatabasePtr drawing = read(dashCase.inBlock);
            refileThroughDwg(*drawing, version);
            const PvSmartPtr<PvGiRasterImage> picture = modelOn(*drawing, kDevices[0]);
            ASSERT_TRUE(picture);
            EXPECT_EQ(redRuns(*picture), dashes);
        }
    }
}

/// Through a viewport, where the pattern is scaled by the paper or by the model: the line along z of a block scaled
/// 0.001, 0.001, 1, and of one turned onto the plane of the view, shows the dashes of the line drawn straight.
TEST_F(DashFamilies, ALineThroughAViewportShowsTheDashesThatItShowsOfItsPattern)
{
    const std::string alongZ = block("B", dashedLine({0, 0, 0}, {0, 0, 10}));
    const struct {
        const char* name;
        std::string inBlock;
    } kDrawings[] = {
        {"its block scaled 0.001, 0.001, 1", dxfFile(alongZ, reference("B", {0.001, 0.001, 1}), kDashedLinetype)},
        // The block's z runs along -y of the block that holds it, whose y runs along the world's z.
        {"its block scaled 0.001, 0.001, 1 and turned by its normal, in one turned by another",
         dxfFile(block("C", dashedLine({0, 0, -10}, {0, 0, 0})) +
                     block("T", reference("C", {0.001, 0.001, 1}, {0, -1, 0})),
                 reference("T", {1, 1, 1}, {0, 1, 0}), kDashedLinetype)},
    };
    const std::string straight = dxfFile("", dashedLine({0, 0, 0}, {0, 0, 10}), kDashedLinetype);
    // A pattern 7.5 millimetres long on the paper, or 0.75 units in the model: 14 dashes along the line either way.
    const struct {
        bool isPaperScaled;
        const char* scale;
    } kScales[] = {{true, "10"}, {false, "1"}};
    for (const auto& [isPaperScaled, scale] : kScales) {
        for (const PvStringView device : kDevices) {
            SCOPED_TRACE(testing::Message() << (isPaperScaled ? "scaled by the paper" : "scaled by the model") << " on "
                                            << PvString(device).toUtf8());
            const PvSmartPtr<PvGiRasterImage> straightSheet =
                sheetOn(*read(withScale(straight, scale)), device, isPaperScaled);
            ASSERT_TRUE(straightSheet);
            const int dashes = redRuns(*straightSheet);
            EXPECT_EQ(dashes, 14);
            for (const auto& [name, inBlock] : kDrawings) {
                SCOPED_TRACE(name);
                const PvSmartPtr<PvGiRasterImage> sheet =
                    sheetOn(*read(withScale(inBlock, scale)), device, isPaperScaled);
                ASSERT_TRUE(sheet);
                EXPECT_EQ(redRuns(*sheet), dashes);
            }
        }
    }
}

/// Each viewport of a sheet scales the pattern by its own scale where the paper scales it: a line 10 units long that
/// viewports show at 10, 5 and 14 millimetres a unit holds patterns 7.5 millimetres long on the paper, floor(100 / 7.5)
/// + 1 = 14, floor(50 / 7.5) + 1 = 7 and floor(140 / 7.5) + 1 = 19 dashes, and 14 in each where the model scales it.
TEST_F(DashFamilies, EachViewportOfASheetScalesThePatternByItsOwnScale)
{
    const std::string line = dxfFile("", dashedLine({0, 0, 0}, {0, 0, 10}), kDashedLinetype);
    const struct {
        bool isPaperScaled;
        const char* scale;
        int dashes;
    } kScales[] = {{true, "10", 14 + 7 + 19}, {false, "1", 3 * 14}};
    for (const auto& [isPaperScaled, scale, dashes] : kScales) {
        for (const PvStringView device : kDevices) {
            SCOPED_TRACE(testing::Message() << (isPaperScaled ? "scaled by the paper" : "scaled by the model") << " on "
                                            << PvString(device).toUtf8());
            const PvSmartPtr<PvGiRasterImage> sheet =
                sheetOn(*read(withScale(line, scale)), device, isPaperScaled, {10, 5, 14});
            ASSERT_TRUE(sheet);
            EXPECT_EQ(redRuns(*sheet), dashes);
        }
    }
}

namespace {

/// How a viewport of a sheet looks at the model.
struct SheetViewCase {
    double millimetresPerUnit;
    double twistDegrees = 0;
    bool isPerspective = false;
};

/// Viewports 50 millimetres square side by side on a sheet, each showing a red dashed line 45 millimetres long on the
/// paper, of the entity linetype scale given for each; each looks at a place of the model of its own.
std::string sheetOfViewports(std::initializer_list<SheetViewCase> views, const std::function<double(double)>& lineScale)
{
    // Group 90: on, the UCS icon at the origin, an adaptive grid; the sheet's own viewport without the grid.
    constexpr int kShown = 0x8000 | 0x20 | 0x40 | 0x80000;
    constexpr int kPerspective = 0x1;
    constexpr double kSide = 50, kLength = 45, kApart = 1e7;
    std::string model;
    std::string sheet = groups(0, "VIEWPORT", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbViewport", 10, 148.5, 20, 105,
                               30, 0, 40, 297, 41, 210, 68, 1, 69, 1, 12, 0, 22, 0, 16, 0, 26, 0, 36, 1, 17, 148.5, 27,
                               105, 37, 0, 42, 50, 45, 210, 51, 0, 90, 0x8000 | 0x20);
    int number = 2;
    for (const SheetViewCase& view : views) {
        const double x = kApart * (number - 2), length = kLength / view.millimetresPerUnit;
        model += groups(0, "LINE", 8, 0, 6, "DASHED", 62, 1, 48, lineScale(view.millimetresPerUnit), 100, "AcDbEntity",
                        100, "AcDbLine", 10, x, 20, 0, 30, 0, 11, x + length, 21, 0, 31, 0);
        sheet += groups(0, "VIEWPORT", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbViewport", 10,
                        35 + (kSide + 5) * (number - 2), 20, 105, 30, 0, 40, kSide, 41, kSide, 68, number, 69, number,
                        12, 0, 22, 0, 16, 0, 26, 0, 36, 1, 17, x + length / 2, 27, 0, 37, 0, 42, 50, 45,
                        kSide / view.millimetresPerUnit, 51, view.twistDegrees, 90,
                        kShown | (view.isPerspective ? kPerspective : 0));
        ++number;
    }
    return dxfFile("", model + sheet, kDashedLinetype);
}

} // namespace

/// A pattern through a viewport at 1:1, 1:10 and 1:1000, turned by its view's twist and in perspective keeps its
/// length on the paper where the paper scales it, and its length in the model where the model does: a pattern of
/// 7.5 millimetres on the paper lays floor(45 / 7.5) + 1 = 7 dashes along each line 45 millimetres long, the paper's
/// LTSCALE of 10 scaling it, or the lines' own scale of 10 units of the model for each millimetre of the paper.
TEST_F(DashFamilies, APatternThroughAViewportOfAnyScaleTwistOrPerspectiveKeepsItsLengthOnThePaperOrInTheModel)
{
    const std::initializer_list<SheetViewCase> views = {{1}, {0.1}, {0.001}, {1, 30}, {0.1, 0, true}};
    const struct {
        bool isPaperScaled;
        const char* scale;
        double (*lineScale)(double millimetresPerUnit);
    } kScales[] = {
        {true, "10", [](double) { return 1.0; }},
        {false, "1", [](double millimetresPerUnit) { return 10 / millimetresPerUnit; }},
    };
    constexpr int kDashesOfEachLine = 7;
    for (const auto& [isPaperScaled, scale, lineScale] : kScales) {
        const std::string drawing = withScale(sheetOfViewports(views, lineScale), scale);
        for (const PvStringView device : kDevices) {
            for (const DrawingWay& way : kDrawingWays) {
                SCOPED_TRACE(testing::Message() << (isPaperScaled ? "scaled by the paper" : "scaled by the model")
                                                << " on " << PvString(device).toUtf8() << ", " << way.name);
                const PvDbDatabasePtr sheet = read(drawing);
                const PvDbObjectId layoutId = pvDbFindLayoutNamed(*sheet, u"Layout1");
                pvDbSetCurrentLayout(*sheet, layoutId);
                layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write)->setPSLTSCALE(isPaperScaled);
                ConversionOptions options;
                options.deviceModule = PvString(device);
                options.drawsThroughCache = way.drawsThroughCache;
                options.sharesBlocks = way.sharesBlocks;
                options.size = {800, 600};
                prepareLayoutForExport(*sheet, layoutId, options);
                const PvSmartPtr<PvGiRasterImage> picture = renderCurrentLayout(*sheet, options);
                ASSERT_TRUE(picture);
                EXPECT_EQ(redRuns(*picture), kDashesOfEachLine * static_cast<int>(views.size()));
            }
        }
    }
}

/// Each line of a layer or a reference that alternates between dashed and solid takes the linetype that it defers to,
/// ByLayer, ByBlock, or ByBlock in a reference that is ByLayer, as it would take that linetype named as its own: the
/// pictures are the same pixel for pixel, the dashed lines dashed, on every device, directly and through the cache.
TEST_F(DashFamilies, ALineDrawsTheLinetypeThatItDefersToAsThatLinetypeNamedAsItsOwn)
{
    const std::string layers =
        "0|TABLE|2|LAYER|70|2|0|LAYER|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|DASHY|"
        "70|0|62|7|6|DASHED|0|LAYER|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|SOLIDY|"
        "70|0|62|7|6|CONTINUOUS|0|ENDTAB|";
    const auto placedAt = [](const std::string& name, double y, const char* layer, const char* linetype) {
        return groups(0, "INSERT", 8, layer, 6, linetype, 100, "AcDbEntity", 100, "AcDbBlockReference", 2, name, 10, 0,
                      20, y, 30, 0);
    };
    const auto lineAt = [](double y, const char* layer, const char* linetype) {
        return redLine(layer, linetype, {0, y, 0}, {10, y, 0});
    };
    const std::string deferring =
        dxfFile(block("K", lineAt(0, "0", "BYBLOCK")),
                lineAt(0, "DASHY", "BYLAYER") + lineAt(1, "SOLIDY", "BYLAYER") + lineAt(2, "DASHY", "BYLAYER") +
                    placedAt("K", 3, "0", "DASHED") + placedAt("K", 4, "SOLIDY", "BYLAYER") +
                    placedAt("K", 5, "DASHY", "BYLAYER") + lineAt(6, "SOLIDY", "BYLAYER"),
                kDashedLinetype + layers);
    const std::string naming =
        dxfFile(block("D", lineAt(0, "0", "DASHED")) + block("S", lineAt(0, "0", "CONTINUOUS")),
                lineAt(0, "DASHY", "DASHED") + lineAt(1, "SOLIDY", "CONTINUOUS") + lineAt(2, "DASHY", "DASHED") +
                    placedAt("D", 3, "0", "CONTINUOUS") + placedAt("S", 4, "SOLIDY", "CONTINUOUS") +
                    placedAt("D", 5, "DASHY", "CONTINUOUS") + lineAt(6, "SOLIDY", "CONTINUOUS"),
                kDashedLinetype + layers);
    const auto bytesOf = [](const PvGiRasterImage& picture) {
        std::vector<std::uint8_t> bytes(picture.scanLineBytes() * picture.heightInPixels());
        picture.copyScanLines(bytes, 0, picture.heightInPixels());
        return bytes;
    };
    for (const PvStringView device : kDevices) {
        for (const DrawingWay& way : kDrawingWays) {
            SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << ", " << way.name);
            const PvSmartPtr<PvGiRasterImage> named = modelOn(*read(naming), device, way);
            const PvSmartPtr<PvGiRasterImage> deferred = modelOn(*read(deferring), device, way);
            ASSERT_TRUE(named && deferred);
            // Four dashed lines of 14 dashes and three solid ones.
            EXPECT_GE(redRuns(*named), 4 * 13 + 3);
            EXPECT_EQ(bytesOf(*deferred), bytesOf(*named));
        }
    }
}

namespace {

/// Linetypes of a dash 1 long, then a gap 1.5 long whose end holds the text "GAS" half a unit high, set back 1.2 along
/// the line and 0.25 to its right, then a gap 0.5 long: the text turned with the line, laid along x, or kept upright.
std::string symbolLinetypes()
{
    const auto linetype = [](const char* handle, const char* name, int textFlags) {
        return groups(0, "LTYPE", 5, handle, 100, "AcDbSymbolTableRecord", 100, "AcDbLinetypeTableRecord", 2, name, 70,
                      0, 3, "Gas", 72, 65, 73, 3, 40, 3, 49, 1, 74, 0, 49, -1.5, 74, textFlags, 75, 0, 340, "30", 46,
                      0.5, 50, 0, 44, -1.2, 45, -0.25, 9, "GAS", 49, -0.5, 74, 0);
    };
    constexpr int kText = 2, kAlongX = 1, kUpright = 8;
    return groups(0, "TABLE", 2, "STYLE", 70, 1, 0, "STYLE", 5, "30", 100, "AcDbSymbolTableRecord", 100,
                  "AcDbTextStyleTableRecord", 2, "STANDARD", 70, 0, 40, 0, 41, 1, 50, 0, 71, 0, 42, 0.2, 3, "txt", 4,
                  "", 0, "ENDTAB", 0, "TABLE", 2, "LTYPE", 70, 3) +
           linetype("A1", "TURNED", kText) + linetype("A2", "ALONGX", kText | kAlongX) +
           linetype("A3", "UPRIGHT", kText | kUpright) + "0|ENDTAB|";
}

/// A red cubic spline of that linetype on four control points, its knots clamped at 0 and 1.
std::string splineThrough(std::initializer_list<PvGePoint3d> controlPoints, const char* linetype)
{
    constexpr int kPlanar = 8;
    std::string text = groups(0, "SPLINE", 8, 0, 6, linetype, 62, 1, 100, "AcDbEntity", 100, "AcDbSpline", 70, kPlanar,
                              71, 3, 72, 8, 73, 4, 74, 0, 40, 0, 40, 0, 40, 0, 40, 0, 40, 1, 40, 1, 40, 1, 40, 1);
    for (const PvGePoint3d& point : controlPoints)
        text += groups(10, point.x, 20, point.y, 30, point.z);
    return text;
}

/// A red line of that linetype.
std::string symbolLine(const char* linetype, double y0, double y1)
{
    return groups(0, "LINE", 8, 0, 6, linetype, 62, 1, 100, "AcDbEntity", 100, "AcDbLine", 10, 0, 20, y0, 30, 0, 11, 9,
                  21, y1, 31, 0);
}

} // namespace

/// A reference whose block the screen shows stretched is dashed in the block's own space: the texts of a line's
/// linetype turned with a mirroring one were mirrored, those laid along x and kept upright were judged by the block's
/// x and read upside down in a turned one; those of a spline faced the block's z, away from the viewer where the
/// reference turns the block over by its normal. Stretched on z alone, which leaves lines, arcs and splines in the
/// plane as they were, each reference shows the picture of the one not stretched: the texts on the side of a line and
/// the way round that they show there, mirrored with an arc that the mirror turns over, facing the viewer along a
/// spline, on every device and filed through DWG.
TEST_F(DashFamilies, TheTextsOfALinetypeShowInAReferenceStretchedOnZAsInOneNotStretched)
{
    const std::string frame =
        groups(0, "LINE", 8, 0, 62, 3, 100, "AcDbEntity", 100, "AcDbLine", 10, -1, 20, -1, 30, 0, 11, 10, 21, 7, 31, 0);
    const struct {
        const char* name;
        std::string entities;
    } kBlocks[] = {
        {"lines", symbolLine("TURNED", 0, 0) + symbolLine("ALONGX", 2, 3) + symbolLine("UPRIGHT", 5, 5) + frame},
        {"an arc", groups(0, "ARC", 8, 0, 6, "TURNED", 62, 1, 100, "AcDbEntity", 100, "AcDbCircle", 10, 4.5, 20, 0, 30,
                          0, 40, 4, 100, "AcDbArc", 50, 20, 51, 160) +
                       frame},
        {"a spline", splineThrough({{0, 0, 0}, {3, 6, 0}, {6, -2, 0}, {9, 4, 0}}, "TURNED") + frame},
    };
    const struct {
        const char* name;
        double xScale;
        double rotation;
        double normalZ = 1;
    } kReferences[] = {
        {"mirrored on x", -1, 0},
        {"turned by 150 degrees", 1, 150},
        {"mirrored on x and turned by 150 degrees", -1, 150},
        {"turned over by its normal", 1, 0, -1},
    };
    for (const auto& [content, entities] : kBlocks) {
        for (const auto& [name, xScale, rotation, normalZ] : kReferences) {
            const auto referenced = [&, xScale = xScale, rotation = rotation, normalZ = normalZ](double zScale) {
                return dxfFile(block("B", entities),
                               groups(0, "INSERT", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockReference", 2, "B", 10, 0,
                                      20, 0, 30, 0, 41, xScale, 42, 1, 43, zScale, 50, rotation, 210, 0, 220, 0, 230,
                                      normalZ),
                               symbolLinetypes());
            };
            SCOPED_TRACE(testing::Message() << content << ", " << name);
            for (const PvStringView device : kDevices) {
                SCOPED_TRACE(PvString(device).toUtf8());
                const PvSmartPtr<PvGiRasterImage> flat = modelOn(*read(referenced(1)), device);
                const PvSmartPtr<PvGiRasterImage> stretched = modelOn(*read(referenced(2)), device);
                ASSERT_TRUE(flat && stretched);
                EXPECT_GT(PictureInk::of(*stretched).likeness(PictureInk::of(*flat)), 0.97);
            }
            const PvSmartPtr<PvGiRasterImage> flat = modelOn(*read(referenced(1)), kDevices[0]);
            for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2013}) {
                SCOPED_TRACE(testing::Message() << "filed through DWG of version " << static_cast<int>(version));
                const PvDbDatabasePtr drawing = read(referenced(2));
                refileThroughDwg(*drawing, version);
                const PvSmartPtr<PvGiRasterImage> stretched = modelOn(*drawing, kDevices[0]);
                ASSERT_TRUE(flat && stretched);
                EXPECT_GT(PictureInk::of(*stretched).likeness(PictureInk::of(*flat)), 0.97);
            }
        }
    }
}

namespace {

/// A linetype of a dash 2 long, a gap half a unit, a dot and a gap half a unit, which shows where it starts and which
/// way it runs.
const std::string kPhaseLinetype = groups(0, "TABLE", 2, "LTYPE", 70, 1, 0, "LTYPE", 100, "AcDbSymbolTableRecord", 100,
                                          "AcDbLinetypeTableRecord", 2, "PHASE", 70, 0, 3, "Phase", 72, 65, 73, 4, 40,
                                          3, 49, 2, 74, 0, 49, -0.5, 74, 0, 49, 0, 74, 0, 49, -0.5, 74, 0, 0, "ENDTAB");

/// The ink turned over from left to right.
PictureInk mirrored(PictureInk ink)
{
    for (int y = 0; y < ink.height; ++y) {
        const auto row = ink.pixels.begin() + static_cast<std::ptrdiff_t>(y) * ink.width;
        std::reverse(row, row + ink.width);
    }
    return ink;
}

} // namespace

/// A dashed circle in a turned or mirrored reference, whose block the screen shows unstretched, was dashed in the eye's
/// space, from where its axes put the start: its pattern stayed as in the model, where its arcs and ellipses, and the
/// circle of a reference stretched on z, which is dashed in its block's space, turn and mirror with the reference. A
/// circle alone whose normal faces down starts where the axes of its plane put it, as one in a reference turned over
/// by its normal: each shows the mirror image of the curve that faces up, and a turned reference the picture of one
/// stretched on z, on every device and way of drawing.
TEST_F(DashFamilies, ADashedCurvesPatternTurnsAndMirrorsWithIt)
{
    // One pattern round the circle, a little shorter than it; the arc is centred and the ellipse too.
    const struct {
        const char* name;
        std::string facingUp;
        std::string facingDown;
    } kCurves[] = {
        {"a circle",
         groups(0, "CIRCLE", 8, 0, 6, "PHASE", 62, 1, 100, "AcDbEntity", 100, "AcDbCircle", 10, 0, 20, 0, 30, 0, 40,
                0.49),
         groups(0, "CIRCLE", 8, 0, 6, "PHASE", 62, 1, 100, "AcDbEntity", 100, "AcDbCircle", 10, 0, 20, 0, 30, 0, 40,
                0.49, 210, 0, 220, 0, 230, -1)},
        {"an arc",
         groups(0, "ARC", 8, 0, 6, "PHASE", 62, 1, 100, "AcDbEntity", 100, "AcDbCircle", 10, 0, 20, 0, 30, 0, 40, 0.6,
                100, "AcDbArc", 50, 10, 51, 350),
         ""},
        {"an ellipse",
         groups(0, "ELLIPSE", 8, 0, 6, "PHASE", 62, 1, 100, "AcDbEntity", 100, "AcDbEllipse", 10, 0, 20, 0, 30, 0, 11,
                0.6, 21, 0, 31, 0, 40, 0.6, 41, 0, 42, kPvTwoPi),
         ""},
    };
    const std::string frame = solidLine({-1, -1, 0}, {1, -1, 0}) + solidLine({1, -1, 0}, {1, 1, 0}) +
                              solidLine({1, 1, 0}, {-1, 1, 0}) + solidLine({-1, 1, 0}, {-1, -1, 0});
    const auto referenced = [&](const std::string& curve, double xScale, double zScale, double rotation,
                                double normalZ) {
        return dxfFile(block("B", curve),
                       groups(0, "INSERT", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockReference", 2, "B", 10, 0, 20, 0, 30,
                              0, 41, xScale, 42, 1, 43, zScale, 50, rotation, 210, 0, 220, 0, 230, normalZ) +
                           frame,
                       kPhaseLinetype);
    };
    for (const auto& [name, facingUp, facingDown] : kCurves) {
        for (const PvStringView device : {kDevices[0], kDevices[1]}) {
            for (const DrawingWay& way : kDrawingWays) {
                SCOPED_TRACE(testing::Message() << name << " on " << PvString(device).toUtf8() << ", " << way.name);
                const auto inkOf = [&](const std::string& text) {
                    const PvSmartPtr<PvGiRasterImage> picture = modelOn(*read(text), device, way);
                    return picture ? PictureInk::of(*picture) : PictureInk();
                };
                const PictureInk upright = inkOf(dxfFile("", facingUp + frame, kPhaseLinetype));
                ASSERT_GT(upright.width, 0);
                const PictureInk expectedMirror = mirrored(upright);
                EXPECT_GT(inkOf(referenced(facingUp, -1, 1, 0, 1)).likeness(expectedMirror), 0.97) << "mirrored on x";
                EXPECT_GT(inkOf(referenced(facingUp, 1, 1, 0, -1)).likeness(expectedMirror), 0.97)
                    << "turned over by its normal";
                if (!facingDown.empty()) {
                    EXPECT_GT(inkOf(dxfFile("", facingDown + frame, kPhaseLinetype)).likeness(expectedMirror), 0.97)
                        << "alone, its normal facing down";
                }
                for (const double xScale : {1.0, -1.0}) {
                    SCOPED_TRACE(xScale < 0 ? "mirrored on x and turned by 150 degrees" : "turned by 150 degrees");
                    EXPECT_GT(inkOf(referenced(facingUp, xScale, 1, 150, 1))
                                  .likeness(inkOf(referenced(facingUp, xScale, 2, 150, 1))),
                              0.97);
                }
            }
        }
    }
}

/// A spline dashed as polylines has its texts face the viewer, in the space in which it is dashed: they faced the
/// world's direction of the eye there, in the eye's own space, and a spline upright in front of a view from the front
/// showed its texts edge on, as lines. It shows the picture of the spline lying flat seen from above, on every device.
TEST_F(DashFamilies, TheTextsOfASplinesLinetypeFaceTheViewer)
{
    const auto drawing = [](bool isUpright) {
        const auto at = [isUpright](double x, double y) {
            return isUpright ? PvGePoint3d(x, 0, y) : PvGePoint3d(x, y, 0);
        };
        return dxfFile(
            "", splineThrough({at(0, 0), at(3, 6), at(6, -2), at(9, 4)}, "TURNED") + solidLine(at(-1, -1), at(10, 7)),
            symbolLinetypes() + (isUpright ? viewAlong(0, 1, 0) : ""));
    };
    for (const PvStringView device : kDevices) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const PvSmartPtr<PvGiRasterImage> fromAbove = modelOn(*read(drawing(false)), device);
        const PvSmartPtr<PvGiRasterImage> fromTheFront = modelOn(*read(drawing(true)), device);
        ASSERT_TRUE(fromAbove && fromTheFront);
        EXPECT_GT(PictureInk::of(*fromTheFront).likeness(PictureInk::of(*fromAbove)), 0.97);
    }
}

namespace {

/// A linetype of a dash 1 long, then a gap 1.5 long whose end holds the text "GAS" half a unit high, set back 1.2
/// along the line and half a unit to its left, then a gap 0.5 long.
std::string asideLinetype()
{
    return groups(0, "TABLE", 2, "STYLE", 70, 1, 0, "STYLE", 5, "30", 100, "AcDbSymbolTableRecord", 100,
                  "AcDbTextStyleTableRecord", 2, "STANDARD", 70, 0, 40, 0, 41, 1, 50, 0, 71, 0, 42, 0.2, 3, "txt", 4,
                  "", 0, "ENDTAB", 0, "TABLE", 2, "LTYPE", 70, 1, 0, "LTYPE", 5, "A1", 100, "AcDbSymbolTableRecord",
                  100, "AcDbLinetypeTableRecord", 2, "ASIDE", 70, 0, 3, "Gas", 72, 65, 73, 3, 40, 3, 49, 1, 74, 0, 49,
                  -1.5, 74, 2, 75, 0, 340, "30", 46, 0.5, 50, 0, 44, -1.2, 45, 0.5, 9, "GAS", 49, -0.5, 74, 0, 0,
                  "ENDTAB");
}

/// A line in the model, or with `space` 1 on the sheet, red or green, of that linetype.
std::string lineIn(int space, const char* linetype, int colour, const PvGePoint3d& from, const PvGePoint3d& to)
{
    return groups(0, "LINE", 8, 0, 67, space, 6, linetype, 62, colour, 100, "AcDbEntity", 100, "AcDbLine", 10, from.x,
                  20, from.y, 30, from.z, 11, to.x, 21, to.y, 31, to.z);
}

/// A solid green rectangle from `low` to `high`.
std::string frameIn(int space, const PvGePoint2d& low, const PvGePoint2d& high)
{
    constexpr int kGreen = 3;
    const PvGePoint3d corners[] = {{low.x, low.y, 0}, {high.x, low.y, 0}, {high.x, high.y, 0}, {low.x, high.y, 0}};
    std::string frame;
    for (std::size_t corner = 0; corner < std::size(corners); ++corner)
        frame += lineIn(space, "CONTINUOUS", kGreen, corners[corner], corners[(corner + 1) % std::size(corners)]);
    return frame;
}

/// Where the texts stand off the lines, beyond them, and the same with a frame about them that leaves room.
struct AsideCase {
    const char* name;
    std::string alone;
    std::string framed;
    bool isOnSheet = false;
};

std::vector<AsideCase> asideCases()
{
    constexpr int kRed = 1;
    // Up the left the texts lie left of the line; along the bottom, from right to left, below it.
    const std::string outward =
        lineIn(0, "ASIDE", kRed, {0, 0, 0}, {0, 9, 0}) + lineIn(0, "ASIDE", kRed, {9, 0, 0}, {0, 0, 0});
    // A mirror turns each line's way round on the screen, and its texts lie left of the way that it shows.
    const std::string mirrored =
        lineIn(0, "ASIDE", kRed, {0, 9, 0}, {0, 0, 0}) + lineIn(0, "ASIDE", kRed, {0, 0, 0}, {9, 0, 0});
    const auto referenced = [](double xScale, double rotation) {
        return groups(0, "INSERT", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockReference", 2, "B", 10, 0, 20, 0, 30, 0, 41,
                      xScale, 42, 1, 43, 1, 50, rotation);
    };
    const auto inModel = [](const std::string& blocks, const std::string& entities, const PvGePoint2d& low,
                            const PvGePoint2d& high) -> std::pair<std::string, std::string> {
        return {dxfFile(blocks, entities, asideLinetype()),
                dxfFile(blocks, entities + frameIn(0, low, high), asideLinetype())};
    };
    const auto [model, modelFramed] = inModel("", outward, {-5, -5}, {14, 14});
    // Turned by 90 degrees, or mirrored on x, the texts reach from about (-10, -1.5) to (1.5, 10): rasterized at a
    // slant, a letter may fall apart in runs of its own at one size and not at another.
    const auto [turned, turnedFramed] = inModel(block("B", outward), referenced(1, 90), {-14, -5}, {5, 14});
    const auto [mirror, mirrorFramed] = inModel(block("B", mirrored), referenced(-1, 0), {-14, -5}, {5, 14});
    const std::string onSheet =
        lineIn(1, "ASIDE", kRed, {0, 0, 0}, {0, 9, 0}) + lineIn(1, "ASIDE", kRed, {9, 0, 0}, {0, 0, 0});
    return {
        {"in the model", model, modelFramed},
        {"in a reference turned by 90 degrees", turned, turnedFramed},
        {"in a mirroring reference", mirror, mirrorFramed},
        {"on a sheet", dxfFile("", onSheet, asideLinetype()),
         dxfFile("", onSheet + frameIn(1, {-5, -5}, {14, 14}), asideLinetype()), true},
    };
}

/// The model or the first sheet, fitted for export or zoomed to its extents.
PvSmartPtr<PvGiRasterImage> fittedOn(PvDbDatabase& drawing, bool isOnSheet, bool isZoomed, PvStringView device,
                                     const DrawingWay& way)
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.deviceModule = PvString(device);
    options.drawsThroughCache = way.drawsThroughCache;
    options.sharesBlocks = way.sharesBlocks;
    const PvDbObjectId layoutId =
        isOnSheet ? pvDbFindLayoutNamed(drawing, u"Layout1") : pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId());
    pvDbSetCurrentLayout(drawing, layoutId);
    prepareLayoutForExport(drawing, layoutId, options);
    LayoutPicture picture(drawing, options);
    if (isZoomed)
        picture.zoomExtents(options.size);
    else
        picture.fit(options.size);
    return picture.take();
}

} // namespace

/// The fit measured the drawing on a device not yet given the picture's pixels, one pixel across, which shows every
/// pattern too fine to see: it left out the texts of a linetype, and those that lie beyond the lines that they follow
/// were cut off at the edge of the fitted picture. Fitted for export and zoomed to its extents, in the model, in
/// turned and mirroring references and on a sheet, the picture shows each text whole, as many runs of red as where a
/// frame about them leaves room, on every device and way of drawing.
TEST_F(DashFamilies, TheTextsOfALinetypeBeyondItsLinesLieWithinTheFittedPicture)
{
    for (const AsideCase& aside : asideCases()) {
        SCOPED_TRACE(aside.name);
        for (const PvStringView device : kDevices) {
            for (const DrawingWay& way : kDrawingWays) {
                SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << ", " << way.name);
                const PvSmartPtr<PvGiRasterImage> roomy =
                    fittedOn(*read(aside.framed), aside.isOnSheet, false, device, way);
                const PvSmartPtr<PvGiRasterImage> fitted =
                    fittedOn(*read(aside.alone), aside.isOnSheet, false, device, way);
                const PvSmartPtr<PvGiRasterImage> zoomed =
                    fittedOn(*read(aside.alone), aside.isOnSheet, true, device, way);
                ASSERT_TRUE(roomy && fitted && zoomed);
                // Six texts of three letters, and the dashes.
                EXPECT_GE(redRuns(*roomy), 6 * 3 + 6);
                EXPECT_EQ(redRuns(*fitted), redRuns(*roomy));
                EXPECT_EQ(redRuns(*zoomed), redRuns(*roomy));
            }
        }
    }
}

namespace {

/// A linetype of one dash and one gap.
std::string linetypeOf(const char* name, double dash, double gap)
{
    return groups(0, "TABLE", 2, "LTYPE", 70, 1, 0, "LTYPE", 100, "AcDbSymbolTableRecord", 100,
                  "AcDbLinetypeTableRecord", 2, name, 70, 0, 3, name, 72, 65, 73, 2, 40, dash + gap, 49, dash, 74, 0,
                  49, -gap, 74, 0, 0, "ENDTAB");
}

/// Red curves of every kind in that linetype: a line, a circle, an arc, an ellipse, a spline, and wide polylines with
/// bulges whose pattern runs along the whole of each or along each segment.
std::string curvesOfEveryKind(const char* linetype)
{
    const auto entity = [&](const char* kind, const char* subclass) {
        return groups(0, kind, 8, 0, 6, linetype, 62, 1, 100, "AcDbEntity", 100, subclass);
    };
    const auto polyline = [&](double y, bool isGeneratedWhole) {
        return entity("LWPOLYLINE", "AcDbPolyline") + groups(90, 3, 70, isGeneratedWhole ? 128 : 0, 43, 0.1, 10, 0, 20,
                                                             y, 42, 0.5, 10, 5, 20, y + 0.5, 10, 10, 20, y);
    };
    return entity("LINE", "AcDbLine") + groups(10, 0, 20, 0, 30, 0, 11, 10, 21, 0, 31, 0) +
           entity("CIRCLE", "AcDbCircle") + groups(10, 5, 20, 5, 30, 0, 40, 3) + entity("ARC", "AcDbCircle") +
           groups(10, 5, 20, 5, 30, 0, 40, 4, 100, "AcDbArc", 50, 0, 51, 270) + entity("ELLIPSE", "AcDbEllipse") +
           groups(10, 5, 20, 5, 30, 0, 11, 4.5, 21, 0, 31, 0, 40, 0.5, 41, 0, 42, 6.283185307179586) +
           entity("SPLINE", "AcDbSpline") +
           groups(70, 8, 71, 3, 72, 8, 73, 4, 74, 0, 40, 0, 40, 0, 40, 0, 40, 0, 40, 1, 40, 1, 40, 1, 40, 1, 10, 0, 20,
                  1, 30, 0, 10, 3, 20, 3, 30, 0, 10, 6, 20, 1, 30, 0, 10, 10, 20, 3, 30, 0) +
           polyline(9, true) + polyline(8, false);
}

/// How many pixels of the picture are red.
int redPixels(const PvGiRasterImage& picture)
{
    std::vector<std::uint8_t> row(picture.scanLineBytes());
    int count = 0;
    for (int y = 0; y < static_cast<int>(picture.heightInPixels()); ++y) {
        picture.copyScanLines(row, y, 1);
        for (std::size_t x = 0; x < picture.widthInPixels(); ++x)
            count += (std::uint32_t{row[3 * x + 2]} << 16 | std::uint32_t{row[3 * x + 1]} << 8 | row[3 * x]) == kRed;
    }
    return count;
}

} // namespace

/// A pattern that the picture shows finer than a pixel, a million dashes along a line ten units long and more, or one
/// whose dashes and gaps each reach far beyond the picture, draws each kind of curve as the same curve drawn solid, on
/// every device and way of drawing.
TEST_F(DashFamilies, APatternFarFinerThanAPixelOrFarBeyondThePictureDrawsEveryKindOfCurveSolid)
{
    const struct {
        const char* name;
        double dash;
        double gap;
    } kPatterns[] = {
        {"thousands of patterns along the line, each a sixteenth of a pixel", 1e-3, 5e-4},
        {"a million dashes along the line", 1e-5, 5e-6},
        {"a billion dashes along the line", 1e-8, 5e-9},
        {"dashes and gaps a billion units long", 1e9, 1e9},
    };
    for (const PvStringView device : kDevices) {
        for (const DrawingWay& way : kDrawingWays) {
            SCOPED_TRACE(testing::Message() << PvString(device).toUtf8() << ", " << way.name);
            const PvSmartPtr<PvGiRasterImage> solid =
                modelOn(*read(dxfFile("", curvesOfEveryKind("CONTINUOUS"))), device, way);
            ASSERT_TRUE(solid);
            const int solidRed = redPixels(*solid);
            EXPECT_GT(solidRed, 2000);
            for (const auto& [name, dash, gap] : kPatterns) {
                SCOPED_TRACE(name);
                const PvSmartPtr<PvGiRasterImage> picture =
                    modelOn(*read(dxfFile("", curvesOfEveryKind("FINE"), linetypeOf("FINE", dash, gap))), device, way);
                ASSERT_TRUE(picture);
                EXPECT_EQ(redRuns(*picture), redRuns(*solid));
                EXPECT_NEAR(redPixels(*picture), solidRed, solidRed / 50);
            }
        }
    }
}
