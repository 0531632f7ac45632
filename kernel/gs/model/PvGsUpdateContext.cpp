#include "kernel/gs/model/PvGsUpdateContext.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsContainerNode.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvError.h"

PvGsUpdateContext::PvGsUpdateContext(PvGsNode& node, PvGsView& view)
    : m_node(node), m_view(view), m_root(PvSmartPtr<PvGsRootState>::adopt(new PvGsRootState(*this)))
{
    if (auto* container = dynamic_cast<PvGsContainerNode*>(&node)) {
        m_root->setSpatialIndex(&container->childIndex());
        m_viewCounts = &container->viewCounts();
        m_containerId = container->drawableId();
        if (container->reuseSource().isFilled())
            m_reuseSource = &container->reuseSource();
        // Shared block graphics that were recorded before the extents they asked for were kept record again.
        const std::optional<PvGiViewDependencies> taken =
            container->takenUpAwarenessFor(view.localViewportId(&model()));
        if (taken && taken->has(PvGiViewDependency::MissingCachedExtents))
            model().invalidateBlockSharing(view, m_containerId);
        const PvGsDevice* const device = view.device();
        if (device && device->regeneratesOnThreads() && view.regenThreadCount() > 1) {
            m_mtFlagWasSet = model().sync().takeMtRegeneration();
            m_tookMtFlag = true;
        }
    } else {
        pvGsCountViewports(m_viewCountsCopy, model());
    }
    m_lastViewport = m_viewCounts->lastViewport();
    updateViewportFlag();
}

PvGsUpdateContext::~PvGsUpdateContext()
{
    if (m_tookMtFlag && !m_mtFlagWasSet)
        model().sync().releaseMtRegeneration();
}

PvGsThreadUpdateContext* PvGsUpdateContext::threadContext() const
{
    if (!m_isMultithreaded)
        return m_threadContext;
    const std::lock_guard lock(m_threadsMutex);
    const auto found = m_threadContexts.find(PvThreadsCounter::currentThreadId());
    return found == m_threadContexts.end() ? nullptr : found->second;
}

void PvGsUpdateContext::setMtRegeneration(bool on, int threadCount)
{
    PvGsBaseModel& graphics = model();
    PvRxObject* const database = graphics.indirectEntityAccessor().databaseOfObject(m_containerId);
    m_isMultithreaded = on;
    if (on && !m_mtFlagWasSet && graphics.sync().isMtRegenerationTaken())
        graphics.sync().setMtMode(true, database, threadCount);
    else if (!on && m_isLastViewport)
        graphics.sync().setMtMode(false, database, 0);
}

void PvGsUpdateContext::enter(PvGsThreadUpdateContext& thread)
{
    if (!m_isMultithreaded) {
        m_threadContext = &thread;
        return;
    }
    const std::lock_guard lock(m_threadsMutex);
    m_threadContexts[PvThreadsCounter::currentThreadId()] = &thread;
}

void PvGsUpdateContext::leave(const PvGsThreadUpdateContext& thread)
{
    if (m_threadContext == &thread)
        m_threadContext = nullptr;
    const std::lock_guard lock(m_threadsMutex);
    std::erase_if(m_threadContexts, [&](const auto& entry) { return entry.second == &thread; });
}

PvGsBaseModel& PvGsUpdateContext::model() const
{
    return static_cast<PvGsBaseModel&>(m_node.model());
}

void PvGsUpdateContext::updateViewportFlag()
{
    m_isLastViewport = m_lastViewport >= 0 && m_view.localViewportId(&m_node.model()) == m_lastViewport;
}

PvGsThreadUpdateContext::PvGsThreadUpdateContext(PvGsBaseVectorizer& vectorizer, PvGsUpdateContext& context)
    : m_vectorizer(vectorizer), m_context(context)
{
    if (const PvGsDevice* device = vectorizer.view().device();
        device &&
        device->options().hasAll({PvGsDevice::Option::DynamicHighlight, PvGsDevice::Option::DynamicSubHighlight}))
        m_flags.set(PvGsThreadUpdateFlag::DeviceHighlights);
    context.enter(*this);
    if (!context.isMultithreaded())
        captureState(context.root());
    setCurrent(context.root(), false);
    setRecording(context.isMultithreaded());

    PvGsBaseModel& model = context.model();
    if (PvDbStub* sectionId = model.sync().liveSection(context.containerId())) {
        if (const PvSmartPtr<PvGiDrawable> section = model.openDrawable(sectionId)) {
            vectorizer.setSection(section.get(), context.viewCounts().viewportCount() > 1);
            m_hasLiveSection = true;
        }
    }
}

PvGsThreadUpdateContext::~PvGsThreadUpdateContext()
{
    if (m_hasLiveSection)
        m_vectorizer.setSection(nullptr, false);
    setRecording(false);
    while (!m_enteredOrigins.empty())
        m_enteredOrigins.pop_back();
    // The current state may finish now, and looks for this context while it does.
    PvSmartPtr<PvGsUpdateState> last = std::move(m_current);
    last.reset();
    m_context.leave(*this);
}

void PvGsThreadUpdateContext::accumulate(const PvGeExtents3d& extents, PvLineWeight lineweight,
                                         PvGiViewDependencies awareness)
{
    if (extents.isValidExtents())
        m_extents.addExt(extents);
    m_maxLineweight = std::max(m_maxLineweight, lineweight);
    m_awareness |= awareness;
}

void PvGsThreadUpdateContext::accumulateChild(const PvGsNode& child, PvGiViewDependencies childAwareness,
                                              bool insideContainer)
{
    const std::optional<PvGeExtents3d> extents = child.extents(nullptr);
    const bool followsView = childAwareness.has(PvGiViewDependency::Extents);
    if (extents && !(insideContainer && followsView && !child.isReference()))
        m_extents.addExt(*extents);
    if (extents)
        m_maxLineweight = std::max(m_maxLineweight, child.maxLineweight());
    m_awareness |= childAwareness;
}

PvGsThreadUpdateContext::Results PvGsThreadUpdateContext::takeResults()
{
    Results results{m_extents, m_maxLineweight, m_awareness};
    resetCollection();
    return results;
}

void PvGsThreadUpdateContext::resetCollection()
{
    m_extents = PvGeExtents3d();
    m_maxLineweight = PvLineWeight::W000;
    m_awareness = {};
}

void PvGsThreadUpdateContext::captureState(PvGsUpdateState& state)
{
    const PvGiSubEntityTraitsData& traits = m_vectorizer.traitsData();
    const PvGeVector3d* const fillPlane = m_vectorizer.fillPlane();
    if (auto* root = dynamic_cast<PvGsRootState*>(&state))
        root->captureRoot(&traits, fillPlane, m_vectorizer.currentModelToWorld());
    else
        state.captureTraits(&traits, m_vectorizer.byBlockTraits(), false, fillPlane);
}

void PvGsThreadUpdateContext::setCurrent(PvGsUpdateState& state, bool handOver)
{
    if (m_current.get() == &state)
        return;
    if (m_current) {
        m_current->merge(m_extents, m_maxLineweight, m_awareness);
        resetCollection();
    }
    if (handOver && m_current && state.parent() == m_current.get()) {
        state.setRecorder(std::move(m_recorder));
    } else if (handOver && m_current && m_current->parent() == &state) {
        // Back up from a level: what was pushed on the way down to it, which the level took, is the thread's again.
        m_recorder.reset();
        if (const PvGsStackRecorder* own = m_current->recorder()) {
            if (m_current->numRefs() == 1)
                m_recorder = m_current->takeRecorder();
            else
                m_recorder = std::make_unique<PvGsStackRecorder>(*own);
        }
    }
    m_current = &state;
}

void PvGsThreadUpdateContext::leaveOne()
{
    PvGsUpdateState* const parent = m_current ? m_current->parent() : nullptr;
    if (!parent)
        throw PvError(PvResult::InvalidIndex);
    if (!m_enteredOrigins.empty() && m_enteredOrigins.back().state == m_current.get())
        m_enteredOrigins.pop_back();
    if (const PvGsStackRecorder* recorder = m_current->recorder()) {
        const bool wasRecording = std::exchange(m_isRecording, false);
        recorder->unwind(m_vectorizer.rawGeometry());
        m_isRecording = wasRecording;
    }
    switchTraits(*m_current, *parent);
    setCurrent(*parent, false);
    m_flags.set(PvGsThreadUpdateFlag::StateMark, parent->flags().has(PvGsUpdateStateFlag::ThreadMark));
}

void PvGsThreadUpdateContext::enterDown(PvGsUpdateState& ancestor, PvGsUpdateState& target)
{
    PvArray<PvGsUpdateState*> levels;
    for (PvGsUpdateState* state = &target; state != &ancestor; state = state->parent()) {
        if (!state || state->depth() <= ancestor.depth())
            throw PvError(PvResult::InvalidIndex);
        levels.push_back(state);
    }
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        switchTraits(*(*level)->parent(), **level);
        if (const PvGsStackRecorder* recorder = (*level)->recorder())
            recorder->replay(m_vectorizer.rawGeometry());
        if (const PvGsNestedOrigin* origin = (*level)->nestedOrigin()) {
            m_enteredOrigins.push_back(
                {*level, std::make_unique<PvGsBaseVectorizer::NestedOriginScope>(m_vectorizer, *origin)});
        }
    }
    m_flags.set(PvGsThreadUpdateFlag::StateMark, target.flags().has(PvGsUpdateStateFlag::ThreadMark));
}

void PvGsThreadUpdateContext::switchTo(PvGsUpdateState& target)
{
    if (m_current.get() == &target)
        return;
    PvGsUpdateState* const ancestor = pvGsCommonAncestor(m_current.get(), &target);
    if (!ancestor)
        throw PvError(PvResult::InvalidIndex);
    if (ancestor == m_current.get())
        switchTraits(*ancestor, *ancestor);
    while (m_current.get() != ancestor)
        leaveOne();
    if (&target != ancestor) {
        const bool wasRecording = std::exchange(m_isRecording, false);
        enterDown(*ancestor, target);
        m_isRecording = wasRecording;
        setCurrent(target, false);
    }
}

void PvGsThreadUpdateContext::takeUpCurrentState()
{
    switchTraits(*m_current, *m_current);
}

void PvGsThreadUpdateContext::mergeIntoCurrent()
{
    m_current->merge(m_extents, m_maxLineweight, m_awareness);
    resetCollection();
}

/// ByBlock takes the meaning that the target gives it. Where a level with ByBlock traits of its own is left or
/// entered, the traits start again from their defaults; where a level with traits of its own is entered or left, and
/// when a level is taken up again, the target's traits and fill plane are set, as each setter would set them.
void PvGsThreadUpdateContext::switchTraits(const PvGsUpdateState& from, const PvGsUpdateState& to)
{
    using Flag = PvGsUpdateStateFlag;
    const bool isSame = &from == &to;
    if (!isSame && (from.flags().has(Flag::OwnsByBlockTraits) || to.flags().has(Flag::OwnsByBlockTraits)))
        m_vectorizer.resetTraitsData();
    m_vectorizer.setByBlockTraits(to.byBlockTraits());
    const bool entersOwnTraits = to.parent() == &from && to.flags().has(Flag::OwnsTraits);
    const bool leavesOwnTraits = from.parent() == &to && from.flags().has(Flag::OwnsTraits);
    if (!to.traits() || !(isSame || entersOwnTraits || leavesOwnTraits))
        return;
    m_vectorizer.setTraitsData(*to.traits());
    const std::optional<PvGeVector3d> fillPlane = to.fillPlane();
    m_vectorizer.setFillPlane(fillPlane ? &*fillPlane : nullptr);
}

void PvGsThreadUpdateContext::setRecording(bool on)
{
    m_isRecording = on;
    if (on)
        m_vectorizer.setStackObserver(this);
    else if (m_vectorizer.stackObserver() == this)
        m_vectorizer.setStackObserver(nullptr);
    if (!on)
        m_recorder.reset();
}

PvGsStackRecorder& PvGsThreadUpdateContext::recording()
{
    if (!m_recorder)
        m_recorder = std::make_unique<PvGsStackRecorder>();
    return *m_recorder;
}

void PvGsThreadUpdateContext::pushedTransform(const PvGeMatrix3d& transform)
{
    if (m_isRecording)
        recording().recordPushTransform(transform);
}

void PvGsThreadUpdateContext::poppedTransform()
{
    if (m_isRecording)
        recording().recordPopTransform();
}

void PvGsThreadUpdateContext::pushedClip(const PvGiClipBoundary& boundary)
{
    if (m_isRecording)
        recording().recordPushClip(boundary);
}

void PvGsThreadUpdateContext::poppedClip()
{
    if (m_isRecording)
        recording().recordPopClip();
}
