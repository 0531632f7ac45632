// Families of filled figures with a thickness that no sample shows: solids and traces of four corners and of three,
// their thickness along their normal and against it, normals up, down and leaning, in model space and in references
// that mirror, turn and stretch them, seen from a corner and along the normal, on every device as the batch draws and
// as the screen draws, which removes hidden lines in software on the GDI and software devices, from the DXF file and
// with their entities filed as the DWG records of every version. With a thickness a filled figure is a prism: the one
// that a wide polyline's segment of the same outline and thickness is. Seen along its normal it is the figure it is
// without one.
#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace {

constexpr int kPictureSide = 300;
constexpr int kRed = 1;
/// Of the ink of a prism and of the wide polyline's box: both are drawn as the same faces, which two ways of sampling
/// them may move by a pixel.
constexpr double kLeastLikeness = 0.95;
/// Of the ink of the picture of the DXF file and of that of the same entities as records of any DWG version.
constexpr double kSameLikeness = 0.99;

/// A device, and whether it draws as the batch does or as the screen does: the GDI and software devices remove hidden
/// lines, in software, on the screen alone, and draw them as wireframe in the batch.
struct Way {
    const char* device;
    PictureUse use;
};

std::ostream& operator<<(std::ostream& out, const Way& way)
{
    return out << way.device << (way.use == PictureUse::Screen ? " on the screen" : "");
}

constexpr Way kWays[] = {{"WinOpenGL.pvd", PictureUse::Export},
                         {"WinGDI.pvd", PictureUse::Export},
                         {"WinBitmap.pvd", PictureUse::Export},
                         {"WinGDI.pvd", PictureUse::Screen},
                         {"WinBitmap.pvd", PictureUse::Screen}};

/// A figure in the plane of its normal, in the normal's coordinates, and the wide polyline segment of the same outline:
/// from the middle of its left side to its right, as wide as the figure's left side at the start and as its right side
/// at the end.
struct Figure {
    const char* name;
    const char* entity;
    /// The corners in the order of their groups, which go round the outline as 0, 1, 3, 2.
    double corners[4][2];
    double startWidth, endWidth;
};

constexpr Figure kFigures[] = {
    {"Square", "SOLID", {{0, 0}, {10, 0}, {0, 10}, {10, 10}}, 10, 10},
    {"Triangle", "SOLID", {{0, 0}, {10, 5}, {0, 10}, {0, 10}}, 10, 0},
    {"Trace", "TRACE", {{0, 0}, {10, 0}, {0, 10}, {10, 10}}, 10, 10},
};

struct Extrusion {
    const char* name;
    PvGeVector3d normal;
    double thickness;
};

const double kHalfRoot = std::sqrt(0.5);
const Extrusion kExtrusions[] = {
    {"Up", {0, 0, 1}, 8},
    {"DownTheNormal", {0, 0, 1}, -8},
    {"NormalDown", {0, 0, -1}, 8},
    {"Leaning", {0, kHalfRoot, kHalfRoot}, 6},
    {"LeaningDown", {kHalfRoot, 0, -kHalfRoot}, -6},
};

std::string normalGroups(const PvGeVector3d& normal)
{
    return groups(210, normal.x, 220, normal.y, 230, normal.z);
}

std::string filledFigure(const Figure& figure, const Extrusion& extrusion)
{
    std::string text = groups("0", figure.entity, "8|0|62", kRed, "100|AcDbEntity|100|AcDbTrace");
    for (int corner = 0; corner < 4; ++corner)
        text += groups(10 + corner, figure.corners[corner][0], 20 + corner, figure.corners[corner][1], 30 + corner, 0);
    return text + groups(39, extrusion.thickness) + normalGroups(extrusion.normal);
}

std::string widePolyline(const Figure& figure, const Extrusion& extrusion)
{
    return groups("0|LWPOLYLINE|8|0|62", kRed, "100|AcDbEntity|100|AcDbPolyline|90|2|70|0|39", extrusion.thickness,
                  "10|0|20|5|40", figure.startWidth, 41, figure.endWidth, "10|10|20|5") +
           normalGroups(extrusion.normal);
}

/// Where the entity stands: in model space, or in a block that a reference places, mirrored or turned.
struct Placing {
    const char* name;
    bool inBlock;
    Placement placement;
};

const Placing kPlacings[] = {
    {"InModelSpace", false, {}},
    {"InABlock", true, {}},
    {"InAMirroringReference", true, {.x = 20, .xScale = -1}},
    {"InATurningReference", true, {.x = 5, .y = -3, .rotation = 30}},
};
/// References that scale their blocks unevenly, which skews a circle's arc where they turn it as well.
const Placing kStretchings[] = {
    {"InAStretchingReference", true, {.x = -4, .y = 7, .xScale = 2, .yScale = 0.5, .rotation = 10}},
    {"InAWideningReference", true, {.x = 3, .y = 1, .xScale = 2}},
};

/// The direction in the world of a direction of the block that the placing places: a reference scales it, then turns it
/// about z.
PvGeVector3d inWorld(const Placing& placing, const PvGeVector3d& direction)
{
    const double x = direction.x * placing.placement.xScale;
    const double y = direction.y * placing.placement.yScale;
    const double turn = placing.placement.rotation * std::acos(-1.0) / 180;
    return {x * std::cos(turn) - y * std::sin(turn), x * std::sin(turn) + y * std::cos(turn), direction.z};
}

/// A drawing of the entity alone, looked at along that direction, its saved view 60 high and as wide round the origin;
/// with FILLMODE off where it does not fill.
std::string drawingOf(const std::string& entity, const Placing& placing, const PvGeVector3d& viewDirection,
                      bool fills = true)
{
    const std::string view =
        groups("0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|"
               "AcDbViewportTableRecord|2|*ACTIVE|70|0|10|0|20|0|11|1|21|1|12|0|22|0|16",
               viewDirection.x, 26, viewDirection.y, 36, viewDirection.z, "17|0|27|0|37|0|40|60|41|1|0|ENDTAB");
    std::string text = placing.inBlock ? dxfFile(block("FIGURE", entity), insert("FIGURE", placing.placement), view)
                                       : dxfFile("", entity, view);
    if (!fills)
        text.insert(text.find("$HANDSEED\n"), "$FILLMODE\n70\n0\n9\n");
    return text;
}

class ThicknessFamilies : public testing::Test
{
protected:
    PvSmartPtr<PvGiRasterImage> picture(const std::string& dxf, const Way& way, ExportArea area = ExportArea::ZoomFit,
                                        int side = kPictureSide)
    {
        const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", dxf));
        ConversionOptions options;
        options.area = area;
        options.size = {side, side};
        options.deviceModule = PvString::fromUtf8(way.device);
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        if (way.use == PictureUse::Export)
            return renderCurrentLayout(*drawing, options);
        LayoutPicture screen(*drawing, options, PictureUse::Screen);
        screen.fit(options.size);
        return screen.take();
    }

    ApplicationHost host;
    TemporaryFolder folder;
};

/// Seen from a corner, a filled figure with a thickness shows its two ends and its sides, with the lines that they hide
/// removed, as the box of a wide polyline segment of the same outline and thickness does. With FILLMODE off both are
/// the outlines of their ends and of their sides.
TEST_F(ThicknessFamilies, AFilledFigureWithAThicknessIsThePrismOfAWidePolylineSegment)
{
    const PvGeVector3d corner(1, -1, 1);
    for (const Figure& figure : kFigures) {
        for (const Extrusion& extrusion : kExtrusions) {
            for (const Placing& placing : kPlacings) {
                for (const bool fills : {true, false}) {
                    const std::string prismDrawing = drawingOf(filledFigure(figure, extrusion), placing, corner, fills);
                    const std::string boxDrawing = drawingOf(widePolyline(figure, extrusion), placing, corner, fills);
                    for (const Way& way : kWays) {
                        SCOPED_TRACE(testing::Message() << figure.name << " " << extrusion.name << " " << placing.name
                                                        << (fills ? "" : " unfilled") << " on " << way);
                        const PictureInk prism = PictureInk::of(*picture(prismDrawing, way));
                        const PictureInk box = PictureInk::of(*picture(boxDrawing, way));
                        ASSERT_EQ(prism.width, box.width);
                        ASSERT_EQ(prism.height, box.height);
                        EXPECT_GE(prism.likeness(box), kLeastLikeness);
                    }
                }
            }
        }
    }
}

/// Where hidden lines are removed, by the OpenGL device's depth or by the software remover of the screen, a face is
/// drawn as a face whether or not it is filled: a prism with FILLMODE off is the closed box that it is with FILLMODE
/// on, and so is a wide polyline's box. The prism's ends were outlines that hid nothing behind its sides, an open box,
/// and the polyline's box hid nothing.
TEST_F(ThicknessFamilies, WhereHiddenLinesAreRemovedAnUnfilledPrismIsTheClosedBoxOfAFilledOne)
{
    const PvGeVector3d corner(1, -1, 1);
    for (const Way& way : {kWays[0], kWays[3], kWays[4]}) {
        for (const Figure& figure : kFigures) {
            for (const Extrusion& extrusion : kExtrusions) {
                for (const Placing& placing : {kPlacings[0], kPlacings[2], kPlacings[3]}) {
                    for (const auto& [kind, entity] : {std::pair("prism", filledFigure(figure, extrusion)),
                                                       std::pair("box", widePolyline(figure, extrusion))}) {
                        SCOPED_TRACE(testing::Message() << figure.name << " " << kind << " " << extrusion.name << " "
                                                        << placing.name << " on " << way);
                        const PvSmartPtr<PvGiRasterImage> unfilled =
                            picture(drawingOf(entity, placing, corner, false), way);
                        const PvSmartPtr<PvGiRasterImage> filled =
                            picture(drawingOf(entity, placing, corner, true), way);
                        EXPECT_EQ(PictureInk::of(*unfilled).pixels, PictureInk::of(*filled).pixels);
                    }
                }
            }
        }
    }
}

/// Seen along its normal, from either side, a figure with a thickness is the picture that it gives without one, to the
/// pixel, filled or not: its sides stand edge on over its outline. (The saved view frames both alike: a picture fitted
/// round the box of a leaning figure frames the box that its thickness makes deeper.)
TEST_F(ThicknessFamilies, AlongItsNormalAFigureIsTheFigureWithoutAThickness)
{
    // A trace draws as a solid does.
    for (const Figure& figure : std::span(kFigures).first(2)) {
        for (const Extrusion& extrusion : kExtrusions) {
            const Extrusion flat{"Flat", extrusion.normal, 0};
            for (const double side : {1.0, -1.0}) {
                for (const Placing& placing : {kPlacings[0], kPlacings[2], kPlacings[3]}) {
                    const PvGeVector3d along = inWorld(placing, extrusion.normal) * side;
                    for (const bool fills : {true, false}) {
                        for (const Way& way : kWays) {
                            SCOPED_TRACE(testing::Message()
                                         << figure.name << " " << extrusion.name << " seen from " << side << " "
                                         << placing.name << (fills ? "" : " unfilled") << " on " << way);
                            const PvSmartPtr<PvGiRasterImage> thick =
                                picture(drawingOf(filledFigure(figure, extrusion), placing, along, fills), way,
                                        ExportArea::LastSavedView);
                            const PvSmartPtr<PvGiRasterImage> plain =
                                picture(drawingOf(filledFigure(figure, flat), placing, along, fills), way,
                                        ExportArea::LastSavedView);
                            EXPECT_EQ(PictureInk::of(*thick).pixels, PictureInk::of(*plain).pixels);
                            EXPECT_EQ(pixelsOfColor(*thick, 0xFF0000), pixelsOfColor(*plain, 0xFF0000));
                        }
                    }
                }
            }
        }
    }
}

/// Squares 10 a side at odd places beside one without a thickness, and the view of them from above fitted round them at
/// several sizes, so that their corners fall anywhere among the pixels: seen along their normal, those with a
/// thickness give the picture that they give without one, filled or not.
TEST_F(ThicknessFamilies, ScatteredFiguresAlongTheirNormalAreTheFiguresWithoutAThickness)
{
    const auto square = [](double x, double y, double thickness) {
        return groups("0|SOLID|8|0|62", kRed, "100|AcDbEntity|100|AcDbTrace|10", x, 20, y, 30, 0, 11, x + 10, 21, y, 31,
                      0, 12, x, 22, y + 10, 32, 0, 13, x + 10, 23, y + 10, 33, 0, 39, thickness);
    };
    const auto scattered = [&](double thickness) {
        return square(0, 0, 0) + square(31.3, 17.7, thickness) + square(13.1, 41.9, thickness) +
               square(47.7, 3.3, -thickness);
    };
    constexpr int kSides[] = {150, 250, 300, 333};
    for (const bool fills : {true, false}) {
        for (const int side : kSides) {
            for (const Way& way : kWays) {
                SCOPED_TRACE(testing::Message() << side << " pixels" << (fills ? "" : " unfilled") << " on " << way);
                const PvGeVector3d above(0, 0, 1);
                const PvSmartPtr<PvGiRasterImage> thick =
                    picture(drawingOf(scattered(8), kPlacings[0], above, fills), way, ExportArea::ZoomFit, side);
                const PvSmartPtr<PvGiRasterImage> plain =
                    picture(drawingOf(scattered(0), kPlacings[0], above, fills), way, ExportArea::ZoomFit, side);
                EXPECT_EQ(PictureInk::of(*thick).pixels, PictureInk::of(*plain).pixels);
            }
        }
    }
}

/// A figure of each kind that a thickness raises, besides solids and traces, in the plane of a normal: its entity's
/// groups for a thickness.
struct RaisedFigure {
    const char* name;
    std::string (*groupsFor)(const Extrusion& extrusion, double thickness);
};

/// The thickness and the normal close the entity's first part, which `rest` follows.
std::string raisedEntity(const char* entity, const std::string& body, const Extrusion& extrusion, double thickness,
                         const std::string& rest = {})
{
    return groups("0", entity, "8|0|62", kRed, "100|AcDbEntity") + body + groups(39, thickness) +
           normalGroups(extrusion.normal) + rest;
}

/// Two segments, the second a bulge, thin or of one width, or of widths that vary from segment to segment.
std::string raisedPolyline(const Extrusion& extrusion, double thickness, double width, bool widthsVary = false)
{
    const char* const vertices = widthsVary ? "10|0|20|0|40|0.5|41|3|10|12|20|1|40|2|41|2|42|0.6|10|14|20|11|"
                                            : "10|0|20|0|10|12|20|1|42|0.6|10|14|20|11|";
    return raisedEntity("LWPOLYLINE", groups("100|AcDbPolyline|90|3|70|0|43", width) + vertices, extrusion, thickness);
}

const RaisedFigure kRaisedFigures[] = {
    {"Line", [](const Extrusion& e,
                double t) { return raisedEntity("LINE", "100|AcDbLine|10|0|20|0|30|0|11|12|21|5|31|0|", e, t); }},
    {"Arc",
     [](const Extrusion& e, double t) {
         return raisedEntity("ARC", "100|AcDbCircle|10|5|20|5|30|0|40|6|", e, t, "100|AcDbArc|50|30|51|250|");
     }},
    {"Circle",
     [](const Extrusion& e, double t) { return raisedEntity("CIRCLE", "100|AcDbCircle|10|5|20|5|30|0|40|6|", e, t); }},
    {"ThinPolyline", [](const Extrusion& e, double t) { return raisedPolyline(e, t, 0); }},
    {"WidePolyline", [](const Extrusion& e, double t) { return raisedPolyline(e, t, 1.5); }},
    {"PolylineOfWidths", [](const Extrusion& e, double t) { return raisedPolyline(e, t, 0, true); }},
    {"ClosedWidePolyline",
     [](const Extrusion& e, double t) {
         return raisedEntity("LWPOLYLINE",
                             "100|AcDbPolyline|90|4|70|1|43|1|10|0|20|0|10|10|20|0|42|0.4|10|10|20|8|10|0|20|8|", e, t);
     }},
    {"Text",
     [](const Extrusion& e, double t) {
         return raisedEntity("TEXT", "100|AcDbText|10|0|20|0|30|0|40|4|1|AbF|", e, t, "100|AcDbText|");
     }},
};

/// Seen along its thickness, from either end, a figure of any kind is the picture that it gives without one, to the
/// pixel, filled or not, fitted or in the saved view: the sides of its thickness stand edge on over its outline. A
/// wide polyline's were drawn as lines there, as any face narrower than a pixel is, and made it a pixel wider and
/// higher in a plan that fitted it. Through a stretching reference, which the screen draws with its hidden lines
/// removed, the software remover knew no pixel by which to stand the sides edge on, and drew them: their edges, seen
/// end on, left stray pixels beside the outline. (A leaning figure is seen in the saved view alone: a picture fitted
/// round the box of a leaning figure frames the box that its thickness makes deeper.)
TEST_F(ThicknessFamilies, AlongItsThicknessAFigureOfAnyKindIsTheFigureWithoutOne)
{
    for (const RaisedFigure& figure : kRaisedFigures) {
        for (const Extrusion& extrusion : kExtrusions) {
            for (const Placing& placing : {kPlacings[0], kPlacings[2], kStretchings[0]}) {
                const PvGeVector3d along = inWorld(placing, extrusion.normal);
                const bool isPlan = along.x == 0 && along.y == 0;
                for (const bool fills : {true, false}) {
                    const std::string thick =
                        drawingOf(figure.groupsFor(extrusion, extrusion.thickness), placing, along, fills);
                    const std::string plain = drawingOf(figure.groupsFor(extrusion, 0), placing, along, fills);
                    for (const Way& way : kWays) {
                        SCOPED_TRACE(testing::Message() << figure.name << " " << extrusion.name << " " << placing.name
                                                        << (fills ? "" : " unfilled") << " on " << way);
                        EXPECT_EQ(PictureInk::of(*picture(thick, way, ExportArea::LastSavedView)).pixels,
                                  PictureInk::of(*picture(plain, way, ExportArea::LastSavedView)).pixels);
                        if (isPlan) {
                            EXPECT_EQ(PictureInk::of(*picture(thick, way)).pixels,
                                      PictureInk::of(*picture(plain, way)).pixels)
                                << "fitted";
                        }
                    }
                }
            }
        }
    }
}

/// Seen from a corner through a reference that stretches it, a figure with a thickness shows on the screen, where the
/// software remover removes its hidden lines, the lines that OpenGL's depth leaves of it. The remover samples its
/// curves as the device draws them, where an arc that the stretch skews had half the sides; and a line along a face's
/// side, seen along z, is hidden or not by the depths at the face's other sides, where the rounding of where it crossed
/// that side hid most of a wide polyline's outline behind the face of its other end.
TEST_F(ThicknessFamilies, ThroughAStretchingReferenceTheSoftwareRemoverLeavesTheLinesThatOpenGlLeaves)
{
    constexpr double kLeastLikenessToOpenGl = 0.98;
    const PvGeVector3d corners[] = {{1, -1, 1}, {-1, -2, 0.5}};
    // A text, the last, is left out: the crossbar of its A stops a third of a font unit short of the strokes, and from
    // these corners its ends and their sides lie behind the side of the stroke beside them, less than a pixel within
    // that side's edge. The remover hides them, as it should; OpenGL's polygon offset of a pixel's depth shows them,
    // and the pictures are 0.95 to 0.98 alike, in model space as well.
    for (const RaisedFigure& figure : std::span(kRaisedFigures).first(std::size(kRaisedFigures) - 1)) {
        for (const Extrusion& extrusion : kExtrusions) {
            for (const Placing& placing : kStretchings) {
                for (const PvGeVector3d& corner : corners) {
                    const std::string drawing =
                        drawingOf(figure.groupsFor(extrusion, extrusion.thickness), placing, corner);
                    const PictureInk depth = PictureInk::of(*picture(drawing, kWays[0], ExportArea::LastSavedView));
                    for (const Way& way : {kWays[3], kWays[4]}) {
                        SCOPED_TRACE(testing::Message()
                                     << figure.name << " " << extrusion.name << " " << placing.name << " seen from "
                                     << corner.x << ", " << corner.y << ", " << corner.z << " on " << way);
                        const PictureInk removed = PictureInk::of(*picture(drawing, way, ExportArea::LastSavedView));
                        EXPECT_GE(removed.likeness(depth), kLeastLikenessToOpenGl);
                    }
                }
            }
        }
    }
}

/// The prism, and a figure of every other kind with a thickness, its entity filed as the DWG record of each version and
/// read back, gives the picture that the DXF file gives.
TEST_F(ThicknessFamilies, APrismIsTheSameThroughEachVersionOfDwg)
{
    const auto expectAlike = [&](const std::string& entity, const std::string& name) {
        const std::filesystem::path file =
            folder.write("prism.dxf", drawingOf(entity, kPlacings[2], PvGeVector3d(1, -1, 1)));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        const PictureInk fromDxf = modelPicture(*drawing, kPictureSide);
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, kSameLikeness, name);
    };
    for (const Extrusion& extrusion : {kExtrusions[1], kExtrusions[4]}) {
        for (const Figure& figure : kFigures)
            expectAlike(filledFigure(figure, extrusion), std::string(figure.name) + " " + extrusion.name);
        for (const RaisedFigure& figure : kRaisedFigures) {
            expectAlike(figure.groupsFor(extrusion, extrusion.thickness),
                        std::string(figure.name) + " " + extrusion.name);
        }
    }
}

/// A circle of radius 10 whose thickness leans from the line of sight of a plan by `lean` of its length, so long that
/// its far end lies `offset` from its near one across the line of sight.
std::string leaningCircle(double lean, double offset)
{
    const double length = std::hypot(lean, 1.0);
    return groups("0|CIRCLE|8|0|62", kRed, "100|AcDbEntity|39", offset / lean * length,
                  "100|AcDbCircle|10|0|20|0|30|0|40|10") +
           normalGroups({lean / length, 0, 1 / length});
}

/// Seen in plan, a thickness that leans by a ten-millionth of its length but is so long that its far end lies most of
/// a pixel or some pixels from its near one shows its sides between them, as one that leans further to the same
/// offset does: only a far end that lies on the near one leaves them out.
TEST_F(ThicknessFamilies, AThicknessWhoseEndsLieApartShowsItsSidesHoweverLittleItLeans)
{
    // Fitted, the circle is about 300 pixels across: 0.05 is three quarters of a pixel, 1 some fifteen pixels. Without
    // its sides a circle shows about two thirds of the ink at the nearer offset, and two fifths at the further.
    constexpr double kLeastShareOfInk = 0.9;
    const auto inkOf = [](const PvGiRasterImage& picture) {
        const PictureInk ink = PictureInk::of(picture);
        return static_cast<double>(std::count(ink.pixels.begin(), ink.pixels.end(), true));
    };
    for (const Way& way : kWays) {
        for (const double offset : {0.05, 1.0}) {
            SCOPED_TRACE(testing::Message() << way << ", ends " << offset << " apart");
            const double slight = inkOf(*picture(drawingOf(leaningCircle(1e-7, offset), kPlacings[0], {0, 0, 1}), way));
            const double steep = inkOf(*picture(drawingOf(leaningCircle(0.02, offset), kPlacings[0], {0, 0, 1}), way));
            EXPECT_GE(slight, kLeastShareOfInk * steep);
        }
    }
}

} // namespace
