/// What a drawable is given to draw with, whether for the world or for one viewport.
#pragma once

#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiDeviation.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"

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
};
