#include "kernel/db/tables/PvDbStandardsExemption.h"

#include "kernel/db/PvDbObject.h"
#include "kernel/db/values/PvResBuf.h"

void pvDbDropStandardsExemptionForSave(PvDbObject& record, const PvDbConversion& to)
{
    if (to.format == PvDbFileType::Dwg || to.version > DwgVersion::R14 || !record.xData(kStandardsExemptionApp))
        return;
    // The application's name alone, with no items after it, removes its data.
    record.setXData(PvResBuf::create(1001, kStandardsExemptionApp));
}
