#include "tests/app/convert/FirstSheet.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"

#include <stdexcept>

PvSmartPtr<PvDbBlockTableRecord> openFirstSheet(PvDbDatabase& drawing)
{
    const PvDbObjectId layoutId = pvDbFindLayoutNamed(drawing, u"Layout1");
    if (layoutId.isNull())
        throw std::runtime_error("the drawing has no Layout1");
    pvDbSetCurrentLayout(drawing, layoutId);
    return layoutId.safeOpenObject<PvDbLayout>()->getBlockTableRecordId().safeOpenObject<PvDbBlockTableRecord>(
        PvDbOpenMode::Write);
}
