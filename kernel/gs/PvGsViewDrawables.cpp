// What a view draws: its drawables, their models, and the layers that it leaves out.

#include "kernel/gs/PvGsView.h"

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/model/PvGsNode.h"

namespace {

std::uint32_t drawingOrderOf(const PvGsDrawableHolder& holder, const PvGsDevice& device)
{
    return device.renderTypeOrder(holder.model ? holder.model->transientKind() : device.defaultRenderType());
}

} // namespace

void PvGsView::add(PvGiDrawable& drawable, PvGsModel* model)
{
    if (drawable.isPersistent())
        addHolder({.persistentId = drawable.id(), .model = model});
    else
        addHolder({.transientDrawable = &drawable, .model = model});
}

void PvGsView::addHolder(PvGsDrawableHolder holder)
{
    auto place = m_drawables.end();
    if (m_device && m_device->options().has(PvGsDevice::Option::SortByRenderType)) {
        const std::uint32_t order = drawingOrderOf(holder, *m_device);
        place = std::find_if(m_drawables.begin(), m_drawables.end(),
                             [&](const PvGsDrawableHolder& held) { return drawingOrderOf(held, *m_device) > order; });
    }

    if (PvGsModel* model = m_drawables.insert(place, std::move(holder))->model.get()) {
        ++m_modelDrawableCount;
        model->attachView(*this);
    }
}

bool PvGsView::erase(PvGiDrawable& drawable)
{
    const auto found = std::find_if(m_drawables.rbegin(), m_drawables.rend(), [&](const PvGsDrawableHolder& holder) {
        return holder.persistentId ? holder.persistentId == drawable.id() : holder.transientDrawable == &drawable;
    });
    if (found == m_drawables.rend())
        return false;

    PvGsDrawableHolder holder = std::move(*found);
    m_drawables.erase(std::next(found).base());

    PvLineWeight weight = PvLineWeight::W000;
    if (holder.model) {
        PvGsNode* const node = holder.persistentId ? holder.rootNode : rootNode(holder);
        if (node)
            weight = node->maxLineweight();
        if (node && !holder.persistentId)
            holder.model->detachNode(*node);
        releaseNode(holder);
    }
    if (holder.extents.isValidExtents())
        invalidateExtents(holder.extents, weight);
    return true;
}

void PvGsView::placeBefore(const PvGiDrawable& drawable, const PvGiDrawable& next, const PvGsModel* model)
{
    const auto holding = [model](const PvGiDrawable& wanted) {
        return [&wanted, model](const PvGsDrawableHolder& holder) {
            const bool same =
                holder.persistentId ? holder.persistentId == wanted.id() : holder.transientDrawable == &wanted;
            return same && holder.model.get() == model;
        };
    };
    const auto moved = std::find_if(m_drawables.rbegin(), m_drawables.rend(), holding(drawable));
    const auto before = std::find_if(m_drawables.rbegin(), m_drawables.rend(), holding(next));
    if (moved == m_drawables.rend() || before == m_drawables.rend())
        return;
    const auto from = std::next(moved).base();
    const auto to = std::next(before).base();
    if (std::next(from) == to)
        return;
    PvGsDrawableHolder holder = std::move(*from);
    const std::ptrdiff_t target = to - m_drawables.begin() - (from < to ? 1 : 0);
    m_drawables.erase(from);
    m_drawables.insert(m_drawables.begin() + target, std::move(holder));
    invalidate();
}

void PvGsView::eraseAll()
{
    for (; !m_drawables.empty(); m_drawables.pop_back()) {
        PvGsDrawableHolder& holder = m_drawables.back();
        // The model keeps a transient drawable's node for a view that shows the drawable later.
        if (holder.model)
            releaseNode(holder);
    }
    invalidate();
}

void PvGsView::releaseNode(PvGsDrawableHolder& holder)
{
    if (holder.rootNode)
        holder.rootNode->detachView(localViewportId(holder.model.get()));
    --m_modelDrawableCount;
    holder.model->detachView(*this);
}

void PvGsView::forgetRootNode(const PvGsNode& node)
{
    for (PvGsDrawableHolder& holder : m_drawables) {
        if (holder.rootNode == &node)
            holder.rootNode = nullptr;
    }
}

PvSmartPtr<PvGiDrawable> PvGsView::holderDrawable(const PvGsDrawableHolder& holder) const
{
    return holder.persistentId ? userGiContext().openDrawable(holder.persistentId) : holder.transientDrawable;
}

PvGsNode* PvGsView::rootNode(PvGsDrawableHolder& holder)
{
    if (!holder.model || holder.rootNode)
        return holder.rootNode;

    const PvSmartPtr<PvGiDrawable> drawable = holderDrawable(holder);
    if (!drawable)
        return nullptr;
    PvGsNode* const node = holder.model->getCachedNodeOrCreate(*drawable);
    if (!node || holder.model != &node->model())
        return nullptr;

    if (holder.persistentId) {
        holder.rootNode = node;
        node->attachView(localViewportId(holder.model.get()));
    }
    return node;
}

void PvGsView::freezeLayer(PvDbStub* layerId)
{
    if (!layerId || !isLayerVisible(layerId))
        return;
    m_frozenLayers.insert(std::lower_bound(m_frozenLayers.begin(), m_frozenLayers.end(), layerId, std::less()),
                          layerId);
    m_needsRegeneration = true;
}

void PvGsView::thawLayer(PvDbStub* layerId)
{
    m_frozenLayers.remove(layerId);
    m_needsRegeneration = true;
}

void PvGsView::clearFrozenLayers()
{
    m_frozenLayers.clear();
    m_needsRegeneration = true;
}

bool PvGsView::isLayerVisible(PvDbStub* layerId) const
{
    return !std::binary_search(m_frozenLayers.begin(), m_frozenLayers.end(), layerId, std::less());
}

/// Freezing and thawing take effect only here, so that an owner may set the same layers again at no cost.
void PvGsView::applyFrozenLayers()
{
    if (m_frozenLayers == m_frozenLayersAtLastRegen) {
        m_needsRegeneration &= m_isInvalid;
        return;
    }
    invalidate();
    invalidateModelsForView(PvGiViewDependency::FrozenLayers);
    m_frozenLayersAtLastRegen = m_frozenLayers;
}

std::int32_t PvGsView::localViewportId(PvGsModel* model)
{
    return model ? model->localIds().localViewportId(*this) : viewportNumber();
}

bool PvGsView::sharesViewportNumber(const PvGsView& other) const
{
    if (m_device != other.m_device)
        return false;
    return viewportNumber() == other.viewportNumber() ||
           (m_clientInfo.flags.has(PvGsClientViewInfo::Flag::Helper) && m_device && m_device->overallView() == this);
}

PvArray<PvGsModel*> PvGsView::distinctModels() const
{
    PvArray<PvGsModel*> models;
    for (const PvGsDrawableHolder& holder : m_drawables) {
        if (holder.model && !models.contains(holder.model.get()))
            models.push_back(holder.model.get());
    }
    return models;
}

void PvGsView::invalidateCachedViewportGeometry()
{
    invalidateModelsForView(PvGiViewDependency::ViewportCorners);
    invalidate();
}

void PvGsView::invalidateModelsForView(PvGiViewDependencies changed)
{
    for (PvGsModel* model : distinctModels())
        model->invalidateViewports(*this, changed);
}

void PvGsView::prepareModels()
{
    for (PvGsModel* model : distinctModels())
        model->updateViewProps(*this);
}

void PvGsView::clearRootNodeMarks()
{
    for (PvGsDrawableHolder& holder : m_drawables) {
        if (!holder.model)
            continue;
        holder.model->setViewPropsValid(localViewportId(holder.model.get()));
        if (PvGsNode* node = rootNode(holder))
            node->clearChanged();
    }
}

/// Nobody tells a view when a drawable without a model changes, so one that is mixed with cached ones is never valid.
bool PvGsView::areModelsValid() const
{
    if (!hasCachedDrawables())
        return true;
    return std::all_of(m_drawables.begin(), m_drawables.end(), [this](const PvGsDrawableHolder& holder) {
        if (!holder.model)
            return false;
        const std::optional<std::int32_t> localId = holder.model->localIds().localId(this);
        return localId && !holder.model->isViewPropsInvalid(*localId) &&
               !(holder.rootNode && holder.rootNode->isChanged());
    });
}
