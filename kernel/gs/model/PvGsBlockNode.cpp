#include "kernel/gs/model/PvGsBlockNode.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockReferenceNode.h"
#include "kernel/gs/model/PvGsLayerNode.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

/// Scales and linetype scales closer than this share of the larger draw alike: references of a drawing a trillionth
/// across scale their blocks by trillionths, all of them within a fixed ten-billionth of each other.
constexpr double kSameShareOfScale = 1e-10;

/// -1, 0 or 1, as `one` comes before, with or after `other`.
int compareScales(double one, double other)
{
    if (std::abs(one - other) <= kSameShareOfScale * std::max(std::abs(one), std::abs(other)))
        return 0;
    return one < other ? -1 : 1;
}

/// What a plot style is while no plot is generated: every one draws alike then.
constexpr int kPlotStyleByLayer = 2;

std::uintptr_t bitsOf(const PvDbStub* id)
{
    return reinterpret_cast<std::uintptr_t>(id);
}

} // namespace

bool PvGsSharedDefinitionKey::operator<(const PvGsSharedDefinitionKey& other) const
{
    const auto ids = [](const PvGsSharedDefinitionKey& key) {
        return std::tuple(bitsOf(key.rootDrawable), bitsOf(key.layer), bitsOf(key.lineType), key.color, key.lineWeight,
                          bitsOf(key.material), key.transparency);
    };
    if (ids(*this) != ids(other))
        return ids(*this) < ids(other);
    for (const auto& [one, another] : {std::pair(lineTypeScale, other.lineTypeScale), std::pair(scale.x, other.scale.x),
                                       std::pair(scale.y, other.scale.y), std::pair(scale.z, other.scale.z)}) {
        if (const int order = compareScales(one, another); order != 0)
            return order < 0;
    }
    return std::tuple(plotStyleNameType, bitsOf(plotStyleId)) <
           std::tuple(other.plotStyleNameType, bitsOf(other.plotStyleId));
}

PvGsBlockNode::PvGsBlockNode(PvGsBaseModel& model, PvDbStub* blockId) : m_model(model), m_blockId(blockId) {}

PvGsBlockNode::~PvGsBlockNode()
{
    destroyChildNodes();
}

PvGsSharedDefinitionKey PvGsBlockNode::makeDefinitionKey(PvDbStub* rootDrawableId,
                                                         const PvGiSubEntityTraitsData& traits,
                                                         const PvGeVector3d& scale, bool isPlotGeneration)
{
    PvGsSharedDefinitionKey key{.rootDrawable = rootDrawableId,
                                .layer = traits.layer,
                                .lineType = traits.lineType,
                                .color = traits.color.color(),
                                .lineWeight = static_cast<int>(traits.lineWeight),
                                .lineTypeScale = traits.lineTypeScale,
                                .plotStyleNameType = kPlotStyleByLayer,
                                .material = traits.material,
                                .transparency = traits.transparency.word(),
                                .scale = scale};
    if (isPlotGeneration) {
        key.plotStyleNameType = static_cast<int>(traits.plotStyleNameType);
        key.plotStyleId = traits.plotStyleNameId;
    }
    return key;
}

std::shared_ptr<PvGsSharedRefDefinition> PvGsBlockNode::findOrCreateDefinition(const PvGsSharedDefinitionKey& key)
{
    const PvMutexAuxLock lock(m_definitionsLock);
    std::shared_ptr<PvGsSharedRefDefinition>& definition = m_definitions[key];
    if (!definition)
        definition = std::make_shared<PvGsSharedRefDefinition>(m_model);
    return definition;
}

void PvGsBlockNode::removeDefinition(const PvGsSharedRefDefinition& definition)
{
    const PvMutexAuxLock lock(m_definitionsLock);
    const auto found = std::find_if(m_definitions.begin(), m_definitions.end(),
                                    [&](const auto& entry) { return entry.second.get() == &definition; });
    if (found == m_definitions.end())
        return;
    found->second->markRemoved();
    m_definitions.erase(found);
}

void PvGsBlockNode::releaseDefinitions()
{
    for (const auto& [key, definition] : m_definitions)
        definition->markRemoved();
    m_definitions.clear();
}

void PvGsBlockNode::detachAndReleaseDefinitions()
{
    for (const auto& [key, definition] : m_definitions)
        definition->releaseContent();
    releaseDefinitions();
}

void PvGsBlockNode::eraseDeadDefinitions()
{
    // Out of the map first: emptying one ends the references inside it, which may ask the same of their blocks. A
    // reference may go on any thread of a regeneration, while others find the block's definitions.
    std::vector<std::shared_ptr<PvGsSharedRefDefinition>> dead;
    {
        const PvMutexAuxLock lock(m_definitionsLock);
        std::erase_if(m_definitions, [&](const auto& entry) {
            if (!entry.second->isDead())
                return false;
            dead.push_back(entry.second);
            return true;
        });
    }
    for (const std::shared_ptr<PvGsSharedRefDefinition>& definition : dead) {
        definition->markRemoved();
        definition->releaseContent();
    }
}

void PvGsBlockNode::invalidateDefinitionsForView(PvGsView& view, std::int32_t localId, PvGiViewDependencies mask)
{
    for (const auto& [key, definition] : m_definitions) {
        if (definition->validity().awareFlags(localId).has(mask))
            definition->invalidate(&view, mask);
    }
}

void PvGsBlockNode::invalidateRegenDefinitions(std::int32_t localId, PvDbStub* rootDrawableId)
{
    for (const auto& [key, definition] : m_definitions) {
        if (key.rootDrawable == rootDrawableId && definition->validity().isExtentsDependent(localId))
            definition->markInvalidFor(localId);
    }
}

void PvGsBlockNode::invalidateDefinitions(PvGsView& view, PvGiViewDependencies mask, PvDbStub* rootDrawableId)
{
    const std::optional<std::int32_t> localId = m_model.localIds().localId(&view);
    for (const auto& [key, definition] : m_definitions) {
        if (key.rootDrawable == rootDrawableId && localId && definition->validity().awareFlags(*localId).has(mask))
            definition->invalidate(&view, mask);
    }
}

void PvGsBlockNode::setSharingDisabled(bool on)
{
    // What the map held goes once the lock is let go: the last definition to go empties its nodes.
    std::map<PvGsSharedDefinitionKey, std::shared_ptr<PvGsSharedRefDefinition>> released;
    const PvMutexAuxLock lock(m_definitionsLock);
    if (on == isSharingDisabled())
        return;
    m_sharingDisabled.fetch_add(on ? 1 : -1, std::memory_order_acq_rel);
    if (!on)
        return;
    for (const auto& [key, definition] : m_definitions)
        definition->markRemoved();
    released.swap(m_definitions);
}

PvGsModel& PvGsBlockNode::model() const
{
    return m_model;
}

void PvGsBlockNode::invalidateAll()
{
    invalidateReferences(nullptr);
}

void PvGsBlockNode::unload()
{
    // Nothing that the nested graphics keep may name an object of the drawing that went.
    invalidateReferences(nullptr);
    m_isUnloaded = true;
}

void PvGsBlockNode::invalidate(PvGsView& view, PvGiViewDependencies)
{
    invalidateReferences(&view);
}

void PvGsBlockNode::invalidateForLayerChange(PvGsView& view)
{
    const std::optional<std::int32_t> localId = m_model.localIds().localId(&view);
    bool isBlockInvalid = false;
    for (auto entry = m_definitions.begin(); entry != m_definitions.end() && !isBlockInvalid;) {
        const PvGsLayerNode* const layer = entry->first.layer ? m_model.findLayerNode(entry->first.layer) : nullptr;
        if (layer && !layer->hasTraits()) {
            isBlockInvalid = true;
            break;
        }
        const std::shared_ptr<PvGsSharedRefDefinition>& definition = entry->second;
        if (!localId || definition->isValidFor(*localId)) {
            ++entry;
            continue;
        }
        // The map's and this reference's: another reference plays it still.
        if (definition.use_count() > 1) {
            isBlockInvalid = true;
            break;
        }
        definition->releaseContent();
        definition->markRemoved();
        entry = m_definitions.erase(entry);
    }
    if (isBlockInvalid) {
        invalidate(view, {});
        return;
    }
    for (const auto& [key, definition] : m_definitions)
        definition->invalidateForLayerChange(view);
}

void PvGsBlockNode::invalidateReferences(PvGsView* view)
{
    detachAndReleaseDefinitions();
    if (isSharingDisabled())
        m_sharingDisabled.fetch_sub(1, std::memory_order_acq_rel);
    // Invalidating a reference may end a reference nested in its content, which leaves the set.
    const std::vector<PvGsBlockReferenceNode*> references(m_references.begin(), m_references.end());
    for (PvGsBlockReferenceNode* reference : references) {
        if (!m_references.contains(reference))
            continue;
        reference->releaseNestedContent();
        if (view)
            reference->invalidate(*view, PvGiViewDependencies::fromBits(PvGsAwareFlagsArray::kUnset));
        else
            m_model.invalidateReference(*reference);
    }
}

void PvGsBlockNode::destroyChildNodes()
{
    for (PvGsBlockReferenceNode* reference : std::exchange(m_references, {}))
        reference->forgetBlockNode();
    detachAndReleaseDefinitions();
}
