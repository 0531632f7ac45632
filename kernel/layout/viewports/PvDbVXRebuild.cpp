// Fills the VX table from the viewports of the active paper space.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/viewports/PvDbViewport.h"

namespace {

using RecordPtr = PvSmartPtr<PvDbVXTableRecord>;

PvSmartPtr<PvDbVXTable> openTable(PvDbDatabase& database)
{
    if (!database.getVXTableId())
        database.storeId(PvDbWellKnown::VxTable, database.addPvDbObject(pvCreate<PvDbVXTable>().get()));
    return database.getVXTableId().safeOpenObject<PvDbVXTable>(PvDbOpenMode::Write);
}

/// Hands out a table's records in their order, erased ones too, and then new ones. The first is nobody's.
class RecordSupply
{
public:
    explicit RecordSupply(PvDbVXTable& table) : m_table(table), m_ids(table.items())
    {
        if (m_ids.empty())
            addRecord();
    }

    RecordPtr take()
    {
        const RecordPtr record = nextExisting();
        if (!record)
            return addRecord();
        if (record->isErased())
            record->erase(false);
        return record;
    }

    void eraseRest()
    {
        while (const RecordPtr record = nextExisting())
            record->erase();
    }

private:
    RecordPtr nextExisting()
    {
        RecordPtr record;
        while (!record && m_next < m_ids.size())
            record = m_ids[m_next++].openObject<PvDbVXTableRecord>(PvDbOpenMode::Write, true);
        return record;
    }

    RecordPtr addRecord()
    {
        const RecordPtr record = pvCreate<PvDbVXTableRecord>();
        m_table.add(record.get());
        return record;
    }

    PvDbVXTable& m_table;
    const PvDbObjectIdArray m_ids;
    std::size_t m_next = 1;
};

void giveEachViewportARecord(PvDbVXTable& table, std::span<const PvDbObjectId> viewportIds)
{
    RecordSupply records(table);
    for (const PvDbObjectId id : viewportIds) {
        const auto viewport = id.safeOpenObject<PvDbViewport>(PvDbOpenMode::Write);
        const RecordPtr record = records.take();
        const PvDbUndoSuppression derivedData(*record);
        record->setViewportId(id);
        record->setIsOn(viewport->isOn());
        viewport->setVXTableRecordId(record->objectId());
    }
    records.eraseRest();
}

/// Answers the first record of the chain.
PvDbObjectId linkByActivation(const PvDbLayout& layout)
{
    const PvDbObjectIdArray viewportIds(layout.viewportLists().byActivation());
    PvDbObjectId next;
    for (auto id = viewportIds.rbegin(); id != viewportIds.rend(); ++id) {
        if (const auto viewport = id->openObject<PvDbViewport>()) {
            const PvDbObjectId recordId = viewport->vxTableRecordId();
            const RecordPtr record = recordId.safeOpenObject<PvDbVXTableRecord>(PvDbOpenMode::Write);
            const PvDbUndoSuppression derivedData(*record);
            record->setNextRecordId(std::exchange(next, recordId));
        }
    }
    return next;
}

} // namespace

void pvDbRebuildVXTable(PvDbDatabase& database)
{
    const auto paperSpace = database.getPaperSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    const auto layout = paperSpace->getLayoutId().safeOpenObject<PvDbLayout>();

    // No transaction guards the rebuild: it would start an undo log in a database that keeps none, for data that
    // each save derives anew. A rebuild that fails fails the save, and the next save rebuilds the table whole.
    const auto table = openTable(database);
    const PvDbUndoSuppression derivedData(*table);
    if (const PvDbObjectIdArray viewportIds = layout->getViewportArray(); !viewportIds.empty()) {
        giveEachViewportARecord(*table, viewportIds);
        database.feature<PvDbVXChain>().firstRecordId = linkByActivation(*layout);
    }
}
