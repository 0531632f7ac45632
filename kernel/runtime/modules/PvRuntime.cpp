#include "kernel/runtime/modules/PvRuntime.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/modules/PvRxOverrule.h"

namespace {

constexpr const PvRxClass* kRuntimeClasses[] = {
    PvRxObject::classDescriptor(),   PvRxDictionary::classDescriptor(), PvRxModule::classDescriptor(),
    PvRxOverrule::classDescriptor(), PvRxVariant::classDescriptor(),    PvStreamBuf::classDescriptor(),
};

int g_initializations = 0;
PvRxSystemServices* g_hostServices = nullptr;

} // namespace

void pvRuntimeInitialize(PvRxSystemServices& services)
{
    if (g_initializations == 0) {
        pvClassDictionary().add(kRuntimeClasses);
        g_hostServices = &services;
    }
    ++g_initializations;
}

void pvRuntimeUninitialize()
{
    if (g_initializations == 0)
        throw PvError(PvResult::NotInitializedYet);

    if (g_initializations == 1) {
        if (!pvDynamicLinker().unloadUnreferenced())
            throw PvError(u"Can't unload locked modules\n");
        pvServiceDictionary().clear();
        pvSystemRegistry().clear();
        pvClassDictionary().remove(kRuntimeClasses);
        pvThreadsCounter().releaseThreadAttributes();
        g_hostServices = nullptr;
    }
    --g_initializations;
}

PvRxDictionary& pvSystemRegistry()
{
    static PvRxDictionary registry;
    return registry;
}

PvRxDictionary& pvServiceDictionary()
{
    static PvRxDictionary services;
    return services;
}

PvRxSystemServices& pvSystemServices()
{
    static PvRxSystemServices plainServices;
    return g_hostServices ? *g_hostServices : plainServices;
}
