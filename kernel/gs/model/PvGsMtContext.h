/// The regeneration of a container's children on several threads: each thread updates children with a vectorizer of
/// its own, from a queue of its own. A thread that runs out of work collects what others may share, or waits until
/// work is given to it; the last to run out ends every wait. The thread that started it meanwhile runs what a worker
/// must not do itself (`pvGsRunOnMainThread`).
#pragma once

#include "kernel/gs/model/PvGsMtGrowingArray.h"
#include "kernel/gs/model/PvGsMtQueue.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvWarningHold.h"
#include "kernel/runtime/threads/PvRxThreadPoolService.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class PvGsSharedRefDefinition;
class PvGsThreadUpdateContext;
class PvGsUpdateContext;
class PvGsView;

class WorldDrawContListMT;

/// What the children of a level that a thread spread among the others warned of, by their order.
using PvGsLevelWarnings = std::vector<PvHeldWarnings>;

class PvGsMtContext
{
public:
    /// Updates the child of that order in the list with the calling thread's context.
    using UpdateChild = std::function<void(std::size_t order, PvGsThreadUpdateContext& thread)>;
    /// Makes the list, which is empty until then, on the first thread, telling the feed of each child it adds.
    using ListChildren = std::function<void(WorldDrawContListMT& feed)>;

    /// None when the children are to be updated on the calling thread: there are none, no thread pool was found,
    /// the view regenerates on one thread or the machine has one processor, or the view gives no further vectorizer.
    /// With `listChildren`, the list is made as the threads run: the first thread makes it while the others wait
    /// for the batches that it hands them. The list and the functions must outlive the context.
    static std::unique_ptr<PvGsMtContext> create(PvGsThreadUpdateContext& root, const PvGsMtNodeList& list,
                                                 UpdateChild update, ListChildren listChildren = {});
    ~PvGsMtContext();
    PvGsMtContext(const PvGsMtContext&) = delete;
    PvGsMtContext& operator=(const PvGsMtContext&) = delete;

    std::size_t threadCount() const { return m_entries.size(); }
    /// How the first thread's vectorizer, the root context's, stood as the context was made: the other threads'
    /// copies stand so.
    const PvGsBaseVectorizer::RegenOrigin& regenOrigin() const { return m_origin; }

    /// Runs every thread to its end, serving the requests of pvGsRunOnMainThread meanwhile. The first exception
    /// that left a thread is thrown here once all have ended; the others that differ from it are warned of.
    void run();
    /// The body of one thread, on the vectorizer bound to the index.
    void runThread(std::size_t index);

    /// A queue that several threads take work from, such as the waiters' queue of a shared definition being recorded:
    /// a thread whose own queue is empty takes what is live in it. Removal searches from the newest.
    void addQueue(PvSmartPtr<PvGsMtQueue> queue);
    void removeQueue(const PvGsMtQueue& queue);
    /// The live items of a shared queue go to the front of the calling thread's own queue.
    void runQueue(PvGsThreadUpdateContext& thread, const PvGsMtQueue& queue);
    /// The work that waited for a state to finish. Items of one shared definition go together, and to the waiters'
    /// queues of the definitions being recorded around them; while threads wait, the items are dealt among them and
    /// the calling thread (when its own queue is empty), else they go to the end of the calling thread's queue.
    void queueDependents(PvGsThreadUpdateContext& thread, const PvArray<PvSmartPtr<PvGsMtQueueItem>>& items);
    /// At the front of the calling thread's queue, and of the waiters' queues of the definitions being recorded
    /// around its state; while threads wait, also to as many of them as the item has units of work left.
    void queueItem(PvGsThreadUpdateContext& thread, const PvSmartPtr<PvGsMtQueueItem>& item);
    /// A run of `count` children of the list from `first` (to its end when negative), under the calling thread's
    /// current state: while threads wait and there are two or more, cut among them and the calling thread, each
    /// share at the front of its taker's queue; else at the front of the calling thread's queue.
    void queueNodes(PvGsThreadUpdateContext& thread, const PvGsMtNodeList& list, std::size_t first,
                    std::ptrdiff_t count);
    /// The viewport-dependent children of the run from `first`, for the first thread, behind the single-thread items
    /// at the front of its queue; false when there is none.
    bool queueSingleThreadNodes(const PvSmartPtr<PvGsUpdateState>& state, const PvGsMtNodeList& list,
                                std::size_t first);
    /// Updates the children of the calling thread's current state that stand first in its queue (and the one it
    /// holds), until another item stands first; drops them instead once the regeneration is aborted.
    void runStateJobs(PvGsThreadUpdateContext& thread);
    /// Where queueDependents failed with `failure`: the items go to the first shared queue alone, and the failure is
    /// warned of, once for the run. Should even that fail, the calling thread records the children after the threads.
    void queueDependentsAfterFailure(const PvArray<PvSmartPtr<PvGsMtQueueItem>>& items,
                                     const std::exception_ptr& failure) noexcept;
    /// The child that the calling thread updates now is to wait for the definition that another thread records, whose
    /// claim came `recordingOrder`th in the run: the thread's vectorizer stops it as at an abort, and once the thread
    /// has left it, the child waits with the recording, which hands it back to the threads as it finishes (or,
    /// recorded meanwhile, the thread updates it again). A child of another thread's level waits so only where that
    /// cannot close a wait on itself (below); else it goes back to the level's thread. False when the thread updates
    /// no child of the run.
    bool deferRunningChild(PvGsThreadUpdateContext& thread, PvGsSharedRefDefinition& waitedFor,
                           std::uint64_t recordingOrder);
    /// The order of a claim of a definition in the run: each later claim gets a greater one.
    std::uint64_t nextRecordingOrder() { return m_recordingOrders.fetch_add(1, std::memory_order_acq_rel); }
    /// The child of another thread's level that the calling thread updates now is to go back to that thread: the
    /// thread's vectorizer stops it as at an abort, up to that child. False when the thread updates no such child.
    bool handBackRunningChild(PvGsThreadUpdateContext& thread);
    /// The calling thread has done its share of a level that it spread, while other threads still update children of
    /// it: rather than wait for them, it leaves the level to them. The child that it updates now is stopped as at an
    /// abort and updated again, from the start, once the level has finished (as its last job lets it go), when each of
    /// the level's children holds what it recorded. An outer level left in turn on the way up takes the place of the
    /// inner one, which it waits for. False, changing nothing, when the thread updates no child of the run of its own,
    /// or updates one that already left a level once in this run: that one waits.
    /// What the level's children warn of, by their order, is kept under `spreader`, the owner of the children, and
    /// taken where it spreads them again as that child is updated again (`takeLeftLevelWarnings`); what no update
    /// takes is given on after what that child warned of.
    bool leaveLevel(PvGsThreadUpdateContext& thread, PvGsUpdateState& level,
                    std::shared_ptr<PvGsLevelWarnings> warnings = nullptr, const void* spreader = nullptr);
    /// What the children of the level that `spreader` spread, and a thread left, warned of, taken as it spreads them
    /// again: null where it left none.
    std::shared_ptr<PvGsLevelWarnings> takeLeftLevelWarnings(const void* spreader);
    /// The level that the calling thread's child waits for, once it left one; else null.
    PvGsUpdateState* levelLeft(const PvGsThreadUpdateContext& thread) const;

    /// Whether the child of that order was updated; valid once `run` returned.
    bool isProcessed(std::size_t order) const { return m_childStatus[order] == ChildStatus::Processed; }
    std::size_t processedCount() const { return m_processed.load(std::memory_order_acquire); }
    /// The threads that wait for work now.
    std::size_t waitingCount() const;

private:
    friend class WorldDrawContListMT;
    struct Entry;
    enum class ChildStatus : std::uint8_t {
        NotProcessed,
        /// Once: it left a level for the others, and is updated again when the level has finished.
        WaitsForLevel,
        Processed,
    };
    using ThreadsLock = std::unique_lock<std::mutex>;

    PvGsMtContext(PvGsThreadUpdateContext& root, const PvGsMtNodeList& list, UpdateChild update,
                  ListChildren listChildren);
    /// At the end of the thread's queue; a waiting thread is given it.
    void queueFor(std::size_t index, const PvSmartPtr<PvGsMtQueueItem>& item);
    /// At the end of the queue of every waiting thread, each given it.
    void offerToWaitingThreads(const PvSmartPtr<PvGsMtQueueItem>& item);
    /// The entries that the view could give a vectorizer for, at most `wanted`.
    std::size_t setUpEntries(std::size_t wanted);
    /// The threads from `firstWaiting` on wait for work as they start.
    void setWaitingFrom(std::size_t firstWaiting);
    static void threadEntry(void* argument);
    /// As a thread leaves, normally or by an exception. A failure ends the other threads' work and waits.
    void recordThreadEnd(Entry& entry, bool failed) noexcept;
    void processJobs(std::size_t index, PvGsThreadUpdateContext& thread);
    void runJob(std::size_t index, PvGsThreadUpdateContext& thread, PvGsMtJob& job);
    /// The state becomes current, complete, and its continuation runs; the thread leaves it when it alone holds it.
    void runContinuation(PvGsThreadUpdateContext& thread, PvSmartPtr<PvGsUpdateState> state);
    bool nextJob(std::size_t index, PvGsMtJob& job);
    /// The job that the entry holds, which it then holds no more; false when it holds none.
    bool takeHeldJob(Entry& entry, PvGsMtJob& job);
    /// The live items of the shared queues that changed, newest first, into this thread's queue; false when none.
    bool takeSharedWork(std::size_t index);
    /// That of the thread's vectorizer. InvalidIndex for a thread of no entry.
    std::size_t entryIndex(const PvGsThreadUpdateContext& thread) const;

    // The waiting protocol; all under the threads lock.
    /// For a thread that runs out of work: whether it has work again (false once every thread has run out).
    bool waitForWork(std::size_t index);
    /// The items that other threads may share, to the first shared queue and to every thread that looks for work;
    /// false when there was none.
    bool collectWork(std::size_t index, const ThreadsLock& lock);
    /// Takes the entry's next job ahead of time, unless it holds one; whether it holds one now.
    bool takeJobAhead(Entry& entry, const ThreadsLock& lock);
    /// After work went to the entry's queue: a waiting thread other than the giver gets its next job and is woken.
    void giveWork(Entry& taker, const Entry* giver, const ThreadsLock& lock);
    void setWaiting(Entry& entry, bool waiting, const ThreadsLock& lock);
    /// Sets the all-done mark and wakes every waiting thread.
    void endAllWaits(const ThreadsLock& lock);
    /// Whether every thread that has not ended waits without work, and none has yet to begin its first wait.
    bool haveAllRunOut(const ThreadsLock& lock) const;
    /// The waiting threads in index order, and the one given.
    std::vector<Entry*> takersWith(Entry& own, const ThreadsLock& lock) const;
    /// Adds the item to the waiters' queues of the definitions being recorded that enclose the state: at the front
    /// of the innermost when `atFront`, at the end of the others.
    void queueForDefinitions(const PvSmartPtr<PvGsMtQueueItem>& item, const PvGsUpdateState* state, bool atFront);

    PvGsThreadUpdateContext& m_root;
    PvGsUpdateContext& m_context;
    PvGsView& m_view;
    const PvGsMtNodeList& m_list;
    const UpdateChild m_update;
    const ListChildren m_listChildren;
    const PvGsBaseVectorizer::RegenOrigin m_origin;
    PvSmartPtr<PvRxThreadPoolService> m_service;
    std::vector<std::unique_ptr<Entry>> m_entries;
    /// The queues that several threads share: the first made as the context is, then those of the definitions being
    /// recorded.
    mutable std::mutex m_queuesLock;
    PvArray<PvSmartPtr<PvGsMtQueue>> m_queues;
    /// Guards the waiting count, the entries' waiting marks and held jobs, and the unfinished count.
    mutable std::mutex m_threadsLock;
    std::size_t m_unfinished = 0;
    std::size_t m_waitingCount = 0;
    /// Set once every thread has run out of work, or one failed: no thread waits again.
    std::atomic<bool> m_isAllDone{false};
    std::atomic<bool> m_hasFailed{false};
    /// Where the next thread that looks for work starts among what was collected.
    std::size_t m_collectRotation = 0;
    std::atomic<std::size_t> m_processed{0};
    std::atomic<std::uint64_t> m_recordingOrders{0};
    /// Grows with a list that is made as the threads run.
    PvGsMtGrowingArray<ChildStatus> m_childStatus;
    std::mutex m_failureLock;
    std::exception_ptr m_failure;
    /// Those that left the other threads after the first.
    std::vector<std::exception_ptr> m_laterFailures;
    std::atomic<bool> m_isHandOverFailureTold{false};
    /// What each child warned of as it was last updated, by its order; each thread holds what it warned of apart from
    /// the children. The calling thread gives them on once the threads have ended, the children's in their order and
    /// then the threads', so that the log reads as one thread's.
    std::mutex m_warningsLock;
    std::map<std::size_t, PvHeldWarnings> m_childWarnings;
    /// Those of the levels that the child of each order left to the other threads, with what spread each; kept until
    /// the child, updated again, takes up what the levels' children recorded rather than draw them again.
    struct LeftLevel {
        const void* spreader;
        std::shared_ptr<PvGsLevelWarnings> warnings;
    };
    std::map<std::size_t, std::vector<LeftLevel>> m_leftLevelWarnings;
    /// The held warnings of the child of that order, emptied: it is updated from the start.
    PvHeldWarnings& warningsOfChild(std::size_t order);
    void giveOnWarnings();
};

/// What the first thread of a regeneration does with the children that it lists as the others wait: it hands them
/// over in batches as they come, each as soon as it holds as many as there are threads, in a growing run that the
/// others take children from. Once the list is complete, those that depend on the viewport go to the first thread,
/// and the rest of the run is cut among the threads when every part gets enough.
class WorldDrawContListMT
{
public:
    WorldDrawContListMT(PvGsMtContext& threads, const PvGsMtNodeList& list);
    /// The growing run is closed however the listing ended, so that no thread waits in it for more.
    ~WorldDrawContListMT();
    WorldDrawContListMT(const WorldDrawContListMT&) = delete;
    WorldDrawContListMT& operator=(const WorldDrawContListMT&) = delete;

    /// The list grew by one child.
    void linked(bool isViewportDependent);
    /// The list is complete: the last batch goes over, and the run closes.
    void finish();

private:
    void flush(bool isFinal);
    /// Those of the list for the first thread; whether there were any.
    bool queueViewportDependent();

    PvGsMtContext& m_threads;
    const PvGsMtNodeList& m_list;
    const std::size_t m_threadCount;
    PvSmartPtr<PvGsUpdateState> m_root;
    std::size_t m_linked = 0;
    std::size_t m_linkedSinceHandOver = 0;
    std::size_t m_viewportDependent = 0;
    /// The first child of the batch not yet handed over, and how many it holds that are not viewport-dependent.
    std::optional<std::size_t> m_batchFirst;
    std::size_t m_batchCount = 0;
    PvSmartPtr<PvGsMtQueueNodesDyn> m_growing;
    bool m_isFinished = false;
};

/// Runs the action on the thread that started the regeneration, and waits for it: for what a worker must not do
/// itself, such as writing to the database. At once on the calling thread while no regeneration runs on threads.
void pvGsRunOnMainThread(const std::function<void()>& action);

/// Runs each job on a thread of the service, counted in as a regeneration thread, while the calling thread serves
/// the requests of pvGsRunOnMainThread; returns once every job has ended, throwing then the first exception that
/// left one, and warning of the others that differ from it. When a thread cannot be started, `abandon` runs before
/// the started ones are waited for, so that none of them waits for the others. `between` is what the calling thread
/// does of its own while the jobs run: each time a job wakes it (pvGsWakeRegenCaller), and once more when all have
/// ended; it must not throw.
void pvGsRunRegenThreads(PvRxThreadPoolService& service, std::span<const std::function<void()>> jobs,
                         const std::function<void()>& abandon = {}, const std::function<void()>& between = {});
/// From a job of pvGsRunRegenThreads: has the calling thread do its work between requests.
void pvGsWakeRegenCaller();
