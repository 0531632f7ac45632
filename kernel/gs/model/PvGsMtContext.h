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
    /// that left a thread is thrown here once all have ended.
    void run();
    /// The body of one thread, on the vectorizer bound to the index.
    void runThread(std::size_t index);

    /// Whether the child of that order was updated; valid once `run` returned.
    bool isProcessed(std::size_t order) const { return m_isProcessed[order] != 0; }
    std::size_t processedCount() const { return m_processed.load(std::memory_order_acquire); }

private:
    struct Entry;

    PvGsMtContext(PvGsThreadUpdateContext& root, const PvGsMtNodeList& list, UpdateChild update);
    /// The entries that the view could give a vectorizer for, at most `wanted`.
    std::size_t setUpEntries(std::size_t wanted);
    void startThreads();
    void stopThreads();
    static void threadEntry(void* argument);
    void processJobs(std::size_t index, PvGsThreadUpdateContext& thread);
    bool nextJob(std::size_t index, PvGsMtJob& job);
    /// Half of the largest run left in another thread's queue, into this thread's; false when none is left.
    bool takeOverWork(std::size_t index);

    PvGsThreadUpdateContext& m_root;
    PvGsUpdateContext& m_context;
    PvGsView& m_view;
    const UpdateChild m_update;
    const PvGsBaseVectorizer::RegenOrigin m_origin;
    PvSmartPtr<PvRxThreadPoolService> m_service;
    std::vector<std::unique_ptr<Entry>> m_entries;
    /// Guards the taking over of work.
    std::mutex m_threadsLock;
    std::atomic<std::size_t> m_processed{0};
    std::vector<std::uint8_t> m_isProcessed;
    std::vector<PvThreadId> m_threadIds;
    bool m_isCounted = false;
    bool m_isHookInstalled = false;
    PvThreadsCounter::MainThreadExecutor m_savedExecutor;
    std::mutex m_failureLock;
    std::exception_ptr m_failure;
};

/// Runs the action on the thread that started the regeneration, and waits for it: for what a worker must not do
/// itself, such as writing to the database. At once on the calling thread while no regeneration runs on threads.
void pvGsRunOnMainThread(const std::function<void()>& action);
