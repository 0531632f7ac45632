#include "kernel/gs/model/PvGsEntityMetafile.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsDisplayContext.h"
#include "kernel/gs/model/PvGsHighlightBranch.h"
#include "kernel/gs/model/PvGsLayerNode.h"
#include "kernel/gs/model/PvGsViewSnapshot.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <map>

PV_DEFINE_CLASS(PvGsEntityMetafile);

namespace {

using Fact = PvGiViewDependency;

/// All that an empty drawing may depend on and still be shared: it is empty only in some regeneration types, render
/// modes or for some frozen layers.
constexpr PvGiViewDependencies kSharedEmptyFacts{Fact::RegenType, Fact::RenderMode, Fact::FrozenLayers};

const PvGsLayerNode* layerOf(const PvGsMetafilePart& part)
{
    return dynamic_cast<const PvGsLayerNode*>(part.layerNode);
}

bool isNested(const PvGsMetafilePart& part)
{
    return pvCast<PvGsNestedMetafile>(part.metafile.get()) != nullptr;
}

bool isOnFrozenLayer(const PvGsMetafilePart& part, std::span<PvDbStub* const> frozenIds)
{
    return part.layerId && pvGsSortedContains(part.layerId, frozenIds);
}

/// Whether a part on the layer plays for that play type: one on a layer that is off only to be measured, or where
/// nested content belongs, which has layers of its own.
bool layerShowsPart(const PvGsLayerNode& layer, const PvGsMetafilePart& part, const PvGsBaseVectorizer& vectorizer,
                    PvGsPlayType playType)
{
    if (layer.isShownIn(vectorizer))
        return true;
    const bool isOffOnly = layer.traits().flags.has(PvGiAttribute::LayerOff) &&
                           !layer.traits().flags.has(PvGiAttribute::LayerFrozen) &&
                           vectorizer.view().isLayerVisible(layer.layerId());
    return isOffOnly && (playType == PvGsPlayType::Extents || isNested(part));
}

/// A part that a highlighted branch names by its markers is highlighted marker by marker, not as a whole.
class [[nodiscard]] WholeHighlightOff
{
public:
    explicit WholeHighlightOff(PvGsBaseVectorizer& vectorizer)
        : m_vectorizer(vectorizer), m_isOff(vectorizer.isHighlighted() && vectorizer.highlightBranch() &&
                                            !vectorizer.highlightBranch()->markers().empty())
    {
        if (m_isOff)
            m_vectorizer.setHighlighted(false);
    }
    WholeHighlightOff(const WholeHighlightOff&) = delete;
    WholeHighlightOff& operator=(const WholeHighlightOff&) = delete;
    ~WholeHighlightOff()
    {
        if (m_isOff)
            m_vectorizer.setHighlighted(true);
    }

private:
    PvGsBaseVectorizer& m_vectorizer;
    const bool m_isOff;
};

} // namespace

bool PvGsEntityMetafile::isEmpty() const
{
    return std::none_of(parts.begin(), parts.end(), [](const PvGsMetafilePart& part) { return part.metafile; });
}

bool PvGsEntityMetafile::hasPlayablePart(const PvGsBaseVectorizer& vectorizer, PvGsPlayType playType) const
{
    return std::any_of(parts.begin(), parts.end(), [&](const PvGsMetafilePart& part) {
        const PvGsLayerNode* const layer = layerOf(part);
        return part.metafile && (!layer || layerShowsPart(*layer, part, vectorizer, playType));
    });
}

bool PvGsEntityMetafile::hasInvalidLayerTraits(std::int32_t /*localId*/) const
{
    // A layer node keeps one set of traits for every view.
    return std::any_of(parts.begin(), parts.end(), [](const PvGsMetafilePart& part) {
        const PvGsLayerNode* const layer = layerOf(part);
        return layer && !layer->hasTraits();
    });
}

bool PvGsEntityMetafile::hasPartOnViewFrozenLayer() const
{
    return std::any_of(parts.begin(), parts.end(), [](const PvGsMetafilePart& part) {
        const PvGsLayerNode* const layer = layerOf(part);
        const auto* model = layer ? dynamic_cast<const PvGsBaseModel*>(&layer->model()) : nullptr;
        return model && model->isLayerFrozenInAnyView(layer->layerId());
    });
}

bool PvGsEntityMetafile::play(PvGsBaseVectorizer& vectorizer, PvGsPlayType playType, PvGsNode& node,
                              PvGsBaseContext* nestedHandler) const
{
    bool hasPlayed = false;
    // Material nodes are displayed to make their materials current.
    std::optional<PvGsDisplayContext> materials;
    for (const PvGsMetafilePart& part : parts) {
        if (vectorizer.regenAbort())
            return hasPlayed;
        if (!part.metafile || (playType == PvGsPlayType::NestedOnly && !isNested(part)))
            continue;
        if (const PvGsLayerNode* layer = layerOf(part); layer && !layerShowsPart(*layer, part, vectorizer, playType))
            continue;
        if (const auto* nested = pvCast<PvGsNestedMetafile>(part.metafile.get())) {
            if (nestedHandler && nestedHandler->playNestedMetafile(node, *nested))
                hasPlayed = true;
            continue;
        }
        // A part recorded without a material plays without one, whatever the part before it had.
        if (part.materialNode) {
            if (!materials)
                materials.emplace(vectorizer);
            part.materialNode->display(*materials);
        } else {
            vectorizer.makeMaterialCurrent(nullptr);
        }
        const WholeHighlightOff byMarkers(vectorizer);
        vectorizer.playMetafileInContext(*part.metafile, &node);
        hasPlayed = true;
    }
    return hasPlayed;
}

PvSmartPtr<PvGsEntityMetafile> pvGsSharedEmptyMetafile(PvGiViewDependencies awareFlags)
{
    if (awareFlags.without(kSharedEmptyFacts).any())
        return nullptr;
    // Lives as long as the process, as the graphics module's statics do.
    static PvMutexAux mutex;
    static auto* const shared = new std::map<std::uint32_t, PvSmartPtr<PvGsEntityMetafile>>();
    const PvMutexAuxLock lock(mutex);
    PvSmartPtr<PvGsEntityMetafile>& empty = (*shared)[awareFlags.bits()];
    if (!empty)
        empty = pvCreate<PvGsEntityMetafile>(awareFlags);
    return empty;
}

bool pvGsSortedContains(PvDbStub* layerId, std::span<PvDbStub* const> layerIds)
{
    return std::binary_search(layerIds.begin(), layerIds.end(), layerId, std::less());
}

bool pvGsSortedIncludes(std::span<PvDbStub* const> contained, std::span<PvDbStub* const> containing)
{
    return std::includes(containing.begin(), containing.end(), contained.begin(), contained.end(), std::less());
}

PvSmartPtr<PvGsEntityMetafile> pvGsFilterFrozenLayers(const PvSmartPtr<PvGsEntityMetafile>& metafile,
                                                      std::span<PvDbStub* const> frozenIds)
{
    const PvArray<PvGsMetafilePart>& parts = metafile->parts;
    const auto firstFrozen = std::find_if(
        parts.begin(), parts.end(), [&](const PvGsMetafilePart& part) { return isOnFrozenLayer(part, frozenIds); });
    if (firstFrozen == parts.end())
        return metafile;
    const PvGiViewDependencies awareFlags = metafile->awareFlags | Fact::FrozenLayers;
    if (parts.size() == 1) {
        PvSmartPtr<PvGsEntityMetafile> empty = pvGsSharedEmptyMetafile(awareFlags);
        return empty ? empty : pvCreate<PvGsEntityMetafile>(awareFlags);
    }
    // Parts without a layer stay: they are nested content, whose layers are their own.
    PvSmartPtr<PvGsEntityMetafile> filtered = pvCreate<PvGsEntityMetafile>(awareFlags);
    filtered->worldToEye = metafile->worldToEye;
    filtered->maxLineweight = metafile->maxLineweight;
    std::copy_if(parts.begin(), parts.end(), std::back_inserter(filtered->parts),
                 [&](const PvGsMetafilePart& part) { return !isOnFrozenLayer(part, frozenIds); });
    if (!filtered->isEmpty()) {
        filtered->extents = metafile->extents;
        filtered->eyeExtents = metafile->eyeExtents;
        filtered->eyeParts = metafile->eyeParts;
    }
    return filtered;
}

bool pvGsFrozenLayersCompatible(PvSmartPtr<PvGsEntityMetafile>& metafile, const PvGsViewSnapshot& other,
                                const PvGsViewSnapshot& self)
{
    const PvArray<PvDbStub*>& frozenHere = self.frozenLayers();
    const PvArray<PvDbStub*>& frozenThere = other.frozenLayers();
    if (!metafile->awareFlags.has(Fact::FrozenLayers) || frozenHere.size() != frozenThere.size()) {
        const bool isCompatible =
            !metafile->awareFlags.has(Fact::FrozenLayers) || pvGsSortedIncludes(frozenThere, frozenHere);
        if (isCompatible && !frozenHere.empty())
            metafile = pvGsFilterFrozenLayers(metafile, frozenHere);
        return isCompatible;
    }
    return frozenHere == frozenThere;
}
