#include "kernel/db/entities/PvDbEntity.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"

void PvDbEntity::createContextDataManager()
{
    m_contextData = std::make_unique<PvDbContextDataManager>();
}

PvDbContextDataManager* PvDbEntity::ensureContextDataManager()
{
    if (!m_contextData && makesContextDataOnDemand())
        createContextDataManager();
    return m_contextData.get();
}

void PvDbEntity::updateContextData()
{
    if (m_contextData)
        m_contextData->saveToExtensionDictionary(*this);
}

bool PvDbEntity::isAnnotative() const
{
    checkReadAccess();
    const PvDbContextDataSubManager* scales =
        m_contextData ? m_contextData->getSubManager(kAnnotationScalesCollection) : nullptr;
    return scales && !scales->isEmpty() && isAnnotativeByXData();
}

PvSmartPtr<PvDbObjectContextData> PvDbEntity::currentContextData() const
{
    checkReadAccess();
    const PvDbContextDataSubManager* scales =
        m_contextData ? m_contextData->getSubManager(kAnnotationScalesCollection) : nullptr;
    if (!scales || scales->isEmpty() || !isDBRO())
        return nullptr;
    const PvDbObjectContextPtr current = pvDbAnnotationScales(*database()).currentContext(this);
    if (PvSmartPtr<PvDbObjectContextData> data = current ? scales->getContextData(*current) : nullptr)
        return data;
    return scales->getDefaultContextData();
}
