/// Where an audit, or the recovery of a damaged file, reports what it finds.
#pragma once

#include "kernel/db/PvDbError.h"

class PvDbAuditInfo
{
public:
    virtual ~PvDbAuditInfo() = default;

    /// Whether what is found is to be repaired.
    bool fixErrors() const { return m_fixErrors; }
    void setFixErrors(bool fix) { m_fixErrors = fix; }

    int numErrors() const { return m_errors; }
    int numFixes() const { return m_fixes; }
    void errorsFound(int count) { m_errors += count; }
    void errorsFixed(int count) { m_fixes += count; }

    /// Prints and counts one error. True when the caller is to repair it, which is counted too.
    bool report(const PvDbObject* object, PvStringView value, PvStringView validation, PvStringView repair)
    {
        printError(pvDbObjectName(object), value, validation, repair);
        errorsFound(1);
        errorsFixed(m_fixErrors ? 1 : 0);
        return m_fixErrors;
    }

    /// A host that wants to show the reports overrides this.
    virtual void printError(PvStringView /*name*/, PvStringView /*value*/, PvStringView /*validation*/,
                            PvStringView /*repair*/)
    {}

private:
    bool m_fixErrors = false;
    int m_errors = 0;
    int m_fixes = 0;
};
