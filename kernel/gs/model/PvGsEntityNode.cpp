#include "kernel/gs/model/PvGsEntityNode.h"

#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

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
    if (find(localId))
        return;
    const PvSmartPtr<PvGiDrawable> drawable = underlyingDrawable();
    if (!drawable)
        return;

    PvGsNodeRecording recording = vectorizer.recordNode(*drawable);
    if (vectorizer.regenAbort())
        return;
    view.invalidateExtents(recording.extents, recording.maxLineweight);
    m_kept.push_back({localId, std::move(recording)});
    m_model.countRecording();
    m_isChanged = true;
}

void PvGsEntityNode::display(PvGsBaseVectorizer& vectorizer)
{
    if (const Kept* kept = find(localIdOf(vectorizer.view())))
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
    for (const Kept& kept : m_kept) {
        if (!view || kept.localId == localIdOf(*view))
            box.addExt(kept.recording.extents);
    }
    return box.isValidExtents() ? std::optional(box) : std::nullopt;
}

PvLineWeight PvGsEntityNode::maxLineweight() const
{
    PvLineWeight widest = PvLineWeight::W000;
    for (const Kept& kept : m_kept)
        widest = std::max(widest, kept.recording.maxLineweight);
    return widest;
}
