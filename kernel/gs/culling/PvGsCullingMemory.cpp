#include "kernel/gs/culling/PvGsCullingMemory.h"

#include "kernel/gi/PvGiDrawable.h"

void PvGsCullingMemory::noteDrawn(const PvGiDrawable& drawable, bool isAlike)
{
    const std::lock_guard lock(m_lock);
    Known& known = m_known[drawable.id()];
    known.isAlike = known.isAlike && isAlike;
}

std::optional<PvGeExtents3d> PvGsCullingMemory::cullingExtentsOf(const PvGiDrawable& drawable)
{
    {
        const std::lock_guard lock(m_lock);
        const auto found = m_known.find(drawable.id());
        if (found == m_known.end() || !found->second.isAlike)
            return std::nullopt;
        if (found->second.isMeasured)
            return found->second.extents;
    }
    // Measured outside the lock, which other threads need meanwhile; two that measure at once find the same.
    std::optional<PvGeExtents3d> extents = drawable.getGeomExtents();
    if (extents && !extents->isValidExtents())
        extents.reset();
    const std::lock_guard lock(m_lock);
    Known& known = m_known[drawable.id()];
    known.isMeasured = true;
    known.extents = extents;
    return known.isAlike ? extents : std::nullopt;
}
