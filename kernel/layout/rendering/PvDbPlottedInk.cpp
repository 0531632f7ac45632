#include "kernel/layout/rendering/PvDbPlottedInk.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"

namespace {

/// From the world to the eye of the model's active tiled viewport, which shows the model, twisted and seen from its
/// direction; the identity without one.
PvGeMatrix3d modelEyeOf(const PvDbDatabase& drawing)
{
    const auto table = drawing.getViewportTableId().openObject<PvDbViewportTable>();
    const auto active = table ? table->getActiveViewportId().openObject<PvDbViewportTableRecord>() : nullptr;
    return active ? PvAbstractViewPE::of(*active).worldToEye(*active) : PvGeMatrix3d();
}

} // namespace

PvDbPlottedInk::PvDbPlottedInk(PvDbDatabase& drawing) : m_drawing(drawing), m_context(&drawing)
{
    m_context.setPlotGeneration(true);
    m_probe.setGiContext(&m_context);
}

bool PvDbPlottedInk::drawsAnything(const PvDbEntity& entity)
{
    if (pvCast<PvDbViewport>(&entity))
        return false;
    try {
        return m_probe.drawsAnything(entity);
    } catch (const PvError&) {
        return true;
    }
}

bool PvDbPlottedInk::blockDrawsAnything(PvDbObjectId blockId)
{
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    if (!block)
        return false;
    // What an image shows depends on how the view that shows it is turned: the model is seen through its active view,
    // a sheet from straight above.
    m_probe.setViewlessEye(blockId == m_drawing.getModelSpaceId() ? modelEyeOf(m_drawing) : PvGeMatrix3d());
    for (const PvSmartPtr<PvDbEntity>& entity : block->entities()) {
        if (drawsAnything(*entity))
            return true;
    }
    return false;
}

bool PvDbPlottedInk::layoutsDrawAnything()
{
    const auto layouts = m_drawing.getLayoutDictionaryId().openObject<PvDbDictionary>();
    if (!layouts)
        return false;
    for (const PvDbDictionary::Entry& entry : layouts->entries()) {
        if (const auto layout = entry.id.openObject<PvDbLayout>();
            layout && blockDrawsAnything(layout->getBlockTableRecordId()))
            return true;
    }
    return false;
}
