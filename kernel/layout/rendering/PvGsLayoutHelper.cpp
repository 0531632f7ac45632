#include "kernel/layout/rendering/PvGsLayoutHelper.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayoutPaper.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"
#include "kernel/layout/rendering/ClippingBoundaryBuilder.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvLineweightPixels.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvGsLayoutHelper);
PV_DEFINE_CLASS(PvGsModelLayoutHelper);
PV_DEFINE_CLASS(PvGsPaperLayoutHelper);

namespace {

constexpr PvStringView kActiveRecordName = u"*Active";
/// A viewport of no size on the sheet, or that shows nothing of model space, gets no view.
constexpr double kLeastSize = 1e-10;

PvDbDatabase& databaseOf(const PvGiContextForDbDatabase& context)
{
    if (!context.drawing())
        throw PvError(PvResult::NoDatabase);
    return *context.drawing();
}

bool hasSize(double length)
{
    return std::abs(length) > kLeastSize;
}

const PvGePoint2d kWholeDeviceLowerLeft{0.0, 0.0};
const PvGePoint2d kWholeDeviceUpperRight{1.0, 1.0};

/// Gives the view the camera, lens, clipping and way of drawing that the object keeps.
void copyView(PvGsView& view, const PvRxObject& source)
{
    PvAbstractViewPE::of(view).setView(view, source);
}

/// The sheet that a new overall viewport shows, in the drawing's units, and the room it leaves round what it zooms to.
constexpr double kMetricOverallWidth = 205.6;
constexpr double kMetricOverallHeight = 156.0;
constexpr double kImperialOverallWidth = 8.4;
constexpr double kImperialOverallHeight = 6.4;
constexpr double kZoomMargin = 1.02;

/// Looks at the middle of the extents from straight above, high enough to show all of them with a margin.
void zoomToExtents(PvDbViewport& viewport, const PvGeExtents3d& extents)
{
    const PvGePoint3d middle = extents.minPoint() + (extents.maxPoint() - extents.minPoint()) / 2.0;
    const double width = extents.maxPoint().x - extents.minPoint().x;
    const double height = extents.maxPoint().y - extents.minPoint().y;
    const double aspect = viewport.width() / viewport.height();
    const double viewHeight = std::max(height, width / aspect) * kZoomMargin;
    viewport.setViewTarget(PvGePoint3d::kOrigin);
    viewport.setViewCenter(PvGePoint2d(middle.x, middle.y));
    if (hasSize(viewHeight))
        viewport.setViewHeight(viewHeight);
}

/// A paper layout whose overall viewport is gone gets a new one on its block, of the size that the drawing's units
/// suggest, showing all that lies on the sheet.
void restoreOverallViewport(PvDbDatabase& database, PvDbObjectId paperSpaceId)
{
    const bool isMetric = database.header().isMetric();
    const double width = isMetric ? kMetricOverallWidth : kImperialOverallWidth;
    const double height = isMetric ? kMetricOverallHeight : kImperialOverallHeight;
    auto viewport = pvCreate<PvDbViewport>();
    const auto block = paperSpaceId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const std::optional<PvGeExtents3d> sheetContents = block->getGeomExtents();
    block->appendEntity(viewport);
    viewport->applyDatabaseDefaults(&database);
    viewport->setWidth(width);
    viewport->setHeight(height);
    viewport->setViewHeight(height);
    if (sheetContents)
        zoomToExtents(*viewport, *sheetContents);
}

/// A sheet of no size gets the default paper of the drawing's units; the sheet is then plotted to its extents, and
/// its limits become the paper's corners.
void givePaperIfNone(PvDbDatabase& database, PvDbObjectId layoutId)
{
    const auto layout = layoutId.safeOpenObject<PvDbLayout>();
    if (!pvSetDefaultPlotPaper(*layout, database) || !database.appServices())
        return;
    const auto& validator = database.appServices()->service<PvDbPlotSettingsValidator>();
    layout->upgradeToWrite();
    validator.setStdScaleType(*layout, PvStdScaleType::ScaledToFit);
    validator.setPlotType(*layout, PvPlotType::Extents);
    PvGeExtents2d limits;
    pvAddLayoutPaperExtents(*layout, limits);
    database.header().setPLIMMIN(limits.minPoint());
    database.header().setPLIMMAX(limits.maxPoint());
}

} // namespace

bool PvGsLayoutHelper::setActiveViewport(PvDbObjectId viewportId)
{
    for (const PvSmartPtr<PvGsView>& view : m_device->views()) {
        if (viewportIdOf(*view) == viewportId) {
            m_activeView = view;
            return true;
        }
    }
    return false;
}

PvSmartPtr<PvGsView> PvGsLayoutHelper::addViewFor(PvDbObjectId viewportId, PvGiContextForDbDatabase& context,
                                                  PvFlags<PvGsClientViewInfo::Flag> flags)
{
    PvGsClientViewInfo info;
    info.viewportObjectId = viewportId.stub();
    info.flags = flags;
    PvSmartPtr<PvGsView> view = m_device->createView(info);
    view->setUserGiContext(&context);
    m_device->addView(*view);
    return view;
}

PvSmartPtr<PvGsLayoutHelper> pvSetupActiveLayoutViews(PvGsDevice& device, PvGiContextForDbDatabase& context)
{
    PvDbDatabase& database = databaseOf(context);
    if (database.header().getTILEMODE())
        return pvSetupModelLayoutViews(device, context);

    PvDbObjectPtr paperSpace;
    database.getPaperSpaceId().openObject(paperSpace);
    if (!paperSpace)
        throw PvError(PvResult::InvalidInput, u"The drawing has no paper space block");
    const auto block = pvCast<PvDbBlockTableRecord>(paperSpace);
    if (!block)
        throw PvError(PvResult::NotThatKindOfClass);
    return pvSetupPaperLayoutViews(device, block->getLayoutId(), context);
}

void PvGsLayoutHelper::drawThrough(PvGsModel& model)
{
    for (const PvSmartPtr<PvGsView>& view : m_device->views()) {
        PvArray<PvSmartPtr<PvGiDrawable>> drawables;
        for (const PvGsDrawableHolder& holder : view->drawables()) {
            if (PvSmartPtr<PvGiDrawable> drawable = view->holderDrawable(holder))
                drawables.push_back(std::move(drawable));
        }
        view->eraseAll();
        for (const PvSmartPtr<PvGiDrawable>& drawable : drawables)
            view->add(*drawable, &model);
    }
}

PvSmartPtr<PvGsLayoutHelper> pvSetupLayoutViews(PvDbObjectId layoutId, PvGsDevice& device,
                                                PvGiContextForDbDatabase& context)
{
    const auto layout = layoutId.safeOpenObject<PvDbLayout>();
    if (layout->getBlockTableRecordId() == databaseOf(context).getModelSpaceId())
        return pvSetupModelLayoutViews(device, context);
    return pvSetupPaperLayoutViews(device, layoutId, context);
}

PvSmartPtr<PvGsLayoutHelper> pvSetupModelLayoutViews(PvGsDevice& device, PvGiContextForDbDatabase& context)
{
    PvDbDatabase& database = databaseOf(context);
    device.setUserGiContext(&context);
    const auto modelSpace = database.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    const auto layout = modelSpace->getLayoutId().safeOpenObject<PvDbLayout>();
    auto helper = pvCreate<PvGsModelLayoutHelper>(device, layout->objectId());

    const auto table = database.getViewportTableId().safeOpenObject<PvDbViewportTable>();
    const PvDbHostAppServices& host = database.appServices() ? *database.appServices() : PvDbHostAppServices::plain();
    const std::optional<PvLineweightPixelTable> lineweightPixels =
        !context.isPlotGeneration() && database.header().getLWDISPLAY()
            ? std::optional(pvLineweightPixelTable(host.getLWDISPSCALE()))
            : std::nullopt;
    for (PvDbSymbolTableIterator record(*table); !record.done(); record.step()) {
        const auto tiled = pvCast<PvDbViewportTableRecord>(record.getRecord());
        if (!tiled || !PvNoCaseEqual()(tiled->getName(), kActiveRecordName))
            continue;
        const PvSmartPtr<PvGsView> view = helper->addViewFor(tiled->objectId(), context);
        copyView(*view, *tiled);
        view->add(*modelSpace);
        // A plot shows lineweights at their true width, which whoever plots sets; the screen by the display scale.
        if (lineweightPixels)
            view->setLineweightEnum(*lineweightPixels);
        else
            view->setLineweightToDcScale(0.0);
        view->setViewportBorderVisibility(false);
        if (context.isPlotGeneration()) {
            view->setViewport(kWholeDeviceLowerLeft, kWholeDeviceUpperRight);
            break;
        }
        view->setViewport(tiled->lowerLeftCorner(), tiled->upperRightCorner());
    }
    helper->setActiveViewport(layout->activeViewportId());
    return helper;
}

PvSmartPtr<PvGsLayoutHelper> pvSetupPaperLayoutViews(PvGsDevice& device, PvDbObjectId layoutId,
                                                     PvGiContextForDbDatabase& context)
{
    PvDbDatabase& database = databaseOf(context);
    device.setUserGiContext(&context);
    auto helper = pvCreate<PvGsPaperLayoutHelper>(device, layoutId);
    PvDbObjectId overallId;
    {
        const auto layout = layoutId.safeOpenObject<PvDbLayout>();
        overallId = layout->overallVportId();
        if (!database.isUndoing() && (overallId.isNull() || overallId.isErased())) {
            restoreOverallViewport(database, layout->getBlockTableRecordId());
            overallId = layout->overallVportId();
        }
    }
    if (!database.isUndoing())
        givePaperIfNone(database, layoutId);
    const auto layout = layoutId.safeOpenObject<PvDbLayout>();

    helper->m_overallView = helper->addViewFor(overallId, context, PvGsClientViewInfo::Flag::Overall);
    if (const auto overall = overallId.openObject<PvDbViewport>(PvDbOpenMode::Read, true))
        copyView(*helper->m_overallView, *overall);

    const int limit = database.header().getMAXACTVP();
    int shown = 1;
    for (PvDbObjectIterator next = layout->newActivationIterator(); !next.done() && shown < limit; next.step()) {
        const auto viewport = next.objectId().safeOpenObject<PvDbViewport>();
        if (viewport->objectId() == overallId || !hasSize(viewport->viewHeight()) || !hasSize(viewport->width()) ||
            !hasSize(viewport->height()))
            continue;
        const PvSmartPtr<PvGsView> view = helper->addViewportView(*viewport, context);
        // A viewport that is off keeps a view, hidden, that turning it on shows; it does not count to the limit.
        if (viewport->isOn())
            ++shown;
        else
            view->hide();
    }
    if (layout->drawViewportsFirst())
        helper->addTopView(context);
    helper->sheetView().add(*layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>());
    helper->setActiveViewport(layout->activeViewportId());
    return helper;
}

PvSmartPtr<PvGsView> PvGsPaperLayoutHelper::addViewportView(const PvDbViewport& viewport,
                                                            PvGiContextForDbDatabase& context)
{
    const PvSmartPtr<PvGsView> view = addViewFor(viewport.objectId(), context, PvGsClientViewInfo::Flag::Dependent);
    view->setClearColor(PvGsView::ClearColor::Transparent);
    view->setViewportBorderVisibility(false);
    for (const PvDbObjectId layer : viewport.getFrozenLayerList())
        view->freezeLayer(layer.stub());
    view->add(*databaseOf(context).getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>());
    return view;
}

void PvGsPaperLayoutHelper::addTopView(PvGiContextForDbDatabase& context)
{
    m_topView = addViewFor(viewportIdOf(*m_overallView), context,
                           {PvGsClientViewInfo::Flag::Overall, PvGsClientViewInfo::Flag::Helper});
    m_topView->setClearColor(PvGsView::ClearColor::Transparent);
}

void PvGsPaperLayoutHelper::placeViewportViews(double lineweightToDcScale)
{
    const auto layout = layoutId().openObject<PvDbLayout>();
    const bool scalesLinetypes = !layout || layout->getPSLTSCALE();
    if (m_topView)
        m_overallView->viewParameters(*m_topView);
    for (const PvSmartPtr<PvGsView>& view : device().views()) {
        view->setLineweightToDcScale(lineweightToDcScale);
        if (view == m_overallView || view == m_topView)
            continue;
        if (const auto viewport = viewportIdOf(*view).openObject<PvDbViewport>())
            placeViewportView(*view, *viewport, scalesLinetypes);
    }
}

/// The outline of the viewport's clip boundary entity in device units; none for a viewport that its rectangle clips.
PvArray<PvGeRing> PvGsPaperLayoutHelper::clipRegionOf(const PvDbViewport& viewport) const
{
    if (!viewport.isNonRectClipOn() || !viewport.nonRectClipEntityId().isValid())
        return {};
    const auto boundary = viewport.nonRectClipEntityId().openObject<PvDbEntity>();
    const auto overall = viewportIdOf(*m_overallView).openObject<PvDbViewport>();
    const auto boundaryLayer = boundary ? boundary->layerId().openObject<PvDbLayerTableRecord>() : nullptr;
    if (!boundary || (boundaryLayer && boundaryLayer->isFrozen()) ||
        (overall && overall->isLayerFrozenInViewport(viewport.layerId())))
        return {};

    ClippingBoundaryBuilder builder(m_overallView->userGiContext(), m_overallView.get());
    const PvGeMatrix3d& toDevice = m_overallView->worldToDeviceMatrix();
    PvArray<PvGeRing> region;
    for (const ClippingBoundaryBuilder::Loop& loop : builder.build(*boundary)) {
        PvGeRing& ring = region.emplace_back();
        for (PvGePoint3d corner : loop) {
            corner.transformBy(toDevice);
            ring.emplace_back(corner.x, corner.y);
        }
    }
    return region;
}

/// The sheet's rectangle of the viewport, as fractions of the overall view, which covers the whole device.
void PvGsPaperLayoutHelper::placeViewportView(PvGsView& view, const PvDbViewport& viewport, bool scalesLinetypes) const
{
    const PvGeVector3d halfSize(viewport.width() / 2, viewport.height() / 2, 0.0);
    const PvGeMatrix3d& toEye = m_overallView->viewingMatrix();
    const auto fraction = [&](PvGePoint3d corner) {
        corner.transformBy(toEye);
        return PvGePoint2d(corner.x / m_overallView->fieldWidth() + 0.5, corner.y / m_overallView->fieldHeight() + 0.5);
    };
    view.setViewport(fraction(viewport.centerPoint() - halfSize), fraction(viewport.centerPoint() + halfSize));
    copyView(view, viewport);
    view.setViewportClipRegion(clipRegionOf(viewport));
    // Dashes keep their length on the paper, whatever the viewport's scale.
    const bool keepsPaperLength = scalesLinetypes && hasSize(viewport.width());
    view.setLinetypeScaleMultiplier(keepsPaperLength ? view.fieldWidth() / viewport.width() : 1.0);
}
