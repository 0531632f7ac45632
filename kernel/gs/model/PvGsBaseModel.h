/// The node cache: a view that draws through it records each drawable once, and plays what it recorded until a
/// fact of the view that the recording depends on changes.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiDeviation.h"
#include "kernel/gs/model/PvGsBaseModelSync.h"
#include "kernel/gs/model/PvGsMaterialCache.h"
#include "kernel/gs/model/PvGsMetafileHolder.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/model/PvGsNode.h"
#include "kernel/gs/model/PvGsViewSnapshot.h"

#include <atomic>
#include <map>
#include <memory>
#include <unordered_map>

class PvGiIndirectEntityAccessor;
class PvGiPathNode;
class PvGiVisualStyle;
class PvGsBlockNode;
class PvGsBlockReferenceNode;
class PvGsContainerNode;
class PvGsEntityNode;
class PvGsLayerNode;
class PvGsMaterialNode;
struct PvGsMetafileReuseSource;
class PvGsModule;
class PvGsVisualStyleProperties;

class PvGsBaseModel : public PvGsModel
{
    PV_DECLARE_CLASS(PvGsBaseModel, PvGsModel);

    PvGsBaseModel();
    ~PvGsBaseModel() override;

    PvGiRenderMode renderModeOverride() const override { return m_renderModeOverride; }
    /// A new mode drops, in every view, what was recorded in the old one and depends on it.
    void setRenderModeOverride(PvGiRenderMode mode);
    /// The device of the view that attached first.
    const PvGsDevice* referenceDevice() const override;

    // Settings that the vectorizer applies while it draws the model's drawables, and one for the model's client.
    const PvGeMatrix3d& transform() const override { return m_transform; }
    /// What was recorded went through the old transform: another records everything again.
    void setTransform(const PvGeMatrix3d& transform);
    /// What kind of transient drawables the model holds; 0 for none.
    int transientKind() const override { return m_transientKind; }
    void setTransientKind(int kind) { m_transientKind = kind; }
    /// kAddAtHead tells a container that an entity added to it goes at the head of its list, out of drawing order.
    static constexpr int kAddAtHead = 1;
    int addMode() const { return m_addMode; }
    void setAddMode(int mode) { m_addMode = mode; }
    std::uintptr_t userValue() const { return m_userValue; }
    void setUserValue(std::uintptr_t value) { m_userValue = value; }
    /// The model's own visual style, taken from a visual style of the drawing; null releases it. NotThatKindOfClass
    /// when the class of visual style properties makes objects of another kind.
    void setVisualStyle(PvDbStub* visualStyleId);
    /// A copy of the style becomes the model's; nothing happens while the model has no visual style.
    void setVisualStyle(const PvGiVisualStyle& style);
    /// A copy of the model's visual style; false when it has none.
    bool visualStyle(PvGiVisualStyle& style) const;
    /// Null when the model has no visual style, or one that no drawable of the drawing gave.
    PvDbStub* visualStyleId() const;

    /// What the model asks the drawings of its drawables: that of the first view that had one; until then one
    /// that knows nothing.
    const PvGiIndirectEntityAccessor& indirectEntityAccessor() const { return *m_accessor; }
    PvGsBaseModelSync& sync() { return m_sync; }
    /// Every block node that keeps an id of the database, and is not yet unloaded, lets go of what it holds.
    void unloadXrefBlocks(PvRxObject& database);
    /// The shared graphics of blocks that a live section cut are dropped.
    void releaseSectionedBlockGraphics();

    /// Persistent drawables by their ids, which outlast their opening; the others by themselves.
    static const void* nodeKey(const PvGiDrawable& drawable);

    /// Opens the drawables of the ids that nodes keep, in place of the views' drawing context.
    using OpenDrawableFn = PvSmartPtr<PvGiDrawable> (*)(PvDbStub* id);
    void setOpenDrawableFn(OpenDrawableFn open) { m_openDrawable = open; }
    /// Through the client's function when it set one, else through the context of the first view that drew the
    /// model: the cache would otherwise draw nothing of a client that sets none.
    PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub* id) override;
    /// Through the same context.
    PvDbStub* redirectedId(PvDbStub* id) const;
    /// The root node of a view's drawable, a container. The model finds its nodes by their drawables, so that
    /// models over one drawing keep nodes of their own.
    PvGsNode* getCachedNodeOrCreate(PvGiDrawable& drawable) override;
    /// The node leaves the model's list of its kind and is destroyed, and with it what it takes part in: a container
    /// leaves the views whose root it is, an entity the containers that list it, a layer the list of changed layers,
    /// a material the material cache, a block its references. What was recorded with the help of a layer or a
    /// material goes too. What a node holds inside it (a block's graphics, a reference's attributes, the lights in
    /// blocks) goes with it; a container takes the nodes of its transient children, which nothing else finds.
    void detachNode(PvGsNode& node) override;
    /// Every node goes.
    void clearNodeCache();
    /// The node of a drawable inside a container.
    PvGsEntityNode& entityNode(const PvGiDrawable& drawable);
    /// That of a drawable that holds nothing else, which a container stands for: a plain entity node, unless the
    /// drawable has one of another kind already.
    PvGsEntityNode& ownEntityNode(const PvGiDrawable& drawable);
    /// Its entity node.
    const PvGsNode* findNode(const PvGiDrawable& drawable) const override;
    /// Made when first asked for, with its traits for the vectorizer's view taken unless they are already.
    PvGsNode* layerNode(PvDbStub* layerId, PvGsBaseVectorizer& vectorizer) override;
    /// Before a regeneration: each layer that the drawing told was modified is compared with what its node keeps.
    /// A change of whether it is off or plotted only draws the views again; any other drops the recordings that
    /// used the layer, since entities resolve colours, linetypes and lineweights by layer as they are recorded.
    void updateLayerNode(PvGsBaseVectorizer& vectorizer);
    /// The layers on the list of changed layers take their traits anew, and leave it.
    void flushChangedLayers();
    /// A layer modified in the drawing is put once on the list of changed layers.
    void queueChangedLayer(PvGsLayerNode& node);
    std::size_t changedLayerCount() const { return m_changedLayers.size(); }
    std::size_t layerNodeCount() const { return m_layers.size(); }
    /// Null when no recording asked for it.
    PvGsLayerNode* findLayerNode(PvDbStub* layerId) const;
    /// The first view that shows the model under that model-local number; null when none does.
    PvGsView* viewNumbered(std::int32_t localId) const;
    /// Through the material cache: null for no material and for one that does not open.
    PvGsNode* materialNode(PvDbStub* materialId, PvGsBaseVectorizer& vectorizer) override;
    PvGsMaterialCache& materialCache() { return m_materialCache; }
    /// The node of a block whose references share its graphics, made when first asked for.
    PvGsBlockNode& blockNode(PvDbStub* blockId);
    /// The root node of a drawable that holds others; null when it has none in this model.
    PvGsContainerNode* findContainer(const PvGiDrawable& drawable) const;
    /// The container that lists the node among its children; null for none.
    PvGsContainerNode* containerHolding(const PvGsNode& node) const;
    /// A reference whose block changed records again in every view, and its container hears of it.
    void invalidateReference(PvGsBlockReferenceNode& node);
    /// How many combinations of traits and scale the blocks' shared graphics were recorded for, and are kept.
    std::size_t sharedDefinitionCount() const;
    /// A node for the material cache, which the model keeps until it goes.
    PvGsMaterialNode& addMaterialNode(PvDbStub* materialId);
    /// Counts the node of each kind that the model keeps in its lists.
    std::size_t nodeCount(PvGsNodeKind kind) const;

    /// A modified material is asked for its traits again when next played; a modified entity is recorded again; a
    /// modified container lists its drawables again, as does a block whose draw order changed. A drawable inside a
    /// block drops the graphics that the block shares, and the recordings that play them are made anew.
    void onAdded(const PvGiDrawable& drawable, PvDbStub* parentId) override;
    void onModified(const PvGiDrawable& drawable) override;
    /// An erased material leaves the material cache and the recordings that play it; an erased entity leaves the
    /// containers that list it.
    void onErased(const PvGiDrawable& drawable) override;

    /// Counted once for each drawable of the model that the view shows: a view and its module are kept while any
    /// count is left. The view gets a local number, and the model the view's accessor while it has none of its own.
    void attachView(PvGsView& view) override;
    void detachView(PvGsView& view) override;
    /// Those that show a drawable of the model, first attached first.
    PvArray<PvGsView*> views() const;
    /// Of the views that show a drawable of the model.
    std::size_t graphicsModuleCount() const { return m_viewModules.size(); }
    /// How many views show a drawable of the model through this module.
    int moduleUseCount(const PvGsModule* module) const;
    /// The number of `sharedWith` when it has one and the view none; else the view's own, made when needed.
    std::int32_t assignLocalViewportId(PvGsView& view, const PvGsView* sharedWith);
    std::int32_t maxLocalViewportId() const { return localIds().maxLocalId(); }
    /// The view redraws where the node was drawn.
    void invalidateNodeRegion(const PvGsNode& node);
    /// What each node recorded for the view that depends on any of the facts goes, shared block graphics too. For
    /// every fact the view is as if never regenerated.
    void invalidateViewports(PvGsView& view, PvGiViewDependencies changed) override;
    /// Everything recorded for the view, or for every view when none is given.
    void invalidate(PvGsView* view);
    /// The shared graphics of blocks that the container's update drew for the view, and that asked for kept extents
    /// of what they drew before there were any, hold no more for it.
    void invalidateBlockSharing(PvGsView& view, PvDbStub* containerId);
    /// Highlights the drawable of the path's leaf, or only the sub-entity that its selection marker names, or stops
    /// doing so. The path runs from a drawable that a view shows through the model, and may lead into the blocks of
    /// references, which highlight what it names inside them. Views whose device highlights as it plays draw again;
    /// on another device the highlighted drawable records again.
    void highlight(const PvGiPathNode& leaf, bool on);
    /// Drops every recording of every view: for a change in the drawing that the cache cannot place.
    void invalidateAll();
    enum class InvalidationHint {
        Nothing,
        /// What each view was like when it was last regenerated is forgotten.
        ViewProps,
        /// Every node, the changed layers and the views' records.
        Everything,
        Materials,
        /// What each view's vectorizer keeps for it.
        VectorizerCaches,
    };
    /// InvalidInput for a hint that is none of these.
    void invalidate(InvalidationHint hint);
    void updateViewProps(PvGsView& view) override;
    bool isViewPropsInvalid(std::int32_t localId) const override;
    void setViewPropsValid(std::int32_t localId) override;
    bool keepsViewState(std::int32_t localId) const override;
    /// What the view of the number was like at its last regeneration; null before its first.
    const PvGsViewSnapshot* viewRecord(std::int32_t localId) const;
    /// The facts of the view of the number that changed at its last regeneration, those that its metafiles can
    /// follow aside; all for a number without a record.
    PvGiViewDependencies changedSinceLastRegen(std::int32_t localId) const;
    /// The numbers that have a record, with the regeneration type of the view then.
    PvArray<PvGsMetafileHolder::ViewInUse> viewsInUse() const;
    bool isLayerFrozenInAnyView(PvDbStub* layerId) const;
    /// The records as they are, for a cycle of metafile reuse: those of views whose layers changed since fit none.
    void saveViewRecords(PvGsMetafileReuseSource& source) const;
    /// Every view is as if never regenerated.
    void removeViewRecords();
    /// Before the views of another layout draw the model: when neither that layout nor the current one scales
    /// linetypes by paper space, what was recorded stays for their views to take over (true), else everything
    /// records again (false). Layers whose traits differ per viewport take them again in either case.
    bool onLayoutSwitched(PvDbStub* layoutId, const PvGiIndirectEntityAccessor& accessor);
    /// After the new layout's views have drawn: what they did not take over is let go.
    void finishLayoutSwitch(PvDbStub* layoutId, const PvGiIndirectEntityAccessor& accessor);
    /// While a long transaction is in progress, what lies outside its work set is drawn faded.
    bool isLongTransactionActive() const { return m_isLongTransactionActive; }
    void setLongTransactionActive(bool on) { m_isLongTransactionActive = on; }

    /// How many drawables were recorded since the model was made: a measure of regeneration.
    std::size_t recordingCount() const { return m_recordingCount.load(std::memory_order_relaxed); }
    void countRecording();
    /// Those that the calling thread made, in any model: what one child's update recorded on its thread.
    static std::size_t recordingsOnThisThread();
    /// Metafiles that entity nodes kept when a switch of layouts began, and those that views took over since.
    std::size_t keptMetafileCount() const { return m_keptMetafileCount; }
    std::size_t reusedMetafileCount() const { return m_reusedMetafileCount; }
    void countKeptMetafiles(std::size_t count) { m_keptMetafileCount += count; }
    void countReusedMetafile() { ++m_reusedMetafileCount; }
    void resetReuseCounts() { m_keptMetafileCount = m_reusedMetafileCount = 0; }
    /// How many recordings were played: a measure of what views showed.
    std::size_t playCount() const { return m_playCount; }
    void countPlay() { ++m_playCount; }
    /// How many children views looked at to learn whether they were in view: what culling costs.
    std::size_t examinedCount() const { return m_examinedCount; }
    void countExamined(std::size_t count) { m_examinedCount += count; }

private:
    PvGsMaterialNode* findMaterialNode(PvDbStub* materialId) const;
    /// That of a layer that opens, unless another thread made it meanwhile.
    PvGsLayerNode& makeLayerNode(PvDbStub* layerId);
    /// Every node drops, for every view, what it recorded with a layer whose traits were dropped.
    void invalidateForLayerChange();
    /// Every recording that plays the node goes, shared block graphics too.
    void forgetRecordingsUsing(const PvGsNode& node);
    void detachContainer(PvGsContainerNode& node);
    void detachEntity(PvGsEntityNode& node);
    void detachLayer(PvGsLayerNode& node);
    void detachMaterial(PvGsMaterialNode& node);
    void detachBlock(PvGsBlockNode& node);
    PvGsContainerNode* findRoot(const void* key) const;
    /// For a change that may lie inside any block.
    void releaseSharedBlocks();
    /// For a change of a drawable that is no node here: the blocks that hold it, or that it is, and the blocks that
    /// hold those, release their shared graphics, and the drawables that drew any of them record again. Shared
    /// graphics may draw one that no block is known to hold, and are all released.
    void releaseBlocksHolding(const PvGiDrawable& drawable);
    /// Whether any block is or holds the drawable.
    bool releaseBlocksHolding(PvDbStub* drawableId);
    /// The block draws its drawables in another order: a view that shows it lists them again, and its references
    /// record it again.
    void onDrawOrderChanged(PvDbStub* blockId);
    /// The drawable of the key records again in every view.
    void invalidateNode(const void* key);

    template <class Key>
    struct UseCount {
        Key key;
        int count = 0;
    };

    PvGiRenderMode m_renderModeOverride = PvGiRenderMode::None;
    PvGeMatrix3d m_transform;
    int m_transientKind = 0;
    int m_addMode = 0;
    std::uintptr_t m_userValue = 0;
    PvSmartPtr<PvGsVisualStyleProperties> m_visualStyle;
    /// What the properties point to when the style was given as such.
    std::unique_ptr<PvGiVisualStyle> m_givenVisualStyle;
    PvSmartPtr<PvGiContext> m_context;
    OpenDrawableFn m_openDrawable = nullptr;
    PvArray<UseCount<PvGsView*>> m_views;
    PvArray<UseCount<const PvGsModule*>> m_viewModules;
    PvSmartPtr<const PvGiIndirectEntityAccessor> m_accessor;
    PvGsBaseModelSync m_sync{*this};
    // The model owns its nodes, in a list for each kind, found by their drawables: by id, or by the drawable that
    // has none. Entity nodes are those of the drawables that containers list; a container that stands for a drawable
    // holding nothing else lists that drawable's.
    std::unordered_map<PvDbStub*, std::unique_ptr<PvGsBlockNode>> m_blocks;
    std::unordered_map<const void*, std::unique_ptr<PvGsContainerNode>> m_roots;
    std::unordered_map<PvDbStub*, std::unique_ptr<PvGsLayerNode>> m_layers;
    std::unordered_map<const void*, std::unique_ptr<PvGsEntityNode>> m_entities;
    std::unordered_map<PvDbStub*, std::unique_ptr<PvGsMaterialNode>> m_materials;
    PvGsMaterialCache m_materialCache{*this};
    /// What recordings depend on, as it was at the last pass of each view.
    std::map<std::int32_t, PvGsViewSnapshot> m_viewProps;
    std::map<std::int32_t, PvGiViewDependencies> m_changedSinceLastRegen;
    bool m_isLongTransactionActive = false;
    std::map<std::int32_t, bool> m_isPropsInvalid;
    /// In the order that the drawing told of their change.
    PvArray<PvGsLayerNode*> m_changedLayers;
    std::atomic<std::size_t> m_recordingCount = 0;
    std::size_t m_keptMetafileCount = 0;
    std::size_t m_reusedMetafileCount = 0;
    std::size_t m_playCount = 0;
    std::size_t m_examinedCount = 0;
};
