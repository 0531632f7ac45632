#include "kernel/gs/model/PvGsEntityNode.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsUpdateContext.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

namespace {

/// A drawing that depends on these may lie elsewhere in another view.
constexpr PvGiViewDependencies kFollowsTheView{PvGiViewDependency::CameraPosition, PvGiViewDependency::CameraTarget,
                                               PvGiViewDependency::ViewportCorners, PvGiViewDependency::Extents};

} // namespace

PvGsEntityNode::PvGsEntityNode(PvGsBaseModel& model, const PvGiDrawable& drawable)
    : m_model(model), m_drawableId(drawable.isPersistent() ? drawable.id() : nullptr),
      m_transientDrawable(drawable.isPersistent() ? nullptr : &drawable)
{}

PvSmartPtr<PvGiDrawable> PvGsEntityNode::underlyingDrawable() const
{
    if (m_drawableId)
        return m_model.openDrawable(m_drawableId);
    return PvSmartPtr<PvGiDrawable>(const_cast<PvGiDrawable*>(m_transientDrawable));
}

std::int32_t PvGsEntityNode::localIdOf(const PvGsView& view) const
{
    return m_model.localIds().localId(&view).value_or(-1);
}

void PvGsEntityNode::update(PvGsThreadUpdateContext& context)
{
    PvGsBaseVectorizer& vectorizer = context.vectorizer();
    PvGsView& view = vectorizer.view();
    const std::int32_t localId = view.localViewportId(&m_model);
    if (const PvGsNodeRecording* kept = m_kept.find(localId)) {
        const bool isPlaceable = vectorizer.placesMetafiles() || kept->worldToEye.isEqualTo(view.viewingMatrix());
        if (isPlaceable && !kept->playsStaleBlock(localId))
            return;
        m_kept.drop(localId);
    }
    const PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable();
    if (!drawable)
        return;

    PvGsNodeRecording recording = vectorizer.recordNode(*drawable);
    if (vectorizer.regenAbort())
        return;
    view.invalidateExtents(recording.extents, recording.maxLineweight);
    m_knownExtents = recording.extents.isValidExtents() && !recording.dependencies.has(kFollowsTheView)
                         ? std::optional(recording.extents)
                         : std::nullopt;
    m_kept.keep(localId, std::move(recording));
    m_model.countRecording();
    m_isChanged = true;
}

void PvGsEntityNode::display(PvGsBaseVectorizer& vectorizer)
{
    const PvGsNodeRecording* kept = m_kept.find(localIdOf(vectorizer.view()));
    if (!kept)
        return;
    m_model.countPlay();
    vectorizer.playRecording(*kept, vectorizer.view().viewingMatrix(), *this);
}

void PvGsEntityNode::invalidate(PvGsView& view, PvGiViewDependencies changed)
{
    if (m_kept.dropDependingOn(localIdOf(view), changed))
        m_isChanged = true;
}

void PvGsEntityNode::invalidateAll()
{
    m_isChanged = m_kept.clear() || m_isChanged;
    m_knownExtents.reset();
}

bool PvGsEntityNode::liesOutside(const PvGsCullingVolume& volume, const PvGsView& view) const
{
    const PvGsNodeRecording* const kept = m_kept.find(localIdOf(view));
    if (kept && !kept->extents.isValidExtents())
        return false;
    const PvGeExtents3d* const box = kept ? &kept->extents : m_knownExtents ? &*m_knownExtents : nullptr;
    return box && volume.intersectWith(*box) == PvGsCullingVolume::Relation::Outside;
}

PvGiViewDependencies PvGsEntityNode::dependenciesFor(std::int32_t localId) const
{
    const PvGsNodeRecording* const kept = m_kept.find(localId);
    return kept ? kept->dependencies : PvGiViewDependencies();
}

std::optional<PvGeExtents3d> PvGsEntityNode::cullingExtents() const
{
    if (!m_knownExtents)
        return std::nullopt;
    std::optional<PvGeExtents3d> box = m_knownExtents;
    m_kept.forEach([&](const PvGsNodeRecording& recording) {
        if (!box || !recording.extents.isValidExtents())
            box.reset();
        else
            box->addExt(recording.extents);
    });
    return box;
}

void PvGsEntityNode::forgetRecordingsUsing(const PvGsNode& node)
{
    const auto plays = [&](const PvGsNodeRecording& recording) {
        return std::any_of(recording.parts.begin(), recording.parts.end(),
                           [&](const PvGsMetafilePart& part) { return part.materialNode == &node; });
    };
    if (m_kept.dropIf(plays))
        m_isChanged = true;
}

std::optional<PvGeExtents3d> PvGsEntityNode::extents(const PvGsView* view) const
{
    const std::optional<std::int32_t> localId = view ? std::optional(localIdOf(*view)) : std::nullopt;
    // A drawable that the view has not recorded, being outside it, is still where it was.
    if (localId && !m_kept.find(*localId) && m_knownExtents)
        return m_knownExtents;
    const PvGeExtents3d box = m_kept.extents(localId);
    return box.isValidExtents() ? std::optional(box) : std::nullopt;
}

PvLineWeight PvGsEntityNode::maxLineweight() const
{
    return m_kept.maxLineweight();
}
