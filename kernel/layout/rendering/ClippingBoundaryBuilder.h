/// The outline of the entity that clips a viewport, as closed loops on the sheet.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/runtime/PvArray.h"

class PvGsView;

/// A vectorizer that keeps the outlines of what the entity draws instead of drawing them. Curves are cut as finely
/// as the view that shows the sheet asks.
class ClippingBoundaryBuilder : public PvGiBaseVectorizer
{
public:
    using Loop = PvArray<PvGePoint3d>;

    /// The view may be null; the context must outlive the builder.
    ClippingBoundaryBuilder(PvGiContext& context, const PvGsView* deviationView);
    ~ClippingBoundaryBuilder() override;

    /// In the entity's world, which is paper space; nothing when it draws no closed outline.
    PvArray<Loop> build(const PvGiDrawable& entity);

    double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const override;

private:
    class Loops;

    std::unique_ptr<Loops> m_loops;
    const PvGsView* m_deviationView;
};
