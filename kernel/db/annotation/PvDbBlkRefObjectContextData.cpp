#include "kernel/db/annotation/PvDbBlkRefObjectContextData.h"

#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"

PV_DEFINE_CLASS(PvDbBlkRefObjectContextData, .name = u"AcDbBlkRefObjectContextData",
                .dxfName = u"ACDB_BLKREFOBJECTCONTEXTDATA_CLASS", .appName = kCoreAppName, .version = DwgVersion::R2007,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

void PvDbBlkRefObjectContextData::setPosition(const PvGePoint3d& position)
{
    checkWriteAccess();
    m_position = position;
}

void PvDbBlkRefObjectContextData::setRotation(double rotation)
{
    checkWriteAccess();
    m_rotation = rotation;
}

void PvDbBlkRefObjectContextData::setScaleFactors(const PvGeScale3d& scale)
{
    checkWriteAccess();
    m_scale = scale;
}

void PvDbBlkRefObjectContextData::copyFrom(const PvRxObject& source)
{
    if (source.rxClass() == rxClass())
        return PvDbAnnotScaleObjectContextData::copyFrom(source);
    const auto* reference = pvCast<PvDbBlockReference>(&source);
    if (!reference)
        return;
    checkWriteAccess();
    m_position = reference->positionInOcs();
    m_rotation = reference->rotation();
    m_scale = reference->scaleFactors();
}

void PvDbBlkRefObjectContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readContextDwgFields(filer);
    m_rotation = filer.readDouble();
    m_position = filer.readPoint3d();
    m_scale.sx = filer.readDouble();
    m_scale.sy = filer.readDouble();
    m_scale.sz = filer.readDouble();
}

void PvDbBlkRefObjectContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeContextDwgFields(filer);
    filer.writeDouble(m_rotation);
    filer.writePoint3d(m_position);
    filer.writeDouble(m_scale.sx);
    filer.writeDouble(m_scale.sy);
    filer.writeDouble(m_scale.sz);
}

/// The rotation is a plain real in radians, not an angle group in degrees.
void PvDbBlkRefObjectContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readDxfFields(filer);
    for (const int code : filer.groups()) {
        switch (code) {
        case 50: m_rotation = filer.readPlainDouble(); break;
        case 10: m_position = filer.readPoint3d(); break;
        case 41: m_scale.sx = filer.readDouble(); break;
        case 42: m_scale.sy = filer.readDouble(); break;
        case 43: m_scale.sz = filer.readDouble(); break;
        default: break;
        }
    }
}

void PvDbBlkRefObjectContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeDxfFields(filer);
    filer.writePlainDouble(50, m_rotation);
    filer.writePoint3d(10, m_position);
    filer.writeDouble(41, m_scale.sx);
    filer.writeDouble(42, m_scale.sy);
    filer.writeDouble(43, m_scale.sz);
}
