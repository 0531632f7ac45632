#include "kernel/gs/model/PvGsNodeRecording.h"

#include "kernel/gs/model/PvGsBlockNode.h"

bool PvGsNodeRecording::playsStaleBlock(std::int32_t localId) const
{
    if (!playsSharedBlocks)
        return false;
    for (const PvGsMetafilePart& part : parts) {
        const auto* nested = pvCast<PvGsNestedMetafile>(part.metafile.get());
        if (!nested || !nested->definition)
            continue;
        if (nested->definition->isRemoved())
            return true;
        const PvGsNodeRecording* inside = nested->definition->recordings().find(localId);
        if (!inside || inside->playsStaleBlock(localId))
            return true;
    }
    return false;
}

const PvGsNodeRecording* PvGsViewRecordings::find(std::int32_t localId) const
{
    const auto kept =
        std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& each) { return each.localId == localId; });
    return kept == m_kept.end() ? nullptr : &kept->recording;
}

void PvGsViewRecordings::keep(std::int32_t localId, PvGsNodeRecording recording)
{
    drop(localId);
    m_kept.push_back({localId, std::move(recording)});
}

bool PvGsViewRecordings::drop(std::int32_t localId)
{
    return std::erase_if(m_kept, [&](const Kept& kept) { return kept.localId == localId; }) != 0;
}

bool PvGsViewRecordings::dropDependingOn(std::int32_t localId, PvGiViewDependencies changed)
{
    return std::erase_if(m_kept, [&](const Kept& kept) {
               return kept.localId == localId && kept.recording.dependencies.has(changed);
           }) != 0;
}

bool PvGsViewRecordings::dropIf(const std::function<bool(const PvGsNodeRecording&)>& isDropped)
{
    return std::erase_if(m_kept, [&](const Kept& kept) { return isDropped(kept.recording); }) != 0;
}

bool PvGsViewRecordings::clear()
{
    const bool hadAny = !m_kept.empty();
    m_kept.clear();
    return hadAny;
}

PvGeExtents3d PvGsViewRecordings::extents(std::optional<std::int32_t> localId) const
{
    PvGeExtents3d box;
    for (const Kept& kept : m_kept) {
        if (!localId || kept.localId == *localId)
            box.addExt(kept.recording.extents);
    }
    return box;
}

PvLineWeight PvGsViewRecordings::maxLineweight() const
{
    PvLineWeight widest = PvLineWeight::W000;
    for (const Kept& kept : m_kept)
        widest = std::max(widest, kept.recording.maxLineweight);
    return widest;
}
