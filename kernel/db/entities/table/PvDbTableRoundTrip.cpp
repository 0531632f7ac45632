// The part of PvDbTable that completes a table read from a file of an older version, or from DXF: such files keep
// the cells in the entity's own form, and files written by later programs keep the whole content beside it.
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/objects/PvDbXrecord.h"

namespace {

constexpr PvStringView kRoundTripKey = u"ACAD_XREC_ROUNDTRIP";
constexpr PvStringView kEntitySection = u"ACAD_ROUNDTRIP_2008_TABLE_ENTITY";
constexpr int kSectionCode = 102;
constexpr int kContentCode = 360;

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
