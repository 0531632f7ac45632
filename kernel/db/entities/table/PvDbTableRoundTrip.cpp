// The part of PvDbTable that completes a table read from a file of an older version, or from DXF: such files keep
// the cells in the entity's own form, and files written by later programs keep the whole content beside it.
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/table/PvDbTableGeometry.h"
#include "kernel/db/objects/PvDbXrecord.h"

namespace {

constexpr PvStringView kRoundTripKey = u"ACAD_XREC_ROUNDTRIP";
constexpr PvStringView kEntitySection = u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY";
constexpr int kSectionCode = 102;
constexpr int kContentCode = 360;
constexpr int kGeometryCode = 361;
constexpr int kBreakStateCode = 70;
constexpr int kCountCode = 90;
constexpr int kPositionCode = 10;
/// The break state of the section: the settings follow, or the table stands in one piece.
constexpr std::int16_t kBroken = 1;
constexpr std::int16_t kWhole = 2;

} // namespace

void PvDbTable::doComposeForLoad(const PvDbConversion& from)
{
    PvDbBlockReference::doComposeForLoad(from);
    const bool keepsOwnForm = from.version < DwgVersion::R2010Beta || from.format == PvDbFileType::Dxf;
    if (!keepsOwnForm || takeRoundTripContent())
        return;
    contentPropertiesFromLegacy();
}

bool PvDbTable::takeRoundTripContent()
{
    const auto record = findXrecord(kRoundTripKey);
    if (!record)
        return false;
    PvResult status = PvResult::Ok;
    const PvResBufPtr chain = record->resBufChain(&status);
    PvDbObjectId contentId;
    bool inEntitySection = false;
    for (const PvResBuf* item = chain.get(); item; item = item->next().get()) {
        if (item->restype() == kSectionCode)
            inEntitySection = item->getString() == kEntitySection;
        else if (inEntitySection && item->restype() == kContentCode)
            contentId = item->getObjectId(database());
    }
    const auto stored = contentId.openObject<PvDbTableContent>();
    if (!stored)
        return false;
    m_content->copyFrom(*stored);
    if (!m_content->tableStyleId())
        m_content->setTableStyleId(m_legacy.tableStyleId);
    // A later change by an older program leaves the copy behind the entity's own cells.
    if (rowCount() != m_legacy.numRows || columnCount() != m_legacy.numColumns) {
        contentFromLegacy();
        return true;
    }
    legacyFromContent();
    return true;
}

void PvDbTable::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbBlockReference::doDecomposeForSave(to);
    PvDbDatabase* drawing = database();
    // Files of the 2000 format and older in DXF keep the entity's own form alone.
    const bool keepsRecords =
        drawing && drawing->savesRoundTrip() && !(to.version <= DwgVersion::R2000 && to.format == PvDbFileType::Dxf);
    const bool lacksContent = to.version < DwgVersion::R2010Beta || to.format == PvDbFileType::Dxf;
    if (keepsRecords && (lacksContent || m_hasBreakData))
        writeRoundTripContent(*drawing);
}

void PvDbTable::writeRoundTripContent(PvDbDatabase& drawing)
{
    checkWriteAccess();
    const auto record = createXrecord(kRoundTripKey);
    // A copy that an earlier save left is replaced.
    if (const PvResBufPtr old = record->resBufChain(); old) {
        for (const PvResBuf* item = old.get(); item; item = item->next().get()) {
            if (item->restype() == kContentCode || item->restype() == kGeometryCode) {
                if (const PvDbObjectPtr copy = item->getObjectId(&drawing).openObject(PvDbOpenMode::Write))
                    copy->erase();
            }
        }
    }
    const auto copy = pvCreate<PvDbTableContent>();
    copy->copyFrom(*m_content);
    const PvDbObjectId contentId = drawing.addPvDbObject(copy.get(), record->objectId());
    // The geometry has a record for each cell, which nothing here fills.
    const auto geometry = pvCreate<PvDbTableGeometry>();
    geometry->setCells(
        static_cast<std::int32_t>(m_legacy.numRows), static_cast<std::int32_t>(m_legacy.numColumns),
        PvArray<PvArray<PvTableCellGeometry>>(m_legacy.numRows, PvArray<PvTableCellGeometry>(m_legacy.numColumns)));
    const PvDbObjectId geometryId = drawing.addPvDbObject(geometry.get(), record->objectId());

    PvResBufChain chain;
    chain.append(kSectionCode, PvString(kEntitySection)).append(kContentCode, contentId);
    const bool broken = m_breakData.options != 0;
    chain.append(kBreakStateCode, broken ? kBroken : kWhole);
    if (broken) {
        chain.append(kCountCode, m_breakData.options).append(kCountCode, m_breakData.flowDirection);
        chain.append(40, m_breakData.spacing);
        chain.append(kCountCode, m_breakData.reserved1).append(kCountCode, m_breakData.reserved2);
        chain.append(kCountCode, static_cast<std::int32_t>(m_breakData.heights.size()));
        for (const PvDbTableBreakData::Height& height : m_breakData.heights)
            chain.append(kPositionCode, height.position).append(40, height.height).append(kCountCode, height.flags);
        chain.append(kCountCode, static_cast<std::int32_t>(m_breakData.rowRanges.size()));
        for (const PvDbTableBreakData::RowRange& range : m_breakData.rowRanges) {
            chain.append(kPositionCode, range.position)
                .append(kCountCode, range.startRow)
                .append(kCountCode, range.endRow);
        }
        // No fragment tables stand beside it.
        chain.append(kCountCode, 0);
    } else {
        // The whole table is one range of rows.
        chain.append(kCountCode, 1)
            .append(kPositionCode, PvGePoint3d())
            .append(kCountCode, 0)
            .append(kCountCode, std::max(m_content->rowCount() - 1, 0));
    }
    chain.append(kGeometryCode, geometryId);
    record->setFromResBufChain(chain.head());
}
