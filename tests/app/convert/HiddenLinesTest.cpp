#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/blocks/PvDbLayerFilter.h"
#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/meshes/PvDbFace.h"
#include "kernel/db/entities/mlines/PvDbMline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/plot/PvPageSetup.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/app/convert/FirstSheet.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kRed = 1;
constexpr int kGreen = 3;
constexpr int kBlue = 5;
constexpr std::uint32_t kRedPixel = 0xFF0000;
constexpr std::uint32_t kGreenPixel = 0x00FF00;
constexpr std::uint32_t kBluePixel = 0x0000FF;

/// Seen from above, a little from the side, a blue square face at height 0 covers a red line 10 below it; a second
/// line beside the face shows through either way. (Seen straight down, the face would lie square over the line, as
/// a plan's fills lie over what stands lower, and the plan is drawn as it is.)
class HiddenLines : public testing::Test
{
protected:
    HiddenLines()
    {
        drawing->initialize(true);
        activeViewport()->setViewDirection({0.1, 0.1, 1});
        const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvSmartPtr<PvDbFace> face = pvCreate<PvDbFace>();
        const PvGePoint3d corners[] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
        for (std::size_t corner = 0; corner < std::size(corners); ++corner)
            face->setVertexAt(corner, corners[corner]);
        face->applyDatabaseDefaults(drawing.get());
        face->setColorIndex(kBlue);
        model->appendEntity(face);
        for (const double x : {50.0, 150.0}) {
            const PvSmartPtr<PvDbLine> line = pvCreate<PvDbLine>(PvGePoint3d(x, 10, -10), PvGePoint3d(x, 90, -10));
            line->applyDatabaseDefaults(drawing.get());
            line->setColorIndex(kRed);
            model->appendEntity(line);
        }
    }

    /// The picture of the model layout, with the layout's hidden-line plot flag as given.
    PvSmartPtr<PvGiRasterImage> picture(bool removeHiddenLines)
    {
        ConversionOptions options;
        options.size = {300, 200};
        options.removeHiddenLines = removeHiddenLines;
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        return renderCurrentLayout(*drawing, options);
    }
    /// How many red pixels the model layout shows.
    int redPixels(bool removeHiddenLines)
    {
        return static_cast<int>(pixelsOfColor(*picture(removeHiddenLines), kRedPixel));
    }
    /// How many pixels of the model layout are not the white background.
    int ink(bool removeHiddenLines)
    {
        const PictureInk ink = PictureInk::of(*picture(removeHiddenLines));
        return static_cast<int>(std::ranges::count(ink.pixels, true));
    }
    PvSmartPtr<PvDbViewportTableRecord> activeViewport()
    {
        return drawing->getViewportTableId()
            .safeOpenObject<PvDbViewportTable>()
            ->getActiveViewportId()
            .safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
    }
    /// The way of drawing that the model's view saved.
    void saveRenderMode(PvGiRenderMode mode) { activeViewport()->setRenderMode(mode); }

    ApplicationHost host;
    PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
};

TEST_F(HiddenLines, AreRemovedOnlyWhenTheLayoutAsks)
{
    const int shown = redPixels(false);
    const int removed = redPixels(true);
    EXPECT_GT(shown, 100);
    EXPECT_GT(removed, 30) << "the line beside the face";
    EXPECT_LT(removed, shown * 2 / 3) << "the line under the face";
}

/// A view that saved shading shades as it is only when hidden lines are kept; removing them draws its outlines
/// alone, as a wireframe view's are drawn.
TEST_F(HiddenLines, AreRemovedFromAViewThatSavedShading)
{
    const int wireframeRed = redPixels(true);
    const int wireframeInk = ink(true);
    saveRenderMode(PvGiRenderMode::GouraudShaded);
    EXPECT_EQ(redPixels(true), wireframeRed);
    EXPECT_EQ(ink(true), wireframeInk);
    EXPECT_GT(ink(false), 4 * wireframeInk) << "the shaded face";
}

/// A line that counts the times it is drawn.
class CountedLine : public PvDbLine
{
public:
    using PvDbLine::PvDbLine;
    mutable int draws = 0;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override
    {
        ++draws;
        return PvDbLine::doWorldDraw(draw);
    }
};

/// Deciding whether to hide lines measures a layout, and so does Zoom Fit: while the camera stays as it was, one
/// measure serves both, and a flat drawing's entity is drawn once for it and once for the picture. A drawing that is
/// not flat is measured as hidden lines are removed too, and the fit takes whichever measure has the view's mode.
TEST(HiddenLinesDecision, TakesTheMeasureThatTheFitTakes)
{
    ConversionOptions options;
    options.size = {300, 200};
    const struct {
        double rise;
        bool removeHiddenLines;
        bool zoomsBeforeTheFit;
        int draws;
    } cases[] = {
        {0, true, false, 2}, {0, false, false, 2}, {0, true, true, 3}, {30, true, false, 3}, {30, false, false, 2},
    };
    for (const auto& [rise, removeHiddenLines, zoomsBeforeTheFit, draws] : cases) {
        SCOPED_TRACE(testing::Message() << "rises " << rise << ", hides " << removeHiddenLines << ", zooms "
                                        << zoomsBeforeTheFit);
        ApplicationHost host;
        const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        drawing->initialize(true);
        const PvSmartPtr<CountedLine> line = pvCreate<CountedLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(100, 50, rise));
        line->applyDatabaseDefaults(drawing.get());
        drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(line);
        options.removeHiddenLines = removeHiddenLines;
        prepareLayoutForExport(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options);
        line->draws = 0;
        LayoutPicture picture(*drawing, options);
        if (zoomsBeforeTheFit)
            picture.zoom(2);
        picture.fit(options.size);
        EXPECT_GT(pixelsOfColor(*picture.take(), 0), 0U);
        EXPECT_EQ(line->draws, draws);
    }
}

/// The drawing's model, looked at a little from the side.
void lookALittleFromTheSide(PvDbDatabase& drawing)
{
    drawing.getViewportTableId()
        .safeOpenObject<PvDbViewportTable>()
        ->getActiveViewportId()
        .safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write)
        ->setViewDirection({0.1, 0.1, 1});
}

/// A new drawing's model, looked at a little from the side.
void seenALittleFromTheSide(PvDbDatabase& drawing)
{
    drawing.initialize(true);
    lookALittleFromTheSide(drawing);
}

/// The model of a drawing at 300 x 200: on OpenGL as the batch draws it, on the software and GDI devices as the
/// screen does, which removes hidden lines there too.
PvSmartPtr<PvGiRasterImage> modelPicture(PvDbDatabase& drawing, bool removeHiddenLines, PvStringView device)
{
    ConversionOptions options;
    options.size = {300, 200};
    options.removeHiddenLines = removeHiddenLines;
    options.deviceModule = PvString(device);
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    if (device == u"WinOpenGL.pvd")
        return renderCurrentLayout(drawing, options);
    LayoutPicture screen(drawing, options, PictureUse::Screen);
    screen.fit(options.size);
    return screen.take();
}

/// What stands where a hatch of a view that removes hidden lines lies: the hatch, or the lines of its loop.
enum class HatchStandIn { kSolidFill, kGradient, kLoopLines };

/// Seen a little from the side, a blue hatch over a rectangle at height 0, beside a line that rises from the plane so
/// that the drawing is not flat, with hidden lines removed.
PvSmartPtr<PvGiRasterImage> hatchWithHiddenLinesRemoved(HatchStandIn standIn, PvStringView device)
{
    ApplicationHost host;
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    seenALittleFromTheSide(*drawing);
    const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto append = [&](const PvSmartPtr<PvDbEntity>& entity, int color) {
        entity->applyDatabaseDefaults(drawing.get());
        entity->setColorIndex(color);
        model->appendEntity(entity);
    };
    constexpr PvGePoint2d kCorners[] = {{0, 0}, {100, 0}, {100, 60}, {0, 60}};
    if (standIn == HatchStandIn::kLoopLines) {
        for (std::size_t k = 0; k < std::size(kCorners); ++k) {
            const PvGePoint2d from = kCorners[k], to = kCorners[(k + 1) % std::size(kCorners)];
            append(pvCreate<PvDbLine>(PvGePoint3d(from.x, from.y, 0), PvGePoint3d(to.x, to.y, 0)), kBlue);
        }
    } else {
        const auto hatch = pvCreate<PvDbHatch>();
        hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kCorners);
        hatch->setSolidFill(true);
        if (standIn == HatchStandIn::kGradient) {
            hatch->setHatchObjectType(PvDbHatch::HatchObjectType::kGradientObject);
            const PvCmColor colors[] = {PvCmColor::fromIndex(kBlue), PvCmColor::fromIndex(kRed)};
            constexpr double kEnds[] = {0.0, 1.0};
            hatch->setGradientColors(colors, kEnds);
            hatch->setGradientName(u"SPHERICAL");
        }
        append(hatch, kBlue);
    }
    append(pvCreate<PvDbLine>(PvGePoint3d(160, 0, 0), PvGePoint3d(160, 0, 40)), kRed);

    return modelPicture(*drawing, true, device);
}

/// A hatch's fill is cut into triangles, and where hidden lines are removed it is a face like any other, drawn in
/// the background's colour: it shows the edges of its loop, as lines along the loop would, and none of the cuts
/// between its triangles, of which a gradient has many more where its colour bends.
TEST(HiddenLinesOfHatches, AreTheEdgesOfTheirLoopsAlone)
{
    /// A diagonal across the rectangle would add about a third of the ink of its outline, away from it.
    constexpr double kLeastLikeness = 0.97;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        const PictureInk lines = PictureInk::of(*hatchWithHiddenLinesRemoved(HatchStandIn::kLoopLines, device));
        for (const HatchStandIn fill : {HatchStandIn::kSolidFill, HatchStandIn::kGradient}) {
            SCOPED_TRACE(testing::Message() << PvString(device).toUtf8()
                                            << (fill == HatchStandIn::kGradient ? ", gradient" : ", solid fill"));
            const PictureInk hatch = PictureInk::of(*hatchWithHiddenLinesRemoved(fill, device));
            EXPECT_GE(hatch.likeness(lines), kLeastLikeness);
        }
    }
}

/// Seen a little from the side, a circle in a block, whose reference a clip cuts across the circle's middle both ways,
/// beside a line that rises from the plane so that the drawing is not flat; on the devices as for the hatches above.
PvSmartPtr<PvGiRasterImage> clippedCircle(bool removeHiddenLines, PvStringView device)
{
    ApplicationHost host;
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    seenALittleFromTheSide(*drawing);
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"Disc");
    drawing->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    const auto circle = pvCreate<PvDbCircle>();
    circle->applyDatabaseDefaults(drawing.get());
    circle->setRadius(50);
    block->appendEntity(circle);

    const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->setBlockTableRecord(block->objectId());
    reference->applyDatabaseDefaults(drawing.get());
    model->appendEntity(reference);
    const auto filter = pvCreate<PvDbSpatialFilter>();
    const PvGePoint2d corners[] = {{-60, -60}, {20, 20}};
    filter->setClipBoundary(corners, PvGeVector3d::kZAxis, 0, PvDbSpatialFilter::kNoPlane, PvDbSpatialFilter::kNoPlane,
                            true);
    drawing->addPvDbObject(filter.get());
    attachFilter(*reference, *filter);
    const auto riser = pvCreate<PvDbLine>(PvGePoint3d(100, 0, 0), PvGePoint3d(100, 0, 40));
    riser->applyDatabaseDefaults(drawing.get());
    model->appendEntity(riser);

    return modelPicture(*drawing, removeHiddenLines, device);
}

/// Where hidden lines are removed a circle is a disc that hides what lies behind it. Cut by a reference's clip, the
/// disc shows what is left of the circle and no edge along the cut: here it hides nothing, and its picture is the one
/// drawn with hidden lines kept.
TEST(HiddenLinesOfClippedReferences, ShowNoEdgeAlongTheCut)
{
    /// The two cuts across the disc would add about a third of the ink of the arc that is left.
    constexpr double kLeastLikeness = 0.97;
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const PictureInk kept = PictureInk::of(*clippedCircle(false, device));
        const PictureInk removed = PictureInk::of(*clippedCircle(true, device));
        EXPECT_GE(removed.likeness(kept), kLeastLikeness);
    }
}

/// A vertex of a polyline: its point and the bulge of the segment that starts there.
struct PathVertex {
    double x, y;
    double bulge = 0;
};

struct Path {
    std::vector<PathVertex> vertices;
    bool isClosed = false;
};

/// A wide polyline along `centre`, and the thin ones along the outline that its width gives it.
struct WidePolylineCase {
    std::string name;
    double width;
    Path centre;
    std::vector<Path> outline;
};

/// Half a width.
constexpr double kHalf = 3;

/// A staircase of lines at right angles: each corner of the outline lies a half width out along both sides that meet
/// there, and each end is square.
WidePolylineCase staircase()
{
    const PvGePoint2d steps[] = {{0, 0}, {20, 0}, {20, 20}, {40, 20}, {40, 40}, {60, 40}};
    const std::size_t last = std::size(steps) - 1;
    const auto leftOf = [&](std::size_t segment) {
        return (steps[segment + 1] - steps[segment]).normal().perpVector() * kHalf;
    };
    std::vector<PvGePoint2d> left, right;
    for (std::size_t k = 0; k <= last; ++k) {
        const PvGeVector2d out = k == 0 ? leftOf(0) : k == last ? leftOf(last - 1) : leftOf(k - 1) + leftOf(k);
        left.push_back(steps[k] + out);
        right.push_back(steps[k] - out);
    }
    Path outline{.isClosed = true};
    for (const PvGePoint2d& point : left)
        outline.vertices.push_back({point.x, point.y});
    for (auto point = right.rbegin(); point != right.rend(); ++point)
        outline.vertices.push_back({point->x, point->y});
    Path centre;
    for (const PvGePoint2d& step : steps)
        centre.vertices.push_back({step.x, step.y});
    return {"a staircase of mitred lines", 2 * kHalf, centre, {outline}};
}

/// A ring of two half circles, whose outline is two circles a half width out and in.
WidePolylineCase ring()
{
    constexpr double kRadius = 20;
    const auto circle = [](double radius) { return Path{{{-radius, 0, 1}, {radius, 0, 1}}, true}; };
    return {"a ring of two arcs", 2 * kHalf, circle(kRadius), {circle(kRadius + kHalf), circle(kRadius - kHalf)}};
}

/// A slot of two lines and the half circles that they touch, whose outline is two slots a half width out and in.
WidePolylineCase slot()
{
    constexpr double kLength = 40;
    constexpr double kRadius = 12;
    const auto slotOf = [&](double radius) {
        const double low = kRadius - radius, high = kRadius + radius;
        return Path{{{0, low}, {kLength, low, 1}, {kLength, high}, {0, high, 1}}, true};
    };
    return {"a slot of lines and the arcs they touch",
            2 * kHalf,
            slotOf(kRadius),
            {slotOf(kRadius + kHalf), slotOf(kRadius - kHalf)}};
}

PvSmartPtr<PvDbPolyline> polylineAlong(const Path& path, double width)
{
    const auto polyline = pvCreate<PvDbPolyline>();
    for (const PathVertex& vertex : path.vertices)
        polyline->addVertexAt(polyline->numVerts(), {vertex.x, vertex.y}, vertex.bulge);
    polyline->setClosed(path.isClosed);
    polyline->setConstantWidth(width);
    return polyline;
}

/// Seen a little from the side, the wide polyline of the case, or the thin ones along its outline, beside a line that
/// rises from the plane so that the drawing is not flat, with hidden lines removed.
PvSmartPtr<PvGiRasterImage> widePolylineWithHiddenLinesRemoved(const WidePolylineCase& polyline, bool isOutline,
                                                               PvStringView device)
{
    ApplicationHost host;
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    seenALittleFromTheSide(*drawing);
    const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto append = [&](const PvSmartPtr<PvDbEntity>& entity) {
        entity->applyDatabaseDefaults(drawing.get());
        model->appendEntity(entity);
    };
    if (isOutline) {
        for (const Path& path : polyline.outline)
            append(polylineAlong(path, 0));
    } else {
        append(polylineAlong(polyline.centre, polyline.width));
    }
    append(pvCreate<PvDbLine>(PvGePoint3d(100, 0, 0), PvGePoint3d(100, 0, 40)));
    return modelPicture(*drawing, true, device);
}

/// Where hidden lines are removed a wide polyline is faces like any other, drawn in the background's colour: it shows
/// its outline, as thin lines along the outline would, and neither the edges where its segments meet nor those between
/// the cells of an arc, which an unfilled wide polyline shows.
TEST(HiddenLinesOfWidePolylines, AreTheEdgesOfTheirOutlineAlone)
{
    /// The edges across the staircase would add a sixth of the ink of its outline, most of it away from the outline;
    /// those of the arcs, half as much as their rims and more.
    constexpr double kLeastLikeness = 0.97;
    for (const WidePolylineCase& polyline : {staircase(), ring(), slot()}) {
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
            SCOPED_TRACE(polyline.name + ", " + PvString(device).toUtf8());
            const PictureInk outline = PictureInk::of(*widePolylineWithHiddenLinesRemoved(polyline, true, device));
            const PictureInk wide = PictureInk::of(*widePolylineWithHiddenLinesRemoved(polyline, false, device));
            EXPECT_GE(wide.likeness(outline), kLeastLikeness);
        }
    }
}

/// Seen a little from the side, a text on a red mask beside a line that rises from the plane so that the drawing is
/// not flat, with hidden lines removed.
PvSmartPtr<PvGiRasterImage> maskedTextWithHiddenLinesRemoved(PvStringView device)
{
    ApplicationHost host;
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    seenALittleFromTheSide(*drawing);
    const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto text = pvCreate<PvDbMText>();
    text->applyDatabaseDefaults(drawing.get());
    text->setContents(u"MASKED");
    text->setTextHeight(10);
    text->setBackgroundColor(PvCmColor::fromIndex(kRed));
    model->appendEntity(text);
    const auto riser = pvCreate<PvDbLine>(PvGePoint3d(100, 0, 0), PvGePoint3d(100, 0, 40));
    riser->applyDatabaseDefaults(drawing.get());
    model->appendEntity(riser);
    return modelPicture(*drawing, true, device);
}

/// Where hidden lines are removed a text's mask is a face like any other, drawn in the background's colour, and it has
/// no edges of its own to show: nothing of its colour is left, where a frame around the text was.
TEST(HiddenLinesOfMaskedTexts, ShowNoFrameAroundTheText)
{
    for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const PvSmartPtr<PvGiRasterImage> picture = maskedTextWithHiddenLinesRemoved(device);
        EXPECT_EQ(pixelsOfColor(*picture, kRedPixel), 0U);
        EXPECT_GT(pixelsOfColor(*picture, 0), 0U) << "the text and the line";
    }
}

/// The ends of a multiline: as the standard style has them, open, or with caps of its style's.
struct MultilineEnds {
    const char* name;
    PvFlags<PvDbMlineStyle::Flag> caps;
};

/// What masks the middle of a line: a wipeout, or a text's mask in a colour of its own or in the sheet's.
enum class Mask { kNone, kWipeout, kTextMask, kTextMaskOfTheSheet };

/// In the plane z = 0: a red line across the drawing, then over its middle a mask 40 by 20, then a blue line across the
/// mask; a line that rises from the plane so that the drawing is not flat; and a green line across all on the layer
/// "Frozen".
PvDbDatabasePtr maskInItsPlane(ApplicationHost& host, Mask mask)
{
    const TemporaryFolder folder;
    const std::string redLine =
        groups("0|LINE|8|0|62", kRed, "100|AcDbEntity|100|AcDbLine|10|0|20|50|30|0|11|100|21|50|31|0");
    // Clipped to its frame, 40 by 20 from (30, 40).
    const std::string wipeout =
        "0|WIPEOUT|8|0|100|AcDbEntity|100|AcDbWipeout|90|0|10|30|20|40|30|0|11|40|21|0|31|0|12|"
        "0|22|20|32|0|13|1|23|1|70|7|280|1|281|50|282|50|283|0|71|1|91|2|14|-0.5|24|-0.5|14|0.5|"
        "24|0.5|";
    const PvDbDatabasePtr drawing =
        readDrawing(host, folder.write("drawing.dxf", dxfFile("", redLine + (mask == Mask::kWipeout ? wipeout : ""))));
    const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    if (mask == Mask::kTextMask || mask == Mask::kTextMaskOfTheSheet) {
        const auto text = pvCreate<PvDbMText>();
        text->applyDatabaseDefaults(drawing.get());
        text->setContents(u"M");
        text->setTextHeight(10);
        text->setLocation({50, 50, 0});
        text->setAttachment(PvDbMText::Attachment::MiddleCenter);
        text->setBackgroundFilled(true);
        text->setBackgroundScale(2);
        if (mask == Mask::kTextMask)
            text->setBackgroundColor(PvCmColor::fromIndex(kBlue + 1));
        else
            text->setUsesDrawingBackgroundColor(true);
        model->appendEntity(text);
    }
    const auto frozenLayer = pvCreate<PvDbLayerTableRecord>();
    frozenLayer->setName(u"Frozen");
    const PvDbObjectId frozenLayerId =
        drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write)->add(frozenLayer.get());
    for (const auto& [from, to, color] : {std::tuple(PvGePoint3d(50, 30, 0), PvGePoint3d(50, 70, 0), kBlue),
                                          std::tuple(PvGePoint3d(110, 0, 0), PvGePoint3d(110, 0, 40), 7),
                                          std::tuple(PvGePoint3d(0, 60, 0), PvGePoint3d(100, 40, 0), kGreen)}) {
        const auto line = pvCreate<PvDbLine>(from, to);
        line->applyDatabaseDefaults(drawing.get());
        line->setColorIndex(color);
        if (color == kGreen)
            line->setLayer(frozenLayerId);
        model->appendEntity(line);
    }
    return drawing;
}

/// The drawing of `maskInItsPlane`, its model seen a little from the side, and the layer "Frozen" frozen.
PvSmartPtr<PvGiRasterImage> maskInItsPlane(Mask mask, bool removeHiddenLines, PvStringView device)
{
    ApplicationHost host;
    const PvDbDatabasePtr drawing = maskInItsPlane(host, mask);
    lookALittleFromTheSide(*drawing);
    drawing->getLayerTableId()
        .safeOpenObject<PvDbLayerTable>()
        ->getAt(u"Frozen")
        .safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write)
        ->setFrozen(true);
    return modelPicture(*drawing, removeHiddenLines, device);
}

/// A mask hides what lies in its plane and was drawn before it, and what is drawn after it in its plane shows: where
/// hidden lines are removed as where they are kept, and on every device, though depth alone cannot tell which of two
/// things in one plane lies in front.
TEST(HiddenLinesOfMasks, HideWhatTheirPlaneDrewBeforeThem)
{
    for (const Mask mask : {Mask::kWipeout, Mask::kTextMask, Mask::kTextMaskOfTheSheet}) {
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
            for (const bool removeHiddenLines : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "mask " << static_cast<int>(mask) << ", " << PvString(device).toUtf8()
                             << (removeHiddenLines ? ", removed" : ", kept"));
                const PvSmartPtr<PvGiRasterImage> bare = maskInItsPlane(Mask::kNone, removeHiddenLines, device);
                const PvSmartPtr<PvGiRasterImage> masked = maskInItsPlane(mask, removeHiddenLines, device);
                // The mask covers 40 of the red line's 100 units, and none of the blue line's ends.
                const double redShown = static_cast<double>(pixelsOfColor(*masked, kRedPixel)) /
                                        static_cast<double>(pixelsOfColor(*bare, kRedPixel));
                EXPECT_GT(redShown, 0.45);
                EXPECT_LT(redShown, 0.75);
                EXPECT_GE(pixelsOfColor(*masked, kBluePixel), pixelsOfColor(*bare, kBluePixel) * 9 / 10);
            }
        }
    }
}

/// The drawing of `maskInItsPlane` through the one viewport of its sheet, which looks at it a little from the side,
/// turned by 0.3 radians, at 1.5 millimetres a unit, clipped by a pentagon that cuts off the ends of the red line, with
/// the layer "Frozen" frozen in the viewport alone and that shade plot; refiled through DWG of that version if any.
PvSmartPtr<PvGiRasterImage> maskThroughASheetViewport(Mask mask, PvShadePlot shade, std::optional<DwgVersion> refiled,
                                                      PvStringView device)
{
    constexpr double kPentagonRadius = 74;
    const PvGePoint2d centre{100, 80};
    ApplicationHost host;
    const PvDbDatabasePtr drawing = maskInItsPlane(host, mask);
    {
        const auto sheet = openFirstSheet(*drawing);
        const auto viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(drawing.get());
        viewport->setCenterPoint({centre.x, centre.y, 0});
        viewport->setWidth(200);
        viewport->setHeight(150);
        viewport->setViewTarget({55, 50, 0});
        viewport->setViewCenter({0, 0});
        viewport->setViewDirection({0.1, 0.1, 1});
        viewport->setViewHeight(100);
        viewport->setTwistAngle(0.3);
        viewport->setShadePlot(static_cast<std::int16_t>(shade));
        const PvDbObjectId frozen[] = {drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>()->getAt(u"Frozen")};
        viewport->freezeLayersInViewport(frozen);
        sheet->appendEntity(viewport);
        const auto pentagon = pvCreate<PvDbPolyline>();
        pentagon->applyDatabaseDefaults(drawing.get());
        for (std::size_t corner = 0; corner < 5; ++corner) {
            const double angle = std::numbers::pi / 2 + 2 * std::numbers::pi * static_cast<double>(corner) / 5;
            pentagon->addVertexAt(
                corner, {centre.x + kPentagonRadius * std::cos(angle), centre.y + kPentagonRadius * std::sin(angle)});
        }
        pentagon->setClosed(true);
        viewport->setNonRectClipEntityId(sheet->appendEntity(pentagon));
    }
    if (refiled)
        refileThroughDwg(*drawing, *refiled);
    return firstSheetPicture(*drawing, 300, device);
}

/// Through a sheet's viewport, turned, clipped, scaled and with a layer frozen in it alone, a mask hides what its plane
/// drew before it and shows what it drew after it as in the model, in each shade that the viewport plots, as the
/// drawing is read and refiled through DWG, on every device.
TEST(HiddenLinesOfMasks, HideWhatTheirPlaneDrewBeforeThemThroughASheetViewport)
{
    const std::optional<DwgVersion> twins[] = {std::nullopt, DwgVersion::R14, DwgVersion::R2000, DwgVersion::R2013};
    for (const Mask mask : {Mask::kWipeout, Mask::kTextMask, Mask::kTextMaskOfTheSheet}) {
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
            for (const PvShadePlot shade :
                 {PvShadePlot::AsDisplayed, PvShadePlot::Wireframe, PvShadePlot::Hidden, PvShadePlot::Rendered}) {
                for (const std::optional<DwgVersion>& twin : twins) {
                    SCOPED_TRACE(testing::Message()
                                 << "mask " << static_cast<int>(mask) << ", " << PvString(device).toUtf8()
                                 << ", shade plot " << static_cast<int>(shade) << ", DWG "
                                 << (twin ? static_cast<int>(*twin) : 0));
                    const PvSmartPtr<PvGiRasterImage> bare =
                        maskThroughASheetViewport(Mask::kNone, shade, twin, device);
                    const PvSmartPtr<PvGiRasterImage> masked = maskThroughASheetViewport(mask, shade, twin, device);
                    // The mask covers a quarter to a half of what the pentagon leaves of the red line, and none of
                    // the blue line's ends.
                    const double redShown = static_cast<double>(pixelsOfColor(*masked, kRedPixel)) /
                                            static_cast<double>(pixelsOfColor(*bare, kRedPixel));
                    EXPECT_GT(redShown, 0.45);
                    EXPECT_LT(redShown, 0.75);
                    EXPECT_GE(pixelsOfColor(*masked, kBluePixel), pixelsOfColor(*bare, kBluePixel) * 9 / 10);
                    EXPECT_EQ(pixelsOfColor(*masked, kGreenPixel), 0u) << "the layer frozen in the viewport";
                }
            }
        }
    }
}

/// Seen a little from the side, a staircase of a multiline in the standard style, 10 wide, with those caps, whose style
/// fills it red or not at all, beside a line that rises from the plane so that the drawing is not flat, with hidden
/// lines removed.
PvSmartPtr<PvGiRasterImage> multilineWithHiddenLinesRemoved(bool isFilled, PvStringView device,
                                                            const MultilineEnds& ends = {})
{
    ApplicationHost host;
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    seenALittleFromTheSide(*drawing);
    const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const auto multiline = pvCreate<PvDbMline>();
    multiline->applyDatabaseDefaults(drawing.get());
    model->appendEntity(multiline);
    {
        const auto style = multiline->styleId().safeOpenObject<PvDbMlineStyle>(PvDbOpenMode::Write);
        style->setFlags(style->flags() | ends.caps);
        if (isFilled) {
            style->setFlags(style->flags() | PvDbMlineStyle::Flag::Fill);
            style->setFillColor(PvCmColor::fromIndex(kRed));
        }
    }
    multiline->setScale(10);
    for (const PvGePoint3d& corner : {PvGePoint3d(0, 0, 0), PvGePoint3d(40, 0, 0), PvGePoint3d(40, 40, 0),
                                      PvGePoint3d(80, 40, 0), PvGePoint3d(80, 80, 0)})
        multiline->appendVertex(corner);
    multiline->updateGeometry();
    const auto riser = pvCreate<PvDbLine>(PvGePoint3d(120, 0, 0), PvGePoint3d(120, 0, 40));
    riser->applyDatabaseDefaults(drawing.get());
    model->appendEntity(riser);
    return modelPicture(*drawing, true, device);
}

/// Where hidden lines are removed a multiline's fill is faces drawn in the background's colour, whose edges the fill
/// does not have: the multiline shows its elements as it does unfilled, and no line across it at its joints or ends,
/// nor across the half disc that fills a round cap.
TEST(HiddenLinesOfFilledMultilines, ShowTheirElementsAsUnfilledOnes)
{
    /// The lines across the joints and the open ends would add a sixth of the ink of the elements, most of it away
    /// from them.
    constexpr double kLeastLikeness = 0.97;
    using Cap = PvDbMlineStyle::Flag;
    const MultilineEnds cases[] = {
        {"open", {}},
        {"round caps", PvFlags<Cap>{Cap::StartRoundCap, Cap::EndRoundCap}},
        {"round caps over square ones",
         PvFlags<Cap>{Cap::StartRoundCap, Cap::EndRoundCap, Cap::StartSquareCap, Cap::EndSquareCap}},
    };
    for (const MultilineEnds& ends : cases) {
        for (const PvStringView device : {u"WinOpenGL.pvd", u"WinBitmap.pvd", u"WinGDI.pvd"}) {
            SCOPED_TRACE(std::string(ends.name) + ", " + PvString(device).toUtf8());
            const PvSmartPtr<PvGiRasterImage> filled = multilineWithHiddenLinesRemoved(true, device, ends);
            const PictureInk unfilled = PictureInk::of(*multilineWithHiddenLinesRemoved(false, device, ends));
            EXPECT_EQ(pixelsOfColor(*filled, kRedPixel), 0U);
            EXPECT_GE(PictureInk::of(*filled).likeness(unfilled), kLeastLikeness);
        }
    }
}

} // namespace
