/// The stand-in for an entity of a class that this system cannot read, which keeps the entity's common properties.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/proxies/PvDbProxyData.h"

/// It draws the graphics that the entity's application recorded with it.
class PvDbProxyEntity : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbProxyEntity, PvDbEntity);

public:
    /// The proxy's own class while the file has named none.
    const PvRxClass* originalClass() const override { return m_proxy.originalClass ? m_proxy.originalClass : rxClass(); }
    void setOriginalClass(const PvRxClass* rxClass) override { m_proxy.originalClass = rxClass; }
    const PvDbProxyData& proxyData() const { return checked(m_proxy); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;

private:
    PvDbProxyData m_proxy;
};
