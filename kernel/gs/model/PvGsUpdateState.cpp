#include "kernel/gs/model/PvGsUpdateState.h"

#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gs/model/PvGsBlockReferenceNodeImpl.h"
#include "kernel/gs/model/PvGsMtContext.h"
#include "kernel/gs/model/PvGsMtQueue.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>

using Operation = PvGsStackRecorder::Operation;
using Flag = PvGsUpdateStateFlag;

void PvGsStackRecorder::recordPushTransform(const PvGeMatrix3d& transform)
{
    m_operations.push_back(Operation::PushTransform);
    m_transforms.push_back(transform);
}

void PvGsStackRecorder::recordPopTransform()
{
    if (!m_operations.empty() && m_operations.back() == Operation::PushTransform) {
        m_operations.pop_back();
        m_transforms.pop_back();
        return;
    }
    m_operations.push_back(Operation::PopTransform);
}

void PvGsStackRecorder::recordPushClip(const PvGiClipBoundary& boundary)
{
    m_operations.push_back(Operation::PushClip);
    m_clips.push_back(boundary);
}

void PvGsStackRecorder::recordPopClip()
{
    if (!m_operations.empty() && m_operations.back() == Operation::PushClip) {
        m_operations.pop_back();
        m_clips.pop_back();
        return;
    }
    m_operations.push_back(Operation::PopClip);
}

void PvGsStackRecorder::replay(PvGiGeometry& geometry) const
{
    std::size_t transform = 0;
    std::size_t clip = 0;
    for (const Operation operation : m_operations) {
        switch (operation) {
        case Operation::PushTransform: geometry.pushModelTransform(m_transforms.at(transform++)); break;
        case Operation::PopTransform: geometry.popModelTransform(); break;
        case Operation::PushClip: geometry.pushClipBoundary(m_clips.at(clip++)); break;
        case Operation::PopClip: geometry.popClipBoundary(); break;
        }
    }
}

void PvGsStackRecorder::unwind(PvGiGeometry& geometry) const
{
    // Pops seen on the way back whose pushes have not been met yet: those pairs left nothing to undo.
    int pendingTransformPops = 0;
    int pendingClipPops = 0;
    for (auto it = m_operations.rbegin(); it != m_operations.rend(); ++it) {
        const Operation operation = *it;
        switch (operation) {
        case Operation::PopTransform: ++pendingTransformPops; break;
        case Operation::PopClip: ++pendingClipPops; break;
        case Operation::PushTransform:
            if (pendingTransformPops > 0)
                --pendingTransformPops;
            else
                geometry.popModelTransform();
            break;
        case Operation::PushClip:
            if (pendingClipPops > 0)
                --pendingClipPops;
            else
                geometry.popClipBoundary();
            break;
        }
    }
}

PvGsSharedRefLink::PvGsSharedRefLink(PvGsSharedRefLink* parent, PvGsSharedReferenceImpl* reference)
    : m_parent(parent), m_root(parent ? &parent->root() : this), m_reference(reference)
{}

bool PvGsSharedRefLink::claim(PvThreadId owner)
{
    const PvMutexAuxLock lock(m_root->m_lock);
    for (const PvGsSharedRefLink* link = this; link; link = link->m_parent) {
        if (const PvThreadId held = link->m_reference ? link->m_reference->owner() : 0; held != 0 && held != owner)
            return false;
    }
    for (const PvGsSharedRefLink* link = this; link; link = link->m_parent) {
        if (link->m_reference)
            link->m_reference->setOwner(owner);
    }
    return true;
}

void PvGsSharedRefLink::release(PvThreadId owner)
{
    const PvMutexAuxLock lock(m_root->m_lock);
    if (m_reference && m_reference->owner() == owner)
        m_reference->setOwner(0);
}

bool PvGsSharedRefLink::reportsAbort() const
{
    for (const PvGsSharedRefLink* link = this; link; link = link->m_parent) {
        if (link->m_aborted.load(std::memory_order_acquire) != 0)
            return true;
    }
    return false;
}

PvGsUpdateState::PvGsUpdateState(PvGsUpdateContext& context) : m_context(context) {}

PvGsUpdateState::PvGsUpdateState(PvGsThreadUpdateContext& thread, PvGsSharedReferenceImpl* shared)
    : m_depth(thread.current().depth() + 1), m_context(thread.context()), m_parent(&thread.current())
{
    m_flags.set(Flag::ThreadMark, thread.flags().has(PvGsThreadUpdateFlag::StateMark));
    m_flags.set(Flag::Inherited, m_parent->flags().has(Flag::Inherited));
    m_traits = m_parent->m_traits;
    m_byBlockTraits = m_parent->m_byBlockTraits;
    m_sharedLink = m_parent->m_sharedLink;
    if (shared) {
        m_ownLink = std::make_unique<PvGsSharedRefLink>(m_sharedLink, shared);
        m_sharedLink = m_ownLink.get();
    }
}

PvGsUpdateState::~PvGsUpdateState()
{
    finish();
}

void PvGsUpdateState::addPendingItem(PvSmartPtr<PvGsMtQueueItem> item)
{
    const std::lock_guard lock(m_pendingLock);
    m_pendingItems.push_back(std::move(item));
}

void PvGsUpdateState::markRecording(std::uint64_t order)
{
    std::uint64_t kept = m_recordingOrder.load(std::memory_order_acquire);
    while (order < kept && !m_recordingOrder.compare_exchange_weak(kept, order, std::memory_order_acq_rel)) {
    }
}

std::uint64_t PvGsUpdateState::earliestRecordingAround() const
{
    std::uint64_t earliest = kNoRecording;
    for (const PvGsUpdateState* state = this; state; state = state->parent())
        earliest = std::min(earliest, state->m_recordingOrder.load(std::memory_order_acquire));
    return earliest;
}

void PvGsUpdateState::runContinuation(PvGsThreadUpdateContext& thread)
{
    setComplete(true);
    if (m_continuation)
        m_continuation(*this, thread);
}

PvGsUpdateState* PvGsUpdateState::continuationHolder()
{
    PvGsUpdateState* state = this;
    while (state && !state->hasContinuation())
        state = state->parent();
    return state;
}

bool PvGsUpdateState::waitFor(PvGsUpdateState& waitedFor)
{
    PvGsUpdateState* const holder = continuationHolder();
    if (!holder)
        return false;
    const auto waiting = pvCreate<PvGsMtQueueStates>(true);
    waiting->add(PvSmartPtr<PvGsUpdateState>(holder));
    waitedFor.addPendingItem(waiting);
    setComplete(false);
    return true;
}

/// To the threads of the regeneration, which run them. Without one (the regeneration ended meanwhile), the work
/// stays undone, and the calling thread of the regeneration does it after the threads. A state finishes as its last
/// reference goes, which may be during the unwinding of another failure: a failure to hand them over does not leave.
void PvGsUpdateState::handOverPendingItems()
{
    PvArray<PvSmartPtr<PvGsMtQueueItem>> items;
    {
        const std::lock_guard lock(m_pendingLock);
        items.swap(m_pendingItems);
    }
    if (items.empty())
        return;
    PvGsMtContext* const threads = m_context.mtContext();
    PvGsThreadUpdateContext* const thread = m_context.threadContext();
    if (!threads || !thread)
        return;
    try {
        threads->queueDependents(*thread, items);
    } catch (...) {
        threads->queueDependentsAfterFailure(items, std::current_exception());
    }
}

void PvGsUpdateState::setNestedOrigin(std::unique_ptr<PvGsNestedOrigin> origin)
{
    m_nestedOrigin = std::move(origin);
}

void PvGsUpdateState::setNestedChildren(std::unique_ptr<const PvGsMtNestedList> children)
{
    m_nestedChildren = std::move(children);
}

/// The last reference may go on any thread, in the middle of its own work, with the transforms and clip boundaries
/// that this work pushed in force: that thread stays where it stands. Neither the callbacks nor the hand-over depend
/// on where it stands.
void PvGsUpdateState::finish()
{
    for (auto it = m_callbacks.rbegin(); it != m_callbacks.rend(); ++it)
        (*it)(*this);
    m_callbacks.clear();
    handOverPendingItems();
}

void PvGsUpdateState::merge(const PvGeExtents3d& extents, PvLineWeight lineweight, PvGiViewDependencies awareness)
{
    const PvMutexAuxLock lock(m_lock);
    if (extents.isValidExtents())
        m_extents.addExt(extents);
    m_maxLineweight = std::max(m_maxLineweight, lineweight);
    m_awareness |= awareness;
}

void PvGsUpdateState::setOwnTraits(const PvGiSubEntityTraitsData& traits)
{
    m_traits = &m_ownTraits.emplace(traits);
    m_flags.set(Flag::OwnsTraits);
}

void PvGsUpdateState::setFillPlane(const PvGeVector3d* fillPlane)
{
    if (!fillPlane)
        return;
    m_fillPlane = *fillPlane;
    m_flags.set(Flag::HasFillPlane);
}

void PvGsUpdateState::captureTraits(const PvGiSubEntityTraitsData* traits, const PvGiSubEntityTraitsData* byBlock,
                                    bool useParentsByBlock, const PvGeVector3d* fillPlane)
{
    if (traits)
        setOwnTraits(*traits);
    if (m_parent && useParentsByBlock) {
        m_byBlockTraits = m_parent->m_byBlockTraits;
    } else if (m_parent && byBlock) {
        m_byBlockTraits = &m_ownByBlockTraits.emplace(*byBlock);
        m_flags.set(Flag::OwnsByBlockTraits);
    }
    setFillPlane(fillPlane);
}

std::optional<PvGeVector3d> PvGsUpdateState::fillPlane() const
{
    return m_flags.has(Flag::HasFillPlane) ? std::optional(m_fillPlane) : std::nullopt;
}

void PvGsRootState::captureRoot(const PvGiSubEntityTraitsData* traits, const PvGeVector3d* fillPlane,
                                const PvGeMatrix3d& modelToWorld)
{
    m_modelToWorld = modelToWorld;
    if (traits)
        setOwnTraits(*traits);
    setFillPlane(fillPlane);
}

PvGsUpdateState* pvGsCommonAncestor(PvGsUpdateState* a, PvGsUpdateState* b)
{
    if (!a || !b)
        return nullptr;
    if (a->depth() > b->depth())
        std::swap(a, b);
    while (b->depth() > a->depth())
        b = b->parent();
    while (a && b && a != b) {
        a = a->parent();
        b = b->parent();
    }
    return a == b ? a : nullptr;
}
