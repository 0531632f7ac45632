#include "kernel/db/audit/PvDbAuditInfo.h"

bool PvDbAuditInfo::report(const PvDbObject* object, PvStringView value, PvStringView validation, PvStringView repair)
{
    printError(pvDbObjectName(object), value, validation, repair);
    errorsFound(1);
    errorsFixed(m_fixErrors ? 1 : 0);
    return m_fixErrors;
}

void PvDbAuditInfo::reportRepaired(PvStringView name, PvStringView value, PvStringView validation, PvStringView repair)
{
    printError(name, value, validation, repair);
    errorsFound(1);
    errorsFixed(1);
}
