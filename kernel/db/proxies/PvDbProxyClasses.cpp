#include "kernel/db/PvDbClasses.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyEntityData.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvDbProxyWrappers.h"

#include <algorithm>
#include <vector>

PvRxClassList pvDbProxyClasses()
{
    static const std::vector<const PvRxClass*> kClasses = [] {
        std::vector<const PvRxClass*> classes = {
            PvDbProxyEntity::classDescriptor(),
            PvDbProxyObject::classDescriptor(),
            PvDbProxyEntityData::classDescriptor(),
        };
        std::ranges::copy(pvDbProxyWrapperClasses(), std::back_inserter(classes));
        return classes;
    }();
    return kClasses;
}
