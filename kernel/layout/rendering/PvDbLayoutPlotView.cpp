#include "kernel/layout/rendering/PvDbLayoutPlotView.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvDbViewCamera.h"
#include "kernel/layout/rendering/PvGsLayoutHelper.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>

namespace {

/// A scale no larger than this is none: a sheet a trillion units across plots at a scale of a trillionth.
constexpr double kLeastScale = kPvTiny;
/// The fit is taken again at most this many times, and no more once the field changes by less than this share.
constexpr int kMostRefits = 8;
constexpr double kSettledShare = 1e-5;
/// Figures that take this share of the view's height or more outgrow every view that takes them in.
constexpr double kMostRefittedShare = 0.5;

/// Sheets from files may be of any size: points beyond 32 bits saturate.
std::int32_t truncated(double value)
{
    return pvGsSaturated(std::trunc(value));
}

/// The part of the turned sheet that may be drawn on, and where the plot lies on it, all in millimetres.
struct Sheet {
    double widthPoints = 0, heightPoints = 0;
    double left = 0, right = 0, bottom = 0, top = 0; ///< The margins.
    double originX = 0, originY = 0;
    double imageX = 0, imageY = 0;
    double scale = 1;
    bool isFit = false;
    bool isCentered = false;
    bool isInches = false;
    PvPlotRotation rotation = PvPlotRotation::Degrees0;

    double printableLeft() const { return left; }
    double printableRight() const { return widthPoints / kPvPointsPerMillimetre - right; }
    double printableBottom() const { return bottom; }
    double printableTop() const { return heightPoints / kPvPointsPerMillimetre - top; }
};

Sheet sheetOf(const PvDbPlotSettings& settings)
{
    const PvPageSetup& setup = settings.pageSetup();
    Sheet sheet;
    sheet.widthPoints = setup.paperSize.width * kPvPointsPerMillimetre;
    sheet.heightPoints = setup.paperSize.height * kPvPointsPerMillimetre;
    sheet.left = setup.margins.left;
    sheet.right = setup.margins.right;
    sheet.bottom = setup.margins.bottom;
    sheet.top = setup.margins.top;
    sheet.originX = setup.plotOrigin.x;
    sheet.originY = setup.plotOrigin.y;
    sheet.imageX = setup.paperImageOrigin.x;
    sheet.imageY = setup.paperImageOrigin.y;
    sheet.isFit = setup.isScaledToFit();
    sheet.isCentered = settings.plotCentered();
    sheet.isInches = setup.paperUnits == PvPlotPaperUnits::Inches;
    sheet.rotation = setup.rotation;
    if (setup.isSideways()) {
        sheet = {sheet.heightPoints,
                 sheet.widthPoints,
                 setup.margins.top,
                 setup.margins.bottom,
                 setup.margins.left,
                 setup.margins.right,
                 sheet.originY,
                 sheet.originX,
                 sheet.imageX,
                 sheet.imageY,
                 1,
                 sheet.isFit,
                 sheet.isCentered,
                 sheet.isInches,
                 sheet.rotation};
    }
    const double scale = setup.flags.has(PvPageSetup::Flag::UseStandardScale)
                             ? setup.stdScale
                             : setup.customScale.numerator / setup.customScale.denominator;
    sheet.scale = std::isnan(scale) || std::abs(scale) <= kLeastScale ? 1.0 : scale;
    return sheet;
}

bool isUpsideDown(PvPlotRotation rotation)
{
    return rotation == PvPlotRotation::Degrees180 || rotation == PvPlotRotation::Degrees270;
}

/// The camera of what the plot shows before its type narrows it, and the target point of that object.
struct Source {
    PvDbViewCamera camera;
    PvGePoint3d ownTarget;
};

Source sourceOf(const PvDbLayout& layout, const PvDbDatabase& database, bool isModel)
{
    if (layout.plotType() == PvPlotType::View) {
        const auto view = layout.pageSetup().plotViewId.safeOpenObject<PvDbViewTableRecord>();
        return {PvDbViewCamera::of(*view), view->target()};
    }
    if (isModel) {
        const auto table = database.getViewportTableId().safeOpenObject<PvDbViewportTable>();
        const auto record = table->getActiveViewportId().safeOpenObject<PvDbViewportTableRecord>();
        return {PvDbViewCamera::of(*record), record->target()};
    }
    const auto overall = layout.overallVportId().safeOpenObject<PvDbViewport>();
    return {PvDbViewCamera::of(*overall), overall->viewTarget()};
}

/// A rectangle of the plane of view, by its corners in view coordinates, around the view's middle.
void showCorners(PvDbViewCamera& camera, const PvGeMatrix3d& eyeToWorld, const PvGePoint3d& ownTarget, PvGePoint2d low,
                 PvGePoint2d high)
{
    camera.fieldWidth = high.x - low.x;
    camera.fieldHeight = high.y - low.y;
    PvGePoint3d middle((low.x + high.x) / 2, (low.y + high.y) / 2, 0.0);
    camera.target = middle.transformBy(eyeToWorld) - (camera.target - ownTarget);
}

bool hasSettled(double before, double after)
{
    return std::abs(after - before) <= kSettledShare * std::max(std::abs(before), std::abs(after));
}

/// The camera looks at what `content` holds. Points drawn by a figure at a share of the view's height are measured
/// at their size in the view that is measured, the saved one at first, which may lie far from the drawing: the fit
/// is then taken again in the view that it gave, until the field settles.
void fitToExtents(PvDbViewCamera& camera, PvGsView& content, const PvViewMeasure& measure, const PvDbDatabase& database)
{
    if (!camera.fitTo(content, measure))
        return;
    const double share = PvDbPoint::viewShare(database);
    if (!(share > 0 && share < kMostRefittedShare))
        return;
    for (int refit = 0; refit < kMostRefits; ++refit) {
        const double width = camera.fieldWidth, height = camera.fieldHeight;
        if (!camera.fitTo(content, measure) ||
            (hasSettled(width, camera.fieldWidth) && hasSettled(height, camera.fieldHeight)))
            return;
    }
}

/// Whether the plot takes the camera's target along the line of sight into the plane of the source's own, so that the
/// clipping planes and the eye of a perspective keep their distances from it. A parallel view that clips at neither
/// plane shows the same from any depth, and far from the origin keeps the target that it was given: a line of sight
/// that a double holds to 2^-53 moves a target taken a distance along it across it by as much as 2^-53 of that
/// distance, a tenth of a unit for a fit 1.2e15 out from a view of the origin.
bool movesToDepthOfSource(const PvDbViewCamera& camera, const PvGsView& view)
{
    return !camera.isFarFromOrigin() || camera.isPerspective || view.isFrontClipped() || view.isBackClipped();
}

} // namespace

PvGsView& pvPlottedView(PvGsLayoutHelper& helper)
{
    PvGsView* view = nullptr;
    if (helper.isKindOf<PvGsModelLayoutHelper>())
        view = helper.activeView();
    else if (const auto paper = pvCast<PvGsPaperLayoutHelper>(&helper))
        view = paper->overallView();
    if (!view)
        throw PvError(PvResult::NotThatKindOfClass);
    return *view;
}

PvLayoutPlotArea pvApplyLayoutSettings(PvGsLayoutHelper& helper, PvDbDatabase& database, const PvViewMeasure& measure)
{
    const auto layout = pvDbCurrentLayoutId(database).safeOpenObject<PvDbLayout>();
    const auto paper = pvCast<PvGsPaperLayoutHelper>(&helper);
    const bool isModel = !paper;
    PvGsView& view = pvPlottedView(helper);

    Sheet sheet = sheetOf(*layout);
    double left = sheet.printableLeft(), right = sheet.printableRight();
    double bottom = sheet.printableBottom(), top = sheet.printableTop();
    bool plotsLayout = false;

    Source source = sourceOf(*layout, database, isModel);
    PvDbViewCamera& camera = source.camera;
    // As long as the eye is far from the target: in a view a trillionth across, that small.
    const PvGeVector3d direction = camera.direction.normal(PvGeTolerance(kPvTiny));
    const bool isPlan = direction.isEqualTo(PvGeVector3d::kZAxis);
    const PvGeVector3d xAxis = camera.upVector.crossProduct(direction).normal();
    const PvGeMatrix3d eyeToWorld = PvGeMatrix3d().setCoordSystem(camera.target, xAxis, camera.upVector, direction);
    // A sheet's paper and what lies on it may be in a view of their own, over the viewports.
    PvGsView& content = paper ? paper->sheetView() : view;
    const auto fitExtents = [&] { fitToExtents(camera, content, measure, database); };
    switch (layout->plotType()) {
    case PvPlotType::Display:
    case PvPlotType::View:
        // A view of no size, as a damaged file keeps it, would show nothing: the plot shows the extents instead.
        if (!(camera.fieldWidth > 0 && camera.fieldHeight > 0))
            fitExtents();
        break;
    case PvPlotType::Extents: fitExtents(); break;
    case PvPlotType::Limits:
        if (isPlan) {
            const PvGePoint2d low = database.header().getLIMMIN(), high = database.header().getLIMMAX();
            showCorners(camera, eyeToWorld, source.ownTarget, low, high);
        } else {
            fitExtents();
        }
        break;
    case PvPlotType::Window: {
        const PvPlotWindow window = layout->getPlotWindowArea();
        showCorners(camera, eyeToWorld, source.ownTarget, window.min, window.max);
        break;
    }
    case PvPlotType::Layout: {
        camera.fieldWidth = (right - left) / sheet.scale;
        camera.fieldHeight = (top - bottom) / sheet.scale;
        camera.target = {camera.fieldWidth / 2 - sheet.imageX - sheet.originX / sheet.scale,
                         camera.fieldHeight / 2 - sheet.imageY - sheet.originY / sheet.scale, 0.0};
        if (sheet.isInches) {
            camera.target = PvGePoint3d::kOrigin + (camera.target - PvGePoint3d::kOrigin) / kMillimetersPerInch;
            camera.fieldWidth /= kMillimetersPerInch;
            camera.fieldHeight /= kMillimetersPerInch;
        }
        sheet.imageX = sheet.imageY = sheet.originX = sheet.originY = 0;
        sheet.isFit = sheet.isCentered = false;
        plotsLayout = true;
        break;
    }
    }
    if (layout->plotType() != PvPlotType::View && movesToDepthOfSource(camera, view))
        camera.moveIntoPlaneOf(source.ownTarget);
    camera.setViewOf(view);

    const double paperUnitsPerDrawingUnit = sheet.isInches ? kMillimetersPerInch : 1.0;
    const double widthOnPaper = camera.fieldWidth * paperUnitsPerDrawingUnit;
    const double heightOnPaper = camera.fieldHeight * paperUnitsPerDrawingUnit;
    double scale = sheet.scale;
    if (sheet.isFit)
        scale = std::min((right - left) / widthOnPaper, (top - bottom) / heightOnPaper);
    if (sheet.isCentered) {
        sheet.originX = ((right - left) - widthOnPaper * scale) / 2;
        sheet.originY = ((top - bottom) - heightOnPaper * scale) / 2;
    }
    const bool upsideDown = isUpsideDown(sheet.rotation);
    if (upsideDown) {
        left = right - widthOnPaper * scale;
        bottom = top - heightOnPaper * scale;
        sheet.originX = -sheet.originX;
        sheet.originY = -sheet.originY;
    } else {
        right = left + widthOnPaper * scale;
        top = bottom + heightOnPaper * scale;
    }

    const double k = kPvPointsPerMillimetre;
    PvGsDCRect clip{{truncated(sheet.left * k), truncated(sheet.bottom * k)},
                    {truncated(sheet.widthPoints - sheet.right * k), truncated(sheet.heightPoints - sheet.top * k)}};
    if (!plotsLayout) {
        // Whole points, added as doubles so that the sums saturate too.
        const double shiftX = std::trunc(sheet.originX * k), shiftY = std::trunc(sheet.originY * k);
        const double drawnWidth = (right - left) * k, drawnHeight = (top - bottom) * k;
        const auto shifted = [shiftX, shiftY](double x, double y) {
            return PvGsDCPoint{truncated(std::trunc(x) + shiftX), truncated(std::trunc(y) + shiftY)};
        };
        const PvGsDCRect drawn = upsideDown ? PvGsDCRect{shifted(clip.max.x - drawnWidth, clip.max.y - drawnHeight),
                                                         shifted(clip.max.x, clip.max.y)}
                                            : PvGsDCRect{shifted(clip.min.x, clip.min.y),
                                                         shifted(drawnWidth + clip.min.x, drawnHeight + clip.min.y)};
        clip = {{std::max(clip.min.x, drawn.min.x), std::max(clip.min.y, drawn.min.y)},
                {std::min(clip.max.x, drawn.max.x), std::min(clip.max.y, drawn.max.y)}};
    }

    view.setViewport({0.0, 0.0}, {1.0, 1.0});
    const PvGsDCRect device{{truncated((left + sheet.originX) * k), truncated((bottom + sheet.originY) * k)},
                            {truncated((right + sheet.originX) * k), truncated((top + sheet.originY) * k)}};
    helper.onSize(upsideDown ? PvGsDCRect{device.max, device.min} : device);
    return {clip, {camera.fieldWidth, camera.fieldHeight}};
}
