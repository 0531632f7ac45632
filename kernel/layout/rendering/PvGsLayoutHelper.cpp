#include "kernel/layout/rendering/PvGsLayoutHelper.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/reactors/PvDbDatabaseReactor.h"
#include "kernel/db/reactors/PvDbObjectReactor.h"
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
#include "kernel/layout/viewports/PvDbViewportUcs.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>

PV_DEFINE_CLASS(PvGsLayoutHelper, .isAbstract = true);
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

/// Tells its helper when the viewport that a view shows changes, is erased or comes back. A viewport that goes away
/// leaves it with a null id, and the helper no longer asks for it.
class PvGsLayoutHelper::ViewportLink : public PvDbObjectReactor
{
    PV_DECLARE_CLASS(ViewportLink, PvDbObjectReactor);

public:
    ViewportLink(PvGsLayoutHelper& helper, PvGsView& view, PvDbObjectId viewportId)
        : m_helper(&helper), m_view(&view), m_viewportId(viewportId)
    {}

    PvGsView& view() const { return *m_view; }
    PvDbObjectId viewportId() const { return m_viewportId; }
    void forgetDatabase() { m_viewportId = {}; }

    void modified(const PvDbObject& viewport) override
    {
        if (!viewport.isErased())
            m_helper->viewportModified(*m_view, viewport);
    }
    void erased(const PvDbObject&, bool erasing) override
    {
        if (erasing)
            m_view->hide();
        else
            m_view->show();
        m_helper->viewportsChanged();
    }
    void goodbye(const PvDbObject&) override { m_viewportId = {}; }

private:
    PvGsLayoutHelper* m_helper;
    PvGsView* m_view;
    PvDbObjectId m_viewportId;
};

PV_DEFINE_CLASS(PvGsLayoutHelper::ViewportLink);

/// Redraws the whole device when anything in the database changes, as the device keeps nothing that could say which
/// part, and tells the model that the views draw through, which keeps what it can. Hears too that the database goes
/// before the helper, whose links then have nothing left to detach from.
class PvGsLayoutHelper::DatabaseLink : public PvDbDatabaseReactor
{
public:
    DatabaseLink(PvGsLayoutHelper& helper, PvDbDatabase& database) : m_helper(helper), m_database(&database)
    {
        database.addReactor(this);
    }
    DatabaseLink(const DatabaseLink&) = delete;
    DatabaseLink& operator=(const DatabaseLink&) = delete;
    ~DatabaseLink() override
    {
        if (m_database)
            m_database->removeReactor(this);
    }

    bool isLinked() const { return m_database != nullptr; }
    PvDbDatabase* database() const { return m_database; }

    void objectAppended(PvDbDatabase&, const PvDbObject& object) override
    {
        if (m_helper.m_model)
            m_helper.m_model->onAdded(object, object.ownerId().stub());
        m_helper.m_device->invalidate();
    }
    void objectModified(PvDbDatabase&, const PvDbObject& object) override
    {
        if (m_helper.m_model)
            m_helper.m_model->onModified(object);
        m_helper.m_device->invalidate();
    }
    void objectErased(PvDbDatabase&, const PvDbObject& object, bool erasing) override
    {
        if (m_helper.m_model && erasing)
            m_helper.m_model->onErased(object);
        else if (m_helper.m_model)
            m_helper.m_model->onAdded(object, object.ownerId().stub());
        m_helper.m_device->invalidate();
    }
    void onChanged(PvDbDatabase&, PvDbVar variable) override
    {
        if (variable != PvDbVar::MAXACTVP)
            return;
        m_helper.viewportsChanged();
        m_helper.m_device->invalidate();
    }

    void goodbye(PvDbDatabase&) override
    {
        m_database = nullptr;
        for (const PvSmartPtr<ViewportLink>& link : m_helper.m_links)
            link->forgetDatabase();
        // The database keeps the cache that it shares, and takes it with it.
        m_helper.m_model.reset();
    }

private:
    PvGsLayoutHelper& m_helper;
    PvDbDatabase* m_database;
};

namespace {

/// A viewport entity or a tiled viewport, which knows the view that shows it.
void setGsViewOf(const PvDbObject& viewport, PvGsView* view)
{
    if (const auto* entity = pvCast<PvDbViewport>(&viewport))
        entity->setGsView(view);
    else if (const auto* tiled = pvCast<PvDbViewportTableRecord>(&viewport))
        tiled->setGsView(view);
    else
        throw PvError(PvResult::NotThatKindOfClass);
}

PvGsView* gsViewOf(const PvDbObject& viewport)
{
    if (const auto* entity = pvCast<PvDbViewport>(&viewport))
        return entity->gsView();
    if (const auto* tiled = pvCast<PvDbViewportTableRecord>(&viewport))
        return tiled->gsView();
    return nullptr;
}

} // namespace

namespace {

/// The node cache that the layout helpers of one database share, and what it was made for. The database keeps it.
struct SharedModel {
    PvSmartPtr<PvGsModel> model;
    bool isPlotGeneration = false;
    /// Only told apart from other contexts, never used.
    const PvGiContextForDbDatabase* context = nullptr;
    int helperCount = 0;
};

const PvGiContextForDbDatabase& databaseContextOf(const PvGsDevice& device)
{
    const auto* context = dynamic_cast<const PvGiContextForDbDatabase*>(&device.userGiContext());
    if (!context)
        throw PvError(PvResult::NotThatKindOfClass);
    return *context;
}

} // namespace

PvGsLayoutHelper::PvGsLayoutHelper(PvGsDevice& device, PvDbObjectId layoutId) : m_device(&device), m_layoutId(layoutId)
{
    const PvGiContextForDbDatabase& context = databaseContextOf(device);
    PvDbDatabase* database = context.drawing();
    if (!database)
        return;
    if (context.useGsModel())
        shareModel(*database, context);
    m_databaseLink = std::make_unique<DatabaseLink>(*this, *database);
}

PvGsLayoutHelper::~PvGsLayoutHelper()
{
    unlinkAll();
    releaseModel();
}

/// A cache made for the other kind of drawing serves other contexts, but not the one that made it, whose drawables
/// would come out as they do in the other kind.
void PvGsLayoutHelper::shareModel(PvDbDatabase& database, const PvGiContextForDbDatabase& context)
{
    SharedModel& shared = database.feature<SharedModel>();
    if (shared.model) {
        const bool isSameKind = shared.isPlotGeneration == context.isPlotGeneration() || shared.context != &context;
        if (!m_device->isModelCompatible(*shared.model) || !isSameKind)
            return;
        ++shared.helperCount;
        m_model = shared.model;
        return;
    }
    shared.model = m_device->createModel();
    if (!shared.model)
        return;
    shared.isPlotGeneration = context.isPlotGeneration();
    shared.context = &context;
    shared.helperCount = 1;
    m_model = shared.model;
}

void PvGsLayoutHelper::releaseModel()
{
    if (!m_model || !m_databaseLink || !m_databaseLink->isLinked())
        return;
    m_model.reset();
    SharedModel& shared = m_databaseLink->database()->feature<SharedModel>();
    if (--shared.helperCount == 0)
        shared = {};
}

void PvGsLayoutHelper::linkView(PvGsView& view)
{
    for (const PvSmartPtr<ViewportLink>& link : m_links)
        if (&link->view() == &view)
            return;
    const PvDbObjectId viewportId = viewportIdOf(view);
    if (viewportId.isNull() || !m_databaseLink || !m_databaseLink->isLinked())
        return;
    const PvDbObjectPtr viewport = viewportId.safeOpenObject(PvDbOpenMode::Read, true);
    auto link = pvCreate<ViewportLink>(*this, view, viewportId);
    viewport->addReactor(link.get());
    setGsViewOf(*viewport, &view);
    m_links.push_back(std::move(link));
}

void PvGsLayoutHelper::unlinkView(const PvGsView& view)
{
    const auto found = std::find_if(m_links.begin(), m_links.end(),
                                    [&](const PvSmartPtr<ViewportLink>& link) { return &link->view() == &view; });
    if (found == m_links.end())
        return;
    const PvSmartPtr<ViewportLink> link = *found;
    m_links.erase(found);
    if (link->viewportId().isNull())
        return;
    PvDbObjectPtr viewport;
    link->viewportId().openObject(viewport, PvDbOpenMode::Read, true);
    if (!viewport)
        return;
    viewport->removeReactor(link.get());
    if (gsViewOf(*viewport) == &view)
        setGsViewOf(*viewport, nullptr);
}

void PvGsLayoutHelper::unlinkAll()
{
    while (!m_links.empty())
        unlinkView(m_links.back()->view());
}

void PvGsLayoutHelper::setUserGiContext(PvGiContext* context)
{
    PvGsDevice::setUserGiContext(context);
    m_device->setUserGiContext(context);
}

void PvGsLayoutHelper::onSize(const PvGsDCRect& rect)
{
    PvGsDevice::onSize(rect);
    m_device->onSize(rect);
}

void PvGsLayoutHelper::setBackgroundColor(PvColorRef color)
{
    PvGsDevice::setBackgroundColor(color);
    m_device->setBackgroundColor(color);
}

void PvGsLayoutHelper::setLogicalPalette(std::span<const PvColorRef> palette)
{
    PvGsDevice::setLogicalPalette(palette);
    m_device->setLogicalPalette(palette);
}

void PvGsLayoutHelper::insertView(std::size_t index, PvGsView& view)
{
    m_device->insertView(index, view);
    linkView(view);
}

bool PvGsLayoutHelper::eraseView(std::size_t index)
{
    if (PvGsView* view = m_device->viewAt(index))
        eraseView(*view);
    else
        return false;
    return true;
}

void PvGsLayoutHelper::eraseView(const PvGsView& view)
{
    unlinkView(view);
    if (m_activeView.get() == &view)
        m_activeView.reset();
    m_device->eraseView(view);
}

void PvGsLayoutHelper::eraseAllViews()
{
    unlinkAll();
    m_activeView.reset();
    m_device->eraseAllViews();
}

void PvGsLayoutHelper::makeViewActive(PvGsView& view)
{
    const PvArray<PvSmartPtr<PvGsView>>& all = views();
    if (std::none_of(all.begin(), all.end(), [&](const PvSmartPtr<PvGsView>& v) { return v.get() == &view; }))
        throw PvError(PvResult::InvalidInput, u"The view is not one of the layout's");
    m_activeView = &view;
}

bool PvGsLayoutHelper::setActiveViewport(PvDbObjectId viewportId)
{
    for (const PvSmartPtr<PvGsView>& view : views()) {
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
    PvGsClientViewInfo info = context.clientViewInfo(viewportId);
    info.flags = flags;
    PvSmartPtr<PvGsView> view = createView(info);
    view->setUserGiContext(&context);
    addView(*view);
    return view;
}

void PvGsLayoutHelper::updateContextualColors() const
{
    const PvGiContextForDbDatabase& context = databaseContextOf(*this);
    if (!context.givesContextualColors())
        return;
    for (const PvSmartPtr<PvGsView>& view : views())
        context.updateContextualColors(*view);
}

std::optional<PvGsDCRect> PvGsModelLayoutHelper::update()
{
    const PvGiContextForDbDatabase& context = databaseContextOf(*this);
    if (!context.isPlotGeneration())
        showLineweightsAsDisplayed(databaseOf(context));
    updateContextualColors();
    return PvGsLayoutHelper::update();
}

/// A plot shows lineweights at their true width, which whoever plots sets.
void PvGsModelLayoutHelper::showLineweightsAsDisplayed(const PvDbDatabase& drawing)
{
    const bool showsLineweights = drawing.header().getLWDISPLAY();
    const PvDbHostAppServices& host = drawing.appServices() ? *drawing.appServices() : PvDbHostAppServices::plain();
    const double displayScale = host.getLWDISPSCALE();
    if (showsLineweights == m_showsLineweights && std::abs(displayScale - m_lineweightDisplayScale) <= kLeastSize)
        return;
    if (showsLineweights) {
        const PvLineweightPixelTable pixels = pvLineweightPixelTable(displayScale);
        for (const PvSmartPtr<PvGsView>& view : views())
            view->setLineweightEnum(pixels);
    } else if (m_showsLineweights) {
        for (const PvSmartPtr<PvGsView>& view : views())
            view->setLineweightToDcScale(0.0);
    }
    m_showsLineweights = showsLineweights;
    m_lineweightDisplayScale = displayScale;
}

void PvGsModelLayoutHelper::viewportModified(PvGsView& view, const PvDbObject& viewport)
{
    copyView(view, viewport);
}

void PvGsPaperLayoutHelper::viewportModified(PvGsView& view, const PvDbObject& viewport)
{
    const auto* entity = pvCast<PvDbViewport>(&viewport);
    if (!entity || &view == m_overallView.get() || &view == m_topView.get())
        return;
    const auto layout = layoutId().openObject<PvDbLayout>();
    placeViewportView(view, *entity, !layout || layout->getPSLTSCALE());
    viewportsChanged();
}

/// Counted in view order, the overall view first, as many views as MAXACTVP allows show their viewports that are on;
/// a view whose viewport does not open counts too, and stays as it is.
void PvGsPaperLayoutHelper::viewportsChanged()
{
    const PvDbDatabase* drawing = layoutId().database();
    if (!drawing)
        return;
    const int limit = drawing->header().getMAXACTVP();
    int counted = 0;
    for (const PvSmartPtr<PvGsView>& view : views()) {
        if (view == m_topView)
            continue;
        const auto viewport = viewportIdOf(*view).openObject<PvDbViewport>();
        if (!viewport) {
            ++counted;
        } else if (counted < limit && viewport->isOn()) {
            view->show();
            ++counted;
        } else {
            view->hide();
        }
    }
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
    helper->setUserGiContext(&context);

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
        view->add(*modelSpace, helper->gsModel());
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
    helper->setUserGiContext(&context);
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
    if (const auto overall = overallId.openObject<PvDbViewport>(PvDbOpenMode::Read, true)) {
        copyView(*helper->m_overallView, *overall);
        pvDbApplyPlanViewToGsView(helper->m_overallView.get(), *overall);
    }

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
    // The sheet of paper lies under what is drawn on it.
    helper->m_overallView->add(*layout, helper->gsModel());
    helper->sheetView().add(*layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(), helper->gsModel());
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
    view->add(*databaseOf(context).getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(), gsModel());
    return view;
}

void PvGsPaperLayoutHelper::addTopView(PvGiContextForDbDatabase& context)
{
    m_topView = addViewFor(viewportIdOf(*m_overallView), context,
                           {PvGsClientViewInfo::Flag::Overall, PvGsClientViewInfo::Flag::Helper});
    m_topView->setClearColor(PvGsView::ClearColor::Transparent);
}

std::optional<PvGsDCRect> PvGsPaperLayoutHelper::update()
{
    placeViewportViews();
    updateContextualColors();
    return PvGsLayoutHelper::update();
}

void PvGsPaperLayoutHelper::onSize(const PvGsDCRect& rect)
{
    PvGsLayoutHelper::onSize(rect);
    placeViewportViews();
}

void PvGsPaperLayoutHelper::placeViewportViews()
{
    const auto layout = layoutId().openObject<PvDbLayout>();
    const bool scalesLinetypes = !layout || layout->getPSLTSCALE();
    const double lineweightScale = lineweightToDcScale();
    m_overallView->setLinetypeScaleMultiplier(1.0);
    if (m_topView)
        m_overallView->viewParameters(*m_topView);
    for (const PvSmartPtr<PvGsView>& view : views()) {
        view->setLineweightToDcScale(lineweightScale);
        if (view == m_overallView || view == m_topView)
            continue;
        if (const auto viewport = viewportIdOf(*view).openObject<PvDbViewport>())
            placeViewportView(*view, *viewport, scalesLinetypes);
    }
}

double PvGsPaperLayoutHelper::lineweightToDcScale() const
{
    constexpr double kPixelsPerLineweightUnit = 0.01;
    const PvGiContextForDbDatabase& context = databaseContextOf(*this);
    const PvDbDatabase& drawing = databaseOf(context);
    const bool isPlot = context.isPlotGeneration();
    if (!isPlot && !drawing.header().getLWDISPLAY())
        return 0.0;

    // Device pixels for each unit of the sheet, along whichever device axis the sheet's y runs.
    const PvGeMatrix3d& toDevice = m_overallView->worldToDeviceMatrix();
    const bool isTurned = !pvIsZero(toDevice.entry[0][1], kLeastSize);
    const auto layout = layoutId().openObject<PvDbLayout>();
    if (!layout) {
        const double scale = isTurned ? std::max(toDevice.entry[0][1], toDevice.entry[1][0])
                                      : std::max(toDevice.entry[0][0], toDevice.entry[1][1]);
        const bool isMetric = drawing.header().getMEASUREMENT() != 0;
        return scale * kPixelsPerLineweightUnit / (isMetric ? 1.0 : kMillimetersPerInch);
    }
    if (isPlot && !layout->printLineweights() && !layout->showPlotStyles())
        return 0.0;

    // A millimetre of the paper is 1/f of the sheet's units.
    double plotScale = layout->useStandardScale()
                           ? layout->getStdScale()
                           : layout->pageSetup().customScale.numerator / layout->pageSetup().customScale.denominator;
    if (!hasSize(plotScale))
        plotScale = 1.0;
    const PvGeVector3d paperStep = PvGePoint3d(0, 1 / plotScale, 0).transformBy(toDevice) -
                                   PvGePoint3d(PvGePoint3d::kOrigin).transformBy(toDevice);
    const double pixels = isTurned ? paperStep.x : paperStep.y;
    double unit = plotScale * std::abs(1 / plotScale);
    if (layout->plotPaperUnits() == PvPlotPaperUnits::Inches)
        unit *= kMillimetersPerInch;
    double lineweightScale = hasSize(unit) ? std::abs(pixels) / unit * kPixelsPerLineweightUnit : 0.0;
    if (isPlot && lineweightScale != 0.0 && layout->scaleLineweights())
        lineweightScale *= plotScale;
    return lineweightScale;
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
