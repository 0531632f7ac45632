#include "kernel/gi/conveyor/PvGiExtCalc.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRecursionGuard.h"

PvGiExtCalc::PvGiExtCalc()
{
    m_accumulator.setDrawContext(this);
    m_accumulator.addSourceNode(modelToView());
}

void PvGiExtCalc::draw(const PvGiDrawable& drawable)
{
    const PvRecursionGuard depth("measure");
    if (!depth)
        throw PvError(PvResult::EntityReferencesItself);

    m_extentsReported = false;
    drawable.setAttributes(this);
    drawable.worldDraw(*this);
    m_extentsReported = false;
}

/// All eight corners are drawn: the diagonal alone would not span the box once it is turned.
void PvGiExtCalc::setExtents(const PvGeExtents3d& extents)
{
    // An empty box declares nothing, so it must not hide the geometry that the drawable goes on to draw.
    if (!extents.isValidExtents())
        return;
    const PvGePoint3d& low = extents.minPoint();
    const PvGePoint3d& high = extents.maxPoint();
    const PvGePoint3d corners[] = {low,
                                   {high.x, low.y, low.z},
                                   {high.x, high.y, low.z},
                                   {low.x, high.y, low.z},
                                   {low.x, high.y, high.z},
                                   {low.x, low.y, high.z},
                                   {high.x, low.y, high.z},
                                   high,
                                   low};
    polyline(corners);
    m_extentsReported = true;
}
