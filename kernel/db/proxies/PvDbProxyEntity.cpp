#include "kernel/db/proxies/PvDbProxyEntity.h"

PV_DEFINE_CLASS(PvDbProxyEntity, .name = u"AcDbProxyEntity", .dxfName = u"ACAD_PROXY_ENTITY", .appName = kCoreAppName,
                .dwgType = 498, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbProxyEntity::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_proxy.readRemainder(filer);
    setState(State::Proxy);
}
