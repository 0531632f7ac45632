#include "kernel/db/entities/curves/PvDbCircle.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiGeometry.h"

PV_DEFINE_CLASS(PvDbCircle, .name = u"AcDbCircle", .dxfName = u"CIRCLE", .appName = kCoreAppName, .dwgType = 18,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbCircle::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    readCircleGroups(filer);
}

PvDbCircle::Span PvDbCircle::span() const
{
    return {0.0, kPvTwoPi};
}

void PvDbCircle::drawAt(PvGiGeometry& geometry, const PvGePoint3d& center, const PvGeVector3d& normal) const
{
    geometry.circle(center, m_radius, normal);
}
