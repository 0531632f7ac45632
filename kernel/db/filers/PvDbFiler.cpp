#include "kernel/db/filers/PvDbFiler.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/variables/PvDbHeader.h"

PvCodePageIndex PvDbFiler::codePage() const
{
    return m_database ? m_database->header().getDWGCODEPAGE() : PvCodePageIndex::Current;
}

void PvDbFiler::reportRepair(PvStringView value, PvStringView validation, PvStringView repair) const
{
    const PvDbObjectPtr object = m_currentObject.openObject();
    const PvString name = object ? pvDbObjectName(object.get()) : PvString();
    if (m_auditInfo) {
        m_auditInfo->reportRepaired(name, value, validation, repair);
    } else if (m_database) {
        m_database->warning(object ? name + u": " + value : PvString(value));
    }
}
