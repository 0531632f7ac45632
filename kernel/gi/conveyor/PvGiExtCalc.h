/// Measures drawables by letting them draw through a conveyor.
#pragma once

#include "kernel/gi/conveyor/PvGiExtAccum.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"

/// Transforms and clip boundaries apply; layers, visibility and viewports do not. The boxes of all that is drawn
/// accumulate. See PvGiFastExtCalc for a cheaper and looser measure.
class PvGiExtCalc : public PvGiBaseVectorizer
{
public:
    PvGiExtCalc();

    /// Nothing when nothing was drawn.
    std::optional<PvGeExtents3d> getExtents() const { return m_accumulator.getExtents(); }
    void resetExtents() { m_accumulator.resetExtents(); }

    PvGiRegenType regenType() const override { return PvGiRegenType::Extents; }
    bool regenAbort() const override { return m_extentsReported; }
    /// Throws EntityReferencesItself for drawables that nest without end.
    void draw(const PvGiDrawable& drawable) override;
    /// The rest of the drawable is skipped.
    void setExtents(const PvGeExtents3d& extents) override;

protected:
    void affectTraits(const PvGiSubEntityTraitsData*, PvGiSubEntityTraitsData&) override {}

private:
    PvGiExtAccum m_accumulator;
    bool m_extentsReported = false;
};
