#include "kernel/db/proxies/PvDbProxyEntity.h"

#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/proxies/PvDbProxyGraphics.h"

PV_DEFINE_CLASS(PvDbProxyEntity, .name = u"AcDbProxyEntity", .dxfName = u"ACAD_PROXY_ENTITY", .appName = kCoreAppName,
                .dwgType = 498, .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

/// Newer files keep the graphics among the common groups, older ones among the proxy's own.
void PvDbProxyEntity::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvBinaryData graphics(graphicsBuffer().begin(), graphicsBuffer().end());
    m_proxy.readDxf(filer, &graphics);
    setGraphicsBuffer(std::move(graphics));
    setState(State::Proxy);
}

/// R12 files have no place for a proxy.
void PvDbProxyEntity::writeDxfFields(PvDbDxfFiler& filer) const
{
    if (filer.version() <= DwgVersion::R12)
        return;
    PvDbEntity::writeDxfFields(filer);
    std::span<const std::uint8_t> graphics = graphicsBuffer();
    m_proxy.writeDxf(filer, &graphics);
}

bool PvDbProxyEntity::doWorldDraw(PvGiWorldDraw& draw) const
{
    return pvDbDrawRecordedGraphics(*this, draw);
}
