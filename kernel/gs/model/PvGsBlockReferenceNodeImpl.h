/// What holds the graphics of the block that a reference draws: the reference's own copy of the block's entity
/// nodes, or a link to a definition that every reference with the same traits and scale shares.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/conveyor/PvGiPartBoxes.h"
#include "kernel/gs/model/PvGsEntityMetafile.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvLineWeight.h"

#include "kernel/gs/model/PvGsAwareFlagsArray.h"
#include "kernel/gs/model/PvGsMtQueue.h"
#include "kernel/runtime/threads/PvMutexAux.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

class PvGiDrawable;
class PvGsBaseModel;
class PvGsBaseVectorizer;
class PvGsChildIndex;
class PvGsDisplayContext;
class PvGsEntityNode;
class PvGsMtContext;
class PvGsNode;
class PvGsThreadUpdateContext;
class PvGsUpdateContext;
class PvGsView;
enum class PvGsPlayType;
struct PvGsNestedLight;

/// A reference's transform as a placement, which keeps lengths, and a scale along each axis of the block.
struct PvGsBlockPlacement {
    PvGeMatrix3d placement;
    PvGeVector3d scale;
};

/// None when an axis is too short to tell its direction, or two axes lie further from a right angle, either way, than
/// the point tolerance. A block turned inside a reference that scales it unevenly is skewed, which no placement is: the
/// ellipses of its circles, cut in the block's axes and then skewed, would not be those cut where they are drawn.
std::optional<PvGsBlockPlacement> pvGsSplitBlockTransform(const PvGeMatrix3d& transform);

/// What an update of nested graphics leaves for the node that holds them.
struct PvGsNestedUpdateResult {
    /// In the eye space of the recording being made, as the view's world-to-eye matrix gives it.
    PvGeExtents3d eyeExtents;
    /// In the world, each measured box placed there on its own.
    PvGeExtents3d worldExtents;
    /// The boxes of the parts of the graphics, in the space of `eyeExtents` and of `worldExtents`, each of what lies
    /// close together: a box of both the graphics of a small solid and those of a line far off would give the solid's
    /// depth, where a view shows it, that of the line (PvGsNode::depthAcross), and the nested graphics placed by a
    /// turn, a box of the box, one ever larger at each turn.
    PvGiPartBoxes eyeParts{kPvGsDepthParts};
    PvGiPartBoxes worldParts{kPvGsDepthParts};
    PvLineWeight maxLineweight = PvLineWeight::W000;
    PvGiViewDependencies dependencies;
    /// False when the regeneration was abandoned: the holder stays invalid for the view.
    bool isComplete = true;
    /// Not complete, since a shared definition could not serve the reference now, while it serves others: the
    /// reference records its own copy instead.
    bool isRefused = false;

    void add(const PvGsNestedUpdateResult& other);
};

class PvGsBlockReferenceNodeImpl
{
public:
    virtual ~PvGsBlockReferenceNodeImpl() = default;

    /// Brings the graphics up to date for the vectorizer's view, while `block` is drawn there.
    virtual PvGsNestedUpdateResult update(PvGsThreadUpdateContext& context, const PvGiDrawable& block) = 0;
    /// Plays what was recorded, where the vectorizer's playback puts it.
    virtual void display(PvGsDisplayContext& context) = 0;
    /// Drops what depends on the facts, in the view or, without one, in every view. False when the holder is to
    /// drop the implementation.
    virtual bool invalidate(PvGsView* view, PvGiViewDependencies mask) = 0;
    /// True when the implementation stays usable after its nodes went.
    virtual bool destroyNodes() = 0;
    /// False when it cannot be emptied and is to be dropped instead.
    virtual bool releaseContent() = 0;
    virtual const PvGsEntityNode* firstEntity() const = 0;
    /// Drops the recordings that play the node, such as a material node about to go.
    virtual void forgetRecordingsUsing(const PvGsNode& node) = 0;
    virtual bool isSharedReference() const { return false; }
    virtual bool isSharedDefinition() const { return false; }
    bool hasEntities() const { return firstEntity() != nullptr; }

    /// Plays what was recorded for the view for another purpose than display, such as to be measured.
    virtual void playback(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType) = 0;
    /// Whether some entity keeps nothing for the view.
    virtual bool needsRegeneration(const PvGsView& view) const = 0;
    /// Whether some entity plays a layer that has no valid traits for the view.
    virtual bool hasInvalidLayerTraits(const PvGsView& view) const = 0;
    /// Each entity drops what it recorded for the view with a layer whose traits are not valid.
    virtual void invalidateForLayerChange(PvGsView& view) = 0;
    /// The lights that the block holds, and those inside the blocks that it holds, placed where the reference's
    /// recording for the view's number puts them.
    virtual void collectLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const = 0;

    // The metafiles of the regeneration before a switch of layouts, as the entity nodes keep them.
    /// Answers how many the entities keep.
    virtual std::size_t backupMetafiles() = 0;
    virtual void discardBackup() = 0;
    virtual void pruneBackup() = 0;
};

/// The block's entity nodes, drawn under the transform of the reference (an own copy) or under the scale of a
/// shared definition. Recorded in the block's drawing order; an unchanged block keeps every node in its place.
class PvGsReferenceImpl final : public PvGsBlockReferenceNodeImpl
{
public:
    explicit PvGsReferenceImpl(PvGsBaseModel& model);
    ~PvGsReferenceImpl() override;

    /// The list is made from the block when it is empty or was marked for rebuilding, else each node is updated.
    PvGsNestedUpdateResult update(PvGsThreadUpdateContext& context, const PvGiDrawable& block) override;
    void display(PvGsDisplayContext& context) override;
    bool invalidate(PvGsView* view, PvGiViewDependencies mask) override;
    bool destroyNodes() override;
    bool releaseContent() override;
    const PvGsEntityNode* firstEntity() const override;
    void forgetRecordingsUsing(const PvGsNode& node) override;
    void playback(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType) override;
    bool needsRegeneration(const PvGsView& view) const override;
    bool hasInvalidLayerTraits(const PvGsView& view) const override;
    void invalidateForLayerChange(PvGsView& view) override;
    void collectLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const override;
    std::size_t backupMetafiles() override;
    void discardBackup() override;
    void pruneBackup() override;

    /// The list is made anew from the block at the next update.
    void markForRebuild() { m_needsRebuild = true; }
    std::size_t entityCount() const { return m_entities.size(); }
    /// Whether the list has a spatial index, as it has from 60 entities on, once displayed.
    bool hasIndex() const { return m_index != nullptr; }
    PvGsEntityNode& entity(std::size_t order) const { return *m_entities[order]; }

    /// What the node, brought up to date for the vectorizer's view, adds to nested graphics.
    static PvGsNestedUpdateResult resultOf(const PvGsBaseVectorizer& vectorizer, const PvGsEntityNode& node);
    /// Whether the node, just brought up to date for the view's number, may leave the list: it draws nothing in any
    /// view and would draw nothing in the others either, since the view is the last to show what is regenerated, or
    /// since its drawing follows no fact of the view beyond the regeneration type and the render mode. A light, which
    /// lights what it does not draw, stays; so does a node whose drawing followed the view's extents.
    static bool mayPrune(const PvGsEntityNode& node, std::int32_t localId, bool isLastViewport);

private:
    friend class WorldDrawRegen;
    friend class WorldDrawRegenUpdate;

    PvGsNestedUpdateResult rebuild(PvGsThreadUpdateContext& context, const PvGiDrawable& block);
    /// Updates the nodes; while several threads regenerate and two or more of the nodes need not stay on this thread,
    /// on those threads too. False when one was not updated, since the regeneration was aborted.
    static bool updateNodes(PvGsThreadUpdateContext& context, const std::vector<PvGsEntityNode*>& nodes);
    /// Each node is brought up to date, in order; with `prune`, those that may leave the list do.
    PvGsNestedUpdateResult updateEntities(PvGsThreadUpdateContext& context, bool prune);
    /// Once the view that is the last to show what is regenerated has regenerated the list completely, one that lost
    /// nodes is made anew at the next update, as the others' views may need them then.
    void afterCompleteUpdate(bool isLastViewport);
    /// A list long enough has a spatial index of its entities, made anew after each update that may have moved them.
    void refreshIndex();
    /// From the world, as the display context's volume lies in it, to the space that the entities were recorded in.
    static PvGeMatrix3d contentFromWorld(const PvGsBaseVectorizer& vectorizer);

    PvGsBaseModel& m_model;
    std::vector<std::unique_ptr<PvGsEntityNode>> m_entities;
    /// The model-to-world transform under which the block's entities were last drawn: that of the reference, or the
    /// scale of a shared definition.
    PvGeMatrix3d m_drawnUnder;
    bool m_needsRebuild = false;
    /// The block, as the list was last made, held a reference to a block that the list was drawn inside: the list left
    /// it out, as it does only for the way down to it then.
    bool m_hasLeftOutABlockAround = false;
    /// Nodes left the list in an update that another view's may follow.
    bool m_hasRemovedEntities = false;
    /// What the nodes that left depended on, which the reference's recordings go on depending on.
    PvGiViewDependencies m_removedDependencies;
    std::unique_ptr<PvGsChildIndex> m_index;
    bool m_isIndexStale = true;
    /// The nodes that a drawing of the block made and that it stopped before taking up, as when the thread left them
    /// to others: the next drawing takes them up as new ones.
    std::unordered_set<const PvGsEntityNode*> m_notTakenUp;
};

class PvGsSharedRefDefinition;

/// A reference's link to a shared definition, and where the reference places it: an origin and three unit axes.
class PvGsSharedReferenceImpl final : public PvGsBlockReferenceNodeImpl
{
public:
    PvGsSharedReferenceImpl(std::shared_ptr<PvGsSharedRefDefinition> definition, const PvGeMatrix3d& placement,
                            const PvGeVector3d& scale);
    ~PvGsSharedReferenceImpl() override;
    PvGsSharedReferenceImpl(const PvGsSharedReferenceImpl&) = delete;
    PvGsSharedReferenceImpl& operator=(const PvGsSharedReferenceImpl&) = delete;

    /// Records the definition, under the scale alone, unless it holds for the view already.
    PvGsNestedUpdateResult update(PvGsThreadUpdateContext& context, const PvGiDrawable& block) override;
    /// Plays the definition moved to the placement.
    void display(PvGsDisplayContext& context) override;
    /// The same at another placement, such as that of another cell of a grid.
    void displayPlaced(PvGsDisplayContext& context, const PvGeMatrix3d& placement);
    /// The definition stays while what it recorded for the view depends on none of the facts.
    bool invalidate(PvGsView* view, PvGiViewDependencies mask) override;
    bool destroyNodes() override;
    bool releaseContent() override;
    const PvGsEntityNode* firstEntity() const override;
    void forgetRecordingsUsing(const PvGsNode& node) override;
    void playback(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType) override;
    bool needsRegeneration(const PvGsView& view) const override;
    bool hasInvalidLayerTraits(const PvGsView& view) const override;
    void invalidateForLayerChange(PvGsView& view) override;
    /// The definition's, moved to the placement.
    void collectLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const override;
    std::size_t backupMetafiles() override;
    void discardBackup() override;
    void pruneBackup() override;
    bool isSharedReference() const override { return true; }

    const std::shared_ptr<PvGsSharedRefDefinition>& definition() const { return m_definition; }
    const PvGeMatrix3d& placement() const { return m_placement; }
    /// Set when the definition's regeneration for this reference was abandoned.
    bool isIncomplete() const { return m_isIncomplete; }
    /// Set when what the definition recorded for the view followed the place where it lay in the view, or the
    /// transform that it was drawn under: played where another reference places it, it would show what belongs to
    /// that place, so that no reference can play it.
    bool isUnusable() const { return m_isUnusable; }

    /// The thread that records the definitions inside which the reference lies, or the reference's own; 0 for none.
    PvThreadId owner() const { return m_owner.load(std::memory_order_acquire); }
    void setOwner(PvThreadId owner) { m_owner.store(owner, std::memory_order_release); }

private:
    /// The definition's boxes where this reference places them, in the world and in the eye space of the view: each
    /// box of its parts on its own, where it has any.
    void placeBoxes(const PvGsBaseVectorizer& vectorizer, const PvGeExtents3d& box,
                    std::span<const PvGeExtents3d> parts, PvGsNestedUpdateResult& result) const;
    /// Records the definition under a state of its own, whose link to the recordings around it is this reference's.
    PvGsNestedUpdateResult recordOnThreads(PvGsThreadUpdateContext& context, const PvGiDrawable& block);

    std::shared_ptr<PvGsSharedRefDefinition> m_definition;
    PvGeMatrix3d m_placement;
    PvGeVector3d m_scale;
    bool m_isIncomplete = false;
    bool m_isUnusable = false;
    std::atomic<PvThreadId> m_owner{0};
};

enum class PvGsSharedDefinitionStatus : std::uint32_t {
    /// A thread records it.
    Regenerating = 0x1,
    /// Out of its block node's map: it serves no reference again.
    Removed = 0x2,
};

/// The block's graphics recorded once for a combination of traits and scale, in the block's own axes scaled by the
/// scale, at the world's origin; every reference with that combination plays them under its own placement.
class PvGsSharedRefDefinition final : public PvGsBlockReferenceNodeImpl,
                                      public std::enable_shared_from_this<PvGsSharedRefDefinition>
{
public:
    explicit PvGsSharedRefDefinition(PvGsBaseModel& model);

    /// Records the wrapped list for the view unless the definition holds for it.
    PvGsNestedUpdateResult update(PvGsThreadUpdateContext& context, const PvGiDrawable& block) override;
    void display(PvGsDisplayContext& context) override;
    /// The list drops what depends on the facts, and the view's recording becomes invalid.
    bool invalidate(PvGsView* view, PvGiViewDependencies mask) override;
    bool destroyNodes() override { return false; }
    bool releaseContent() override;
    const PvGsEntityNode* firstEntity() const override { return m_content.firstEntity(); }
    void forgetRecordingsUsing(const PvGsNode& node) override;
    void playback(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType) override;
    bool needsRegeneration(const PvGsView& view) const override;
    bool hasInvalidLayerTraits(const PvGsView& view) const override;
    void invalidateForLayerChange(PvGsView& view) override;
    /// Where the definition's own space puts them: the block scaled, at the world's origin.
    void collectLights(std::int32_t localId, PvArray<PvGsNestedLight>& lights) const override;
    std::size_t backupMetafiles() override;
    void discardBackup() override;
    void pruneBackup() override;
    bool isSharedDefinition() const override { return true; }

    PvGsBaseModel& model() const { return m_model; }

    /// What the definition holds for a view: all of it read at once, while another thread may record it for another.
    struct Recorded {
        bool isValid = false;
        /// It was recorded with extents that it did not know yet, and is recorded again.
        bool followsExtents = false;
        PvGeExtents3d extents;
        /// The boxes of the parts of the graphics in the definition's world, within `extents`; none where it has none.
        PvArray<PvGeExtents3d> parts;
        PvLineWeight maxLineweight = PvLineWeight::W000;
        PvGiViewDependencies dependencies;
    };
    Recorded recorded(std::int32_t localId) const;

    // While several threads regenerate, one thread records the definition and the others wait for it. An owner is
    // about to record it, a reader to play it unless it must be recorded.
    enum class Access { Reader, Owner };
    struct Coordination {
        enum class Outcome {
            /// Neither recorded by another nor claimed; or claimed by this owner, when it holds not for the view.
            Free,
            /// Another thread records it: the caller's child waits for it, and is updated again once it is recorded.
            Busy,
            /// It can be waited for by no child, or the references around the caller are another thread's: the caller
            /// does without it.
            Refused,
        };
        Outcome outcome = Outcome::Free;
        /// When free.
        Recorded recorded;
        /// An owner that claimed the definition ends its recording with endRegeneration.
        bool isClaimed = false;
    };
    Coordination coordinate(PvGsThreadUpdateContext& thread, Access access);
    /// By the owner, however its recording ended: the waiters' queue leaves the threads, the reference the owner took
    /// is let go, and the children that waited are updated again as the owner's state finishes.
    void endRegeneration(PvGsMtContext& threads);
    /// The same once the threads have ended, whose queues went with them.
    void endRegeneration();
    bool isRegenerating() const { return status(PvGsSharedDefinitionStatus::Regenerating); }
    /// While it is recorded: where the jobs of its recording go, so that the threads that wait for it can help.
    PvGsMtQueue* waiters() const { return m_waiters.get(); }
    /// The same, read under the definition's lock, for a thread other than the owner.
    PvSmartPtr<PvGsMtQueue> waitersQueue() const;
    /// Work of the update `context` that waits for the recording: it goes back to the threads as the recording's state
    /// finishes. False, taking nothing, when the definition is no longer being recorded there, or, given the order of
    /// the claim that the work met, when it is recorded under another claim since.
    bool addPendingItem(PvSmartPtr<PvGsMtQueueItem> item, const PvGsUpdateContext& context,
                        std::optional<std::uint64_t> recordingOrder = std::nullopt);
    /// While it is recorded: the state of the recording, which what waits for it waits for.
    PvGsUpdateState* regeneratingState() const { return m_regenerating.get(); }

    bool isValidFor(std::int32_t localId) const { return m_validity.isValid(localId); }
    /// Recorded again for the view at the next update of a reference that plays it.
    void markInvalidFor(std::int32_t localId) { m_validity.setValid(false, localId); }
    const PvGsAwareFlagsArray& validity() const { return m_validity; }
    /// In the definition's own space: the block scaled, at the world's origin. Not valid when it drew nothing.
    const PvGeExtents3d& extents() const { return m_extents; }
    PvLineWeight maxLineweight() const { return m_maxLineweight; }

    /// A removed definition is out of its block node's map and serves no reference again.
    bool isRemoved() const { return status(PvGsSharedDefinitionStatus::Removed); }
    void markRemoved() { m_status.fetch_or(std::uint32_t(PvGsSharedDefinitionStatus::Removed)); }
    /// The shared references that play it count themselves. Once the last has let go, it is dead: nothing plays it
    /// until its block node lets it go.
    void addPlayer()
    {
        m_players.fetch_add(1, std::memory_order_acq_rel);
        m_wasPlayed.store(true, std::memory_order_release);
    }
    void removePlayer() { m_players.fetch_sub(1, std::memory_order_acq_rel); }
    bool isDead() const
    {
        return m_players.load(std::memory_order_acquire) == 0 && m_wasPlayed.load(std::memory_order_acquire);
    }

private:
    bool status(PvGsSharedDefinitionStatus bit) const
    {
        return (m_status.load(std::memory_order_acquire) & std::uint32_t(bit)) != 0;
    }
    Recorded recordedUnlocked(std::int32_t localId) const;
    PvGsNestedUpdateResult record(PvGsThreadUpdateContext& context, const PvGiDrawable& block);
    /// At once, or, when the owner left a level of the recording to other threads, once that level has finished.
    void endRegenerationAfter(PvGsThreadUpdateContext& context, PvGsMtContext& threads);
    void endRegenerationLocked();
    /// Leaves the running child of the calling thread with the recording's state. False when no child can wait.
    bool waitForOwner(PvGsThreadUpdateContext& thread, PvGsMtContext& threads);

    PvGsBaseModel& m_model;
    PvGsReferenceImpl m_content;
    /// Set while the wrapped entities keep their metafiles as previous ones.
    bool m_hasBackup = false;
    PvGsAwareFlagsArray m_validity;
    PvGeExtents3d m_extents;
    PvArray<PvGeExtents3d> m_parts;
    PvLineWeight m_maxLineweight = PvLineWeight::W000;
    std::atomic<std::uint32_t> m_status{0};
    /// Guards the status, the recording's state, owner and waiters, and what a recording leaves.
    mutable PvMutexAux m_lock;
    /// Held while the wrapped list records: by the owner, or, where no coordination runs, by any thread that records,
    /// such as those that draw views side by side. Only ever tried: a thread that finds it held does without the
    /// definition.
    PvMutexAux m_recordLock;
    PvThreadId m_owner = 0;
    /// The owner left a level of the recording to the threads that still update its children: it waits for the
    /// recording's end like any other thread.
    bool m_isLeft = false;
    PvSmartPtr<PvGsUpdateState> m_regenerating;
    /// The order of the claim among those of the run, while claimed.
    std::uint64_t m_recordingOrder = 0;
    PvGsSharedRefLink* m_claimedLink = nullptr;
    PvSmartPtr<PvGsMtQueue> m_waiters;
    /// References on several threads may start or stop playing it at once.
    std::atomic<int> m_players{0};
    std::atomic<bool> m_wasPlayed{false};
};
