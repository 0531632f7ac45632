/// What the views of one device update learn of the drawables that they may pass over: where each lies, and whether
/// it draws alike in every viewport.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"

#include <mutex>
#include <optional>
#include <unordered_map>

class PvDbStub;
class PvGiDrawable;

/// Views that draw on several threads share one; it takes a lock for each question.
class PvGsCullingMemory
{
public:
    /// That a view drew the drawable, and whether it drew it alike in every viewport: all of it in its world draw,
    /// and nothing nested in it asked for a viewport draw. One that drew otherwise once never counts as alike.
    void noteDrawn(const PvGiDrawable& drawable, bool isAlike);
    /// The extents in the drawable's own space by which a view may pass over it: none until a view drew it, when it
    /// drew otherwise than alike, or when it has no extents; measured the first time they are asked for.
    std::optional<PvGeExtents3d> cullingExtentsOf(const PvGiDrawable& drawable);

private:
    struct Known {
        bool isAlike = true;
        bool isMeasured = false;
        std::optional<PvGeExtents3d> extents;
    };

    std::mutex m_lock;
    std::unordered_map<const PvDbStub*, Known> m_known;
};
