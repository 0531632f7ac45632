#include "kernel/db/variables/PvDbHeaderValues.h"

#include "kernel/db/variables/PvDbVarDefaults.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvRxSystemServices.h"

void PvDbHeaderValues::setDefaults(bool isMetric)
{
    using namespace PvDbVarDefaults;
#define PV_RESET(name, kind, imperial, metric, ...) name = choose<PvDbVarType::kind>(isMetric, imperial, metric);
    PV_DB_HEADER_VARS(PV_RESET, PV_RESET)
#undef PV_RESET

    FINGERPRINTGUID = pvSystemServices().createGuid();
    dim.setDefaults(isMetric);
}

PvDbVarValue PvDbHeaderValues::get(PvDbVar var) const
{
    switch (var) {
#define PV_GET(name, ...) \
    case PvDbVar::name: return name;
        PV_DB_HEADER_VARS(PV_GET, PV_GET)
#undef PV_GET
    default: return dim.get(var);
    }
}

void PvDbHeaderValues::set(PvDbVar var, const PvDbVarValue& value)
{
    switch (var) {
#define PV_SET(name, kind, ...) \
    case PvDbVar::name: name = value.as<PvDbVarType::kind>(); break;
        PV_DB_HEADER_VARS(PV_SET, PV_SET)
#undef PV_SET
    default: dim.set(var, value);
    }
}
