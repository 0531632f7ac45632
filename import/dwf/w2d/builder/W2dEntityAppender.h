/// Appends the entities of a build pass to the database on a thread of its own, in the order in which the pass made
/// them, while the pass reads the stream and makes the next ones. Until `settle` returns, that thread alone touches the
/// database; after it, the pass alone does, until it hands over the next entity.
#pragma once

#include "import/dwf/w2d/reader/W2dObjects.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvString.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PvDbEntity;
class PvDbGroup;

class W2dEntityAppender
{
public:
    /// An entity made for the database, what it joins there, and where in the stream its object ended.
    struct Entry {
        PvSmartPtr<PvDbEntity> entity;
        /// The group in force when it was made, if any.
        PvDbGroup* group = nullptr;
        /// The hyperlinks in force when it was made.
        std::vector<W2dUrlItem> urls;
        std::size_t offset = 0;
    };
    /// An entity that the database refused, with the reason.
    struct Refusal {
        std::size_t offset = 0;
        PvString reason;
    };
    /// Appends one entry; a PvError that it throws refuses the entry and no other. Any other exception leaves the
    /// entries after it unappended and comes out of the next `settle`.
    using Append = std::function<void(Entry&)>;

    /// Throws std::system_error where no thread can be started.
    explicit W2dEntityAppender(Append append);
    /// Appends what was handed over before the thread ends.
    ~W2dEntityAppender();
    W2dEntityAppender(const W2dEntityAppender&) = delete;
    W2dEntityAppender& operator=(const W2dEntityAppender&) = delete;

    /// Hands over an entity, which the caller no longer touches. Entries go to the thread in batches.
    void handOver(Entry entry);
    /// Waits until every entity handed over is appended; answers the refusals since the last settle, in order.
    /// Rethrows an exception other than a PvError that an append threw.
    std::vector<Refusal> settle();

private:
    /// Entries wait in a batch of this many before the thread sees them, so that handing over costs no lock each.
    static constexpr std::size_t kBatchSize = 256;

    void run();
    void sendBatch();

    Append m_append;
    /// The caller's batch, not yet sent.
    std::vector<Entry> m_batch;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex:
    std::vector<std::vector<Entry>> m_queue;
    std::vector<Refusal> m_refusals;
    std::exception_ptr m_failure;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
