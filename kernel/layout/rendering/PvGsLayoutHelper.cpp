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
#include "kernel/geometry/polygons/PvGePolygonCutting.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayoutPaper.h"
#include "kernel/layout/plot/PvDbPlotSettingsValidator.h"
#include "kernel/layout/rendering/ClippingBoundaryBuilder.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvLineweightPixels.h"
#include "kernel/layout/rendering/PvRenderEnvironment.h"
#include "kernel/layout/rendering/PvViewSun.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/layout/viewports/PvDbViewportUcs.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>
#include <limits>

PV_DEFINE_CLASS(PvGsLayoutHelper, .isAbstract = true);
PV_DEFINE_CLASS(PvGsModelLayoutHelper);
PV_DEFINE_CLASS(PvGsPaperLayoutHelper);

namespace {

constexpr PvStringView kActiveRecordName = u"*Active";
/// A viewport of no size on the sheet, or that shows nothing of model space, gets no view: one a trillionth across, or
/// that shows a trillionth of the model, has a size.
constexpr double kLeastSize = kPvTiny;
/// Lineweight display scales closer than this are one.
constexpr double kSameDisplayScale = 1e-10;
/// A sheet whose x runs across the device's y by more than this share of its scale is turned.
constexpr double kTurnedShare = 1e-10;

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

/// The paper units for each unit of the sheet at which a plot scaled to fit draws it: the overall view's field fitted
/// into the printable part of the paper, as the plot fits it. The scale that the layout keeps was taken from the
/// extents that the file's header gives, which may be stale or missing; the plot measures what the sheet holds. Nothing
/// for a field or paper of no size.
double fittedPlotScale(const PvPageSetup& setup, const PvGsView& overall)
{
    const PvPaperSize printable = setup.printableSize();
    const double millimetres =
        std::min(printable.width / overall.fieldWidth(), printable.height / overall.fieldHeight());
    return std::isfinite(millimetres) ? millimetres / pvMillimetersPerPaperUnit(setup.paperUnits) : 0.0;
}

/// The viewport's rectangle on the device, a pixel wider on each side.
PvGeExtents2d deviceBoxAround(const PvDbViewport& viewport, const PvGeMatrix3d& toDevice)
{
    constexpr double kPixel = 1.0;
    const PvGeVector3d halfSize(viewport.width() / 2, viewport.height() / 2, 0.0);
    const PvGeVector3d halfAcross(halfSize.x, -halfSize.y, 0.0);
    PvGeExtents2d box;
    for (const PvGePoint3d& corner : {viewport.centerPoint() - halfSize, viewport.centerPoint() + halfSize,
                                      viewport.centerPoint() - halfAcross, viewport.centerPoint() + halfAcross}) {
        const PvGePoint3d onDevice = PvGePoint3d(corner).transformBy(toDevice);
        box.addPoint({onDevice.x, onDevice.y});
    }
    box.expandBy({-kPixel, -kPixel});
    box.expandBy({kPixel, kPixel});
    return box;
}

/// A ring of no area, which clips away all.
constexpr std::size_t kCornersOfNothing = 3;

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
/// leaves it with a null id, and the helper no longer asks for it. While its viewport is erased, a link may keep the
/// view parked, off the device, with its place there.
class PvGsLayoutHelper::ViewportLink : public PvDbObjectReactor
{
    PV_DECLARE_CLASS(ViewportLink, PvDbObjectReactor);

public:
    ViewportLink(PvGsLayoutHelper& helper, PvGsView& view, PvDbObjectId viewportId)
        : m_helper(&helper), m_view(&view), m_viewportId(viewportId)
    {}

    /// Null while the view is parked.
    PvGsView* view() const { return m_view; }
    PvGsView* parkedView() const { return m_parked.get(); }
    PvDbObjectId viewportId() const { return m_viewportId; }
    void forgetDatabase() { m_viewportId = {}; }

    void park(std::optional<std::size_t> index)
    {
        m_parked = m_view;
        m_parkedIndex = index;
        m_view = nullptr;
    }
    /// The parked view, the link's own again; null when none is parked.
    PvSmartPtr<PvGsView> unpark(std::optional<std::size_t>& index)
    {
        PvSmartPtr<PvGsView> view = std::move(m_parked);
        index = m_parkedIndex;
        if (view)
            m_view = view.get();
        return view;
    }

    void modified(const PvDbObject& viewport) override
    {
        if (m_view && !viewport.isErased())
            m_helper->viewportModified(*m_view, viewport);
    }
    void erased(const PvDbObject&, bool erasing) override { m_helper->viewportErased(*this, erasing); }
    void goodbye(const PvDbObject&) override { m_viewportId = {}; }

private:
    PvGsLayoutHelper* m_helper;
    PvGsView* m_view;
    PvDbObjectId m_viewportId;
    PvSmartPtr<PvGsView> m_parked;
    std::optional<std::size_t> m_parkedIndex;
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
            reportAdded(object, kAddAtTail);
        m_helper.m_device->invalidate();
    }
    void objectModified(PvDbDatabase&, const PvDbObject& object) override
    {
        if (m_helper.m_isFinished)
            m_helper.drawingObjectModified(object);
        if (m_helper.m_model)
            m_helper.m_model->onModified(object);
        m_helper.m_device->invalidate();
    }
    void objectErased(PvDbDatabase&, const PvDbObject& object, bool erasing) override
    {
        if (m_helper.m_model && erasing)
            m_helper.m_model->onErased(object);
        else if (m_helper.m_model)
            reportAdded(object, PvGsBaseModel::kAddAtHead);
        m_helper.m_device->invalidate();
    }
    void onChanged(PvDbDatabase&, PvDbVar variable) override
    {
        if (variable != PvDbVar::MAXACTVP)
            return;
        if (m_helper.m_isFinished)
            m_helper.maxActiveViewportsChanged();
        m_helper.m_device->invalidate();
    }

    void goodbye(PvDbDatabase&) override
    {
        m_database = nullptr;
        m_helper.m_layoutId = {};
        for (const PvSmartPtr<ViewportLink>& link : m_helper.m_links) {
            link->forgetDatabase();
            if (PvGsView* parked = link->parkedView())
                forgetDrawing(*parked);
        }
        for (std::size_t index = 0; index < m_helper.numViews(); ++index)
            forgetDrawing(*m_helper.viewAt(index));
        // The database keeps the cache that it shares, and takes it with it.
        m_helper.m_model.reset();
    }

private:
    static constexpr int kAddAtTail = 0;

    /// An appended object draws last, where it joins its container's list. An unerased one goes back to a place
    /// among the others: it joins at the head, which has the next update put the list in drawing order again.
    void reportAdded(const PvDbObject& object, int addMode) const
    {
        if (auto* cache = pvCast<PvGsBaseModel>(m_helper.m_model.get()))
            cache->setAddMode(addMode);
        m_helper.m_model->onAdded(object, object.ownerId().stub());
    }

    /// The view shows nothing of the drawing that went, and asks it for nothing.
    static void forgetDrawing(PvGsView& view)
    {
        view.eraseAll();
        view.forgetViewportObject();
    }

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

/// The shared cache opens the drawables of its nodes itself, as the contexts of the views that use it come and go.
PvGiContextForDbDatabase& databaseContextOf(const PvGsDevice& device)
{
    auto* context = dynamic_cast<PvGiContextForDbDatabase*>(&device.userGiContext());
    if (!context)
        throw PvError(PvResult::NotThatKindOfClass);
    return *context;
}

/// How many views, the overall view among them, show viewports: MAXACTVP keeps the screen quick, while a plot, like
/// the printed sheet, shows every viewport that is on.
int activeViewportLimit(const PvDbDatabase& database, const PvGiContextForDbDatabase& context)
{
    return context.isPlotGeneration() ? std::numeric_limits<int>::max() : database.header().getMAXACTVP();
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

bool PvGsLayoutHelper::hasDrawing() const
{
    return m_databaseLink && m_databaseLink->isLinked();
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
    if (auto* cache = pvCast<PvGsBaseModel>(shared.model.get()))
        cache->setOpenDrawableFn(&pvGiOpenDrawableOfDatabase);
    shared.isPlotGeneration = context.isPlotGeneration();
    shared.context = &context;
    shared.helperCount = 1;
    m_model = shared.model;
}

PvGsModel* pvSharedGsModel(PvDbDatabase& database)
{
    return database.feature<SharedModel>().model.get();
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
        if (link->view() == &view)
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
                                    [&](const PvSmartPtr<ViewportLink>& link) { return link->view() == &view; });
    if (found != m_links.end())
        unlink(**found);
}

void PvGsLayoutHelper::unlink(ViewportLink& link)
{
    const PvSmartPtr<ViewportLink> held(&link);
    std::erase(m_links, held);
    if (link.viewportId().isNull())
        return;
    PvDbObjectPtr viewport;
    link.viewportId().openObject(viewport, PvDbOpenMode::Read, true);
    if (!viewport)
        return;
    viewport->removeReactor(held.get());
    const PvGsView* shown = gsViewOf(*viewport);
    if (shown && (shown == link.view() || shown == link.parkedView()))
        setGsViewOf(*viewport, nullptr);
    // The view of another helper that shows the viewport, the first one linked, shows it now.
    const std::span<const PvSmartPtr<PvDbObjectReactor>> others = viewport->reactors();
    for (auto other = others.rbegin(); other != others.rend(); ++other) {
        if (const auto* otherLink = pvCast<ViewportLink>(other->get()); otherLink && otherLink->view())
            setGsViewOf(*viewport, otherLink->view());
    }
}

void PvGsLayoutHelper::unlinkAll()
{
    while (!m_links.empty())
        unlink(*m_links.back());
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
    if (!indexOf(view))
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

bool PvGsLayoutHelper::setActiveViewport(const PvGePoint2d& devicePoint)
{
    const PickExclusions excluded = pickExclusions();
    for (std::size_t index = numViews(); index-- > 0;) {
        if (index == excluded.fallback || index == excluded.other)
            continue;
        PvGsView& view = *viewAt(index);
        if (view.isVisible() && view.pointInViewport(devicePoint)) {
            makeViewActive(view);
            return true;
        }
    }
    if (!excluded.fallback)
        return false;
    makeViewActive(*viewAt(*excluded.fallback));
    return true;
}

void PvGsLayoutHelper::linkViewsToViewports() const
{
    for (const PvSmartPtr<PvGsView>& view : views())
        setGsViewOf(*viewportIdOf(*view).safeOpenObject(), view.get());
}

PvSmartPtr<PvGsView> PvGsLayoutHelper::addViewFor(PvDbObjectId viewportId, PvGiContextForDbDatabase& context,
                                                  PvFlags<PvGsClientViewInfo::Flag> flags,
                                                  std::optional<std::size_t> index)
{
    PvGsClientViewInfo info = context.clientViewInfo(viewportId);
    info.flags = flags;
    PvSmartPtr<PvGsView> view = createView(info);
    view->setUserGiContext(&context);
    insertView(std::min(index.value_or(numViews()), numViews()), *view);
    return view;
}

std::optional<std::size_t> PvGsLayoutHelper::indexOf(const PvGsView& view) const
{
    const PvArray<PvSmartPtr<PvGsView>>& all = views();
    const auto found = std::find_if(all.begin(), all.end(), [&](const PvSmartPtr<PvGsView>& v) { return v == &view; });
    return found == all.end() ? std::nullopt : std::optional(std::size_t(found - all.begin()));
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
    if (showsLineweights == m_showsLineweights &&
        std::abs(displayScale - m_lineweightDisplayScale) <= kSameDisplayScale)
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

void PvGsModelLayoutHelper::drawingObjectModified(const PvDbObject& object)
{
    const PvDbDatabase* drawing = layoutId().database();
    const auto* table = pvCast<PvDbViewportTable>(&object);
    if (!drawing || !table || object.objectId() != drawing->getViewportTableId())
        return;
    const PvDbObjectId activeId = table->getActiveViewportId();
    if (!activeView() || viewportIdOf(*activeView()) != activeId)
        setActiveViewport(activeId);
}

PvGsPaperLayoutHelper::~PvGsPaperLayoutHelper()
{
    if (!m_topView || !hasDrawing())
        return;
    const PvDbObjectId overallId = viewportIdOf(*m_overallView);
    if (const auto overall = overallId.isValid() ? overallId.openObject<PvDbViewport>(PvDbOpenMode::Read, true)
                                                 : PvSmartPtr<PvDbViewport>()) {
        if (overall->gsView() == m_topView.get())
            overall->setGsView(nullptr);
    }
}

void PvGsPaperLayoutHelper::setOverallView(PvGsView& view)
{
    if (!indexOf(view))
        throw PvError(PvResult::InvalidInput, u"The view is not one of the layout's");
    m_overallView = &view;
}

void PvGsPaperLayoutHelper::syncViewWithViewport(PvGsView& view, const PvDbViewport& viewport)
{
    if (!indexOf(view))
        throw PvError(PvResult::InvalidInput, u"The view is not one of the layout's");
    copyView(view, viewport);
    if (&view == m_overallView.get() || pvDbIsOverallViewport(viewport))
        pvDbApplyPlanViewToGsView(&view, viewport);
    PvAbstractViewPE::of(view).setFrozenLayers(view, viewport.getFrozenLayerList());
}

PvSmartPtr<PvGsView> PvGsPaperLayoutHelper::insertViewportView(std::optional<std::size_t> index,
                                                               const PvDbViewport& viewport)
{
    PvGiContextForDbDatabase& context = databaseContextOf(*this);
    const PvSmartPtr<PvGsView> view =
        addViewFor(viewport.objectId(), context, PvGsClientViewInfo::Flag::Dependent, index);
    view->setClearColor(PvGsView::ClearColor::Transparent);
    view->setViewportBorderVisibility(false);
    syncViewWithViewport(*view, viewport);
    view->add(*databaseOf(context).getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(), gsModel());
    makeViewActive(*view);
    return view;
}

void PvGsPaperLayoutHelper::viewportModified(PvGsView& view, const PvDbObject& object)
{
    if (const auto* viewport = pvCast<PvDbViewport>(&object)) {
        syncViewWithViewport(view, *viewport);
        // The sheet's own viewport freezes the layers of the viewports that it hides.
        if (view.clientViewInfo().flags.has(PvGsClientViewInfo::Flag::Dependent) || &view == m_overallView.get()) {
            applyViewportLimit(true);
            syncWithLayoutIfAny();
        }
    }
}

void PvGsPaperLayoutHelper::viewportErased(ViewportLink& link, bool erasing)
{
    if (erasing && link.view()) {
        PvGsView& view = *link.view();
        const std::optional<std::size_t> index = indexOf(view);
        link.park(index);
        if (index)
            eraseView(view);
    } else if (!erasing) {
        std::optional<std::size_t> index;
        if (const PvSmartPtr<PvGsView> view = link.unpark(index))
            insertView(std::min(index.value_or(numViews()), numViews()), *view);
    }
    applyViewportLimit(true);
    syncWithLayoutIfAny();
}

void PvGsPaperLayoutHelper::drawingObjectModified(const PvDbObject& object)
{
    if (pvCast<PvDbLayerTableRecord>(&object))
        applyViewportLimit(true);
    else if (object.objectId() == layoutId())
        if (const auto* layout = pvCast<PvDbLayout>(&object))
            syncWithLayout(*layout);
}

bool PvGsPaperLayoutHelper::showsItsView(const PvDbViewport& viewport) const
{
    if (!viewport.isOn())
        return false;
    const PvDbObjectId overallId = viewportIdOf(*m_overallView);
    if (viewport.objectId() == overallId)
        return true;
    const auto layer = viewport.layerId().openObject<PvDbLayerTableRecord>();
    const auto overall = overallId.openObject<PvDbViewport>();
    return !(layer && layer->isFrozen()) && !(overall && overall->isLayerFrozenInViewport(viewport.layerId()));
}

void PvGsPaperLayoutHelper::maxActiveViewportsChanged()
{
    applyViewportLimit(false);
    syncWithLayoutIfAny();
}

PvGsLayoutHelper::PickExclusions PvGsPaperLayoutHelper::pickExclusions() const
{
    const bool isTopLast = m_topView && numViews() > 0 && viewAt(numViews() - 1) == m_topView.get();
    return {.fallback = indexOf(*m_overallView), .other = isTopLast ? std::optional(numViews() - 1) : std::nullopt};
}

void PvGsPaperLayoutHelper::syncWithLayoutIfAny()
{
    if (const auto layout = layoutId().openObject<PvDbLayout>())
        syncWithLayout(*layout);
}

void PvGsPaperLayoutHelper::finishPaper(const PvDbLayout& layout)
{
    m_knownViewportIds.clear();
    for (const PvSmartPtr<PvGsView>& view : views())
        m_knownViewportIds.push_back(viewportIdOf(*view));
    m_lastActiveViewportId = layout.activeViewportId();
    m_maxActiveSeen = activeViewportLimit(*layout.database(), databaseContextOf(*this));
    finish();
}

/// Counted in view order, the overall view first, as many views as the limit allows show their viewports that show
/// anything; a view whose viewport does not open counts too, and stays as it is.
bool PvGsPaperLayoutHelper::applyViewportLimit(bool force)
{
    const PvDbDatabase* drawing = layoutId().database();
    if (!isFinished() || !drawing)
        return false;
    const int limit = activeViewportLimit(*drawing, databaseContextOf(*this));
    if (limit == m_maxActiveSeen && !force)
        return false;
    m_maxActiveSeen = limit;
    int counted = 0;
    for (const PvSmartPtr<PvGsView>& view : views()) {
        if (view == m_topView)
            continue;
        const auto viewport = viewportIdOf(*view).openObject<PvDbViewport>();
        if (!viewport) {
            ++counted;
        } else if (counted < limit && showsItsView(*viewport)) {
            view->show();
            ++counted;
        } else {
            view->hide();
        }
    }
    return true;
}

/// In activation order, the most recent first, until as many as the limit allows are counted: the viewports that show
/// their views count, and a viewport with no view and a size on the sheet and in the model gets one.
bool PvGsPaperLayoutHelper::syncWithLayout(const PvDbLayout& layout)
{
    if (!isFinished())
        return false;
    const PvDbObjectId overallId = viewportIdOf(*m_overallView);
    bool isAdded = false;
    int counted = 0;
    for (PvDbObjectIterator next = layout.newActivationIterator(); !next.done() && counted < m_maxActiveSeen;
         next.step()) {
        const PvDbObjectId id = next.objectId();
        if (std::find(m_knownViewportIds.begin(), m_knownViewportIds.end(), id) != m_knownViewportIds.end()) {
            const auto known = id.openObject<PvDbViewport>();
            counted += known && showsItsView(*known) ? 1 : 0;
            continue;
        }
        if (id == overallId) {
            ++counted;
            continue;
        }
        if (id.isErased())
            continue;
        const auto viewport = id.safeOpenObject<PvDbViewport>();
        if (!hasSize(viewport->viewHeight()) || !hasSize(viewport->width()) || !hasSize(viewport->height()))
            continue;
        const PvSmartPtr<PvGsView> wasActive = madeActiveView();
        // The view that the viewport knows may be one of another helper's.
        PvGsView* view = viewport->gsView();
        if (!view || !indexOf(*view))
            view = insertViewportView(placeForNewView(), *viewport).get();
        m_knownViewportIds.push_back(id);
        if (wasActive && indexOf(*wasActive))
            makeViewActive(*wasActive);
        isAdded = true;
        if (showsItsView(*viewport))
            ++counted;
        else
            view->hide();
    }
    if (isAdded)
        applyViewportLimit(true);

    const PvDbObjectId activeId = layout.activeViewportId();
    const bool isActiveChanged = activeId != m_lastActiveViewportId;
    if (isActiveChanged) {
        setActiveViewport(activeId);
        m_lastActiveViewportId = activeId;
    }
    return isAdded || isActiveChanged;
}

std::optional<std::size_t> PvGsPaperLayoutHelper::placeForNewView() const
{
    int visible = 0;
    std::optional<std::size_t> lastVisible;
    for (std::size_t index = 0; index < numViews(); ++index) {
        const PvGsView& view = *viewAt(index);
        if (&view == m_topView.get() || !view.isVisible())
            continue;
        ++visible;
        lastVisible = index;
    }
    if (visible >= m_maxActiveSeen && lastVisible)
        return lastVisible;
    return m_topView ? indexOf(*m_topView) : std::nullopt;
}

PvSmartPtr<PvGsLayoutHelper> pvSetupActiveLayoutViews(PvGsDevice& device, PvGiContextForDbDatabase& context)
{
    PvDbDatabase& database = databaseOf(context);
    if (database.header().getTILEMODE())
        return pvSetupModelLayoutViews(device, context);

    PvDbObjectPtr paperSpace;
    database.getPaperSpaceId().openObject(paperSpace);
    // Without a sheet to set up, a device that is a helper already stays as it was set up.
    if (!paperSpace) {
        if (auto* helper = pvCast<PvGsLayoutHelper>(&device))
            return helper;
        throw PvError(PvResult::NotThatKindOfClass, u"The drawing has no paper space block");
    }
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
    const PvSmartPtr<PvRxArrayIterator> lights = pvRenderEnvironmentObjects(database);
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
        if (lights) {
            lights->start();
            view->initLights(*lights);
        }
        if (context.isPlotGeneration()) {
            view->setViewport(kWholeDeviceLowerLeft, kWholeDeviceUpperRight);
            break;
        }
        view->setViewport(tiled->lowerLeftCorner(), tiled->upperRightCorner());
    }
    pvEnsureActiveViewportSun(*layout);
    helper->setActiveViewport(layout->activeViewportId());
    helper->finish();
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
    pvEnsureActiveViewportSun(*layout);

    helper->m_overallView = helper->addViewFor(overallId, context, PvGsClientViewInfo::Flag::Overall);
    if (const auto overall = overallId.openObject<PvDbViewport>(PvDbOpenMode::Read, true))
        helper->syncViewWithViewport(*helper->m_overallView, *overall);
    // The sheet of paper lies under what is drawn on it.
    helper->m_overallView->add(*layout, helper->gsModel());
    helper->m_overallView->add(*layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(),
                               helper->gsModel());

    const int limit = activeViewportLimit(database, context);
    int shown = 1;
    for (PvDbObjectIterator next = layout->newActivationIterator(); !next.done() && shown < limit; next.step()) {
        const auto viewport = next.objectId().safeOpenObject<PvDbViewport>();
        if (viewport->objectId() == overallId || !hasSize(viewport->viewHeight()) || !hasSize(viewport->width()) ||
            !hasSize(viewport->height()))
            continue;
        const PvSmartPtr<PvGsView> view = helper->addViewportView(*viewport);
        // A viewport that shows nothing keeps a view, hidden, that turning it on or thawing its layer shows; it does
        // not count to the limit.
        if (helper->showsItsView(*viewport))
            ++shown;
        else
            view->hide();
    }
    helper->setActiveViewport(layout->activeViewportId());
    helper->finishPaper(*layout);
    // A sheet that draws its viewports first has its top view from the start, so that what lies on the paper can be
    // measured alone.
    if (helper->numViews() > 1) {
        PvGiDrawable& sheet = *layout->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>();
        helper->settleViewportsFirst(*layout, sheet);
        helper->restoreSheet(sheet);
    }
    return helper;
}

namespace {

/// Adds the drawable unless the view holds it already, which would draw it twice.
void holdOnce(PvGsView& view, PvGiDrawable& drawable, PvGsModel* model)
{
    const auto& held = view.drawables();
    const bool isHeld = std::any_of(held.begin(), held.end(), [&](const PvGsDrawableHolder& holder) {
        return holder.persistentId ? holder.persistentId == drawable.id() : holder.transientDrawable == &drawable;
    });
    if (!isHeld)
        view.add(drawable, model);
}

} // namespace

void PvGsPaperLayoutHelper::createTopView()
{
    PvGiContextForDbDatabase& context = databaseContextOf(*this);
    PvGsClientViewInfo info = context.clientViewInfo(viewportIdOf(*m_overallView));
    info.flags = {PvGsClientViewInfo::Flag::Overall, PvGsClientViewInfo::Flag::Helper,
                  PvGsClientViewInfo::Flag::OwnViewportId};
    // It draws where the overall view draws, and shares what the overall view recorded.
    info.viewportId = m_overallView->clientViewInfo().viewportId;
    m_topView = createView(info);
    m_topView->setUserGiContext(&context);
    m_topView->setClearColor(PvGsView::ClearColor::Transparent);
}

/// In the mode that it already has, the paper space block leaves the overall view for the update while the top view
/// draws it, and leaves the top view while that only mirrors the overall view.
void PvGsPaperLayoutHelper::settleViewportsFirst(const PvDbLayout& layout, PvGiDrawable& sheet)
{
    const bool viewportsFirst = layout.drawViewportsFirst();
    const bool mirrors = databaseContextOf(*this).topViewMirrorsOverall();
    const bool isSwitched = viewportsFirst != m_viewportsFirstSeen || (mirrors && !m_topView);
    if (!isSwitched && viewportsFirst)
        m_overallView->erase(sheet);
    else if (!isSwitched && mirrors)
        m_topView->erase(sheet);

    if (const auto overall = viewportIdOf(*m_overallView).openObject<PvDbViewport>(); overall && !overall->gsView())
        overall->setGsView((viewportsFirst || mirrors) && m_topView ? m_topView.get() : m_overallView.get());
    if (isSwitched)
        switchViewportsFirst(viewportsFirst, mirrors, sheet);
}

void PvGsPaperLayoutHelper::switchViewportsFirst(bool viewportsFirst, bool mirrors, PvGiDrawable& sheet)
{
    const bool isNew = !m_topView && (viewportsFirst || mirrors);
    if (isNew) {
        createTopView();
        if (viewportsFirst)
            holdOnce(*m_topView, sheet, gsModel());
    }
    const auto overall = viewportIdOf(*m_overallView).openObject<PvDbViewport>(PvDbOpenMode::Read, true);
    const auto showSheetBy = [&](PvGsView& view) {
        if (overall)
            overall->setGsView(&view);
    };
    if (viewportsFirst)
        m_overallView->erase(sheet);
    if (!mirrors && viewportsFirst) {
        if (!indexOf(*m_topView))
            addView(*m_topView);
        showSheetBy(*m_topView);
    } else if (!mirrors) {
        holdOnce(*m_overallView, sheet, gsModel());
        if (m_topView && indexOf(*m_topView))
            eraseView(*m_topView);
        showSheetBy(*m_overallView);
    } else if (isNew) {
        addView(*m_topView);
        showSheetBy(*m_topView);
    } else if (!viewportsFirst) {
        m_topView->erase(sheet);
    }
    m_viewportsFirstSeen = viewportsFirst;
}

void PvGsPaperLayoutHelper::restoreSheet(PvGiDrawable& sheet)
{
    if (m_viewportsFirstSeen)
        holdOnce(*m_overallView, sheet, gsModel());
    else if (m_topView && databaseContextOf(*this).topViewMirrorsOverall())
        holdOnce(*m_topView, sheet, gsModel());
}

std::optional<PvGsDCRect> PvGsPaperLayoutHelper::update()
{
    if (numViews() == 0 || !hasDrawing())
        return PvGsLayoutHelper::update();
    PvDbObjectPtr opened;
    layoutId().openObject(opened);
    const auto layout = pvCast<PvDbLayout>(opened);
    if (opened && !layout)
        throw PvError(PvResult::NotThatKindOfClass);
    const auto sheet = layout ? layout->getBlockTableRecordId().openObject<PvDbBlockTableRecord>() : nullptr;
    if (numViews() > 1 && layout && sheet)
        settleViewportsFirst(*layout, *sheet);
    placeViewportViews(layout.get());
    updateContextualColors();
    const std::optional<PvGsDCRect> updated = PvGsLayoutHelper::update();
    if (numViews() > 1 && sheet)
        restoreSheet(*sheet);
    return updated;
}

void PvGsPaperLayoutHelper::onSize(const PvGsDCRect& rect)
{
    PvGsLayoutHelper::onSize(rect);
    if (!hasDrawing())
        return;
    const auto layout = layoutId().openObject<PvDbLayout>();
    placeViewportViews(layout.get());
}

void PvGsPaperLayoutHelper::placeViewportViews(const PvDbLayout* layout)
{
    const bool scalesLinetypes = !layout || layout->getPSLTSCALE();
    const double lineweightScale = lineweightToDcScale();
    m_overallView->setLineweightToDcScale(lineweightScale);
    m_overallView->setLinetypeScaleMultiplier(1.0);
    m_overallView->setClearColor(PvGsView::ClearColor::DeviceBackground);
    if (m_topView && (m_viewportsFirstSeen || databaseContextOf(*this).topViewMirrorsOverall()))
        m_overallView->viewParameters(*m_topView);
    for (const PvSmartPtr<PvGsView>& view : views()) {
        if (view == m_overallView || view == m_topView)
            continue;
        if (const auto viewport = viewportIdOf(*view).openObject<PvDbViewport>())
            placeViewportView(*view, *viewport, scalesLinetypes);
        view->setLineweightToDcScale(lineweightScale);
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
    // Measured against the sheet's own scale, which may be a trillion pixels to the unit or a trillionth.
    const double across = std::hypot(toDevice.entry[0][0], toDevice.entry[0][1]);
    const bool isTurned = !pvIsZero(toDevice.entry[0][1], kTurnedShare * across);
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
    const PvPageSetup& setup = layout->pageSetup();
    double plotScale = isPlot && setup.isScaledToFit() ? fittedPlotScale(setup, *m_overallView)
                       : layout->useStandardScale()    ? layout->getStdScale()
                                                       : setup.customScale.numerator / setup.customScale.denominator;
    if (!hasSize(plotScale))
        plotScale = 1.0;
    const PvGeVector3d paperStep = PvGePoint3d(0, 1 / plotScale, 0).transformBy(toDevice) -
                                   PvGePoint3d(PvGePoint3d::kOrigin).transformBy(toDevice);
    const double pixels = isTurned ? paperStep.x : paperStep.y;
    double unit = plotScale * std::abs(1 / plotScale);
    if (layout->plotPaperUnits() == PvPlotPaperUnits::Inches)
        unit *= kMillimetersPerInch;
    double lineweightScale = hasSize(unit) ? std::abs(pixels) / unit * kPixelsPerLineweightUnit : 0.0;
    // Scaled lineweights grow with the plot against the sheet at full size: one paper unit of its plot settings to each
    // of its units, whatever the drawing's measurement says.
    if (isPlot && lineweightScale != 0.0 && layout->scaleLineweights())
        lineweightScale *= plotScale;
    return lineweightScale;
}

PvDbEntityPtr PvGsPaperLayoutHelper::clipBoundaryOf(const PvDbViewport& viewport) const
{
    if (!viewport.isNonRectClipOn() || !viewport.nonRectClipEntityId().isValid())
        return nullptr;
    const auto boundary = viewport.nonRectClipEntityId().openObject<PvDbEntity>();
    const auto overall = viewportIdOf(*m_overallView).openObject<PvDbViewport>();
    const auto boundaryLayer = boundary ? boundary->layerId().openObject<PvDbLayerTableRecord>() : nullptr;
    if (!boundary || (boundaryLayer && boundaryLayer->isFrozen()) ||
        (overall && overall->isLayerFrozenInViewport(viewport.layerId())))
        return nullptr;
    return boundary;
}

std::optional<PvGeExtents3d> PvGsPaperLayoutHelper::viewportWindows() const
{
    PvGeExtents3d windows;
    for (const PvSmartPtr<PvGsView>& view : views()) {
        if (view == m_overallView || view == m_topView || !view->isVisible())
            continue;
        const auto viewport = viewportIdOf(*view).openObject<PvDbViewport>();
        std::optional<PvGeExtents3d> window =
            viewport && showsItsView(*viewport) ? viewport->getGeomExtents() : std::nullopt;
        if (!window)
            continue;
        if (const PvDbEntityPtr boundary = clipBoundaryOf(*viewport)) {
            const std::optional<PvGeExtents3d> outline = boundary->getGeomExtents();
            window = outline ? std::optional(window->intersectWith(*outline)) : std::nullopt;
        }
        if (window && window->isValidExtents())
            windows.addExt(*window);
    }
    return windows.isValidExtents() ? std::optional(windows) : std::nullopt;
}

/// The outline of the viewport's clip boundary entity in device units; none for a viewport that its rectangle clips.
PvArray<PvGeRing> PvGsPaperLayoutHelper::clipRegionOf(const PvDbViewport& viewport) const
{
    const PvDbEntityPtr boundary = clipBoundaryOf(viewport);
    if (!boundary)
        return {};

    ClippingBoundaryBuilder builder(m_overallView->userGiContext(), m_overallView.get());
    const PvGeMatrix3d& toDevice = m_overallView->worldToDeviceMatrix();
    // The devices clip in fewer digits than a double holds: a boundary far beyond its viewport reaches them cut to a
    // pixel around the viewport, whose rectangle clips as well, so that what it leaves of the viewport is the same.
    const PvGeExtents2d around = deviceBoxAround(viewport, toDevice);
    PvArray<PvGeRing> region;
    bool isOutline = false;
    for (const ClippingBoundaryBuilder::Loop& loop : builder.build(*boundary)) {
        PvGeRing ring;
        for (PvGePoint3d corner : loop) {
            corner.transformBy(toDevice);
            ring.emplace_back(corner.x, corner.y);
        }
        isOutline = true;
        PvGeRing within = pvgeCutLoopByBox(ring, around);
        if (!within.empty())
            region.push_back(std::move(within));
    }
    // An outline wholly beyond the viewport leaves nothing of it.
    if (isOutline && region.empty())
        region.push_back(PvGeRing(kCornersOfNothing, around.minPoint()));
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
    view.setViewportClipRegion(clipRegionOf(viewport));
    // Dashes keep their length on the paper, whatever the viewport's scale.
    const bool keepsPaperLength = scalesLinetypes && hasSize(viewport.width());
    view.setLinetypeScaleMultiplier(keepsPaperLength ? view.fieldWidth() / viewport.width() : 1.0);
}
