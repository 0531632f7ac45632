/// The regeneration of a container's children on several threads: each thread updates children with a vectorizer of
/// its own, from a queue of its own, and takes over half of another's run when its own is empty. The thread that
/// started it meanwhile runs what a worker must not do itself (`pvGsRunOnMainThread`).
#pragma once

#include "kernel/gs/model/PvGsMtQueue.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/threads/PvRxThreadPoolService.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class PvGsThreadUpdateContext;
class PvGsUpdateContext;
class PvGsView;

class PvGsMtContext
{
public:
    /// Updates the child of that order in the list with the calling thread's context.
    using UpdateChild = std::function<void(std::size_t order, PvGsThreadUpdateContext& thread)>;

    /// None when the children are to be updated on the calling thread: there are none, no thread pool was found,
    /// the view regenerates on one thread or the machine has one processor, or the view gives no further vectorizer.
    /// The list and the update must outlive the context.
    static std::unique_ptr<PvGsMtContext> create(PvGsThreadUpdateContext& root, const PvGsMtNodeList& list,
                                                 UpdateChild update);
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
    /// The work that waited for a state to finish: to the calling thread's queue, and to the first shared queue for
    /// any thread that runs out of work of its own.
    void queueDependents(PvGsThreadUpdateContext& thread, const PvArray<PvSmartPtr<PvGsMtQueueItem>>& items);
    /// Where queueDependents failed with `failure`: the items go to the first shared queue alone, and the failure is
    /// warned of, once for the run. Should even that fail, the calling thread records the children after the threads.
    void queueDependentsAfterFailure(const PvArray<PvSmartPtr<PvGsMtQueueItem>>& items,
                                     const std::exception_ptr& failure) noexcept;
    /// The child that the calling thread updates now is to wait for what another thread records: the thread's
    /// vectorizer stops it as at an abort, and the child is updated again from the item returned once that is recorded.
    /// Null when the thread updates no child of the run.
    PvSmartPtr<PvGsMtQueueItem> deferRunningChild(PvGsThreadUpdateContext& thread);

    /// Whether the child of that order was updated; valid once `run` returned.
    bool isProcessed(std::size_t order) const { return m_isProcessed[order] != 0; }
    std::size_t processedCount() const { return m_processed.load(std::memory_order_acquire); }

private:
    struct Entry;

    PvGsMtContext(PvGsThreadUpdateContext& root, const PvGsMtNodeList& list, UpdateChild update);
    /// The entries that the view could give a vectorizer for, at most `wanted`.
    std::size_t setUpEntries(std::size_t wanted);
    static void threadEntry(void* argument);
    void processJobs(std::size_t index, PvGsThreadUpdateContext& thread);
    bool nextJob(std::size_t index, PvGsMtJob& job);
    /// The live items of the shared queues that changed, newest first, into this thread's queue; false when none.
    bool takeSharedWork(std::size_t index);
    /// That of the thread's vectorizer. InvalidIndex for a thread of no entry.
    std::size_t entryIndex(const PvGsThreadUpdateContext& thread) const;
    /// Half of the largest run left in another thread's queue, into this thread's; false when none is left.
    bool takeOverWork(std::size_t index);

    PvGsThreadUpdateContext& m_root;
    PvGsUpdateContext& m_context;
    PvGsView& m_view;
    const PvGsMtNodeList& m_list;
    const UpdateChild m_update;
    const PvGsBaseVectorizer::RegenOrigin m_origin;
    PvSmartPtr<PvRxThreadPoolService> m_service;
    std::vector<std::unique_ptr<Entry>> m_entries;
    /// The queues that several threads share: the first made as the context is, then those of the definitions being
    /// recorded.
    mutable std::mutex m_queuesLock;
    PvArray<PvSmartPtr<PvGsMtQueue>> m_queues;
    /// Guards the taking over of work.
    std::mutex m_threadsLock;
    std::atomic<std::size_t> m_processed{0};
    std::vector<std::uint8_t> m_isProcessed;
    std::mutex m_failureLock;
    std::exception_ptr m_failure;
    /// Those that left the other threads after the first.
    std::vector<std::exception_ptr> m_laterFailures;
    std::atomic<bool> m_isHandOverFailureTold{false};
};

/// Runs the action on the thread that started the regeneration, and waits for it: for what a worker must not do
/// itself, such as writing to the database. At once on the calling thread while no regeneration runs on threads.
void pvGsRunOnMainThread(const std::function<void()>& action);

/// Runs each job on a thread of the service, counted in as a regeneration thread, while the calling thread serves
/// the requests of pvGsRunOnMainThread; returns once every job has ended, throwing then the first exception that
/// left one, and warning of the others that differ from it.
void pvGsRunRegenThreads(PvRxThreadPoolService& service, std::span<const std::function<void()>> jobs);
