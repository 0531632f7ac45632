/// What the views of one device update learn of the drawables that they may pass over: where each lies, and whether
/// it draws alike in every viewport.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiFlags.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

class PvDbStub;
class PvGiDrawable;

class PvGsCullingMemory
{
public:
    /// One that several threads ask at once (`isShared`) locks the part that holds a drawable for each question, in
    /// parts by drawable so that the threads seldom wait for one another; one that a single thread asks locks nothing.
    explicit PvGsCullingMemory(bool isShared) : m_isShared(isShared) {}

    /// That a view drew the drawable, and whether it drew it alike in every viewport: all of it in its world draw,
    /// and nothing nested in it asked for a viewport draw. One that drew otherwise once never counts as alike.
    void noteDrawn(const PvGiDrawable& drawable, bool isAlike);
    /// The extents in the drawable's own space by which a view may pass over it: none until a view drew it, when it
    /// drew otherwise than alike, or when it has no extents; measured the first time they are asked for, when the
    /// attributes that the drawable set are kept with them.
    std::optional<PvGeExtents3d> cullingExtentsOf(const PvGiDrawable& drawable, PvGiAttributes attributes);

    /// What a view may pass over a drawable by before it opens it.
    struct Measured {
        PvGeExtents3d extents;
        PvGiAttributes attributes;
    };
    /// The culling extents of the drawable and its attributes, once they were measured; none before, and none where
    /// cullingExtentsOf gives none.
    std::optional<Measured> measuredOf(const PvDbStub* id);

private:
    struct Known {
        bool isAlike = true;
        bool isMeasured = false;
        std::optional<PvGeExtents3d> extents;
        PvGiAttributes attributes;
    };
    /// Stubs lie some tens of bytes apart, in the order in which the drawing was read, and the views walk the
    /// drawables in much that order: what they ask next lies next in the part's buckets, and in the same part.
    struct ByAddress {
        std::size_t operator()(const PvDbStub* id) const { return reinterpret_cast<std::uintptr_t>(id) >> 5; }
    };
    struct Part {
        std::mutex lock;
        std::unordered_map<const PvDbStub*, Known, ByAddress> known;
    };
    static constexpr std::size_t kParts = 64;

    Part& partOf(const PvDbStub* id);
    std::unique_lock<std::mutex> lockOf(Part& part) const
    {
        return m_isShared ? std::unique_lock(part.lock) : std::unique_lock<std::mutex>();
    }

    const bool m_isShared;
    std::array<Part, kParts> m_parts;
};
