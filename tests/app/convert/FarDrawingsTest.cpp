// Drawings far from the origin, seen in a saved view that looks at them, turned in its plane or from a corner of the
// model: each device draws the same pixels as for the drawing at the origin, up to a million billion units out.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/DwgVersion.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <utility>

namespace {

constexpr int kPictureSide = 400;

/// Two lines, a circle and a dashed line, a few units across, whose coordinates are quarters: a far drawing moved by a
/// whole number of units and a quarter holds the very same geometry wherever a double keeps quarters, up to 2^51.
std::string figure(double x, double y)
{
    return groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", x - 2.25, "20", y - 1.25, "30|0|11", x + 2.75, "21",
                  y + 1.75, "31|0") +
           groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", x - 2.25, "20", y + 1.5, "30|0|11", x + 0.75, "21",
                  y - 1.75, "31|0") +
           groups("0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10", x + 0.25, "20", y + 0.5, "30|0|40|1.75") +
           groups("0|LINE|8|0|6|DASHED|100|AcDbEntity|100|AcDbLine|10", x - 2.25, "20", y + 2.25, "30|0|11", x + 2.75,
                  "21", y - 1.75, "31|0");
}

/// Dashes of three quarters and gaps of a quarter.
const std::string kDashedLinetype =
    "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|2|DASHED|70|0|3|Dashes|72|65|"
    "73|2|40|1|49|0.75|74|0|49|-0.25|74|0|0|ENDTAB|";

/// The same figure in a block, placed there by a reference that mirrors it and turns it by 30 degrees.
std::string figureInBlock(double x, double y)
{
    return insert("F", Placement{.x = x, .y = y, .xScale = -1, .rotation = 30});
}

/// The active viewport looks at (x, y) along `direction` (DXF groups 16, 26 and 36), turned by `twist` degrees.
std::string viewOf(double x, double y, const std::string& direction, double twist)
{
    return kDashedLinetype +
           "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|10|0|"
           "20|0|11|1|21|1|12|0|22|0|" +
           direction + groups("17", x, "27", y, "37|0|40|6|41|1.4|42|50|51", twist) + "0|ENDTAB|";
}

/// A hatch of lines at 45 degrees, dashed, over a polyline with a bulge; the lines pass through (x, y) and pass no
/// corner of the loop, where the least rounding would take a dot in or out.
std::string patternHatch(double x, double y)
{
    return groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|_USER|70|0|71|0|91|1|"
                  "92|2|72|1|73|1|93|4|10",
                  x - 2.25, "20", y - 1.75, "42|0|10", x + 2.75, "20", y - 1.75, "42|0.5|10", x + 2.75, "20", y + 1.5,
                  "42|0|10", x - 2.25, "20", y + 1.5, "42|0|97|0|75|0|76|0|52|45|41|1|77|0|78|1|53|45|43", x, "44", y,
                  "45|-0.3|46|0.3|79|2|49|0.75|49|-0.25|98|0");
}

/// A solid half disc: an arc edge and a line edge.
std::string solidHatch(double x, double y)
{
    return groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|"
                  "92|1|93|2|72|2|10",
                  x + 0.25, "20", y + 0.5, "40|1.75|50|0|51|180|73|1|72|1|10", x - 1.5, "20", y + 0.5, "11", x + 2,
                  "21", y + 0.5, "97|0|75|0|76|1|98|0");
}

/// A closed polyline whose every segment bulges, out and in.
std::string bulgedPolyline(double x, double y)
{
    return groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|4|70|1|10", x - 2.25, "20", y - 1.75,
                  "42|0.75|10", x + 2.75, "20", y - 1.75, "42|-0.5|10", x + 2.75, "20", y + 1.5, "42|1|10", x - 2.25,
                  "20", y + 1.5, "42|0.25");
}

std::string ellipticArc(double x, double y)
{
    return groups("0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|10", x + 0.25, "20", y + 0.5,
                  "30|0|11|2.5|21|1|31|0|210|0|220|0|230|1|40|0.5|41|0.25|42|5.5");
}

/// A spline through five fit points, with nothing of its curve but them.
std::string fitSpline(double x, double y)
{
    return groups("0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|70|8|71|3|72|0|73|0|74|5|44|0|11", x - 2.25, "21", y,
                  "31|0|11", x - 0.75, "21", y + 1.75, "31|0|11", x + 0.5, "21", y - 1.5, "31|0|11", x + 1.75, "21",
                  y + 1.25, "31|0|11", x + 2.75, "21", y - 0.5, "31|0");
}

std::string text(double x, double y)
{
    return groups("0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10", x - 2.25, "20", y - 0.75,
                  "30|0|40|1.5|1|AbFg|50|0|100|AcDbText");
}

/// The active viewport looks down at (x, y), as high as the figures of curves, hatches and text.
std::string planViewOf(double x, double y)
{
    return groups("0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|"
                  "10|0|20|0|11|1|21|1|12|0|22|0|16|0|26|0|36|1|17",
                  x, "27", y, "37|0|40|7|41|1|42|50|51|0|0|ENDTAB");
}

/// Each kind of far drawing of curves, hatches and text, at (x, y).
const struct {
    const char* name;
    std::string (*at)(double x, double y);
} kFarKinds[] = {{"a hatch of dashed lines", patternHatch},  {"a solid hatch", solidHatch},
                 {"a polyline of arcs", bulgedPolyline},     {"an elliptic arc", ellipticArc},
                 {"a spline through fit points", fitSpline}, {"a text", text}};

/// The distances of the far drawings, each a whole number of units and a quarter.
constexpr double kFarDistances[] = {1234567.25,        1234567890.25,      1234567890123.25,
                                    12345678901234.25, 123456789012345.25, 1234567890123456.25};

/// Where a far drawing lies, `distance` out along a direction: a share of a distance that ends in a quarter ends in
/// one too.
PvGePoint3d farPoint(double distance, double xShare, double yShare)
{
    return {xShare * distance, std::floor(yShare * distance) + 0.25 * (yShare > 0), 0};
}

/// Hatches, polylines of arcs, elliptic arcs, splines through fit points and text far out, alone or in a mirrored and
/// turned reference, draw the pixels of the same drawing at the origin in a plan view that looks at them, on each
/// device, through the node cache or not, up to a million billion units out; fitted to their extents up to a hundred
/// trillion out, the picture has the same size and each edge lies within a pixel or two of where it lies at the origin.
/// A hatch cut its loops and laid its pattern in the world's coordinates, which 1.2e13 out moved its strokes by ten
/// pixels and 1.2e15 out left a solid fill out; a polyline's arcs were found about their far centres, five pixels
/// off 1.2e14 out; and a box of extents far out was turned into the eye before its distance was taken off, which
/// changed the fitted picture's size.
TEST(FarDrawings, HatchesArcsAndTextDrawAsAtTheOrigin)
{
    const struct {
        const char* name;
        double x, y;
    } kDirections[] = {{"along x", 1, 0}, {"along y", 0, 1}, {"along both", 1, 0.75}};
    // As in the test of lines and circles: beyond, a fitted view's target and field round to a unit's sixty-fourth.
    constexpr double kFarthestFit = 1e14;
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const bool throughCache : {false, true}) {
            for (const ExportArea area : {ExportArea::LastSavedView, ExportArea::ZoomFit}) {
                ConversionOptions options;
                options.size = {kPictureSide, kPictureSide};
                options.area = area;
                options.deviceModule = PvString(device);
                options.drawsThroughCache = throughCache;
                for (const auto& [kind, at] : kFarKinds) {
                    for (const bool inBlock : {false, true}) {
                        const std::string blocks = inBlock ? block("F", at(0, 0)) : std::string();
                        const auto pictureAt = [&](const PvGePoint3d& point) {
                            const std::string entities =
                                inBlock
                                    ? insert("F", Placement{.x = point.x, .y = point.y, .xScale = -1, .rotation = 30})
                                    : at(point.x, point.y);
                            const PvDbDatabasePtr drawing = readDrawing(
                                host,
                                folder.write("drawing.dxf", dxfFile(blocks, entities, planViewOf(point.x, point.y))));
                            prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()),
                                                   options);
                            return PictureInk::of(*renderCurrentLayout(*drawing, options));
                        };
                        const PictureInk near = pictureAt(PvGePoint3d::kOrigin);
                        for (const double distance : kFarDistances) {
                            if (area == ExportArea::ZoomFit && distance > kFarthestFit)
                                continue;
                            for (const auto& [along, xShare, yShare] : kDirections) {
                                SCOPED_TRACE(testing::Message()
                                             << kind << (inBlock ? " in a reference " : " ") << distance << " out "
                                             << along << (area == ExportArea::ZoomFit ? ", fitted" : "")
                                             << (throughCache ? ", through the cache" : "") << ", on "
                                             << PvString(device).toUtf8());
                                const PictureInk far = pictureAt(farPoint(distance, xShare, yShare));
                                ASSERT_EQ(far.width, near.width);
                                ASSERT_EQ(far.height, near.height);
                                if (area == ExportArea::LastSavedView) {
                                    EXPECT_TRUE(far.pixels == near.pixels);
                                } else {
                                    EXPECT_EQ(far.shareNear(near), 1.0);
                                    EXPECT_EQ(near.shareNear(far), 1.0);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

/// In a view far from the origin, references record their own graphics on a device that shares blocks: a recording
/// that the references to a block share holds the block at the world's origin, in the eye of a view far from it,
/// which changed the pixels of the arcs of a polyline, an elliptic arc and text in a mirrored and turned reference from
/// 1.2e12 out on OpenGL and from 1.2e13 out on GDI. Through the cache with shared blocks, the picture is the one of
/// references that record their own, from the distance at which the view of a few units is far from the origin.
TEST(FarDrawings, FarReferencesDrawAsWhereEachRecordsItsOwnGraphics)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const auto& [kind, at] : kFarKinds) {
            const std::string blocks = block("F", at(0, 0));
            for (const double distance : std::span(kFarDistances).subspan(1)) {
                SCOPED_TRACE(testing::Message()
                             << kind << " in a reference " << distance << " out, on " << PvString(device).toUtf8());
                const PvGePoint3d point = farPoint(distance, 1, 0.75);
                const std::string entities =
                    insert("F", Placement{.x = point.x, .y = point.y, .xScale = -1, .rotation = 30});
                const auto pictureOf = [&](bool sharesBlocks) {
                    ConversionOptions options;
                    options.size = {kPictureSide, kPictureSide};
                    options.area = ExportArea::LastSavedView;
                    options.deviceModule = PvString(device);
                    options.drawsThroughCache = true;
                    options.sharesBlocks = sharesBlocks;
                    const PvDbDatabasePtr drawing = readDrawing(
                        host, folder.write("drawing.dxf", dxfFile(blocks, entities, planViewOf(point.x, point.y))));
                    prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
                    return PictureInk::of(*renderCurrentLayout(*drawing, options));
                };
                const PictureInk own = pictureOf(false);
                const PictureInk shared = pictureOf(true);
                ASSERT_EQ(shared.width, own.width);
                ASSERT_EQ(shared.height, own.height);
                EXPECT_TRUE(shared.pixels == own.pixels);
            }
        }
    }
}

/// The DWG records of far hatches, polylines of arcs, elliptic arcs, splines and text draw the pixels of their DXF
/// file, a million billion units out.
TEST(FarDrawings, HatchesArcsAndTextDrawAsTheirDxfFileThroughEveryDwgVersion)
{
    const PvGePoint3d point = farPoint(kFarDistances[std::size(kFarDistances) - 1], 1, 0.75);
    const TemporaryFolder folder;
    ApplicationHost host;
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.area = ExportArea::LastSavedView;
    const auto pictureOf = [&](PvDbDatabase& drawing) {
        prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
        return PictureInk::of(*renderCurrentLayout(drawing, options));
    };
    for (const auto& [name, at] : kFarKinds) {
        const std::string entities = at(point.x, point.y);
        const std::filesystem::path file =
            folder.write("drawing.dxf", dxfFile({}, entities, planViewOf(point.x, point.y)));
        const PictureInk fromDxf = pictureOf(*readDrawing(host, file));
        for (const DwgVersion version : kDwgObjectVersions) {
            SCOPED_TRACE(testing::Message() << name << " in version " << static_cast<int>(version));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refileThroughDwg(*drawing, version);
            const PictureInk fromDwg = pictureOf(*drawing);
            ASSERT_EQ(fromDwg.width, fromDxf.width);
            ASSERT_EQ(fromDwg.height, fromDxf.height);
            EXPECT_TRUE(fromDwg.pixels == fromDxf.pixels);
        }
    }
}

/// A far drawing of each kind, in each view and at each distance along x, y or both, gives the pixels of the same
/// drawing at the origin on each device, in the saved view that looks at it; fitted to its extents, from that view or
/// from one of the origin, the picture has the same size and each edge lies within a pixel or two of where it lies at
/// the origin. The viewing matrix took far points to the eye by turning them first and subtracting the turned target
/// after: a trillion units out that moved lines by a pixel, 1.2e15 out by up to nine, and a circle on OpenGL by fifty;
/// and the fit measured the box of a far drawing in the eye of the view it started from, where 1.2e13 out its field
/// lost a row of the picture. Points are now measured from the target before they turn, and a fit that measured its
/// box far from the eye measures it again about the target that it gave.
TEST(FarDrawings, DrawAsAtTheOriginInEveryViewOnEveryDevice)
{
    const struct {
        const char* name;
        std::string direction;
        double twist;
    } kViews[] = {
        {"plan, turned", "16|0|26|0|36|1|", 30},
        {"from a corner", "16|1|26|-2|36|3|", 0},
        {"from a corner, turned", "16|1|26|-2|36|3|", 17},
    };
    const struct {
        const char* name;
        std::string (*at)(double x, double y);
    } kKinds[] = {{"lines and a circle", figure}, {"a mirrored and turned reference", figureInBlock}};
    // Far enough that the rounding of the turned target showed, each a whole number of units and a quarter.
    constexpr double kDistances[] = {1234567.25, 1234567890.25, 1234567890123.25, 12345678901234.25,
                                     1234567890123456.25};
    const struct {
        const char* name;
        double x, y;
    } kDirections[] = {{"along x", 1, 0}, {"along y", 0, 1}, {"along both", 1, 0.75}};
    // A fitted view's target is a world point, which keeps the digits that a double keeps there: 1.2e13 out, a sixth of
    // a pixel of these pictures, so that an edge may move by one. At 1.2e15 the box of a turned reference rounds to a
    // quarter of a unit, and so does the field that is fitted to it.
    constexpr double kFarthestFit = 1e14;
    const std::string blocks = block("F", figure(0, 0));

    const TemporaryFolder folder;
    ApplicationHost host;
    const auto pictureOf = [&](const ConversionOptions& options, const std::string& text) {
        const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", text));
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        return PictureInk::of(*renderCurrentLayout(*drawing, options));
    };
    const struct {
        const char* name;
        ExportArea area;
        bool looksAtOrigin;
    } kFits[] = {
        {"in the saved view", ExportArea::LastSavedView, false},
        {"fitted from a saved view of it", ExportArea::ZoomFit, false},
        {"fitted from a saved view of the origin", ExportArea::ZoomFit, true},
    };
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const auto& [fit, area, looksAtOrigin] : kFits) {
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            options.area = area;
            options.deviceModule = PvString(device);
            for (const auto& [view, direction, twist] : kViews) {
                for (const auto& [kind, at] : kKinds) {
                    const PictureInk near =
                        pictureOf(options, dxfFile(blocks, at(0, 0), viewOf(0, 0, direction, twist)));
                    for (const double distance : kDistances) {
                        for (const auto& [along, xShare, yShare] : kDirections) {
                            SCOPED_TRACE(testing::Message()
                                         << kind << " " << distance << " out " << along << ", " << fit << ", " << view
                                         << ", on " << PvString(device).toUtf8());
                            // A share of a distance that ends in a quarter ends in one too.
                            const double x = xShare * distance;
                            const double y = std::floor(yShare * distance) + 0.25 * (yShare > 0);
                            const PictureInk far =
                                pictureOf(options, dxfFile(blocks, at(x, y),
                                                           looksAtOrigin ? viewOf(0, 0, direction, twist)
                                                                         : viewOf(x, y, direction, twist)));
                            if (area == ExportArea::LastSavedView) {
                                EXPECT_TRUE(far.pixels == near.pixels);
                            } else if (distance < kFarthestFit) {
                                ASSERT_EQ(far.width, near.width);
                                ASSERT_EQ(far.height, near.height);
                                EXPECT_EQ(far.shareNear(near), 1.0);
                                EXPECT_EQ(near.shareNear(far), 1.0);
                            }
                        }
                    }
                }
            }
        }
    }
}

/// A sheet's viewport that looks at a far model, turned in its plane, in perspective or clipped by a circle, shows it
/// on each device as one that looks at the model at the origin.
TEST(FarDrawings, ASheetsViewportShowsAFarModelAsANearOne)
{
    const struct {
        const char* name;
        double twist;
        bool isPerspective;
        bool isClippedByCircle;
    } kKinds[] = {
        {"turned", 0.5, false, false}, {"in perspective", 0, true, false}, {"clipped by a circle", 0.5, false, true}};
    constexpr PvGePoint3d kMiddle{100, 100, 0};
    // The sheet's own view looks at the model too: where it shows neither the near figure nor the far one.
    constexpr PvGePoint3d kAwayFromAll{-1000, -1000, 0};
    const std::string blocks = block("F", figure(0, 0));
    const TemporaryFolder folder;
    ApplicationHost host;
    const auto sheetOf = [&](double x, double y, PvStringView device, const auto& kind) {
        const PvDbDatabasePtr drawing =
            readDrawing(host, folder.write("drawing.dxf",
                                           dxfFile(blocks, figure(x, y) + figureInBlock(x + 1, y), kDashedLinetype)));
        const PvDbObjectId layoutId = pvDbFindLayoutNamed(*drawing, u"Layout1");
        pvDbSetCurrentLayout(*drawing, layoutId);
        const auto sheet =
            layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
                PvDbOpenMode::Write);
        // The sheet's own view first, then the one that looks at the model.
        for (const bool isSheets : {true, false}) {
            const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
            viewport->applyDatabaseDefaults(drawing.get());
            viewport->setCenterPoint(kMiddle);
            viewport->setWidth(isSheets ? 200 : 100);
            viewport->setHeight(isSheets ? 200 : 70);
            viewport->setViewTarget(isSheets ? kAwayFromAll : PvGePoint3d(x, y, 0));
            viewport->setViewCenter({0, 0});
            viewport->setViewHeight(isSheets ? 200 : 7);
            if (!isSheets) {
                viewport->setTwistAngle(kind.twist);
                viewport->setPerspectiveOn(kind.isPerspective);
            }
            sheet->appendEntity(viewport);
            if (!isSheets && kind.isClippedByCircle) {
                const PvSmartPtr<PvDbCircle> outline = pvCreate<PvDbCircle>();
                outline->applyDatabaseDefaults(drawing.get());
                outline->setCenter(kMiddle);
                outline->setRadius(30);
                viewport->setNonRectClipEntityId(sheet->appendEntity(outline));
            }
        }
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        options.deviceModule = PvString(device);
        prepareLayoutForExport(*drawing, layoutId, options);
        return PictureInk::of(*renderCurrentLayout(*drawing, options));
    };
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const auto& kind : kKinds) {
            const PictureInk near = sheetOf(0, 0, device, kind);
            for (const double distance : {1234567890123.25, 1234567890123456.25}) {
                SCOPED_TRACE(testing::Message()
                             << kind.name << ", " << distance << " out, on " << PvString(device).toUtf8());
                const PictureInk far = sheetOf(distance, distance, device, kind);
                ASSERT_EQ(far.width, near.width);
                ASSERT_EQ(far.height, near.height);
                EXPECT_TRUE(far.pixels == near.pixels);
            }
        }
    }
}

/// The DWG records of far drawings draw as their DXF file does.
TEST(FarDrawings, DrawAsTheirDxfFileThroughEveryDwgVersion)
{
    constexpr double kDistance = 12345678901234.25;
    const std::string view = viewOf(kDistance, kDistance, "16|1|26|-2|36|3|", 17);
    const std::string blocks = block("F", figure(0, 0));
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& [name, entities] :
         {std::pair{"lines and a circle", figure(kDistance, kDistance)},
          std::pair{"a mirrored and turned reference", figureInBlock(kDistance, kDistance)}}) {
        const std::filesystem::path file = folder.write("drawing.dxf", dxfFile(blocks, entities, view));
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, 1.0, name);
    }
}

} // namespace
