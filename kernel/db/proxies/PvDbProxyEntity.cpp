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

PvDbObjectPtr PvDbProxyEntity::doDeepClone(PvDbIdMapping& mapping, PvDbObject* owner) const
{
    return allows(PvProxyFlag::kCloning) ? PvDbEntity::doDeepClone(mapping, owner) : nullptr;
}

PvResult PvDbProxyEntity::setColor(const PvCmColor& color, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kColorChange, [&] { return PvDbEntity::setColor(color, doSubents); });
}

PvResult PvDbProxyEntity::setColorIndex(int index, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kColorChange, [&] { return PvDbEntity::setColorIndex(index, doSubents); });
}

PvResult PvDbProxyEntity::setColorId(PvDbObjectId id, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kColorChange, [&] { return PvDbEntity::setColorId(id, doSubents); });
}

PvResult PvDbProxyEntity::setLayer(PvDbObjectId id, bool doSubents, bool allowHiddenLayer)
{
    return ifAllowed(PvProxyFlag::kLayerChange, [&] { return PvDbEntity::setLayer(id, doSubents, allowHiddenLayer); });
}

PvResult PvDbProxyEntity::setLinetype(PvDbObjectId id, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kLinetypeChange, [&] { return PvDbEntity::setLinetype(id, doSubents); });
}

PvResult PvDbProxyEntity::setLinetypeScale(double scale, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kLinetypeScaleChange, [&] { return PvDbEntity::setLinetypeScale(scale, doSubents); });
}

PvResult PvDbProxyEntity::setLineWeight(PvLineWeight weight, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kLineweightChange, [&] { return PvDbEntity::setLineWeight(weight, doSubents); });
}

PvResult PvDbProxyEntity::setVisibility(PvDbVisibility visibility, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kVisibilityChange, [&] { return PvDbEntity::setVisibility(visibility, doSubents); });
}

PvResult PvDbProxyEntity::setPlotStyleName(PvGiPlotStyleNameType type, PvDbObjectId id, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kPlotStyleChange, [&] { return PvDbEntity::setPlotStyleName(type, id, doSubents); });
}

PvResult PvDbProxyEntity::setMaterial(PvDbObjectId id, bool doSubents)
{
    return ifAllowed(PvProxyFlag::kMaterialChange, [&] { return PvDbEntity::setMaterial(id, doSubents); });
}
