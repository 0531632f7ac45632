/// The curve that the control vertices of a spline-fit polyline stand for.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvArray.h"

#include <span>

/// For a polyline whose record holds its frame but no fit vertices: points of the uniform B-spline of that degree,
/// clamped at the ends unless it is closed, `pointsPerSpan` to each span between knots. Too few vertices for the
/// degree give the frame itself.
PvArray<PvGePoint3d> pvDbSampleFrameSpline(std::span<const PvGePoint3d> frame, int degree, bool closed,
                                           int pointsPerSpan);
