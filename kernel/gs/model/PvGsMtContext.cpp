#include "kernel/gs/model/PvGsMtContext.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsMtSchedule.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <new>

namespace {

constexpr PvStringView kLaterFailureFormat = u"Another thread of the regeneration failed too: %ls";
constexpr PvStringView kHandOverFailureFormat =
    u"Children that waited for a shared block could not go back to their thread (%ls): the other threads take them up";

/// What the failure says, as a drawable's error is told: "Unknown error" for one that tells nothing.
PvString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PvError& error) {
        return error.description();
    } catch (const std::bad_alloc&) {
        return PvError(PvResult::OutOfMemory).description();
    } catch (const std::exception& error) {
        return PvString::fromUtf8(error.what());
    } catch (...) {
        return PvString(u"Unknown error");
    }
}

/// Only the first failure of a run passes on: each later one that tells something else is warned of, once.
void warnOfLaterFailures(const std::exception_ptr& first, std::span<const std::exception_ptr> later)
{
    std::vector<PvString> told{failureText(first)};
    for (const std::exception_ptr& failure : later) {
        PvString text = failureText(failure);
        if (std::find(told.begin(), told.end(), text) != told.end())
            continue;
        pvSystemServices().warning(pvFormat(kLaterFailureFormat, text));
        told.push_back(std::move(text));
    }
}

/// The events of the main thread's requests, which PvGsMtServices holds for the graphics module.
constexpr int kMainThreadWake = 0;
constexpr int kRequestDone = 1;

/// The request that a worker hands the main thread, one at a time.
struct MainThreadRequest {
    const std::function<void()>* action = nullptr;
    std::exception_ptr failure;
};

struct MainThreadRequests {
    /// Serialises the requests of all workers.
    std::mutex serial;
    std::atomic<MainThreadRequest*> pending{nullptr};
    /// While a regeneration runs on threads: its calling thread serves the requests.
    std::atomic<bool> isServed{false};
};

MainThreadRequests& requests()
{
    static MainThreadRequests held;
    return held;
}

/// Until the last thread sets the wake event with no request pending.
void serveMainThreadRequests(PvRxSyncObject& wake, PvRxSyncObject& done)
{
    MainThreadRequests& held = requests();
    for (;;) {
        wake.wait();
        wake.reset();
        MainThreadRequest* const request = held.pending.exchange(nullptr, std::memory_order_acq_rel);
        if (!request)
            return;
        done.reset();
        try {
            (*request->action)();
        } catch (...) {
            request->failure = std::current_exception();
        }
        done.set();
    }
}

} // namespace

void pvGsRunOnMainThread(const std::function<void()>& action)
{
    MainThreadRequests& held = requests();
    PvRxSyncObject* const wake = pvGsMtSyncObject(kMainThreadWake);
    PvRxSyncObject* const done = pvGsMtSyncObject(kRequestDone);
    if (!wake || !done || !held.isServed.load(std::memory_order_acquire)) {
        action();
        return;
    }
    const std::lock_guard serial(held.serial);
    MainThreadRequest request{.action = &action};
    held.pending.store(&request, std::memory_order_release);
    wake->set();
    done->wait();
    done->reset();
    if (request.failure)
        std::rethrow_exception(request.failure);
}

namespace {

/// Counts the threads of a run in, so that the locks that lock only while several threads run do, and has the
/// calling thread serve what they must not do themselves; undone as the run ends.
class RegenThreadsCount
{
public:
    explicit RegenThreadsCount(std::span<const PvThreadId> threads) : m_threads(threads.begin(), threads.end())
    {
        if (PvThreadsCounter::count() <= 1) {
            m_savedExecutor = pvThreadsCounter().setMainThreadExecutor(pvGsRunOnMainThread);
            m_isHookInstalled = true;
        }
        pvThreadsCounter().increase(m_threads, PvThreadsCounter::kRegeneration);
    }
    RegenThreadsCount(const RegenThreadsCount&) = delete;
    RegenThreadsCount& operator=(const RegenThreadsCount&) = delete;
    ~RegenThreadsCount()
    {
        pvThreadsCounter().decrease(m_threads);
        if (m_isHookInstalled)
            pvThreadsCounter().setMainThreadExecutor(std::move(m_savedExecutor));
    }

private:
    const std::vector<PvThreadId> m_threads;
    bool m_isHookInstalled = false;
    PvThreadsCounter::MainThreadExecutor m_savedExecutor;
};

} // namespace

void pvGsRunRegenThreads(PvRxThreadPoolService& service, std::span<const std::function<void()>> jobs)
{
    PvRxSyncObject* const wake = pvGsMtSyncObject(kMainThreadWake);
    PvRxSyncObject* const done = pvGsMtSyncObject(kRequestDone);
    if (!wake || !done)
        throw PvError(PvResult::NotInitializedYet);
    std::vector<PvSmartPtr<PvRxThread>> threads;
    std::vector<PvThreadId> ids;
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        threads.push_back(service.createThread());
        ids.push_back(threads.back()->id());
    }
    const RegenThreadsCount counted(ids);

    wake->reset();
    std::atomic<std::size_t> unfinished = jobs.size();
    struct Start {
        const std::function<void()>* job;
        std::atomic<std::size_t>* unfinished;
        PvRxSyncObject* wake;
    };
    std::vector<Start> starts;
    starts.reserve(jobs.size());
    for (const std::function<void()>& job : jobs)
        starts.push_back({&job, &unfinished, wake});
    requests().isServed.store(true, std::memory_order_release);
    const PvScopeExit unserved([] { requests().isServed.store(false, std::memory_order_release); });
    std::size_t started = 0;
    try {
        for (; started < starts.size(); ++started) {
            threads[started]->start(
                [](void* argument) {
                    auto& start = *static_cast<Start*>(argument);
                    // The last thread to end wakes the main thread for good.
                    const PvScopeExit ended([&start] {
                        if (start.unfinished->fetch_sub(1, std::memory_order_acq_rel) == 1)
                            start.wake->set();
                    });
                    (*start.job)();
                },
                &starts[started]);
        }
    } catch (...) {
        // Those that did not start never end: they count out here.
        if (unfinished.fetch_sub(starts.size() - started, std::memory_order_acq_rel) == starts.size() - started)
            wake->set();
        serveMainThreadRequests(*wake, *done);
        for (std::size_t index = 0; index < started; ++index)
            threads[index]->wait();
        throw;
    }
    serveMainThreadRequests(*wake, *done);
    wake->reset();
    std::vector<std::exception_ptr> failures;
    for (const PvSmartPtr<PvRxThread>& thread : threads) {
        try {
            thread->wait();
        } catch (...) {
            failures.push_back(std::current_exception());
        }
    }
    if (failures.empty())
        return;
    warnOfLaterFailures(failures.front(), std::span(failures).subspan(1));
    std::rethrow_exception(failures.front());
}

/// One thread of the run: its vectorizer, its queue and its thread.
struct PvGsMtContext::Entry {
    PvGsBaseVectorizer* vectorizer = nullptr;
    /// Whether the view lent the vectorizer, which then goes back to it.
    bool isLent = false;
    PvSmartPtr<PvGsMtQueue> queue = pvCreate<PvGsMtQueue>();
    PvSmartPtr<PvRxThread> thread;
    PvGsMtContext* context = nullptr;
    std::size_t index = 0;
    /// The child being updated, and whether it was deferred meanwhile.
    std::optional<std::size_t> running;
    bool isDeferred = false;
};

PvGsMtContext::PvGsMtContext(PvGsThreadUpdateContext& root, const PvGsMtNodeList& list, UpdateChild update)
    : m_root(root), m_context(root.context()), m_view(root.view()), m_list(list), m_update(std::move(update)),
      m_origin(root.vectorizer().regenOrigin()), m_isProcessed(list.size(), 0)
{
    m_queues.push_back(pvCreate<PvGsMtQueue>());
}

std::unique_ptr<PvGsMtContext> PvGsMtContext::create(PvGsThreadUpdateContext& root, const PvGsMtNodeList& list,
                                                     UpdateChild update)
{
    if (list.size() == 0)
        return nullptr;
    const PvSmartPtr<PvGsMtServices> services = PvGsMtServices::instance();
    if (!services)
        return nullptr;
    const int wanted = root.view().regenThreadCount();
    if (wanted <= 1)
        return nullptr;
    const int processors = pvGsProcessorCount(services->service(), root.view().device());
    const auto clamped = static_cast<std::size_t>(std::min(wanted, processors));
    if (clamped <= 1)
        return nullptr;
    std::unique_ptr<PvGsMtContext> context(new PvGsMtContext(root, list, std::move(update)));
    context->m_service = PvSmartPtr<PvRxThreadPoolService>(&services->service());
    if (context->setUpEntries(std::min(clamped, list.size())) <= 1)
        return nullptr;
    std::vector<PvGsMtQueue*> queues;
    for (const std::unique_ptr<Entry>& entry : context->m_entries)
        queues.push_back(entry->queue.get());
    pvGsMtDistributeTopLevel(list, PvSmartPtr<PvGsUpdateState>(&context->m_context.root()), queues);
    return context;
}

std::size_t PvGsMtContext::setUpEntries(std::size_t wanted)
{
    auto first = std::make_unique<Entry>();
    first->vectorizer = &m_root.vectorizer();
    m_entries.push_back(std::move(first));
    while (m_entries.size() < wanted) {
        PvGsBaseVectorizer* const vectorizer = m_view.getVectorizer();
        if (!vectorizer)
            break;
        auto entry = std::make_unique<Entry>();
        entry->vectorizer = vectorizer;
        entry->isLent = true;
        m_entries.push_back(std::move(entry));
    }
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        Entry& entry = *m_entries[index];
        entry.context = this;
        entry.index = index;
        m_view.bindVectorizer(*entry.vectorizer, static_cast<int>(index));
    }
    return m_entries.size();
}

PvGsMtContext::~PvGsMtContext()
{
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        entry->queue->reset();
        m_view.bindVectorizer(*entry->vectorizer, -1);
        if (entry->isLent)
            m_view.releaseVectorizer(*entry->vectorizer);
    }
}

void PvGsMtContext::run()
{
    m_context.setMtRegeneration(true, static_cast<int>(m_entries.size()));
    m_context.setMtContext(this);
    const PvScopeExit stop([this] {
        m_context.setMtContext(nullptr);
        m_context.setMtRegeneration(false, 0);
    });
    std::vector<std::function<void()>> jobs;
    jobs.reserve(m_entries.size());
    for (const std::unique_ptr<Entry>& entry : m_entries)
        jobs.emplace_back([&entry = *entry] { threadEntry(&entry); });
    pvGsRunRegenThreads(*m_service, jobs);
    if (!m_failure)
        return;
    warnOfLaterFailures(m_failure, m_laterFailures);
    std::rethrow_exception(m_failure);
}

void PvGsMtContext::threadEntry(void* argument)
{
    auto& entry = *static_cast<Entry*>(argument);
    PvGsMtContext& context = *entry.context;
    try {
        if (entry.index == 0)
            context.runThread(0);
        else
            context.m_view.runRegenThread(*entry.vectorizer, context);
    } catch (...) {
        const std::lock_guard lock(context.m_failureLock);
        if (!context.m_failure)
            context.m_failure = std::current_exception();
        else
            context.m_laterFailures.push_back(std::current_exception());
    }
}

void PvGsMtContext::runThread(std::size_t index)
{
    if (index >= m_entries.size())
        throw PvError(PvResult::InvalidIndex);
    pvThreadsCounter().startThread();
    const PvScopeExit stopped([] { pvThreadsCounter().stopThread(); });
    PvGsThreadUpdateContext thread(*m_entries[index]->vectorizer, m_context);
    thread.takeUpCurrentState();
    processJobs(index, thread);
    thread.mergeIntoCurrent();
}

void PvGsMtContext::processJobs(std::size_t index, PvGsThreadUpdateContext& thread)
{
    PvGsBaseVectorizer& vectorizer = thread.vectorizer();
    PvGsMtQueue& queue = *m_entries[index]->queue;
    PvGsMtJob job;
    while (nextJob(index, job)) {
        const PvSmartPtr<PvGsUpdateState> state = std::move(job.state);
        if (!job.node)
            continue;
        if (vectorizer.regenAbort()) {
            // What is left of the run stays for the next update.
            if (state)
                queue.dropStateItem(*state);
            continue;
        }
        Entry& entry = *m_entries[index];
        bool isDeferred = false;
        {
            // However the update ends, the vectorizer records on with the next job.
            const PvScopeExit ran([&] {
                entry.running.reset();
                isDeferred = std::exchange(entry.isDeferred, false);
                vectorizer.setDeferred(false);
            });
            entry.running = job.node;
            m_update(*job.node, thread);
        }
        // A deferred child runs again from the item that waits for what it met.
        if (isDeferred)
            continue;
        m_isProcessed[*job.node] = 1;
        m_processed.fetch_add(1, std::memory_order_acq_rel);
    }
}

bool PvGsMtContext::nextJob(std::size_t index, PvGsMtJob& job)
{
    job = {};
    PvGsMtQueue& queue = *m_entries[index]->queue;
    if (queue.nextJob(job) || (takeSharedWork(index) && queue.nextJob(job)))
        return true;
    while (!queue.nextJob(job)) {
        if (!takeOverWork(index))
            return false;
    }
    return true;
}

bool PvGsMtContext::takeOverWork(std::size_t index)
{
    const std::lock_guard lock(m_threadsLock);
    PvArray<PvSmartPtr<PvGsMtQueueItem>> splittable;
    for (std::size_t other = 0; other < m_entries.size(); ++other) {
        if (other != index)
            m_entries[other]->queue->collectSplittable(splittable);
    }
    PvGsMtQueueItem* largest = nullptr;
    std::size_t most = 0;
    for (const PvSmartPtr<PvGsMtQueueItem>& item : splittable) {
        if (const std::size_t remaining = item->remaining(); remaining > most) {
            most = remaining;
            largest = item.get();
        }
    }
    // A last child is left to the thread that holds it.
    if (!largest || most < 2)
        return false;
    std::size_t wanted = most / 2;
    PvSmartPtr<PvGsMtQueueItem> taken;
    if (!largest->split(wanted, taken) || !taken)
        return false;
    m_entries[index]->queue->insert(taken, false);
    return true;
}

bool PvGsMtContext::takeSharedWork(std::size_t index)
{
    PvArray<PvSmartPtr<PvGsMtQueue>> shared;
    {
        const std::lock_guard lock(m_queuesLock);
        shared = m_queues;
    }
    PvGsMtQueue& own = *m_entries[index]->queue;
    bool took = false;
    for (auto queue = shared.rbegin(); queue != shared.rend(); ++queue) {
        if ((*queue)->isChanged())
            took = own.takeLiveItems(**queue, true) || took;
    }
    return took;
}

std::size_t PvGsMtContext::entryIndex(const PvGsThreadUpdateContext& thread) const
{
    const int index = thread.vectorizer().threadIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size() ||
        m_entries[static_cast<std::size_t>(index)]->vectorizer != &thread.vectorizer())
        throw PvError(PvResult::InvalidIndex);
    return static_cast<std::size_t>(index);
}

void PvGsMtContext::addQueue(PvSmartPtr<PvGsMtQueue> queue)
{
    const std::lock_guard lock(m_queuesLock);
    m_queues.push_back(std::move(queue));
}

void PvGsMtContext::removeQueue(const PvGsMtQueue& queue)
{
    const std::lock_guard lock(m_queuesLock);
    const auto found = std::find_if(m_queues.rbegin(), m_queues.rend(),
                                    [&](const PvSmartPtr<PvGsMtQueue>& held) { return held.get() == &queue; });
    if (found != m_queues.rend())
        m_queues.erase(std::next(found).base());
}

void PvGsMtContext::runQueue(PvGsThreadUpdateContext& thread, const PvGsMtQueue& queue)
{
    m_entries[entryIndex(thread)]->queue->takeLiveItems(queue, true);
}

void PvGsMtContext::queueDependents(PvGsThreadUpdateContext& thread, const PvArray<PvSmartPtr<PvGsMtQueueItem>>& items)
{
    PvGsMtQueue& own = *m_entries[entryIndex(thread)]->queue;
    PvSmartPtr<PvGsMtQueue> first;
    {
        const std::lock_guard lock(m_queuesLock);
        first = m_queues.front();
    }
    for (const PvSmartPtr<PvGsMtQueueItem>& item : items) {
        own.insert(item, false);
        first->insert(item, false);
    }
}

void PvGsMtContext::queueDependentsAfterFailure(const PvArray<PvSmartPtr<PvGsMtQueueItem>>& items,
                                                const std::exception_ptr& failure) noexcept
{
    try {
        if (!m_isHandOverFailureTold.exchange(true, std::memory_order_acq_rel))
            pvSystemServices().warning(pvFormat(kHandOverFailureFormat, failureText(failure)));
        PvSmartPtr<PvGsMtQueue> first;
        {
            const std::lock_guard lock(m_queuesLock);
            first = m_queues.front();
        }
        for (const PvSmartPtr<PvGsMtQueueItem>& item : items)
            first->insert(item, false);
    } catch (...) {
        // Out of memory at the latest: the children stay unprocessed, and the calling thread records them after the
        // threads with the warning of an incomplete update.
    }
}

PvSmartPtr<PvGsMtQueueItem> PvGsMtContext::deferRunningChild(PvGsThreadUpdateContext& thread)
{
    Entry& entry = *m_entries[entryIndex(thread)];
    if (!entry.running)
        return nullptr;
    entry.isDeferred = true;
    thread.vectorizer().setDeferred(true);
    return pvCreate<PvGsMtQueueNodes>(m_list, PvSmartPtr<PvGsUpdateState>(&m_context.root()), *entry.running, 1, true);
}
