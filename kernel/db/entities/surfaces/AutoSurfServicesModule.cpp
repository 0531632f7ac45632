#include "kernel/db/entities/surfaces/AutoSurfServicesModule.h"

#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/surfaces/PvAsSurfBody.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

PvRxClassList pvAutoSurfServicesClasses()
{
    static constexpr const PvRxClass* kClasses[] = {PvAsSurfBody::classDescriptor()};
    return kClasses;
}

void AutoSurfServicesModule::initApp()
{
    if (!pvClassDictionary().has(PvDbBody::classDescriptor()->name()))
        throw PvError(PvResult::NotInitializedYet);
    pvClassDictionary().add(pvAutoSurfServicesClasses());
    // The database's module, which registers the body class, stays while this one is loaded.
    m_databaseModule = pvDynamicLinker().findModule(kDatabaseModule);
}

void AutoSurfServicesModule::uninitApp()
{
    m_databaseModule = nullptr;
    pvClassDictionary().remove(pvAutoSurfServicesClasses());
}
