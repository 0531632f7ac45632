#include "kernel/db/reactors/PvDbObjectOverrule.h"

#include "kernel/db/PvDbObject.h"

PvResult PvDbObjectOverrule::open(PvDbObject& object, PvDbOpenMode mode)
{
    auto* overrule = next<PvDbObjectOverrule>(object);
    return overrule ? overrule->open(object, mode) : object.doOpen(mode);
}

void PvDbObjectOverrule::close(PvDbObject& object)
{
    auto* overrule = next<PvDbObjectOverrule>(object);
    return overrule ? overrule->close(object) : object.doClose();
}

PvResult PvDbObjectOverrule::erase(PvDbObject& object, bool erasing)
{
    auto* overrule = next<PvDbObjectOverrule>(object);
    return overrule ? overrule->erase(object, erasing) : object.doErase(erasing);
}

PvDbObjectPtr PvDbObjectOverrule::deepClone(const PvDbObject& object, PvDbIdMapping& mapping, PvDbObject* owner)
{
    auto* overrule = next<PvDbObjectOverrule>(object);
    return overrule ? overrule->deepClone(object, mapping, owner) : object.doDeepClone(mapping, owner);
}

PvDbObjectPtr PvDbObjectOverrule::wblockClone(const PvDbObject& object, PvDbIdMapping& mapping, PvDbObject* owner)
{
    auto* overrule = next<PvDbObjectOverrule>(object);
    return overrule ? overrule->wblockClone(object, mapping, owner) : object.doWblockClone(mapping, owner);
}

PvResult PvDbPropertiesOverrule::propertiesQuery(const PvDbObject& object, void* argument)
{
    auto* overrule = next<PvDbPropertiesOverrule>(object);
    return overrule ? overrule->propertiesQuery(object, argument) : object.doPropertiesQuery(argument);
}
