#include "kernel/db/blocks/PvDbSortentsTable.h"

#include "kernel/db/entities/PvEntityContainer.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

#include <limits>

PV_DEFINE_CLASS(PvDbSortentsTable, .name = u"AcDbSortentsTable", .dxfName = u"SORTENTSTABLE", .appName = kCoreAppName,
                .version = DwgVersion::R14Beta, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbSortentsTable";

/// The null handle stands for "on top of everything".
std::uint64_t rankOf(PvDbHandle handle)
{
    return handle.isNull() ? std::numeric_limits<std::uint64_t>::max() : handle.value();
}

} // namespace

PvDbObjectId PvDbSortentsTable::blockId() const
{
    if (checked(m_blockId) || !ownerId())
        return m_blockId;
    return ownerId().stub()->owner();
}

void PvDbSortentsTable::setBlockId(PvDbObjectId id)
{
    checkWriteAccess();
    m_blockId = id;
}

PvDbHandle PvDbSortentsTable::sortHandle(PvDbObjectId entityId) const
{
    const auto found = checked(m_sortHandles).find(entityId);
    return found == m_sortHandles.end() ? entityId.getHandle() : found->second;
}

void PvDbSortentsTable::sortByDrawOrder(PvDbObjectIdArray& ids) const
{
    std::vector<std::pair<std::uint64_t, PvDbObjectId>> ranked;
    ranked.reserve(ids.size());
    for (const PvDbObjectId id : ids)
        ranked.emplace_back(rankOf(sortHandle(id)), id);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::transform(ranked.begin(), ranked.end(), ids.begin(), [](const auto& entry) { return entry.second; });
}

void PvDbSortentsTable::applyRelativeDrawOrder(std::span<const PvDbObjectId> ids)
{
    checkWriteAccess();
    std::vector<PvDbHandle> places;
    for (const PvDbObjectId id : ids)
        places.push_back(sortHandle(id));
    std::sort(places.begin(), places.end(), [](PvDbHandle a, PvDbHandle b) { return rankOf(a) < rankOf(b); });

    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (places[i] == ids[i].getHandle())
            m_sortHandles.erase(ids[i]);
        else
            m_sortHandles[ids[i]] = places[i];
    }
    m_drawOrder.reset();
}

std::shared_ptr<const PvDbObjectIdArray> PvDbSortentsTable::drawOrderOf(const PvEntityContainer& list) const
{
    if (!m_drawOrder || m_sortedList != &list || m_sortedRevision != list.revision()) {
        auto ids = std::make_shared<PvDbObjectIdArray>(list.ids());
        sortByDrawOrder(*ids);
        m_drawOrder = std::move(ids);
        m_sortedList = &list;
        m_sortedRevision = list.revision();
    }
    return m_drawOrder;
}

/// By handle, so that what is written does not depend on addresses.
PvArray<PvDbSortentsTable::Entry> PvDbSortentsTable::entriesToWrite(const PvDbFiler& filer) const
{
    PvArray<Entry> entries(m_sortHandles.begin(), m_sortHandles.end());
    if (filer.isFileFiler())
        std::erase_if(entries, [](const Entry& entry) { return entry.first.isErased(); });
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.first.getHandle() < b.first.getHandle(); });
    return entries;
}

void PvDbSortentsTable::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_sortHandles.clear();
    m_drawOrder.reset();
    const std::size_t count = filer.readCount(2 * PvMinBits::Id);
    m_blockId = filer.readSoftPointerId();
    for (std::size_t i = 0; i < count; ++i) {
        const PvDbHandle handle = filer.readHandle();
        if (const PvDbObjectId entity = filer.readSoftPointerId())
            m_sortHandles[entity] = handle;
    }
}

void PvDbSortentsTable::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    const PvArray<Entry> entries = entriesToWrite(filer);
    filer.writeCount(entries.size());
    filer.writeSoftPointerId(blockId());
    for (const auto& [entity, handle] : entries) {
        filer.writeHandle(handle);
        filer.writeSoftPointerId(entity);
    }
}

void PvDbSortentsTable::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    m_sortHandles.clear();
    m_drawOrder.reset();
    PvDbObjectId entity;
    for (const int code : filer.groups(kSubclass)) {
        if (code == 330)
            m_blockId = filer.readObjectId();
        else if (code == 331)
            entity = filer.readObjectId();
        else if (code == 5 && entity)
            m_sortHandles[std::exchange(entity, {})] = filer.readHandle();
    }
}

void PvDbSortentsTable::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeObjectId(330, blockId());
    for (const auto& [entity, handle] : entriesToWrite(filer)) {
        filer.writeObjectId(331, entity);
        filer.writeHandle(5, handle);
    }
}
