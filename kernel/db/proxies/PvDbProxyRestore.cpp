#include "kernel/db/proxies/PvDbProxyRestore.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyEntityData.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvDwgProxyFiler.h"
#include "kernel/db/proxies/PvProxyDxfFiler.h"
#include "kernel/db/values/PvDbXData.h"
#include "kernel/runtime/PvMessage.h"

namespace {

/// Versions from here on are newer than any this system reads.
constexpr int kFirstUnknownVersion = 32;

DwgVersion versionOf(const PvDbProxyData& data)
{
    return static_cast<DwgVersion>(data.dataFormat & 0xFFFF);
}

bool isEntityClass(const PvRxClass& rxClass)
{
    return rxClass.isDerivedFrom(PvDbEntity::classDescriptor());
}

/// The class of this system that the proxy stands for, if it can make objects of it: an entity for an entity, an
/// object for an object, and no proxy for a proxy.
const PvRxClass* restorableClass(const PvDbObject& proxy, const PvDbProxyData& data)
{
    const int version = data.dataFormat & 0xFFFF;
    if (!data.originalClass || version == 0 || version >= kFirstUnknownVersion)
        return nullptr;
    const PvRxClass* real = pvDbClassByName(data.originalClass->name());
    if (!real || !real->canCreate() || !real->isDerivedFrom(PvDbObject::classDescriptor()) ||
        real->isDerivedFrom(PvDbProxyEntity::classDescriptor()) ||
        real->isDerivedFrom(PvDbProxyObject::classDescriptor()))
        return nullptr;
    if (isEntityClass(*real) != proxy.isKindOf<PvDbEntity>())
        return nullptr;
    return real;
}

PvDbObjectPtr createObject(const PvRxClass& real, PvDbObject& proxy)
{
    auto object = pvCast<PvDbObject>(real.create());
    if (!object || object->rxClass() != &real)
        throw PvError_NotThatKindOfClass(&real, PvDbObject::classDescriptor());
    object->setDatabase(proxy.database());
    // A file gives an object its extended data before its fields, whose layout may depend on it.
    if (const PvDbXData* xData = proxy.findXData())
        object->xDataStorage() = *xData;
    return object;
}

/// Reads the object's fields: those of every object or entity as the proxy writes them, then the kept ones.
PvDbObjectPtr readFromDwgData(const PvRxClass& real, PvDbObject& proxy, const PvDbProxyData& data)
{
    PvDbObjectPtr object = createObject(real, proxy);
    PvDwgProxyFiler filer(proxy.database(), versionOf(data), data.dataFormat >> 16);
    PvBinaryData common;
    filer.startWriting(common);
    proxy.writeDwgFields(filer);
    filer.startReading({data.data, data.dataBits}, {data.text, data.textBits}, data.references);
    object->readDwgFields(filer);
    filer.reportHeldRepairs();
    return object;
}

/// The fields of every object or entity, as the proxy has them from its own record.
void copyCommonFields(const PvDbObject& proxy, PvDbObject& object)
{
    PvDbDwgCopyFiler copy(proxy.database());
    if (const auto* entity = pvCast<PvDbProxyEntity>(&proxy))
        entity->writeCommonFields(copy);
    else if (const auto* object = pvCast<PvDbProxyObject>(&proxy))
        object->writeCommonFields(copy);
    copy.seek(0);
    if (auto* entity = pvCast<PvDbEntity>(&object))
        entity->PvDbEntity::readDwgFields(copy);
    else
        object.PvDbObject::readDwgFields(copy);
}

/// Reads the object's own groups from the kept ones, and any extended data after them beside the proxy's. An entity
/// starts its common properties afresh when it reads its groups, so those of the proxy are given to it afterwards.
PvDbObjectPtr readFromDxfData(const PvRxClass& real, PvDbObject& proxy, const PvDbProxyData& data)
{
    PvDbObjectPtr object = createObject(real, proxy);
    PvProxy2OrigDxfFiler filer(proxy.database());
    filer.startReading(data);
    filer.setCurrentObject(proxy.objectId());
    object->readDxfFields(filer);
    if (filer.atExtendedData()) {
        PvDbXData kept;
        kept.dxfIn(filer, proxy.objectId());
        object->xDataStorage().set(kept.get({}, proxy.objectId()), proxy.objectId());
    }
    copyCommonFields(proxy, *object);
    return object;
}

bool isRemovedWhenUnreadable(const PvRxClass& real)
{
    return real.dwgType() != 0 || &real == PvDbScale::classDescriptor() || &real == PvDbMaterial::classDescriptor();
}

void reportFailure(PvDbObject& proxy, const PvRxClass& real, bool isRemoved, PvDbAuditInfo* audit)
{
    const PvString message = pvFormatMessage(PvMessage::CantRestoreFromProxy, PvString(real.name()));
    if (!audit) {
        proxy.database()->warning(message);
        return;
    }
    audit->report(&proxy, message, pvMessageText(PvMessage::Invalid),
                  pvMessageText(isRemoved ? PvMessage::Removed : PvMessage::Skip));
}

} // namespace

PvResult pvDbRestoreFromProxy(PvDbObject& proxy, const PvDbProxyData& data, PvDbAuditInfo* audit,
                              PvDbObjectPtr* restored)
{
    const PvRxClass* real = restorableClass(proxy, data);
    if (!real || !proxy.isDBRO())
        return PvResult::Ok;
    PvDbObjectPtr object;
    try {
        object = data.dataIsDxf ? readFromDxfData(*real, proxy, data) : readFromDwgData(*real, proxy, data);
        // The new object has the proxy's extended data already, and perhaps more of its own.
        proxy.transferIdentityTo(*object, false);
        if (auto* entity = pvCast<PvDbEntity>(object.get()))
            pvDbApplyProxyEntityData(*entity);
    } catch (const PvError&) {
        // The identity may have gone over before the failure, even within the transfer itself.
        if (object && object->isDBRO())
            object->transferIdentityTo(proxy, false);
        object = nullptr;
        const bool isRemoved = isRemovedWhenUnreadable(*real);
        reportFailure(proxy, *real, isRemoved, audit);
        if (!isRemoved)
            return PvResult::Ok;
        proxy.objectId().stub()->set(PvDbStub::Flag::Erased);
        return PvResult::ObjectToBeDeleted;
    }
    if (restored)
        *restored = object;
    return PvResult::Ok;
}
