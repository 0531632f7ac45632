#include "kernel/gs/model/PvGsLayerNode.h"

#include "kernel/gi/vectorizer/PvGiLayerTraitsTaker.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGiLayerTraitsTakerView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"

namespace {

/// What recorded graphics of the layer's entities do not depend on: these are applied as they are played. In a plot,
/// what is not plotted is not recorded either.
PvGiAttributes appliedOnPlaying(const PvGsBaseVectorizer& vectorizer)
{
    if (vectorizer.context().isPlotGeneration())
        return PvGiAttribute::LayerOff;
    return {PvGiAttribute::LayerOff, PvGiAttribute::LayerPlottable};
}

/// The traits by which entities on the layer were recorded: all but the flags and the transparency.
bool recordsAlike(const PvGiLayerTraitsData& one, const PvGiLayerTraitsData& other)
{
    return one.color == other.color && one.lineweight == other.lineweight && one.linetype == other.linetype &&
           one.plotStyleNameType == other.plotStyleNameType && one.material == other.material &&
           (one.plotStyleNameType != PvGiPlotStyleNameType::ById || one.plotStyleNameId == other.plotStyleNameId);
}

/// The layer's traits in a view that no vectorizer draws now, with its overrides for the view's viewport.
PvGiLayerTraitsData takenIn(const PvGiDrawable& layer, const PvGsView& view)
{
    PvGiLayerTraitsTakerView draw(view);
    return pvGiTakeLayerTraits(layer, draw);
}

} // namespace

PvGsLayerNode::PvGsLayerNode(PvGsBaseModel& model, PvDbStub* layerId)
    : PvGsNodeWithoutGraphics(PvGsNodeFlag::KeepsId), m_model(model), m_layerId(layerId)
{}

PvGsModel& PvGsLayerNode::model() const
{
    return m_model;
}

const std::optional<PvGiLayerTraitsData>& PvGsLayerNode::traits(std::int32_t localId) const
{
    if (!has(PvGsLayerNodeFlag::PerViewport) || localId <= 0)
        return m_default;
    return m_perViewport.at(static_cast<std::size_t>(localId - 1));
}

const PvGiLayerTraitsData& PvGsLayerNode::traits() const
{
    static const PvGiLayerTraitsData kDefaults;
    return m_default ? *m_default : kDefaults;
}

std::optional<PvGiLayerTraitsData>* PvGsLayerNode::findRecord(std::int32_t localId)
{
    if (!has(PvGsLayerNodeFlag::PerViewport) || localId <= 0)
        return &m_default;
    const auto index = static_cast<std::size_t>(localId - 1);
    return index < m_perViewport.size() ? &m_perViewport[index] : nullptr;
}

void PvGsLayerNode::updateTraits(PvGsBaseVectorizer& vectorizer)
{
    const PvMutexAuxLock lock(m_traitsLock);
    const std::int32_t localId = vectorizer.view().localViewportId(&m_model);
    if (const std::optional<PvGiLayerTraitsData>* record = findRecord(localId); record && *record) {
        if (has(PvGsLayerNodeFlag::PerViewport))
            vectorizer.viewportObjectId();
        return;
    }
    const PvSmartPtr<PvGiDrawable> layer = m_model.openDrawable(m_layerId);
    if (!layer)
        return;
    bool isPerViewport = false;
    const PvGiLayerTraitsData taken = pvGiTakeLayerTraits(*layer, vectorizer, &isPerViewport);
    setFlag(PvGsLayerNodeFlag::PerViewport, isPerViewport);
    if (!isPerViewport)
        m_perViewport.clear();
    else if (localId > 0 && m_perViewport.size() < static_cast<std::size_t>(localId))
        m_perViewport.resize(static_cast<std::size_t>(localId));
    *findRecord(localId) = taken;
    m_isFrozen = taken.flags.has(PvGiAttribute::LayerFrozen);
    if (layer->isPersistent())
        noteWhetherFrozen();
}

void PvGsLayerNode::noteWhetherFrozen()
{
    const PvArray<PvGsView*> views = m_model.views();
    setFlag(PvGsLayerNodeFlag::FrozenInSomeView, std::any_of(views.begin(), views.end(), [&](const PvGsView* view) {
                return !view->isLayerVisible(m_layerId);
            }));
}

bool PvGsLayerNode::isShownIn(const PvGsBaseVectorizer& vectorizer) const
{
    PvGsView& view = vectorizer.view();
    const std::optional<std::int32_t> localId = m_model.localIds().localId(&view);
    const auto index = static_cast<std::size_t>(localId.value_or(0));
    const bool isKept = !has(PvGsLayerNodeFlag::PerViewport) || index == 0 || index <= m_perViewport.size();
    if (const std::optional<PvGiLayerTraitsData>& record = isKept ? traits(localId.value_or(0)) : m_default) {
        const PvGiAttributes flags = record->flags;
        if (flags.has(PvGiAttribute::LayerOff) || flags.has(PvGiAttribute::LayerFrozen))
            return false;
        if (!flags.has(PvGiAttribute::LayerPlottable) && vectorizer.context().isPlotGeneration())
            return false;
    }
    return view.isLayerVisible(m_layerId);
}

void PvGsLayerNode::invalidateAll()
{
    m_perViewport.clear();
    setFlag(PvGsLayerNodeFlag::PerViewport, false);
    m_default.reset();
}

PvGsLayerNode::Change PvGsLayerNode::takeChange(const PvGiDrawable& layer, PvGsBaseVectorizer& vectorizer)
{
    bool isPerViewport = false;
    const PvGiLayerTraitsData now = pvGiTakeLayerTraits(layer, vectorizer, &isPerViewport);
    if (isPerViewport != has(PvGsLayerNodeFlag::PerViewport)) {
        invalidateAll();
        return Change::Traits;
    }
    const std::int32_t vectorizerId = vectorizer.view().localViewportId(&m_model);
    const PvGiAttributes appliedLater = appliedOnPlaying(vectorizer);
    bool isShownOtherwise = false;
    const auto compare = [&](std::int32_t localId, std::optional<PvGiLayerTraitsData>& record) {
        const PvGsView* const view = record ? m_model.viewNumbered(localId) : nullptr;
        if (!view)
            return true;
        const PvGiLayerTraitsData there = isPerViewport && localId != vectorizerId ? takenIn(layer, *view) : now;
        const PvGiAttributes changedFlags = PvGiAttributes::fromBits(record->flags.bits() ^ there.flags.bits());
        if (!recordsAlike(*record, there) || changedFlags.without(appliedLater).any())
            return false;
        isShownOtherwise = isShownOtherwise || changedFlags.any();
        record->flags = there.flags;
        return true;
    };
    // Kept apart from the records, which a layer frozen everywhere may never have had taken again.
    if (std::exchange(m_isFrozen, now.flags.has(PvGiAttribute::LayerFrozen)) != m_isFrozen) {
        invalidateAll();
        return Change::Frozen;
    }
    bool isAlike = compare(0, m_default);
    for (std::size_t index = 0; isAlike && index < m_perViewport.size(); ++index)
        isAlike = compare(static_cast<std::int32_t>(index + 1), m_perViewport[index]);
    if (!isAlike) {
        invalidateAll();
        return Change::Traits;
    }
    return isShownOtherwise ? Change::Shown : Change::None;
}
