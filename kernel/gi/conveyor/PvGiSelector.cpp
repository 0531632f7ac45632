#include "kernel/gi/conveyor/PvGiSelector.h"

#include "kernel/gi/conveyor/PvGiConveyorContext.h"

PV_DEFINE_CLASS(PvGiSelector);

void PvGiSelector::take()
{
    const PvGiPathNode* drawable = drawContext() ? drawContext()->currentPath() : nullptr;
    if (!drawable || (drawable->selectMarks() & PvGiSelectMark::kDecided))
        return;
    drawable->addSelectMarks(PvGiSelectMark::kDecided);
    if (m_callback)
        m_callback->selected(*drawable);
}

void PvGiSelector::polylineProc(std::span<const PvGePoint3d>, const PvGeVector3d*, const PvGeVector3d*, PvGiMarker)
{
    take();
}

void PvGiSelector::polygonProc(std::span<const PvGePoint3d>, const PvGeVector3d*, const PvGeVector3d*)
{
    take();
}
