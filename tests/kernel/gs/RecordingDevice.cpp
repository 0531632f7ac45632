#include "tests/kernel/gs/RecordingDevice.h"

#include "kernel/gi/traits/PvGiLightTraits.h"

#include "kernel/runtime/PvError.h"

void HeldPrimitives::add(std::size_t count)
{
    const std::size_t held = now.fetch_add(count, std::memory_order_relaxed) + count;
    for (std::size_t seen = most.load(std::memory_order_relaxed);
         seen < held && !most.compare_exchange_weak(seen, held, std::memory_order_relaxed);) {
    }
}

RecordedMetafile::~RecordedMetafile()
{
    if (held)
        held->remove(primitives.size());
}

namespace {

class RecordingVectorizer final : public PvGsBaseVectorizer
{
public:
    /// A copy that regenerates on another thread records only: what it would draw goes nowhere.
    RecordingVectorizer(RecordingView& view, bool isCopy) : PvGsBaseVectorizer(view), m_view(view)
    {
        RecordingGeometry& drawn = isCopy ? m_discarded : view.drawn;
        drawn.setContext(this);
        output().setDestGeometry(drawn);
        m_drawn = &drawn;
    }

    PvSmartPtr<PvRxObject> createMetafile() override
    {
        return m_view.settings.hasMetafiles ? pvCreate<RecordedMetafile>() : nullptr;
    }

    void beginMetafile(PvRxObject& metafile) override
    {
        PvGsBaseVectorizer::beginMetafile(metafile);
        m_recording.primitives.clear();
        m_recording.setContext(this);
        output().setDestGeometry(m_recording);
        m_metafile = &static_cast<RecordedMetafile&>(metafile);
    }

    bool endMetafile(PvRxObject& metafile) override
    {
        if (m_metafile->held)
            m_metafile->held->remove(m_metafile->primitives.size());
        m_metafile->primitives = std::move(m_recording.primitives);
        m_metafile->held = m_view.held;
        m_view.held->add(m_metafile->primitives.size());
        output().setDestGeometry(*m_drawn);
        return PvGsBaseVectorizer::endMetafile(metafile) && !m_metafile->primitives.empty();
    }

    void addPointLight(const PvGiPointLightTraitsData& light) override { m_view.pointLights.push_back(light.position); }

    void playMetafile(const PvRxObject& metafile) override
    {
        m_view.playedMaterials.push_back(currentMaterialId());
        m_view.playedRenderTypes.push_back(renderType());
        const auto& recorded = static_cast<const RecordedMetafile&>(metafile).primitives;
        m_view.playedSizes.push_back(recorded.size());
        const std::size_t first = m_view.drawn.primitives.size();
        m_view.drawn.primitives.insert(m_view.drawn.primitives.end(), recorded.begin(), recorded.end());
        if (!hasOutputTransform())
            return;
        for (RecordedPrimitive& primitive : std::span(m_view.drawn.primitives).subspan(first)) {
            for (PvGePoint3d& point : primitive.points)
                point = outputTransform() * point;
        }
    }

    void prepareDisplay() override
    {
        PvGsBaseVectorizer::prepareDisplay();
        m_view.extentsOfFrames.push_back(m_view.cachedViewExtents());
        m_view.playedBeforeFrames.push_back(m_view.playedSizes.size());
    }

    std::size_t recordedBytes() const override
    {
        return m_recording.primitives.size() * m_view.settings.bytesPerRecordedPrimitive;
    }

    bool placesMetafiles() const override { return m_view.settings.placesMetafiles; }
    bool keepsRecordings() const override { return m_view.settings.keepsRecordings; }
    void noteFacts(PvGiViewDependencies facts) const { noteDependency(facts); }

    void onTraitsModified() override
    {
        PvGsBaseVectorizer::onTraitsModified();
        if (arePlotStylesActive())
            m_view.plotStyles.push_back(effectivePlotStyle());
    }

protected:
    void reportDrawableError(PvDbStub* drawableId, const PvError& error) override
    {
        {
            const std::lock_guard lock(m_view.errorsLock);
            m_view.errors.push_back(error.description());
        }
        PvGsBaseVectorizer::reportDrawableError(drawableId, error);
    }

private:
    RecordingView& m_view;
    RecordingGeometry m_discarded;
    RecordingGeometry* m_drawn = nullptr;
    RecordingGeometry m_recording;
    RecordedMetafile* m_metafile = nullptr;
};

} // namespace

void noteViewFacts(PvGiWorldDraw& draw, PvGiViewDependencies facts)
{
    dynamic_cast<RecordingVectorizer&>(draw).noteFacts(facts);
}

std::optional<PvGsDepthRange> RecordingView::depthRange() const
{
    constexpr double kDeepest = 1e6;
    return settings.hasOwnDepthRange ? std::optional(PvGsDepthRange{.farZ = -kDeepest, .nearZ = kDeepest})
                                     : std::nullopt;
}

std::unique_ptr<PvGsBaseVectorizer> RecordingView::createVectorizer()
{
    return std::make_unique<RecordingVectorizer>(*this, false);
}

std::unique_ptr<PvGsBaseVectorizer> RecordingView::createRegenVectorizer()
{
    if (m_regenCopiesMade >= settings.regenCopies)
        return nullptr;
    ++m_regenCopiesMade;
    return std::make_unique<RecordingVectorizer>(*this, true);
}

RecordingDevice::RecordingDevice()
{
    const PvColorRef palette[] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF};
    setLogicalPalette(palette);
}

RecordingView& RecordingDevice::addTopView(int width, int height)
{
    const PvSmartPtr<PvGsView> view = createView();
    view->setView({0, 0, 1}, {}, PvGeVector3d::kYAxis, width, height);
    addView(*view);
    onSize({{0, height}, {width, 0}});
    return static_cast<RecordingView&>(*view);
}
