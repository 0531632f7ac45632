#include "kernel/gs/PvGsDevice.h"

#include "kernel/gs/model/PvGsBaseModel.h"

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gs/PvGsModule.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/PvGsViewDrawScheduler.h"
#include "kernel/gs/culling/PvGsCullingMemory.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/gs/transients/PvGsTransientManager.h"
#include "kernel/runtime/PvError.h"

#include <chrono>

PV_DEFINE_CLASS(PvGsDevice, .isAbstract = true);

namespace {

using ViewFlag = PvGsClientViewInfo::Flag;

/// Invalid rectangles this near on either axis become one, which keeps their list short.
constexpr std::int64_t kMergeDistance = 9;

bool areNear(const PvGsDCRect& a, const PvGsDCRect& b)
{
    const auto gap = [](std::int64_t aMin, std::int64_t aMax, std::int64_t bMin, std::int64_t bMax) {
        return std::max(aMin - bMax, bMin - aMax);
    };
    return gap(a.min.x, a.max.x, b.min.x, b.max.x) <= kMergeDistance ||
           gap(a.min.y, a.max.y, b.min.y, b.max.y) <= kMergeDistance;
}

template <class Work>
double millisecondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

/// Lets several views of one update share their section geometry, and what they learn of the drawables that they
/// may pass over, while it lives: the drawing does not change meanwhile.
class PvGsDevice::UpdateSharing
{
public:
    UpdateSharing(PvGsDevice& device, std::size_t viewCount)
        : m_device(device), m_wasSharing(std::exchange(device.m_sharesSections, viewCount > 1))
    {
        if (viewCount > 1)
            device.m_cullingMemory =
                std::make_unique<PvGsCullingMemory>(device.regeneratesOnThreads() || device.drawsViewsInParallel());
    }
    UpdateSharing(const UpdateSharing&) = delete;
    UpdateSharing& operator=(const UpdateSharing&) = delete;
    ~UpdateSharing()
    {
        m_device.m_sharesSections = m_wasSharing;
        m_device.m_sectionGeometry.reset();
        m_device.m_cullingMemory.reset();
    }

private:
    PvGsDevice& m_device;
    const bool m_wasSharing;
};

PvGsDevice::PvGsDevice() : m_context(&PvGiContext::dummy()), m_transients(std::make_unique<PvGsTransientManager>(*this))
{}

PvGsDevice::~PvGsDevice()
{
    eraseAllViews();
    for (PvGsView* survivor : m_createdViews)
        survivor->m_device = nullptr;
}

void PvGsDevice::setTransientManager(std::unique_ptr<PvGsTransientManager> manager)
{
    if (manager)
        m_transients = std::move(manager);
}

PvSmartPtr<PvRxDictionary> PvGsDevice::properties()
{
    return nullptr;
}

void PvGsDevice::setUserGiContext(PvGiContext* context)
{
    for (const PvSmartPtr<PvGsView>& view : m_views)
        view->setUserGiContext(context);
    m_context = context ? context : &PvGiContext::dummy();
}

void PvGsDevice::onSize(const PvGsDCRect& rect)
{
    m_deviceRect = rect;
    invalidate();
    for (const PvSmartPtr<PvGsView>& view : m_views)
        view->fitToDevice(rect);
}

int PvGsDevice::width() const
{
    return std::abs(m_deviceRect.max.x - m_deviceRect.min.x);
}

int PvGsDevice::height() const
{
    return std::abs(m_deviceRect.max.y - m_deviceRect.min.y);
}

void PvGsDevice::setBackgroundColor(PvColorRef color)
{
    if (std::exchange(m_backgroundColor, color) != color)
        invalidate();
}

void PvGsDevice::setLogicalPalette(std::span<const PvColorRef> palette)
{
    if (std::equal(palette.begin(), palette.end(), m_palette.begin(), m_palette.end()))
        return;
    m_palette = PvArray<PvColorRef>(palette);
    invalidate();
}

PvSmartPtr<PvGiRasterImage> PvGsDevice::getSnapShot(const PvGsDCRect& area)
{
    return snapshotWithin(area, deviceRect());
}

PvSmartPtr<PvGiRasterImage> PvGsDevice::snapshotWithin(const PvGsDCRect&, const PvGsDCRect&)
{
    throw PvError(PvResult::NotImplementedYet);
}

PvSmartPtr<PvGsView> PvGsDevice::createViewObject()
{
    return pvCreate<PvGsView>();
}

PvSmartPtr<PvGsView> PvGsDevice::createView(const PvGsClientViewInfo& info)
{
    PvSmartPtr<PvGsView> view = createViewObject();
    m_createdViews.push_back(view.get());
    view->m_device = this;
    view->m_module = m_module;
    view->m_clientInfo = info;
    if (!info.flags.has(ViewFlag::OwnViewportId))
        view->m_clientInfo.viewportId = m_viewportNumbers.take();
    if (m_module)
        m_module->notify(&PvGsModuleReactor::viewWasCreated, *view);
    return view;
}

void PvGsDevice::onViewDestroyed(PvGsView& view)
{
    m_createdViews.remove(&view);
    if (!view.clientViewInfo().flags.has(ViewFlag::OwnViewportId))
        m_viewportNumbers.giveBack(view.viewportNumber());
}

void PvGsDevice::insertView(std::size_t index, PvGsView& view)
{
    if (view.device() != this)
        throw PvError(PvResult::InvalidInput);
    if (m_views.contains(&view))
        return;

    m_views.insertAt(index, &view);
    if (!view.clientViewInfo().flags.has(ViewFlag::Helper) && !m_isWhollyInvalid &&
        view.viewportDeviceRect() == PvGsDCRect{})
        view.fitToDevice(m_deviceRect);
    invalidateAreaOf(view);
    view.setUserGiContext(m_context.get());
}

bool PvGsDevice::eraseView(std::size_t index)
{
    if (index >= m_views.size())
        return false;
    const PvSmartPtr<PvGsView> view = m_views[index];
    m_views.removeAt(index);
    invalidateAreaOf(*view);
    return true;
}

void PvGsDevice::eraseView(const PvGsView& view)
{
    const auto index = static_cast<std::size_t>(std::find(m_views.begin(), m_views.end(), &view) - m_views.begin());
    if (!eraseView(index))
        throw PvError(PvResult::InvalidIndex);
}

void PvGsDevice::eraseAllViews()
{
    setValid(false);
    while (!m_views.empty())
        eraseView(m_views.size() - 1);
}

void PvGsDevice::invalidateAreaOf(const PvGsView& view)
{
    if (!view.clientViewInfo().flags.has(ViewFlag::Helper))
        invalidate(view.viewportDeviceRect());
}

PvGsView* PvGsDevice::viewAt(std::size_t index) const
{
    return index < m_views.size() ? m_views[index].get() : nullptr;
}

PvGsView* PvGsDevice::overallView() const
{
    for (const PvSmartPtr<PvGsView>& view : m_views) {
        if (view->clientViewInfo().flags.has(ViewFlag::Overall))
            return view.get();
    }
    return nullptr;
}

bool PvGsDevice::hasScaledLinetypes() const
{
    return std::any_of(m_views.begin(), m_views.end(),
                       [](const PvSmartPtr<PvGsView>& view) { return !pvEqual(view->linetypeScaleMultiplier(), 1.0); });
}

bool PvGsDevice::isValid() const
{
    return std::all_of(m_views.begin(), m_views.end(),
                       [](const PvSmartPtr<PvGsView>& view) { return !view->isVisible() || view->isValid(); });
}

void PvGsDevice::setValid(bool isValid)
{
    m_invalidRects.clear();
    m_isWhollyInvalid = !isValid;
}

void PvGsDevice::invalidate()
{
    for (const PvSmartPtr<PvGsView>& view : m_views)
        view->m_isInvalid = true;
    setValid(false);
}

void PvGsDevice::invalidate(const PvGsDCRect& area)
{
    if (m_isWhollyInvalid)
        return;

    const PvGsDCRect whole = m_deviceRect.normalized();
    const PvGsDCRect visible = area.normalized().intersectWith(whole);
    if (!supportPartialUpdate() || visible == whole)
        invalidate();
    else if (!visible.isNull())
        mergeInvalidRect(visible);
}

/// The union takes the place of the first rectangle that went into it.
void PvGsDevice::mergeInvalidRect(PvGsDCRect area)
{
    std::size_t place = m_invalidRects.size();
    for (std::size_t i = 0; i < m_invalidRects.size();) {
        if (!areNear(area, m_invalidRects[i])) {
            ++i;
            continue;
        }
        area = area.unionWith(m_invalidRects[i]);
        m_invalidRects.removeAt(i);
        place = std::min(place, i);
        i = 0; // Having grown, it may be near some that it was not.
    }
    m_invalidRects.insertAt(place, area);
}

std::optional<PvGsDCRect> PvGsDevice::update()
{
    if (m_options.has(Option::MeasureTimes))
        m_times = {};
    const bool inTwoPhases = supportPartialUpdate() || m_options.has(Option::TwoPhaseUpdate);
    const double total = millisecondsOf([this, inTwoPhases] {
        if (inTwoPhases)
            updateInTwoPhases();
        else
            updateViewByView();
    });
    if (m_options.has(Option::MeasureTimes)) {
        m_times.total = total;
        if (inTwoPhases)
            m_times.screen = std::max(total - m_times.geometry, 0.0);
    }
    if (isAborted())
        return std::nullopt;

    PvGsDCRect updated = m_invalidRects.empty() ? m_deviceRect.normalized() : PvGsDCRect::null();
    for (const PvGsDCRect& rect : m_invalidRects)
        updated = updated.unionWith(rect);
    setValid(true);
    return updated;
}

void PvGsDevice::updateViewByView()
{
    const UpdateSharing sharing(*this, m_views.size());
    for (std::size_t i = 0; i < m_views.size() && !isAborted(); ++i) {
        PvGsView& view = *m_views[i];
        if (view.isVisible() && view.intersectsDevice())
            view.update();
    }
}

void PvGsDevice::updateInTwoPhases()
{
    const double geometry = millisecondsOf([this] { updateGeometry(); });
    updateScreen();
    if (m_options.has(Option::MeasureTimes))
        m_times.geometry = geometry;
}

void PvGsDevice::updateGeometry()
{
    PvArray<PvGsView*> stale;
    for (std::size_t i = 0; i < m_views.size() && !isAborted(); ++i) {
        PvGsView& view = *m_views[i];
        if (!view.isVisible() || view.isValid())
            continue;
        view.applyFrozenLayers();
        if (view.isValid())
            continue;
        // It stays invalid for updateScreen, whichever marks of its models are cleared meanwhile.
        view.m_needsRegeneration = true;
        stale.push_back(&view);
    }

    // Before any is regenerated, so that a container knows of all the views that it serves.
    for (PvGsView* view : stale) {
        for (PvGsDrawableHolder& holder : view->m_drawables) {
            if (holder.persistentId)
                view->rootNode(holder);
        }
    }

    const UpdateSharing sharing(*this, stale.size());
    for (PvGsView* view : stale)
        view->updateViewGeometry();
    for (const PvSmartPtr<PvGsView>& view : m_views)
        view->clearRootNodeMarks();
}

void PvGsDevice::updateScreen()
{
    m_viewDrawingThreads = 1;
    if (drawsViewsInParallel()) {
        PvGsViewDrawScheduler(*this, pvGsThreadPool()).drawViews();
        return;
    }
    for (std::size_t i = 0; i < m_views.size() && !isAborted(); ++i) {
        PvGsView& view = *m_views[i];
        if (view.isValid())
            continue;
        if (view.isVisible() && view.intersectsDevice())
            drawViewScreen(view);
        else
            passViewScreen(view);
    }
}

bool PvGsDevice::drawsViewsInParallel() const
{
    return m_views.size() > 1 && m_invalidRects.empty() && canDrawViewsInParallel() &&
           m_threading.has(Threading::ParallelViews) && m_views.front()->regenThreadCount() > 1;
}

void PvGsDevice::drawViewScreen(PvGsView& view)
{
    view.updateViewScreen();
    view.setDrawn(!isAborted());
}

void PvGsDevice::passViewScreen(PvGsView& view)
{
    view.setDrawn(!isAborted());
}

PvSmartPtr<PvGsModel> PvGsDevice::createModel()
{
    return pvCreate<PvGsBaseModel>();
}

bool PvGsDevice::isModelCompatible(const PvGsModel& model) const
{
    const PvGsDevice* const other = model.referenceDevice();
    if (!other)
        return true;
    if (m_module == other->m_module && m_context->isPlotGeneration() != other->m_context->isPlotGeneration())
        return false;

    using enum Option;
    return !(m_options ^ other->m_options)
                .has({DynamicHighlight, DynamicSubHighlight, SelectionFromMetafiles, BlocksCache});
}

PvGiSectionGeometryMap* PvGsDevice::sectionGeometryMap()
{
    if (!m_sharesSections)
        return nullptr;
    if (auto* accessor = pvQuery<PvGiIndirectEntityAccessor>(m_context.get()); accessor && !m_sectionGeometry)
        m_sectionGeometry = accessor->createSectionGeometryMap();
    return m_sectionGeometry.get();
}
