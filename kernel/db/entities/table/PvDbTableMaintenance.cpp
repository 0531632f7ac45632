// The table's audit, its style and grid size as a whole, its merge spans, and the edges of its cells by the older
// interface.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTablePicking.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/runtime/PvMessage.h"

void PvDbTable::doAudit(PvDbAuditInfo& info)
{
    PvDbDatabase* drawing = database();
    if (!drawing)
        throw PvError(PvResult::NoDatabase);
    PvDbBlockReference::doAudit(info);
    bool hasStyle = false;
    try {
        hasStyle = content().tableStyleId().openObject<PvDbTableStyle>() != nullptr;
    } catch (const PvError&) {
        // A style that does not open is no style.
    }
    if (hasStyle)
        return;
    // The name gives the handle of the style that the entity's own form names, in parentheses of its own.
    if (!info.report(this, pvFormatMessage(PvMessage::TableStyle, pvDbObjectIdName(m_legacy.tableStyleId)),
                     pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::SetToDefault)))
        return;
    upgradeToWrite();
    checkWriteAccess();
    setDefaultTableStyle(*drawing);
}

void PvDbTable::setTableStyle(PvDbObjectId id)
{
    if (!id.isValid())
        pvThrowError(PvResult::InvalidInput);
    // A new table follows its style from its first close.
    if (!isNewObject() && objectId()) {
        if (const auto old = tableStyle().openObject<PvDbTableStyle>(PvDbOpenMode::Write))
            old->removePersistentReactor(objectId());
        if (const auto style = id.openObject<PvDbTableStyle>(PvDbOpenMode::Write))
            style->addPersistentReactor(objectId());
    }
    checkWriteAccess();
    m_content->setTableStyleId(id);
}

void PvDbTable::setGridSize(std::uint32_t rows, std::uint32_t columns)
{
    if (rows == 0 || columns == 0)
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    m_legacy.numRows = rows;
    m_legacy.numColumns = columns;
    m_legacy.resizeGrid();
    m_content->setSize(static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns));
}

std::uint32_t PvDbTable::mergedRowSpan(std::uint32_t row, std::uint32_t column) const
{
    checkReadAccess();
    return pvDbTableMergedRowSpan(*m_content, static_cast<std::int32_t>(row), static_cast<std::int32_t>(column));
}

std::uint32_t PvDbTable::mergedColumnSpan(std::uint32_t row, std::uint32_t column) const
{
    checkReadAccess();
    return pvDbTableMergedColumnSpan(*m_content, static_cast<std::int32_t>(row), static_cast<std::int32_t>(column));
}

bool PvDbTable::isCoveredByMerge(std::uint32_t row, std::uint32_t column) const
{
    checkReadAccess();
    return pvDbTableIsCoveredByMerge(*m_content, static_cast<std::int32_t>(row), static_cast<std::int32_t>(column));
}

std::int32_t PvDbTable::edgeLineWeight(std::uint32_t row, std::uint32_t column, std::uint8_t edges) const
{
    checkReadAccess();
    return m_content->gridLineWeight(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column),
                                     pvDbTableGridKindsOfEdges(edges));
}

void PvDbTable::setEdgeLineWeight(std::uint32_t row, std::uint32_t column, std::uint8_t edges, std::int32_t lineweight)
{
    checkWriteAccess();
    m_content->setGridLineWeight(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column),
                                 pvDbTableGridKindsOfEdges(edges), lineweight);
}

PvCmColor PvDbTable::edgeColor(std::uint32_t row, std::uint32_t column, std::uint8_t edges) const
{
    checkReadAccess();
    return m_content->gridColor(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column),
                                pvDbTableGridKindsOfEdges(edges));
}

void PvDbTable::setEdgeColor(std::uint32_t row, std::uint32_t column, std::uint8_t edges, const PvCmColor& color)
{
    checkWriteAccess();
    m_content->setGridColor(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column),
                            pvDbTableGridKindsOfEdges(edges), color);
}

std::int32_t PvDbTable::edgeVisibility(std::uint32_t row, std::uint32_t column, std::uint8_t edges) const
{
    checkReadAccess();
    return m_content->gridVisibility(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column),
                                     pvDbTableGridKindsOfEdges(edges));
}

void PvDbTable::setEdgeVisibility(std::uint32_t row, std::uint32_t column, std::uint8_t edges, std::int32_t visibility)
{
    checkWriteAccess();
    m_content->setGridVisibility(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column),
                                 pvDbTableGridKindsOfEdges(edges), visibility);
}
