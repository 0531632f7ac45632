#include "kernel/gs/PvGsViewDrawScheduler.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/threads/PvRxThreadPoolService.h"

#include <algorithm>
#include <exception>

namespace {

bool isOverall(const PvGsView& view)
{
    return view.clientViewInfo().flags.has(PvGsClientViewInfo::Flag::Overall);
}

/// What a thread of a parallel group draws.
struct ViewJob {
    PvGsDevice* device;
    PvGsView* view;
    PvSmartPtr<PvRxThread> thread;
};

} // namespace

PvGsViewDrawScheduler::PvGsViewDrawScheduler(PvGsDevice& device, PvRxThreadPoolService* pool)
    : m_device(device), m_pool(pool)
{}

bool PvGsViewDrawScheduler::overlap(const PvGsDCRect& a, const PvGsDCRect& b)
{
    const PvGsDCRect common = a.intersectWith(b);
    return !common.isNull() && common.max.x - common.min.x > kOverlapMargin &&
           common.max.y - common.min.y > kOverlapMargin;
}

PvGsDCRect PvGsViewDrawScheduler::drawnRect(const PvGsView& view, const PvGsDCRect& deviceRect)
{
    const PvGsDCRect device = deviceRect.normalized();
    const PvGsDCRect viewport = view.viewportDeviceRect().normalized();
    PvGsDCRect rect{{std::max(viewport.min.x, device.min.x), std::max(viewport.min.y, device.min.y)},
                    {std::min(viewport.max.x, device.max.x), std::min(viewport.max.y, device.max.y)}};
    if (!view.viewportClipRegion().empty()) {
        PvGsDCRectDouble box{{1e300, 1e300}, {-1e300, -1e300}};
        for (const PvGeRing& ring : view.viewportClipRegion()) {
            for (const PvGePoint2d& point : ring) {
                box.min = {std::min(box.min.x, point.x), std::min(box.min.y, point.y)};
                box.max = {std::max(box.max.x, point.x), std::max(box.max.y, point.y)};
            }
        }
        rect = rect.intersectWith(box.enclosing());
    }
    return rect;
}

void PvGsViewDrawScheduler::collect()
{
    m_views.clear();
    for (const PvSmartPtr<PvGsView>& held : m_device.views()) {
        PvGsView& view = *held;
        if (view.isValid())
            continue;
        if (view.isVisible() && view.intersectsDevice())
            m_views.push_back(&view);
        else
            m_device.passViewScreen(view);
    }
}

bool PvGsViewDrawScheduler::planGroups()
{
    m_groupSizes.clear();
    if (!m_pool || m_views.size() <= 1)
        return false;
    m_threadCount = std::min(m_views.front()->regenThreadCount(), pvGsProcessorCount(*m_pool, &m_device));
    const int inUse = std::min(m_threadCount, static_cast<int>(m_views.size()));
    if (inUse <= 1)
        return false;
    m_device.m_viewDrawingThreads = inUse;

    if (isOverall(*m_views.front())) {
        groupByOverlap();
        return true;
    }
    for (std::size_t first = 0; first < m_views.size(); first += static_cast<std::size_t>(m_threadCount))
        m_groupSizes.push_back(static_cast<int>(std::min<std::size_t>(m_threadCount, m_views.size() - first)));
    return true;
}

/// The overall view is drawn first, alone, and so is an overall view at the end; the viewports between them are
/// grouped so that no two of a group overlap, and a viewport is never drawn before one that it overlaps and that
/// came before it.
void PvGsViewDrawScheduler::groupByOverlap()
{
    const bool hasOverallLast = m_views.size() > 1 && isOverall(*m_views.back());
    const std::size_t first = 1;
    const std::size_t end = m_views.size() - (hasOverallLast ? 1 : 0);
    const std::size_t count = end - first;
    m_groupSizes.push_back(1);

    std::vector<PvGsDCRect> rects;
    for (std::size_t at = first; at < end; ++at)
        rects.push_back(drawnRect(*m_views[at], m_device.deviceRect()));
    std::vector<std::vector<bool>> overlaps(count, std::vector<bool>(count, false));
    bool anyOverlap = false;
    for (std::size_t a = 0; a < count; ++a) {
        for (std::size_t b = a + 1; b < count; ++b) {
            overlaps[a][b] = overlaps[b][a] = overlap(rects[a], rects[b]);
            anyOverlap = anyOverlap || overlaps[a][b];
        }
    }

    const auto groupSize = static_cast<std::size_t>(m_threadCount);
    if (!anyOverlap) {
        for (std::size_t at = 0; at < count; at += groupSize)
            m_groupSizes.push_back(static_cast<int>(std::min(groupSize, count - at)));
    } else {
        std::vector<bool> placed(count, false);
        PvArray<PvGsView*> order;
        for (std::size_t lead = 0; lead < count; ++lead) {
            if (placed[lead])
                continue;
            std::vector<std::size_t> group{lead};
            for (std::size_t candidate = lead + 1; candidate < count && group.size() < groupSize; ++candidate) {
                if (placed[candidate])
                    continue;
                bool isFree = !overlaps[lead][candidate];
                for (std::size_t between = lead + 1; isFree && between < candidate; ++between)
                    isFree = placed[between] || !overlaps[between][candidate];
                if (isFree)
                    group.push_back(candidate);
            }
            for (const std::size_t member : group) {
                placed[member] = true;
                order.push_back(m_views[first + member]);
            }
            m_groupSizes.push_back(static_cast<int>(group.size()));
        }
        std::copy(order.begin(), order.end(), m_views.begin() + static_cast<std::ptrdiff_t>(first));
    }
    if (hasOverallLast)
        m_groupSizes.push_back(1);
}

void PvGsViewDrawScheduler::drawViews()
{
    collect();
    if (!planGroups())
        return drawSequential(0, m_views.size());
    std::size_t first = 0;
    for (const int size : m_groupSizes) {
        if (m_device.isAborted())
            break;
        if (size == 1)
            drawSequential(first, 1);
        else
            drawParallel(first, static_cast<std::size_t>(size));
        first += static_cast<std::size_t>(size);
    }
}

void PvGsViewDrawScheduler::drawSequential(std::size_t first, std::size_t count)
{
    for (std::size_t at = first; at < first + count && !m_device.isAborted(); ++at)
        m_device.drawViewScreen(*m_views[at]);
}

void PvGsViewDrawScheduler::drawParallel(std::size_t first, std::size_t count)
{
    std::vector<ViewJob> jobs;
    std::vector<PvThreadId> threads;
    for (std::size_t at = first + 1; at < first + count; ++at) {
        jobs.push_back({&m_device, m_views[at], m_pool->createThread()});
        threads.push_back(jobs.back().thread->id());
    }
    if (!PvThreadsCounter::isMultithreaded())
        threads.push_back(PvThreadsCounter::currentThreadId());
    PvThreadsCounter& counter = pvThreadsCounter();
    counter.increase(threads, PvThreadsCounter::kViewDrawing);

    // A thread that cannot start fails the group as a drawing does: the views from its own on, and the group's first,
    // are left undrawn, the threads that started are waited for, and the count of threads goes back down.
    std::exception_ptr failure;
    try {
        for (ViewJob& job : jobs)
            job.thread->start(
                [](void* argument) {
                    auto* const job = static_cast<ViewJob*>(argument);
                    job->device->drawViewScreen(*job->view);
                },
                &job);
        m_device.drawViewScreen(*m_views[first]);
    } catch (...) {
        failure = std::current_exception();
    }
    for (ViewJob& job : jobs) {
        try {
            job.thread->wait();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    counter.decrease(threads);
    if (failure)
        std::rethrow_exception(failure);
}
