/// Overrules by which a host takes over the life cycle, or the property queries, of a class of objects.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/modules/PvRxOverrule.h"

class PvDbIdMapping;

/// Each operation here passes the call on: to the next overrule, and in the end to the object's own.
class PvDbObjectOverrule : public PvRxOverrule
{
    PV_DECLARE_CLASS(PvDbObjectOverrule, PvRxOverrule);

public:
    virtual PvResult open(PvDbObject& object, PvDbOpenMode mode);
    virtual void close(PvDbObject& object);
    virtual PvResult erase(PvDbObject& object, bool erasing);
    virtual PvDbObjectPtr deepClone(const PvDbObject& object, PvDbIdMapping& mapping, PvDbObject* owner);
    virtual PvDbObjectPtr wblockClone(const PvDbObject& object, PvDbIdMapping& mapping, PvDbObject* owner);
};

class PvDbPropertiesOverrule : public PvRxOverrule
{
    PV_DECLARE_CLASS(PvDbPropertiesOverrule, PvRxOverrule);

public:
    virtual PvResult propertiesQuery(const PvDbObject& object, void* argument);
};
