#include "kernel/gs/model/PvGsBlockReferenceNodeImpl.h"

#include "kernel/gs/PvGsEyeSpace.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsChildIndex.h"
#include "kernel/gs/model/PvGsDisplayContext.h"
#include "kernel/gs/model/PvGsEntityMetafile.h"
#include "kernel/gs/model/PvGsEntityNode.h"
#include "kernel/gs/model/PvGsMtContext.h"
#include "kernel/gs/model/PvGsRegenDrawAdaptors.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>

std::optional<PvGsBlockPlacement> pvGsSplitBlockTransform(const PvGeMatrix3d& transform)
{
    const PvGeTolerance tolerance;
    std::array<PvGeVector3d, 3> axes{transform.getCsXAxis(), transform.getCsYAxis(), transform.getCsZAxis()};
    std::array<double, 3> lengths{};
    for (std::size_t axis = 0; axis < axes.size(); ++axis) {
        lengths[axis] = axes[axis].length();
        if (!(lengths[axis] > tolerance.equalVector))
            return std::nullopt;
        axes[axis] /= lengths[axis];
    }
    for (const auto& [one, other] : {std::pair(0, 1), std::pair(1, 2), std::pair(0, 2)}) {
        if (std::abs(axes[one].dotProduct(axes[other])) > tolerance.equalPoint)
            return std::nullopt;
    }
    PvGeMatrix3d placement;
    placement.setCoordSystem(transform.getCsOrigin(), axes[0], axes[1], axes[2]);
    return PvGsBlockPlacement{placement, {lengths[0], lengths[1], lengths[2]}};
}

void PvGsNestedUpdateResult::add(const PvGsNestedUpdateResult& other)
{
    eyeExtents.addExt(other.eyeExtents);
    worldExtents.addExt(other.worldExtents);
    eyeParts.add(other.eyeParts.boxes());
    worldParts.add(other.worldParts.boxes());
    maxLineweight = std::max(maxLineweight, other.maxLineweight);
    dependencies |= other.dependencies;
    isComplete = isComplete && other.isComplete;
}

// The own copy

namespace {

/// Shorter lists are walked whole.
constexpr std::size_t kIndexedEntities = 60;

/// What a list that left out a reference to a block it was drawn inside depends on: the transform it was drawn
/// under, which stands for the way down to it. A shared recording that depends on it serves no reference.
constexpr PvGiViewDependency kDrawnForTheWayDown = PvGiViewDependency::ModelTransform;

/// The entity nodes of a list that the thread updating it hands to the threads of the regeneration: those that wait
/// for work take a share at once, those that run out later collect what is left. Each is updated once, by the thread
/// that claims it first; the spreading thread claims, in order, those that no other has taken once its own share is
/// done, and those that depend on the viewport. Then, while others still update theirs, it either leaves the level to
/// them, its own child to be updated again once the level has finished, or waits for them. It lives as long as its
/// level's state, which every job that names one of its children holds; its nodes are touched only until every child
/// is settled.
class SpreadEntities final : public PvGsMtNestedList
{
public:
    SpreadEntities(const std::vector<PvGsEntityNode*>& nodes, std::size_t owner)
        : m_nodes(nodes), m_owner(owner), m_status(nodes.size(), Free),
          m_warnings(std::make_shared<PvGsLevelWarnings>(nodes.size()))
    {
        for (const PvGsEntityNode* node : nodes)
            m_isKeptHere.push_back(node->flags().has(PvGsNodeFlag::ViewportDependent));
    }

    std::size_t size() const override { return m_nodes.size(); }
    bool isSingleThread(std::size_t order) const override { return m_isKeptHere[order]; }
    std::optional<std::size_t> ownerThread() const override { return m_owner; }
    /// Once, by the job that names it first; a child deferred by another thread, again by the job that waited.
    void updateChild(std::size_t order, PvGsThreadUpdateContext& thread) const override
    {
        if (claim(order, Free) || claim(order, Deferred))
            update(order, thread);
    }
    bool deferChild(std::size_t order) const override
    {
        const std::lock_guard lock(m_lock);
        if (m_status[order] != HandedBack)
            return false;
        m_status[order] = Deferred;
        return true;
    }

    /// On the spreading thread: the children still free, in order. While others still update children, or children
    /// wait for definitions, `leave` may have the thread leave the level to them: true then, the children that none
    /// has taken are abandoned, those running are not waited for, and those that wait are updated when what they wait
    /// for is done. Else, once the others have settled theirs, those that they handed back or deferred; then the wait
    /// for all. So no child of a level that its thread did not leave is updated after the thread has left it.
    template <class Leave>
    bool finishOn(PvGsThreadUpdateContext& thread, Leave leave) const
    {
        const PvGsBaseVectorizer& vectorizer = thread.vectorizer();
        for (std::size_t order = 0; order < m_nodes.size() && !vectorizer.regenAbort(); ++order) {
            if (claim(order, Free))
                update(order, thread);
        }
        if (isWaitedFor() && leave()) {
            abandonFree();
            return true;
        }
        waitForOthers();
        for (std::size_t order = 0; order < m_nodes.size() && !vectorizer.regenAbort(); ++order) {
            if (claim(order, HandedBack) || claim(order, Deferred))
                update(order, thread);
        }
        settleAll();
        return false;
    }
    /// The children still free, handed back or deferred are abandoned, and those that others update are waited for:
    /// on every way out but the thread's leaving the level, so that no thread goes on with what the spreading thread's
    /// stack holds.
    void settleAll() const noexcept
    {
        std::unique_lock lock(m_lock);
        abandonFree(lock);
        for (Status& status : m_status) {
            if (status == Deferred) {
                status = Abandoned;
                m_isCutShort = true;
            }
        }
        m_settled.wait(lock, [&] { return m_running == 0; });
    }
    /// None of the children that no thread has taken, or that were handed back, is updated any more; those deferred
    /// are, by the jobs that wait.
    void abandonFree() const noexcept
    {
        const std::lock_guard lock(m_lock);
        abandonFree(lock);
    }
    /// What each child warned of as it was last updated, by its order, whichever thread updated it.
    const std::shared_ptr<PvGsLevelWarnings>& warnings() const { return m_warnings; }
    /// On the spreading thread, once every child is settled: what the children warned of, in their order, each after
    /// what it warned of in the level that `left` kept, where the same children were spread before and the thread
    /// left them to the others.
    void giveOnWarnings(PvGsLevelWarnings* left = nullptr) const
    {
        const bool isAlongside = left && left->size() == m_warnings->size();
        if (left && !isAlongside) {
            for (PvHeldWarnings& held : *left)
                held.giveOn();
        }
        for (std::size_t order = 0; order < m_warnings->size(); ++order) {
            if (isAlongside)
                (*left)[order].giveOn();
            (*m_warnings)[order].giveOn();
        }
    }
    /// Whether a child was left out, or stopped by an abort. Once settled.
    bool isCutShort() const
    {
        const std::lock_guard lock(m_lock);
        return m_isCutShort;
    }

private:
    /// A child that another thread handed back is deferred once a job waits to update it again.
    enum Status : std::uint8_t { Free, Claimed, Updated, HandedBack, Deferred, Abandoned };

    bool claim(std::size_t order, Status from) const
    {
        const std::lock_guard lock(m_lock);
        if (m_status[order] != from)
            return false;
        m_status[order] = Claimed;
        ++m_running;
        return true;
    }
    void update(std::size_t order, PvGsThreadUpdateContext& thread) const
    {
        Status settled = Updated;
        const PvScopeExit done([&] { settle(order, settled); });
        // Only the thread that claimed the child touches what it warns of, from the start of its update.
        PvHeldWarnings& warnings = (*m_warnings)[order];
        warnings.clear();
        {
            const PvHeldWarnings::Scope held(warnings);
            m_nodes[order]->update(thread);
        }
        const PvGsBaseVectorizer& vectorizer = thread.vectorizer();
        if (vectorizer.regenAbort()) {
            const bool isHandedBack = vectorizer.isDeferred() && vectorizer.threadIndex() >= 0 &&
                                      static_cast<std::size_t>(vectorizer.threadIndex()) != m_owner;
            settled = isHandedBack ? HandedBack : Abandoned;
            // What it warned of on the way is told by the update that takes it up again, if any.
            warnings.clear();
        }
    }
    template <class Lock>
    void abandonFree(const Lock& /*locked*/) const noexcept
    {
        for (Status& status : m_status) {
            if (status == Free || status == HandedBack) {
                status = Abandoned;
                m_isCutShort = true;
            }
        }
    }
    /// Whether a child is being updated elsewhere, or waits to be.
    bool isWaitedFor() const
    {
        const std::lock_guard lock(m_lock);
        return m_running != 0 || std::find(m_status.begin(), m_status.end(), Deferred) != m_status.end();
    }
    void waitForOthers() const
    {
        std::unique_lock lock(m_lock);
        m_settled.wait(lock, [&] { return m_running == 0; });
    }
    void settle(std::size_t order, Status status) const noexcept
    {
        const std::lock_guard lock(m_lock);
        m_status[order] = status;
        m_isCutShort = m_isCutShort || status == Abandoned;
        if (--m_running == 0)
            m_settled.notify_all();
    }

    const std::vector<PvGsEntityNode*> m_nodes;
    const std::size_t m_owner;
    std::vector<bool> m_isKeptHere;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_settled;
    mutable std::vector<Status> m_status;
    mutable std::size_t m_running = 0;
    mutable bool m_isCutShort = false;
    /// Shared with the regeneration once the spreading thread leaves the level: it gives them on at its end.
    const std::shared_ptr<PvGsLevelWarnings> m_warnings;
};

} // namespace

bool PvGsReferenceImpl::updateNodes(PvGsThreadUpdateContext& context, const std::vector<PvGsEntityNode*>& nodes)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    PvGsMtContext* const threads = context.context().mtContext();
    const auto isShared = [](const PvGsEntityNode* node) {
        return !node->flags().has(PvGsNodeFlag::ViewportDependent);
    };
    // The children's first node stands for them, as the same children are spread again.
    const void* const spreader = nodes.empty() ? nullptr : nodes.front();
    const bool spreads = threads && context.isRecording() && vectorizer.threadIndex() >= 0 &&
                         std::count_if(nodes.begin(), nodes.end(), isShared) > 1;
    if (!spreads) {
        for (PvGsEntityNode* node : nodes) {
            node->update(context);
            if (vectorizer.regenAbort())
                return false;
        }
        // A level of these children that a thread left before is told of where it stands.
        if (const std::shared_ptr<PvGsLevelWarnings> left =
                threads ? threads->takeLeftLevelWarnings(spreader) : nullptr) {
            for (PvHeldWarnings& held : *left)
                held.giveOn();
        }
        return true;
    }
    // The level stands as this thread does now, for the threads that take its children.
    const PvSmartPtr<PvGsUpdateState> outer(&context.current());
    const auto level = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(context));
    context.captureState(*level);
    level->setNestedOrigin(std::make_unique<PvGsNestedOrigin>(vectorizer.nestedOrigin()));
    auto owned = std::make_unique<const SpreadEntities>(nodes, static_cast<std::size_t>(vectorizer.threadIndex()));
    const SpreadEntities& children = *owned;
    level->setNestedChildren(std::move(owned));
    context.setCurrent(*level, true);
    bool isLeft = false;
    try {
        const PvScopeExit back([&] { context.setCurrent(*outer, true); });
        const PvScopeExit settled([&] {
            if (isLeft)
                children.abandonFree();
            else
                children.settleAll();
        });
        threads->queueNodes(context, children, 0, -1);
        threads->runStateJobs(context);
        isLeft = children.finishOn(context,
                                   [&] { return threads->leaveLevel(context, *level, children.warnings(), spreader); });
    } catch (...) {
        // The children are settled: what they warned of before the failure is told with it.
        try {
            children.giveOnWarnings(threads->takeLeftLevelWarnings(spreader).get());
        } catch (...) {
            // The failure is the one to tell of.
        }
        throw;
    }
    // A level left to the other threads is told of where the child that spread it spreads it again, as it is updated
    // again and takes up what the level's children recorded: what they warned of then goes before what they warn of
    // now, and before what the child warns of after them. Should it not be updated again, it is told as the
    // regeneration ends, after that child.
    if (!isLeft)
        children.giveOnWarnings(threads->takeLeftLevelWarnings(spreader).get());
    return !children.isCutShort() && !vectorizer.regenAbort();
}

PvGsReferenceImpl::PvGsReferenceImpl(PvGsBaseModel& model) : m_model(model) {}

PvGsReferenceImpl::~PvGsReferenceImpl() = default;

PvGsNestedUpdateResult PvGsReferenceImpl::resultOf(const PvGsBaseVectorizer& vectorizer, const PvGsEntityNode& node)
{
    PvGsNestedUpdateResult result;
    const PvGsEntityMetafile* const recording =
        node.keptFor(vectorizer.view().localViewportId(vectorizer.currentModel()));
    if (!recording)
        return result;
    const PvGeMatrix3d& worldToEye = vectorizer.view().viewingMatrix();
    // The box as measured in the eye, unless the view has moved since.
    const bool isSameEye = pvGsIsSameEyeSpace(recording->worldToEye, worldToEye, vectorizer.view().fieldSize());
    if (isSameEye) {
        result.eyeExtents = recording->eyeExtents;
    } else if (recording->extents.isValidExtents()) {
        result.eyeExtents = recording->extents;
        result.eyeExtents.transformBy(worldToEye);
    }
    // The parts lie in the recording's eye, the box in the space that its primitives arrived in.
    const PvGeMatrix3d partsToBox = isSameEye
                                        ? vectorizer.modelTransform()
                                        : vectorizer.modelTransform() * worldToEye * recording->worldToEye.inverse();
    for (PvGeExtents3d part : recording->eyeParts) {
        part.transformBy(partsToBox);
        result.eyeParts.add(part);
    }
    if (recording->eyeParts.empty())
        result.eyeParts.add(result.eyeExtents);
    result.worldExtents = recording->extents;
    result.worldParts.add(recording->extents);
    result.maxLineweight = recording->maxLineweight;
    result.dependencies = recording->awareFlags;
    return result;
}

bool PvGsReferenceImpl::mayPrune(const PvGsEntityNode& node, std::int32_t localId, bool isLastViewport)
{
    static constexpr PvGiViewDependencies kFollowsNoView{PvGiViewDependency::RegenType, PvGiViewDependency::RenderMode};
    const PvGsEntityMetafile* const recording = node.recordingFor(localId);
    if (!recording || node.isLight() || !node.isEmpty() || recording->awareFlags.has(PvGiViewDependency::Extents))
        return false;
    return isLastViewport || recording->awareFlags.without(kFollowsNoView).none();
}

PvGsNestedUpdateResult PvGsReferenceImpl::rebuild(PvGsThreadUpdateContext& context, const PvGiDrawable& block)
{
    m_needsRebuild = false;
    m_hasLeftOutABlockAround = false;
    m_hasRemovedEntities = false;
    m_removedDependencies = {};
    // On several threads, the block's entities are linked as it draws and updated once it has drawn.
    const bool defersUpdates = context.context().mtContext() != nullptr;
    WorldDrawRegenUpdate regeneration(context, m_model, *this, defersUpdates);
    block.worldDraw(regeneration);
    if (defersUpdates)
        regeneration.takeUpDeferred(updateNodes(context, regeneration.deferred()));
    m_isIndexStale = true;
    PvGsNestedUpdateResult result = regeneration.result();
    if (result.isComplete)
        m_notTakenUp.clear();
    if (!result.isComplete || context.vectorizer().regenAbort()) {
        result.isComplete = false;
        // The block stopped drawing part of the way: the list is drawn again at the next update, the nodes that it did
        // not reach kept behind the ones it did.
        m_needsRebuild = true;
        return result;
    }
    regeneration.finish();
    if (!regeneration.hasRemoved())
        return result;
    m_removedDependencies = regeneration.removedDependencies();
    if (context.context().isLastViewport())
        m_needsRebuild = true;
    else
        m_hasRemovedEntities = true;
    return result;
}

PvGsNestedUpdateResult PvGsReferenceImpl::update(PvGsThreadUpdateContext& context, const PvGiDrawable& block)
{
    m_drawnUnder = context.vectorizer().currentModelToWorld();
    const bool isLastViewport = context.context().isLastViewport();
    PvGsNestedUpdateResult result;
    if (m_entities.empty() || m_needsRebuild) {
        result = rebuild(context, block);
    } else {
        result = updateEntities(context, isLastViewport);
        result.dependencies |= m_removedDependencies;
        if (result.isComplete)
            afterCompleteUpdate(isLastViewport);
    }
    // What it left out was left out for the way down to it: the recordings around it, however deep, serve only where
    // they were made, so that no shared recording of a block that holds itself plays it inside itself elsewhere.
    if (m_hasLeftOutABlockAround)
        result.dependencies |= kDrawnForTheWayDown;
    return result;
}

PvGsNestedUpdateResult PvGsReferenceImpl::updateEntities(PvGsThreadUpdateContext& context, bool prune)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    const std::int32_t localId = vectorizer.view().localViewportId(vectorizer.currentModel());
    PvGsNestedUpdateResult result;
    m_isIndexStale = true;
    // On several threads, the nodes are updated first, and then taken up in order as they would be one by one.
    const bool isUpdatedAhead = context.context().mtContext() != nullptr;
    if (isUpdatedAhead) {
        std::vector<PvGsEntityNode*> nodes;
        nodes.reserve(m_entities.size());
        for (const std::unique_ptr<PvGsEntityNode>& node : m_entities)
            nodes.push_back(node.get());
        if (!updateNodes(context, nodes)) {
            result.isComplete = false;
            return result;
        }
    }
    for (auto node = m_entities.begin(); node != m_entities.end();) {
        if (!isUpdatedAhead)
            (*node)->update(context);
        if (vectorizer.regenAbort()) {
            result.isComplete = false;
            break;
        }
        result.add(resultOf(vectorizer, **node));
        if (prune && mayPrune(**node, localId, true)) {
            m_removedDependencies |= result.dependencies;
            m_hasRemovedEntities = true;
            node = m_entities.erase(node);
            continue;
        }
        ++node;
    }
    return result;
}

void PvGsReferenceImpl::afterCompleteUpdate(bool isLastViewport)
{
    if (!isLastViewport || !std::exchange(m_hasRemovedEntities, false))
        return;
    m_needsRebuild = true;
    m_removedDependencies = {};
}

void PvGsReferenceImpl::refreshIndex()
{
    if (!std::exchange(m_isIndexStale, false))
        return;
    if (m_entities.size() < kIndexedEntities) {
        m_index.reset();
        return;
    }
    std::vector<PvGsEntityNode*> nodes;
    nodes.reserve(m_entities.size());
    for (const std::unique_ptr<PvGsEntityNode>& node : m_entities)
        nodes.push_back(node.get());
    if (!m_index)
        m_index = std::make_unique<PvGsChildIndex>();
    m_index->reset(nodes);
}

PvGeMatrix3d PvGsReferenceImpl::contentFromWorld(const PvGsBaseVectorizer& vectorizer)
{
    // The entities' eye space is moved to the view's by the transforms pushed for playback.
    return (vectorizer.outputTransform() * vectorizer.playbackWorldToEye()).inverse() *
           vectorizer.view().viewingMatrix();
}

/// With an index and the volume of the container's display, only the entities that may be in view, in drawing order.
void PvGsReferenceImpl::display(PvGsDisplayContext& context)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    refreshIndex();
    if (!m_index || !context.queryShape()) {
        for (const std::unique_ptr<PvGsEntityNode>& node : m_entities) {
            if (vectorizer.regenAbort())
                return;
            node->display(context);
        }
        return;
    }
    std::optional<PvGsCullingVolume> held;
    const PvGsCullingVolume& inContent =
        *pvGsTransformQueryShape(context.queryShape(), held, contentFromWorld(vectorizer));
    for (const std::size_t order : m_index->meeting(inContent)) {
        if (vectorizer.regenAbort())
            return;
        if (!m_entities[order]->liesOutside(inContent, vectorizer.view()))
            m_entities[order]->display(context);
    }
}

bool PvGsReferenceImpl::invalidate(PvGsView* view, PvGiViewDependencies mask)
{
    for (const std::unique_ptr<PvGsEntityNode>& node : m_entities) {
        if (view)
            node->invalidate(*view, mask);
        else
            node->invalidateAll();
    }
    return true;
}

bool PvGsReferenceImpl::destroyNodes()
{
    m_notTakenUp.clear();
    m_index.reset();
    m_isIndexStale = true;
    m_entities.clear();
    m_needsRebuild = false;
    return true;
}

bool PvGsReferenceImpl::releaseContent()
{
    return destroyNodes();
}

const PvGsEntityNode* PvGsReferenceImpl::firstEntity() const
{
    return m_entities.empty() ? nullptr : m_entities.front().get();
}

void PvGsReferenceImpl::forgetRecordingsUsing(const PvGsNode& node)
{
    for (const std::unique_ptr<PvGsEntityNode>& entity : m_entities)
        entity->forgetRecordingsUsing(node);
}

void PvGsReferenceImpl::playback(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType)
{
    for (const std::unique_ptr<PvGsEntityNode>& node : m_entities)
        node->playAs(vectorizer, playType);
}

bool PvGsReferenceImpl::needsRegeneration(const PvGsView& view) const
{
    return std::any_of(m_entities.begin(), m_entities.end(), [&](const std::unique_ptr<PvGsEntityNode>& node) {
        const std::optional<std::int32_t> localId = node->model().localIds().localId(&view);
        return !localId || !node->keptFor(*localId);
    });
}

bool PvGsReferenceImpl::hasInvalidLayerTraits(const PvGsView& view) const
{
    return std::any_of(m_entities.begin(), m_entities.end(),
                       [&](const std::unique_ptr<PvGsEntityNode>& node) { return node->hasInvalidLayerTraits(view); });
}

void PvGsReferenceImpl::invalidateForLayerChange(PvGsView& view)
{
    for (const std::unique_ptr<PvGsEntityNode>& node : m_entities)
        node->invalidateForLayerChange(view);
}

/// A light of the block is a node of the list; the lights inside an entity, such as a reference to another block, are
/// those of its recording, made under the same transform.
void PvGsReferenceImpl::collectLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const
{
    for (const std::unique_ptr<PvGsEntityNode>& node : m_entities) {
        if (node->isLight()) {
            if (PvDbStub* const lightId = node->drawableId())
                lights.push_back({lightId, m_drawnUnder});
        } else if (const PvGsEntityMetafile* const recording = node->recordingFor(localId)) {
            lights.insert(lights.end(), recording->lights.begin(), recording->lights.end());
        }
    }
}

std::size_t PvGsReferenceImpl::backupMetafiles()
{
    std::size_t kept = 0;
    for (const std::unique_ptr<PvGsEntityNode>& node : m_entities)
        kept += node->moveCacheToPrevious();
    return kept;
}

void PvGsReferenceImpl::discardBackup()
{
    for (const std::unique_ptr<PvGsEntityNode>& node : m_entities)
        node->releasePreviousCache();
}

void PvGsReferenceImpl::pruneBackup()
{
    for (const std::unique_ptr<PvGsEntityNode>& node : m_entities)
        node->prunePreviousCache();
}

// The shared reference

PvGsSharedReferenceImpl::PvGsSharedReferenceImpl(std::shared_ptr<PvGsSharedRefDefinition> definition,
                                                 const PvGeMatrix3d& placement, const PvGeVector3d& scale)
    : m_definition(std::move(definition)), m_placement(placement), m_scale(scale)
{
    m_definition->addPlayer();
}

PvGsSharedReferenceImpl::~PvGsSharedReferenceImpl()
{
    m_definition->removePlayer();
}

void PvGsSharedReferenceImpl::placeBoxes(const PvGsBaseVectorizer& vectorizer, const PvGeExtents3d& box,
                                         std::span<const PvGeExtents3d> parts, PvGsNestedUpdateResult& result) const
{
    const PvGeMatrix3d toEye = vectorizer.view().viewingMatrix() * m_placement;
    const auto place = [&](const PvGeExtents3d& measured) {
        if (!measured.isValidExtents())
            return;
        PvGeExtents3d world = measured;
        world.transformBy(m_placement);
        result.worldExtents.addExt(world);
        result.worldParts.add(world);
        PvGeExtents3d inEye = measured;
        inEye.transformBy(toEye);
        result.eyeExtents.addExt(inEye);
        result.eyeParts.add(inEye);
    };
    for (const PvGeExtents3d& part : parts)
        place(part);
    if (parts.empty())
        place(box);
}

namespace {

using Fact = PvGiViewDependency;

/// What a recording of these facts laid out for the place where it lay: the field that an endless line or an image was
/// cut to, what it was seen from, the transform that it asked for itself.
constexpr PvGiViewDependencies kFollowsThePlace{Fact::ModelTransform, Fact::CameraPosition, Fact::CameraTarget,
                                                Fact::Extents, Fact::Perspective};

bool keepsAxis(const PvGeMatrix3d& placement, const PvGeVector3d& axis)
{
    return (placement * axis).isEqualTo(axis);
}

/// What followed the view's direction, or its up, holds under a placement that turns neither, such as one that turns
/// or mirrors a plan in a view from above. What followed both followed the eye's axes, which they set: as the ring of
/// a circle, which starts on the eye's x axis, it holds only under a placement that keeps that axis too, and so
/// neither turns nor mirrors.
bool keepsTheViewsAxes(const PvGeMatrix3d& placement, const PvGsView& view, PvGiViewDependencies followed)
{
    const PvGeMatrix3d& eyeToWorld = view.eyeToWorldMatrix();
    const bool followsTheEyesAxes = followed.hasAll({Fact::ViewDirection, Fact::CameraUpVector});
    return (!followed.has(Fact::ViewDirection) || keepsAxis(placement, eyeToWorld.getCsZAxis())) &&
           (!followed.has(Fact::CameraUpVector) || keepsAxis(placement, eyeToWorld.getCsYAxis())) &&
           (!followsTheEyesAxes || keepsAxis(placement, eyeToWorld.getCsXAxis()));
}

} // namespace

PvGsNestedUpdateResult PvGsSharedReferenceImpl::update(PvGsThreadUpdateContext& context, const PvGiDrawable& block)
{
    using Outcome = PvGsSharedRefDefinition::Coordination::Outcome;
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    PvGsNestedUpdateResult result;
    const std::int32_t localId = vectorizer.view().localViewportId(vectorizer.currentModel());
    const bool onThreads = context.context().mtContext() != nullptr;
    PvGsSharedRefDefinition::Recorded recorded;
    if (onThreads) {
        const PvGsSharedRefDefinition::Coordination seen =
            m_definition->coordinate(context, PvGsSharedRefDefinition::Access::Reader);
        if (seen.outcome != Outcome::Free) {
            // Refused, the reference records its own copy at once; busy, its child is updated again later.
            result.isComplete = false;
            result.isRefused = seen.outcome == Outcome::Refused;
            return result;
        }
        recorded = seen.recorded;
    } else {
        recorded = m_definition->recorded(localId);
    }
    if (!recorded.isValid || recorded.followsExtents) {
        // The block's graphics lie at the world's origin in the world's axes, scaled: each reference places them.
        vectorizer.pushModelTransform(vectorizer.currentModelToWorld().inverse() *
                                      PvGeMatrix3d::scaling(PvGeScale3d(m_scale.x, m_scale.y, m_scale.z)));
        const PvScopeExit placed([&] { vectorizer.popModelTransform(); });
        const PvGsNestedUpdateResult made =
            onThreads ? recordOnThreads(context, block) : m_definition->update(context, block);
        if (!made.isComplete) {
            // A child that waits for another thread's recording keeps the definition, and so does a refused one.
            m_isIncomplete = !vectorizer.isDeferred() && !made.isRefused;
            result.isComplete = false;
            result.isRefused = made.isRefused;
            return result;
        }
        recorded = m_definition->recorded(localId);
    }
    m_isUnusable = recorded.dependencies.has(kFollowsThePlace);
    if (m_isUnusable || !keepsTheViewsAxes(m_placement, vectorizer.view(), recorded.dependencies)) {
        // The reference records its own copy; one that only turns the view's axes leaves the definition to others.
        result.isComplete = false;
        result.isRefused = true;
        return result;
    }
    placeBoxes(vectorizer, recorded.extents, recorded.parts, result);
    result.maxLineweight = recorded.maxLineweight;
    result.dependencies = recorded.dependencies;
    return result;
}

PvGsNestedUpdateResult PvGsSharedReferenceImpl::recordOnThreads(PvGsThreadUpdateContext& context,
                                                                const PvGiDrawable& block)
{
    const PvSmartPtr<PvGsUpdateState> outer(&context.current());
    const PvSmartPtr<PvGsUpdateState> own = PvSmartPtr<PvGsUpdateState>::adopt(new PvGsUpdateState(context, this));
    context.setCurrent(*own, false);
    const PvScopeExit back([&] { context.setCurrent(*outer, false); });
    PvGsNestedUpdateResult made = m_definition->update(context, block);
    if (!made.isComplete && !made.isRefused && !context.vectorizer().isDeferred())
        own->sharedLink()->markAborted();
    return made;
}

void PvGsSharedReferenceImpl::display(PvGsDisplayContext& context)
{
    displayPlaced(context, m_placement);
}

void PvGsSharedReferenceImpl::displayPlaced(PvGsDisplayContext& context, const PvGeMatrix3d& placement)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    const PvGsBaseVectorizer::PlaybackPlacement placed(vectorizer, vectorizer.playbackWorldToEye() * placement);
    m_definition->display(context);
}

bool PvGsSharedReferenceImpl::invalidate(PvGsView* view, PvGiViewDependencies mask)
{
    if (!view)
        return false;
    const PvGsBaseModel& model = m_definition->model();
    const std::optional<std::int32_t> localId = model.localIds().localId(view);
    const PvGsAwareFlagsArray& validity = m_definition->validity();
    return !localId || validity.isViewUnset(*localId) || !validity.awareFlags(*localId).has(mask);
}

bool PvGsSharedReferenceImpl::destroyNodes()
{
    return false;
}

bool PvGsSharedReferenceImpl::releaseContent()
{
    return false;
}

const PvGsEntityNode* PvGsSharedReferenceImpl::firstEntity() const
{
    return m_definition->firstEntity();
}

void PvGsSharedReferenceImpl::forgetRecordingsUsing(const PvGsNode& node)
{
    m_definition->forgetRecordingsUsing(node);
}

void PvGsSharedReferenceImpl::playback(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType)
{
    const PvGsBaseVectorizer::PlaybackPlacement placed(vectorizer, vectorizer.playbackWorldToEye() * m_placement);
    m_definition->playback(vectorizer, playType);
}

bool PvGsSharedReferenceImpl::needsRegeneration(const PvGsView& view) const
{
    return m_definition->needsRegeneration(view);
}

bool PvGsSharedReferenceImpl::hasInvalidLayerTraits(const PvGsView& view) const
{
    return m_definition->hasInvalidLayerTraits(view);
}

void PvGsSharedReferenceImpl::invalidateForLayerChange(PvGsView& view)
{
    m_definition->invalidateForLayerChange(view);
}

void PvGsSharedReferenceImpl::collectLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const
{
    const std::size_t first = lights.size();
    m_definition->collectLights(localId, lights);
    for (std::size_t index = first; index < lights.size(); ++index)
        lights[index].blockTransform = m_placement * lights[index].blockTransform;
}

std::size_t PvGsSharedReferenceImpl::backupMetafiles()
{
    return m_definition->backupMetafiles();
}

void PvGsSharedReferenceImpl::discardBackup()
{
    m_definition->discardBackup();
}

void PvGsSharedReferenceImpl::pruneBackup() {}

// The shared definition

PvGsSharedRefDefinition::PvGsSharedRefDefinition(PvGsBaseModel& model) : m_model(model), m_content(model) {}

PvGsNestedUpdateResult PvGsSharedRefDefinition::update(PvGsThreadUpdateContext& context, const PvGiDrawable& block)
{
    using Outcome = Coordination::Outcome;
    PvGsMtContext* const threads = context.context().mtContext();
    if (!threads) {
        const std::int32_t localId = context.vectorizer().view().localViewportId(context.vectorizer().currentModel());
        return recorded(localId).isValid ? PvGsNestedUpdateResult() : record(context, block);
    }
    const Coordination seen = coordinate(context, Access::Owner);
    if (seen.outcome != Outcome::Free) {
        PvGsNestedUpdateResult waiting;
        waiting.isComplete = false;
        waiting.isRefused = seen.outcome == Outcome::Refused;
        return waiting;
    }
    if (!seen.isClaimed)
        return {};
    PvGsNestedUpdateResult made;
    try {
        made = record(context, block);
    } catch (...) {
        endRegeneration(*threads);
        throw;
    }
    endRegenerationAfter(context, *threads);
    return made;
}

/// A recording that the owner left, as it left a level inside it to the threads that update its children, ends when
/// that level has finished: until then, every thread that meets the definition waits for it, the owner too.
void PvGsSharedRefDefinition::endRegenerationAfter(PvGsThreadUpdateContext& context, PvGsMtContext& threads)
{
    PvGsUpdateState* const left = threads.levelLeft(context);
    const auto liesInRecording = [&] {
        const PvMutexAuxLock lock(m_lock);
        for (const PvGsUpdateState* state = left; state; state = state->parent()) {
            if (state == m_regenerating.get())
                return state != left;
        }
        return false;
    };
    if (!left || !liesInRecording()) {
        endRegeneration(threads);
        return;
    }
    {
        const PvMutexAuxLock lock(m_lock);
        m_isLeft = true;
    }
    left->addCallback([definition = shared_from_this()](PvGsUpdateState& finished) {
        if (PvGsMtContext* const running = finished.context().mtContext())
            definition->endRegeneration(*running);
        else
            definition->endRegeneration();
    });
}

PvGsNestedUpdateResult PvGsSharedRefDefinition::record(PvGsThreadUpdateContext& context, const PvGiDrawable& block)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    const std::int32_t localId = vectorizer.view().localViewportId(vectorizer.currentModel());
    // Recordings nest as blocks do, and blocks may hold each other: one thread records the first block and, inside it,
    // the second, while another thread came to them the other way round. No order of these locks fits every drawing,
    // so none is waited for. Under coordination only the owner of the claim records, and a claim is taken without
    // waiting, by one thread at a time, and held until its recording has ended: the lock is always free to its owner.
    // Where no coordination runs, a thread that finds it held by one that records the block for another view does
    // without the definition, and the reference draws its own copy.
    const PvMutexAuxTryLock recording(m_recordLock);
    if (!recording.isHeld()) {
        PvGsNestedUpdateResult refused;
        refused.isComplete = false;
        refused.isRefused = true;
        return refused;
    }
    PvGsNestedUpdateResult result = m_content.update(context, block);
    if (vectorizer.regenAbort())
        result.isComplete = false;
    if (!result.isComplete)
        return result;
    PvGeExtents3d extents = result.worldExtents;
    if (!extents.isValidExtents() && result.eyeExtents.isValidExtents()) {
        extents = result.eyeExtents;
        extents.transformBy(vectorizer.view().eyeToWorldMatrix());
    }
    const PvMutexAuxLock lock(m_lock);
    m_extents = extents;
    m_parts = result.worldParts.boxes();
    m_maxLineweight = result.maxLineweight;
    m_validity.setAwareFlags(localId, result.dependencies);
    m_validity.setValid(true, localId);
    return result;
}

PvGsSharedRefDefinition::Recorded PvGsSharedRefDefinition::recorded(std::int32_t localId) const
{
    const PvMutexAuxLock lock(m_lock);
    return recordedUnlocked(localId);
}

PvGsSharedRefDefinition::Recorded PvGsSharedRefDefinition::recordedUnlocked(std::int32_t localId) const
{
    return {.isValid = m_validity.isValid(localId),
            .followsExtents = m_validity.isExtentsDependent(localId),
            .extents = m_extents,
            .parts = m_parts,
            .maxLineweight = m_maxLineweight,
            .dependencies = m_validity.awareFlags(localId)};
}

PvGsSharedRefDefinition::Coordination PvGsSharedRefDefinition::coordinate(PvGsThreadUpdateContext& thread,
                                                                          Access access)
{
    using Outcome = Coordination::Outcome;
    PvGsMtContext* const threads = thread.context().mtContext();
    PvGsBaseVectorizer& vectorizer = thread.vectorizer();
    const std::int32_t localId = vectorizer.view().localViewportId(vectorizer.currentModel());
    const PvThreadId self = PvThreadsCounter::currentThreadId();
    Coordination answer;
    const PvMutexAuxLock lock(m_lock);
    if (isRegenerating()) {
        // Met again inside its own recording, or by another regeneration, it cannot be waited for.
        const bool waits = (m_owner != self || m_isLeft) && threads &&
                           &m_regenerating->context() == &thread.context() && waitForOwner(thread, *threads);
        answer.outcome = waits ? Outcome::Busy : Outcome::Refused;
        return answer;
    }
    answer.recorded = recordedUnlocked(localId);
    if (access == Access::Reader || answer.recorded.isValid || !threads)
        return answer;
    PvGsSharedRefLink* const link = thread.current().sharedLink();
    if (link && !link->claim(self)) {
        // Inside the recordings of another thread: the child goes back to it, or does without the definition. It
        // cannot wait: what holds the reference is a recording around the child's own level, which waits for the child.
        answer.outcome = threads->handBackRunningChild(thread) ? Outcome::Busy : Outcome::Refused;
        return answer;
    }
    m_status.fetch_or(std::uint32_t(PvGsSharedDefinitionStatus::Regenerating), std::memory_order_acq_rel);
    m_owner = self;
    m_claimedLink = link;
    m_regenerating = &thread.current();
    m_recordingOrder = threads->nextRecordingOrder();
    m_regenerating->markRecording(m_recordingOrder);
    m_waiters = pvCreate<PvGsMtQueue>();
    threads->addQueue(m_waiters);
    answer.isClaimed = true;
    return answer;
}

bool PvGsSharedRefDefinition::waitForOwner(PvGsThreadUpdateContext& thread, PvGsMtContext& threads)
{
    if (!threads.deferRunningChild(thread, *this, m_recordingOrder))
        return false;
    if (m_waiters && m_waiters->isChanged())
        threads.runQueue(thread, *m_waiters);
    return true;
}

bool PvGsSharedRefDefinition::addPendingItem(PvSmartPtr<PvGsMtQueueItem> item, const PvGsUpdateContext& context,
                                             std::optional<std::uint64_t> recordingOrder)
{
    const PvMutexAuxLock lock(m_lock);
    if (!m_regenerating || &m_regenerating->context() != &context ||
        (recordingOrder && *recordingOrder != m_recordingOrder))
        return false;
    m_regenerating->addPendingItem(std::move(item));
    return true;
}

PvSmartPtr<PvGsMtQueue> PvGsSharedRefDefinition::waitersQueue() const
{
    const PvMutexAuxLock lock(m_lock);
    return m_waiters;
}

void PvGsSharedRefDefinition::endRegeneration(PvGsMtContext& threads)
{
    const PvMutexAuxLock lock(m_lock);
    if (m_waiters)
        threads.removeQueue(*m_waiters);
    endRegenerationLocked();
}

void PvGsSharedRefDefinition::endRegeneration()
{
    const PvMutexAuxLock lock(m_lock);
    endRegenerationLocked();
}

void PvGsSharedRefDefinition::endRegenerationLocked()
{
    m_isLeft = false;
    m_waiters.reset();
    if (m_claimedLink)
        m_claimedLink->release(m_owner);
    m_claimedLink = nullptr;
    m_regenerating.reset();
    m_owner = 0;
    m_status.fetch_and(~std::uint32_t(PvGsSharedDefinitionStatus::Regenerating), std::memory_order_acq_rel);
}

void PvGsSharedRefDefinition::display(PvGsDisplayContext& context)
{
    m_content.display(context);
}

bool PvGsSharedRefDefinition::invalidate(PvGsView* view, PvGiViewDependencies mask)
{
    m_content.invalidate(view, mask);
    if (!view)
        m_validity.clearAwareFlags();
    else if (const std::optional<std::int32_t> localId = m_model.localIds().localId(view))
        m_validity.setValid(false, *localId);
    return true;
}

bool PvGsSharedRefDefinition::releaseContent()
{
    m_content.releaseContent();
    m_validity.clearAwareFlags();
    return false;
}

void PvGsSharedRefDefinition::forgetRecordingsUsing(const PvGsNode& node)
{
    m_content.forgetRecordingsUsing(node);
    m_validity.clearAwareFlags();
}

void PvGsSharedRefDefinition::playback(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType)
{
    m_content.playback(vectorizer, playType);
}

bool PvGsSharedRefDefinition::needsRegeneration(const PvGsView& view) const
{
    return m_content.needsRegeneration(view);
}

bool PvGsSharedRefDefinition::hasInvalidLayerTraits(const PvGsView& view) const
{
    return m_content.hasInvalidLayerTraits(view);
}

void PvGsSharedRefDefinition::invalidateForLayerChange(PvGsView& view)
{
    m_content.invalidateForLayerChange(view);
}

void PvGsSharedRefDefinition::collectLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const
{
    m_content.collectLights(localId, lights);
}

/// Once for all the references that share the definition; it then holds for no view until recorded again.
std::size_t PvGsSharedRefDefinition::backupMetafiles()
{
    if (std::exchange(m_hasBackup, true))
        return 0;
    m_validity.clearAwareFlags();
    return m_content.backupMetafiles();
}

void PvGsSharedRefDefinition::discardBackup()
{
    if (std::exchange(m_hasBackup, false))
        m_content.discardBackup();
}

void PvGsSharedRefDefinition::pruneBackup()
{
    if (m_hasBackup)
        m_content.pruneBackup();
}
