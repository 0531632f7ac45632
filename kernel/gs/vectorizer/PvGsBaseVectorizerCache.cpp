// What the nodes of a model have the vectorizer do: record a drawable, name a container's drawables, play.

#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockNode.h"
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

/// A reference's transform as a placement, which keeps lengths, and a scale along each axis of the block.
struct BlockPlacement {
    PvGeMatrix3d placement;
    PvGeVector3d scale;
};

/// None when an axis is too short to tell its direction, or two axes are closer together than a right angle by
/// more than the point tolerance. The test is one-sided: axes that open wider than a right angle are shared.
std::optional<BlockPlacement> placementOf(const PvGeMatrix3d& transform)
{
    const PvGeTolerance tolerance;
    std::array<PvGeVector3d, 3> axes{transform.getCsXAxis(), transform.getCsYAxis(), transform.getCsZAxis()};
    std::array<double, 3> lengths{};
    for (std::size_t axis = 0; axis < axes.size(); ++axis) {
        lengths[axis] = axes[axis].length();
        if (!(lengths[axis] > tolerance.equalVector))
            return std::nullopt;
        axes[axis] /= lengths[axis];
    }
    for (const auto& [one, other] : {std::pair(0, 1), std::pair(1, 2), std::pair(0, 2)}) {
        if (axes[one].dotProduct(axes[other]) > tolerance.equalPoint)
            return std::nullopt;
    }
    PvGeMatrix3d placement;
    placement.setCoordSystem(transform.getCsOrigin(), axes[0], axes[1], axes[2]);
    return BlockPlacement{placement, {lengths[0], lengths[1], lengths[2]}};
}

bool playsSharedBlocks(std::span<const PvGsMetafilePart> parts)
{
    return std::any_of(parts.begin(), parts.end(), [](const PvGsMetafilePart& part) {
        const auto* nested = pvCast<PvGsNestedMetafile>(part.metafile.get());
        return nested && nested->definition;
    });
}

} // namespace

PvSmartPtr<PvGsEntityMetafile> PvGsBaseVectorizer::recordNode(const PvGiDrawable& drawable)
{
    PvSmartPtr<PvGsEntityMetafile> recording = pvCreate<PvGsEntityMetafile>();
    prepareToMeasure(*m_holderExtents, true);
    const PvGiViewDependencies ofThePass = viewDependencies();
    setViewDependencies({});
    {
        const PvGiRedirectScope toAccumulator(recordingOutput(), *m_holderExtents);
        const PvValueScope measuring(m_recordingExtents, m_holderExtents.get());
        const PvValueScope user(m_recordingUser, PvGsBaseModel::nodeKey(drawable));
        PvGsMetafileRecorder recorder(*this);
        draw(drawable);
        recording->parts = recorder.finish();
    }
    recording->playsSharedBlocks = playsSharedBlocks(recording->parts);

    if (const std::optional<PvGeExtents3d> inEye = m_holderExtents->getExtents()) {
        recording->extents = *inEye;
        recording->extents.transformBy(view().eyeToWorldMatrix() * modelTransform().inverse());
    }
    recording->maxLineweight = m_holderExtents->maxLineweight();
    recording->awareFlags = viewDependencies() | kEveryRecordingDependsOn;
    recording->worldToEye = view().viewingMatrix();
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

PvGsBlockNode* PvGsBaseVectorizer::learnBlockUse(const PvGiDrawable& block)
{
    auto* const model = m_recordingUser ? dynamic_cast<PvGsBaseModel*>(m_model) : nullptr;
    if (!model || !block.isPersistent())
        return nullptr;
    PvGsBlockNode& node = model->blockNode(block.id());
    node.addUser(m_recordingUser);
    return &node;
}

bool PvGsBaseVectorizer::sharesBlocks() const
{
    const PvGsDevice* const device = view().device();
    return device && device->options().has(PvGsDevice::Option::BlocksCache) && isSharedBlockCacheAllowed() &&
           placesMetafiles();
}

bool PvGsBaseVectorizer::drawSharedBlock(PvGiAttributes attributes, const PvGiDrawable& block)
{
    auto* const model = dynamic_cast<PvGsBaseModel*>(m_model);
    if (!model || !m_recorder || !m_recordingExtents || m_takeChild || m_clipDepth != 0 || m_section ||
        isExtentsPass() || !block.isPersistent() || m_highlightBranch || !sharesBlocks())
        return false;
    const std::optional<BlockPlacement> placed = placementOf(currentModelToWorld());
    if (!placed)
        return false;

    const PvGsSharedDefinitionKey key =
        PvGsSharedDefinitionKey::of(effectiveTraits(), placed->scale, context().isPlotGeneration());
    PvGsBlockNode& node = model->blockNode(block.id());
    std::shared_ptr<PvGsSharedRefDefinition> definition = node.findOrCreateDefinition(key);
    const std::int32_t localId = view().localViewportId(model);
    const PvGsEntityMetafile* recording = definition->metafiles().find(localId);
    if (!recording || recording->playsStaleBlock(localId)) {
        PvSmartPtr<PvGsEntityMetafile> made = recordDefinition(attributes, block, node, placed->scale);
        if (regenAbort())
            return true;
        recording = made.get();
        definition->keep(localId, std::move(made));
    }

    // What the reference depends on includes what its block's graphics do, though they were recorded before.
    noteDependency(recording->awareFlags);
    const PvGeMatrix3d& worldToEye = view().viewingMatrix();
    PvGeExtents3d inEye = recording->extents;
    if (inEye.isValidExtents())
        inEye.transformBy(worldToEye * placed->placement);
    m_recordingExtents->addMeasured(inEye, recording->maxLineweight);
    m_recorder->addSharedBlock(std::move(definition), worldToEye * placed->placement);
    return true;
}

PvSmartPtr<PvGsEntityMetafile> PvGsBaseVectorizer::recordDefinition(PvGiAttributes attributes,
                                                                    const PvGiDrawable& block, PvGsBlockNode& node,
                                                                    const PvGeVector3d& scale)
{
    PvGsExtAccum measured;
    prepareToMeasure(measured, true);
    const PvGiViewDependencies ofTheReference = viewDependencies();
    setViewDependencies({});
    PvSmartPtr<PvGsEntityMetafile> recording = pvCreate<PvGsEntityMetafile>();
    {
        // The block's graphics lie at the world's origin in the world's axes, scaled: the reference places them.
        pushModelTransform(currentModelToWorld().inverse() *
                           PvGeMatrix3d::scaling(PvGeScale3d(scale.x, scale.y, scale.z)));
        const PvScopeExit placed([&] { popModelTransform(); });
        const PvGiRedirectScope toAccumulator(recordingOutput(), measured);
        const PvValueScope measuring(m_recordingExtents, &measured);
        const PvValueScope learning(m_recordingBlock, &node);
        PvGsMetafileRecorder recorder(*this);
        PvGsViewVectorizer::doDraw(attributes, block);
        recording->parts = recorder.finish();
    }
    recording->playsSharedBlocks = playsSharedBlocks(recording->parts);
    if (const std::optional<PvGeExtents3d> inEye = measured.getExtents()) {
        recording->extents = *inEye;
        recording->extents.transformBy(view().eyeToWorldMatrix());
    }
    recording->maxLineweight = measured.maxLineweight();
    recording->awareFlags = viewDependencies() | kEveryRecordingDependsOn;
    recording->worldToEye = view().viewingMatrix();
    setViewDependencies(ofTheReference | viewDependencies());
    return recording;
}

bool PvGsBaseVectorizer::playRecording(const PvGsEntityMetafile& metafile, const PvGeMatrix3d& worldToEye,
                                       PvGsNode& node, PvGsPlayType playType, PvGsBaseContext* nestedHandler)
{
    if (metafile.worldToEye.isEqualTo(worldToEye))
        return metafile.play(*this, playType, node, nestedHandler);
    // Recorded in another eye space: before the view moved sideways, or a block's shared graphics.
    pushOutputTransform(worldToEye * metafile.worldToEye.inverse(), 0);
    const PvScopeExit placed([&] { popOutputTransform(0); });
    return metafile.play(*this, playType, node, nestedHandler);
}

bool PvGsBaseVectorizer::playSharedBlock(const PvGsNestedMetafile& nested, PvGsNode& node, PvGsPlayType playType)
{
    const std::int32_t localId = m_model ? view().localViewportId(m_model) : -1;
    const PvGsEntityMetafile* const shared = nested.definition->metafiles().find(localId);
    return shared && playRecording(*shared, nested.placement, node, playType, nullptr);
}
