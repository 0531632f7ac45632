/// The order in which a block's entities are drawn.
#pragma once

#include "kernel/db/PvDbObject.h"

#include <unordered_map>

class PvDbFiler;

/// Entities are drawn by rising handle, and the table lends some of them another handle to be sorted by.
class PvDbSortentsTable : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbSortentsTable, PvDbObject);

    /// Its name in the block's extension dictionary.
    static constexpr PvStringView kKey = u"ACAD_SORTENTS";

    /// Failing a stored one, the owner of the dictionary that owns the table.
    PvDbObjectId blockId() const;
    void setBlockId(PvDbObjectId id);

    PvDbHandle sortHandle(PvDbObjectId entityId) const;
    void sortByDrawOrder(PvDbObjectIdArray& ids) const;
    /// Makes the entities exchange their places so that they are drawn in this order.
    void applyRelativeDrawOrder(std::span<const PvDbObjectId> ids);
    /// The ids of the block's list, sorted anew only when the list or the table has changed.
    std::shared_ptr<const PvDbObjectIdArray> drawOrderOf(const PvEntityContainer& list) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    using Entry = std::pair<PvDbObjectId, PvDbHandle>;

    PvArray<Entry> entriesToWrite(const PvDbFiler& filer) const;

    PvDbObjectId m_blockId;
    std::unordered_map<PvDbObjectId, PvDbHandle> m_sortHandles;
    mutable std::shared_ptr<const PvDbObjectIdArray> m_drawOrder;
    mutable const PvEntityContainer* m_sortedList = nullptr;
    mutable std::uint64_t m_sortedRevision = 0;
};
