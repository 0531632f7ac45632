/// The stand-in for an object of a class that this system cannot read.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/proxies/PvDbProxyData.h"

class PvDbProxyObject : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbProxyObject, PvDbObject);

public:
    /// The proxy's own class while the file has named none.
    const PvRxClass* originalClass() const override { return m_proxy.originalClass ? m_proxy.originalClass : rxClass(); }
    void setOriginalClass(const PvRxClass* rxClass) override { m_proxy.originalClass = rxClass; }
    const PvDbProxyData& proxyData() const { return checked(m_proxy); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvDbProxyData m_proxy;
};
