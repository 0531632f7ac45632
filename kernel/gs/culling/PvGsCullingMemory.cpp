#include "kernel/gs/culling/PvGsCullingMemory.h"

#include "kernel/gi/PvGiDrawable.h"

#include <exception>

PvGsCullingMemory::Part& PvGsCullingMemory::partOf(const PvDbStub* id)
{
    // The stubs of a few kilobytes share a part: those that one thread walks through, seldom those of another.
    constexpr unsigned kNeighbourBits = 12;
    return m_parts[(reinterpret_cast<std::uintptr_t>(id) >> kNeighbourBits) % kParts];
}

void PvGsCullingMemory::noteDrawn(const PvGiDrawable& drawable, bool isAlike)
{
    Part& part = partOf(drawable.id());
    const std::unique_lock lock = lockOf(part);
    Known& known = part.known[drawable.id()];
    known.isAlike = known.isAlike && isAlike;
}

namespace {

/// A drawable whose extents cannot be measured is never passed over: drawn, it reports its own failure, or shows.
std::optional<PvGeExtents3d> measuredExtents(const PvGiDrawable& drawable)
{
    try {
        std::optional<PvGeExtents3d> extents = drawable.getGeomExtents();
        return extents && extents->isValidExtents() ? extents : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<PvGeExtents3d> PvGsCullingMemory::cullingExtentsOf(const PvGiDrawable& drawable,
                                                                 PvGiAttributes attributes)
{
    Part& part = partOf(drawable.id());
    {
        const std::unique_lock lock = lockOf(part);
        const auto found = part.known.find(drawable.id());
        if (found == part.known.end() || !found->second.isAlike)
            return std::nullopt;
        if (found->second.isMeasured)
            return found->second.extents;
    }
    // Measured outside the lock, which other threads need meanwhile; two that measure at once find the same.
    const std::optional<PvGeExtents3d> extents = measuredExtents(drawable);
    const std::unique_lock lock = lockOf(part);
    Known& known = part.known[drawable.id()];
    known.isMeasured = true;
    known.extents = extents;
    known.attributes = attributes;
    return known.isAlike ? extents : std::nullopt;
}

std::optional<PvGsCullingMemory::Measured> PvGsCullingMemory::measuredOf(const PvDbStub* id)
{
    Part& part = partOf(id);
    const std::unique_lock lock = lockOf(part);
    const auto found = part.known.find(id);
    if (found == part.known.end() || !found->second.isAlike || !found->second.extents)
        return std::nullopt;
    return Measured{*found->second.extents, found->second.attributes};
}
