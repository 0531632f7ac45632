#include "kernel/db/annotation/PvDbMLeaderObjectContextData.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/entities/mleaders/PvMLeaderVersions.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"

PV_DEFINE_CLASS(PvDbMLeaderObjectContextData, .name = u"AcDbMLeaderObjectContextData",
                .dxfName = u"ACDB_MLEADEROBJECTCONTEXTDATA_CLASS", .appName = kCoreAppName,
                .version = DwgVersion::R2007,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

PvDbMLeaderAnnotContext& PvDbMLeaderObjectContextData::contextForWrite()
{
    checkWriteAccess();
    return m_context;
}

void PvDbMLeaderObjectContextData::copyFrom(const PvRxObject& source)
{
    if (source.rxClass() == rxClass())
        return PvDbAnnotScaleObjectContextData::copyFrom(source);
    const auto* leader = pvCast<PvDbMLeader>(&source);
    if (!leader)
        return;
    checkWriteAccess();
    m_context = leader->annotContext();
}

void PvDbMLeaderObjectContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readContextDwgFields(filer);
    m_context.readDwgFields(filer);
}

void PvDbMLeaderObjectContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeContextDwgFields(filer);
    m_context.writeDwgFields(filer);
}

void PvDbMLeaderObjectContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readDxfFields(filer);
    m_context.readDxfFields(filer, pvMLeaderFiles2010Fields(filer.version()));
}

void PvDbMLeaderObjectContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeDxfFields(filer);
    const PvDbDatabase* drawing = database() ? database() : filer.database();
    const PvDbHostAppServices* host = drawing ? drawing->appServices() : nullptr;
    constexpr std::int16_t kSavesForFidelity = 0;
    const bool savesForFidelity = host && host->getSAVEFIDELITY() == kSavesForFidelity;
    m_context.writeDxfFields(filer, pvMLeaderFiles2010Fields(filer.version()) || savesForFidelity);
}
