// What happens around each drawable and each primitive: errors, highlighting, recording and sections.

#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include "kernel/gs/model/PvGsBlockNode.h"

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/culling/PvGsCullingMemory.h"
#include "kernel/gs/drawing/PvDbBaseProtocols.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsBlockNode.h"
#include "kernel/gs/model/PvGsHighlightBranch.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/vectorizer/PvGsFlagsScope.h"
#include "kernel/gs/vectorizer/PvGsMetafileRecorder.h"
#include "kernel/gs/vectorizer/PvGsTransformLog.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvScopeExit.h"

namespace {

using Flag = PvGiVectorizerFlag;
using Fact = PvGiViewDependency;

/// A drawing that depends on these may lie elsewhere in another view, beyond the extents of the drawable: an endless
/// line cut to the field, say. The node cache culls no such drawing either.
constexpr PvGiViewDependencies kFollowsTheView{Fact::CameraPosition, Fact::CameraTarget, Fact::ViewportCorners,
                                               Fact::Extents};

/// A solid marks its edges 6, 10, 14 and so on (and its faces 5, 9, 13).
constexpr PvGiMarker kFirstEdgeMarker = 6;
constexpr PvGiMarker kMarkerStep = 4;

bool isInSeries(PvGiMarker marker, PvGiMarker first)
{
    return marker >= first && (marker - first) % kMarkerStep == 0;
}

bool deviceHighlightsParts(const PvGsView& view)
{
    return view.device() && view.device()->options().has(PvGsDevice::Option::DynamicSubHighlight);
}

/// Where a drawing without a host shows what could not be drawn: held as a host's warnings are, so that threads that
/// draw give them in drawing order.
class SystemWarningOutput final : public PvWarningOutput
{
public:
    void showHeldWarning(PvStringView message) override { pvSystemServices().warning(message); }
};

PvWarningOutput& systemWarningOutput()
{
    static SystemWarningOutput output;
    return output;
}

} // namespace

/// What is set for one drawable, and what it may leave behind.
class PvGsBaseVectorizer::DrawableScope
{
public:
    DrawableScope(PvGsBaseVectorizer& vectorizer, PvGiAttributes attributes)
        : m_vectorizer(vectorizer),
          m_setsClipFlag(vectorizer.hasClipBoundary() && !vectorizer.drawFlags().has(PvGiDrawFlag::InsideClipBoundary)),
          m_setsMarkers(vectorizer.m_model && vectorizer.m_highlightBranch &&
                        !deviceHighlightsParts(vectorizer.view()) &&
                        !vectorizer.drawContextFlags().has(PvGiDrawContextFlag::PlineMarkers))
    {
        if (vectorizer.m_transformLog)
            pauseLog(attributes);
        if (m_setsClipFlag)
            vectorizer.setDrawFlag(PvGiDrawFlag::InsideClipBoundary);
        if (m_setsMarkers)
            vectorizer.setDrawContextFlags(PvGiDrawContextFlag::PlineMarkers);
    }
    DrawableScope(const DrawableScope&) = delete;
    DrawableScope& operator=(const DrawableScope&) = delete;

    ~DrawableScope()
    {
        m_vectorizer.suppressOutput(false);
        if (m_pausedLog)
            m_vectorizer.m_transformLog = std::move(m_pausedLog);
        if (m_setsMarkers)
            m_vectorizer.setDrawContextFlags(PvGiDrawContextFlag::PlineMarkers, false);

        PvGiDrawFlags spent{PvGiDrawFlag::HideClipOutline, PvGiDrawFlag::ClippedOut};
        spent.set(PvGiDrawFlag::InsideClipBoundary, m_setsClipFlag);
        if (m_vectorizer.drawFlags().has(spent))
            m_vectorizer.setDrawFlags(m_vectorizer.drawFlags().without(spent));
    }

private:
    void pauseLog(PvGiAttributes attributes)
    {
        const PvGiPathNode* const path = m_vectorizer.pathHead();
        const PvGiPathNode* const parent = path ? path->parent() : nullptr;
        if (parent && parent->attributes().has(PvGiAttribute::Compound) &&
            attributes.has({PvGiAttribute::Container, PvGiAttribute::Compound}))
            m_vectorizer.m_hasNestedChange = true;
        if (m_vectorizer.m_model)
            m_pausedLog = std::move(m_vectorizer.m_transformLog);
    }

    PvGsBaseVectorizer& m_vectorizer;
    const bool m_setsClipFlag;
    const bool m_setsMarkers;
    std::unique_ptr<PvGsTransformLog> m_pausedLog;
};

/// Catches what is thrown before doDraw, while the drawable sets its attributes and its layer is opened.
void PvGsBaseVectorizer::draw(const PvGiDrawable& drawable)
{
    if (m_takeChild)
        return (*m_takeChild)(drawable);
    if (m_childRun && m_drawDepth == m_childRun->depth) {
        if (!m_childRun->isWalked)
            endRunIfLarge(*m_childRun);
        if (!m_childRun->takesDrawn())
            return;
    }
    const PvValueScope deeper(m_drawDepth, m_drawDepth + 1);
    try {
        PvGsViewVectorizer::draw(drawable);
    } catch (...) {
        reportCurrentException(drawable.id());
    }
}

bool PvGsBaseVectorizer::takesNextChild()
{
    // Counting: the container itself is drawn, and nothing of its children.
    if (m_walkedChildren) {
        ++*m_walkedChildren;
        return false;
    }
    if (!m_childRun || m_drawDepth != m_childRun->depth)
        return true;
    m_childRun->isWalked = true;
    endRunIfLarge(*m_childRun);
    m_childRun->takesWalked = m_childRun->takesNext();
    return m_childRun->takesWalked;
}

std::size_t PvGsBaseVectorizer::childrenToPass()
{
    if (m_walkedChildren || !m_childRun || m_drawDepth != m_childRun->depth)
        return takesNextChild() ? 0 : 1;
    ChildRun& run = *m_childRun;
    run.isWalked = true;
    endRunIfLarge(run);
    run.takesWalked = run.next >= run.first && run.next < run.end;
    if (run.takesWalked) {
        ++run.next;
        return 0;
    }
    const std::size_t passed = run.next < run.first ? run.first - run.next : SIZE_MAX - run.next;
    run.next += passed;
    return passed;
}

bool PvGsBaseVectorizer::mayPassOverChildren()
{
    // A selection checks each child, drawn or not, as its draw ends.
    return m_cullingMemory && !m_isWhollyInView && !m_takeChild && !selectionTarget();
}

bool PvGsBaseVectorizer::passesOver(PvDbStub* child)
{
    if (!child || !mayPassOverChildren())
        return false;
    // A child of a run is drawn only once the run took it as it was walked.
    const bool isOfRun = m_childRun && m_drawDepth == m_childRun->depth;
    if (isOfRun && !(m_childRun->isWalked && m_childRun->takesWalked))
        return false;
    const std::optional<PvGsCullingMemory::Measured> measured = m_cullingMemory->measuredOf(child);
    if (!measured || relationToView(measured->extents) != ViewRelation::Beyond)
        return false;
    if (isOfRun)
        m_childRun->takesWalked = false;
    passOverChild(measured->attributes);
    return true;
}

bool PvGsBaseVectorizer::doDraw(PvGiAttributes attributes, const PvGiDrawable& drawable)
{
    if (m_filtersDrawables && context().isFilteredOut(drawable))
        return false;
    const ViewRelation relation = relationToView(attributes, drawable);
    if (relation == ViewRelation::Beyond)
        return true;
    // Between any two drawables, however deep: one reference can place a grid of a million cells or a drawing of a
    // million entities.
    if (m_recordingShownInPieces)
        showLargeRecording();
    // What lies wholly in view is tested no further in this view, nor is what it nests: another view learns of it.
    const bool notes = m_cullingMemory && !m_isWhollyInView && drawable.isPersistent();
    const PvValueScope whollyInView(m_isWhollyInView, m_isWhollyInView || relation == ViewRelation::Within);
    if (m_section && sectionable() && !vectorizerFlags().has(Flag::Sectioning)) {
        if (const std::optional<bool> isComplete = drawSectioned(drawable))
            return *isComplete;
    }

    if (m_recordingBlock && drawable.isPersistent())
        m_recordingBlock->addMember(drawable.id());
    // A light that the recorded drawable is itself is one of the container's children already.
    if (m_nestedLights && pvGiIsLight(drawable.drawableType()) && drawable.isPersistent() &&
        PvGsBaseModel::nodeKey(drawable) != m_recordingUser)
        m_nestedLights->push_back({drawable.id(), currentModelToWorld()});
    if (m_sceneLights && !m_model && pvGiIsLight(drawable.drawableType()) && drawable.isPersistent())
        m_sceneLights->push_back({drawable.id(), currentModelToWorld()});
    PvGsBlockNode* const block = attributes.has(PvGiAttribute::Container) ? learnBlockUse(drawable) : nullptr;
    const PvValueScope inside(m_recordingBlock, block ? block : m_recordingBlock);
    const PvValueScope section(m_isDrawingSection, m_isDrawingSection || isSectionObject(drawable));
    const DrawableScope scope(*this, attributes);
    try {
        return drawNoting(attributes, drawable, notes);
    } catch (...) {
        reportCurrentException(drawable.id());
        return true;
    }
}

PvGsBaseVectorizer::ViewRelation PvGsBaseVectorizer::relationToView(PvGiAttributes attributes,
                                                                    const PvGiDrawable& drawable)
{
    // A light shines into the view from wherever it stands.
    if (!m_cullingMemory || m_isWhollyInView || !attributes.has(PvGiAttribute::Entity) || !drawable.isPersistent() ||
        pvGiIsLight(drawable.drawableType()) ||
        !drawable.drawSupportFlags().has(PvGiDrawSupport::SharedViewportGraphics))
        return ViewRelation::Unknown;
    const std::optional<PvGeExtents3d> box = m_cullingMemory->cullingExtentsOf(drawable, attributes);
    return box ? relationToView(*box) : ViewRelation::Unknown;
}

PvGsBaseVectorizer::ViewRelation PvGsBaseVectorizer::relationToView(PvGeExtents3d box) const
{
    if (const PvGeMatrix3d& toWorld = currentModelToWorld(); !toWorld.isIdentity())
        box.transformBy(toWorld);
    switch (m_viewVolume->intersectWith(box)) {
    case PvGsCullingVolume::Relation::Outside: return ViewRelation::Beyond;
    case PvGsCullingVolume::Relation::Inside: return ViewRelation::Within;
    case PvGsCullingVolume::Relation::Intersects: break;
    }
    return ViewRelation::Unknown;
}

bool PvGsBaseVectorizer::drawNoting(PvGiAttributes attributes, const PvGiDrawable& drawable, bool notes)
{
    if (!notes) {
        const bool isComplete = PvGsViewVectorizer::doDraw(attributes, drawable);
        m_viewportDraws += isComplete ? 0 : 1;
        return isComplete;
    }
    // What the drawable asks of the view is asked apart from what the drawables around it asked, and added to it.
    const std::size_t viewportDrawsBefore = m_viewportDraws;
    const std::size_t symbolLinetypesBefore = symbolLinetypesTaken();
    const PvGiViewDependencies around = viewDependencies();
    setViewDependencies({});
    const PvScopeExit addToAround([&] { setViewDependencies(around | viewDependencies()); });
    const bool isComplete = PvGsViewVectorizer::doDraw(attributes, drawable);
    m_viewportDraws += isComplete ? 0 : 1;
    // The texts and shapes of a linetype lie where its pattern puts them, beyond the extents of what it dashes.
    const bool writesSymbols = symbolLinetypesTaken() != symbolLinetypesBefore || writesLinetypeSymbols();
    m_cullingMemory->noteDrawn(drawable, m_viewportDraws == viewportDrawsBefore &&
                                             !viewDependencies().has(kFollowsTheView) && !writesSymbols);
    return isComplete;
}

void PvGsBaseVectorizer::reportCurrentException(PvDbStub* drawableId)
{
    try {
        throw;
    } catch (const PvError& error) {
        reportDrawableError(drawableId, error);
    } catch (const std::bad_alloc&) {
        reportDrawableError(drawableId, PvError(PvResult::OutOfMemory));
    } catch (...) {
        reportDrawableError(drawableId, PvError(PvString(u"Unknown error")));
    }
}

void PvGsBaseVectorizer::reportPartNotDrawn(const PvError& reason)
{
    reportDrawableError(pathHead() ? pathHead()->drawableId() : nullptr, reason);
}

/// A drawable in a block fails again for every reference to the block, and in every pass. A pass that only measures
/// the view warns of nothing: what the picture lacks, the pass that draws it tells.
void PvGsBaseVectorizer::reportDrawableError(PvDbStub* drawableId, const PvError& error)
{
    if (isExtentsPass())
        return;
    const PvString reason = error.description();
    // The drawable, as the stub that stands for it, and the reason: drawings that a reference draws may share handles.
    const PvWarningKey once{
        m_warnings, PvString::fromUtf8(std::to_string(reinterpret_cast<std::uintptr_t>(drawableId))) + u'|' + reason};
    if (m_warnings->isShown(once.key))
        return;
    const std::uint64_t handle = drawableId ? context().idToHandle(drawableId) : 0;
    const PvString subject = handle ? pvFormat(u"Object %X", handle) : PvString(u"An object");
    const PvString message = pvFormat(u"%ls could not be drawn: %ls", subject, reason);
    // The drawing's host tells its user; a drawing without one leaves it to the system.
    PvRxObject* const drawing = context().database();
    const PvDbBaseDatabasePE* const protocol = drawing ? PvDbBaseDatabasePE::of(*drawing) : nullptr;
    if (!protocol || !protocol->warn(*drawing, message, once))
        pvGiveWarning(systemWarningOutput(), message, once);
}

void PvGsBaseVectorizer::onTraitsModified()
{
    if (m_playingSection)
        applySectionTransparency();
    PvGsViewVectorizer::onTraitsModified();

    // A selection pass picks geometry that is there only to be picked, and none that says it cannot be; a device
    // gets neither the first nor, unless it asks, the second.
    const PvGiSubEntityTraitsData& traits = effectiveTraits();
    suppressOutput(selectionTarget() ? traits.selectionFlags == PvGiSubEntityTraitsData::kUnselectable
                                     : traits.selectionGeom && !drawsSelectionGeometry());
    if (m_model)
        takeUpInModel(traits);
    if (drawFlags().has(PvGiDrawFlag::BackgroundFill))
        noteDependency(PvGiViewDependency::BackgroundColor);
}

void PvGsBaseVectorizer::suppressOutput(bool on)
{
    if (on == (m_suppressedOutput != nullptr))
        return;
    if (on) {
        m_suppressedOutput = &modelToView().destGeometry();
        modelToView().disconnect();
    } else {
        modelToView().setDestGeometry(*std::exchange(m_suppressedOutput, nullptr));
    }
    setVectorizerFlags(Flag::SuppressingSelectionGeometry, on);
}

void PvGsBaseVectorizer::takeUpInModel(const PvGiSubEntityTraitsData& traits)
{
    if (m_recorder)
        m_recorder->switchLayer(traits.layer);
    PvGsNode* const materialNode = traits.material ? m_model->materialNode(traits.material, *this) : nullptr;
    if (m_recorder)
        m_recorder->switchMaterial(materialNode);
    if (traits.material)
        processMaterialNode(traits.material, materialNode);
    if (m_recorder && selectionMarker() != 0 && !deviceHighlightsParts(view()))
        highlightByMarker();
}

PvGsHighlightBranch* PvGsBaseVectorizer::highlightBranch() const
{
    return m_highlightBranch.get();
}

void PvGsBaseVectorizer::setHighlightBranch(PvGsHighlightBranch* branch)
{
    m_highlightBranch = branch;
}

PvGsHighlightBranch* PvGsBaseVectorizer::currentHighlightBranch() const
{
    const PvGiDrawable* const drawable = currentDrawable();
    return m_highlightBranch && drawable ? m_highlightBranch->findChild(*drawable) : nullptr;
}

void PvGsBaseVectorizer::highlightByMarker()
{
    if (m_highlightBranch && !m_highlightBranch->markers().empty())
        setHighlighted(m_highlightBranch->hasMarker(selectionMarker()));
}

void PvGsBaseVectorizer::onSelectionMarkerChanged()
{
    const bool wasHighlighted = isHighlighted();
    highlightByMarker();
    if (isHighlighted() != wasHighlighted)
        onTraitsModified();
}

void PvGsBaseVectorizer::setClipTransformLogging(bool on)
{
    if (on != (m_transformLog != nullptr))
        m_transformLog = on ? std::make_unique<PvGsTransformLog>() : nullptr;
}

void PvGsBaseVectorizer::pushModelTransform(const PvGeMatrix3d& transform)
{
    if (m_transformLog)
        m_transformLog->push(transform);
    PvGsViewVectorizer::pushModelTransform(transform);
    if (m_stackObserver)
        m_stackObserver->pushedTransform(transform);
}

void PvGsBaseVectorizer::popModelTransform()
{
    if (m_transformLog)
        m_transformLog->popTransform();
    PvGsViewVectorizer::popModelTransform();
    if (m_stackObserver)
        m_stackObserver->poppedTransform();
}

void PvGsBaseVectorizer::pushClipBoundary(const PvGiClipBoundary& boundary)
{
    if (m_transformLog)
        m_transformLog->push(boundary);
    PvGsViewVectorizer::pushClipBoundary(boundary);
    ++m_clipDepth;
    if (m_stackObserver)
        m_stackObserver->pushedClip(boundary);
}

void PvGsBaseVectorizer::popClipBoundary()
{
    if (m_transformLog)
        m_transformLog->popClip();
    PvGsViewVectorizer::popClipBoundary();
    --m_clipDepth;
    if (m_stackObserver)
        m_stackObserver->poppedClip();
}

void PvGsBaseVectorizer::setSection(PvGiDrawable* section, bool shared)
{
    m_section = section;
    m_sectionMap = section && shared && view().device() ? view().device()->sectionGeometryMap() : nullptr;
}

/// Nothing when the drawable is to be drawn as it is.
std::optional<bool> PvGsBaseVectorizer::drawSectioned(const PvGiDrawable& drawable)
{
    noteDependency(PvGiViewDependency::Section);
    PvGiIndirectEntityAccessor* const accessor = view().indirectEntityAccessor();
    if (!accessor)
        return std::nullopt;
    if (regenAbort())
        return false;

    const PvGsFlagsScope sectioning(*this, Flag::Sectioning);
    const PvGeMatrix3d toWorld = getModelToWorldTransform();
    std::optional<PvGiSectionGeometry> fresh;
    const PvGiSectionGeometry* geometry = nullptr;
    if (m_sectionMap)
        geometry = m_sectionMap->sectionGeometry(*m_section, currentPath(), drawable, toWorld);
    else if ((fresh = accessor->sectionGeometry(*m_section, drawable, toWorld)))
        geometry = &*fresh;
    if (!geometry)
        return std::nullopt;

    playSection(*geometry);
    return true;
}

bool PvGsBaseVectorizer::isSectionObject(const PvGiDrawable& drawable) const
{
    if (m_section && drawable.id() && drawable.id() == m_section->id())
        return true;
    // Only a hidden-line view draws faces opaque whatever their transparency.
    const PvGiIndirectEntityAccessor* const accessor = view().indirectEntityAccessor();
    return view().mode() == PvGiRenderMode::HiddenLine && accessor && accessor->isSection(drawable);
}

void PvGsBaseVectorizer::playSection(const PvGiSectionGeometry& geometry)
{
    const auto play = [this](const PvGiSectionGeometry::Drawables& pieces) {
        for (const PvSmartPtr<PvGiDrawable>& piece : pieces) {
            const PvGiMarker marker = selectionMarker();
            doDraw(setDrawableAttributes(*piece), *piece);
            setSelectionMarker(marker);
        }
    };

    play(geometry.background);
    {
        const PvValueScope seeThrough(m_playingSection, &geometry);
        play(geometry.foreground);
    }
    play(geometry.boundaries);
    play(geometry.fills);
}

void PvGsBaseVectorizer::applySectionTransparency()
{
    const auto setPercent = [this](int percent) {
        setTransparency(PvCmTransparency::fromOpacity((100 - percent) / 100.0));
    };
    // What marks neither faces nor edges of a model, such as the meshes that the cut leaves, is seen through as faces
    // are.
    if (isInSeries(selectionMarker(), kFirstEdgeMarker))
        setPercent(m_playingSection->edgeTransparency);
    else
        setPercent(m_playingSection->faceTransparency);
}
