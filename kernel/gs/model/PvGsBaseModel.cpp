#include "kernel/gs/model/PvGsBaseModel.h"

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gi/traits/PvGiLayerTraits.h"
#include "kernel/gi/traits/PvGiVisualStyle.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBlockNode.h"
#include "kernel/gs/model/PvGsBlockReferenceNode.h"
#include "kernel/gs/model/PvGsContainerNode.h"
#include "kernel/gs/model/PvGsHighlightBranch.h"
#include "kernel/gs/model/PvGsIndirectEntityAccessorStubImpl.h"
#include "kernel/gs/model/PvGsLayerNode.h"
#include "kernel/gs/model/PvGsLightNode.h"
#include "kernel/gs/model/PvGsMaterialNode.h"
#include "kernel/gs/model/PvGsMetafileReuseSource.h"
#include "kernel/gs/properties/PvGsVisualStyleProperties.h"

#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(PvGsBaseModel);

namespace {

using Fact = PvGiViewDependency;

/// A recording moved farther than this many field widths would lose the precision of its single-precision
/// eye-space vertices at the pixels that it then shows.
constexpr double kFarthestPlacedMove = 1000.0;
constexpr double kSameOrientation = 1e-12;

/// Whether `now` is `before` moved in the eye's own plane by a distance that recordings can follow. Seen in
/// perspective, such a move changes what is in front of what.
bool isSidewaysMove(const PvGeMatrix3d& before, const PvGeMatrix3d& now, double fieldSize, bool isPerspective)
{
    if (isPerspective)
        return false;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (std::abs(before(row, column) - now(row, column)) > kSameOrientation)
                return false;
        }
    }
    // Along the line of sight by no more than a share of the field, or than rounding leaves of where the eye is: a
    // floor of a unit took a move through the whole depth of a view a trillionth across for none.
    const PvGeVector3d move = now.translation() - before.translation();
    const double sameDepth = kSameOrientation * fieldSize + pvRoundingTolerance(now.translation().length());
    return std::abs(move.z) <= sameDepth && move.length() <= kFarthestPlacedMove * fieldSize;
}

/// Recordings hold eye-space geometry, which a device can place where a sideways move takes it.
PvGiViewDependencies changesToRecordings(const PvGsViewSnapshot& before, const PvGsViewSnapshot& now)
{
    PvGiViewDependencies changed = before.compare(now);
    if (changed.has(Fact::EyeTransform) &&
        isSidewaysMove(before.worldToEye(), now.worldToEye(), now.fieldSize(), now.isPerspective()))
        changed.clear(Fact::EyeTransform);
    return changed;
}

/// Null for no layout, and for a drawable that the accessor does not know as one.
const PvGiIndirectEntityDataForLayout* layoutData(const PvGiDrawable* layout,
                                                  const PvGiIndirectEntityAccessor& accessor)
{
    if (!layout || !accessor.hasIndirectData(layout, PvGiIndirectKind::Layout))
        return nullptr;
    return accessor.indirectData<PvGiIndirectEntityDataForLayout>(layout, PvGiIndirectKind::Layout);
}

} // namespace

PvGsBaseModel::PvGsBaseModel() : m_accessor(&PvGsIndirectEntityAccessorStubImpl::instance()) {}

const void* PvGsBaseModel::nodeKey(const PvGiDrawable& drawable)
{
    return drawable.isPersistent() ? static_cast<const void*>(drawable.id()) : &drawable;
}

PvGsBaseModel::~PvGsBaseModel()
{
    clearNodeCache();
}

// The nodes that record go before the layers and materials that their recordings name.
void PvGsBaseModel::clearNodeCache()
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    for (const UseCount<PvGsView*>& entry : m_views) {
        for (const auto& [key, root] : m_roots)
            entry.key->forgetRootNode(*root);
    }
    m_roots.clear();
    m_entities.clear();
    // The nested graphics that blocks share hold references to other blocks.
    for (const auto& [blockId, block] : m_blocks)
        block->destroyChildNodes();
    m_blocks.clear();
    m_materialCache.clear();
    m_materials.clear();
    m_changedLayers.clear();
    m_layers.clear();
}

std::size_t PvGsBaseModel::nodeCount(PvGsNodeKind kind) const
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    switch (kind) {
    case PvGsNodeKind::Block: return m_blocks.size();
    case PvGsNodeKind::Container: return m_roots.size();
    case PvGsNodeKind::Layer: return m_layers.size();
    case PvGsNodeKind::Entity: return m_entities.size();
    case PvGsNodeKind::Material: return m_materials.size();
    }
    return 0;
}

const PvGsDevice* PvGsBaseModel::referenceDevice() const
{
    return m_views.empty() ? nullptr : m_views.front().key->device();
}

PvSmartPtr<PvGiDrawable> PvGsBaseModel::openDrawable(PvDbStub* id)
{
    if (!id)
        return nullptr;
    if (m_openDrawable)
        return m_openDrawable(id);
    return m_context ? m_context->openDrawable(id) : nullptr;
}

PvDbStub* PvGsBaseModel::redirectedId(PvDbStub* id) const
{
    return id && m_context ? m_context->redirectedId(id) : id;
}

PvGsNode* PvGsBaseModel::getCachedNodeOrCreate(PvGiDrawable& drawable)
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    std::unique_ptr<PvGsContainerNode>& root = m_roots[nodeKey(drawable)];
    if (!root)
        root = std::make_unique<PvGsContainerNode>(*this, drawable);
    return root.get();
}

PvGsEntityNode& PvGsBaseModel::entityNode(const PvGiDrawable& drawable)
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    std::unique_ptr<PvGsEntityNode>& node = m_entities[nodeKey(drawable)];
    if (!node)
        node = PvGsEntityNode::create(*this, drawable);
    return *node;
}

PvGsEntityNode& PvGsBaseModel::ownEntityNode(const PvGiDrawable& drawable)
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    std::unique_ptr<PvGsEntityNode>& node = m_entities[nodeKey(drawable)];
    if (!node)
        node = std::make_unique<PvGsEntityNode>(*this, drawable);
    return *node;
}

const PvGsNode* PvGsBaseModel::findNode(const PvGiDrawable& drawable) const
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    const auto found = m_entities.find(nodeKey(drawable));
    return found == m_entities.end() ? nullptr : found->second.get();
}

void PvGsBaseModel::detachNode(PvGsNode& node)
{
    switch (node.nodeType()) {
    case PvGsNodeKind::Block: detachBlock(static_cast<PvGsBlockNode&>(node)); return;
    case PvGsNodeKind::Container: detachContainer(static_cast<PvGsContainerNode&>(node)); return;
    case PvGsNodeKind::Layer: detachLayer(static_cast<PvGsLayerNode&>(node)); return;
    case PvGsNodeKind::Entity: detachEntity(static_cast<PvGsEntityNode&>(node)); return;
    case PvGsNodeKind::Material: detachMaterial(static_cast<PvGsMaterialNode&>(node)); return;
    }
}

void PvGsBaseModel::detachContainer(PvGsContainerNode& node)
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    const auto found = m_roots.find(node.key());
    if (found == m_roots.end() || found->second.get() != &node)
        return;
    const std::unique_ptr<PvGsContainerNode> owned = std::move(found->second);
    m_roots.erase(found);
    for (const UseCount<PvGsView*>& entry : m_views)
        entry.key->forgetRootNode(node);
    // A transient drawable's node would otherwise serve another drawable made where it was.
    PvArray<PvGsEntityNode*> transientChildren;
    node.forEachChild([&](PvGsEntityNode& child) {
        if (!child.drawableId())
            transientChildren.push_back(&child);
    });
    for (PvGsEntityNode* child : transientChildren)
        detachEntity(*child);
}

void PvGsBaseModel::detachEntity(PvGsEntityNode& node)
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    const auto found = m_entities.find(node.key());
    if (found == m_entities.end() || found->second.get() != &node)
        return;
    for (const auto& [rootKey, root] : m_roots)
        root->removeEntity(node);
    m_entities.erase(found);
}

void PvGsBaseModel::detachLayer(PvGsLayerNode& node)
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    const auto found = m_layers.find(node.layerId());
    if (found == m_layers.end() || found->second.get() != &node)
        return;
    if (node.has(PvGsLayerNodeFlag::Queued))
        std::erase(m_changedLayers, &node);
    forgetRecordingsUsing(node);
    releaseSharedBlocks();
    m_layers.erase(found);
}

void PvGsBaseModel::detachMaterial(PvGsMaterialNode& node)
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    const auto found = m_materials.find(node.materialId());
    if (found == m_materials.end() || found->second.get() != &node)
        return;
    m_materialCache.removeNode(node);
    forgetRecordingsUsing(node);
    releaseSharedBlocks();
    m_materials.erase(found);
}

void PvGsBaseModel::detachBlock(PvGsBlockNode& node)
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    const auto found = m_blocks.find(node.blockId());
    if (found == m_blocks.end() || found->second.get() != &node)
        return;
    node.invalidateAll();
    for (const void* user : node.takeUsers())
        invalidateNode(user);
    node.destroyChildNodes();
    m_blocks.erase(found);
}

PvGsNode* PvGsBaseModel::layerNode(PvDbStub* layerId, PvGsBaseVectorizer& vectorizer)
{
    if (!layerId)
        return nullptr;
    PvGsLayerNode* node = findLayerNode(layerId);
    if (!node) {
        if (!openDrawable(layerId))
            return nullptr;
        node = &makeLayerNode(layerId);
    }
    node->updateTraits(vectorizer);
    return node;
}

PvGsLayerNode& PvGsBaseModel::makeLayerNode(PvDbStub* layerId)
{
    const PvMutexAuxLock creating(m_sync.layerNodesLock());
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    // Another thread may have made it since the caller looked.
    std::unique_ptr<PvGsLayerNode>& node = m_layers[layerId];
    if (!node)
        node = std::make_unique<PvGsLayerNode>(*this, layerId);
    return *node;
}

PvGsLayerNode* PvGsBaseModel::findLayerNode(PvDbStub* layerId) const
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    const auto found = m_layers.find(layerId);
    return found == m_layers.end() ? nullptr : found->second.get();
}

PvGsNode* PvGsBaseModel::materialNode(PvDbStub* materialId, PvGsBaseVectorizer& vectorizer)
{
    return materialId ? m_materialCache.useMaterial(vectorizer, materialId) : nullptr;
}

PvGsBlockNode& PvGsBaseModel::blockNode(PvDbStub* blockId)
{
    bool isNew = false;
    PvGsBlockNode* block = nullptr;
    {
        const PvMutexAuxLock creating(m_sync.blockNodesLock());
        const PvMutexAuxLock lock(m_sync.nodeListsLock());
        std::unique_ptr<PvGsBlockNode>& node = m_blocks[blockId];
        if (!node) {
            node = std::make_unique<PvGsBlockNode>(*this, blockId);
            isNew = true;
        }
        block = node.get();
    }
    // The block's graphics go with the drawing that holds it, which may be an external reference's.
    if (isNew)
        m_sync.watchDatabase(m_accessor->databaseOfObject(blockId));
    return *block;
}

PvGsContainerNode* PvGsBaseModel::findContainer(const PvGiDrawable& drawable) const
{
    return findRoot(nodeKey(drawable));
}

PvGsContainerNode* PvGsBaseModel::containerHolding(const PvGsNode& node) const
{
    for (const auto& [key, root] : m_roots) {
        bool holds = false;
        root->forEachChild([&](const PvGsEntityNode& child) { holds = holds || &child == &node; });
        if (holds)
            return root.get();
    }
    return nullptr;
}

void PvGsBaseModel::unloadXrefBlocks(PvRxObject& database)
{
    for (const auto& [blockId, node] : m_blocks) {
        if (node->isUnloaded() || m_accessor->databaseOfObject(blockId) != &database)
            continue;
        node->unload();
        for (const void* user : node->takeUsers())
            invalidateNode(user);
    }
}

void PvGsBaseModel::releaseSectionedBlockGraphics()
{
    for (const auto& [blockId, node] : m_blocks) {
        for (PvGsView* view : views()) {
            if (const std::optional<std::int32_t> localId = localIds().localId(view))
                node->invalidateDefinitionsForView(*view, *localId, PvGiViewDependency::Section);
        }
    }
}

void PvGsBaseModel::invalidateReference(PvGsBlockReferenceNode& node)
{
    const auto entity = m_entities.find(node.key());
    if (entity != m_entities.end() && entity->second.get() == &node)
        invalidateNode(node.key());
    else
        node.invalidateAll();
}

std::size_t PvGsBaseModel::sharedDefinitionCount() const
{
    std::size_t count = 0;
    for (const auto& [blockId, node] : m_blocks)
        count += node->definitionCount();
    return count;
}

void PvGsBaseModel::releaseSharedBlocks()
{
    for (const auto& [blockId, node] : m_blocks)
        node->invalidateAll();
}

void PvGsBaseModel::releaseBlocksHolding(const PvGiDrawable& drawable)
{
    // Such as a style or a linetype, which the drawables of any block may draw with.
    if (!drawable.isPersistent() || !releaseBlocksHolding(drawable.id()))
        releaseSharedBlocks();
}

bool PvGsBaseModel::releaseBlocksHolding(PvDbStub* drawableId)
{
    std::vector<PvDbStub*> changed{drawableId};
    std::unordered_set<PvGsBlockNode*> released;
    while (!changed.empty()) {
        PvDbStub* const id = changed.back();
        changed.pop_back();
        for (const auto& [blockId, node] : m_blocks) {
            if ((blockId != id && !node->holds(id)) || !released.insert(node.get()).second)
                continue;
            node->invalidateAll();
            for (const void* user : node->takeUsers())
                invalidateNode(user);
            changed.push_back(blockId);
        }
    }
    return !released.empty();
}

void PvGsBaseModel::invalidateNode(const void* key)
{
    if (const auto entity = m_entities.find(key); entity != m_entities.end()) {
        entity->second->invalidateAll();
        for (const auto& [rootKey, root] : m_roots)
            root->noteChildMoved(*entity->second);
    } else if (PvGsContainerNode* root = findRoot(key)) {
        root->invalidateAll();
    }
}

PvGsMaterialNode& PvGsBaseModel::addMaterialNode(PvDbStub* materialId)
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    std::unique_ptr<PvGsMaterialNode>& node = m_materials[materialId];
    if (!node)
        node = std::make_unique<PvGsMaterialNode>(*this, materialId);
    return *node;
}

PvGsMaterialNode* PvGsBaseModel::findMaterialNode(PvDbStub* materialId) const
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    const auto found = materialId ? m_materials.find(materialId) : m_materials.end();
    return found == m_materials.end() ? nullptr : found->second.get();
}

PvGsContainerNode* PvGsBaseModel::findRoot(const void* key) const
{
    const PvMutexAuxLock lock(m_sync.nodeListsLock());
    const auto found = m_roots.find(key);
    return found == m_roots.end() ? nullptr : found->second.get();
}

void PvGsBaseModel::onAdded(const PvGiDrawable& drawable, PvDbStub* parentId)
{
    if (PvGsContainerNode* parent = parentId ? findRoot(parentId) : nullptr)
        parent->addEntity(drawable, m_addMode == kAddAtHead);
    if (parentId)
        releaseBlocksHolding(parentId);
}

namespace {

/// A layer fills the layer traits that it is handed to set its attributes; anything else leaves them alone.
bool isLayer(const PvGiDrawable& drawable)
{
    static char untouched = 0;
    PvDbStub* const marker = reinterpret_cast<PvDbStub*>(&untouched);
    PvGiLayerTraits probe;
    probe.linetype = marker;
    drawable.setAttributes(&probe);
    return probe.linetype != marker;
}

} // namespace

void PvGsBaseModel::onModified(const PvGiDrawable& drawable)
{
    m_sync.checkLiveSection(findNode(drawable), drawable, nullptr);
    if (PvGsLayerNode* layer = drawable.id() ? findLayerNode(drawable.id()) : nullptr) {
        queueChangedLayer(*layer);
        return;
    }
    if (PvGsMaterialNode* material = findMaterialNode(drawable.id()))
        material->invalidateTraits();
    // A layer that no recording has drawn on has no node: nothing recorded depends on it.
    if (isLayer(drawable))
        return;
    const void* const key = nodeKey(drawable);
    const auto entity = m_entities.find(key);
    const bool isEntity = entity != m_entities.end();
    // Where it was drawn is drawn again; where it draws now, once it is recorded.
    if (isEntity) {
        invalidateNodeRegion(*entity->second);
        invalidateNode(key);
    }
    PvGsContainerNode* const root = findRoot(key);
    if (root)
        root->listChildrenAgain();
    if (isEntity || root)
        return;
    if (const auto* drawOrder =
            m_accessor->indirectData<PvGiIndirectEntityDataForSortents>(&drawable, PvGiIndirectKind::DrawOrder)) {
        onDrawOrderChanged(drawOrder->blockId(drawable));
        return;
    }
    releaseBlocksHolding(drawable);
}

void PvGsBaseModel::onDrawOrderChanged(PvDbStub* blockId)
{
    if (PvGsContainerNode* block = blockId ? findRoot(blockId) : nullptr) {
        invalidateNodeRegion(*block);
        block->reorder();
    }
    if (blockId)
        releaseBlocksHolding(blockId);
}

void PvGsBaseModel::onErased(const PvGiDrawable& drawable)
{
    // Layers, materials and blocks are named by id in what records with their help.
    PvDbStub* const id = drawable.id();
    if (PvGsLayerNode* layer = id ? findLayerNode(id) : nullptr)
        detachLayer(*layer);
    if (PvGsMaterialNode* material = findMaterialNode(id))
        detachMaterial(*material);
    const void* const key = nodeKey(drawable);
    const auto entity = m_entities.find(key);
    const bool isEntity = entity != m_entities.end();
    if (isEntity) {
        invalidateNodeRegion(*entity->second);
        detachEntity(*entity->second);
    }
    PvGsContainerNode* const root = findRoot(key);
    if (root)
        detachContainer(*root);
    else if (!isEntity)
        releaseBlocksHolding(drawable);
    if (const auto block = id ? m_blocks.find(id) : m_blocks.end(); block != m_blocks.end())
        detachBlock(*block->second);
}

void PvGsBaseModel::updateLayerNode(PvGsBaseVectorizer& vectorizer)
{
    if (m_changedLayers.empty())
        return;
    PvArray<PvGsLayerNode*> changed;
    bool isShownOtherwise = false;
    bool isFrozenOrThawed = false;
    for (PvGsLayerNode* node : std::exchange(m_changedLayers, {})) {
        node->setQueued(false);
        const PvSmartPtr<PvGiDrawable> layer = openDrawable(node->layerId());
        if (!layer)
            continue;
        switch (node->takeChange(*layer, vectorizer)) {
        case PvGsLayerNode::Change::Traits: changed.push_back(node); break;
        case PvGsLayerNode::Change::Frozen: isFrozenOrThawed = true; break;
        case PvGsLayerNode::Change::Shown: isShownOtherwise = true; break;
        case PvGsLayerNode::Change::None: break;
        }
    }
    if (isFrozenOrThawed) {
        invalidateAll();
        return;
    }
    if (!changed.empty())
        invalidateForLayerChange();
    // Also what is kept for numbers that no view has now.
    for (PvGsLayerNode* node : changed)
        forgetRecordingsUsing(*node);
    if (changed.empty() && isShownOtherwise) {
        for (const UseCount<PvGsView*>& entry : m_views) {
            if (PvGsDevice* device = entry.key->device())
                device->invalidate();
        }
    }
}

void PvGsBaseModel::invalidateForLayerChange()
{
    for (const UseCount<PvGsView*>& entry : m_views) {
        PvGsView& view = *entry.key;
        for (const auto& [key, root] : m_roots)
            root->invalidateForLayerChange(view);
        for (const auto& [key, entity] : m_entities)
            entity->invalidateForLayerChange(view);
        for (const auto& [blockId, block] : m_blocks)
            block->invalidateForLayerChange(view);
    }
}

void PvGsBaseModel::forgetRecordingsUsing(const PvGsNode& node)
{
    // Also those that no root lists now, which one may list again.
    for (const auto& [key, entity] : m_entities)
        entity->forgetRecordingsUsing(node);
    // A reference reaches the nodes of its block's graphics, shared or its own.
    for (const auto& [key, root] : m_roots)
        root->forgetRecordingsUsing(node);
}

void PvGsBaseModel::queueChangedLayer(PvGsLayerNode& node)
{
    if (!node.has(PvGsLayerNodeFlag::Queued)) {
        m_changedLayers.push_back(&node);
        node.setQueued(true);
    }
    for (auto& [localId, isInvalid] : m_isPropsInvalid)
        isInvalid = true;
}

void PvGsBaseModel::flushChangedLayers()
{
    for (PvGsLayerNode* node : std::exchange(m_changedLayers, {})) {
        node->invalidateAll();
        node->setQueued(false);
    }
}

PvGsView* PvGsBaseModel::viewNumbered(std::int32_t localId) const
{
    const auto found = std::find_if(m_views.begin(), m_views.end(),
                                    [&](const auto& entry) { return localIds().localId(entry.key) == localId; });
    return found == m_views.end() ? nullptr : found->key;
}

namespace {

template <class Entries, class Key>
void countUse(Entries& entries, const Key& key)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.key == key; });
    if (found != entries.end())
        ++found->count;
    else
        entries.push_back({key, 1});
}

template <class Entries, class Key>
void uncountUse(Entries& entries, const Key& key)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.key == key; });
    if (found != entries.end() && --found->count == 0)
        entries.erase(found);
}

} // namespace

void PvGsBaseModel::attachView(PvGsView& view)
{
    if (!m_context)
        m_context = &view.userGiContext();
    countUse(m_views, &view);
    countUse(m_viewModules, view.graphicsModule());
    assignLocalViewportId(view, nullptr);
    if (m_accessor == &PvGsIndirectEntityAccessorStubImpl::instance() && view.indirectEntityAccessor())
        m_accessor = view.indirectEntityAccessor();
}

void PvGsBaseModel::detachView(PvGsView& view)
{
    uncountUse(m_views, &view);
    uncountUse(m_viewModules, view.graphicsModule());
}

PvArray<PvGsView*> PvGsBaseModel::views() const
{
    PvArray<PvGsView*> views;
    views.reserve(m_views.size());
    for (const UseCount<PvGsView*>& entry : m_views)
        views.push_back(entry.key);
    return views;
}

int PvGsBaseModel::moduleUseCount(const PvGsModule* module) const
{
    const auto found = std::find_if(m_viewModules.begin(), m_viewModules.end(),
                                    [&](const auto& entry) { return entry.key == module; });
    return found == m_viewModules.end() ? 0 : found->count;
}

std::int32_t PvGsBaseModel::assignLocalViewportId(PvGsView& view, const PvGsView* sharedWith)
{
    return localIds().localViewportId(view, sharedWith);
}

void PvGsBaseModel::invalidateNodeRegion(const PvGsNode& node)
{
    for (const UseCount<PvGsView*>& entry : m_views) {
        if (const std::optional<PvGeExtents3d> extents = node.extents(entry.key))
            entry.key->invalidateExtents(*extents, node.maxLineweight());
    }
}

void pvGsCountViewports(PvGsViewportCounts& counts, const PvGsBaseModel& model)
{
    counts.clear();
    const PvArray<PvGsView*> views = model.views();
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        if (const std::optional<std::int32_t> localId = model.localIds().localId(*view))
            counts.add(*localId);
    }
}

void PvGsBaseModel::invalidateViewports(PvGsView& view, PvGiViewDependencies changed)
{
    // Shared block graphics are recorded for the root whose update draws their references: the view's drawables.
    if (!m_blocks.empty()) {
        for (const PvGsDrawableHolder& holder : view.drawables()) {
            if (holder.model.get() != this)
                continue;
            for (const auto& [blockId, block] : m_blocks)
                block->invalidateDefinitions(view, changed, holder.persistentId);
        }
    }
    for (const auto& [key, root] : m_roots)
        root->invalidate(view, changed);
    if (const std::optional<std::int32_t> localId = localIds().localId(&view)) {
        m_isPropsInvalid[*localId] = true;
        if (changed.hasAll(kPvGiEveryViewDependency)) {
            m_viewProps.erase(*localId);
            m_changedSinceLastRegen.erase(*localId);
        }
    }
}

void PvGsBaseModel::invalidate(PvGsView* view)
{
    if (view) {
        invalidateViewports(*view, kPvGiEveryViewDependency);
        return;
    }
    for (PvGsView* each : views())
        invalidateViewports(*each, kPvGiEveryViewDependency);
}

void PvGsBaseModel::invalidateBlockSharing(PvGsView& view, PvDbStub* containerId)
{
    if (const std::optional<std::int32_t> localId = localIds().localId(&view)) {
        for (const auto& [blockId, block] : m_blocks)
            block->invalidateRegenDefinitions(*localId, containerId);
    }
}

void PvGsBaseModel::invalidateAll()
{
    m_materialCache.invalidateAll();
    releaseSharedBlocks();
    for (const auto& [key, root] : m_roots)
        root->invalidateAll();
    for (const auto& [key, entity] : m_entities)
        entity->invalidateAll();
    for (auto& [localId, isInvalid] : m_isPropsInvalid)
        isInvalid = true;
}

namespace {

using Path = std::vector<const PvGiPathNode*>;

PvGsHighlightBranch::Key keyOf(const PvGiPathNode& element)
{
    if (element.drawableId())
        return element.drawableId();
    return PvGsHighlightBranch::Key(*element.drawable());
}

PvSmartPtr<PvGsHighlightBranch> newBranchOf(const PvGsEntityNode& node, PvGiMarker marker = 0)
{
    if (node.drawableId())
        return PvGsHighlightBranch::createBranch(node.drawableId(), marker);
    const PvSmartPtr<PvGiDrawable> drawable = node.underlyingDrawable();
    return drawable ? PvGsHighlightBranch::createBranch(PvGsHighlightBranch::Key(*drawable), marker) : nullptr;
}

/// 0 and the marker of none both stand for the whole drawable.
PvGiMarker markerOf(const PvGiPathNode& element)
{
    return std::max<PvGiMarker>(element.selectionMarker(), 0);
}

/// The whole drawable, or the one sub-entity that the marker names.
void highlightLeaf(PvGsEntityNode& node, PvGiMarker marker, bool on)
{
    if (marker == 0) {
        node.highlight(on, true);
        return;
    }
    if (node.flags().has(PvGsNodeFlag::WholeBranchHighlighted))
        return;
    PvSmartPtr<PvGsHighlightBranch> branch = node.highlightBranch();
    if (on && !branch)
        branch = newBranchOf(node);
    if (!branch)
        return;
    if (on)
        branch->addMarker(marker);
    else
        branch->removeMarker(marker);
    const bool isLeft = !branch->isEmpty();
    node.setHighlightBranch(isLeft ? branch.get() : nullptr);
    node.highlight(isLeft, false);
}

/// The elements inside the reference, less the blocks, which stand for nothing that a branch could name.
Path insideReference(const Path& path, PvGsBaseModel& model)
{
    Path inside;
    for (std::size_t index = 2; index < path.size(); ++index) {
        const PvGiPathNode& element = *path[index];
        const PvSmartPtr<PvGiDrawable> drawable =
            element.drawable() ? PvSmartPtr<PvGiDrawable>(const_cast<PvGiDrawable*>(element.drawable()))
                               : model.openDrawable(element.drawableId());
        if (index + 1 < path.size() && drawable && drawable->setAttributes(nullptr).has(PvGiAttribute::Container))
            continue;
        inside.push_back(&element);
    }
    return inside;
}

/// The reference's branch gets a branch for each element inside it, or loses the sub-path; a branch left empty
/// goes, and with the reference's own the highlighting.
void highlightInside(PvGsEntityNode& reference, PvGiMarker ownMarker, const Path& inside, bool on)
{
    PvSmartPtr<PvGsHighlightBranch> root = reference.highlightBranch();
    if (on) {
        if (!root)
            root = newBranchOf(reference, ownMarker);
        if (!root)
            return;
        PvGsHighlightBranch* branch = root.get();
        for (const PvGiPathNode* element : inside)
            branch = &branch->addChild(keyOf(*element));
        if (const PvGiMarker marker = markerOf(*inside.back()); marker != 0)
            branch->addMarker(marker);
        reference.setHighlightBranch(root.get());
        reference.highlight(true, false);
        return;
    }
    if (!root)
        return;
    std::vector<PvGsHighlightBranch*> chain{root.get()};
    for (const PvGiPathNode* element : inside) {
        PvGsHighlightBranch* const child = chain.back()->findChild(keyOf(*element));
        if (!child)
            return;
        chain.push_back(child);
    }
    if (const PvGiMarker marker = markerOf(*inside.back()); marker != 0) {
        chain.back()->removeMarker(marker);
    } else {
        // Removing the branch frees it, so the chain ends at its parent.
        chain[chain.size() - 2]->removeChild(*chain.back());
        chain.pop_back();
    }
    for (std::size_t index = chain.size() - 1; index > 0; --index) {
        if (chain[index]->isEmpty())
            chain[index - 1]->removeChild(*chain[index]);
    }
    const bool isLeft = !root->isEmpty();
    reference.setHighlightBranch(isLeft ? root.get() : nullptr);
    reference.highlight(isLeft, false);
}

} // namespace

void PvGsBaseModel::highlight(const PvGiPathNode& leaf, bool on)
{
    Path path;
    for (const PvGiPathNode* element = &leaf; element; element = element->parent())
        path.push_back(element);
    std::reverse(path.begin(), path.end());
    // The first element is what a view shows; what it holds is highlighted in the nodes of its children.
    if (path.size() < 2)
        return;
    const auto found =
        m_entities.find(path[1]->drawableId() ? static_cast<const void*>(path[1]->drawableId()) : path[1]->drawable());
    if (found == m_entities.end())
        return;
    PvGsEntityNode& node = *found->second;
    const bool wasHighlighted = node.isHighlighted();
    const PvGsHighlightBranch* const branchBefore = node.highlightBranch();
    const std::size_t sizeBefore = branchBefore ? branchBefore->size() : 0;

    if (path.size() == 2)
        highlightLeaf(node, markerOf(*path[1]), on);
    else if (const Path inside = insideReference(path, *this); !inside.empty())
        highlightInside(node, markerOf(*path[1]), inside, on);

    const PvGsHighlightBranch* const branchAfter = node.highlightBranch();
    const bool isBranchChanged = branchAfter != branchBefore || (branchAfter ? branchAfter->size() : 0) != sizeBefore;
    const bool isFlagChanged = node.isHighlighted() != wasHighlighted;
    if (!isBranchChanged && !isFlagChanged)
        return;
    const PvGsDevice* const device = referenceDevice();
    const bool isPlayedHighlighted =
        device && (!isFlagChanged || device->options().has(PvGsDevice::Option::DynamicHighlight)) &&
        (!isBranchChanged || device->options().has(PvGsDevice::Option::DynamicSubHighlight));
    if (!isPlayedHighlighted) {
        invalidateNode(found->first);
        return;
    }
    invalidateNodeRegion(node);
}

void PvGsBaseModel::invalidate(InvalidationHint hint)
{
    switch (hint) {
    case InvalidationHint::Nothing: return;
    case InvalidationHint::ViewProps: m_viewProps.clear(); return;
    case InvalidationHint::Everything:
        invalidateAll();
        for (const auto& [layerId, node] : m_layers)
            node->invalidateAll();
        flushChangedLayers();
        invalidate(InvalidationHint::VectorizerCaches);
        invalidate(InvalidationHint::ViewProps);
        return;
    case InvalidationHint::Materials: m_materialCache.invalidateAll(); return;
    case InvalidationHint::VectorizerCaches:
        // A vectorizer keeps what it learnt of layers and materials for one pass only: the views draw again.
        for (const UseCount<PvGsView*>& entry : m_views)
            entry.key->invalidate();
        return;
    }
    throw PvError(PvResult::InvalidInput);
}

void PvGsBaseModel::updateViewProps(PvGsView& view)
{
    const std::int32_t localId = view.localViewportId(this);
    const PvGsViewSnapshot now(view);
    const auto [known, isFirst] = m_viewProps.try_emplace(localId, now);
    if (isFirst) {
        m_changedSinceLastRegen[localId] = kPvGiEveryViewDependency;
        return;
    }
    const PvGiViewDependencies changed = changesToRecordings(known->second, now);
    m_changedSinceLastRegen[localId] = changed;
    if (changed.any())
        invalidateViewports(view, changed);
    known->second = now;
}

const PvGsViewSnapshot* PvGsBaseModel::viewRecord(std::int32_t localId) const
{
    const auto found = m_viewProps.find(localId);
    return found == m_viewProps.end() ? nullptr : &found->second;
}

PvGiViewDependencies PvGsBaseModel::changedSinceLastRegen(std::int32_t localId) const
{
    const auto found = m_changedSinceLastRegen.find(localId);
    return found == m_changedSinceLastRegen.end() ? kPvGiEveryViewDependency : found->second;
}

PvArray<PvGsMetafileHolder::ViewInUse> PvGsBaseModel::viewsInUse() const
{
    PvArray<PvGsMetafileHolder::ViewInUse> inUse;
    for (const auto& [localId, record] : m_viewProps) {
        if (!record.isEmpty())
            inUse.push_back({localId, record.regenType()});
    }
    return inUse;
}

void PvGsBaseModel::saveViewRecords(PvGsMetafileReuseSource& source) const
{
    for (const auto& [localId, record] : m_viewProps)
        source.savedRecords[localId] = {record, !record.isEmpty() && !isViewPropsInvalid(localId)};
}

void PvGsBaseModel::removeViewRecords()
{
    m_viewProps.clear();
    m_changedSinceLastRegen.clear();
}

bool PvGsBaseModel::isLayerFrozenInAnyView(PvDbStub* layerId) const
{
    const PvArray<PvGsView*> shownIn = views();
    return std::any_of(shownIn.begin(), shownIn.end(),
                       [&](const PvGsView* view) { return pvGsSortedContains(layerId, view->frozenLayers()); });
}

bool PvGsBaseModel::isViewPropsInvalid(std::int32_t localId) const
{
    const auto found = m_isPropsInvalid.find(localId);
    return found != m_isPropsInvalid.end() && found->second;
}

void PvGsBaseModel::setViewPropsValid(std::int32_t localId)
{
    m_isPropsInvalid[localId] = false;
}

bool PvGsBaseModel::keepsViewState(std::int32_t localId) const
{
    return std::any_of(m_roots.begin(), m_roots.end(),
                       [&](const auto& entry) { return entry.second->keepsRecordingFor(localId); });
}

void PvGsBaseModel::setRenderModeOverride(PvGiRenderMode mode)
{
    if (mode == m_renderModeOverride)
        return;
    m_renderModeOverride = mode;
    // As when a view's own mode changes; its regeneration type may change with it.
    for (const UseCount<PvGsView*>& entry : m_views)
        invalidateViewports(*entry.key, {Fact::RenderMode, Fact::RegenType});
}

void PvGsBaseModel::setTransform(const PvGeMatrix3d& transform)
{
    if (transform == m_transform)
        return;
    m_transform = transform;
    invalidateAll();
}

void PvGsBaseModel::setVisualStyle(PvDbStub* visualStyleId)
{
    if (!visualStyleId) {
        m_visualStyle.reset();
        m_givenVisualStyle.reset();
        return;
    }
    auto properties = pvStrictCast<PvGsVisualStyleProperties>(PvGsVisualStyleProperties::classDescriptor()->create());
    if (!properties)
        throw PvError(PvResult::NotThatKindOfClass);
    properties->setOpener([this](PvDbStub* id) { return openDrawable(id); });
    const PvSmartPtr<PvGiDrawable> style = openDrawable(visualStyleId);
    properties->update(style.get(), nullptr, PvGsPropertiesKind::VisualStyle);
    m_visualStyle = std::move(properties);
    m_givenVisualStyle.reset();
}

void PvGsBaseModel::setVisualStyle(const PvGiVisualStyle& style)
{
    if (!m_visualStyle)
        return;
    auto copy = std::make_unique<PvGiVisualStyle>(style);
    m_visualStyle->setVisualStyle(copy.get());
    m_givenVisualStyle = std::move(copy);
}

bool PvGsBaseModel::visualStyle(PvGiVisualStyle& style) const
{
    const PvGiVisualStyle* const own = m_visualStyle ? m_visualStyle->visualStyle() : nullptr;
    if (!own)
        return false;
    style = *own;
    return true;
}

PvDbStub* PvGsBaseModel::visualStyleId() const
{
    return m_visualStyle ? m_visualStyle->underlyingDrawableId() : nullptr;
}

bool PvGsBaseModel::onLayoutSwitched(PvDbStub* layoutId, const PvGiIndirectEntityAccessor& accessor)
{
    resetReuseCounts();
    const PvSmartPtr<PvGiDrawable> layout = openDrawable(layoutId);
    const PvGiIndirectEntityDataForLayout* const data = layoutData(layout.get(), accessor);
    if (!data) {
        invalidate(InvalidationHint::Everything);
        return false;
    }
    PvRxObject* const database = accessor.databaseOfObject(layoutId);
    PvDbStub* const modelSpaceId = accessor.modelSpaceBlockId(database);
    const bool isModelLayout = !data->isValid() || data->isModelLayout(layout.get());
    PvGsContainerNode* const modelSpace = modelSpaceId ? findRoot(modelSpaceId) : nullptr;
    PvDbStub* const paperSpaceId = isModelLayout ? nullptr : data->blockId(layout.get());
    PvGsContainerNode* const paperSpace = paperSpaceId ? findRoot(paperSpaceId) : nullptr;

    // Linetypes that scale by paper space are recorded at the scale of each viewport's layout.
    if (isModelLayout || !data->psltscale(layout.get())) {
        const PvSmartPtr<PvGiDrawable> current = openDrawable(accessor.currentLayoutId(database));
        const PvGiIndirectEntityDataForLayout* const currentData = layoutData(current.get(), accessor);
        if (currentData &&
            (currentData->blockId(current.get()) == modelSpaceId || !currentData->psltscale(current.get()))) {
            for (const auto& [layerId, node] : m_layers) {
                if (node->has(PvGsLayerNodeFlag::PerViewport))
                    node->invalidateAll();
            }
            for (PvGsContainerNode* container : {modelSpace, paperSpace}) {
                if (container)
                    container->beginMetafileReuse();
            }
            removeViewRecords();
            return true;
        }
    }
    invalidate(InvalidationHint::Everything);
    return false;
}

void PvGsBaseModel::finishLayoutSwitch(PvDbStub* layoutId, const PvGiIndirectEntityAccessor& accessor)
{
    PvDbStub* const modelSpaceId = accessor.modelSpaceBlockId(accessor.databaseOfObject(layoutId));
    if (PvGsContainerNode* modelSpace = modelSpaceId ? findRoot(modelSpaceId) : nullptr)
        modelSpace->endMetafileReuse();
    const PvSmartPtr<PvGiDrawable> layout = openDrawable(layoutId);
    if (const PvGiIndirectEntityDataForLayout* data = layoutData(layout.get(), accessor)) {
        PvDbStub* const blockId = data->blockId(layout.get());
        if (PvGsContainerNode* paperSpace = blockId && blockId != modelSpaceId ? findRoot(blockId) : nullptr)
            paperSpace->endMetafileReuse();
    }
    resetReuseCounts();
}

namespace {

thread_local std::size_t t_recordings = 0;

} // namespace

void PvGsBaseModel::countRecording()
{
    m_recordingCount.fetch_add(1, std::memory_order_relaxed);
    ++t_recordings;
}

std::size_t PvGsBaseModel::recordingsOnThisThread()
{
    return t_recordings;
}
