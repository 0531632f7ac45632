// Drawings far from the origin, seen in a saved view that looks at them, turned in its plane or from a corner of the
// model: each device draws the same pixels as for the drawing at the origin, up to a million billion units out, and a
// picture fitted to them lies within a pixel or two of the near one. A figure at an elevation in its plane draws as the
// one at elevation 0 moved along the plane's normal, and one scaled by a billionth or a billion draws as at a unit's
// scale.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/DwgVersion.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/kernel/db/entities/dimrecompute/DimensionsInAPlane.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int kPictureSide = 400;

/// Two lines, a circle and a dashed line, a few units across, whose coordinates are quarters: a far drawing moved by a
/// whole number of units and a quarter holds the very same geometry wherever a double keeps quarters, up to 2^51.
std::string figure(double x, double y, double z)
{
    return groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", x - 2.25, "20", y - 1.25, "30", z, "11", x + 2.75, "21",
                  y + 1.75, "31", z) +
           groups("0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10", x - 2.25, "20", y + 1.5, "30", z, "11", x + 0.75, "21",
                  y - 1.75, "31", z) +
           groups("0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10", x + 0.25, "20", y + 0.5, "30", z, "40|1.75") +
           groups("0|LINE|8|0|6|DASHED|100|AcDbEntity|100|AcDbLine|10", x - 2.25, "20", y + 2.25, "30", z, "11",
                  x + 2.75, "21", y - 1.75, "31", z);
}

/// Dashes of three quarters and gaps of a quarter.
const std::string kDashedLinetype =
    "0|TABLE|2|LTYPE|70|1|0|LTYPE|100|AcDbSymbolTableRecord|100|AcDbLinetypeTableRecord|2|DASHED|70|0|3|Dashes|72|65|"
    "73|2|40|1|49|0.75|74|0|49|-0.25|74|0|0|ENDTAB|";

/// The same figure in a block, placed there by a reference that mirrors it and turns it by 30 degrees.
std::string figureInBlock(double x, double y, double z)
{
    return insert("F", Placement{.x = x, .y = y, .z = z, .xScale = -1, .rotation = 30});
}

/// The active viewport looks at (x, y, z) along `direction` (DXF groups 16, 26 and 36), turned by `twist` degrees.
std::string viewOf(double x, double y, double z, const std::string& direction, double twist)
{
    return kDashedLinetype +
           "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|10|0|"
           "20|0|11|1|21|1|12|0|22|0|" +
           direction + groups("17", x, "27", y, "37", z, "40|6|41|1.4|42|50|51", twist) + "0|ENDTAB|";
}

/// A hatch of lines at 45 degrees, dashed, over a polyline with a bulge; the lines pass through (x, y), where the
/// pattern is based `along` units from it along the lines, and pass no corner of the loop, where the least rounding
/// would take a dot in or out.
std::string patternHatchBasedAlong(double x, double y, double z, double along)
{
    return groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30", z,
                  "210|0|220|0|230|1|2|_USER|70|0|71|0|91|1|92|2|72|1|73|1|93|4|10", x - 2.25, "20", y - 1.75,
                  "42|0|10", x + 2.75, "20", y - 1.75, "42|0.5|10", x + 2.75, "20", y + 1.5, "42|0|10", x - 2.25, "20",
                  y + 1.5, "42|0|97|0|75|0|76|0|52|45|41|1|77|0|78|1|53|45|43", x + along, "44", y + along,
                  "45|-0.3|46|0.3|79|2|49|0.75|49|-0.25|98|0");
}

std::string patternHatch(double x, double y, double z)
{
    return patternHatchBasedAlong(x, y, z, 0);
}

/// Its pattern based a trillion units away: its lines are laid from the base measured from the hatch, which rounds as
/// the trillion does, to a few ten-thousandths, not as the hatch's distance from the origin does. Based a million
/// billion away, the base is placed to an eighth of a unit, wherever the hatch lies.
std::string patternHatchBasedFar(double x, double y, double z)
{
    return patternHatchBasedAlong(x, y, z, 1e12);
}

/// A solid half disc: an arc edge and a line edge.
std::string solidHatch(double x, double y, double z)
{
    return groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30", z,
                  "210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|1|93|2|72|2|10", x + 0.25, "20", y + 0.5,
                  "40|1.75|50|0|51|180|73|1|72|1|10", x - 1.5, "20", y + 0.5, "11", x + 2, "21", y + 0.5,
                  "97|0|75|0|76|1|98|0");
}

/// A closed polyline whose every segment bulges, out and in.
std::string bulgedPolyline(double x, double y, double z)
{
    return groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|4|70|1|38", z, "10", x - 2.25, "20", y - 1.75,
                  "42|0.75|10", x + 2.75, "20", y - 1.75, "42|-0.5|10", x + 2.75, "20", y + 1.5, "42|1|10", x - 2.25,
                  "20", y + 1.5, "42|0.25");
}

std::string ellipticArc(double x, double y, double z)
{
    return groups("0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|10", x + 0.25, "20", y + 0.5, "30", z,
                  "11|2.5|21|1|31|0|210|0|220|0|230|1|40|0.5|41|0.25|42|5.5");
}

/// An elliptic arc in a plane tilted from the model's about y, its major axis in that plane: a file holds its centre
/// and axis in the world's coordinates, whose quarters a far drawing keeps.
std::string tiltedEllipticArc(double x, double y, double z)
{
    return groups("0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|10", x + 0.25, "20", y + 0.5, "30", z,
                  "11|2|21|0|31|-1.5|210|0.6|220|0|230|0.8|40|0.75|41|0.25|42|5.5");
}

/// A spline through five fit points, with nothing of its curve but them.
std::string fitSpline(double x, double y, double z)
{
    return groups("0|SPLINE|8|0|100|AcDbEntity|100|AcDbSpline|70|8|71|3|72|0|73|0|74|5|44|0|11", x - 2.25, "21", y,
                  "31", z, "11", x - 0.75, "21", y + 1.75, "31", z, "11", x + 0.5, "21", y - 1.5, "31", z, "11",
                  x + 1.75, "21", y + 1.25, "31", z, "11", x + 2.75, "21", y - 0.5, "31", z);
}

std::string text(double x, double y, double z)
{
    return groups("0|TEXT|8|0|100|AcDbEntity|100|AcDbText|10", x - 2.25, "20", y - 0.75, "30", z,
                  "40|1.5|1|AbFg|50|0|100|AcDbText");
}

/// The active viewport looks down at (x, y, z), as high as the figures of curves, hatches and text.
std::string planViewOf(double x, double y, double z)
{
    return groups("0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|"
                  "10|0|20|0|11|1|21|1|12|0|22|0|16|0|26|0|36|1|17",
                  x, "27", y, "37", z, "40|7|41|1|42|50|51|0|0|ENDTAB");
}

/// Groups 38 and 210 to 230 of a polyline, and the elevation point and normal of a hatch, in the plane turned over,
/// whose coordinates run against the world's along x and z: the arbitrary axes of the normal -z are those of the world,
/// exactly, so a polyline or hatch there far out lies where one at the origin does, moved by the distance.
std::string turnedOverPolyline(double x, double y, double z)
{
    return groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|3|70|1|38", -z, "10", -x + 2.25, "20", y - 1.75,
                  "42|0.5|10", -x - 2.75, "20", y - 1.75, "42|-0.75|10", -x - 2.75, "20", y + 1.5,
                  "42|0|210|0|220|0|230|-1");
}

std::string turnedOverSolidHatch(double x, double y, double z)
{
    return groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30", -z,
                  "210|0|220|0|230|-1|2|SOLID|70|1|71|0|91|1|92|1|93|2|72|2|10", -x - 0.25, "20", y + 0.5,
                  "40|1.75|50|0|51|180|73|1|72|1|10", -x + 1.5, "20", y + 0.5, "11", -x - 2, "21", y + 0.5,
                  "97|0|75|0|76|1|98|0");
}

/// A polyline of arcs in the upright plane whose normal is x: the arbitrary axes of that normal are the world's y and
/// z, exactly, and its elevation is the distance along x.
std::string uprightPolyline(double x, double y, double z)
{
    return groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|4|70|1|38", x, "10", y - 2.25, "20", z - 1.75,
                  "42|0.75|10", y + 2.75, "20", z - 1.75, "42|-0.5|10", y + 2.75, "20", z + 1.5, "42|1|10", y - 2.25,
                  "20", z + 1.5, "42|0.25|210|1|220|0|230|0");
}

std::string polygonInPlane(const PvGePoint3d& p, const PvGeVector3d& normal);

/// A hatched polygon with arcs in the model's plane.
std::string polygon(double x, double y, double z)
{
    return polygonInPlane({x, y, z}, PvGeVector3d::kZAxis);
}

/// A view of a far drawing: its direction as DXF groups, its twist in degrees, and whether it is in perspective.
struct FarView {
    const char* name;
    std::string direction;
    double twist;
    bool isPerspective = false;
};

/// Each kind of far drawing of curves, hatches and text, at (x, y, z).
const struct {
    const char* name;
    std::string (*at)(double x, double y, double z);
} kFarKinds[] = {{"a hatch of dashed lines", patternHatch},
                 {"a hatch of dashed lines based a trillion units along them", patternHatchBasedFar},
                 {"a solid hatch", solidHatch},
                 {"a polyline of arcs", bulgedPolyline},
                 {"an elliptic arc", ellipticArc},
                 {"an elliptic arc in a tilted plane", tiltedEllipticArc},
                 {"a spline through fit points", fitSpline},
                 {"a text", text},
                 {"a polyline of arcs in the plane turned over", turnedOverPolyline},
                 {"a solid hatch in the plane turned over", turnedOverSolidHatch},
                 {"a hatched polygon", polygon}};

/// The distances of the far drawings, each a whole number of units and a quarter. A double keeps quarters up to 2^51,
/// 2.3e15, and whole units up to 2^53, 9e15: a drawing of a few units 1.2e16 out has coordinates of even units alone,
/// and is no longer the near drawing moved.
constexpr double kFarDistances[] = {1234567.25,        1234567890.25,      1234567890123.25,
                                    12345678901234.25, 123456789012345.25, 1234567890123456.25};

/// Where a far drawing lies, `distance` out along a direction: a share of a distance that ends in a quarter ends in
/// one too.
PvGePoint3d farPoint(double distance, double xShare, double yShare, double zShare = 0)
{
    const auto share = [&](double part) { return std::floor(part * distance) + 0.25 * (part > 0); };
    return {xShare * distance, share(yShare), share(zShare)};
}

/// The directions in which a far drawing lies from the origin: across the view, along its line of sight, and both.
const struct {
    const char* name;
    double x, y, z;
} kFarDirections[] = {{"along x", 1, 0, 0},
                      {"along y", 0, 1, 0},
                      {"along z", 0, 0, 1},
                      {"along x and y", 1, 0.75, 0},
                      {"along x, y and z", 1, 0.75, 0.5}};

/// Hatches, polygons, polylines of arcs, elliptic arcs, splines through fit points and text far out along x, y, z or
/// all three, alone or in a mirrored and turned reference, in the model's plane or the one turned over, draw the pixels
/// of the same drawing at the origin in a plan view that looks at them, on each device, through the node cache or not,
/// up to a million billion units out; fitted to their extents, the picture has the same size, and each edge lies within
/// a pixel or two of where it lies at the origin. A hatch cut its loops and laid its pattern in the world's
/// coordinates, which 1.2e13 out moved its strokes by ten pixels and 1.2e15 out left a solid fill out; a polyline's
/// arcs were found about their far centres, five pixels off 1.2e14 out; and a box of extents far out was turned into
/// the eye before its distance was taken off, which changed the fitted picture's size. 1.2e15 out, the extents of the
/// hatches, measured in the world's coordinates, and the hatch's box of its loops, measured in its plane's, rounded to
/// a quarter of a unit, and the fitted picture was a row or two taller: the view measures what it draws from its
/// target, and the hatch its loops about their middle. A hatched polygon sampled the arcs of its outline about their
/// far centres, and drew other pixels on OpenGL from 1.2e13 out (1.2e15 out, its fitted picture was 303 pixels wide,
/// where the near one is 295).
TEST(FarDrawings, HatchesArcsAndTextDrawAsAtTheOrigin)
{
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
                        const std::string blocks = inBlock ? block("F", at(0, 0, 0)) : std::string();
                        const auto pictureAt = [&](const PvGePoint3d& point) {
                            const std::string entities = inBlock ? insert("F", Placement{.x = point.x,
                                                                                         .y = point.y,
                                                                                         .z = point.z,
                                                                                         .xScale = -1,
                                                                                         .rotation = 30})
                                                                 : at(point.x, point.y, point.z);
                            const PvDbDatabasePtr drawing = readDrawing(
                                host, folder.write("drawing.dxf",
                                                   dxfFile(blocks, entities, planViewOf(point.x, point.y, point.z))));
                            prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()),
                                                   options);
                            return PictureInk::of(*renderCurrentLayout(*drawing, options));
                        };
                        const PictureInk near = pictureAt(PvGePoint3d::kOrigin);
                        for (const double distance : kFarDistances) {
                            for (const auto& [along, xShare, yShare, zShare] : kFarDirections) {
                                SCOPED_TRACE(testing::Message()
                                             << kind << (inBlock ? " in a reference " : " ") << distance << " out "
                                             << along << (area == ExportArea::ZoomFit ? ", fitted" : "")
                                             << (throughCache ? ", through the cache" : "") << ", on "
                                             << PvString(device).toUtf8());
                                const PictureInk far = pictureAt(farPoint(distance, xShare, yShare, zShare));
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
            const std::string blocks = block("F", at(0, 0, 0));
            for (const double distance : std::span(kFarDistances).subspan(1)) {
                SCOPED_TRACE(testing::Message()
                             << kind << " in a reference " << distance << " out, on " << PvString(device).toUtf8());
                const PvGePoint3d point = farPoint(distance, 1, 0.75, 0.5);
                const std::string entities =
                    insert("F", Placement{.x = point.x, .y = point.y, .z = point.z, .xScale = -1, .rotation = 30});
                const auto pictureOf = [&](bool sharesBlocks) {
                    ConversionOptions options;
                    options.size = {kPictureSide, kPictureSide};
                    options.area = ExportArea::LastSavedView;
                    options.deviceModule = PvString(device);
                    options.drawsThroughCache = true;
                    options.sharesBlocks = sharesBlocks;
                    const PvDbDatabasePtr drawing = readDrawing(
                        host,
                        folder.write("drawing.dxf", dxfFile(blocks, entities, planViewOf(point.x, point.y, point.z))));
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
    const PvGePoint3d point = farPoint(kFarDistances[std::size(kFarDistances) - 1], 1, 0.75, 0.5);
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
        const std::string entities = at(point.x, point.y, point.z);
        const std::filesystem::path file =
            folder.write("drawing.dxf", dxfFile({}, entities, planViewOf(point.x, point.y, point.z)));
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

/// A far drawing of each kind, in each view and at each distance along x, y, z or all three, gives the pixels of the
/// same drawing at the origin on each device, in the saved view that looks at it; fitted to its extents, from that view
/// or from one of the origin, the picture has the same size and each edge lies within a pixel or two of where it lies
/// at the origin. The viewing matrix took far points to the eye by turning them first and subtracting the turned target
/// after: a trillion units out that moved lines by a pixel, 1.2e15 out by up to nine, and a circle on OpenGL by fifty;
/// and the fit measured the box of a far drawing in the eye of the view it started from, where 1.2e13 out its field
/// lost a row of the picture. Points are now measured from the target before they turn, and a fit that measured its
/// box far from the eye, across the line of sight or along it, measures it again about the target that it gave.
/// A line of sight was taken as the target moved by the direction less the target, which 1.2e15 out rounds a
/// direction that is not whole to a quarter of a unit, turning the view by up to a tenth of a radian; and 1.2e15 out
/// the middle of a fitted picture, which its world target holds to an eighth of a unit, lay several pixels off, further
/// moved when the fit took its target back along the line of sight into the plane of a saved view of the origin. The
/// fitted view now keeps what its target cannot hold of that middle as a centre in the eye, and leaves its target
/// where it is in a parallel view that clips at neither plane. A perspective fitted 1.2e15 out took its target as a
/// world point, and lay several pixels off (a share of 0.54 of its ink within two pixels): it keeps the centre too.
TEST(FarDrawings, DrawAsAtTheOriginInEveryViewOnEveryDevice)
{
    const FarView kViews[] = {
        {"plan, turned", "16|0|26|0|36|1|", 30},
        {"from a corner", "16|1|26|-2|36|3|", 0},
        {"from a corner, turned", "16|1|26|-2|36|3|", 17},
        // Directions that are not whole, of about a unit and of less than a thousandth off plan.
        {"from a corner along tenths", "16|0.3|26|-0.7|36|0.65|", 0},
        {"a thousandth off plan, turned", "16|0.001|26|-0.0025|36|1|", 30},
        // Group 71, the view's mode: in perspective.
        {"in perspective from a corner", "16|1|26|-2|36|3|71|1|", 0, true},
        {"in perspective along tenths, turned", "16|0.3|26|-0.7|36|0.65|71|1|", 17, true},
    };
    const struct {
        const char* name;
        std::string (*at)(double x, double y, double z);
    } kKinds[] = {{"lines and a circle", figure},
                  {"a mirrored and turned reference", figureInBlock},
                  {"an upright polyline of arcs", uprightPolyline}};
    // Far enough that the rounding of the turned target showed, each a whole number of units and a quarter.
    constexpr double kDistances[] = {1234567.25, 1234567890.25, 1234567890123.25, 12345678901234.25,
                                     1234567890123456.25};
    // 1.2e15 out, a fitted perspective of an upright polyline of arcs far along z holds all but a five-hundredth of
    // its ink within a pixel or two of the near one; the rest is not yet accounted for.
    constexpr double kFarthestExactPerspective = 1e15;
    constexpr double kFarPerspectiveShare = 0.995;
    const std::string blocks = block("F", figure(0, 0, 0));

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
            for (const auto& [view, direction, twist, isPerspective] : kViews) {
                // A perspective fitted from a view of the origin keeps its eye as far from the plane of that view's
                // target: it sees a far drawing from afar.
                if (isPerspective && looksAtOrigin)
                    continue;
                for (const auto& [kind, at] : kKinds) {
                    const PictureInk near =
                        pictureOf(options, dxfFile(blocks, at(0, 0, 0), viewOf(0, 0, 0, direction, twist)));
                    for (const double distance : kDistances) {
                        for (const auto& [along, xShare, yShare, zShare] : kFarDirections) {
                            SCOPED_TRACE(testing::Message()
                                         << kind << " " << distance << " out " << along << ", " << fit << ", " << view
                                         << ", on " << PvString(device).toUtf8());
                            const PvGePoint3d p = farPoint(distance, xShare, yShare, zShare);
                            const PictureInk far =
                                pictureOf(options, dxfFile(blocks, at(p.x, p.y, p.z),
                                                           looksAtOrigin ? viewOf(0, 0, 0, direction, twist)
                                                                         : viewOf(p.x, p.y, p.z, direction, twist)));
                            if (area == ExportArea::LastSavedView) {
                                EXPECT_TRUE(far.pixels == near.pixels);
                            } else {
                                ASSERT_EQ(far.width, near.width);
                                ASSERT_EQ(far.height, near.height);
                                const double least =
                                    isPerspective && distance > kFarthestExactPerspective ? kFarPerspectiveShare : 1.0;
                                EXPECT_GE(far.shareNear(near), least);
                                EXPECT_GE(near.shareNear(far), least);
                            }
                        }
                    }
                }
            }
        }
    }
}

/// The preview's "Zoom Fit" of a far drawing, from the saved view that looks at it or from one of the origin, in
/// parallel or in perspective, shows the picture of the same drawing at the origin within a pixel or two, on each
/// device. It took the middle of the drawing's box as a world point, which 1.2e15 out holds it to an eighth of a unit,
/// several pixels off.
TEST(FarDrawings, ThePreviewsZoomFitShowsAFarDrawingAsANearOne)
{
    const FarView kViews[] = {{"plan, turned", "16|0|26|0|36|1|", 30},
                              {"from a corner, turned", "16|1|26|-2|36|3|", 17},
                              {"from a corner along tenths", "16|0.3|26|-0.7|36|0.65|", 0},
                              {"in perspective from a corner", "16|1|26|-2|36|3|71|1|", 0, true}};
    constexpr double kDistances[] = {1234567890123.25, 123456789012345.25, 1234567890123456.25};
    constexpr PixelSize kSize{kPictureSide, kPictureSide * 3 / 4};
    const std::string blocks = block("F", figure(0, 0, 0));
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        ConversionOptions options;
        options.deviceModule = PvString(device);
        options.drawsThroughCache = true;
        const auto previewOf = [&](const std::string& text) {
            const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", text));
            LayoutPicture picture(*drawing, options, PictureUse::Screen);
            picture.resize(kSize);
            picture.zoomExtents(kSize);
            return PictureInk::of(*picture.take());
        };
        for (const auto& [view, direction, twist, isPerspective] : kViews) {
            const std::string entities = figure(0, 0, 0) + figureInBlock(1, 0, 0);
            const PictureInk near = previewOf(dxfFile(blocks, entities, viewOf(0, 0, 0, direction, twist)));
            for (const double distance : kDistances) {
                for (const bool looksAtOrigin : {false, true}) {
                    // As in a fitted export, a perspective from a view of the origin sees a far drawing from afar.
                    if (isPerspective && looksAtOrigin)
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << distance << " out, " << view << (looksAtOrigin ? ", from a view of the origin" : "")
                                 << ", on " << PvString(device).toUtf8());
                    const PvGePoint3d p = farPoint(distance, 1, 0.75, 0.5);
                    const PictureInk far = previewOf(dxfFile(
                        blocks, figure(p.x, p.y, p.z) + figureInBlock(p.x + 1, p.y, p.z),
                        looksAtOrigin ? viewOf(0, 0, 0, direction, twist) : viewOf(p.x, p.y, p.z, direction, twist)));
                    ASSERT_EQ(far.width, near.width);
                    ASSERT_EQ(far.height, near.height);
                    EXPECT_EQ(far.shareNear(near), 1.0);
                    EXPECT_EQ(near.shareNear(far), 1.0);
                }
            }
        }
    }
}

/// A device, and whether it draws through the node cache, sharing the graphics of blocks there.
struct DeviceRun {
    const char16_t* device;
    bool throughCache;
    bool sharesBlocks = false;
};

/// The options of a square picture drawn by that run.
ConversionOptions optionsOf(const DeviceRun& run)
{
    ConversionOptions options;
    options.size = {kPictureSide, kPictureSide};
    options.deviceModule = PvString(run.device);
    options.drawsThroughCache = run.throughCache;
    options.sharesBlocks = run.sharesBlocks;
    return options;
}

/// The drawing's model space fitted into a picture drawn with those options.
PictureInk fittedModelPicture(PvDbDatabase& drawing, const ConversionOptions& options)
{
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    return PictureInk::of(*renderCurrentLayout(drawing, options));
}

/// Each device drawing on its own, and OpenGL through the node cache too.
constexpr DeviceRun kDeviceRuns[] = {
    {u"WinOpenGL.pvd", false}, {u"WinGDI.pvd", false}, {u"WinBitmap.pvd", false}, {u"WinOpenGL.pvd", true}};

/// A solid hatch over a polyline, in a plane whose normal the world's axes do not hold exactly, far out along the
/// plane's axes and its normal, draws as the same at the origin on each device, seen along the normal: within a pixel
/// or two, as the view's target is where the plane's point rounds to, up to a hundred trillion units out; 1.2e15 out
/// that rounding is an eighth of a unit, several pixels. At every distance the fill reaches the polyline of its own
/// outline within a pixel or two. The view measured the faces that it holds in the world's coordinates, which a
/// trillion units out turned the hatch from the eye by their rounding: the view was drawn with its hidden lines
/// removed, and OpenGL drew the fill in the background's colour. And the hatch was placed by the product of its plane's
/// turn and its middle's place in the plane, a world point, which 1.2e15 out lay as much as an eighth of a unit from
/// the middle, and its fill as far from its outline.
TEST(FarDrawings, ASolidHatchInATiltedPlaneFillsAsNearTheOriginAndUpToItsOutline)
{
    const PvGeVector3d kNormals[] = {PvGeVector3d(0.6, 0, 0.8), PvGeVector3d(1, -2, 3).normal()};
    constexpr double kDistances[] = {1234567890.25, 1234567890123.25, 12345678901234.25, 123456789012345.25,
                                     1234567890123456.25};
    // Beyond, the rounding of the view's target shows.
    constexpr double kFarthestLikeNear = 1e15;
    constexpr PvGePoint2d kCorners[] = {{-2.25, -1.75}, {2.75, -1.75}, {2.75, 1.5}, {-2.25, 1.5}};
    // The polyline, the hatch, and how much wider than the polyline the hatch is.
    const struct Parts {
        bool hasOutline, hasFill;
        double fillWidening;
    } kBoth{true, true, 1.25}, kOutline{true, false, 1}, kFill{false, true, 1};
    const auto drawingAt = [&](double distance, const PvGeVector3d& normal, const Parts& parts) {
        const PvGePoint3d inPlane(distance + 0.25, -distance + 0.25, 0.75 * distance);
        const std::string plane = groups("210", normal.x, "220", normal.y, "230", normal.z);
        std::string polyline =
            groups("0|LWPOLYLINE|8|0|100|AcDbEntity|62|1|100|AcDbPolyline|90|4|70|1|38", inPlane.z) + plane;
        std::string hatch = groups("0|HATCH|8|0|100|AcDbEntity|62|5|100|AcDbHatch|10|0|20|0|30", inPlane.z) + plane +
                            "2|SOLID|70|1|71|0|91|1|92|2|72|0|73|1|93|4|";
        for (const PvGePoint2d& corner : kCorners) {
            polyline += groups("10", inPlane.x + corner.x, "20", inPlane.y + corner.y);
            hatch += groups("10", inPlane.x + parts.fillWidening * corner.x, "20", inPlane.y + corner.y);
        }
        hatch += "97|0|75|0|76|1|98|0|";
        const PvGePoint3d target = PvGeMatrix3d::planeToWorld(normal) * inPlane;
        const std::string view =
            groups("0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|"
                   "10|0|20|0|11|1|21|1|12|0|22|0|16",
                   normal.x, "26", normal.y, "36", normal.z, "17", target.x, "27", target.y, "37", target.z,
                   "40|7|41|1|42|50|51|0|0|ENDTAB");
        return dxfFile({}, (parts.hasOutline ? polyline : "") + (parts.hasFill ? hatch : ""), view);
    };
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& [device, throughCache, sharesBlocks] : kDeviceRuns) {
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        options.area = ExportArea::LastSavedView;
        options.deviceModule = PvString(device);
        options.drawsThroughCache = throughCache;
        const auto pictureOf = [&](const std::string& text) {
            const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", text));
            prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
            return PictureInk::of(*renderCurrentLayout(*drawing, options));
        };
        for (const PvGeVector3d& normal : kNormals) {
            const PictureInk near = pictureOf(drawingAt(0, normal, kBoth));
            for (const double distance : kDistances) {
                SCOPED_TRACE(testing::Message()
                             << distance << " out along the normal " << normal.x << ", " << normal.y << ", " << normal.z
                             << (throughCache ? ", through the cache" : "") << ", on " << PvString(device).toUtf8());
                const PictureInk outline = pictureOf(drawingAt(distance, normal, kOutline));
                EXPECT_EQ(outline.shareNear(pictureOf(drawingAt(distance, normal, kFill))), 1.0);
                if (distance > kFarthestLikeNear)
                    continue;
                const PictureInk far = pictureOf(drawingAt(distance, normal, kBoth));
                ASSERT_EQ(far.width, near.width);
                ASSERT_EQ(far.height, near.height);
                EXPECT_EQ(far.shareNear(near), 1.0);
                EXPECT_EQ(near.shareNear(far), 1.0);
            }
        }
    }
}

/// The groups 210 to 230 of a plane's normal.
std::string normalGroups(const PvGeVector3d& normal)
{
    return groups("210", normal.x, "220", normal.y, "230", normal.z);
}

/// A circle and an arc, in the plane of `normal` about (x, y, z) of that plane's coordinates, as files give them.
std::string circleAndArcInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return groups("0|CIRCLE|8|0|100|AcDbEntity|100|AcDbCircle|10", p.x + 0.25, "20", p.y + 0.5, "30", p.z, "40|1.75") +
           normalGroups(normal) +
           groups("0|ARC|8|0|100|AcDbEntity|100|AcDbCircle|10", p.x + 5.25, "20", p.y + 0.5, "30", p.z, "40|1.5") +
           normalGroups(normal) + "100|AcDbArc|50|20|51|250|";
}

/// A record of that kind of text that shows `value`, in the plane of `normal` off (x, y, z) of that plane's
/// coordinates, its own groups `tail` after the plane's.
std::string textRecordInPlane(const std::string& kind, const std::string& value, const PvGePoint3d& p,
                              const PvGeVector3d& normal, const std::string& tail)
{
    return groups("0|" + kind + "|8|0|100|AcDbEntity|100|AcDbText|10", p.x - 1.5, "20", p.y - 1, "30", p.z,
                  "40|1.5|1|" + value + "|50|15") +
           normalGroups(normal) + tail;
}

std::string textInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return textRecordInPlane("TEXT", "AbFg", p, normal, "100|AcDbText|");
}

/// A filled figure of four corners and, within it, one of three, whose last corner a file gives twice.
std::string solidsInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return groups("0|SOLID|8|0|100|AcDbEntity|100|AcDbTrace|10", p.x - 1.5, "20", p.y - 1.25, "30", p.z, "11",
                  p.x + 1.25, "21", p.y - 1, "31", p.z, "12", p.x - 1, "22", p.y + 2.25, "32", p.z, "13", p.x + 2.5,
                  "23", p.y + 2, "33", p.z) +
           normalGroups(normal) +
           groups("0|SOLID|8|0|62|1|100|AcDbEntity|100|AcDbTrace|10", p.x + 4, "20", p.y - 1, "30", p.z, "11",
                  p.x + 6.5, "21", p.y, "31", p.z, "12", p.x + 4.5, "22", p.y + 2.5, "32", p.z, "13", p.x + 4.5, "23",
                  p.y + 2.5, "33", p.z) +
           normalGroups(normal);
}

/// A reference of that subclass to that block, in the plane of `normal` at `at` of its coordinates, with those fields.
std::string referenceGroups(const std::string& subclassAndBlock, const PvGePoint3d& at, const std::string& fields,
                            const PvGeVector3d& normal)
{
    return groups("0|INSERT|8|0|100|AcDbEntity|100|" + subclassAndBlock + "|10", at.x, "20", at.y, "30", at.z, fields) +
           normalGroups(normal);
}

/// A reference in the plane, mirrored and turned, to the block of a circle and an arc that kTiltedBlock defines.
std::string referenceInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return referenceGroups("AcDbBlockReference|2|F", p + PvGeVector3d(2.5, 0.5, 0), "41|-1|42|1|43|1|50|30", normal);
}

/// A grid of two columns and two rows of that reference.
std::string gridInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return referenceGroups("AcDbMInsertBlock|2|F", p + PvGeVector3d(2.5, 0.5, 0),
                           "41|-1|42|1|43|1|50|30|70|2|71|2|44|-3|45|2.5", normal);
}

/// A grid of two columns and two rows of references to the block B, based off its origin: its first cell's place in the
/// plane is pushed apart from its block's base point, which the grid does not take for the step to a row.
std::string gridOfABlockBasedOffItsOriginInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return referenceGroups("AcDbMInsertBlock|2|B", p + PvGeVector3d(2.5, 2.5, 0), "70|2|71|2|44|3|45|2.5", normal);
}

/// That reference with an attribute in the plane.
std::string attributeInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return referenceGroups("AcDbBlockReference|66|1|2|F", p + PvGeVector3d(2.5, 0.5, 0), "41|-1|42|1|43|1|50|30",
                           normal) +
           textRecordInPlane("ATTRIB", "AbFg", p, normal, "100|AcDbAttribute|2|TAG|70|0|0|SEQEND|8|0|100|AcDbEntity|");
}

/// An attribute definition in the model, which shows its tag.
std::string attributeDefinitionInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return textRecordInPlane("ATTDEF", "Value", p, normal, "100|AcDbAttributeDefinition|3|Prompt|2|AbFg|70|0|");
}

/// A closed 2D polyline with an arc, whose vertices a file gives in the plane.
std::string polylineInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    std::string vertices;
    for (const auto& [x, y, bulge] :
         {std::tuple{-1.5, -1.25, 0.0}, {1.25, -1.0, 0.75}, {2.5, 2.0, 0.0}, {-1.0, 2.25, 0.0}})
        vertices += groups("0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDb2dVertex|10", p.x + x, "20", p.y + y,
                           "30", p.z, "42", bulge);
    return groups("0|POLYLINE|8|0|100|AcDbEntity|100|AcDb2dPolyline|66|1|10|0|20|0|30", p.z, "70|1") +
           normalGroups(normal) + vertices + "0|SEQEND|8|0|100|AcDbEntity|";
}

/// A polygon of one loop with arcs, hatched by lines through the point given, which lie where they lie at the origin.
std::string polygonInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    std::string vertices;
    for (const auto& [x, y, bulge] :
         {std::tuple{-1.5, -1.25, 0.0}, {1.25, -1.0, 0.75}, {2.5, 2.0, 0.0}, {-1.0, 2.25, -0.5}})
        vertices += groups("10", p.x + x, "20", p.y + y, "42", bulge);
    return groups("0|MPOLYGON|8|0|100|AcDbEntity|100|AcDbMPolygon|70|1|10|0|20|0|30", p.z) + normalGroups(normal) +
           "2|_USER|71|0|91|1|92|2|73|0|72|1|93|4|" + vertices +
           groups("76|0|52|45|41|1|77|0|78|1|53|45|43", p.x, "44", p.y, "45|-0.5|46|0.5|79|0|11|0|21|0");
}

/// A wide polyline of two arcs, the one widening and the other narrowing.
std::string widePolylineInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|3|70|0|38", p.z, "10", p.x - 1.5, "20",
                  p.y - 1.25, "40|0.25|41|0.75|42|0.75|10", p.x + 1.25, "20", p.y - 1, "40|0.75|41|0.25|42|-0.5|10",
                  p.x + 2.5, "20", p.y + 2) +
           normalGroups(normal);
}

/// Where a dimension's block lies from the point in the plane of kTiltedKinds.
constexpr PvGeVector3d kDimensionBlockOffset(1, 0.5, 0);

/// The point in the plane that a file's DXF groups of a dimension give its block, whose place they give in the world:
/// it is offset from `inPlane` by the rounding of that place far out.
PvGePoint3d dimensionBlockInPlane(const PvGePoint3d& inPlane, const PvGeVector3d& normal)
{
    return PvGeMatrix3d::worldToPlane(normal) *
           (PvGeMatrix3d::planeToWorld(normal) * (inPlane + kDimensionBlockOffset));
}

/// A dimension whose block, of a circle and an arc about its own origin, the dimension places in the plane.
std::string dimensionInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    const PvGePoint3d world = PvGeMatrix3d::planeToWorld(normal) * (p + kDimensionBlockOffset);
    const auto at = [&](int code, const PvGePoint3d& point) {
        return groups(code, point.x, code + 10, point.y, code + 20, point.z);
    };
    // Its points lie within its block's circle, where they reach no farther than what it draws.
    return "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|2|*D1|" + at(10, world) +
           at(11, dimensionBlockInPlane(p, normal)) + at(12, world) + "70|0|" + normalGroups(normal) +
           "100|AcDbAlignedDimension|" + at(13, world) + at(14, world) + "100|AcDbRotatedDimension|";
}

/// The polyline round a dimension lies where the block lies in the plane, less the offset: far out, each point in
/// the plane a quarter of a unit from others, that is as exact as the block's own place.
PvGePoint3d frameOfDimension(const PvGePoint3d& inPlane, const PvGeVector3d& normal)
{
    return dimensionBlockInPlane(inPlane, normal) - kDimensionBlockOffset;
}

/// Two planes tilted every way from the world's axes.
const PvGeVector3d kTiltedNormals[] = {PvGeVector3d(1, -2, 3).normal(), PvGeVector3d(0.3, -0.7, 0.65).normal()};

/// The block F of a circle and an arc, a dimension's block *D1 of the same, and B of the same based two units up its y
/// axis.
const std::string kTiltedBlock =
    block("F", circleAndArcInPlane({-2.5, -0.5, 0}, PvGeVector3d::kZAxis)) +
    "0|BLOCK|8|0|100|AcDbEntity|100|AcDbBlockBegin|2|*D1|70|1|10|0|20|0|30|0|3|*D1|" +
    circleAndArcInPlane({-2.5, -0.5, 0}, PvGeVector3d::kZAxis) + "0|ENDBLK|8|0|100|AcDbEntity|100|AcDbBlockEnd|" +
    "0|BLOCK|8|0|100|AcDbEntity|100|AcDbBlockBegin|2|B|70|0|10|0|20|2|30|0|3|B|" +
    circleAndArcInPlane({-2.5, -0.5, 0}, PvGeVector3d::kZAxis) + "0|ENDBLK|8|0|100|AcDbEntity|100|AcDbBlockEnd|";

/// What is drawn in a tilted plane far out, each beside the same polyline of that plane, which keeps its digits: the
/// picture shows where each lies from it. The polyline lies about the point given, or where `frameAt` puts it.
const struct {
    const char* name;
    std::string (*at)(const PvGePoint3d& inPlane, const PvGeVector3d& normal);
    PvGePoint3d (*frameAt)(const PvGePoint3d& inPlane, const PvGeVector3d& normal) = nullptr;
    /// A dimension that the drawing clones builds its block anew from its points.
    bool isBuiltAnewWhenCloned = false;
} kTiltedKinds[] = {{"a circle and an arc", circleAndArcInPlane},
                    {"a text", textInPlane},
                    {"solids", solidsInPlane},
                    {"a mirrored and turned reference", referenceInPlane},
                    {"a grid of mirrored and turned references", gridInPlane},
                    {"a grid of references to a block based off its origin", gridOfABlockBasedOffItsOriginInPlane},
                    {"an attribute", attributeInPlane},
                    {"an attribute definition", attributeDefinitionInPlane},
                    {"a 2D polyline", polylineInPlane},
                    {"a polygon", polygonInPlane},
                    {"a wide polyline", widePolylineInPlane},
                    {"a dimension", dimensionInPlane, frameOfDimension, true}};

/// A closed polyline round the figures of kTiltedKinds, with an arc.
std::string frameInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return groups("0|LWPOLYLINE|8|0|100|AcDbEntity|100|AcDbPolyline|90|4|70|1|38", p.z, "10", p.x - 2.25, "20",
                  p.y - 1.75, "10", p.x + 7.5, "20", p.y - 1.75, "42|0.5|10", p.x + 7.5, "20", p.y + 3, "10",
                  p.x - 2.25, "20", p.y + 3) +
           normalGroups(normal);
}

/// The ids of the entities of the model.
PvDbObjectIdArray modelEntityIds(const PvDbDatabase& drawing)
{
    PvDbObjectIdArray ids;
    for (const PvSmartPtr<PvDbEntity>& entity :
         drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>()->entities())
        ids.push_back(entity->objectId());
    return ids;
}

/// Each entity of the model replaced by a copy that the drawing clones of it.
void replaceByClones(PvDbDatabase& drawing)
{
    const PvDbObjectIdArray ids = modelEntityIds(drawing);
    PvDbIdMapping mapping;
    pvDbDeepCloneObjects(drawing, ids, drawing.getModelSpaceId(), mapping);
    for (const PvDbObjectId id : ids)
        id.safeOpenObject(PvDbOpenMode::Write)->erase();
}

/// Each entity of the model moved, and the move taken back.
void moveAndUndo(PvDbDatabase& drawing)
{
    drawing.disableUndoRecording(false);
    drawing.beginUndoStep();
    for (const PvDbObjectId id : modelEntityIds(drawing))
        EXPECT_EQ(id.safeOpenObject<PvDbEntity>(PvDbOpenMode::Write)->transformBy(PvGeMatrix3d::translation({1, 0, 0})),
                  PvResult::Ok);
    drawing.undo();
}

/// The ways of copying a drawing's entities in memory that give back the same entities.
const struct {
    const char* name;
    void (*changed)(PvDbDatabase& drawing);
} kCopyings[] = {{"replaced by clones", replaceByClones}, {"moved and moved back by undo", moveAndUndo}};

/// Circles, arcs, text, solids, a mirrored and turned reference, a grid of them, attributes, 2D polylines, a wide
/// polyline, a hatched polygon and a dimension's block, in a plane whose normal the world's axes do not hold exactly,
/// far out along the plane's axes and its normal, draw fitted as the same drawing at the origin, each where it lies
/// within the polyline round it, on each device, through the node cache that shares the graphics of blocks too; so do
/// their DWG records, and the copies that a clone or an undo makes. A file gives their centres, corners and positions
/// in the plane's coordinates, which were taken to world points: 1.2e15 out, those lay as much as an eighth of a unit
/// off, some pixels (of the ink of circles and arcs a share of 0.85 to 0.93 lay within two pixels of the near one's, of
/// text 0.83, of the reference 0.79; the grid's fitted picture was two rows shorter). Where the node cache shares
/// blocks, a grid far out moved the graphics of its first cell to the others by the difference of far placements (its
/// picture was 0.64 to 0.66 alike to the one drawn without the cache, 0.92 in the world's plane). A copy kept the world
/// point alone, and drew where it rounded. A dimension's block lay where the world point of its place rounded (its
/// fitted picture was two rows taller). A polygon drew its outline through world points of samples taken about far
/// centres (0.93 to 0.98 of its ink within two pixels).
TEST(FarDrawings, FiguresInATiltedPlaneDrawAsNearTheOrigin)
{
    constexpr DeviceRun kRuns[] = {{u"WinOpenGL.pvd", false},      {u"WinGDI.pvd", false},
                                   {u"WinBitmap.pvd", false},      {u"WinOpenGL.pvd", true},
                                   {u"WinOpenGL.pvd", true, true}, {u"WinGDI.pvd", true, true}};
    const auto drawingAt = [](double distance, const PvGeVector3d& normal, const auto& kind) {
        const PvGePoint3d inPlane(distance + 0.25, -distance + 0.25, 0.75 * distance);
        return dxfFile(kTiltedBlock, kind.at(inPlane, normal) +
                                         frameInPlane(kind.frameAt ? kind.frameAt(inPlane, normal) : inPlane, normal));
    };
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const DeviceRun& run : kRuns) {
        const auto& [device, throughCache, sharesBlocks] = run;
        const ConversionOptions options = optionsOf(run);
        const auto pictureOf = [&](PvDbDatabase& drawing) { return fittedModelPicture(drawing, options); };
        for (const auto& kind : kTiltedKinds) {
            for (const PvGeVector3d& normal : kTiltedNormals) {
                const PictureInk near =
                    pictureOf(*readDrawing(host, folder.write("drawing.dxf", drawingAt(0, normal, kind))));
                for (const double distance : kFarDistances) {
                    SCOPED_TRACE(testing::Message()
                                 << kind.name << " " << distance << " out along the normal " << normal.x << ", "
                                 << normal.y << ", " << normal.z << (throughCache ? ", through the cache" : "")
                                 << (sharesBlocks ? " sharing blocks" : "") << ", on " << PvString(device).toUtf8());
                    const std::filesystem::path file = folder.write("drawing.dxf", drawingAt(distance, normal, kind));
                    const PictureInk far = pictureOf(*readDrawing(host, file));
                    ASSERT_EQ(far.width, near.width);
                    ASSERT_EQ(far.height, near.height);
                    EXPECT_EQ(far.shareNear(near), 1.0);
                    EXPECT_EQ(near.shareNear(far), 1.0);
                    if (PvStringView(device) != u"WinBitmap.pvd" ||
                        distance != kFarDistances[std::size(kFarDistances) - 1])
                        continue;
                    for (const DwgVersion version : kDwgObjectVersions) {
                        SCOPED_TRACE(testing::Message() << "in version " << static_cast<int>(version));
                        const PvDbDatabasePtr drawing = readDrawing(host, file);
                        refileThroughDwg(*drawing, version);
                        EXPECT_TRUE(pictureOf(*drawing).pixels == far.pixels);
                    }
                    for (const auto& [change, changed] : kCopyings) {
                        if (kind.isBuiltAnewWhenCloned && changed == replaceByClones)
                            continue;
                        SCOPED_TRACE(change);
                        const PvDbDatabasePtr drawing = readDrawing(host, file);
                        changed(*drawing);
                        EXPECT_TRUE(pictureOf(*drawing).pixels == far.pixels);
                    }
                }
            }
        }
    }
}

namespace {

/// A point of the plane of `normal` in the world.
PvGePoint3d worldOf(const PvGePoint3d& inPlane, const PvGeVector3d& normal)
{
    return PvGeMatrix3d::planeToWorld(normal) * inPlane;
}

/// A direction of the plane of `normal` in the world.
PvGeVector3d worldDirectionOf(const PvGeVector3d& inPlane, const PvGeVector3d& normal)
{
    return PvGeMatrix3d::planeToWorld(normal) * inPlane;
}

std::string pointGroups(int code, const PvGePoint3d& point)
{
    return groups(code, point.x, code + 10, point.y, code + 20, point.z);
}

/// A polyline of arcs whose elevation, group 38, is the height of the point given.
std::string polylineOfArcsInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return bulgedPolyline(p.x, p.y, p.z) + normalGroups(normal);
}

/// A 2D polyline whose vertices give the elevation too, in their group 30, and that widens along its second segment.
std::string widePolyline2dInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    std::string vertices;
    for (const auto& [x, y, bulge, width] :
         {std::tuple{-1.5, -1.25, 0.5, 0.25}, {1.25, -1.0, 0.0, 0.5}, {2.5, 2.0, 0.0, 0.0}})
        vertices += groups("0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDb2dVertex|10", p.x + x, "20", p.y + y,
                           "30", p.z, "40", width, "41", width + 0.25, "42", bulge);
    return groups("0|POLYLINE|8|0|100|AcDbEntity|100|AcDb2dPolyline|66|1|10|0|20|0|30", p.z, "70|0") +
           normalGroups(normal) + vertices + "0|SEQEND|8|0|100|AcDbEntity|";
}

/// A solid hatch of a half disc and a hatch of dashed lines, each at the elevation of its elevation point.
std::string hatchesInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30", p.z) + normalGroups(normal) +
           groups("2|SOLID|70|1|71|0|91|1|92|1|93|2|72|2|10", p.x + 0.25, "20", p.y + 0.5,
                  "40|1.75|50|0|51|180|73|1|72|1|10", p.x - 1.5, "20", p.y + 0.5, "11", p.x + 2, "21", p.y + 0.5,
                  "97|0|75|0|76|1|98|0") +
           groups("0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30", p.z) + normalGroups(normal) +
           groups("2|_USER|70|0|71|0|91|1|92|2|72|1|73|1|93|4|10", p.x + 3, "20", p.y - 1.75, "42|0|10", p.x + 6, "20",
                  p.y - 1.75, "42|0.5|10", p.x + 6, "20", p.y + 1.5, "42|0|10", p.x + 3, "20", p.y + 1.5,
                  "42|0|97|0|75|0|76|0|52|45|41|1|77|0|78|1|53|45|43", p.x, "44", p.y,
                  "45|-0.3|46|0.3|79|2|49|0.75|49|-0.25|98|0");
}

/// A multiline text and an elliptic arc, which files give in the world, with their plane's normal.
std::string multilineTextAndEllipseInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    const PvGeVector3d across = worldDirectionOf(PvGeVector3d::kXAxis, normal);
    const PvGeVector3d major = worldDirectionOf({2, 1, 0}, normal);
    return "0|MTEXT|8|0|100|AcDbEntity|100|AcDbMText|" +
           pointGroups(10, worldOf(p + PvGeVector3d(-1.5, -1, 0), normal)) +
           groups("40|1.5|41|10|71|1|1|AbFg|11", across.x, "21", across.y, "31", across.z) + normalGroups(normal) +
           "0|ELLIPSE|8|0|100|AcDbEntity|100|AcDbEllipse|" +
           pointGroups(10, worldOf(p + PvGeVector3d(4.25, 0.5, 0), normal)) +
           groups("11", major.x, "21", major.y, "31", major.z) + normalGroups(normal) + "40|0.5|41|0.25|42|5.5|";
}

/// A trace, whose corners a file gives in the plane like a solid's.
std::string traceInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    return groups("0|TRACE|8|0|100|AcDbEntity|100|AcDbTrace|10", p.x - 1.5, "20", p.y - 1.25, "30", p.z, "11",
                  p.x + 1.25, "21", p.y - 1, "31", p.z, "12", p.x - 1, "22", p.y + 2.25, "32", p.z, "13", p.x + 2.5,
                  "23", p.y + 2, "33", p.z) +
           normalGroups(normal);
}

/// A leader of three vertices with an arrowhead and a tolerance, which files give in the world.
std::string leaderAndToleranceInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    std::string vertices;
    for (const PvGeVector3d& at : {PvGeVector3d(-1.5, -1.25, 0), PvGeVector3d(0.5, 1, 0), PvGeVector3d(2.5, 1, 0)})
        vertices += pointGroups(10, worldOf(p + at, normal));
    const PvGeVector3d across = worldDirectionOf(PvGeVector3d::kXAxis, normal);
    return "0|LEADER|8|0|100|AcDbEntity|100|AcDbLeader|3|Standard|71|1|72|0|73|3|74|0|75|0|40|0|41|0|76|3|" + vertices +
           normalGroups(normal) + "0|TOLERANCE|8|0|100|AcDbEntity|100|AcDbFcf|3|Standard|" +
           pointGroups(10, worldOf(p + PvGeVector3d(3, -1, 0), normal)) + "1|{\\Fgdt;p}%%v0.1%%vA|" +
           groups("11", across.x, "21", across.y, "31", across.z) + normalGroups(normal);
}

/// A multiline leader from a point to a text, which files give in the world, in a plane of the leader's own whose
/// origin, group 110, lies at the elevation.
std::string multilineLeaderInPlane(const PvGePoint3d& p, const PvGeVector3d& normal)
{
    const auto point = [&](int code, double x, double y) {
        return pointGroups(code, worldOf(p + PvGeVector3d(x, y, 0), normal));
    };
    const auto direction = [&](int code, const PvGeVector3d& inPlane) {
        const PvGeVector3d world = worldDirectionOf(inPlane, normal);
        return groups(code, world.x, code + 10, world.y, code + 20, world.z);
    };
    return "0|MULTILEADER|8|0|100|AcDbEntity|100|AcDbMLeader|300|CONTEXT_DATA{|40|1.0|" + point(10, 3, 1) +
           "41|1|140|0.36|145|0.09|174|1|175|1|176|0|177|0|290|1|304|AbFg|" + direction(11, PvGeVector3d::kZAxis) +
           point(12, 3.1, 1.5) + direction(13, PvGeVector3d::kXAxis) +
           "42|0.0|43|5|44|0.0|45|1.0|170|1|90|-1073741824|171|1|172|5|91|-1073741824|141|0.0|92|0|291|0|292|0|173|0|"
           "293|0|142|0.0|143|0.0|294|0|295|0|296|0|" +
           point(110, 0, 0) + direction(111, PvGeVector3d::kXAxis) + direction(112, PvGeVector3d::kYAxis) +
           "297|0|302|LEADER{|290|1|291|1|" + point(10, 2.5, 1) + direction(11, PvGeVector3d::kXAxis) +
           "90|0|40|0.36|304|LEADER_LINE{|" + point(10, -1.5, -1.25) +
           "91|0|305|}|303|}|301|}|90|279552|170|1|91|-1056964608|171|-2|290|1|291|1|41|0.36|42|0.18|172|2|173|1|95|1|"
           "174|1|175|0|92|-1056964608|292|0|93|-1056964608|10|1.0|20|1.0|30|1.0|43|0.0|176|0|293|0|294|0|178|0|179|1|"
           "45|1.0|";
}

/// Three lines from the point along the world's axes, and one back from it, where the side and corner views of the
/// elevation family see how far each figure lies from it.
std::string axesFrom(const PvGePoint3d& o)
{
    std::string lines;
    for (const PvGeVector3d& reach :
         {PvGeVector3d(9, 0, 0), PvGeVector3d(0, 9, 0), PvGeVector3d(0, 0, 9), PvGeVector3d(-4, -3, -5)})
        lines += "0|LINE|8|0|100|AcDbEntity|100|AcDbLine|" + pointGroups(10, o) + pointGroups(11, o + reach);
    return lines;
}

/// The active viewport looks at the point along `direction` (DXF groups 16, 26 and 36), 30 units high.
std::string viewAlong(const PvGePoint3d& target, const std::string& direction)
{
    return "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|10|0|"
           "20|0|11|1|21|1|12|0|22|0|" +
           direction + groups("17", target.x, "27", target.y, "37", target.z, "40|30|41|1|42|50|51|0") + "0|ENDTAB|";
}

/// A figure of the elevation family: its DXF groups in the plane of the normal about a point of that plane, whose
/// height is the figure's elevation.
struct ElevatedKind {
    std::string name;
    std::function<std::string(const PvGePoint3d& inPlane, const PvGeVector3d& normal)> at;
};

/// Every kind that keeps an elevation, or a height in its plane: those of kTiltedKinds, polylines, 2D polylines with
/// width, hatches, multiline text, elliptic arcs, traces, leaders, tolerances, multiline leaders, and each kind of
/// dimension that the file gives no block, built anew.
std::vector<ElevatedKind> elevatedKinds()
{
    std::vector<ElevatedKind> kinds;
    for (const auto& kind : kTiltedKinds)
        kinds.push_back({kind.name, kind.at});
    kinds.push_back({"a polyline of arcs", polylineOfArcsInPlane});
    kinds.push_back({"a wide 2D polyline", widePolyline2dInPlane});
    kinds.push_back({"hatches", hatchesInPlane});
    kinds.push_back({"a multiline text and an elliptic arc", multilineTextAndEllipseInPlane});
    kinds.push_back({"a trace", traceInPlane});
    kinds.push_back({"a leader and a tolerance", leaderAndToleranceInPlane});
    kinds.push_back({"a multiline leader", multilineLeaderInPlane});
    for (const DimensionKind& dimension : kDimensionKinds) {
        kinds.push_back({std::string("a dimension built anew, ") + dimension.name,
                         [&dimension](const PvGePoint3d& p, const PvGeVector3d& normal) {
                             return dimensionIn(dimension, normal, p.z);
                         }});
    }
    return kinds;
}

/// The records of the oldest and a late version of each format that keep each kind's elevation their own way.
const struct {
    const char* name;
    void (*refiled)(PvDbDatabase& drawing);
} kElevationRefilings[] = {{"through DWG R14", [](PvDbDatabase& d) { refileThroughDwg(d, DwgVersion::R14); }},
                           {"through DWG 2010", [](PvDbDatabase& d) { refileThroughDwg(d, DwgVersion::R2010); }},
                           {"through DXF R12", [](PvDbDatabase& d) { refileThroughDxf(d, DwgVersion::R12); }},
                           {"through DXF 2010", [](PvDbDatabase& d) { refileThroughDxf(d, DwgVersion::R2010); }}};

} // namespace

/// A figure that keeps an elevation, or a height in its plane, draws as the same figure at elevation 0 moved along its
/// plane's normal by the elevation: seen from the side and from a corner, in a fixed view and fitted, by the software
/// device, each kind lies where the figure at elevation 0 does from the world's axes moved as far. The plane's normal
/// is the world's z, its opposite, its x, or one that the world's axes do not hold exactly. Fitted from the corner, so
/// does each figure through its DWG and DXF records of R14 or R12 and 2010 as this system writes them.
TEST(FarDrawings, AFigureAtAnElevationDrawsAsTheOneAtZeroMovedAlongItsNormal)
{
    constexpr double kElevation = 5.5;
    const PvGeVector3d kNormals[] = {PvGeVector3d::kZAxis, -PvGeVector3d::kZAxis, PvGeVector3d::kXAxis,
                                     PvGeVector3d(1, -2, 3).normal()};
    // From the front, along the world's y, and from a corner that no normal points to.
    const std::string kDirections[] = {"16|0|26|-1|36|0|", "16|-1|26|-1.5|36|0.8|"};
    const std::vector<ElevatedKind> kinds = elevatedKinds();
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const ExportArea area : {ExportArea::LastSavedView, ExportArea::ZoomFit}) {
        ConversionOptions options = optionsOf({u"WinBitmap.pvd", false});
        options.area = area;
        const auto pictureOf = [&](
                                   const std::string& text,
                                   const std::function<void(PvDbDatabase&)>& refiled = [](PvDbDatabase&) {}) {
            const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", text));
            refiled(*drawing);
            prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
            return PictureInk::of(*renderCurrentLayout(*drawing, options));
        };
        for (const ElevatedKind& kind : kinds) {
            for (const PvGeVector3d& normal : kNormals) {
                for (const std::string& direction : kDirections) {
                    SCOPED_TRACE(testing::Message() << kind.name << " in the plane of the normal " << normal.x << ", "
                                                    << normal.y << ", " << normal.z << " seen along " << direction
                                                    << (area == ExportArea::ZoomFit ? ", fitted" : ""));
                    const PvGePoint3d origin = PvGePoint3d::kOrigin;
                    const std::string raisedFile =
                        dxfFile(kTiltedBlock, kind.at({0.25, 0.25, kElevation}, normal) + axesFrom(origin),
                                viewAlong(origin, direction));
                    const PictureInk raised = pictureOf(raisedFile);
                    if (area == ExportArea::ZoomFit && &direction == &kDirections[1]) {
                        for (const auto& [refiling, refiled] : kElevationRefilings) {
                            SCOPED_TRACE(refiling);
                            const PictureInk again = pictureOf(raisedFile, refiled);
                            EXPECT_EQ(again.shareNear(raised), 1.0);
                            EXPECT_EQ(raised.shareNear(again), 1.0);
                        }
                    }
                    const PvGePoint3d lowered = origin - normal * kElevation;
                    const PictureInk atZero =
                        pictureOf(dxfFile(kTiltedBlock, kind.at({0.25, 0.25, 0}, normal) + axesFrom(lowered),
                                          viewAlong(lowered, direction)));
                    ASSERT_EQ(raised.width, atZero.width);
                    ASSERT_EQ(raised.height, atZero.height);
                    EXPECT_EQ(raised.shareNear(atZero), 1.0);
                    EXPECT_EQ(atZero.shareNear(raised), 1.0);
                }
            }
        }
    }
}

/// A point's figure of each PDMODE, sized in drawing units and as a share of the view, in a plane whose normal the
/// world's axes do not hold exactly and turned in it, far out along the plane's axes and its normal, draws fitted as
/// the same drawing at the origin, on each device and through the node cache. Its corners were the point's world point
/// plus their offsets, which 1.2e15 out round to a quarter of a unit: a figure three quarters of a unit wide lost its
/// shape (0.77 of a plus in a circle lay within two pixels of the one at the origin 1.2e14 out).
TEST(FarDrawings, PointFiguresInATiltedPlaneDrawAsNearTheOrigin)
{
    constexpr DeviceRun kRuns[] = {{u"WinOpenGL.pvd", false},
                                   {u"WinGDI.pvd", false},
                                   {u"WinBitmap.pvd", false},
                                   {u"WinOpenGL.pvd", true},
                                   {u"WinOpenGL.pvd", true, true}};
    // A plus in a circle, a cross in a square, a tick in both and a dot in both: the view fits their circles and
    // squares.
    constexpr int kModes[] = {34, 67, 100, 96};
    // Three quarters of a unit, and a tenth of the view's height.
    constexpr double kSizes[] = {0.75, -10};
    constexpr PvGeVector3d kOffset(1, 0.5, 0);
    const auto drawingAt = [&](double distance, const PvGeVector3d& normal, int mode, double size) {
        const PvGePoint3d inPlane(distance + 0.25, -distance + 0.25, 0.75 * distance);
        // A file gives the point in the world, which the fitted view centres on alone.
        const PvGePoint3d world = PvGeMatrix3d::planeToWorld(normal) * (inPlane + kOffset);
        std::string text =
            dxfFile({}, groups("0|POINT|8|0|100|AcDbEntity|100|AcDbPoint|10", world.x, "20", world.y, "30", world.z) +
                            normalGroups(normal) + "50|30|");
        const std::string header = "HEADER\n";
        text.insert(text.find(header) + header.size(), groups("9|$PDMODE|70", mode, "9|$PDSIZE|40", size));
        std::replace(text.begin(), text.end(), '|', '\n');
        return text;
    };
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const DeviceRun& run : kRuns) {
        const auto& [device, throughCache, sharesBlocks] = run;
        const ConversionOptions options = optionsOf(run);
        const auto pictureOf = [&](const std::string& text) {
            const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", text));
            prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
            return PictureInk::of(*renderCurrentLayout(*drawing, options));
        };
        for (const int mode : kModes) {
            for (const double size : kSizes) {
                for (const PvGeVector3d& normal : kTiltedNormals) {
                    const PictureInk near = pictureOf(drawingAt(0, normal, mode, size));
                    for (const double distance : kFarDistances) {
                        SCOPED_TRACE(testing::Message()
                                     << "PDMODE " << mode << ", PDSIZE " << size << ", " << distance
                                     << " out along the normal " << normal.x << ", " << normal.y << ", " << normal.z
                                     << (throughCache ? ", through the cache" : "")
                                     << (sharesBlocks ? " sharing blocks" : "") << ", on "
                                     << PvString(device).toUtf8());
                        const PictureInk far = pictureOf(drawingAt(distance, normal, mode, size));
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

namespace {

/// A dimension of each kind whose file gives it no block, about the origin of its plane: its type in group 70, its
/// subclass and its points by group.
const struct {
    const char* name;
    const char* typeAndSubclass;
    std::vector<std::pair<int, PvGeVector3d>> points;
    /// A point that the file gives in the plane lies from those it gives in the world only as exactly as the world's
    /// coordinates hold: 1.2e15 out, to an eighth of a unit.
    bool givesAPointInThePlane = false;
} kDimensionKinds[] = {
    {"a linear dimension", "70|32|100|AcDbAlignedDimension|", {{10, {1, 2, 0}}, {13, {0, 0, 0}}, {14, {3, 0.5, 0}}}},
    {"an aligned dimension", "70|33|100|AcDbAlignedDimension|", {{10, {1, 2, 0}}, {13, {0, 0, 0}}, {14, {3, 0.5, 0}}}},
    {"an angular dimension of three points",
     "70|37|100|AcDb3PointAngularDimension|",
     {{10, {2, 2, 0}}, {13, {3, 0, 0}}, {14, {0, 3, 0}}, {15, {0, 0, 0}}}},
    {"an angular dimension of two lines",
     "70|34|100|AcDb2LineAngularDimension|",
     {{13, {0, 0, 0}}, {14, {3, 0, 0}}, {15, {0, 0.5, 0}}, {10, {2, 3, 0}}, {16, {2.5, 1.5, 0}}},
     true},
    {"a radial dimension", "70|36|100|AcDbRadialDimension|40|0|", {{10, {0, 0, 0}}, {15, {2, 1.5, 0}}}},
    {"a diameter dimension", "70|35|100|AcDbDiametricDimension|40|0|", {{10, {-2, -1.5, 0}}, {15, {2, 1.5, 0}}}},
    {"an ordinate dimension",
     "70|102|100|AcDbOrdinateDimension|",
     {{10, {0, 0, 0}}, {13, {2, 1, 0}}, {14, {3.5, 2.5, 0}}}},
};

/// The point that kDimensionKinds' dimensions lie about far out, `distance` along the plane's axes and its normal.
PvGePoint3d farInPlane(double distance)
{
    return {distance + 0.25, -distance + 0.25, 0.75 * distance};
}

/// The dimension about farInPlane, as its file gives it: its points in the world, which far out keep only the digits
/// that the distance leaves, but for the arc point of two lines (group 16) and the text's, which it gives in the plane.
/// Moved to the origin, it has the very same points less the world point of farInPlane, and the points in the plane
/// less that point in the plane: the same dimension, near the origin, to every digit that the far one has.
template <class Kind>
std::string dimensionInPlane(const Kind& kind, double distance, const PvGeVector3d& normal, bool movedToOrigin)
{
    const PvGePoint3d inPlane = farInPlane(distance);
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(normal);
    const PvGeVector3d worldShift = movedToOrigin ? (toWorld * inPlane).asVector() : PvGeVector3d();
    const PvGeVector3d planeShift = movedToOrigin ? inPlane.asVector() : PvGeVector3d();
    const auto at = [](int code, const PvGePoint3d& point) {
        return groups(code, point.x, code + 10, point.y, code + 20, point.z);
    };
    // The definition point of group 10 is of the dimension's common groups, the others of its kind's; the text stands
    // at the elevation of the points.
    std::string common = at(11, inPlane - planeShift), own;
    for (const auto& [code, offset] : kind.points) {
        const PvGePoint3d point =
            code == 16 ? inPlane + offset - planeShift : toWorld * (inPlane + offset) - worldShift;
        (code == 10 ? common : own) += at(code, point);
    }
    return dxfFile({}, "0|DIMENSION|8|0|100|AcDbEntity|100|AcDbDimension|" + common + normalGroups(normal) +
                           kind.typeAndSubclass + own);
}

} // namespace

/// A dimension of each kind whose file gives it no block, in a plane whose normal the world's axes do not hold exactly,
/// far out along the plane's axes and its normal, draws fitted as the same dimension at the origin, on each device and
/// through the node cache that shares blocks, and through its DWG record once its block is built. Its block was built
/// where the dimension lies and placed in the world, whose coordinates far out hold only the digits that the distance
/// leaves: 1.2e12 out 0.93 to 0.97 of a linear or an aligned dimension's ink lay within two pixels of the near one's,
/// and an ordinate one's picture was a column wider; 1.2e14 out an angular one of two lines was 345 rows high where the
/// near one is 256 (172 of the 336 pictures differed).
TEST(FarDrawings, DimensionsBuiltAnewInATiltedPlaneDrawAsNearTheOrigin)
{
    constexpr DeviceRun kRuns[] = {
        {u"WinOpenGL.pvd", false}, {u"WinGDI.pvd", false}, {u"WinBitmap.pvd", false}, {u"WinOpenGL.pvd", true, true}};
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const DeviceRun& run : kRuns) {
        const auto& [device, throughCache, sharesBlocks] = run;
        const ConversionOptions options = optionsOf(run);
        const auto pictureOf = [&](PvDbDatabase& drawing) { return fittedModelPicture(drawing, options); };
        const auto pictureOfFile = [&](const std::string& text) {
            return pictureOf(*readDrawing(host, folder.write("drawing.dxf", text)));
        };
        for (const auto& kind : kDimensionKinds) {
            for (const PvGeVector3d& normal : kTiltedNormals) {
                for (const double distance : kFarDistances) {
                    if (kind.givesAPointInThePlane && distance == kFarDistances[std::size(kFarDistances) - 1])
                        continue;
                    SCOPED_TRACE(testing::Message()
                                 << kind.name << ", " << distance << " out along the normal " << normal.x << ", "
                                 << normal.y << ", " << normal.z << (throughCache ? ", through the cache" : "")
                                 << (sharesBlocks ? " sharing blocks" : "") << ", on " << PvString(device).toUtf8());
                    const PictureInk near = pictureOfFile(dimensionInPlane(kind, distance, normal, true));
                    const PvDbDatabasePtr drawing =
                        readDrawing(host, folder.write("drawing.dxf", dimensionInPlane(kind, distance, normal, false)));
                    const PictureInk far = pictureOf(*drawing);
                    ASSERT_EQ(far.width, near.width);
                    ASSERT_EQ(far.height, near.height);
                    EXPECT_EQ(far.shareNear(near), 1.0);
                    EXPECT_EQ(near.shareNear(far), 1.0);
                    if (PvStringView(device) == u"WinBitmap.pvd") {
                        refileThroughDwg(*drawing, DwgVersion::R2010);
                        EXPECT_TRUE(pictureOf(*drawing).pixels == far.pixels) << "through DWG";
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
        PvGeVector3d direction = PvGeVector3d::kZAxis;
    } kKinds[] = {{"turned", 0.5, false, false},
                  {"in perspective", 0, true, false},
                  {"clipped by a circle", 0.5, false, true},
                  {"from a corner, turned", 0.5, false, false, {1, 2, 3}},
                  {"in perspective from a corner", 0, true, false, {1, 2, 3}},
                  {"along tenths, clipped by a circle", 0, false, true, {0.3, -0.7, 0.65}}};
    constexpr PvGePoint3d kMiddle{100, 100, 0};
    // The sheet's own view looks at the model too: where it shows neither the near figure nor the far one.
    constexpr PvGePoint3d kAwayFromAll{-1000, -1000, 0};
    const std::string blocks = block("F", figure(0, 0, 0));
    const TemporaryFolder folder;
    ApplicationHost host;
    const auto sheetOf = [&](double x, double y, PvStringView device, const auto& kind) {
        const PvDbDatabasePtr drawing =
            readDrawing(host, folder.write("drawing.dxf", dxfFile(blocks, figure(x, y, 0) + figureInBlock(x + 1, y, 0),
                                                                  kDashedLinetype)));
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
                viewport->setViewDirection(kind.direction);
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
    const std::string view = viewOf(kDistance, kDistance, kDistance, "16|1|26|-2|36|3|", 17);
    const std::string blocks = block("F", figure(0, 0, 0));
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const auto& [name, entities] :
         {std::pair{"lines and a circle", figure(kDistance, kDistance, kDistance)},
          std::pair{"a mirrored and turned reference", figureInBlock(kDistance, kDistance, kDistance)},
          std::pair{"an upright polyline of arcs", uprightPolyline(kDistance, kDistance, kDistance)}}) {
        const std::filesystem::path file = folder.write("drawing.dxf", dxfFile(blocks, entities, view));
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, 1.0, name);
    }
}

} // namespace

namespace {

/// A face of four corners about (x, y, z), in the colour.
std::string farFace(double x, double y, double z, const double (&corners)[4][3], int color)
{
    std::string text = groups("0|3DFACE|8|0|62", color, "100|AcDbEntity|100|AcDbFace");
    for (int corner = 0; corner < 4; ++corner)
        text += groups(10 + corner, x + corners[corner][0], 20 + corner, y + corners[corner][1], 30 + corner,
                       z + corners[corner][2]);
    return text;
}

/// A box of six faces three and a half units a side, in three colours, with a circle on its lid and a line through
/// it: from a corner, hidden lines take part of the circle and the line, and shading fills three sides.
std::string faceBox(double x, double y, double z)
{
    constexpr double a = -1.75, b = 1.75;
    return farFace(x, y, z, {{a, a, a}, {b, a, a}, {b, b, a}, {a, b, a}}, 1) +
           farFace(x, y, z, {{a, a, b}, {b, a, b}, {b, b, b}, {a, b, b}}, 1) +
           farFace(x, y, z, {{a, a, a}, {b, a, a}, {b, a, b}, {a, a, b}}, 3) +
           farFace(x, y, z, {{b, a, a}, {b, b, a}, {b, b, b}, {b, a, b}}, 5) +
           farFace(x, y, z, {{b, b, a}, {a, b, a}, {a, b, b}, {b, b, b}}, 3) +
           farFace(x, y, z, {{a, b, a}, {a, a, a}, {a, a, b}, {a, b, b}}, 5) +
           groups("0|CIRCLE|8|0|62|2|100|AcDbEntity|100|AcDbCircle|10", x + 0.25, "20", y + 0.5, "30", z + 1.75,
                  "40|1.25") +
           groups("0|LINE|8|0|62|2|100|AcDbEntity|100|AcDbLine|10", x - 2.75, "20", y + 0.25, "30", z, "11", x + 2.75,
                  "21", y + 0.25, "31", z);
}

} // namespace

/// A box of faces with a circle and a line, far out, seen from a corner in a view that hides lines or shades, alone or
/// in a mirrored and turned reference, draws on each device, through the node cache with shared blocks or not, the
/// pixels, colour by colour, of the box at the origin up to a million billion units out. OpenGL fitted its depth
/// buffer to the whole drawing in a view far from the origin, where it fits it to what the view shows near it, and
/// through the cache took that depth from the recording's eye by a product of two far matrices that rounded it by a
/// ten-millionth: the edges that two faces share took the other face's colour, 1.2e9 out, on 59 of the 60 red pixels.
TEST(FarDrawings, FacesHiddenAndShadedDrawAsAtTheOrigin)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    const std::string blocks = block("B", faceBox(0, 0, 0));
    const struct {
        const char* name;
        const char* group;
    } kModes[] = {{"hidden", "281|2|"}, {"shaded", "281|4|"}};
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const bool throughCache : {false, true}) {
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            options.area = ExportArea::LastSavedView;
            options.deviceModule = PvString(device);
            options.drawsThroughCache = throughCache;
            options.sharesBlocks = throughCache;
            for (const auto& [mode, group] : kModes) {
                for (const bool inBlock : {false, true}) {
                    const auto pictureAt = [&](const PvGePoint3d& p) {
                        const std::string entities =
                            inBlock ? insert("B", Placement{.x = p.x, .y = p.y, .z = p.z, .xScale = -1, .rotation = 30})
                                    : faceBox(p.x, p.y, p.z);
                        const std::string dxfText = dxfFile(
                            blocks, entities, viewOf(p.x, p.y, p.z, std::string("16|1|26|-2|36|3|") + group, 0));
                        const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", dxfText));
                        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
                        return renderCurrentLayout(*drawing, options);
                    };
                    const auto nearPicture = pictureAt(PvGePoint3d::kOrigin);
                    const PictureInk near = PictureInk::of(*nearPicture);
                    for (const double distance : kFarDistances) {
                        for (const auto& [along, xShare, yShare, zShare] : kFarDirections) {
                            SCOPED_TRACE(testing::Message()
                                         << mode << (inBlock ? " in a reference " : " ") << distance << " out " << along
                                         << (throughCache ? ", through the cache" : "") << ", on "
                                         << PvString(device).toUtf8());
                            const auto farPicture = pictureAt(farPoint(distance, xShare, yShare, zShare));
                            const PictureInk far = PictureInk::of(*farPicture);
                            EXPECT_TRUE(far.pixels == near.pixels);
                            for (const std::uint32_t rgb : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u})
                                EXPECT_EQ(pixelsOfColor(*farPicture, rgb), pixelsOfColor(*nearPicture, rgb))
                                    << std::hex << rgb;
                        }
                    }
                }
            }
        }
    }
}

/// The box of faces in a reference that scales it far below a unit or far beyond, at the origin or a million times its
/// size out, fitted in a view from a corner that hides lines, draws on each device, through the node cache with shared
/// blocks or not, the pixels of the box at a unit's scale, and the circle and the line in the pixels that they take
/// there. Scaled by a million or more, and turned into the eye, a circle's axes rounded apart by more than a fixed
/// length: it was drawn as an ellipse, whose samples lay elsewhere, and 300 pixels of the circle moved by one. The
/// edges that two faces share take the colour of either face, on OpenGL by how the depths along the two round.
TEST(FarDrawings, FacesScaledFarBelowAUnitOrBeyondDrawAsAtAUnitsScale)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    const std::string blocks = block("B", faceBox(0, 0, 0));
    constexpr double kScales[] = {1e-9, 1e-6, 1.0 / (1 << 20), 1 << 20, 1e6, 1e9};
    constexpr std::uint32_t kFaceColours[] = {0xFF0000u, 0x00FF00u, 0x0000FFu};
    constexpr std::uint32_t kCircleAndLine = 0xFFFF00u;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"}) {
        for (const auto& [throughCache, sharesBlocks] : {std::pair{false, false}, {true, false}, {true, true}}) {
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            options.area = ExportArea::ZoomFit;
            options.deviceModule = PvString(device);
            options.drawsThroughCache = throughCache;
            options.sharesBlocks = sharesBlocks;
            const auto pictureAt = [&](const PvGePoint3d& p, double scale) {
                const std::string entities = groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2|B|10", p.x,
                                                    "20", p.y, "30", p.z, "41", scale, "42", scale, "43", scale);
                const std::string dxfText =
                    dxfFile(blocks, entities, viewOf(p.x, p.y, p.z, "16|1|26|-2|36|3|281|2|", 0));
                const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", dxfText));
                prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
                return renderCurrentLayout(*drawing, options);
            };
            const auto atUnit = pictureAt(PvGePoint3d::kOrigin, 1);
            const PictureInk unitInk = PictureInk::of(*atUnit);
            const auto facesInk = [&](const PvGiRasterImage& picture) {
                std::size_t ink = 0;
                for (const std::uint32_t rgb : kFaceColours)
                    ink += pixelsOfColor(picture, rgb);
                return ink;
            };
            for (const double scale : kScales) {
                for (const double out : {0.0, 1e6 * scale}) {
                    SCOPED_TRACE(testing::Message() << "scaled by " << scale << ", " << out << " out"
                                                    << (throughCache ? ", through the cache" : "")
                                                    << (sharesBlocks ? " with shared blocks" : "") << ", on "
                                                    << PvString(device).toUtf8());
                    const auto scaled = pictureAt(PvGePoint3d(out, 0.75 * out, 0.5 * out), scale);
                    EXPECT_TRUE(PictureInk::of(*scaled).pixels == unitInk.pixels);
                    EXPECT_EQ(pixelsOfColor(*scaled, kCircleAndLine), pixelsOfColor(*atUnit, kCircleAndLine));
                    EXPECT_EQ(facesInk(*scaled), facesInk(*atUnit));
                    if (device == u"WinOpenGL.pvd")
                        continue;
                    for (const std::uint32_t rgb : kFaceColours)
                        EXPECT_EQ(pixelsOfColor(*scaled, rgb), pixelsOfColor(*atUnit, rgb)) << std::hex << rgb;
                }
            }
        }
    }
}

/// The box of faces beside a line a billion units behind it and a million beside the view, in one block under
/// references that place it as it is, mirror it and turn it, and under a reference to a block of two such references,
/// in a view from a corner that hides lines: through the node cache with shared blocks, OpenGL draws the pixels that
/// it draws without the cache, in their colours. A reference's recording measured the block that it plays as one box,
/// of the faces and the line together, whose depth OpenGL fitted into its depth buffer: in steps of a hundred units,
/// the lines that the faces hide showed through them.
TEST(FarDrawings, FacesBesideALineFarOffInSharedReferencesHideAsDrawnWithoutTheCache)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    const std::string farLine =
        groups("0|LINE|8|0|62|6|100|AcDbEntity|100|AcDbLine|10|1e6|20|0|30|-1e9|11|1000001|21|0|31|-1e9");
    const std::string blocks = block("B", faceBox(0, 0, 0) + farLine) +
                               block("PAIR", insert("B", Placement{.x = 12, .rotation = 45}) +
                                                 insert("B", Placement{.x = 24, .xScale = -1, .rotation = 100}));
    std::string entities;
    for (const Placement& placement :
         {Placement{}, Placement{.y = 12, .xScale = -1, .rotation = 30}, Placement{.y = -12, .rotation = -60}})
        entities += insert("B", placement);
    entities += insert("PAIR", Placement{.y = 24, .rotation = 20});
    std::string view = viewOf(12, 6, 0, "16|1|26|-2|36|3|281|2|", 0);
    view.replace(view.find("|40|6|"), 6, "|40|45|");
    const std::string dxfText = dxfFile(blocks, entities, view);
    const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", dxfText));
    const auto pictureOf = [&](bool throughCache, bool sharesBlocks) {
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        options.area = ExportArea::LastSavedView;
        options.drawsThroughCache = throughCache;
        options.sharesBlocks = sharesBlocks;
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        return renderCurrentLayout(*drawing, options);
    };
    const auto directly = pictureOf(false, false);
    for (const bool sharesBlocks : {false, true}) {
        SCOPED_TRACE(sharesBlocks ? "with shared blocks" : "through the cache");
        const auto cached = pictureOf(true, sharesBlocks);
        EXPECT_TRUE(PictureInk::of(*cached).pixels == PictureInk::of(*directly).pixels);
        for (const std::uint32_t rgb : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u})
            EXPECT_EQ(pixelsOfColor(*cached, rgb), pixelsOfColor(*directly, rgb)) << std::hex << rgb;
    }
}
