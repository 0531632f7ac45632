#include "kernel/db/proxies/PvProxyClass.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/runtime/PvError.h"

PvProxyClass::PvProxyClass(Record record)
    : PvProxyClassTexts{std::move(record.name), std::move(record.dxfName), std::move(record.appName)},
      PvRxClass({.name = PvProxyClassTexts::name,
                 .dxfName = PvProxyClassTexts::dxfName,
                 .appName = PvProxyClassTexts::appName,
                 .version = record.version,
                 .maintenanceVersion = record.maintenanceVersion,
                 .proxyFlags = record.proxyFlags,
                 .isAbstract = true},
                record.isEntity ? PvDbEntity::classDescriptor() : PvDbObject::classDescriptor()),
      m_wasProxy(record.wasProxy)
{}

bool PvProxyClass::isEntityClass() const
{
    return isDerivedFrom(PvDbEntity::classDescriptor());
}

PvDbObjectPtr PvProxyClass::newObject() const
{
    if (const PvRxClass* real = pvDbClassByName(PvRxClass::name()); real && real->canCreate()) {
        if (PvDbObjectPtr object = pvCast<PvDbObject>(real->create()))
            return object;
        throw PvError(PvResult::NotThatKindOfClass);
    }
    PvDbObjectPtr proxy;
    if (isEntityClass())
        proxy = pvCreate<PvDbProxyEntity>();
    else
        proxy = pvCreate<PvDbProxyObject>();
    proxy->setOriginalClass(this);
    return proxy;
}
