#include "kernel/db/proxies/PvDbProxyObject.h"

PV_DEFINE_CLASS(PvDbProxyObject, .name = u"AcDbProxyObject", .dxfName = u"ACAD_PROXY_OBJECT", .appName = kCoreAppName,
                .dwgType = 499, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbProxyObject::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    if (filer.isFileFiler())
        m_proxy.readRemainder(filer);
    else
        m_proxy.readForCopy(filer);
    setState(State::Proxy);
}

/// Files get only the common fields: this system writes no drawing files of its own.
void PvDbProxyObject::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    if (!filer.isFileFiler())
        m_proxy.writeForCopy(filer);
}

void PvDbProxyObject::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    m_proxy.readDxf(filer, nullptr);
    setState(State::Proxy);
}

void PvDbProxyObject::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    m_proxy.writeDxf(filer, nullptr);
}
