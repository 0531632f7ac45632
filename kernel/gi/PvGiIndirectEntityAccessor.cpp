#include "kernel/gi/PvGiIndirectEntityAccessor.h"

#include "kernel/gi/PvGiSectionGeometryMap.h"

PV_DEFINE_CLASS(PvGiIndirectEntityAccessor, .isAbstract = true);

PvSmartPtr<PvGiSectionGeometryMap> PvGiIndirectEntityAccessor::createSectionGeometryMap()
{
    return pvCreate<PvGiSectionGeometryMapImpl>(this);
}
