#include "kernel/modeler/ModelerModule.h"

#include "kernel/modeler/PvModelerGeometryImpl.h"

PV_DEFINE_CLASS(ModelerModule);

PvArray<PvModelerGeometryPtr> ModelerModule::createModelers(PvStreamBuf& stream, bool standardForm)
{
    auto modeler = pvCreate<PvModelerGeometryImpl>();
    if (modeler->in(&stream, nullptr, standardForm) != PvResult::Ok)
        return {};
    return {modeler};
}

PvModelerGeometryPtr ModelerModule::createEmptyModeler()
{
    return pvCreate<PvModelerGeometryImpl>();
}
