/// Finds the plane in which points or curves lie.
#pragma once

#include "kernel/geometry/surfaces/PvGePlane.h"

#include <span>

class PvGeCurve3d;

/// The unit normal of a polygon, which need not be planar, on the side from which its corners run CLOCKWISE.
/// The zero vector for a polygon without area.
PvGeVector3d pvComputePolygonNormal(std::span<const PvGePoint3d> polygon);

/// Twice the polygon's area, along its right-hand normal.
PvGeVector3d pvComputePolygonAreaVector(std::span<const PvGePoint3d> polygon);

/// The unit normal of the points' plane, on the side from which they run counter-clockwise. Nothing when they are
/// not coplanar, or lie on one line.
std::optional<PvGeVector3d> pvgeCalculateNormal(std::span<const PvGePoint3d> points, const PvGeTolerance& tol = {});

/// The plane with that normal through the first point.
std::optional<PvGePlane> pvgeCalculatePlane(std::span<const PvGePoint3d> points, const PvGeTolerance& tol = {});

/// The common plane of bounded curves.
std::optional<PvGePlane> pvgeCalculatePlane(std::span<const PvGeCurve3d* const> curves, const PvGeTolerance& tol = {});
