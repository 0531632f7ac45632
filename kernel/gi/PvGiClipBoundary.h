/// The prism outside which the contents of a block reference or a viewport are cut away.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvArray.h"

#include <span>

struct PvGiClipBoundary {
    PvGeVector3d normal;
    PvGePoint3d point;
    /// In clip space. Two points are opposite corners of a rectangle.
    PvArray<PvGePoint2d> points;
    PvGeMatrix3d toClipSpace;
    PvGeMatrix3d inverseBlockTransform;

    /// Z in clip space.
    double frontClipZ = 0.0;
    double backClipZ = 0.0;
    bool clipsFront = false;
    bool clipsBack = false;

    bool drawBoundary = false;
    /// The loops to draw as the boundary where `points` will not do: an inverted boundary, or one with holes, clips
    /// by a single contour with bridges that nobody should see.
    PvArray<PvArray<PvGePoint2d>> outline;

    PvGeMatrix3d clipToModel() const { return inverseBlockTransform * toClipSpace.inverse(); }
};

/// The corners of a boundary, transformed, with the first repeated at the end. Two points give the four corners of
/// their rectangle; fewer give nothing.
PvArray<PvGePoint3d> pvGiClosedOutline(std::span<const PvGePoint2d> points, const PvGeMatrix3d& transform);

/// Whether the points, less a last one that repeats the first, are at least three and enclose an area whose edges
/// meet only at their shared ends.
bool pvGiIsSimplePolygon(std::span<const PvGePoint2d> points);
