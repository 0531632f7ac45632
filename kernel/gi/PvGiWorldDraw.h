/// What a drawable receives to draw the part of itself that is the same in every viewport.
#pragma once

#include "kernel/gi/PvGiCommonDraw.h"

class PvGeExtents3d;

class PvGiWorldGeometry : public virtual PvGiGeometry
{
public:
    /// Declares the drawable's extents, so that they need not be measured from its geometry.
    virtual void setExtents(const PvGeExtents3d&) {}
    /// From here on each nested drawable gets the next selection marker.
    virtual void startAttributesSegment() {}
};

class PvGiWorldDraw : public virtual PvGiCommonDraw
{
public:
    PvGiWorldGeometry& geometry() { return worldGeometry(); }

private:
    virtual PvGiWorldGeometry& worldGeometry() = 0;
};
