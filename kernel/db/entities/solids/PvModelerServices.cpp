#include "kernel/db/entities/solids/PvModelerServices.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

PV_DEFINE_CLASS(PvModelerTools);

namespace {

/// The worker threads announced before the modeler was loaded, in the groups they came in.
class ModelerThreadRegistry
{
public:
    void remember(std::span<const PvThreadId> threads)
    {
        const std::lock_guard lock(m_mutex);
        Group& group = m_groups.emplace_back();
        for (const PvThreadId thread : threads)
            group.push_back({thread});
        m_pending.fetch_add(static_cast<int>(threads.size()));
    }

    /// The groups of that many threads that begin with the same one.
    void forget(std::span<const PvThreadId> threads)
    {
        if (threads.empty())
            return;
        const std::lock_guard lock(m_mutex);
        std::erase_if(m_groups, [&](const Group& group) {
            if (group.size() != threads.size() || group.front().thread != threads.front())
                return false;
            m_pending.fetch_sub(static_cast<int>(std::ranges::count(group, false, &Entry::attached)));
            return true;
        });
    }

    /// Attaches the calling thread to the modeler tools, if it was announced and is not attached yet.
    void attachCallingThread()
    {
        if (m_pending.load() == 0)
            return;
        const PvThreadId self = PvThreadsCounter::currentThreadId();
        const std::lock_guard lock(m_mutex);
        for (Group& group : m_groups)
            for (Entry& entry : group) {
                if (entry.thread != self || entry.attached)
                    continue;
                const PvSmartPtr<PvModelerTools> tools = pvModelerTools();
                if (!tools)
                    return;
                entry.attached = tools->isThreadAttached() || tools->attachThread();
                if (entry.attached)
                    m_pending.fetch_sub(1);
                return;
            }
    }

    std::vector<std::vector<PvThreadId>> groups() const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<std::vector<PvThreadId>> copies;
        for (const Group& group : m_groups) {
            std::vector<PvThreadId>& copy = copies.emplace_back();
            for (const Entry& entry : group)
                copy.push_back(entry.thread);
        }
        return copies;
    }

    int pending() const { return m_pending.load(); }

private:
    struct Entry {
        PvThreadId thread;
        bool attached = false;
    };
    using Group = std::vector<Entry>;

    mutable std::mutex m_mutex;
    std::vector<Group> m_groups;
    std::atomic<int> m_pending = 0;
};

ModelerThreadRegistry& registry()
{
    static ModelerThreadRegistry registry;
    return registry;
}

/// Set once a creator was obtained: from then on thread starts and stops reach the modeler tools.
std::atomic<bool> s_modelerInitialized = false;

PvSmartPtr<PvModelerGeometryCreator> loadedCreator()
{
    return pvStrictCast<PvModelerGeometryCreator>(pvDynamicLinker().findModule(PvModelerGeometryCreator::kModuleName));
}

PvSmartPtr<PvModelerGeometryCreator> loadCreator()
{
    return pvStrictCast<PvModelerGeometryCreator>(
        pvDynamicLinker().loadModule(PvModelerGeometryCreator::kModuleName, true));
}

/// After a load on the main thread: the modeler hears of every group announced before it.
void passAnnouncedThreads()
{
    for (const std::vector<PvThreadId>& group : registry().groups())
        pvModelerThreadsAdded(group);
}

PvSmartPtr<PvModelerGeometryCreator> initialized(PvSmartPtr<PvModelerGeometryCreator> creator)
{
    if (creator) {
        s_modelerInitialized.store(true);
        registry().attachCallingThread();
    }
    return creator;
}

} // namespace

PvSmartPtr<PvModelerTools> pvModelerTools()
{
    return pvStrictCast<PvModelerTools>(pvServiceDictionary().getAt(PvModelerTools::kServiceName));
}

PvSmartPtr<PvModelerGeometryCreator> pvModelerGeometryCreator()
{
    if (PvSmartPtr<PvModelerGeometryCreator> creator = loadedCreator())
        return initialized(std::move(creator));
    if (!PvThreadsCounter::isMultithreaded())
        return initialized(loadCreator());
    // Modules start on the main thread while workers run.
    PvSmartPtr<PvModelerGeometryCreator> creator;
    const bool handedOver = pvThreadsCounter().executeMainThreadAction(
        [&creator] {
            creator = loadCreator();
            if (creator)
                passAnnouncedThreads();
        },
        false);
    if (!handedOver)
        throw PvError(PvResult::LoadFailed);
    return initialized(std::move(creator));
}

bool pvModelerThreadsAdded(std::span<const PvThreadId> threads)
{
    if (!loadedCreator()) {
        registry().remember(threads);
        return true;
    }
    const PvSmartPtr<PvModelerTools> tools = pvModelerTools();
    if (!tools)
        return false;
    tools->threadsAdded(threads);
    return true;
}

bool pvModelerThreadsRemoved(std::span<const PvThreadId> threads)
{
    registry().forget(threads);
    const PvSmartPtr<PvModelerTools> tools = pvModelerTools();
    if (!tools)
        return false;
    tools->threadsRemoved(threads);
    return true;
}

bool pvModelerThreadStarted()
{
    if (!s_modelerInitialized.load())
        return false;
    const PvSmartPtr<PvModelerTools> tools = pvModelerTools();
    return tools && tools->attachThread();
}

bool pvModelerThreadStopped()
{
    if (!s_modelerInitialized.load())
        return false;
    const PvSmartPtr<PvModelerTools> tools = pvModelerTools();
    return tools && tools->detachThread();
}

int pvModelerPendingThreads()
{
    return registry().pending();
}

void PvModelerThreadsReactor::increase(std::span<const PvThreadId> threads, PvThreadAttributes attributes)
{
    if (attributes & kModelerThreads)
        pvModelerThreadsAdded(threads);
}

void PvModelerThreadsReactor::decrease(std::span<const PvThreadId> threads, PvThreadAttributes attributes)
{
    if (attributes & kModelerThreads)
        pvModelerThreadsRemoved(threads);
}

void PvModelerThreadsReactor::startThread(PvThreadId, PvThreadAttributes attributes)
{
    if (attributes & kModelerThreads)
        pvModelerThreadStarted();
}

void PvModelerThreadsReactor::stopThread(PvThreadId, PvThreadAttributes attributes)
{
    if (attributes & kModelerThreads)
        pvModelerThreadStopped();
}
