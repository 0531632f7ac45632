/// What a layer is given to draw for one view while no vectorizer draws that view, so that its traits there can be
/// taken: a layer that overrides its traits per viewport reads the view's viewport from it.
#pragma once

#include "kernel/gi/conveyor/PvGiModelToViewProc.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/gs/vectorizer/PvGsViewport.h"

class PvGsView;

class PvGiLayerTraitsTakerView final : public PvGiNullDraw
{
public:
    explicit PvGiLayerTraitsTakerView(const PvGsView& view);

    PvGiRegenType regenType() const override;
    double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const override;
    const PvGiViewport& viewport() const override { return m_viewport; }
    PvDbStub* viewportObjectId() const override;
    /// Whether the view's device has a view of the number.
    bool isValidId(std::int32_t viewportNumber) const override;

private:
    const PvGsView& m_view;
    PvGiModelToViewProc m_spaces;
    PvGsViewport m_viewport;
};
