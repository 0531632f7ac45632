// The walks over the drawables of a view, and its frame.

#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include "kernel/geometry/PvGeKeepsAxes.h"
#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gi/conveyor/PvGiPerspectivePreprocessor.h"
#include "kernel/gi/conveyor/PvGiSelectProc.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/culling/PvGsCullingMemory.h"
#include "kernel/gs/model/PvGsContainerNode.h"
#include "kernel/gs/model/PvGsDisplayContext.h"
#include "kernel/gs/model/PvGsEntityMetafile.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/gs/model/PvGsNode.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/model/PvGsViewQueryVolume.h"
#include "kernel/gs/vectorizer/PvGsExtAccum.h"
#include "kernel/gs/vectorizer/PvGsFlagsScope.h"
#include "kernel/gs/vectorizer/PvGsMetafileSequence.h"
#include "kernel/gs/vectorizer/PvGsTransformLog.h"
#include "kernel/runtime/PvScopeExit.h"

#include <atomic>
#include <cmath>

namespace {

using Flag = PvGiVectorizerFlag;

/// The scale at which a millimetre of a plot style is one pixel.
constexpr double kPixelPerMillimetre = 0.01;

/// Closed, and in eye space.
PvArray<PvArray<PvGePoint3d>> frameOutlines(const PvGsView& view)
{
    if (view.viewportClipRegion().empty()) {
        const PvGePoint2d low = view.viewportEyeCorners().minPoint();
        const PvGePoint2d high = view.viewportEyeCorners().maxPoint();
        return {{{low.x, low.y, 0}, {low.x, high.y, 0}, {high.x, high.y, 0}, {high.x, low.y, 0}, {low.x, low.y, 0}}};
    }

    PvArray<PvArray<PvGePoint3d>> outlines;
    for (const PvGeRing& contour : view.viewportClipRegion()) {
        if (contour.empty())
            continue;
        PvArray<PvGePoint3d>& outline = outlines.emplace_back();
        for (const PvGePoint2d& point : contour)
            outline.push_back(view.deviceToEye(point));
        outline.push_back(outline.front());
    }
    return outlines;
}

/// Pixels that a line may light beyond half its pen, where it is rounded to whole pixels.
constexpr double kPenSlackPixels = 4;

/// The widest pen of any standard lineweight, or of the plot styles' widest (in millimetres, where it is not
/// negative), in pixels.
double widestPenInPixels(const PvGsLineweights& lineweights, double widestPlotStyleLineweight)
{
    double widest = lineweights.scale * static_cast<double>(PvLineWeight::W211);
    for (const std::uint8_t pixels : lineweights.table)
        widest = std::max(widest, static_cast<double>(pixels));
    if (widestPlotStyleLineweight >= 0.0)
        widest = std::max(widest, lineweights.millimetresToPixels(widestPlotStyleLineweight));
    return widest;
}

/// Numbers the pictures that views draw, for what a drawable keeps of one picture to the next drawable.
std::uint64_t nextPictureNumber()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

/// Whether [low, high] lies within one pixel whether a device's pixel spans [n, n + 1) or [n - 0.5, n + 0.5).
bool liesInOnePixel(double low, double high)
{
    return std::floor(low) == std::floor(high) && std::floor(low + 0.5) == std::floor(high + 0.5);
}

/// What the view shows, widened on each side by the margin of culling or by what the widest pen reaches beyond a
/// line's middle, whichever is more; none where the view spans no pixels.
std::optional<PvGsCullingVolume> volumeBeyondPens(const PvGsView& view, const PvGiContext& context)
{
    const PvGeExtents2d corners = view.viewportEyeCorners();
    const PvGeVector2d field = corners.maxPoint() - corners.minPoint();
    const PvGsDCRectDouble pixels = view.viewportDeviceCorners();
    const PvGeVector2d pixelsSpanned(std::abs(pixels.max.x - pixels.min.x), std::abs(pixels.max.y - pixels.min.y));
    if (!(pixelsSpanned.x > 0 && pixelsSpanned.y > 0))
        return std::nullopt;
    const double unitsPerPixel = std::max(field.x / pixelsSpanned.x, field.y / pixelsSpanned.y);
    const double penReach =
        (widestPenInPixels(view.lineweights(), context.widestPlotStyleLineweight()) / 2 + kPenSlackPixels) *
        unitsPerPixel;
    return pvGsViewQueryVolume(view, std::max(kPvGsCullingMargin * std::max(field.x, field.y), penReach));
}

} // namespace

/// While it lives, a view that shows one viewport of several passes over each drawable that lies wholly beyond what it
/// shows, farther than a pen reaches, once a view of the same update drew that drawable alike in every viewport. It
/// does so only where nothing else of the picture depends on the drawable: not while the view is measured, nor through
/// the node cache (which culls by what its nodes recorded), nor where the projection takes its depth from the scene.
class PvGsBaseVectorizer::CullingScope
{
public:
    explicit CullingScope(PvGsBaseVectorizer& vectorizer)
        : m_vectorizer(vectorizer), m_volume(std::move(vectorizer.m_viewVolume)), m_memory(vectorizer.m_cullingMemory),
          m_isWhollyInView(vectorizer.m_isWhollyInView)
    {
        vectorizer.m_viewVolume.reset();
        vectorizer.m_cullingMemory = nullptr;
        vectorizer.m_isWhollyInView = false;
        const PvGsView& view = vectorizer.view();
        PvGsCullingMemory* const memory = view.device() ? view.device()->cullingMemory() : nullptr;
        if (!memory || !view.clientViewInfo().flags.has(PvGsClientViewInfo::Flag::Dependent) ||
            vectorizer.isExtentsPass() || vectorizer.isMeasuring() || vectorizer.currentModel() ||
            view.projectionNeedsScene())
            return;
        vectorizer.m_viewVolume = volumeBeyondPens(view, vectorizer.context());
        if (vectorizer.m_viewVolume && !vectorizer.m_viewVolume->holdsNothing())
            vectorizer.m_cullingMemory = memory;
    }
    CullingScope(const CullingScope&) = delete;
    CullingScope& operator=(const CullingScope&) = delete;
    ~CullingScope()
    {
        m_vectorizer.m_viewVolume = std::move(m_volume);
        m_vectorizer.m_cullingMemory = m_memory;
        m_vectorizer.m_isWhollyInView = m_isWhollyInView;
    }

private:
    PvGsBaseVectorizer& m_vectorizer;
    std::optional<PvGsCullingVolume> m_volume;
    PvGsCullingMemory* const m_memory;
    const bool m_isWhollyInView;
};

/// What a model has the vectorizer apply while it draws the model's drawables, or records or plays them: the model's
/// transient kind as the render type, its render mode in place of the view's, and its transform. The view's mode comes
/// back as it was, and nothing is invalidated on the way. Without a model, the device's render type.
class PvGsBaseVectorizer::ModelSettingsScope
{
public:
    ModelSettingsScope(PvGsBaseVectorizer& vectorizer, const PvGsModel* model)
        : m_vectorizer(vectorizer), m_viewMode(vectorizer.view().m_mode),
          m_isTransformed(model && !model->transform().isIdentity())
    {
        vectorizer.chooseRenderType(model);
        PvGsView& view = vectorizer.view();
        if (model && model->renderModeOverride() != PvGiRenderMode::None)
            view.m_mode = view.drawnMode(model->renderModeOverride());
        if (m_isTransformed)
            vectorizer.pushModelTransform(model->transform());
    }
    ModelSettingsScope(const ModelSettingsScope&) = delete;
    ModelSettingsScope& operator=(const ModelSettingsScope&) = delete;
    ~ModelSettingsScope()
    {
        if (m_isTransformed)
            m_vectorizer.popModelTransform();
        m_vectorizer.view().m_mode = m_viewMode;
    }

private:
    PvGsBaseVectorizer& m_vectorizer;
    const PvGiRenderMode m_viewMode;
    const bool m_isTransformed;
};

/// The state in which a node is updated or displayed. Layers that are off are recorded too, to be left out on playing.
class PvGsBaseVectorizer::NodeScope
{
public:
    NodeScope(PvGsBaseVectorizer& vectorizer, PvGsModel& model)
        : m_flags(vectorizer, {Flag::DrawLayerOff, Flag::PlayingCache}), m_model(vectorizer.m_model, &model),
          m_settings(vectorizer, &model)
    {}

private:
    const PvGsFlagsScope m_flags;
    const PvValueScope<PvGsModel*> m_model;
    const ModelSettingsScope m_settings;
};

PvGsBaseVectorizer::PvGsBaseVectorizer(PvGsView& view)
    : PvGsViewVectorizer(view), m_nodeExtents(std::make_unique<PvGsExtAccum>()),
      m_holderExtents(std::make_unique<PvGsExtAccum>())
{}

PvGsBaseVectorizer::~PvGsBaseVectorizer() = default;

void PvGsBaseVectorizer::beginViewVectorization()
{
    m_hasNestedChange = false;
    m_outputTransforms.clear();
    PvGsViewVectorizer::beginViewVectorization();
    m_filtersDrawables = context().filtersDrawables();
    m_picture = nextPictureNumber();
}

void PvGsBaseVectorizer::endViewVectorization()
{
    m_outputTransforms.clear();
    suppressOutput(false);
    setSection(nullptr, false);
    PvGsViewVectorizer::endViewVectorization();
}

void PvGsBaseVectorizer::pushOutputTransform(const PvGeMatrix3d& transform, std::uint32_t)
{
    m_outputTransforms.push_back(m_outputTransforms.empty() ? transform : m_outputTransforms.back() * transform);
}

void PvGsBaseVectorizer::popOutputTransform(std::uint32_t)
{
    if (!m_outputTransforms.empty())
        m_outputTransforms.pop_back();
}

PvGeMatrix3d PvGsBaseVectorizer::outputTransform() const
{
    return m_outputTransforms.empty() ? PvGeMatrix3d() : m_outputTransforms.back();
}

bool PvGsBaseVectorizer::regenAbort() const
{
    return m_isDeferred || (!vectorizerFlags().has(Flag::IgnoreAbort) && PvGsViewVectorizer::regenAbort());
}

void PvGsBaseVectorizer::displayWithRegen()
{
    if (view().clipsAllDepth()) {
        // Nothing lies between the front and back planes: the view shows its background and frame alone.
        prepareDisplay();
        displayViewportScene();
        drawViewportFrame();
        return;
    }
    const bool needsDepthFirst = view().depthRange().has_value();
    if (showsWhileRecording()) {
        prepareDisplay();
        displayViewportScene();
        const PvValueScope showing(m_showsRecordings, true);
        regenerate(true);
    } else {
        SceneRecording scene;
        PvArray<PvGsNestedLight> lights;
        if (needsDepthFirst) {
            const PvValueScope held(m_sceneRecording, maySceneBeRecordedAgain() ? &scene : nullptr);
            const PvValueScope gathered(m_sceneLights, pvGiIsShaded(view().mode()) ? &lights : nullptr);
            regenerate(true);
        }
        prepareDisplay();
        displayViewportScene();
        addSceneLights(lights);
        if (scene.isDropped) {
            const PvValueScope showing(m_showsRecordings, true);
            regenerate(true);
        }
    }
    display(!needsDepthFirst);
    drawViewportFrame();
}

bool PvGsBaseVectorizer::showsWhileRecording() const
{
    return !view().projectionNeedsScene() && mayShowWhileRecording();
}

bool PvGsBaseVectorizer::mayShowWhileRecording() const
{
    const PvGsDevice* const device = view().device();
    const PvArray<PvGsDrawableHolder>& holders = view().m_drawables;
    return view().depthRange() && device && device->isWhollyInvalid() &&
           std::none_of(holders.begin(), holders.end(), [](const PvGsDrawableHolder& holder) { return holder.model; });
}

bool PvGsBaseVectorizer::maySceneBeRecordedAgain() const
{
    // The lights of a shaded scene are gathered while it is measured and taken up once the frame is set up, before
    // anything of it plays, so both recordings light alike, in every mode. A view that shows a drawable through a
    // node keeps its recordings in the node, and holds its scene whole.
    return mayShowWhileRecording();
}

void PvGsBaseVectorizer::showLargeRecording()
{
    PvSmartPtr<PvRxObject>& recording = *m_recordingShownInPieces;
    const std::size_t bytes = recording ? recordedBytes() : 0;
    if (bytes <= kLargestRecordingShown || (m_runInPieces && !endsRunPiece(bytes)))
        return;
    // While the scene is measured, each piece is kept until the scene grows too large to hold: a recording that grew
    // whole would take as much again each time it moves to a larger block.
    const bool keeps = !m_runInPieces && m_sceneRecording && !dropsSceneRecording(bytes);
    if (keeps && !m_scenePieces)
        return;
    PvSmartPtr<PvRxObject> next = createMetafile();
    if (!next)
        return;
    endMetafile(*recording);
    // What measures the scene is dropped, to be recorded again and played once the frame is set up. A run's piece
    // that is to play goes to the thread that plays.
    if (m_runInPieces) {
        handOverRunPiece(recording, bytes);
    } else if (keeps) {
        m_sceneRecording->heldBytes += bytes;
        m_scenePieces->parts.push_back(std::move(recording));
    } else if (!m_sceneRecording) {
        playMetafile(*recording);
    }
    if (recording)
        passRoomOn(*recording, *next);
    recording = std::move(next);
    beginMetafile(*recording);
}

bool PvGsBaseVectorizer::dropsSceneRecording(std::size_t bytesInHand)
{
    SceneRecording& scene = *m_sceneRecording;
    if (scene.isDropped)
        return true;
    if (scene.heldBytes + bytesInHand <= kLargestSceneHeld)
        return false;
    dropSceneRecordings(m_recordingShownInPieces);
    return true;
}

void PvGsBaseVectorizer::dropSceneRecordings(const PvSmartPtr<PvRxObject>* inHand)
{
    m_sceneRecording->isDropped = true;
    if (m_scenePieces)
        m_scenePieces->parts.clear();
    for (PvGsDrawableHolder& holder : view().m_drawables) {
        if (&holder.metafile != inHand)
            holder.metafile = nullptr;
    }
}

void PvGsBaseVectorizer::showRecorded(PvGsDrawableHolder& holder)
{
    displayUncached(holder);
    // Nothing of it is left for the display to play.
    holder.metafile = pvCreate<PvGsMetafileSequence>();
}

void PvGsBaseVectorizer::display(bool update)
{
    if (view().clipsAllDepth())
        return;
    PvArray<PvGsDrawableHolder>& holders = view().m_drawables;
    PvGsDisplayContext context(*this);
    const bool throughNodes = keepsRecordings();
    for (std::size_t i = 0; i < holders.size(); ++i) {
        PvGsNode* const node = throughNodes ? view().rootNode(holders[i]) : nullptr;
        if (!node) {
            displayUncached(holders[i]);
            continue;
        }
        const NodeScope scope(*this, node->model());
        if (update)
            updateNode(*node);
        node->display(context);
    }
}

void PvGsBaseVectorizer::displayUncached(PvGsDrawableHolder& holder)
{
    const ModelSettingsScope settings(*this, holder.model.get());
    const PvSmartPtr<PvRxObject> metafile = std::move(holder.metafile);
    if (!metafile) {
        drawHolder(holder);
    } else if (const auto* sequence = dynamic_cast<const PvGsMetafileSequence*>(metafile.get())) {
        for (const PvSmartPtr<PvRxObject>& part : sequence->parts)
            playMetafile(*part);
    } else {
        playMetafile(*metafile);
    }
}

void PvGsBaseVectorizer::drawHolder(const PvGsDrawableHolder& holder)
{
    if (const PvSmartPtr<PvGiDrawable> drawable = view().holderDrawable(holder)) {
        const CullingScope culling(*this);
        drawRoot(*drawable);
    }
}

void PvGsBaseVectorizer::drawRoot(const PvGiDrawable& root)
{
    const PvSmartPtr<PvGiDrawable> section = m_section || isExtentsPass() ? nullptr : liveSectionOf(root);
    if (!section)
        return draw(root);
    setSection(section.get(), true);
    const PvScopeExit endSection([this] { setSection(nullptr, false); });
    draw(root);
}

PvSmartPtr<PvGiDrawable> PvGsBaseVectorizer::liveSectionOf(const PvGiDrawable& block) const
{
    const PvGiIndirectEntityAccessor* const accessor = view().indirectEntityAccessor();
    if (!accessor || !block.isPersistent())
        return nullptr;
    PvDbStub* settingsId = nullptr;
    PvDbStub* const sectionId = accessor->liveSectionOfBlock(block.id(), settingsId);
    return sectionId ? view().userGiContext().openDrawable(sectionId) : nullptr;
}

void PvGsBaseVectorizer::chooseRenderType(const PvGsModel* model)
{
    const PvGsDevice* const device = view().device();
    const int type = model ? model->transientKind() : device ? device->defaultRenderType() : 0;
    if (type != m_renderType)
        setRenderType(type);
}

void PvGsBaseVectorizer::regenerate(bool update)
{
    PvGeExtents3d extents;
    PvGsNotedFaces faces;
    const PvGePoint3d origin = view().eyeOrigin();
    view().setViewExtents(extents);
    const bool isAlongEye = !update && measuresAlongEye();
    DepthInView inView;
    const bool measuresDepthInView = update && view().projectionNeedsScene() && view().depthWindow();
    const PvScopeExit handOver([&] {
        if (isAlongEye)
            view().setViewExtentsInEye(extents);
        else
            view().setViewExtents(extents, origin);
        if (measuresDepthInView && inView.isKnown && inView.depth && !regenAbort())
            view().setDepthInView(PvGsDepthRange{.farZ = inView.depth->farZ, .nearZ = inView.depth->nearZ});
        if (!update) {
            view().m_hasTurnedFace = faces.turned;
            view().m_hasSidesAlongEye = faces.sidesAlongEye;
        }
        forgetObjectToDevice();
    });

    const PvValueScope measuringDepth(m_depthInView, measuresDepthInView ? &inView : nullptr);
    PvArray<PvGsDrawableHolder>& holders = view().m_drawables;
    const bool recording = update && keepsRecordings();
    for (std::size_t i = 0; i < holders.size() && !regenAbort(); ++i) {
        if (!isExtentsPass() || !isIndirect(holders[i])) {
            extents.addExt(regenerateHolder(holders[i], recording));
            // A measure without recording measures each holder afresh in m_holderExtents.
            if (!update) {
                const PvGsNotedFaces noted = m_holderExtents->notedFaces();
                faces.turned = faces.turned || noted.turned;
                faces.sidesAlongEye = faces.sidesAlongEye || noted.sidesAlongEye;
            }
        }
        if (m_showsRecordings && recording && !regenAbort())
            showRecorded(holders[i]);
    }
}

bool PvGsBaseVectorizer::isIndirect(const PvGsDrawableHolder& holder) const
{
    const PvGiIndirectEntityAccessor* const accessor = view().indirectEntityAccessor();
    const PvSmartPtr<PvGiDrawable> drawable = accessor ? view().holderDrawable(holder) : nullptr;
    return drawable && accessor->isIndirectDrawable(*drawable);
}

PvGeExtents3d PvGsBaseVectorizer::regenerateHolder(PvGsDrawableHolder& holder, bool update)
{
    if (PvGsNode* node = update ? view().rootNode(holder) : nullptr) {
        const PvGeExtents3d extents = updateNode(holder, *node);
        if (m_depthInView) {
            const PvGiDepthWindow window{.toEye = view().viewingMatrix(),
                                         .across = *view().depthWindow(),
                                         .focalLength = view().depthWindowFocalLength()};
            m_depthInView->depth = pvGiJoinedDepth(m_depthInView->depth, node->depthAcross(view(), window));
        }
        return fromEyeOrigin(extents);
    }

    const ModelSettingsScope settings(*this, holder.model.get());
    holder.metafile = update ? createMetafile() : nullptr;
    if (!holder.metafile) {
        if (m_depthInView)
            m_depthInView->isKnown = false;
        return measure(holder);
    }
    const PvGeExtents3d extents = record(holder);
    if (m_depthInView)
        m_depthInView->depth = pvGiJoinedDepth(m_depthInView->depth, m_holderExtents->depthAcrossWindow());
    return fromEyeOrigin(extents);
}

std::optional<PvGiDepthWindow> PvGsBaseVectorizer::outputDepthWindow() const
{
    const std::optional<PvGeExtents2d> across = view().projectionNeedsScene() ? view().depthWindow() : std::nullopt;
    if (!across)
        return std::nullopt;
    // What the output receives reaches the eye as the recording's box does (record).
    return PvGiDepthWindow{
        .toEye = modelTransform().inverse(), .across = *across, .focalLength = view().depthWindowFocalLength()};
}

PvGeExtents3d PvGsBaseVectorizer::fromEyeOrigin(const PvGeExtents3d& world) const
{
    if (!view().isFarFromOrigin() || !world.isValidExtents())
        return world;
    const PvGePoint3d origin = view().eyeOrigin();
    return {world.minPoint() - origin.asVector(), world.maxPoint() - origin.asVector()};
}

void PvGsBaseVectorizer::prepareToMeasure(PvGsExtAccum& accumulator, bool withLineweights)
{
    accumulator.setDrawContext(this);
    accumulator.setDeviation(eyeDeviation());
    accumulator.restart(withLineweights && view().regenType() != PvGiRegenType::Extents ? this : nullptr);
}

void PvGsBaseVectorizer::prepareToMeasureView(PvGsExtAccum& accumulator)
{
    prepareToMeasure(accumulator, false);
    const PvGsView& measured = view();
    // The fills of a plan are told apart where the view looks along the world's z axis, whatever space it measures.
    const PvGsViewVectorizer* const planFills =
        measured.eyeVector().isParallelTo(PvGeVector3d::kZAxis) ? this : nullptr;
    if (!measuresAlongEye()) {
        accumulator.noteFacesTurnedFrom(measured.eyeVector(), measured.isPerspective(), planFills);
        accumulator.setWorldOrigin(measured.eyeOrigin());
        return;
    }
    // Near the world's origin or far from it, the eye's coordinates are measured from the target.
    accumulator.noteFacesTurnedFrom(PvGeVector3d::kZAxis, measured.isPerspective(), planFills);
    accumulator.setMeasuredToWorld(measured.eyeToWorldMatrix());
}

bool PvGsBaseVectorizer::measuresAlongEye() const
{
    return isExtentsPass() && !view().isPerspective() && !view().keepsWorldAxes();
}

/// A box measured along the axes that the transform keeps is the box of what it holds wherever it lies, as boxes
/// placed by a reference are: only a turn from those axes, which the box would be measured across, follows the place.
PvGeMatrix3d PvGsBaseVectorizer::getModelToExtentsTransform() const
{
    if (m_isMeasuring && measuresAlongEye())
        return modelToView().modelToEyeMatrix();
    const PvGeMatrix3d toWorld = PvGiBaseVectorizer::getModelToWorldTransform();
    if (!pvGeKeepsAxes(toWorld))
        noteDependency(PvGiViewDependency::ModelTransform);
    return toWorld;
}

PvGeExtents3d PvGsBaseVectorizer::updateNode(PvGsDrawableHolder& holder, PvGsNode& node)
{
    const NodeScope scope(*this, node.model());
    prepareToMeasure(*m_nodeExtents, true);
    const PvGiRedirectScope toAccumulator(recordingOutput(), *m_nodeExtents);
    resetTraitsData();
    updateNode(node);
    holder.extents = node.extents(&view()).value_or(PvGeExtents3d());
    return holder.extents;
}

void PvGsBaseVectorizer::updateNode(PvGsNode& node)
{
    PvGsUpdateContext context(node, view());
    PvGsThreadUpdateContext thread(*this, context);
    node.update(thread);
}

void PvGsBaseVectorizer::runAsRegenCopy(const RegenOrigin& origin, const std::function<void()>& work)
{
    beginRegenCopy(*origin.root);
    const PvScopeExit end([this] { endViewVectorization(); });
    const PvGsFlagsScope passFlags(*this, origin.flags);
    const PvValueScope model(m_model, origin.model);
    const PvValueScope warnings(m_warnings, origin.root->m_warnings);
    // The root chose the view's mode for the model; only the render type and the transform are the copy's own.
    chooseRenderType(m_model);
    const bool isTransformed = m_model && !m_model->transform().isIdentity();
    if (isTransformed)
        pushModelTransform(m_model->transform());
    const PvScopeExit untransform([&] {
        if (isTransformed)
            popModelTransform();
    });
    prepareToMeasure(*m_nodeExtents, true);
    const PvGiRedirectScope toAccumulator(recordingOutput(), *m_nodeExtents);
    resetTraitsData();
    work();
}

void PvGsBaseVectorizer::affectTraits(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits)
{
    PvGsViewVectorizer::affectTraits(byBlock, traits);
    // What a frozen layer hides is not recorded, and so names no layer node: the layer's node remembers that it was
    // frozen, so that thawing it records again what lies on it.
    if (traits.layerFrozen && m_recordingUser && m_model)
        m_model->layerNode(traits.layer, *this);
}

/// Records and measures at once, and invalidates both where the drawable was and where it is now.
PvGeExtents3d PvGsBaseVectorizer::record(PvGsDrawableHolder& holder)
{
    const PvSmartPtr<PvGiDrawable> drawable = view().holderDrawable(holder);
    if (!drawable || !drawOnThreads(*drawable, &holder.metafile)) {
        ChildRun all;
        const PvValueScope inPieces(m_recordingShownInPieces,
                                    m_showsRecordings || m_sceneRecording ? &holder.metafile : nullptr);
        const PvSmartPtr<PvGsMetafileSequence> kept = m_sceneRecording ? pvCreate<PvGsMetafileSequence>() : nullptr;
        const PvValueScope keptPieces(m_scenePieces, kept.get());
        drawRun(drawable.get(), all, holder.metafile.get());
        // The pieces kept play before the last.
        if (kept && !kept->parts.empty()) {
            kept->parts.push_back(std::move(holder.metafile));
            holder.metafile = kept;
        }
    }

    PvGeExtents3d extents = m_holderExtents->getExtents().value_or(PvGeExtents3d());
    extents.transformBy(view().eyeToWorldMatrix() * modelTransform().inverse());
    if (const std::optional<PvGeExtents3d> world = m_holderExtents->worldExtents())
        extents = *world;

    view().invalidateExtents(holder.extents, m_holderExtents->maxLineweight());
    if (!regenAbort()) {
        holder.extents = extents;
        view().invalidateExtents(extents, m_holderExtents->maxLineweight());
    }
    return extents;
}

PvGeExtents3d PvGsBaseVectorizer::measure(const PvGsDrawableHolder& holder)
{
    const PvSmartPtr<PvGiDrawable> drawable = view().holderDrawable(holder);
    if (!drawable || !drawOnThreads(*drawable, nullptr)) {
        ChildRun all;
        drawRun(drawable.get(), all, nullptr);
    }
    return m_holderExtents->getExtents().value_or(PvGeExtents3d());
}

void PvGsBaseVectorizer::drawRun(const PvGiDrawable* drawable, ChildRun& run, PvRxObject* metafile)
{
    run.depth = m_drawDepth + 1;
    const PvValueScope running(m_childRun, &run);
    if (metafile) {
        prepareToMeasure(*m_holderExtents, true);
        m_holderExtents->measureDepthAcross(outputDepthWindow());
        m_holderExtents->measureWorldBox(view().eyeToWorldMatrix() * modelTransform().inverse());
        const PvGiRedirectScope toAccumulator(recordingOutput(), *m_holderExtents);
        beginMetafile(*metafile);
        const CullingScope culling(*this);
        if (drawable)
            drawRoot(*drawable);
        if (m_runInPieces)
            endsRunPiece(recordedBytes(), true);
        else if (m_sceneRecording && m_recordingShownInPieces)
            m_sceneRecording->heldBytes += recordedBytes();
        // Shown in pieces, the recording is the last piece.
        endMetafile(m_recordingShownInPieces ? **m_recordingShownInPieces : *metafile);
        return;
    }
    const PvScopeExit restoreSpace([this, toOutput = modelTransform()] { setModelTransform(toOutput); });
    // It measures in world coordinates, or in the eye's (measuresAlongEye), from the eye's origin: a far view's boxes,
    // and the normals of the faces that it notes, then keep the digits of their own size, which their far corners
    // would round away.
    PvGeMatrix3d toMeasured = measuresAlongEye() ? PvGeMatrix3d() : view().eyeToWorldMatrix();
    if (view().isFarFromOrigin())
        toMeasured.setTranslation({});
    setModelTransform(toMeasured);

    prepareToMeasureView(*m_holderExtents);
    const PvGiRedirectScope toAccumulator(modelToView(), *m_holderExtents);
    const PvValueScope measuring(m_isMeasuring, true);
    if (drawable)
        drawRoot(*drawable);
}

bool PvGsBaseVectorizer::isViewFreeOfModelState() const
{
    const PvArray<PvGsModel*> models = view().distinctModels();
    return !isExtentsPass() && std::none_of(models.begin(), models.end(), [this](PvGsModel* model) {
        return model->keepsViewState(view().localViewportId(model));
    });
}

void PvGsBaseVectorizer::playMetafileInContext(const PvRxObject& metafile, const PvGsNode* node)
{
    const PvValueScope playing(m_playbackContext, node);
    playMetafile(metafile);
}

void PvGsBaseVectorizer::drawViewportFrame()
{
    if (context().isPlotGeneration() || !view().isViewportBorderVisible())
        return;

    const PvGsView::Border border = view().viewportBorder();
    const PvGiPathNode frame(pathHead(), nullptr, view().clientViewInfo().viewportObjectId);
    const PvGsFlagsScope onAnyLayer(*this, {Flag::DrawLayerOff, Flag::DrawLayerFrozen});
    const PvGiTraitsScope traits(*this);
    resetTraitsData({.color = PvCmEntityColor::fromRgb(pvSwapRedAndBlue(border.color))});

    // The width is in pixels, whether the device goes by the traits or by the plot style.
    const auto pixels = static_cast<std::uint8_t>(std::clamp(border.width, 0, 255));
    const PvValueScope lineweights(view().m_lineweights, PvGsLineweights{kPixelPerMillimetre, {pixels}});
    const PvScopeExit endOverride([this] { overridePlotLineweight(std::nullopt); });
    overridePlotLineweight(border.width);

    for (const PvArray<PvGePoint3d>& outline : frameOutlines(view()))
        drawFrameOutline(outline);
}

/// A device that is playing a cache draws from metafiles only.
void PvGsBaseVectorizer::drawFrameOutline(std::span<const PvGePoint3d> points)
{
    const PvSmartPtr<PvRxObject> metafile = vectorizerFlags().has(Flag::PlayingCache) ? createMetafile() : nullptr;
    if (!metafile)
        return polylineDc(points);

    beginMetafile(*metafile);
    polylineDc(points);
    endMetafile(*metafile);
    playMetafile(*metafile);
}

// The selection pass: the view's drawables through a selection stage.

namespace {

/// The prism over the points' box in eye space, carried into the world; what lies wholly in front of or behind the
/// eye is still in it.
PvGsCullingVolume selectionVolume(std::span<const PvGePoint2d> eyePoints, const PvGeMatrix3d& eyeToWorld)
{
    PvGeExtents2d box;
    box.addPoints(eyePoints);
    PvGsCullingVolume volume;
    const PvGePoint3d low(box.minPoint().x - kPvEpsilon, box.minPoint().y - kPvEpsilon, 0.0);
    const PvGePoint3d high(box.maxPoint().x + kPvEpsilon, box.maxPoint().y + kPvEpsilon, 0.0);
    volume.addPlane(low, PvGeVector3d::kXAxis);
    volume.addPlane(low, PvGeVector3d::kYAxis);
    volume.addPlane(high, -PvGeVector3d::kXAxis);
    volume.addPlane(high, -PvGeVector3d::kYAxis);
    volume.transformBy(eyeToWorld);
    return volume;
}

/// The matrix that a perspective view's eye space goes through before its points are compared with the area.
PvGeMatrix3d perspectiveMatrix(const PvGsView& view)
{
    PvGeMatrix3d matrix;
    const double focalLength = view.focalLength();
    matrix(3, 2) = pvIsZero(focalLength) ? -1.0 : -1.0 / focalLength;
    return matrix;
}

} // namespace

void PvGsBaseVectorizer::select(std::span<const PvGePoint2d> points, SelectionReactor& reactor, PvGiSelectionMode mode)
{
    PvGsView& view = this->view();
    const PvGeMatrix3d savedModelTransform = modelTransform();

    // The area in eye space. One point picks through a box of one device unit.
    const PvGeMatrix3d deviceToEye = view.eyeToScreenMatrix().inverse();
    const double depth = view.isPerspective() ? view.projectionMatrix()(2, 3) : 0.0;
    PvArray<PvGePoint2d> area;
    const auto toEye = [&](const PvGePoint2d& p) {
        const PvGePoint3d eye = deviceToEye * PvGePoint3d(p.x, p.y, depth);
        area.push_back({eye.x, eye.y});
    };
    if (points.size() == 1) {
        toEye(points[0]);
        toEye(points[0] + PvGeVector2d(1.0, 1.0));
    } else {
        for (const PvGePoint2d& p : points)
            toEye(p);
    }

    const PvSmartPtr<PvGiSelectProc> stage = PvGiSelectProc::createObject();
    stage->setDrawContext(this);
    stage->setDeviation(eyeDeviation());
    stage->setSelection(area, mode, &reactor);

    // A perspective is applied to the geometry, as the area was taken in its projection.
    PvGiConveyorGeometry* entry = stage.get();
    PvSmartPtr<PvGiPerspectivePreprocessor> preprocessor;
    std::optional<PvGiXform> perspective;
    if (view.isPerspective()) {
        preprocessor = pvCreate<PvGiPerspectivePreprocessor>();
        preprocessor->setDrawContext(this);
        preprocessor->setDeviation(eyeDeviation());
        perspective.emplace();
        perspective->setTransform(perspectiveMatrix(view));
        perspective->setDestGeometry(*stage);
        preprocessor->setDestGeometry(*perspective);
        entry = preprocessor.get();
    }

    setModelTransform(PvGeMatrix3d::kIdentity);
    setSelectionTarget(stage.get());
    const PvGiRedirectScope toStage(output(), *entry);
    const PvGiRedirectScope muted(branchOutput(), PvGiEmptyGeometry::instance());
    const PvScopeExit restore([&] {
        setSelectionTarget(nullptr);
        setModelTransform(savedModelTransform);
    });

    const std::optional<PvGsCullingVolume> volume =
        view.isPerspective() ? std::nullopt : std::optional(selectionVolume(area, view.eyeToWorldMatrix()));
    PvArray<PvGsDrawableHolder>& holders = view.m_drawables;
    for (std::size_t i = 0; i < holders.size() && !regenAbort() && !stage->isStopped(); ++i) {
        PvGsDrawableHolder& holder = holders[i];
        const ModelSettingsScope settings(*this, holder.model.get());
        PvGsContainerNode* container = nullptr;
        if (PvGsNode* root = holder.model ? view.rootNode(holder) : nullptr; root)
            container = root->nodeType() == PvGsNodeKind::Container ? static_cast<PvGsContainerNode*>(root) : nullptr;
        if (!container) {
            drawHolder(holder);
            continue;
        }
        // The container's index holds its children in the world only while nothing else places them.
        const bool placedAsIndexed = volume && currentModelToWorld().isEqualTo(holder.model->transform());
        selectChildren(*container, placedAsIndexed ? &*volume : nullptr);
    }
    stage->check(PvGiSelectProc::kEndOfPass);
}

void PvGsBaseVectorizer::selectChildren(PvGsContainerNode& container, const PvGsCullingVolume* area)
{
    const auto selectChild = [&](std::size_t order) { container.child(order).select(*this); };
    const PvGiSelectProc& stage = *selectionTarget();
    if (!area) {
        for (std::size_t order = 0; order < container.childCount() && !regenAbort() && !stage.isStopped(); ++order)
            selectChild(order);
        return;
    }
    for (const std::size_t order : container.childIndex().meeting(*area)) {
        if (regenAbort() || stage.isStopped())
            return;
        selectChild(order);
    }
}

std::uint64_t PvGsBaseVectorizer::pictureNumber()
{
    // What is recorded for the node cache is drawn in this picture too, though later ones play it again.
    return selectionTarget() ? 0 : m_picture;
}

bool PvGsBaseVectorizer::showsRepeatsOnce()
{
    const PvGiRenderMode mode = renderMode();
    return (mode == PvGiRenderMode::Optimized2d || mode == PvGiRenderMode::Wireframe) && !isExtentsPass() &&
           pictureNumber();
}

bool PvGsBaseVectorizer::showsInkInOnePixel()
{
    // A pen as wide as two pixels lights more than the pixel of what it draws.
    constexpr double kWidestPenInOnePixel = 1.0;
    // A recording is played again at other zooms, where a box may cover more pixels. What a view clips at its front
    // or back may cut one copy and not the next.
    return !m_model && lightsAllInkInItsPixel() && m_outputTransforms.empty() && !view().isPerspective() &&
           !view().isFrontClipped() && !view().isBackClipped() && !isClipping() && !m_section &&
           view().viewportClipRegion().empty() &&
           widestPenInPixels(view().lineweights(), context().widestPlotStyleLineweight()) <= kWidestPenInOnePixel;
}

bool PvGsBaseVectorizer::showsLastInkOnlyInOnePixel()
{
    return showsRepeatsOnce() && showsInkInOnePixel();
}

bool PvGsBaseVectorizer::showsNearestInkOnlyInOnePixel()
{
    return renderMode() == PvGiRenderMode::HiddenLine && testsDepthOfHiddenLines() && !isExtentsPass() &&
           pictureNumber() && showsInkInOnePixel();
}

bool PvGsBaseVectorizer::isDeviceInPixels() const
{
    const PvGsDevice& device = *view().device();
    const PvGsDCRect& rect = device.deviceRect();
    return std::abs(rect.max.x - rect.min.x) == device.width() && std::abs(rect.max.y - rect.min.y) == device.height();
}

std::optional<PvGiLastInkGrid> PvGsBaseVectorizer::lastInkGrid()
{
    const std::optional<std::pair<PvGiPixelOffsets, PvGiPixelOffsets>> offsets = pixelOffsetsInDrawingOrder();
    if (!offsets)
        return std::nullopt;
    const bool showsNearestInk = !showsLastInkOnlyInOnePixel();
    if (showsNearestInk && !showsNearestInkOnlyInOnePixel())
        return std::nullopt;
    const PvGsDCRectDouble corners = view().viewportDeviceCorners();
    PvGiLastInkGrid grid{
        .modelToDevice = objectToDeviceMatrix(),
        .viewMin = {std::min(corners.min.x, corners.max.x), std::min(corners.min.y, corners.max.y)},
        .viewMax = {std::max(corners.min.x, corners.max.x), std::max(corners.min.y, corners.max.y)},
        .alongX = offsets->first,
        .alongY = offsets->second,
        .showsNearestInk = showsNearestInk,
    };
    spreadInkOf(grid);
    return grid;
}

bool PvGsBaseVectorizer::showsLastInkOnly(const PvGeExtents3d& box)
{
    if (!box.isValidExtents() || !showsLastInkOnlyInOnePixel())
        return false;
    PvGiLastInkGrid spread;
    spreadInkOf(spread);
    const PvGeExtents3d onDevice = spread.reachOf(spread.onDevice(box, objectToDeviceMatrix()));
    const PvGePoint3d& low = onDevice.minPoint();
    const PvGePoint3d& high = onDevice.maxPoint();
    const PvGsDCRectDouble view = this->view().viewportDeviceCorners();
    // A pixel at the edge of the view may be lit or not by what is cut at the edge, as a device rounds it.
    constexpr double kEdgePixels = 1.0;
    const bool isInView = std::min(view.min.x, view.max.x) + kEdgePixels <= low.x &&
                          high.x + kEdgePixels <= std::max(view.min.x, view.max.x) &&
                          std::min(view.min.y, view.max.y) + kEdgePixels <= low.y &&
                          high.y + kEdgePixels <= std::max(view.min.y, view.max.y);
    return isInView && liesInOnePixel(low.x, high.x) && liesInOnePixel(low.y, high.y);
}

bool PvGsBaseVectorizer::addsNothingToExtents(const PvGeExtents3d& box)
{
    // A recording is played again, and must hold all that it measures.
    if (m_model || !isExtentsPass() || !m_isMeasuring || !pictureNumber() || !box.isValidExtents())
        return false;
    // Where hidden lines may be removed, what is measured tells too whether the faces that it holds all face the eye,
    // until it holds one that does not.
    const PvGiRenderMode mode = renderMode();
    const PvGsNotedFaces faces = m_holderExtents->notedFaces();
    if (mode != PvGiRenderMode::Optimized2d && mode != PvGiRenderMode::Wireframe && !faces.turned)
        return false;
    const std::optional<PvGeExtents3d> measured = m_holderExtents->getExtents();
    if (!measured)
        return false;
    PvGeExtents3d placed = box;
    placed.transformBy(modelTransform() * modelToView().modelToEyeMatrix());
    // Exactly within: a box a tolerance beyond would move the fit by as much.
    const PvGePoint3d& low = placed.minPoint();
    const PvGePoint3d& high = placed.maxPoint();
    const PvGePoint3d& from = measured->minPoint();
    const PvGePoint3d& to = measured->maxPoint();
    return from.x <= low.x && from.y <= low.y && from.z <= low.z && high.x <= to.x && high.y <= to.y && high.z <= to.z;
}
