#include "kernel/db/annotation/PvDbFcfObjectContextData.h"

#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeMatrix3d.h"

PV_DEFINE_CLASS(PvDbFcfObjectContextData, .name = u"AcDbFcfObjectContextData",
                .dxfName = u"ACDB_FCFOBJECTCONTEXTDATA_CLASS", .appName = kCoreAppName, .version = DwgVersion::R2007,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

void PvDbFcfObjectContextData::setLocation(const PvGePoint3d& location)
{
    checkWriteAccess();
    m_location = location;
}

void PvDbFcfObjectContextData::setDirection(const PvGeVector3d& direction)
{
    checkWriteAccess();
    m_direction = direction;
}

void PvDbFcfObjectContextData::transformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    m_location.transformBy(matrix);
    m_direction.transformBy(matrix);
}

void PvDbFcfObjectContextData::copyFrom(const PvRxObject& source)
{
    if (source.rxClass() == rxClass())
        return PvDbAnnotScaleObjectContextData::copyFrom(source);
    const auto* frame = pvCast<PvDbFcf>(&source);
    if (!frame)
        return;
    checkWriteAccess();
    m_location = frame->location();
    m_direction = frame->direction();
}

void PvDbFcfObjectContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readContextDwgFields(filer);
    m_location = filer.readPoint3d();
    m_direction = filer.readVector3d();
}

void PvDbFcfObjectContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeContextDwgFields(filer);
    filer.writePoint3d(m_location);
    filer.writeVector3d(m_direction);
}

void PvDbFcfObjectContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readDxfFields(filer);
    for (const int code : filer.groups()) {
        switch (code) {
        case 10: m_location = filer.readPoint3d(); break;
        case 11: m_direction = filer.readVector3d(); break;
        default: break;
        }
    }
}

void PvDbFcfObjectContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeDxfFields(filer);
    filer.writePoint3d(10, m_location);
    filer.writeVector3d(11, m_direction);
}
