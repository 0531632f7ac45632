#include "kernel/db/tables/views/PvSnapAndGrid.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvMessage.h"

void PvSnapAndGrid::setDefaultIncrements(bool isMetric)
{
    const double increment = defaultIncrement(isMetric);
    snapIncrement = gridIncrement = {increment, increment};
}

bool PvSnapAndGrid::readDxfGroup(PvDbDxfFiler& filer, int code)
{
    switch (code) {
    case 13: snapBase = filer.readPoint2d(); return true;
    case 14: snapIncrement = filer.readVector2d(); return true;
    case 15: gridIncrement = filer.readVector2d(); return true;
    case 50: snapAngle = filer.readAngle(); return true;
    case 72: circleSides = filer.readInt16(); return true;
    default: return false;
    }
}

void PvSnapAndGrid::writeDxfSpacing(PvDbDxfFiler& filer) const
{
    filer.writePoint2d(13, snapBase);
    filer.writeVector2d(14, snapIncrement);
    filer.writeVector2d(15, gridIncrement);
}

void PvSnapAndGrid::auditSnapIncrement(PvDbAuditInfo& info, const PvDbObject& owner)
{
    const double standard = defaultIncrement(owner.database() && owner.database()->header().isMetric());
    const auto needsRepair = [&](double increment, PvMessage what) {
        return increment < kMinSnapIncrement &&
               info.report(&owner, pvFormatMessage(what, increment), pvMessageText(PvMessage::NotPositive),
                           pvFormatMessage(PvMessage::SetToReal, standard));
    };
    if (needsRepair(snapIncrement.x, PvMessage::SnapXIncrement))
        snapIncrement.x = snapIncrement.y >= kMinSnapIncrement ? snapIncrement.y : standard;
    if (needsRepair(snapIncrement.y, PvMessage::SnapYIncrement))
        snapIncrement.y = snapIncrement.x;
}
