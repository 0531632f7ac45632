#include "kernel/db/PvDbClasses.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyEntityData.h"
#include "kernel/db/proxies/PvDbProxyObject.h"

PvRxClassList pvDbProxyClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbProxyEntity::classDescriptor(),
        PvDbProxyObject::classDescriptor(),
        PvDbProxyEntityData::classDescriptor(),
    };
    return kClasses;
}
