/// What the node cache knows of a layer: its traits as the views see them, one record for all views, or one for
/// each view when the layer overrides them per viewport. Recordings name the node; a change of the layer reaches
/// them through it.
#pragma once

#include "kernel/gi/traits/PvGiLayerTraits.h"
#include "kernel/gs/model/PvGsNode.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <optional>

class PvGiDrawable;
class PvGsBaseModel;

/// The node flags of a layer node.
enum class PvGsLayerNodeFlag : std::uint32_t {
    /// On the model's list of layers that changed.
    Queued = 0x80,
    /// The layer's traits may differ from one viewport to another, and are kept for each view.
    PerViewport = 0x100,
    /// Some view of the model freezes the layer.
    FrozenInSomeView = 0x200,
};

class PvGsLayerNode final : public PvGsNodeWithoutGraphics
{
public:
    PvGsLayerNode(PvGsBaseModel& model, PvDbStub* layerId);

    PvGsNodeKind nodeType() const override { return PvGsNodeKind::Layer; }
    PvGsModel& model() const override;
    PvDbStub* layerId() const { return m_layerId; }
    bool has(PvGsLayerNodeFlag flag) const { return flags().bits() & static_cast<std::uint32_t>(flag); }
    /// The record for every view, or for views numbered 0 when the traits are per viewport; the layer defaults
    /// before it is taken.
    const PvGiLayerTraitsData& traits() const;
    /// False until the traits are first taken, and again once they are dropped.
    bool hasTraits() const { return !hasInvalidTraits(); }

    /// The record that serves views of the model-local number: the one for all views unless the traits are per
    /// viewport and the number is not 0. InvalidIndex for a number past the records kept; none when the record is
    /// not yet taken.
    const std::optional<PvGiLayerTraitsData>& traits(std::int32_t localId) const;
    /// Takes the traits for the vectorizer's view unless they are taken already. Per viewport, what is recorded then
    /// depends on the viewport.
    void updateTraits(PvGsBaseVectorizer& vectorizer);
    /// Whether what lies on the layer is shown in the vectorizer's view: not off, not frozen there or everywhere, and
    /// plotted in a plot. From the record of the view, which updateTraits took.
    bool isShownIn(const PvGsBaseVectorizer& vectorizer) const;

    /// Every record is to be taken again. What was recorded on the layer finds it so and is recorded again.
    void invalidateAll() override;
    /// No record is taken.
    bool hasInvalidTraits() const { return !m_default && m_perViewport.empty(); }

    /// How a change of the layer reaches what is recorded on it.
    enum class Change {
        None,
        /// Only whether it is off or plotted: recordings stay, and views are drawn again.
        Shown,
        /// The records were dropped.
        Traits,
        /// Frozen or thawed, and the records dropped. What was not drawn on the layer recorded nothing of it.
        Frozen,
    };
    /// Compares each record that a view uses with the layer's traits now; `vectorizer` answers for its own view. The
    /// traits of a layer that differ per viewport are taken for each other view as that view sees them.
    Change takeChange(const PvGiDrawable& layer, PvGsBaseVectorizer& vectorizer);
    void setQueued(bool on) { setFlag(PvGsLayerNodeFlag::Queued, on); }

private:
    void setFlag(PvGsLayerNodeFlag flag, bool on)
    {
        nodeFlags().set(PvGsNodeFlags::fromBits(static_cast<std::uint32_t>(flag)), on);
    }
    std::optional<PvGiLayerTraitsData>* findRecord(std::int32_t localId);
    void noteWhetherFrozen();

    PvGsBaseModel& m_model;
    PvDbStub* const m_layerId;
    /// Drawables that record on several threads take the layer's traits at once.
    PvMutexAux m_traitsLock;
    std::optional<PvGiLayerTraitsData> m_default;
    /// For the model-local numbers from 1 on, while the traits are per viewport.
    PvArray<std::optional<PvGiLayerTraitsData>> m_perViewport;
    bool m_isFrozen = false;
};
