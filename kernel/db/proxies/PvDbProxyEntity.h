/// The stand-in for an entity of a class that this system cannot read, which keeps the entity's common properties.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/proxies/PvDbProxyData.h"

class PvDbProxyEntity : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbProxyEntity, PvDbEntity);

public:
    const PvRxClass* originalClass() const override { return m_proxy.originalClass; }
    void setOriginalClass(const PvRxClass* rxClass) override { m_proxy.originalClass = rxClass; }
    const PvDbProxyData& proxyData() const { return checked(m_proxy); }

    void readDwgFields(PvDbDwgFiler& filer) override;

private:
    PvDbProxyData m_proxy;
};
