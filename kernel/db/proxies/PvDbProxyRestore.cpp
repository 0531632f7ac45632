#include "kernel/db/proxies/PvDbProxyRestore.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/proxies/PvDbProxyData.h"
#include "kernel/db/proxies/PvDwgProxyFiler.h"
#include "kernel/db/values/PvDbXData.h"
#include "kernel/runtime/PvMessage.h"

namespace {

/// Versions from here on are newer than any this system reads.
constexpr int kFirstUnknownVersion = 32;

DwgVersion versionOf(const PvDbProxyData& data)
{
    return static_cast<DwgVersion>(data.dataFormat & 0xFFFF);
}

/// The class of this system that the proxy stands for, if it can make objects of it.
const PvRxClass* restorableClass(const PvDbObject& proxy, const PvDbProxyData& data)
{
    const int version = data.dataFormat & 0xFFFF;
    if (!data.originalClass || data.dataIsDxf || version == 0 || version >= kFirstUnknownVersion)
        return nullptr;
    const PvRxClass* real = pvDbClassByName(data.originalClass->name());
    if (!real || !real->canCreate() || !real->isDerivedFrom(PvDbObject::classDescriptor()))
        return nullptr;
    // Entities keep their graphics as a proxy: only objects are restored.
    if (real->isDerivedFrom(PvDbEntity::classDescriptor()) || proxy.isKindOf<PvDbEntity>())
        return nullptr;
    return real;
}

/// Reads the object's fields: those of every object as the proxy writes them, then the kept ones.
PvDbObjectPtr readRealObject(const PvRxClass& real, PvDbObject& proxy, const PvDbProxyData& data)
{
    auto object = pvCast<PvDbObject>(real.create());
    if (!object || object->rxClass() != &real)
        return nullptr;
    PvDwgProxyFiler filer(proxy.database(), versionOf(data), data.dataFormat >> 16);
    PvBinaryData common;
    filer.startWriting(common);
    proxy.writeDwgFields(filer);
    filer.startReading({data.data, data.dataBits}, {data.text, data.textBits}, data.references);
    object->setDatabase(proxy.database());
    // A file gives an object its extended data before its fields, whose layout may depend on it.
    if (const PvDbXData* xData = proxy.findXData())
        object->xDataStorage() = *xData;
    object->readDwgFields(filer);
    filer.reportHeldRepairs();
    return object;
}

bool isRemovedWhenUnreadable(const PvRxClass& real)
{
    return real.dwgType() != 0 || &real == PvDbScale::classDescriptor();
}

} // namespace

PvResult pvDbRestoreFromProxy(PvDbObject& proxy, const PvDbProxyData& data, PvDbObjectPtr* restored)
{
    const PvRxClass* real = restorableClass(proxy, data);
    if (!real || !proxy.isDBRO())
        return PvResult::Ok;
    PvDbObjectPtr object;
    try {
        object = readRealObject(*real, proxy, data);
    } catch (const PvError&) {
        object = nullptr;
        proxy.database()->warning(pvFormatMessage(PvMessage::CantRestoreFromProxy, PvString(real->name())));
        if (!isRemovedWhenUnreadable(*real))
            return PvResult::Ok;
        proxy.objectId().stub()->set(PvDbStub::Flag::Erased);
        return PvResult::ObjectToBeDeleted;
    }
    if (!object)
        return PvResult::Ok;
    proxy.transferIdentityTo(*object);
    if (restored)
        *restored = object;
    return PvResult::Ok;
}
