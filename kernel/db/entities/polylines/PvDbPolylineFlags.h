/// The numbers that describe old-style polylines, meshes and their vertices, as files have them.
#pragma once

#include "kernel/runtime/PvFlags.h"

#include <cstdint>

/// DXF group 70 of a POLYLINE.
enum class PvDbPolylineFlag : std::uint16_t {
    Closed = 0x1, ///< A polygon mesh: in the M direction.
    CurveFit = 0x2,
    SplineFit = 0x4,
    Polyline3d = 0x8,
    PolygonMesh = 0x10,
    ClosedInN = 0x20,
    PolyFaceMesh = 0x40,
    ContinuousLinetype = 0x80,
};
using PvDbPolylineFlags = PvFlags<PvDbPolylineFlag>;

/// DXF group 75 of a POLYLINE: what kind of spline a spline-fit one follows.
enum class PvDbSmoothing : std::int16_t { None = 0, Quadratic = 5, Cubic = 6, Bezier = 8 };

/// DXF group 70 of a VERTEX.
enum class PvDbVertexFlag : std::uint8_t {
    CurveFit = 0x1,
    HasTangent = 0x2,
    SplineFit = 0x8,
    SplineControl = 0x10,
    Polyline3d = 0x20,
    Mesh = 0x40,
    PolyFaceMesh = 0x80,
};
using PvDbVertexFlags = PvFlags<PvDbVertexFlag>;

/// A fitted polyline or mesh keeps its control vertices beside those that are drawn.
enum class PvDbVertexType { Simple = 0, SplineControl = 1, SplineFit = 2, CurveFit = 3 };
