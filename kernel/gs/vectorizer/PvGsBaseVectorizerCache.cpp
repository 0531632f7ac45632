// What the nodes of a model have the vectorizer do: record a drawable, name a container's drawables, play.

#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsLayerNode.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/model/PvGsNodeRecording.h"
#include "kernel/gs/vectorizer/PvGsExtAccum.h"
#include "kernel/runtime/PvScopeExit.h"

namespace {

/// Devices record in eye space, and a recording leaves out the layers frozen in the view, whatever the drawable
/// itself depended on. A view that only moves sideways keeps the eye's orientation and scale, and with them the
/// recordings, which play moved (PvGsBaseModel tells such a move apart).
constexpr PvGiViewDependencies kEveryRecordingDependsOn{PvGiViewDependency::EyeTransform,
                                                        PvGiViewDependency::FrozenLayers};

} // namespace

PvGsNodeRecording PvGsBaseVectorizer::recordNode(const PvGiDrawable& drawable)
{
    PvGsNodeRecording recording;
    prepareToMeasure(*m_holderExtents, true);
    const PvGiViewDependencies ofThePass = viewDependencies();
    setViewDependencies({});
    {
        const PvGiRedirectScope toAccumulator(recordingOutput(), *m_holderExtents);
        PvGsMetafileRecorder recorder(*this);
        draw(drawable);
        recording.parts = recorder.finish();
    }

    if (const std::optional<PvGeExtents3d> inEye = m_holderExtents->getExtents()) {
        recording.extents = *inEye;
        recording.extents.transformBy(view().eyeToWorldMatrix() * modelTransform().inverse());
    }
    recording.maxLineweight = m_holderExtents->maxLineweight();
    recording.dependencies = viewDependencies() | kEveryRecordingDependsOn;
    recording.worldToEye = view().viewingMatrix();
    setViewDependencies(ofThePass | viewDependencies());
    return recording;
}

void PvGsBaseVectorizer::collectChildren(const PvGiDrawable& container, const ChildSink& take)
{
    const PvValueScope taking(m_takeChild, &take);
    try {
        PvGsViewVectorizer::draw(container);
    } catch (...) {
        reportCurrentException(container.id());
    }
}

void PvGsBaseVectorizer::playParts(std::span<const PvGsMetafilePart> parts, const PvGsNode& node)
{
    for (const PvGsMetafilePart& part : parts) {
        const auto* layer =
            m_model ? dynamic_cast<const PvGsLayerNode*>(m_model->layerNode(part.layerId, *this)) : nullptr;
        if (!part.metafile || (layer && !layer->isShownIn(*this)))
            continue;
        // A part recorded without a material plays without one, whatever the part before it had.
        if (part.materialNode)
            part.materialNode->display(*this);
        else
            makeMaterialCurrent(nullptr);
        playMetafileInContext(*part.metafile, &node);
    }
}
