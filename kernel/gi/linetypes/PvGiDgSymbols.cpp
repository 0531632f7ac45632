#include "kernel/gi/linetypes/PvGiDgSymbols.h"

#include "kernel/gi/conveyor/PvGiConveyorEmbranchment.h"
#include "kernel/gi/conveyor/PvGiExtAccum.h"
#include "kernel/gi/conveyor/PvGiMetafiler.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"

namespace {

/// Draws one symbol, and records the traits it sets with the geometry that follows them.
class SymbolRecorder final : public PvGiBaseVectorizer
{
public:
    SymbolRecorder(PvGiContext& context, PvSmartPtr<PvGiGeometryMetafile> recording)
    {
        setGiContext(&context);
        m_metafiler = pvCreate<PvGiMetafiler>();
        m_metafiler->setDrawContext(this);
        m_metafiler->setMetafile(std::move(recording));
        m_extents.setDrawContext(this);
        m_branch.setDrawContext(this);
        m_branch.addSourceNode(output());
        m_branch.setDestGeometry(*m_metafiler);
        m_branch.secondOutput().setDestGeometry(m_extents);
    }
    ~SymbolRecorder() override { m_branch.removeSourceNode(output()); }

    void onTraitsModified() override { m_metafiler->takeContextTraits(); }
    /// Ends the recording.
    std::optional<PvGeExtents3d> finish()
    {
        m_metafiler->setMetafile(nullptr);
        return m_extents.getExtents();
    }

private:
    PvSmartPtr<PvGiMetafiler> m_metafiler;
    PvGiExtAccum m_extents;
    PvGiConveyorEmbranchment m_branch;
};

/// The context that a recording plays in: the traits it sets land in a scratch record, and only those that the
/// stroke lets it keep go on to the real traits.
class FilteringContext final : public PvGiConveyorContext
{
public:
    FilteringContext(PvGiConveyorContext& real, bool keepColors, bool keepLineweights)
        : m_real(real), m_scratch(real.subEntityTraits().traitsData()), m_keepColors(keepColors),
          m_keepLineweights(keepLineweights)
    {}

    PvGiContext& context() const override { return m_real.context(); }
    bool regenAbort() const override { return m_real.regenAbort(); }
    PvGiDrawContextFlags drawContextFlags() const override { return m_real.drawContextFlags(); }
    const PvGiViewport& viewport() const override { return m_real.viewport(); }
    const PvGsView* gsView() const override { return m_real.gsView(); }
    PvGiRenderMode renderMode() const override { return m_real.renderMode(); }
    PvGiSubEntityTraits& subEntityTraits() override { return m_scratch; }
    const PvGiSubEntityTraitsData& effectiveTraits() override { return m_real.effectiveTraits(); }
    bool effectivelyVisible() override { return m_real.effectivelyVisible(); }
    void onTraitsModified() override
    {
        PvGiSubEntityTraits& real = m_real.subEntityTraits();
        if (m_keepColors) {
            real.setTrueColor(m_scratch.trueColor());
            real.setSecondaryTrueColor(m_scratch.secondaryTrueColor());
        }
        if (m_keepLineweights)
            real.setLineWeight(m_scratch.lineWeight());
        real.setFillType(m_scratch.fillType());
        real.setDrawFlags(m_scratch.drawFlags());
        m_real.onTraitsModified();
    }
    void onTextProcessing(const PvGePoint3d& position, const PvGeVector3d& u, const PvGeVector3d& v) override
    {
        m_real.onTextProcessing(position, u, v);
    }
    const PvGiDrawable* currentDrawable() const override { return m_real.currentDrawable(); }
    const PvGiPathNode* currentPath() override { return m_real.currentPath(); }
    const PvGiDeviation& worldDeviation() const override { return m_real.worldDeviation(); }
    const PvGiDeviation& modelDeviation() const override { return m_real.modelDeviation(); }
    const PvGiDeviation& eyeDeviation() const override { return m_real.eyeDeviation(); }

private:
    PvGiConveyorContext& m_real;
    PvGiSubEntityTraits m_scratch;
    bool m_keepColors;
    bool m_keepLineweights;
};

} // namespace

bool PvGiDgSymDrawable::record(const PvGiDrawable& symbol, PvGiContext& context)
{
    m_recording = pvCreate<PvGiGeometryMetafile>();
    std::optional<PvGeExtents3d> extents;
    try {
        SymbolRecorder recorder(context, m_recording);
        recorder.beginViewVectorization();
        recorder.draw(symbol);
        recorder.endViewVectorization();
        extents = recorder.finish();
    } catch (...) {
        extents.reset();
    }
    if (!extents || !extents->isValidExtents()) {
        m_recording.reset();
        m_extents = {};
        return false;
    }
    m_extents = *extents;
    return true;
}

void PvGiDgSymDrawable::replay(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context, bool keepColors,
                               bool keepLineweights) const
{
    if (!m_recording)
        return;
    PvGiSubEntityTraits& traits = context.subEntityTraits();
    const PvCmEntityColor color = traits.trueColor();
    const PvCmEntityColor secondary = traits.secondaryTrueColor();
    const PvLineWeight lineweight = traits.lineWeight();
    const PvGiFillType fill = traits.fillType();
    const PvGiDrawFlags drawFlags = traits.drawFlags();
    const auto restore = [&] {
        traits.setTrueColor(color);
        traits.setSecondaryTrueColor(secondary);
        traits.setLineWeight(lineweight);
        traits.setFillType(fill);
        traits.setDrawFlags(drawFlags);
        context.onTraitsModified();
    };
    FilteringContext filtering(context, keepColors, keepLineweights);
    try {
        m_recording->play(geometry, filtering);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
