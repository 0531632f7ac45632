#include "kernel/db/tables/layers/PvDbLayerStateManager.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

PV_DEFINE_CLASS(PvDbLayerStateManagerReactor);
PV_DEFINE_CLASS(PvDbLayerStateManager);

PvSmartPtr<PvDbLayerStateManager> PvDbLayerStateManager::createObject()
{
    const PvRxClass* rxClass = pvClassDictionary().getAt(classDescriptor()->name());
    if (!rxClass)
        throw PvError(PvResult::NotInitializedYet);
    PvSmartPtr<PvRxObject> object = rxClass->create();
    PvSmartPtr<PvDbLayerStateManager> manager = pvCast<PvDbLayerStateManager>(object);
    if (!manager)
        throw PvError_NotThatKindOfClass(object ? object->rxClass() : nullptr, classDescriptor());
    return manager;
}

void PvDbLayerStateManager::copyFrom(const PvRxObject&)
{
    throw PvError(PvResult::NotApplicable);
}

namespace {

/// The database's hold on its manager.
struct LayerStates {
    explicit LayerStates(PvDbDatabase& database) : manager(PvDbLayerStateManager::createObject())
    {
        manager->setDatabase(&database);
    }

    PvSmartPtr<PvDbLayerStateManager> manager;
};

} // namespace

PvDbLayerStateManager& pvDbLayerStateManager(PvDbDatabase& database)
{
    return *database.feature<LayerStates>().manager;
}
