#include "kernel/layout/rendering/PvViewSun.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbCamera.h"
#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"

namespace {

/// Opened for write for the change, and back to read after it when it was open for read. Closing runs what the object
/// does on close (a view record fits its view again), which may fail on what a damaged file holds: the sun is set all
/// the same, so that failure is the drawing's warning, as when the last pointer to an object closes it.
class WriteScope
{
public:
    explicit WriteScope(PvDbObject& object) : m_object(object), m_wasReadOnly(!object.isWriteEnabled())
    {
        if (!m_wasReadOnly)
            return;
        if (const PvResult result = object.upgradeToWrite(); result != PvResult::Ok)
            throw PvError(result);
    }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    ~WriteScope()
    {
        if (m_wasReadOnly)
            m_object.downgradeToReadOrWarn();
    }

private:
    PvDbObject& m_object;
    bool m_wasReadOnly;
};

/// The layout of the paper space block that the drawing shows.
bool isOverallViewportOfActiveSheet(const PvDbViewport& viewport, const PvDbDatabase& drawing)
{
    const auto sheet = drawing.getPaperSpaceId().openObject<PvDbBlockTableRecord>();
    const auto layout = sheet ? sheet->getLayoutId().openObject<PvDbLayout>() : nullptr;
    return layout && layout->overallVportId() == viewport.objectId();
}

/// A copy of the sun of the model's "*Active" record, or a new one when it has none.
PvSmartPtr<PvDbSun> modelSunCopy(const PvDbDatabase& drawing)
{
    auto sun = pvCreate<PvDbSun>();
    const auto tiled = drawing.getViewportTableId().openObject<PvDbViewportTable>();
    const auto active = tiled ? tiled->getActiveViewportId().openObject<PvDbViewportTableRecord>() : nullptr;
    if (const auto modelSun = active ? active->sunId().openObject<PvDbSun>() : nullptr)
        sun->copyFrom(*modelSun);
    return sun;
}

} // namespace

void pvEnsureViewportSun(PvDbObject* object)
{
    const PvDbDatabase* drawing = object ? object->database() : nullptr;
    if (!drawing || drawing->isUndoing() || drawing->isDatabaseConverting())
        return;
    if (auto* record = pvCast<PvDbAbstractViewTableRecord>(object)) {
        if (!record->sunId().isNull())
            return;
        const WriteScope write(*record);
        record->setSun(pvCreate<PvDbSun>().get());
    } else if (auto* viewport = pvCast<PvDbViewport>(object)) {
        if (!viewport->sunId().isNull())
            return;
        const PvSmartPtr<PvDbSun> sun =
            isOverallViewportOfActiveSheet(*viewport, *drawing) ? pvCreate<PvDbSun>() : modelSunCopy(*drawing);
        const WriteScope write(*viewport);
        viewport->setSun(sun.get());
    }
}

void pvEnsureActiveViewportSun(const PvDbLayout& layout)
{
    if (const PvDbObjectPtr active = layout.activeViewportId().openObject())
        pvEnsureViewportSun(active.get());
    if (PvDbDatabase* drawing = layout.database())
        pvUpdateViewCameras(*drawing);
}
