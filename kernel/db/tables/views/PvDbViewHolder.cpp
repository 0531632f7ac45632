#include "kernel/db/tables/views/PvDbViewHolder.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/PvError.h"

PvDbObjectId pvDbAdoptSun(PvDbObject& owner, PvDbObject* sun)
{
    if (!owner.database())
        throw PvError(PvResult::NoDatabase);
    owner.checkWriteAccess();
    return owner.database()->addPvDbObject(sun, owner.objectId());
}
