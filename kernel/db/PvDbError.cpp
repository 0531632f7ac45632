#include "kernel/db/PvDbError.h"

#include "kernel/db/PvDbObject.h"
#include "kernel/runtime/PvMessage.h"

PvError_WithId::PvError_WithId(PvResult code, PvDbObjectId id, PvStringView className)
    : PvError(code, pvFormat(u"%s %s: %s", pvMessageText(code), className.empty() ? u"object" : className,
                             pvDbObjectIdName(id))),
      m_id(id)
{}

PvString pvDbHandleName(PvDbHandle handle)
{
    return pvFormat(u"(%s)", handle.toString());
}

PvString pvDbObjectIdName(PvDbObjectId id)
{
    return pvDbHandleName(id.getHandle());
}

PvString pvDbObjectName(const PvDbObject* object)
{
    if (!object)
        return u"Null";
    return PvString(object->rxClass()->name()) + pvDbObjectIdName(object->id());
}

bool pvDbIsUnbuildableGeometry(PvResult code)
{
    return code == PvResult::DegenerateGeometry || code == PvResult::NonCoplanarGeometry;
}

PvString pvDbUnbuildableEntityWarning(const PvDbObject* entity, const PvError& error)
{
    return pvFormatMessage(PvMessage::ObjectHasInvalidData, pvDbObjectName(entity)) + u": " + error.description();
}
