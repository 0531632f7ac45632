#include "kernel/db/proxies/PvDbProxyObject.h"

PV_DEFINE_CLASS(PvDbProxyObject, .name = u"AcDbProxyObject", .dxfName = u"ACAD_PROXY_OBJECT", .appName = kCoreAppName,
                .dwgType = 499, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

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

PvDbMergeStyle PvDbProxyObject::mergeStyle() const
{
    if (allows(PvProxyFlag::kLineweightChange))
        return PvDbMergeStyle::Replace;
    if (allows(PvProxyFlag::kPlotStyleChange))
        return PvDbMergeStyle::MangleName;
    return PvDbMergeStyle::Ignore;
}

PvDbObjectPtr PvDbProxyObject::doDeepClone(PvDbIdMapping& mapping, PvDbObject* owner) const
{
    if (!allows(PvProxyFlag::kCloning))
        throw PvError(PvResult::NotAllowedForThisProxy);
    return PvDbObject::doDeepClone(mapping, owner);
}
