/// Finds the plane in which points or curves lie.
#pragma once

#include "kernel/geometry/surfaces/PvGePlane.h"

#include <array>
#include <optional>
#include <span>

class PvGeCurve3d;

/// The unit normal of a polygon, which need not be planar, on the side from which its corners run CLOCKWISE.
/// The zero vector for a polygon without area.
PvGeVector3d pvComputePolygonNormal(std::span<const PvGePoint3d> polygon);

/// Twice the polygon's area, along its right-hand normal.
PvGeVector3d pvComputePolygonAreaVector(std::span<const PvGePoint3d> polygon);

/// The barycentric coordinates of a point in a triangle's plane: each corner's weight is the share of the triangle's
/// area that the point makes with the side across from it. Nothing for a triangle whose doubled area has a square
/// of no more than `leastSquaredDoubleArea`, which has no plane to weigh in.
std::optional<std::array<double, 3>> pvGeTriangleWeights(const PvGePoint3d& point,
                                                         const std::array<PvGePoint3d, 3>& corners,
                                                         double leastSquaredDoubleArea = 0.0);

/// The unit normal of the points' plane, on the side from which they run counter-clockwise. Nothing when they are
/// not coplanar, or lie on one line.
std::optional<PvGeVector3d> pvgeCalculateNormal(std::span<const PvGePoint3d> points, const PvGeTolerance& tol = {});

/// The plane with that normal through the first point.
std::optional<PvGePlane> pvgeCalculatePlane(std::span<const PvGePoint3d> points, const PvGeTolerance& tol = {});

/// The common plane of bounded curves.
std::optional<PvGePlane> pvgeCalculatePlane(std::span<const PvGeCurve3d* const> curves, const PvGeTolerance& tol = {});
