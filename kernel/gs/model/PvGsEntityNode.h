/// The leaf of the node cache: what one drawable drew, kept for each view that showed it.
#pragma once

#include "kernel/gs/culling/PvGsCullingVolume.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsNode.h"
#include "kernel/gs/model/PvGsNodeRecording.h"

#include <memory>

class PvGiDrawable;

/// Views that share a model-local number share what is kept.
class PvGsEntityNode : public PvGsNode
{
public:
    PvGsEntityNode(PvGsBaseModel& model, const PvGiDrawable& drawable);

    PvGsNodeKind nodeType() const override { return PvGsNodeKind::Entity; }
    PvGsModel& model() const override { return m_model; }
    /// Null when the drawable no longer opens.
    PvSmartPtr<PvGiDrawable> underlyingDrawable() const;

    /// Records the drawable unless the view's number keeps a recording already.
    void update(PvGsThreadUpdateContext& context) override;
    void display(PvGsBaseVectorizer& vectorizer) override;
    /// Drops what the view's number keeps, if it depends on any of these facts.
    void invalidate(PvGsView& view, PvGiViewDependencies changed) override;
    /// For every view.
    void invalidateAll() override;
    /// Drops the recordings that play the node, such as a material node about to go.
    void forgetRecordingsUsing(const PvGsNode& node);

    bool isChanged() const override { return m_isChanged; }
    void clearChanged() override { m_isChanged = false; }
    std::optional<PvGeExtents3d> extents(const PvGsView* view) const override;
    PvLineWeight maxLineweight() const override;
    bool keepsRecordingFor(std::int32_t localId) const { return m_kept.find(localId) != nullptr; }
    /// Of what the view's number keeps; none when it keeps nothing.
    PvGiViewDependencies dependenciesFor(std::int32_t localId) const;
    /// Whether what the drawable drew for the view, or last drew anywhere when the view keeps nothing, lies outside
    /// the volume. False when that is not known, and for a drawable whose drawing followed where the view was.
    bool liesOutside(const PvGsCullingVolume& volume, const PvGsView& view) const;
    /// A box that holds what the drawable draws in every view that keeps a recording of it, and where it last drew
    /// for the others; none when that is not known.
    std::optional<PvGeExtents3d> cullingExtents() const;

private:
    std::int32_t localIdOf(const PvGsView& view) const;

    PvGsBaseModel& m_model;
    PvDbStub* const m_drawableId;
    /// Only for a drawable that has no id: the model does not outlive it.
    const PvGiDrawable* const m_transientDrawable;
    PvGsViewRecordings m_kept;
    /// In the world, from the last recording, which a change of the view does not forget; null when that drew
    /// nothing or drew where the view was.
    std::optional<PvGeExtents3d> m_knownExtents;
    bool m_isChanged = true;
};
