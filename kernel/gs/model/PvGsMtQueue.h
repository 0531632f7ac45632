/// The job queues of a regeneration on several threads. Each thread has its own queue, and a few are shared; a
/// queue holds items, and a job taken from an item is either an entity of a container to update under an update
/// state, or the continuation of a state to run. Items that still hold much work can be split, so that an idle
/// thread takes over a part of another's.
///
/// Entities are named by their order among the children of the container being regenerated: a node item covers a
/// run of that order, never a copy of the nodes.
#pragma once

#include "kernel/gs/model/PvGsUpdateState.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

/// The children of the container that the items of a regeneration hand out, by order.
class PvGsMtNodeList
{
public:
    virtual ~PvGsMtNodeList() = default;
    virtual std::size_t size() const = 0;
    /// Whether the child depends on the viewport: it is updated on the thread of the view's own vectorizer.
    virtual bool isSingleThread(std::size_t order) const = 0;
};

/// The children of a nested level, such as the entities of a block, that the thread updating the level spreads over
/// the threads: each thread that takes one updates it itself, under the level's state.
class PvGsMtNestedList : public PvGsMtNodeList
{
public:
    bool isSingleThread(std::size_t /*order*/) const override { return false; }
    virtual void updateChild(std::size_t order, PvGsThreadUpdateContext& thread) const = 0;
    /// The index of the thread that spread the level, which takes back a child that another thread cannot finish,
    /// such as one that meets a shared definition being recorded; none when a child is finished where it is taken.
    virtual std::optional<std::size_t> ownerThread() const { return std::nullopt; }
    /// The child of that order, which a thread other than the owner stopped to hand back, is to wait for what it met
    /// instead, and is updated again by the job that then names it. False, changing nothing, when the owner has taken
    /// it back meanwhile, or given it up.
    virtual bool deferChild(std::size_t /*order*/) const { return false; }
};

/// What an item gives up in one take.
struct PvGsMtTake {
    /// The child to update, or none; of the list.
    std::optional<std::size_t> node;
    const PvGsMtNodeList* list = nullptr;
    /// Counted; what the job runs under.
    PvSmartPtr<PvGsUpdateState> state;
    /// Whether a growing run that is open and empty is waited in; else it gives nothing.
    bool mayWait = true;
};

/// A job: a child to update under its state; or, without a child, a continuation of the state when `isContinuation`,
/// else nothing to do but let go of the state.
struct PvGsMtJob {
    std::optional<std::size_t> node;
    const PvGsMtNodeList* list = nullptr;
    PvSmartPtr<PvGsUpdateState> state;
    bool isContinuation = false;
};

class PvGsMtQueueItem : public PvRxObject
{
public:
    virtual bool isDone() const = 0;
    virtual bool isNodeItem() const = 0;
    /// Gives up to `wanted` of its jobs to `out` (the item itself when it gives them all), lowering `wanted` by what
    /// it gave; false when it gives nothing.
    virtual bool split(std::size_t& /*wanted*/, PvSmartPtr<PvGsMtQueueItem>& /*out*/) { return false; }
    virtual std::size_t remaining() const = 0;
    /// Drops its state and what it still covered.
    virtual void clear() = 0;
    /// The next job into `take`; true when this take exhausted the item, which then hands its own reference to the
    /// state over instead of a counted one.
    virtual bool next(PvGsMtTake& take) = 0;
    /// Whether it stands with the single-thread items at the front of the first thread's queue.
    virtual bool isSingleThread() const { return false; }
    /// The state whose jobs it holds; null for one that holds many.
    virtual PvGsUpdateState* state() const { return nullptr; }

    bool isSplittable() const { return !m_noSplit.load(std::memory_order_acquire); }
    void setNoSplit() { m_noSplit.store(true, std::memory_order_release); }

protected:
    explicit PvGsMtQueueItem(bool noSplit) : m_noSplit(noSplit) {}

private:
    std::atomic<bool> m_noSplit;
};

/// A run of children under one state.
class PvGsMtQueueNodesBase : public PvGsMtQueueItem
{
public:
    bool isNodeItem() const override { return true; }
    PvGsUpdateState* state() const override { return m_state.get(); }
    const PvGsMtNodeList& list() const { return m_list; }

protected:
    PvGsMtQueueNodesBase(const PvGsMtNodeList& list, PvSmartPtr<PvGsUpdateState> state, std::optional<std::size_t> head,
                         bool noSplit)
        : PvGsMtQueueItem(noSplit), m_list(list), m_head(head), m_state(std::move(state))
    {}
    /// The state to the take, counted unless the take exhausts the item.
    void giveState(PvGsMtTake& take, bool handOver);

    const PvGsMtNodeList& m_list;
    std::optional<std::size_t> m_head;
    PvSmartPtr<PvGsUpdateState> m_state;
};

/// `count` children from the first; the viewport-dependent ones among them count but are skipped.
class PvGsMtQueueNodes : public PvGsMtQueueNodesBase
{
public:
    /// A negative count runs to the end of the list.
    PvGsMtQueueNodes(const PvGsMtNodeList& list, PvSmartPtr<PvGsUpdateState> state, std::size_t first,
                     std::ptrdiff_t count, bool noSplit = false);

    bool isDone() const override;
    bool split(std::size_t& wanted, PvSmartPtr<PvGsMtQueueItem>& out) override;
    std::size_t remaining() const override;
    void clear() override;
    bool next(PvGsMtTake& take) override;
    /// Under its lock: another thread's take may hand the state over meanwhile.
    PvGsUpdateState* state() const override;

protected:
    /// Under the lock: the next child that is not viewport-dependent, if any is left.
    std::optional<std::size_t> takeNode();

    mutable std::mutex m_lock;
    std::size_t m_remaining = 0;
};

/// A run that grows while the list of the container is still being made: its consumers wait in it, while it is
/// open and empty, for the next batch or the close. Never split.
class PvGsMtQueueNodesDyn final : public PvGsMtQueueNodes
{
public:
    /// Open over a first batch, or closed when that batch is the last.
    PvGsMtQueueNodesDyn(const PvGsMtNodeList& list, PvSmartPtr<PvGsUpdateState> state, std::size_t first,
                        std::size_t count, bool isFinal);

    bool isDone() const override;
    void clear() override;
    bool next(PvGsMtTake& take) override;

    bool isOpen() const { return m_isOpen.load(std::memory_order_acquire); }
    /// A batch of `count` children from `first`, the list having grown by `linked` since the previous one (those
    /// between two batches included); a final one closes the item. Nothing once it is closed.
    void append(std::size_t first, std::size_t count, std::size_t linked, bool isFinal);
    /// Closes the item without a further batch.
    void close();
    /// Keeps its first `keep` children and cuts what follows into `parts` runs of at least `minimum` each, appended
    /// to `out`; false, changing nothing, when there is not enough for that.
    bool splitRest(std::size_t parts, std::size_t keep, std::size_t minimum, PvArray<PvSmartPtr<PvGsMtQueueItem>>& out);

private:
    void notifyArrival();

    std::atomic<bool> m_isOpen;
    std::atomic<bool> m_hasArrived{false};
    std::condition_variable m_arrival;
};

/// Closes a growing run when its producer leaves, normally or by an exception: its consumers would otherwise wait
/// for a batch that never comes.
class PvGsMtDynFeed
{
public:
    explicit PvGsMtDynFeed(PvGsMtQueueNodesDyn& item) : m_item(item) {}
    ~PvGsMtDynFeed() { m_item.close(); }
    PvGsMtDynFeed(const PvGsMtDynFeed&) = delete;
    PvGsMtDynFeed& operator=(const PvGsMtDynFeed&) = delete;

private:
    PvGsMtQueueNodesDyn& m_item;
};

/// The viewport-dependent children from a first one to the end of the list, for the thread of the view's own
/// vectorizer alone: it has no lock.
class PvGsStNodes final : public PvGsMtQueueNodesBase
{
public:
    /// Over the first viewport-dependent child from `first`; none when there is none.
    PvGsStNodes(const PvGsMtNodeList& list, PvSmartPtr<PvGsUpdateState> state, std::size_t first);

    bool isDone() const override { return !m_head; }
    std::size_t remaining() const override { return 0; }
    void clear() override;
    bool next(PvGsMtTake& take) override;
    bool isSingleThread() const override { return true; }

private:
    std::optional<std::size_t> nextSingleThread(std::size_t from) const;
};

/// States whose continuations are to run, the last first.
class PvGsMtQueueStates final : public PvGsMtQueueItem
{
public:
    explicit PvGsMtQueueStates(bool noSplit = false) : PvGsMtQueueItem(noSplit) {}

    void add(PvSmartPtr<PvGsUpdateState> state);
    bool isDone() const override;
    bool isNodeItem() const override { return false; }
    bool split(std::size_t& wanted, PvSmartPtr<PvGsMtQueueItem>& out) override;
    std::size_t remaining() const override;
    void clear() override {}
    bool next(PvGsMtTake& take) override;
    /// The one it holds; null while it holds none or several.
    PvGsUpdateState* state() const override;

private:
    mutable std::mutex m_lock;
    PvArray<PvSmartPtr<PvGsUpdateState>> m_states;
};

class PvGsMtQueue final : public PvRxObject
{
public:
    void insert(PvSmartPtr<PvGsMtQueueItem> item, bool atFront);
    /// Behind the single-thread items at the front.
    void insertSingleThread(PvSmartPtr<PvGsMtQueueItem> item);
    bool isEmpty() const;
    std::size_t size() const;
    /// Whether items were inserted since it was last reset.
    bool isChanged() const;
    /// Empties it and clears its changed mark.
    void reset();

    /// The next job, dropping the items that are done on the way; false when there is none, or when the first item
    /// gives nothing and is not done. A growing run at the front is waited in until it gives a child or closes,
    /// unless `mayWait` is false: then it gives nothing, as for a job that another thread takes for this one.
    bool nextJob(PvGsMtJob& job, bool mayWait = true);
    /// The next child of the first item when that is a node item of the state; the item goes when exhausted.
    /// `list`, when given, is set to the item's.
    std::optional<std::size_t> nextNodeOfState(const PvGsUpdateState& state, const PvGsMtNodeList** list = nullptr);
    /// When the first item is a node item of the state: what it still covered, the item being cleared and removed;
    /// else 0.
    std::size_t dropStateItem(const PvGsUpdateState& state);
    /// Clears the item and removes its first entry; nothing when it is absent.
    void remove(const PvGsMtQueueItem& item);
    /// Appends every item that may be split and still has work; whether any was.
    bool collectSplittable(PvArray<PvSmartPtr<PvGsMtQueueItem>>& list) const;
    /// The source's items that are not done, in their order, which stay there too; false when there is none.
    bool takeLiveItems(const PvGsMtQueue& source, bool atFront);

private:
    PvSmartPtr<PvGsMtQueueItem> first() const;
    void removeFirstEntry(const PvGsMtQueueItem& item);

    mutable std::mutex m_lock;
    PvArray<PvSmartPtr<PvGsMtQueueItem>> m_items;
    bool m_isChanged = false;
};

/// Cuts `count` children from `first` into up to `parts` runs, the first (count modulo parts) of them one longer;
/// a run ends early at the end of the list, and the cutting stops at an empty run. The runs are appended to `out`;
/// the answer is how many were made.
std::size_t pvGsMtCutIntoRuns(const PvGsMtNodeList& list, const PvSmartPtr<PvGsUpdateState>& state, std::size_t first,
                              std::size_t count, std::size_t parts, bool noSplit,
                              PvArray<PvSmartPtr<PvGsMtQueueItem>>& out);
