/// The node of a drawable that holds others, such as a block: it lists its children's nodes in drawing order.
#pragma once

#include "kernel/gs/model/PvGsChildIndex.h"
#include "kernel/gs/model/PvGsEntityNode.h"
#include "kernel/gs/model/PvGsMetafileReuseSource.h"

#include <map>
#include <memory>
#include <optional>

class PvGsLightNode;
class PvGsMtContext;

class PvGsContainerNode final : public PvGsNode
{
public:
    PvGsContainerNode(PvGsBaseModel& model, const PvGiDrawable& drawable);
    ~PvGsContainerNode() override;

    PvGsNodeKind nodeType() const override { return PvGsNodeKind::Container; }
    PvGsModel& model() const override { return m_model; }
    PvGsBaseModel& baseModel() const { return m_model; }
    /// Null for a transient drawable.
    PvDbStub* drawableId() const { return m_drawableId; }
    /// What the model finds the node by: the drawable's id, or the drawable that has none.
    const void* key() const { return m_drawableId ? static_cast<const void*>(m_drawableId) : m_transientDrawable; }

    /// Lists the children when they are not yet known, then brings each up to date.
    void update(PvGsThreadUpdateContext& context) override;
    /// Each child in view, in drawing order, through the context; the highlighted ones after all others.
    void display(PvGsDisplayContext& context) override;
    void invalidate(PvGsView& view, PvGiViewDependencies changed) override;
    /// Every child records again, and the list is made anew: for a change that the node cannot place.
    /// Also ends a cycle of metafile reuse.
    void invalidateAll() override;
    /// Starts a cycle in which the children's metafiles become previous ones, which the views that regenerate take
    /// over where they fit, with the model's records of the views that recorded them as they are now. Nothing when
    /// no record fits a view, or no view has a device.
    void beginMetafileReuse();
    /// The children let go of what no view took over.
    void endMetafileReuse();
    /// Filled during a cycle.
    const PvGsMetafileReuseSource& reuseSource() const { return m_reuseSource; }
    /// The list is made anew at the next update; what the children recorded stays.
    void listChildrenAgain() { m_isListComplete = false; }
    /// The drawable draws its children in another order: the list is made anew, and the views draw again.
    void reorder();
    /// A drawable added to the container's own joins the list without the list being made anew: at its end, where
    /// a drawable appended to the drawing draws, or at its head, after which the next update puts the list in
    /// drawing order. Nothing for a list that the next update makes anyway, or that holds the drawable already.
    void addEntity(const PvGiDrawable& drawable, bool atHead);
    void removeEntity(const PvGsEntityNode& child);
    /// Whether a child went in at the head since the list was last put in drawing order.
    bool isOutOfDrawingOrder() const { return m_isOutOfDrawingOrder; }
    /// The child, which forgot what it recorded, may now draw elsewhere than the view last saw.
    void noteChildMoved(PvGsEntityNode& child);
    /// A light inside a block that the child being updated draws, placed by the block's transform. The child's lights
    /// are those of its last recording.
    void addLight(const PvGiDrawable& light, const PvGeMatrix3d& transform);
    /// What the children recorded with the help of that node.
    void forgetRecordingsUsing(const PvGsNode& node);

    /// Without looking at the children: the container hears of what changes them.
    bool isChanged() const override;
    void clearChanged() override;
    std::optional<PvGeExtents3d> extents(const PvGsView* view) const override;
    std::optional<PvGiEyeDepth> depthAcross(const PvGsView& view, const PvGiDepthWindow& window) const override;
    PvLineWeight maxLineweight() const override;

    void attachView(std::int32_t localId) override { m_viewCounts.add(localId); }
    void detachView(std::int32_t localId) override { m_viewCounts.remove(localId); }
    /// Of the views whose root it is.
    const PvGsViewportCounts& viewCounts() const { return m_viewCounts; }
    bool isReferencedBy(std::int32_t localId) const { return m_viewCounts.contains(localId); }
    /// What the children's recordings for the view's number depend on, as far as the container knows.
    PvGiViewDependencies awarenessFor(std::int32_t localId) const;
    /// What the container took up from its children when it last updated for the view's number; none before that.
    std::optional<PvGiViewDependencies> takenUpAwarenessFor(std::int32_t localId) const;
    const PvGsChildIndex& childIndex() const { return m_index; }
    PvGsChildIndex& childIndex() { return m_index; }
    template <class Visit>
    void forEachChild(Visit visit)
    {
        for (PvGsEntityNode* child : m_children)
            visit(*child);
    }
    bool keepsRecordingFor(std::int32_t localId) const;
    std::size_t childCount() const { return m_children.size(); }
    /// By its place in drawing order.
    PvGsEntityNode& child(std::size_t order) const { return *m_children.at(order); }

private:
    void listChildren(PvGsBaseVectorizer& vectorizer);
    /// Opens the drawable and empties the list; null when the drawable cannot be opened.
    PvSmartPtr<PvGiDrawable> beginListing();
    /// Once the drawable has drawn every child: without any, it stands for itself.
    void endListing(const PvGiDrawable& drawable);
    /// The list made on the first thread of a regeneration while the others update the children as they are listed;
    /// false, having done nothing, when the view regenerates on one thread.
    bool listAndUpdateOnThreads(PvGsThreadUpdateContext& context);
    template <class Visit>
    void forEachChildInView(PvGsBaseVectorizer& vectorizer, Visit visit);
    void noteIfChanged(PvGsEntityNode& child);
    /// The child's update on the thread of the context, and what the container learns from it.
    void updateChild(std::size_t order, PvGsThreadUpdateContext& context, std::int32_t localId,
                     PvGiViewDependencies& aware);
    /// What the container learns from a child that was updated; its nested lights when it recorded.
    void takeUpChild(std::size_t order, bool recorded, std::int32_t localId, PvGiViewDependencies& aware);
    /// The children in view updated on several threads, when the view regenerates on them; false, having done
    /// nothing, when it does not.
    bool updateOnThreads(PvGsThreadUpdateContext& context, std::int32_t localId, PvGiViewDependencies& aware);
    /// The children that the threads of a regeneration update, by their order among all the children.
    class ChildrenOnThreads;
    /// Once the threads have run: what they collected goes to the calling thread's context, and the container learns
    /// from the children that they updated, in drawing order; those that they left the calling thread updates, with a
    /// warning.
    void takeUpAfterThreads(const PvGsMtContext& threads, ChildrenOnThreads& children, PvGsThreadUpdateContext& context,
                            std::int32_t localId, PvGiViewDependencies& aware);
    void listLights();
    /// After the child's update: the lights of its recording for the view, when it recorded.
    void takeNestedLights(const PvGsEntityNode& child, std::int32_t localId);
    /// In a shaded view, those that are on light it.
    void addLights(PvGsBaseVectorizer& vectorizer) const;
    PvGiViewDependencies dependenciesOfChildren(std::int32_t localId) const;

    PvGsBaseModel& m_model;
    PvDbStub* const m_drawableId;
    const PvGiDrawable* const m_transientDrawable;
    /// Owned by the model.
    PvArray<PvGsEntityNode*> m_children;
    /// Whether the drawable holds nothing else, and its own node is the one child.
    bool m_standsForItself = false;
    /// The children that are lights, in drawing order.
    PvArray<PvGsLightNode*> m_lights;
    /// The lights inside the blocks of each child, and those of the child being updated.
    std::unordered_map<const PvGsEntityNode*, std::vector<std::unique_ptr<PvGsLightNode>>> m_nestedLights;
    std::vector<std::unique_ptr<PvGsLightNode>> m_newNestedLights;
    PvGsChildIndex m_index;
    bool m_isListComplete = false;
    bool m_isOutOfDrawingOrder = false;
    PvGsMetafileReuseSource m_reuseSource;
    bool m_isReusing = false;
    /// Whether the container, or any child, changed; the children that changed since, when it did not.
    bool m_isChanged = true;
    PvArray<PvGsEntityNode*> m_changedChildren;
    /// By the view's model-local number, what the children's recordings for it depend on, at least: a change of
    /// the view that none depends on need not be told to each. None known for a number tells nothing.
    std::map<std::int32_t, PvGiViewDependencies> m_viewAware;
    PvGsViewportCounts m_viewCounts;
};
