/// An audit in tests that mends what it finds and keeps the values of the errors it reports.
#pragma once

#include "kernel/db/audit/PvDbAuditInfo.h"

#include <string>
#include <vector>

struct MendingAudit : PvDbAuditInfo {
    MendingAudit() { setFixErrors(true); }
    void printError(PvStringView, PvStringView value, PvStringView, PvStringView) override
    {
        values.push_back(PvString(value).toUtf8());
    }
    std::vector<std::string> values;
};
