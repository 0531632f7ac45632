#include "kernel/gs/model/PvGsContainerNode.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsDisplayContext.h"
#include "kernel/gs/model/PvGsLightNode.h"
#include "kernel/gs/model/PvGsMtContext.h"
#include "kernel/gs/model/PvGsMtSchedule.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/model/PvGsUpdateNodeSafe.h"
#include "kernel/gs/model/PvGsViewQueryVolume.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvScopeExit.h"

#include <chrono>

namespace {

/// What the view shows, in the world, widened by the margin. None under a transform other than the model's, which the
/// children were measured in the world through: the cache culls nothing there.
std::optional<PvGsCullingVolume> visibleVolume(const PvGsBaseVectorizer& vectorizer, const PvGsModel& model)
{
    const PvGsView& view = vectorizer.view();
    if (!vectorizer.currentModelToWorld().isEqualTo(model.transform()))
        return std::nullopt;
    const PvGeExtents2d corners = view.viewportEyeCorners();
    const PvGeVector2d field = corners.maxPoint() - corners.minPoint();
    const double margin = kPvGsCullingMargin * std::max(field.x, field.y);
    return margin > 0.0 ? pvGsViewQueryVolume(view, margin) : std::nullopt;
}

/// Adds the time of a container's update to its device's, when the device measures its updates.
class UpdateTimer
{
public:
    explicit UpdateTimer(PvGsDevice* device)
        : m_device(device && device->options().has(PvGsDevice::Option::MeasureTimes) ? device : nullptr),
          m_start(m_device ? Clock::now() : Clock::time_point{})
    {}
    UpdateTimer(const UpdateTimer&) = delete;
    UpdateTimer& operator=(const UpdateTimer&) = delete;
    ~UpdateTimer()
    {
        if (m_device)
            m_device->addContainerUpdateTime(std::chrono::duration<double, std::milli>(Clock::now() - m_start).count());
    }

private:
    using Clock = std::chrono::steady_clock;
    PvGsDevice* const m_device;
    const Clock::time_point m_start;
};

} // namespace

PvGsContainerNode::PvGsContainerNode(PvGsBaseModel& model, const PvGiDrawable& drawable)
    : PvGsNode(drawable.isPersistent() ? PvGsNodeFlags{PvGsNodeFlag::Container, PvGsNodeFlag::KeepsId}
                                       : PvGsNodeFlags{PvGsNodeFlag::Container}),
      m_model(model), m_drawableId(drawable.isPersistent() ? drawable.id() : nullptr),
      m_transientDrawable(drawable.isPersistent() ? nullptr : &drawable)
{}

PvGsContainerNode::~PvGsContainerNode() = default;

PvSmartPtr<PvGiDrawable> PvGsContainerNode::beginListing()
{
    const PvSmartPtr<PvGiDrawable> drawable =
        m_drawableId ? m_model.openDrawable(m_drawableId)
                     : PvSmartPtr<PvGiDrawable>(const_cast<PvGiDrawable*>(m_transientDrawable));
    m_children.clear();
    m_standsForItself = false;
    m_lights.clear();
    m_nestedLights.clear();
    m_index.reset(m_children);
    // The children may keep what they recorded, which the words then do not tell of.
    m_viewAware.clear();
    m_isChanged = true;
    return drawable;
}

void PvGsContainerNode::endListing(const PvGiDrawable& drawable)
{
    if (m_children.empty()) {
        m_children.push_back(&m_model.ownEntityNode(drawable));
        m_standsForItself = true;
    }
    m_index.reset(m_children);
    listLights();
    m_isListComplete = true;
    m_isOutOfDrawingOrder = false;
}

void PvGsContainerNode::listChildren(PvGsBaseVectorizer& vectorizer)
{
    const PvSmartPtr<PvGiDrawable> drawable = beginListing();
    if (!drawable)
        return;
    vectorizer.collectChildren(*drawable,
                               [this](const PvGiDrawable& child) { m_children.push_back(&m_model.entityNode(child)); });
    if (!vectorizer.regenAbort())
        endListing(*drawable);
}

void PvGsContainerNode::update(PvGsThreadUpdateContext& context)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    m_model.updateLayerNode(vectorizer);
    const UpdateTimer timer(vectorizer.view().device());
    if ((!m_isListComplete || m_isOutOfDrawingOrder) && listAndUpdateOnThreads(context))
        return;
    if (!m_isListComplete || m_isOutOfDrawingOrder)
        listChildren(vectorizer);
    const std::int32_t localId = vectorizer.view().localViewportId(&m_model);
    const auto [word, isNew] = m_viewAware.try_emplace(localId);
    PvGiViewDependencies& aware = word->second;
    // Children that the view does not visit may keep what they recorded for it before.
    if (isNew)
        aware = dependenciesOfChildren(localId);
    if (updateOnThreads(context, localId, aware))
        return;
    forEachChildInView(vectorizer, [&](std::size_t order) { updateChild(order, context, localId, aware); });
}

void PvGsContainerNode::updateChild(std::size_t order, PvGsThreadUpdateContext& context, std::int32_t localId,
                                    PvGiViewDependencies& aware)
{
    const std::size_t recorded = PvGsBaseModel::recordingsOnThisThread();
    pvGsUpdateNodeSafe(*m_children[order], context, this);
    takeUpChild(order, PvGsBaseModel::recordingsOnThisThread() != recorded, localId, aware);
}

void PvGsContainerNode::takeUpChild(std::size_t order, bool recorded, std::int32_t localId, PvGiViewDependencies& aware)
{
    PvGsEntityNode& child = *m_children[order];
    if (recorded)
        takeNestedLights(child, localId);
    m_index.noteMoved(order);
    aware |= child.dependenciesFor(localId);
    noteIfChanged(child);
}

/// The children that the threads update, each with whether it recorded; the list grows while the first thread of a
/// regeneration lists them as the others update those listed.
class PvGsContainerNode::ChildrenOnThreads final : public PvGsMtNodeList
{
public:
    struct Listed {
        PvGsEntityNode* node = nullptr;
        /// Among all the children.
        std::size_t order = 0;
        std::uint8_t recorded = 0;
    };

    explicit ChildrenOnThreads(PvGsContainerNode& container) : m_container(container) {}

    std::size_t size() const override { return m_listed.size(); }
    bool isSingleThread(std::size_t at) const override
    {
        return m_listed[at].node->flags().has(PvGsNodeFlag::ViewportDependent);
    }
    Listed& operator[](std::size_t at) const { return m_listed[at]; }
    void add(PvGsEntityNode& node, std::size_t order) { m_listed.append({&node, order, 0}); }

    /// Updates the child with the thread's context, noting whether it recorded.
    void update(std::size_t at, PvGsThreadUpdateContext& thread) const
    {
        Listed& child = m_listed[at];
        const std::size_t before = PvGsBaseModel::recordingsOnThisThread();
        pvGsUpdateNodeSafe(*child.node, thread, &m_container);
        child.recorded = PvGsBaseModel::recordingsOnThisThread() != before ? 1 : 0;
    }

private:
    PvGsContainerNode& m_container;
    PvGsMtGrowingArray<Listed> m_listed;
};

/// Each child records on the thread that takes it; what the container learns from them it learns afterwards, in
/// drawing order, on the calling thread.
bool PvGsContainerNode::updateOnThreads(PvGsThreadUpdateContext& context, std::int32_t localId,
                                        PvGiViewDependencies& aware)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    if (!pvGsThreadPool() || vectorizer.view().regenThreadCount() <= 1)
        return false;
    ChildrenOnThreads visited(*this);
    forEachChildInView(vectorizer, [&](std::size_t order) { visited.add(*m_children[order], order); });
    const auto update = [&](std::size_t at, PvGsThreadUpdateContext& thread) { visited.update(at, thread); };
    const std::unique_ptr<PvGsMtContext> threads = PvGsMtContext::create(context, visited, update);
    if (!threads) {
        for (std::size_t at = 0; at < visited.size() && !vectorizer.regenAbort(); ++at)
            updateChild(visited[at].order, context, localId, aware);
        return true;
    }
    threads->run();
    takeUpAfterThreads(*threads, visited, context, localId, aware);
    return true;
}

void PvGsContainerNode::takeUpAfterThreads(const PvGsMtContext& threads, ChildrenOnThreads& children,
                                           PvGsThreadUpdateContext& context, std::int32_t localId,
                                           PvGiViewDependencies& aware)
{
    // The root state holds what the threads collected, which the calling thread's context tells in its turn.
    const PvGsUpdateState& root = context.context().root();
    context.accumulate(root.extents(), root.maxLineweight(), root.awareness());
    std::size_t leftOver = 0;
    for (std::size_t at = 0; at < children.size(); ++at) {
        if (threads.isProcessed(at)) {
            takeUpChild(children[at].order, children[at].recorded != 0, localId, aware);
        } else if (!context.vectorizer().regenAbort()) {
            updateChild(children[at].order, context, localId, aware);
            ++leftOver;
        }
    }
    if (leftOver != 0)
        pvSystemServices().warning(pvGsMtIncompleteWarning(children.size(), children.size() - leftOver));
}

/// The first thread lists the children and hands them to the others in batches as it goes; what the container learns
/// from them it learns afterwards, in drawing order, on the calling thread. The children are those that the view
/// visits once listed: those that do not lie outside it.
bool PvGsContainerNode::listAndUpdateOnThreads(PvGsThreadUpdateContext& context)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    if (!pvGsThreadPool() || vectorizer.view().regenThreadCount() <= 1)
        return false;
    const std::optional<PvGsCullingVolume> visible = visibleVolume(vectorizer, m_model);
    ChildrenOnThreads listed(*this);
    PvSmartPtr<PvGiDrawable> drawable;
    bool isListed = false;
    const auto update = [&](std::size_t at, PvGsThreadUpdateContext& thread) { listed.update(at, thread); };
    const auto list = [&](WorldDrawContListMT& feed) {
        vectorizer.collectChildren(*drawable, [&](const PvGiDrawable& drawn) {
            PvGsEntityNode& child = m_model.entityNode(drawn);
            m_children.push_back(&child);
            if (visible && child.liesOutside(*visible, vectorizer.view()))
                return;
            listed.add(child, m_children.size() - 1);
            feed.linked(child.flags().has(PvGsNodeFlag::ViewportDependent));
        });
        isListed = !vectorizer.regenAbort();
    };
    const std::unique_ptr<PvGsMtContext> threads = PvGsMtContext::create(context, listed, update, list);
    if (!threads)
        return false;
    drawable = beginListing();
    if (!drawable)
        return false;
    threads->run();
    // Stopped part of the way, the list is made anew at the next update.
    if (!isListed)
        return true;
    endListing(*drawable);
    if (visible)
        m_model.countExamined(m_children.size());
    const std::int32_t localId = vectorizer.view().localViewportId(&m_model);
    PvGiViewDependencies& aware = m_viewAware[localId];
    aware = dependenciesOfChildren(localId);
    takeUpAfterThreads(*threads, listed, context, localId, aware);
    if (m_standsForItself)
        forEachChildInView(vectorizer, [&](std::size_t order) { updateChild(order, context, localId, aware); });
    return true;
}

void PvGsContainerNode::display(PvGsDisplayContext& context)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    addLights(vectorizer);
    // Nested graphics inside the children look for what is in view too.
    const std::optional<PvGsCullingVolume> visible = visibleVolume(vectorizer, m_model);
    const PvGsCullingVolume* const outer = context.queryShape();
    context.setQueryShape(visible ? &*visible : nullptr);
    const PvScopeExit restore([&] { context.setQueryShape(outer); });
    // Highlighted children draw over the others: after them, in drawing order among themselves.
    PvArray<PvGsEntityNode*> highlighted;
    forEachChildInView(vectorizer, [&](std::size_t order) {
        PvGsEntityNode& child = *m_children[order];
        if (child.isHighlighted())
            highlighted.push_back(&child);
        else
            context.displayChild(*this, child);
    });
    for (std::size_t i = 0; i < highlighted.size() && !vectorizer.regenAbort(); ++i)
        context.displayChild(*this, *highlighted[i]);
}

/// In drawing order. The tree of children names those that may be in view; each of them then looks at what it
/// recorded for the view.
template <class Visit>
void PvGsContainerNode::forEachChildInView(PvGsBaseVectorizer& vectorizer, Visit visit)
{
    const std::optional<PvGsCullingVolume> visible = visibleVolume(vectorizer, m_model);
    if (!visible) {
        for (std::size_t order = 0; order < m_children.size() && !vectorizer.regenAbort(); ++order)
            visit(order);
        return;
    }
    const PvArray<std::size_t>& candidates = m_index.meeting(*visible);
    m_model.countExamined(candidates.size());
    for (const std::size_t order : candidates) {
        if (vectorizer.regenAbort())
            return;
        if (!m_children[order]->liesOutside(*visible, vectorizer.view()))
            visit(order);
    }
}

void PvGsContainerNode::invalidate(PvGsView& view, PvGiViewDependencies changed)
{
    const std::optional<std::int32_t> localId = m_model.localIds().localId(&view);
    const auto aware = localId ? m_viewAware.find(*localId) : m_viewAware.end();
    if (aware != m_viewAware.end() && !aware->second.has(changed))
        return;

    for (PvGsEntityNode* child : m_children) {
        child->invalidate(view, changed);
        noteIfChanged(*child);
    }
    if (aware != m_viewAware.end())
        aware->second = dependenciesOfChildren(*localId);
}

PvGiViewDependencies PvGsContainerNode::dependenciesOfChildren(std::int32_t localId) const
{
    PvGiViewDependencies all;
    for (const PvGsEntityNode* child : m_children)
        all |= child->dependenciesFor(localId);
    return all;
}

void PvGsContainerNode::invalidateAll()
{
    endMetafileReuse();
    for (PvGsEntityNode* child : m_children)
        child->invalidateAll();
    m_isListComplete = false;
    m_viewAware.clear();
    m_isChanged = true;
}

void PvGsContainerNode::beginMetafileReuse()
{
    endMetafileReuse();
    PvGsMetafileReuseSource source;
    m_model.saveViewRecords(source);
    for (const PvGsView* view : m_model.views()) {
        if (const PvGsDevice* device = view->device()) {
            source.deviceClass = device->rxClass();
            break;
        }
    }
    const bool fitsAView = std::any_of(source.savedRecords.begin(), source.savedRecords.end(),
                                       [](const auto& entry) { return entry.second.isValid; });
    if (!source.deviceClass || !fitsAView)
        return;
    source.savedCounts = m_viewCounts;
    m_reuseSource = std::move(source);
    if (m_isListComplete) {
        // The children keep what they recorded, of which the words then tell nothing.
        m_viewAware.clear();
    } else {
        for (PvGsEntityNode* child : m_children)
            child->invalidateAll();
    }
    for (PvGsEntityNode* child : m_children)
        child->moveCacheToPrevious();
    m_isReusing = true;
}

void PvGsContainerNode::endMetafileReuse()
{
    if (!std::exchange(m_isReusing, false))
        return;
    m_reuseSource.clear();
    for (PvGsEntityNode* child : m_children)
        child->releasePreviousCache();
}

void PvGsContainerNode::listLights()
{
    m_lights.clear();
    for (PvGsEntityNode* child : m_children) {
        if (child->isLight())
            m_lights.push_back(static_cast<PvGsLightNode*>(child));
    }
}

void PvGsContainerNode::addLights(PvGsBaseVectorizer& vectorizer) const
{
    if (!pvGiIsShaded(vectorizer.view().mode()))
        return;
    for (const PvGsLightNode* light : m_lights)
        light->addTo(vectorizer);
    if (m_nestedLights.empty())
        return;
    for (const PvGsEntityNode* child : m_children) {
        if (const auto found = m_nestedLights.find(child); found != m_nestedLights.end()) {
            for (const std::unique_ptr<PvGsLightNode>& light : found->second)
                light->addTo(vectorizer);
        }
    }
}

void PvGsContainerNode::addLight(const PvGiDrawable& light, const PvGeMatrix3d& transform)
{
    auto node = std::make_unique<PvGsLightNode>(m_model, light, transform);
    node->cacheTraits();
    m_newNestedLights.push_back(std::move(node));
}

void PvGsContainerNode::takeNestedLights(const PvGsEntityNode& child, std::int32_t localId)
{
    m_newNestedLights.clear();
    if (const PvGsEntityMetafile* recording = child.recordingFor(localId)) {
        for (const PvGsNestedLight& nested : recording->lights) {
            if (const PvSmartPtr<PvGiDrawable> light = m_model.openDrawable(nested.lightId))
                addLight(*light, nested.blockTransform);
        }
    }
    if (m_newNestedLights.empty())
        m_nestedLights.erase(&child);
    else
        m_nestedLights[&child] = std::exchange(m_newNestedLights, {});
}

void PvGsContainerNode::noteIfChanged(PvGsEntityNode& child)
{
    if (!m_isChanged && child.isChanged())
        m_changedChildren.push_back(&child);
}

void PvGsContainerNode::noteChildMoved(PvGsEntityNode& child)
{
    m_index.noteMoved(child);
    noteIfChanged(child);
}

void PvGsContainerNode::addEntity(const PvGiDrawable& drawable, bool atHead)
{
    if (!m_isListComplete)
        return;
    // The container stood for itself while it held nothing else.
    if (m_standsForItself) {
        listChildrenAgain();
        return;
    }
    PvGsEntityNode& node = m_model.entityNode(drawable);
    if (std::find(m_children.begin(), m_children.end(), &node) != m_children.end())
        return;
    nodeFlags().set(PvGsNodeFlag::Invalid);
    if (atHead) {
        m_children.insert(m_children.begin(), &node);
        m_isOutOfDrawingOrder = true;
    } else {
        m_children.push_back(&node);
    }
    m_index.reset(m_children);
    if (node.isLight())
        listLights();
    m_isChanged = true;
}

void PvGsContainerNode::reorder()
{
    listChildrenAgain();
    nodeFlags().set(PvGsNodeFlag::Invalid);
    m_isChanged = true;
}

void PvGsContainerNode::removeEntity(const PvGsEntityNode& child)
{
    if (std::erase(m_children, &child) != 0) {
        nodeFlags().set(PvGsNodeFlag::Invalid);
        m_nestedLights.erase(&child);
        m_index.reset(m_children);
        std::erase(m_changedChildren, &child);
        std::erase(m_lights, &child);
        m_isChanged = true;
    }
}

void PvGsContainerNode::forgetRecordingsUsing(const PvGsNode& node)
{
    for (PvGsEntityNode* child : m_children) {
        child->forgetRecordingsUsing(node);
        noteIfChanged(*child);
    }
}

bool PvGsContainerNode::isChanged() const
{
    return m_isChanged || !m_changedChildren.empty();
}

void PvGsContainerNode::clearChanged()
{
    nodeFlags().clear(PvGsNodeFlag::Invalid);
    if (std::exchange(m_isChanged, false)) {
        for (PvGsEntityNode* child : m_children)
            child->clearChanged();
    }
    for (PvGsEntityNode* child : m_changedChildren)
        child->clearChanged();
    m_changedChildren.clear();
}

std::optional<PvGeExtents3d> PvGsContainerNode::extents(const PvGsView* view) const
{
    PvGeExtents3d box;
    for (const PvGsEntityNode* child : m_children) {
        if (const std::optional<PvGeExtents3d> own = child->extents(view))
            box.addExt(*own);
    }
    return box.isValidExtents() ? std::optional(box) : std::nullopt;
}

std::optional<PvGiEyeDepth> PvGsContainerNode::depthAcross(const PvGsView& view, const PvGiDepthWindow& window) const
{
    std::optional<PvGiEyeDepth> depth;
    for (const PvGsEntityNode* child : m_children)
        depth = pvGiJoinedDepth(depth, child->depthAcross(view, window));
    return depth;
}

PvLineWeight PvGsContainerNode::maxLineweight() const
{
    PvLineWeight widest = PvLineWeight::W000;
    for (const PvGsEntityNode* child : m_children)
        widest = std::max(widest, child->maxLineweight());
    return widest;
}

PvGiViewDependencies PvGsContainerNode::awarenessFor(std::int32_t localId) const
{
    const auto found = m_viewAware.find(localId);
    return found != m_viewAware.end() ? found->second : dependenciesOfChildren(localId);
}

std::optional<PvGiViewDependencies> PvGsContainerNode::takenUpAwarenessFor(std::int32_t localId) const
{
    const auto found = m_viewAware.find(localId);
    return found != m_viewAware.end() ? std::optional(found->second) : std::nullopt;
}

bool PvGsContainerNode::keepsRecordingFor(std::int32_t localId) const
{
    return std::any_of(m_children.begin(), m_children.end(),
                       [&](const PvGsEntityNode* child) { return child->keepsRecordingFor(localId); });
}
