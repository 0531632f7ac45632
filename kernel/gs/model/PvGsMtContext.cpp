#include "kernel/gs/model/PvGsMtContext.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBlockReferenceNodeImpl.h"
#include "kernel/gs/model/PvGsMtSchedule.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/PvWarningHold.h"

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
    /// The worker's warning holds: what the request warns of is the worker's, as if it had done it itself.
    PvWarningHold* holds = nullptr;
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

/// Until every thread has ended; each time it wakes, the calling thread also does its own work between requests, and
/// once more after the last thread has ended.
void serveMainThreadRequests(PvRxSyncObject& wake, PvRxSyncObject& done, const std::atomic<std::size_t>& unfinished,
                             const std::function<void()>& between)
{
    MainThreadRequests& held = requests();
    for (;;) {
        wake.wait();
        wake.reset();
        MainThreadRequest* const request = held.pending.exchange(nullptr, std::memory_order_acq_rel);
        if (request) {
            done.reset();
            try {
                const PvWarningHold::Lent asTheWorkers(request->holds);
                (*request->action)();
            } catch (...) {
                request->failure = std::current_exception();
            }
            done.set();
        }
        // A thread that asks for a request has not ended: it waits for the request to be done.
        const bool hasEnded = !request && unfinished.load(std::memory_order_acquire) == 0;
        if (between)
            between();
        if (hasEnded)
            return;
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
    MainThreadRequest request{.action = &action, .holds = PvWarningHold::innermost()};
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

void pvGsWakeRegenCaller()
{
    if (PvRxSyncObject* const wake = pvGsMtSyncObject(kMainThreadWake))
        wake->set();
}

void pvGsRunRegenThreads(PvRxThreadPoolService& service, std::span<const std::function<void()>> jobs,
                         const std::function<void()>& abandon, const std::function<void()>& between)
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
        if (abandon)
            abandon();
        serveMainThreadRequests(*wake, *done, unfinished, between);
        for (std::size_t index = 0; index < started; ++index)
            threads[index]->wait();
        throw;
    }
    serveMainThreadRequests(*wake, *done, unfinished, between);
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

/// One thread of the run: its vectorizer, its queue, and how it stands in the waiting protocol.
struct PvGsMtContext::Entry {
    PvGsBaseVectorizer* vectorizer = nullptr;
    /// Whether the view lent the vectorizer, which then goes back to it.
    bool isLent = false;
    PvSmartPtr<PvGsMtQueue> queue = pvCreate<PvGsMtQueue>();
    PvGsMtContext* context = nullptr;
    std::size_t index = 0;
    /// The child being updated, and the definition or the level that it waits for once deferred. The definition is held
    /// until the child waits with it: the block around the reference that met it may let it go meanwhile, as one whose
    /// sharing ends does.
    std::optional<std::size_t> running;
    std::shared_ptr<PvGsSharedRefDefinition> deferredTo;
    /// Held until the child waits with it, so that the level does not finish before.
    PvSmartPtr<PvGsUpdateState> leftLevel;
    /// While the thread updates, at any depth, a child of a level that another thread spread.
    bool isInOthersLevel = false;
    /// Meanwhile: the outermost such level, and the definition that its child waits for once deferred there.
    PvGsUpdateState* othersLevel = nullptr;
    std::shared_ptr<PvGsSharedRefDefinition> deferredInLevel;
    /// The order of the claim that it waits for: it waits only for that one.
    std::uint64_t deferredInLevelOrder = 0;
    // Under the threads lock.
    /// Its next job, taken ahead of time by whoever gave it work, so that a woken thread finds it at once.
    std::optional<PvGsMtJob> held;
    bool isWaiting = false;
    /// Until the thread begins the wait that it starts with.
    bool isFirstWait = false;
    /// Until the thread ends.
    bool isActive = true;
    /// While the thread looks for work to collect: whoever collects gives it some too.
    std::atomic<bool> isStealing{false};
    /// What the thread sleeps on while it waits.
    PvSmartPtr<PvRxSyncObject> event;
    /// What the thread warned of apart from the children that it updated.
    PvHeldWarnings warnings;
};

PvGsMtContext::PvGsMtContext(PvGsThreadUpdateContext& root, const PvGsMtNodeList& list, UpdateChild update,
                             ListChildren listChildren)
    : m_root(root), m_context(root.context()), m_view(root.view()), m_list(list), m_update(std::move(update)),
      m_listChildren(std::move(listChildren)), m_origin(root.vectorizer().regenOrigin()), m_childStatus(list.size())
{
    m_queues.push_back(pvCreate<PvGsMtQueue>());
}

std::unique_ptr<PvGsMtContext> PvGsMtContext::create(PvGsThreadUpdateContext& root, const PvGsMtNodeList& list,
                                                     UpdateChild update, ListChildren listChildren)
{
    if (list.size() == 0 && !listChildren)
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
    std::unique_ptr<PvGsMtContext> context(new PvGsMtContext(root, list, std::move(update), std::move(listChildren)));
    context->m_service = PvSmartPtr<PvRxThreadPoolService>(&services->service());
    if (context->setUpEntries(clamped) <= 1)
        return nullptr;
    // The others wait for what the first thread hands them as it lists the children.
    if (context->m_listChildren) {
        context->setWaitingFrom(1);
        return context;
    }
    std::vector<PvGsMtQueue*> queues;
    for (const std::unique_ptr<Entry>& entry : context->m_entries)
        queues.push_back(entry->queue.get());
    context->setWaitingFrom(
        pvGsMtDistributeTopLevel(list, PvSmartPtr<PvGsUpdateState>(&context->m_context.root()), queues));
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
        entry.event = m_service->createSyncObject();
        if (!entry.event)
            throw PvError(PvResult::NotInitializedYet);
        entry.event->reset();
    }
    return m_entries.size();
}

void PvGsMtContext::setWaitingFrom(std::size_t firstWaiting)
{
    const ThreadsLock lock(m_threadsLock);
    for (std::size_t index = firstWaiting; index < m_entries.size(); ++index) {
        m_entries[index]->isFirstWait = true;
        setWaiting(*m_entries[index], true, lock);
    }
}

PvGsMtContext::~PvGsMtContext()
{
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        entry->held.reset();
        entry->queue->reset();
        m_view.bindVectorizer(*entry->vectorizer, -1);
        if (entry->isLent)
            m_view.releaseVectorizer(*entry->vectorizer);
    }
    for (const PvSmartPtr<PvGsMtQueue>& queue : m_queues)
        queue->reset();
}

void PvGsMtContext::run()
{
    m_context.setMtRegeneration(true, static_cast<int>(m_entries.size()));
    m_context.setMtContext(this);
    const PvScopeExit stop([this] {
        m_context.setMtContext(nullptr);
        m_context.setMtRegeneration(false, 0);
    });
    {
        const ThreadsLock lock(m_threadsLock);
        m_unfinished = m_entries.size();
    }
    std::vector<std::function<void()>> jobs;
    jobs.reserve(m_entries.size());
    for (const std::unique_ptr<Entry>& entry : m_entries)
        jobs.emplace_back([&entry = *entry] { threadEntry(&entry); });
    // Should a thread not start, those that did would wait for it: they end.
    try {
        pvGsRunRegenThreads(*m_service, jobs, [this] {
            const ThreadsLock lock(m_threadsLock);
            m_hasFailed.store(true, std::memory_order_release);
            endAllWaits(lock);
        });
    } catch (...) {
        try {
            giveOnWarnings();
        } catch (...) {
            // The failure of the regeneration is the one to tell of.
        }
        throw;
    }
    if (!m_failure) {
        giveOnWarnings();
        return;
    }
    try {
        giveOnWarnings();
    } catch (...) {
        // As above.
    }
    warnOfLaterFailures(m_failure, m_laterFailures);
    std::rethrow_exception(m_failure);
}

void PvGsMtContext::threadEntry(void* argument)
{
    auto& entry = *static_cast<Entry*>(argument);
    PvGsMtContext& context = *entry.context;
    bool failed = false;
    try {
        const PvHeldWarnings::Scope held(entry.warnings);
        if (entry.index == 0) {
            context.runThread(0);
        } else {
            bool isFirstWait = false;
            {
                const ThreadsLock lock(context.m_threadsLock);
                isFirstWait = entry.isFirstWait;
            }
            if (!isFirstWait || context.waitForWork(entry.index))
                context.m_view.runRegenThread(*entry.vectorizer, context);
        }
    } catch (...) {
        failed = true;
        const std::lock_guard lock(context.m_failureLock);
        if (!context.m_failure)
            context.m_failure = std::current_exception();
        else
            context.m_laterFailures.push_back(std::current_exception());
    }
    context.recordThreadEnd(entry, failed);
}

void PvGsMtContext::recordThreadEnd(Entry& entry, bool failed) noexcept
{
    const ThreadsLock lock(m_threadsLock);
    --m_unfinished;
    setWaiting(entry, false, lock);
    entry.isActive = false;
    entry.held.reset();
    if (failed)
        m_hasFailed.store(true, std::memory_order_release);
    // A failure ends the others; so does the end of the last thread that might have given work to those waiting.
    if (failed || haveAllRunOut(lock))
        endAllWaits(lock);
}

void PvGsMtContext::runThread(std::size_t index)
{
    if (index >= m_entries.size())
        throw PvError(PvResult::InvalidIndex);
    pvThreadsCounter().startThread();
    const PvScopeExit stopped([] { pvThreadsCounter().stopThread(); });
    if (index == 0 && m_listChildren) {
        WorldDrawContListMT feed(*this, m_list);
        m_listChildren(feed);
        feed.finish();
    }
    PvGsThreadUpdateContext thread(*m_entries[index]->vectorizer, m_context);
    thread.takeUpCurrentState();
    do {
        processJobs(index, thread);
    } while (waitForWork(index));
    thread.mergeIntoCurrent();
}

void PvGsMtContext::processJobs(std::size_t index, PvGsThreadUpdateContext& thread)
{
    Entry& entry = *m_entries[index];
    do {
        PvGsMtJob job;
        while (nextJob(index, job))
            runJob(index, thread, job);
        // A state that this thread alone still holds finishes as the thread leaves it, here.
        thread.switchTo(m_context.root());
    } while (!m_hasFailed.load(std::memory_order_acquire) && [&] {
        const ThreadsLock lock(m_threadsLock);
        return takeJobAhead(entry, lock);
    }());
}

void PvGsMtContext::runContinuation(PvGsThreadUpdateContext& thread, PvSmartPtr<PvGsUpdateState> state)
{
    thread.switchTo(*state);
    state->runContinuation(thread);
    state.reset();
    // A level that no other holds is left at once, so that it finishes here, with what its continuation did.
    PvGsUpdateState& current = thread.current();
    if (current.numRefs() == 1 && current.parent())
        thread.switchTo(*current.parent());
}

void PvGsMtContext::runJob(std::size_t index, PvGsThreadUpdateContext& thread, PvGsMtJob& job)
{
    PvGsBaseVectorizer& vectorizer = thread.vectorizer();
    Entry& entry = *m_entries[index];
    PvSmartPtr<PvGsUpdateState> state = std::move(job.state);
    if (!job.node) {
        // A job without a child only lets go of its state, unless it is the state's continuation.
        if (job.isContinuation && state && !vectorizer.regenAbort())
            runContinuation(thread, std::move(state));
        return;
    }
    if (vectorizer.regenAbort()) {
        // What is left of the run stays for the next update.
        if (state)
            entry.queue->dropStateItem(*state);
        return;
    }
    if (job.list && job.list != &m_list) {
        const auto* const nested = dynamic_cast<const PvGsMtNestedList*>(job.list);
        if (!nested || !state)
            throw PvError(PvResult::InvalidInput);
        // The thread enters the level as the thread that spread it had, and leaves it once no other holds it.
        thread.switchTo(*state);
        const std::optional<std::size_t> owner = nested->ownerThread();
        const bool wasInOthersLevel = entry.isInOthersLevel;
        const bool entersOthersLevel = !wasInOthersLevel && owner && *owner != index;
        entry.isInOthersLevel = wasInOthersLevel || entersOthersLevel;
        if (entersOthersLevel)
            entry.othersLevel = state.get();
        const PvScopeExit left([&] {
            // Once out of the child that it hands back or defers, the vectorizer records on.
            if (entersOthersLevel) {
                vectorizer.setDeferred(false);
                entry.othersLevel = nullptr;
                entry.deferredInLevel.reset();
            }
            entry.isInOthersLevel = wasInOthersLevel;
        });
        nested->updateChild(*job.node, thread);
        // A child that waits for a definition is updated again, in its level, from the item that waits with the
        // recording; unless the level's thread took it back first.
        const std::shared_ptr<PvGsSharedRefDefinition> waitedFor =
            entersOthersLevel ? std::exchange(entry.deferredInLevel, nullptr) : nullptr;
        const std::uint64_t waitedForOrder = entry.deferredInLevelOrder;
        if (waitedFor && nested->deferChild(*job.node)) {
            const PvSmartPtr<PvGsMtQueueItem> again = pvCreate<PvGsMtQueueNodes>(*nested, state, *job.node, 1, true);
            if (!waitedFor->addPendingItem(again, m_context, waitedForOrder))
                entry.queue->insert(again, true);
        }
        if (state->numRefs() == 2 && state->parent())
            thread.switchTo(m_context.root());
        return;
    }
    // However the update ends, the vectorizer records on with the next job.
    struct WaitedFor {
        std::shared_ptr<PvGsSharedRefDefinition> definition;
        PvSmartPtr<PvGsUpdateState> level;
    };
    const auto leave = [&] {
        entry.running.reset();
        vectorizer.setDeferred(false);
        return WaitedFor{std::exchange(entry.deferredTo, nullptr), std::move(entry.leftLevel)};
    };
    // A child of the container stands where the container does, whatever level the thread worked in before.
    if (state)
        thread.switchTo(*state);
    entry.running = job.node;
    try {
        const PvHeldWarnings::Scope held(warningsOfChild(*job.node));
        m_update(*job.node, thread);
    } catch (...) {
        // The run ends with the failure: the child is not updated again.
        leave();
        throw;
    }
    // A deferred child is updated again from the item that waits for what it met, once this thread has left it, so
    // that no other thread updates it meanwhile.
    const WaitedFor waitedFor = leave();
    const auto again = [&] {
        return pvCreate<PvGsMtQueueNodes>(m_list, PvSmartPtr<PvGsUpdateState>(&m_context.root()), *job.node, 1, true);
    };
    if (waitedFor.level) {
        // The level finishes as the last of its jobs lets it go, here or on the thread that runs that job.
        m_childStatus[*job.node] = ChildStatus::WaitsForLevel;
        waitedFor.level->addPendingItem(again());
        return;
    }
    if (waitedFor.definition) {
        const PvSmartPtr<PvGsMtQueueItem> item = again();
        if (!waitedFor.definition->addPendingItem(item, m_context))
            entry.queue->insert(item, true);
        return;
    }
    m_childStatus[*job.node] = ChildStatus::Processed;
    m_processed.fetch_add(1, std::memory_order_acq_rel);
}

PvHeldWarnings& PvGsMtContext::warningsOfChild(std::size_t order)
{
    const std::lock_guard lock(m_warningsLock);
    PvHeldWarnings& held = m_childWarnings[order];
    held.clear();
    return held;
}

void PvGsMtContext::giveOnWarnings()
{
    // The threads have ended: nothing adds to the warnings any more.
    for (auto& [order, held] : m_childWarnings) {
        held.giveOn();
        const auto left = m_leftLevelWarnings.find(order);
        if (left == m_leftLevelWarnings.end())
            continue;
        for (const LeftLevel& level : left->second) {
            for (PvHeldWarnings& child : *level.warnings)
                child.giveOn();
        }
    }
    for (const std::unique_ptr<Entry>& entry : m_entries)
        entry->warnings.giveOn();
}

bool PvGsMtContext::takeHeldJob(Entry& entry, PvGsMtJob& job)
{
    const ThreadsLock lock(m_threadsLock);
    if (!entry.held)
        return false;
    job = std::move(*entry.held);
    entry.held.reset();
    return true;
}

bool PvGsMtContext::nextJob(std::size_t index, PvGsMtJob& job)
{
    job = {};
    Entry& entry = *m_entries[index];
    if (m_hasFailed.load(std::memory_order_acquire))
        return false;
    PvGsMtQueue& queue = *entry.queue;
    const auto fromOwnOrShared = [&] {
        return takeHeldJob(entry, job) || queue.nextJob(job) || (takeSharedWork(index) && queue.nextJob(job));
    };
    if (fromOwnOrShared())
        return true;
    entry.isStealing.store(true, std::memory_order_release);
    {
        const PvScopeExit stopped([&] { entry.isStealing.store(false, std::memory_order_release); });
        const ThreadsLock lock(m_threadsLock);
        collectWork(index, lock);
    }
    return fromOwnOrShared();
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

bool PvGsMtContext::collectWork(std::size_t index, const ThreadsLock& lock)
{
    if (m_entries[index]->held)
        return true;
    PvArray<PvSmartPtr<PvGsMtQueueItem>> collected;
    for (std::size_t other = 0; other < m_entries.size(); ++other) {
        if (other != index && m_entries[other]->isActive)
            m_entries[other]->queue->collectSplittable(collected);
    }
    if (collected.empty()) {
        for (const std::unique_ptr<Entry>& entry : m_entries) {
            if (!entry->held)
                entry->isStealing.store(false, std::memory_order_release);
        }
        return false;
    }
    // Shared now, an item is collected no more: each of its children still goes to one thread alone.
    for (const PvSmartPtr<PvGsMtQueueItem>& item : collected)
        item->setNoSplit();
    PvSmartPtr<PvGsMtQueue> first;
    {
        const std::lock_guard queuesLock(m_queuesLock);
        first = m_queues.front();
    }
    for (const PvSmartPtr<PvGsMtQueueItem>& item : collected)
        first->insert(item, false);
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        if (!entry->isStealing.exchange(false, std::memory_order_acq_rel))
            continue;
        for (std::size_t at = 0; at < collected.size(); ++at)
            entry->queue->insert(collected[(m_collectRotation + at) % collected.size()], false);
        ++m_collectRotation;
        takeJobAhead(*entry, lock);
    }
    return true;
}

bool PvGsMtContext::takeJobAhead(Entry& entry, const ThreadsLock& /*lock*/)
{
    if (entry.held)
        return true;
    PvGsMtJob job;
    // Not for the first thread while it builds the list: a growing run is waited in by its own thread alone.
    if (!entry.queue->nextJob(job, false))
        return false;
    entry.held = std::move(job);
    return true;
}

void PvGsMtContext::giveWork(Entry& taker, const Entry* giver, const ThreadsLock& lock)
{
    if (&taker == giver)
        return;
    takeJobAhead(taker, lock);
    taker.event->set();
}

void PvGsMtContext::setWaiting(Entry& entry, bool waiting, const ThreadsLock& /*lock*/)
{
    if (entry.isWaiting == waiting)
        return;
    entry.isWaiting = waiting;
    if (waiting)
        ++m_waitingCount;
    else
        --m_waitingCount;
}

void PvGsMtContext::endAllWaits(const ThreadsLock& /*lock*/)
{
    m_isAllDone.store(true, std::memory_order_release);
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        if (entry->isWaiting)
            entry->event->set();
    }
}

bool PvGsMtContext::haveAllRunOut(const ThreadsLock& /*lock*/) const
{
    if (m_waitingCount != m_unfinished)
        return false;
    return std::none_of(m_entries.begin(), m_entries.end(), [](const std::unique_ptr<Entry>& entry) {
        return entry->isWaiting && (entry->held || entry->isFirstWait);
    });
}

bool PvGsMtContext::waitForWork(std::size_t index)
{
    Entry& entry = *m_entries[index];
    ThreadsLock lock(m_threadsLock);
    const bool isFirstWait = std::exchange(entry.isFirstWait, false);
    if (m_hasFailed.load(std::memory_order_acquire)) {
        entry.held.reset();
        return false;
    }
    if (m_isAllDone.load(std::memory_order_acquire) && !entry.isWaiting)
        return entry.held.has_value();
    if (!entry.held) {
        // This thread counts among the waiting as it asks: when it is the last to run out, every wait ends.
        const bool wasWaiting = entry.isWaiting;
        setWaiting(entry, true, lock);
        if (haveAllRunOut(lock)) {
            setWaiting(entry, false, lock);
            endAllWaits(lock);
            return false;
        }
        setWaiting(entry, wasWaiting, lock);
        if (m_isAllDone.load(std::memory_order_acquire))
            return false;
    } else if (!isFirstWait) {
        return true;
    }
    setWaiting(entry, true, lock);
    if (!entry.held) {
        lock.unlock();
        entry.event->wait();
        entry.event->reset();
        lock.lock();
    }
    setWaiting(entry, false, lock);
    if (m_hasFailed.load(std::memory_order_acquire)) {
        entry.held.reset();
        return false;
    }
    return entry.held || !m_isAllDone.load(std::memory_order_acquire);
}

void PvGsMtContext::queueFor(std::size_t index, const PvSmartPtr<PvGsMtQueueItem>& item)
{
    Entry& entry = *m_entries.at(index);
    entry.queue->insert(item, false);
    const ThreadsLock lock(m_threadsLock);
    if (entry.isWaiting)
        giveWork(entry, nullptr, lock);
}

void PvGsMtContext::offerToWaitingThreads(const PvSmartPtr<PvGsMtQueueItem>& item)
{
    const ThreadsLock lock(m_threadsLock);
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        if (!entry->isWaiting || !entry->isActive)
            continue;
        entry->queue->insert(item, false);
        giveWork(*entry, nullptr, lock);
    }
}

std::size_t PvGsMtContext::waitingCount() const
{
    const std::lock_guard lock(m_threadsLock);
    return m_waitingCount;
}

std::vector<PvGsMtContext::Entry*> PvGsMtContext::takersWith(Entry& own, const ThreadsLock& /*lock*/) const
{
    std::vector<Entry*> takers;
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        if (entry.get() == &own || (entry->isWaiting && entry->isActive))
            takers.push_back(entry.get());
    }
    return takers;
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

namespace {

/// The shared definition being recorded whose recording the state lies in, innermost first.
std::vector<PvGsSharedRefDefinition*> definitionsAround(const PvGsUpdateState* state)
{
    std::vector<PvGsSharedRefDefinition*> around;
    for (const PvGsSharedRefLink* link = state ? state->sharedLink() : nullptr; link; link = link->parent()) {
        if (PvGsSharedReferenceImpl* const reference = link->reference()) {
            if (PvGsSharedRefDefinition* const definition = reference->definition().get();
                definition && definition->isRegenerating())
                around.push_back(definition);
        }
    }
    return around;
}

} // namespace

void PvGsMtContext::queueForDefinitions(const PvSmartPtr<PvGsMtQueueItem>& item, const PvGsUpdateState* state,
                                        bool atFront)
{
    bool isInnermost = true;
    for (PvGsSharedRefDefinition* definition : definitionsAround(state)) {
        if (const PvSmartPtr<PvGsMtQueue> waiters = definition->waitersQueue())
            waiters->insert(item, atFront && isInnermost);
        isInnermost = false;
    }
}

void PvGsMtContext::queueItem(PvGsThreadUpdateContext& thread, const PvSmartPtr<PvGsMtQueueItem>& item)
{
    Entry& own = *m_entries[entryIndex(thread)];
    const PvSmartPtr<PvGsUpdateState> state(item->state());
    own.queue->insert(item, true);
    queueForDefinitions(item, state.get(), true);
    std::size_t units = item->remaining();
    if (units == 0)
        return;
    const ThreadsLock lock(m_threadsLock);
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        if (units == 0)
            break;
        if (entry.get() == &own || !entry->isWaiting || !entry->isActive)
            continue;
        entry->queue->insert(item, false);
        giveWork(*entry, &own, lock);
        --units;
    }
}

void PvGsMtContext::queueNodes(PvGsThreadUpdateContext& thread, const PvGsMtNodeList& list, std::size_t first,
                               std::ptrdiff_t count)
{
    Entry& own = *m_entries[entryIndex(thread)];
    const PvSmartPtr<PvGsUpdateState> state(&thread.current());
    const std::size_t available = first < list.size() ? list.size() - first : 0;
    const std::size_t length = count < 0 ? available : std::min(available, static_cast<std::size_t>(count));
    // The children of a definition being recorded wait for it where they are: no thread takes them over.
    const bool inDefinition = !definitionsAround(state.get()).empty();
    ThreadsLock lock(m_threadsLock);
    if (length > 1 && m_waitingCount > 0) {
        const std::vector<Entry*> takers = takersWith(own, lock);
        PvArray<PvSmartPtr<PvGsMtQueueItem>> runs;
        const std::size_t made = pvGsMtCutIntoRuns(list, state, first, length, takers.size(), inDefinition, runs);
        for (std::size_t run = 0; run < made; ++run) {
            takers[run]->queue->insert(runs[run], true);
            queueForDefinitions(runs[run], state.get(), true);
        }
        for (std::size_t run = 0; run < made; ++run) {
            takeJobAhead(*takers[run], lock);
            if (takers[run] != &own)
                takers[run]->event->set();
        }
        return;
    }
    lock.unlock();
    const auto run = pvCreate<PvGsMtQueueNodes>(list, state, first, static_cast<std::ptrdiff_t>(length), inDefinition);
    own.queue->insert(run, true);
    queueForDefinitions(run, state.get(), true);
}

bool PvGsMtContext::queueSingleThreadNodes(const PvSmartPtr<PvGsUpdateState>& state, const PvGsMtNodeList& list,
                                           std::size_t first)
{
    const auto item = pvCreate<PvGsStNodes>(list, state, first);
    if (item->isDone())
        return false;
    Entry& entry = *m_entries.front();
    entry.queue->insertSingleThread(item);
    const ThreadsLock lock(m_threadsLock);
    if (entry.isWaiting)
        giveWork(entry, nullptr, lock);
    return true;
}

void PvGsMtContext::runStateJobs(PvGsThreadUpdateContext& thread)
{
    const std::size_t index = entryIndex(thread);
    Entry& entry = *m_entries[index];
    PvGsUpdateState& state = thread.current();
    for (;;) {
        PvGsMtJob job;
        {
            const ThreadsLock lock(m_threadsLock);
            if (entry.held && entry.held->node && entry.held->state.get() == &state) {
                job = std::move(*entry.held);
                entry.held.reset();
            }
        }
        if (!job.node) {
            if (thread.vectorizer().regenAbort()) {
                entry.queue->dropStateItem(state);
                return;
            }
            job.node = entry.queue->nextNodeOfState(state, &job.list);
            if (!job.node)
                return;
        }
        job.state = PvSmartPtr<PvGsUpdateState>(&state);
        runJob(index, thread, job);
    }
}

void PvGsMtContext::queueDependents(PvGsThreadUpdateContext& thread, const PvArray<PvSmartPtr<PvGsMtQueueItem>>& items)
{
    Entry& own = *m_entries[entryIndex(thread)];
    // By the definition being recorded that each item's state lies in, those of none first.
    struct Dependent {
        PvGsSharedRefDefinition* definition;
        PvSmartPtr<PvGsUpdateState> state;
        PvSmartPtr<PvGsMtQueueItem> item;
    };
    std::vector<Dependent> ordered;
    for (const PvSmartPtr<PvGsMtQueueItem>& item : items) {
        PvSmartPtr<PvGsUpdateState> state(item->state());
        const std::vector<PvGsSharedRefDefinition*> around = definitionsAround(state.get());
        ordered.push_back({around.empty() ? nullptr : around.front(), std::move(state), item});
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return std::less<const PvGsSharedRefDefinition*>()(a.definition, b.definition);
    });
    // Each definition's items go together and stay with their taker; the free ones may be shared out.
    PvArray<PvSmartPtr<PvGsMtQueueItem>> free;
    PvArray<PvArray<PvSmartPtr<PvGsMtQueueItem>>> ofDefinitions;
    for (std::size_t at = 0; at < ordered.size(); ++at) {
        const Dependent& dependent = ordered[at];
        if (!dependent.definition) {
            free.push_back(dependent.item);
            continue;
        }
        if (at == 0 || ordered[at - 1].definition != dependent.definition)
            ofDefinitions.emplace_back();
        dependent.item->setNoSplit();
        ofDefinitions.back().push_back(dependent.item);
        queueForDefinitions(dependent.item, dependent.state.get(), false);
    }
    ThreadsLock lock(m_threadsLock);
    std::vector<Entry*> takers;
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        if ((entry.get() == &own && own.queue->isEmpty()) ||
            (entry.get() != &own && entry->isWaiting && entry->isActive))
            takers.push_back(entry.get());
    }
    if (m_waitingCount == 0 || takers.empty()) {
        lock.unlock();
        for (const PvArray<PvSmartPtr<PvGsMtQueueItem>>& group : ofDefinitions) {
            for (const PvSmartPtr<PvGsMtQueueItem>& item : group)
                own.queue->insert(item, false);
        }
        for (const PvSmartPtr<PvGsMtQueueItem>& item : free)
            own.queue->insert(item, false);
        return;
    }
    std::vector<std::size_t> given(takers.size(), 0);
    std::size_t turn = 0;
    const auto give = [&](std::size_t taker, const PvSmartPtr<PvGsMtQueueItem>& item) {
        takers[taker]->queue->insert(item, true);
        ++given[taker];
    };
    for (const PvArray<PvSmartPtr<PvGsMtQueueItem>>& group : ofDefinitions) {
        for (const PvSmartPtr<PvGsMtQueueItem>& item : group)
            give(turn, item);
        turn = (turn + 1) % takers.size();
    }
    for (std::size_t taker = 0, at = 0; taker < takers.size(); ++taker) {
        const std::size_t share = free.size() / takers.size() + (taker < free.size() % takers.size() ? 1 : 0);
        for (std::size_t n = 0; n < share; ++n)
            give(taker, free[at++]);
    }
    for (std::size_t taker = 0; taker < takers.size(); ++taker) {
        if (given[taker] != 0)
            giveWork(*takers[taker], &own, lock);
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

bool PvGsMtContext::handBackRunningChild(PvGsThreadUpdateContext& thread)
{
    Entry& entry = *m_entries[entryIndex(thread)];
    if (!entry.isInOthersLevel)
        return false;
    thread.vectorizer().setDeferred(true);
    return true;
}

// Why no wait closes on itself. A child deferred in another thread's level waits with the recording's state, and its
// item holds the level: the level, and every state above it, among them the states that record the definitions around
// the level, finish only after that recording. Let each state stand at the earliest claim order of a definition
// recorded from it or from a state above it (after every claim when none is). A state waits for the states below it,
// which stand no earlier. Every other item that waits with a state holds a state above it, as a child of the run's
// list holds the root and one that left a level waits with that level: such a wait too leads down the tree, to a state
// that stands no earlier. A child of a level waits here only for a recording claimed before every definition recorded
// around its level: that wait leads to a state that stands strictly earlier. Along any chain of waits the order never
// grows, each wait of the last kind lowers it, and between two such the chain only goes down the tree: no chain comes
// back to where it began. Orders only come later, so a claim made after a wait, which may mark a state above the
// waiting level, leaves the wait standing as it was. No thread blocks on a deferred child either: its level's thread
// leaves the level to it, or takes it back before settling what it spread.
bool PvGsMtContext::deferRunningChild(PvGsThreadUpdateContext& thread, PvGsSharedRefDefinition& waitedFor,
                                      std::uint64_t recordingOrder)
{
    Entry& entry = *m_entries[entryIndex(thread)];
    if (entry.isInOthersLevel) {
        if (!entry.othersLevel || recordingOrder >= entry.othersLevel->earliestRecordingAround())
            return handBackRunningChild(thread);
        if (!entry.deferredInLevel) {
            entry.deferredInLevel = waitedFor.shared_from_this();
            entry.deferredInLevelOrder = recordingOrder;
        }
        thread.vectorizer().setDeferred(true);
        return true;
    }
    if (!entry.running)
        return false;
    if (!entry.deferredTo && !entry.leftLevel)
        entry.deferredTo = waitedFor.shared_from_this();
    thread.vectorizer().setDeferred(true);
    return true;
}

bool PvGsMtContext::leaveLevel(PvGsThreadUpdateContext& thread, PvGsUpdateState& level,
                               std::shared_ptr<PvGsLevelWarnings> warnings, const void* spreader)
{
    PvGsBaseVectorizer& vectorizer = thread.vectorizer();
    Entry& entry = *m_entries[entryIndex(thread)];
    // An abort ends the run; a level of another thread's is that thread's to finish.
    if ((vectorizer.regenAbort() && !vectorizer.isDeferred()) || !entry.running || entry.isInOthersLevel ||
        m_childStatus[*entry.running] == ChildStatus::WaitsForLevel)
        return false;
    // Updated again once the level has finished, the child meets again the definition that it may have waited for.
    entry.deferredTo.reset();
    entry.leftLevel = &level;
    vectorizer.setDeferred(true);
    if (warnings) {
        const std::lock_guard lock(m_warningsLock);
        m_leftLevelWarnings[*entry.running].push_back({spreader, std::move(warnings)});
    }
    return true;
}

std::shared_ptr<PvGsLevelWarnings> PvGsMtContext::takeLeftLevelWarnings(const void* spreader)
{
    if (!spreader)
        return nullptr;
    const std::lock_guard lock(m_warningsLock);
    for (auto& [order, levels] : m_leftLevelWarnings) {
        const auto found = std::find_if(levels.begin(), levels.end(),
                                        [&](const LeftLevel& level) { return level.spreader == spreader; });
        if (found == levels.end())
            continue;
        std::shared_ptr<PvGsLevelWarnings> warnings = std::move(found->warnings);
        levels.erase(found);
        return warnings;
    }
    return nullptr;
}

PvGsUpdateState* PvGsMtContext::levelLeft(const PvGsThreadUpdateContext& thread) const
{
    return m_entries[entryIndex(thread)]->leftLevel.get();
}

namespace {

/// A growing run is cut among the threads at its end only when each part gets at least this many children.
constexpr std::size_t kLeastChildrenPerPart = 10;

} // namespace

WorldDrawContListMT::WorldDrawContListMT(PvGsMtContext& threads, const PvGsMtNodeList& list)
    : m_threads(threads), m_list(list), m_threadCount(threads.threadCount()), m_root(&threads.m_context.root())
{}

WorldDrawContListMT::~WorldDrawContListMT()
{
    if (m_growing)
        m_growing->close();
}

void WorldDrawContListMT::linked(bool isViewportDependent)
{
    m_threads.m_childStatus.append(PvGsMtContext::ChildStatus::NotProcessed);
    ++m_linked;
    ++m_linkedSinceHandOver;
    if (isViewportDependent) {
        ++m_viewportDependent;
        return;
    }
    if (!m_batchFirst)
        m_batchFirst = m_linked - 1;
    if (++m_batchCount >= m_threadCount)
        flush(false);
}

void WorldDrawContListMT::finish()
{
    if (std::exchange(m_isFinished, true))
        return;
    flush(true);
}

bool WorldDrawContListMT::queueViewportDependent()
{
    return m_viewportDependent > 0 && m_threads.queueSingleThreadNodes(m_root, m_list, 0);
}

void WorldDrawContListMT::flush(bool isFinal)
{
    // A batch runs from its first child to the last linked: the viewport-dependent ones among them are skipped.
    const std::optional<std::size_t> first = std::exchange(m_batchFirst, std::nullopt);
    const std::size_t length = first ? m_linked - *first : 0;
    m_batchCount = 0;
    const std::size_t linked = std::exchange(m_linkedSinceHandOver, 0);
    if (m_growing) {
        if (first)
            m_growing->append(*first, length, linked, false);
        if (!isFinal)
            return;
        std::size_t parts = m_threadCount;
        if (queueViewportDependent() && m_viewportDependent >= m_linked / m_threadCount / 2)
            parts = m_threadCount - 1;
        PvArray<PvSmartPtr<PvGsMtQueueItem>> split;
        if (m_growing->splitRest(parts, 2 * m_threadCount - 2, kLeastChildrenPerPart, split)) {
            for (std::size_t part = 0; part < split.size(); ++part)
                m_threads.queueFor((part + 1) % m_threadCount, split[part]);
        } else {
            m_threads.queueFor(0, m_growing);
        }
        m_growing->close();
        return;
    }
    if (first) {
        m_growing = pvCreate<PvGsMtQueueNodesDyn>(m_list, m_root, *first, length, isFinal);
        if (isFinal) {
            queueViewportDependent();
            m_threads.queueFor(0, m_growing);
        }
        m_threads.offerToWaitingThreads(m_growing);
        return;
    }
    if (isFinal && m_linked > 0)
        queueViewportDependent();
}
