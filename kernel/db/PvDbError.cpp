#include "kernel/db/PvDbError.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbObject.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvWarningHold.h"

#include <algorithm>
#include <iterator>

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

bool pvDbIsEntityDataRefused(PvResult code)
{
    static constexpr PvResult kFileFaults[] = {PvResult::UnexpectedEndOfFile, PvResult::CrcDoesNotMatch,
                                               PvResult::DwgFileNeedsRecovery};
    return std::ranges::find(kFileFaults, code) == std::end(kFileFaults);
}

void pvDbTellOfNumbersReadAsZero(PvDbDatabase& drawing)
{
    struct Told : PvWarnedOnce {};
    constexpr PvStringView kNumbersReadAsZero =
        u"Numbers in the file that are not finite or do not parse were read as 0";
    drawing.warning(kNumbersReadAsZero, {&drawing.feature<Told>(), PvString(kNumbersReadAsZero)});
}

PvString pvDbInvalidEntityWarning(PvStringView entityName, const PvError& error)
{
    return pvFormatMessage(PvMessage::ObjectHasInvalidData, entityName) + u": " + error.description();
}

bool pvDbLoadCanDoWithout(const PvRxClass& rxClass)
{
    if (rxClass.isDerivedFrom(PvDbEntity::classDescriptor()))
        return true;
    const PvRxClass* const kDispensableObjects[] = {
        PvDbXrecord::classDescriptor(),
        PvDbProxyObject::classDescriptor(),
        PvDbVisualStyle::classDescriptor(),
        PvDbMaterial::classDescriptor(),
    };
    const bool isUnknown = !rxClass.canCreate() || !rxClass.isDerivedFrom(PvDbObject::classDescriptor());
    return isUnknown || std::ranges::any_of(kDispensableObjects, [&](const PvRxClass* dispensable) {
               return rxClass.isDerivedFrom(dispensable);
           });
}
