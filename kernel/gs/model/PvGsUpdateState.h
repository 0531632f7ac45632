/// What one level of a regeneration has in force while its drawables are recorded: the traits that ByBlock resolves
/// to, the fill plane, the transforms and clip boundaries pushed on the way down; and what was recorded under it.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/traits/PvGiSubEntityTraitsData.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvLineWeight.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/threads/PvMutexAux.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class PvGiGeometry;
class PvGsChildIndex;
class PvGsMtNestedList;
class PvGsMtQueueItem;
struct PvGsNestedOrigin;
class PvGsSharedReferenceImpl;
class PvGsUpdateContext;
class PvGsThreadUpdateContext;

/// The model transforms and clip boundaries pushed at one level, so that another thread can enter the level by
/// replaying them and leave it by undoing them.
class PvGsStackRecorder
{
public:
    enum class Operation : std::uint32_t {
        PushTransform,
        PopTransform,
        PushClip,
        PopClip,
    };

    void recordPushTransform(const PvGeMatrix3d& transform);
    /// A pop right after its push cancels it, as for clips: what a level pushes and pops again leaves nothing.
    void recordPopTransform();
    void recordPushClip(const PvGiClipBoundary& boundary);
    /// A pop right after its push cancels it.
    void recordPopClip();

    /// In recording order. InvalidIndex for an operation without its data.
    void replay(PvGiGeometry& geometry) const;
    /// From the last operation back: pops what was pushed. A pop and the push it undid left nothing to undo.
    void unwind(PvGiGeometry& geometry) const;

    std::span<const Operation> operations() const { return m_operations; }
    bool isEmpty() const { return m_operations.empty(); }

private:
    PvArray<Operation> m_operations;
    PvArray<PvGeMatrix3d> m_transforms;
    PvArray<PvGiClipBoundary> m_clips;
};

/// Where a shared reference's definition is being recorded, inside those of the shared references around it: the
/// states made for such recordings link up into a chain. A thread claims a chain before it records there, and the
/// chain tells the recordings inside it that one of them was aborted.
class PvGsSharedRefLink
{
public:
    /// A chain's root when there is no parent.
    PvGsSharedRefLink(PvGsSharedRefLink* parent, PvGsSharedReferenceImpl* reference);
    PvGsSharedRefLink(const PvGsSharedRefLink&) = delete;
    PvGsSharedRefLink& operator=(const PvGsSharedRefLink&) = delete;

    PvGsSharedRefLink* parent() const { return m_parent; }
    PvGsSharedRefLink& root() const { return *m_root; }
    PvGsSharedReferenceImpl* reference() const { return m_reference; }

    /// Takes every shared reference from this link up to the root for the owner; false, taking none, when one of them
    /// is held by another. Under the root's lock while several threads run.
    bool claim(PvThreadId owner);
    /// Gives this link's reference back, when the owner holds it.
    void release(PvThreadId owner);

    /// The recording under the link was aborted: it and every recording inside it report so.
    void markAborted() { m_aborted.store(1, std::memory_order_release); }
    /// Whether this link or one up the chain was marked.
    bool reportsAbort() const;

private:
    PvGsSharedRefLink* const m_parent;
    PvGsSharedRefLink* const m_root;
    PvGsSharedReferenceImpl* const m_reference;
    std::atomic<std::uint32_t> m_aborted{0};
    /// The root's alone serves.
    PvMutexAux m_lock;
};

enum class PvGsUpdateStateFlag : std::uint32_t {
    /// The parent has it.
    Inherited = 0x1,
    OwnsTraits = 0x2,
    OwnsByBlockTraits = 0x4,
    HasFillPlane = 0x8,
    /// That of the thread context that made the state.
    ThreadMark = 0x10,
};
using PvGsUpdateStateFlags = PvFlags<PvGsUpdateStateFlag>;

/// A tree: the root state of the pass, and a child for each nested level. A state finishes when its last reference
/// goes: its callbacks run, last registered first, and what waited for it goes to the threads. The thread that lets
/// it go stays where it stands.
class PvGsUpdateState : public PvRxObject
{
public:
    using Callback = std::function<void(PvGsUpdateState&)>;
    /// What is left of the level's work once what it waited for is done, run by the thread that takes it up, with
    /// the state current there.
    using Continuation = std::function<void(PvGsUpdateState&, PvGsThreadUpdateContext&)>;

    /// A child of the thread context's current state; one made to record the definition of a shared reference has a
    /// link of its own below the parent's, else it shares the parent's.
    explicit PvGsUpdateState(PvGsThreadUpdateContext& thread, PvGsSharedReferenceImpl* shared = nullptr);
    ~PvGsUpdateState() override;

    PvGsUpdateContext& context() const { return m_context; }
    PvGsUpdateState* parent() const { return m_parent.get(); }
    /// 0 for the root.
    int depth() const { return m_depth; }
    PvGsUpdateStateFlags flags() const { return m_flags; }
    /// The index of the level's container; none below the root.
    PvGsChildIndex* spatialIndex() const { return m_spatialIndex; }
    void setSpatialIndex(PvGsChildIndex* index) { m_spatialIndex = index; }

    /// Of what was recorded under the state.
    const PvGeExtents3d& extents() const { return m_extents; }
    PvLineWeight maxLineweight() const { return m_maxLineweight; }
    PvGiViewDependencies awareness() const { return m_awareness; }
    /// An empty box adds nothing. Under the state's lock while several threads run.
    void merge(const PvGeExtents3d& extents, PvLineWeight lineweight, PvGiViewDependencies awareness);

    /// Without traits a child takes its parent's; `useParentsByBlock` keeps the parent's ByBlock traits.
    void captureTraits(const PvGiSubEntityTraitsData* traits, const PvGiSubEntityTraitsData* byBlock,
                       bool useParentsByBlock, const PvGeVector3d* fillPlane);
    /// Those of the level's drawable, and what ByBlock resolves to below it; null when none was captured.
    const PvGiSubEntityTraitsData* traits() const { return m_traits; }
    const PvGiSubEntityTraitsData* byBlockTraits() const { return m_byBlockTraits; }
    std::optional<PvGeVector3d> fillPlane() const;

    PvGsStackRecorder* recorder() const { return m_recorder.get(); }
    void setRecorder(std::unique_ptr<PvGsStackRecorder> recorder) { m_recorder = std::move(recorder); }
    std::unique_ptr<PvGsStackRecorder> takeRecorder() { return std::move(m_recorder); }

    void addCallback(Callback callback) { m_callbacks.push_back(std::move(callback)); }

    /// Whether all that was to be regenerated under the state was. A state starts complete; it is not while its
    /// level waits for work that another thread does, and stays so when that work was abandoned.
    bool isComplete() const { return m_isComplete.load(std::memory_order_acquire); }
    void setComplete(bool complete) { m_isComplete.store(complete, std::memory_order_release); }
    /// Set by the level's thread before any other may take it up.
    void setContinuation(Continuation continuation) { m_continuation = std::move(continuation); }
    bool hasContinuation() const { return static_cast<bool>(m_continuation); }
    /// The state complete again, its continuation runs with the thread's context; nothing without one.
    void runContinuation(PvGsThreadUpdateContext& thread);
    /// The nearest state from this one up the parents that has a continuation; null when none has.
    PvGsUpdateState* continuationHolder();
    /// This level is to wait until `waitedFor` finishes: the nearest state up from here with a continuation is
    /// handed to the threads then, and this one is not complete meanwhile. False, changing nothing, when no state
    /// up from here has a continuation.
    bool waitFor(PvGsUpdateState& waitedFor);

    /// Where the level's thread stood as it made the level, beyond traits and transforms; null for a level that another
    /// thread enters as it stands.
    const PvGsNestedOrigin* nestedOrigin() const { return m_nestedOrigin.get(); }
    void setNestedOrigin(std::unique_ptr<PvGsNestedOrigin> origin);
    /// The children that the level's thread spread over the threads. The state keeps them, as each job that names
    /// one holds the state.
    void setNestedChildren(std::unique_ptr<const PvGsMtNestedList> children);

    /// Null outside the recording of a shared reference's definition.
    PvGsSharedRefLink* sharedLink() const { return m_sharedLink; }

    /// Of the definitions claimed in the pass, in the order of their claims; none for a state that records none.
    static constexpr std::uint64_t kNoRecording = std::numeric_limits<std::uint64_t>::max();
    /// A definition claimed in this state is recorded from it: the state keeps the earliest such order.
    void markRecording(std::uint64_t order);
    /// The earliest order of a definition recorded from this state or a state above it; kNoRecording when none is.
    std::uint64_t earliestRecordingAround() const;

    /// What waits for the state to finish, such as the work of a thread that met a definition that this state
    /// records: handed to the regeneration's threads when the state finishes. Under the state's own lock.
    void addPendingItem(PvSmartPtr<PvGsMtQueueItem> item);

protected:
    /// A root.
    explicit PvGsUpdateState(PvGsUpdateContext& context);
    void setOwnTraits(const PvGiSubEntityTraitsData& traits);
    void setFillPlane(const PvGeVector3d* fillPlane);

private:
    void finish();
    void handOverPendingItems();

    PvGsUpdateStateFlags m_flags;
    int m_depth = 0;
    PvGsUpdateContext& m_context;
    PvSmartPtr<PvGsUpdateState> m_parent;
    PvGsChildIndex* m_spatialIndex = nullptr;
    PvGeExtents3d m_extents;
    PvLineWeight m_maxLineweight = PvLineWeight::W000;
    PvGiViewDependencies m_awareness;
    PvMutexAux m_lock;
    std::optional<PvGiSubEntityTraitsData> m_ownTraits;
    std::optional<PvGiSubEntityTraitsData> m_ownByBlockTraits;
    const PvGiSubEntityTraitsData* m_traits = nullptr;
    const PvGiSubEntityTraitsData* m_byBlockTraits = nullptr;
    PvGeVector3d m_fillPlane;
    std::unique_ptr<PvGsStackRecorder> m_recorder;
    std::vector<Callback> m_callbacks;
    std::unique_ptr<PvGsSharedRefLink> m_ownLink;
    PvGsSharedRefLink* m_sharedLink = nullptr;
    mutable std::mutex m_pendingLock;
    PvArray<PvSmartPtr<PvGsMtQueueItem>> m_pendingItems;
    std::atomic<bool> m_isComplete{true};
    std::atomic<std::uint64_t> m_recordingOrder{kNoRecording};
    Continuation m_continuation;
    std::unique_ptr<PvGsNestedOrigin> m_nestedOrigin;
    std::unique_ptr<const PvGsMtNestedList> m_nestedChildren;
};

/// The state of a pass's top level: it keeps the model-to-world matrix that the vectorizer had there.
class PvGsRootState final : public PvGsUpdateState
{
public:
    explicit PvGsRootState(PvGsUpdateContext& context) : PvGsUpdateState(context) {}

    const PvGeMatrix3d& modelToWorld() const { return m_modelToWorld; }
    /// Without traits, those of the parent; there is none.
    void captureRoot(const PvGiSubEntityTraitsData* traits, const PvGeVector3d* fillPlane,
                     const PvGeMatrix3d& modelToWorld);

private:
    PvGeMatrix3d m_modelToWorld;
};

/// The nearest state that both are, or lie below. Null for states of different trees.
PvGsUpdateState* pvGsCommonAncestor(PvGsUpdateState* a, PvGsUpdateState* b);
