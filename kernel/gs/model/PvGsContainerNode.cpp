#include "kernel/gs/model/PvGsContainerNode.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

namespace {

/// The part of its field that a view shows around it still, for lineweights and for what drawables draw beyond the
/// extents they were recorded with.
constexpr double kCullingMargin = 0.05;

/// What the view shows, in the world, widened by the margin. None in perspective and under a model transform,
/// where the cache culls nothing.
std::optional<PvGsCullingVolume> visibleVolume(const PvGsBaseVectorizer& vectorizer)
{
    const PvGsView& view = vectorizer.view();
    if (view.isPerspective() || !vectorizer.currentModelToWorld().isIdentity())
        return std::nullopt;
    const PvGeExtents2d corners = view.viewportEyeCorners();
    const PvGeVector2d field = corners.maxPoint() - corners.minPoint();
    const double margin = 2.0 * kCullingMargin * std::max(field.x, field.y);
    if (!(margin > 0.0))
        return std::nullopt;
    return PvGsCullingVolume::ortho({view.target(), -view.eyeVector(), view.upVector()}, field.x + margin,
                                    field.y + margin);
}

} // namespace

PvGsContainerNode::PvGsContainerNode(PvGsBaseModel& model, const PvGiDrawable& drawable)
    : m_model(model), m_drawableId(drawable.isPersistent() ? drawable.id() : nullptr),
      m_transientDrawable(drawable.isPersistent() ? nullptr : &drawable)
{}

PvGsContainerNode::~PvGsContainerNode() = default;

void PvGsContainerNode::listChildren(PvGsBaseVectorizer& vectorizer)
{
    const PvSmartPtr<PvGiDrawable> drawable =
        m_drawableId ? m_model.openDrawable(m_drawableId)
                     : PvSmartPtr<PvGiDrawable>(const_cast<PvGiDrawable*>(m_transientDrawable));
    m_children.clear();
    m_self.reset();
    if (!drawable)
        return;

    vectorizer.collectChildren(*drawable,
                               [this](const PvGiDrawable& child) { m_children.push_back(&m_model.entityNode(child)); });
    if (vectorizer.regenAbort())
        return;
    if (m_children.empty()) {
        m_self = std::make_unique<PvGsEntityNode>(m_model, *drawable);
        m_children.push_back(m_self.get());
    }
    m_isListComplete = true;
}

void PvGsContainerNode::update(PvGsBaseVectorizer& vectorizer)
{
    m_model.refreshLayers(vectorizer);
    if (!m_isListComplete)
        listChildren(vectorizer);
    const std::optional<PvGsCullingVolume> visible = visibleVolume(vectorizer);
    for (PvGsEntityNode* child : m_children) {
        if (vectorizer.regenAbort())
            return;
        if (!visible || !child->liesOutside(*visible, vectorizer.view()))
            child->update(vectorizer);
    }
}

void PvGsContainerNode::display(PvGsBaseVectorizer& vectorizer)
{
    const std::optional<PvGsCullingVolume> visible = visibleVolume(vectorizer);
    for (PvGsEntityNode* child : m_children) {
        if (vectorizer.regenAbort())
            return;
        if (!visible || !child->liesOutside(*visible, vectorizer.view()))
            child->display(vectorizer);
    }
}

void PvGsContainerNode::invalidate(PvGsView& view, PvGiViewDependencies changed)
{
    for (PvGsEntityNode* child : m_children)
        child->invalidate(view, changed);
}

void PvGsContainerNode::invalidateAll()
{
    for (PvGsEntityNode* child : m_children)
        child->invalidateAll();
    m_isListComplete = false;
    m_isChanged = true;
}

void PvGsContainerNode::removeChild(const PvGsEntityNode& child)
{
    if (std::erase(m_children, &child) != 0)
        m_isChanged = true;
}

void PvGsContainerNode::forgetRecordingsUsing(const PvGsNode& node)
{
    if (m_self)
        m_self->forgetRecordingsUsing(node);
}

bool PvGsContainerNode::isChanged() const
{
    return m_isChanged || std::any_of(m_children.begin(), m_children.end(),
                                      [](const PvGsEntityNode* child) { return child->isChanged(); });
}

void PvGsContainerNode::clearChanged()
{
    m_isChanged = false;
    for (PvGsEntityNode* child : m_children)
        child->clearChanged();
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

PvLineWeight PvGsContainerNode::maxLineweight() const
{
    PvLineWeight widest = PvLineWeight::W000;
    for (const PvGsEntityNode* child : m_children)
        widest = std::max(widest, child->maxLineweight());
    return widest;
}

void PvGsContainerNode::releaseViewRef(std::int32_t localId)
{
    if (const auto found = m_viewRefs.find(localId); found != m_viewRefs.end() && --found->second == 0)
        m_viewRefs.erase(found);
}

bool PvGsContainerNode::keepsRecordingFor(std::int32_t localId) const
{
    return std::any_of(m_children.begin(), m_children.end(),
                       [&](const PvGsEntityNode* child) { return child->keepsRecordingFor(localId); });
}
