/// What a drawable is given to draw with, whether for the world or for one viewport.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiDeviation.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"

#include <optional>

/// Where a view shows what is drawn now: the map from model coordinates to a space in which the view's picture is the
/// rectangle `picture`, seen along Z. It is affine in a parallel view; in perspective its last row gives the divisor,
/// above 0 before the eye.
struct PvGiShownWindow {
    PvGeMatrix3d modelToPicture;
    PvGeExtents2d picture;
};

/// As a PvGiDeviation it answers how finely to tessellate.
class PvGiCommonDraw : public PvGiDeviation
{
public:
    virtual PvGiRegenType regenType() const = 0;
    /// True when whatever is drawn from now on will be thrown away.
    virtual bool regenAbort() const = 0;
    virtual bool isDragging() const { return false; }
    virtual PvGiContext& context() const = 0;
    virtual PvGiSubEntityTraits& subEntityTraits() = 0;
    virtual PvGiGeometry& rawGeometry() = 0;

    virtual int numberOfIsolines() const { return context().numberOfIsolines(); }
    /// Where the view that draws shows what is drawn now, for a drawable that cuts its own curves into pieces, as the
    /// loops of a fill, which no later stage can cut again: a curve far larger than the view is cut within the
    /// deviation only where the window shows it. None where no single window stands for the view.
    std::optional<PvGiShownWindow> shownWindow() const
    {
        followShownWindow();
        return peekShownWindow();
    }
    /// The same window, for a drawable that draws alike wherever it lies unless it takes the window into account,
    /// as a pattern too dense to stroke whole: it calls followShownWindow once what it draws depends on the window.
    virtual std::optional<PvGiShownWindow> peekShownWindow() const { return std::nullopt; }
    /// What is drawn from now on depends on where the view shows it, and holds only for that place.
    virtual void followShownWindow() const {}
};
