// What the nodes of a model have the vectorizer do: record a drawable, name a container's drawables, play.

#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsEyeSpace.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockNode.h"
#include "kernel/gs/model/PvGsBlockReferenceNode.h"
#include "kernel/gs/model/PvGsEntityMetafile.h"
#include "kernel/gs/model/PvGsLayerNode.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/vectorizer/PvGsExtAccum.h"
#include "kernel/runtime/PvScopeExit.h"

namespace {

/// Devices record in eye space, and a recording leaves out the layers frozen in the view, whatever the drawable
/// itself depended on. A view that only moves sideways keeps the eye's orientation and scale, and with them the
/// recordings, which play moved (PvGsBaseModel tells such a move apart).
constexpr PvGiViewDependencies kEveryRecordingDependsOn{PvGiViewDependency::EyeTransform,
                                                        PvGiViewDependency::FrozenLayers};

} // namespace

PvGsExtAccum& PvGsBaseVectorizer::recordingAccumulator()
{
    if (m_recordingDepth == 0)
        return *m_holderExtents;
    while (m_recordingAccumulators.size() < m_recordingDepth)
        m_recordingAccumulators.push_back(std::make_unique<PvGsExtAccum>());
    return *m_recordingAccumulators[m_recordingDepth - 1];
}

PvSmartPtr<PvGsEntityMetafile> PvGsBaseVectorizer::recordNode(const PvGiDrawable& drawable)
{
    PvSmartPtr<PvGsEntityMetafile> recording = pvCreate<PvGsEntityMetafile>();
    PvGsExtAccum& measured = recordingAccumulator();
    prepareToMeasure(measured, true);
    measured.measureWorldBox(view().eyeToWorldMatrix() * modelTransform().inverse());
    if (view().projectionNeedsScene() && view().depthWindow())
        measured.keepParts(kPvGsDepthParts);
    const PvGiViewDependencies ofThePass = viewDependencies();
    setViewDependencies({});
    {
        const PvValueScope deeper(m_recordingDepth, m_recordingDepth + 1);
        const PvGiRedirectScope toAccumulator(recordingOutput(), measured);
        const PvValueScope measuring(m_recordingExtents, &measured);
        const PvValueScope user(m_recordingUser, PvGsBaseModel::nodeKey(drawable));
        const PvValueScope lights(m_nestedLights, &recording->lights);
        PvGsMetafileRecorder recorder(*this);
        draw(drawable);
        recording->parts = recorder.finish();
    }

    if (const std::optional<PvGeExtents3d> inEye = measured.getExtents()) {
        recording->eyeExtents = *inEye;
        recording->extents = *inEye;
        recording->extents.transformBy(view().eyeToWorldMatrix() * modelTransform().inverse());
        if (const std::optional<PvGeExtents3d> world = measured.worldExtents())
            recording->extents = *world;
    }
    for (PvGeExtents3d part : measured.parts()) {
        part.transformBy(modelTransform().inverse());
        recording->eyeParts.push_back(part);
    }
    recording->maxLineweight = measured.maxLineweight();
    recording->awareFlags = viewDependencies() | kEveryRecordingDependsOn;
    // Views of several modules show the model: what one module's device recorded is for that module alone.
    if (const auto* model = dynamic_cast<const PvGsBaseModel*>(m_model); model && model->graphicsModuleCount() > 1)
        recording->awareFlags.set(PvGiViewDependency::GraphicsModule);
    recording->worldToEye = view().viewingMatrix();
    setViewDependencies(ofThePass | viewDependencies());
    return recording;
}

void PvGsBaseVectorizer::collectChildren(const PvGiDrawable& container, const ChildSink& take)
{
    const PvValueScope taking(m_takeChild, &take);
    // A drawable that holds none draws itself on the way, which neither the device nor a measure is to see: it is
    // recorded next, as its container's only child.
    const PvGiRedirectScope toNoDevice(output(), PvGiEmptyGeometry::instance());
    const PvGiRedirectScope toNoMeasure(branchOutput(), PvGiEmptyGeometry::instance());
    try {
        PvGsViewVectorizer::draw(container);
    } catch (...) {
        reportCurrentException(container.id());
    }
}

std::size_t PvGsBaseVectorizer::countChildren(const PvGiDrawable& container)
{
    std::size_t walked = 0;
    std::size_t drawn = 0;
    const PvValueScope counting(m_walkedChildren, &walked);
    collectChildren(container, [&drawn](const PvGiDrawable&) { ++drawn; });
    return walked + drawn;
}

PvGsBlockNode* PvGsBaseVectorizer::learnBlockUse(const PvGiDrawable& block)
{
    auto* const model = m_recordingUser ? dynamic_cast<PvGsBaseModel*>(m_model) : nullptr;
    if (!model || !block.isPersistent())
        return nullptr;
    PvGsBlockNode& node = model->blockNode(block.id());
    node.addUser(m_recordingUser);
    return &node;
}

bool PvGsBaseVectorizer::maySharePlacedBlocks() const
{
    const PvGsDevice* const device = view().device();
    return m_recorder && m_recordingExtents && !m_takeChild && m_clipDepth == 0 && !m_section && !isExtentsPass() &&
           !m_highlightBranch && device && device->options().has(PvGsDevice::Option::BlocksCache) &&
           isSharedBlockCacheAllowed() && placesMetafiles() && !isViewFarForSharedBlocks();
}

bool PvGsBaseVectorizer::isViewFarForSharedBlocks() const
{
    return view().isFarFromOrigin();
}

void PvGsBaseVectorizer::addNestedContent(PvGsBlockReferenceNode& node)
{
    if (m_recorder)
        m_recorder->addNestedContent(node);
}

void PvGsBaseVectorizer::recordInAnotherPart()
{
    if (m_recorder)
        m_recorder->startAnotherPart();
}

void PvGsBaseVectorizer::resumeRecording(PvDbStub* layerId)
{
    if (m_recorder)
        m_recorder->switchLayer(layerId);
}

void PvGsBaseVectorizer::addNestedResult(const PvGsNestedUpdateResult& result)
{
    // What the reference depends on includes what its nested graphics do, though they were recorded before.
    noteDependency(result.dependencies);
    if (m_recordingExtents)
        m_recordingExtents->addMeasured(result.eyeExtents, result.worldExtents, result.eyeParts.boxes(),
                                        result.maxLineweight);
}

const PvGeMatrix3d& PvGsBaseVectorizer::playbackWorldToEye() const
{
    return m_playbackWorldToEye ? *m_playbackWorldToEye : view().viewingMatrix();
}

PvGsBaseVectorizer::PlaybackPlacement::PlaybackPlacement(PvGsBaseVectorizer& vectorizer, const PvGeMatrix3d& worldToEye)
    : m_vectorizer(vectorizer), m_worldToEye(worldToEye), m_before(vectorizer.m_playbackWorldToEye)
{
    vectorizer.m_playbackWorldToEye = &m_worldToEye;
}

bool PvGsBaseVectorizer::playRecording(const PvGsEntityMetafile& metafile, const PvGeMatrix3d& worldToEye,
                                       PvGsNode& node, PvGsPlayType playType, PvGsBaseContext* nestedHandler)
{
    // What the metafile holds plays in the eye space that it was recorded in.
    const PvValueScope nested(m_playbackWorldToEye, &metafile.worldToEye);
    if (pvGsIsSameEyeSpace(metafile.worldToEye, worldToEye, view().fieldSize()))
        return metafile.play(*this, playType, node, nestedHandler);
    // Recorded in another eye space: before the view moved sideways, or a block's shared graphics.
    pushOutputTransform(worldToEye * metafile.worldToEye.inverse(), 0);
    const PvScopeExit placed([&] { popOutputTransform(0); });
    return metafile.play(*this, playType, node, nestedHandler);
}
