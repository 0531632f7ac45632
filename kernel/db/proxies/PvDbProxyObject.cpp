#include "kernel/db/proxies/PvDbProxyObject.h"

PV_DEFINE_CLASS(PvDbProxyObject, .name = u"AcDbProxyObject", .dxfName = u"ACAD_PROXY_OBJECT", .appName = kCoreAppName,
                .dwgType = 499, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbProxyObject::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_proxy.readRemainder(filer);
    setState(State::Proxy);
}
