#include "kernel/db/services/diesel/PvDbDieselService.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/sysvars/PvDbSysVarRegistry.h"
#include "kernel/db/values/PvDbUnitsFormatter.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRuntime.h"

#include <algorithm>
#include <cstdlib>

PvDbDieselService::PvDbDieselService(PvDbDatabase& database, std::vector<PvString> environmentNames)
    : m_database(database), m_environmentNames(std::move(environmentNames))
{}

/// A value that cannot be read, such as that of an active viewport that the drawing lacks, is none: an expression
/// shows its error text rather than stop the drawing that shows it.
PvResBufPtr PvDbDieselService::outsideValue(const PvSysVarInfo& info)
{
    try {
        const PvResBufPtr value = info.getter(&m_database);
        if (value && info.resolver)
            info.resolver(&m_database, *value, PvSysVarDirection::ToOutside);
        return value;
    } catch (const PvError&) {
        return nullptr;
    }
}

bool PvDbDieselService::getVariable(PvStringView name, PvString& text)
{
    const PvSmartPtr<PvSysVarInfo> info = pvDbFindSysVar(name);
    if (!info)
        return false;
    const PvResBufPtr value = outsideValue(*info);
    if (!value)
        return false;
    if (value->restype() == PvResBuf::kString) {
        text = value->getString();
        return true;
    }
    // A host may have put anything under the name: only a format of the right class is used.
    PvSysVarFormatter formatter = pvDbDieselDefaultFormat;
    if (const auto formats = pvCast<PvRxDictionary>(pvSystemRegistry().getAt(kPvSetVarDictionaryName))) {
        if (const auto format = pvCast<PvSysVarFormat>(formats->getAt(name)); format && format->formatter)
            formatter = format->formatter;
    }
    text = formatter(&m_database, *value);
    return true;
}

PvDieselService::UnitSettings PvDbDieselService::getUnitSettings()
{
    const PvDbHeader& header = m_database.header();
    return {header.getAUNITS(), header.getAUPREC(), header.getLUNITS(),
            header.getLUPREC(), header.getDimzin(), header.getUNITMODE()};
}

bool PvDbDieselService::getEnvironment(PvStringView name, PvString& text)
{
    const auto allowed = std::find_if(m_environmentNames.begin(), m_environmentNames.end(),
                                      [&](const PvString& allowedName) { return allowedName.equalsNoCase(name); });
    if (allowed == m_environmentNames.end())
        return false;
    const char* value = std::getenv(allowed->toUtf8().c_str());
    if (!value)
        return false;
    text = PvString::fromUtf8(value);
    return true;
}

PvString pvDbDieselDefaultFormat(PvDbDatabase* database, const PvResBuf& value)
{
    if (!database)
        return {};
    return database->feature<PvDbUnitsFormatter>().formatValue(value);
}

PvDieselResult pvDbDieselEvaluate(PvStringView input, PvDbDatabase& database)
{
    PvDbDieselService service(database);
    return pvDieselEvaluate(input, service);
}
