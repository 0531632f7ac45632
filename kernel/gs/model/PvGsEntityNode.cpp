#include "kernel/gs/model/PvGsEntityNode.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/PvScopeExit.h"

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

const PvGsEntityNode::Kept* PvGsEntityNode::find(std::int32_t localId) const
{
    const auto kept =
        std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& each) { return each.localId == localId; });
    return kept == m_kept.end() ? nullptr : &*kept;
}

void PvGsEntityNode::update(PvGsBaseVectorizer& vectorizer)
{
    PvGsView& view = vectorizer.view();
    const std::int32_t localId = view.localViewportId(&m_model);
    if (const Kept* kept = find(localId)) {
        if (vectorizer.placesMetafiles() || kept->recording.worldToEye.isEqualTo(view.viewingMatrix()))
            return;
        std::erase_if(m_kept, [&](const Kept& each) { return each.localId == localId; });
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
    m_kept.push_back({localId, std::move(recording)});
    m_model.countRecording();
    m_isChanged = true;
}

void PvGsEntityNode::display(PvGsBaseVectorizer& vectorizer)
{
    const Kept* kept = find(localIdOf(vectorizer.view()));
    if (!kept)
        return;
    m_model.countPlay();
    const PvGeMatrix3d& worldToEye = vectorizer.view().viewingMatrix();
    if (kept->recording.worldToEye.isEqualTo(worldToEye)) {
        vectorizer.playParts(kept->recording.parts, *this);
        return;
    }
    // The view moved sideways since it was recorded, which update kept only on a device that places metafiles.
    vectorizer.pushOutputTransform(worldToEye * kept->recording.worldToEye.inverse(), 0);
    const PvScopeExit placed([&] { vectorizer.popOutputTransform(0); });
    vectorizer.playParts(kept->recording.parts, *this);
}

void PvGsEntityNode::invalidate(PvGsView& view, PvGiViewDependencies changed)
{
    const std::int32_t localId = localIdOf(view);
    const auto dropped = std::remove_if(m_kept.begin(), m_kept.end(), [&](const Kept& kept) {
        return kept.localId == localId && kept.recording.dependencies.has(changed);
    });
    if (dropped != m_kept.end()) {
        m_kept.erase(dropped, m_kept.end());
        m_isChanged = true;
    }
}

void PvGsEntityNode::invalidateAll()
{
    m_isChanged = m_isChanged || !m_kept.empty();
    m_kept.clear();
    m_knownExtents.reset();
}

bool PvGsEntityNode::liesOutside(const PvGsCullingVolume& volume, const PvGsView& view) const
{
    const Kept* const kept = find(localIdOf(view));
    const std::optional<PvGeExtents3d>& known = m_knownExtents;
    if (kept && !kept->recording.extents.isValidExtents())
        return false;
    const PvGeExtents3d* const box = kept ? &kept->recording.extents : known ? &*known : nullptr;
    return box && volume.intersectWith(*box) == PvGsCullingVolume::Relation::Outside;
}

void PvGsEntityNode::forgetRecordingsUsing(const PvGsNode& node)
{
    const auto plays = [&](const Kept& kept) {
        return std::any_of(kept.recording.parts.begin(), kept.recording.parts.end(),
                           [&](const PvGsMetafilePart& part) { return part.materialNode == &node; });
    };
    if (std::erase_if(m_kept, plays) != 0)
        m_isChanged = true;
}

std::optional<PvGeExtents3d> PvGsEntityNode::extents(const PvGsView* view) const
{
    PvGeExtents3d box;
    bool isKept = false;
    for (const Kept& kept : m_kept) {
        if (!view || kept.localId == localIdOf(*view)) {
            box.addExt(kept.recording.extents);
            isKept = true;
        }
    }
    // A drawable that the view has not recorded, being outside it, is still where it was.
    if (!isKept && view && m_knownExtents)
        return m_knownExtents;
    return box.isValidExtents() ? std::optional(box) : std::nullopt;
}

PvLineWeight PvGsEntityNode::maxLineweight() const
{
    PvLineWeight widest = PvLineWeight::W000;
    for (const Kept& kept : m_kept)
        widest = std::max(widest, kept.recording.maxLineweight);
    return widest;
}
