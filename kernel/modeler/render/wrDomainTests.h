/// Where a parameter point stands in a face's domain: inside the surface's ranges, on a seam of a closed direction,
/// on a side that collapses to a point; and whether a triangle of parameter points has an area.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeTolerance.h"

class PvGeSurface;
struct wrPeriodicity;

/// The surface's point at `uv`, into `point` and answered.
PvGePoint3d& wrEvalSurface(PvGePoint3d& point, const PvGeSurface& surface, const PvGePoint2d& uv);

/// Within the ranges, 1e-8 beyond them included; a closed direction takes any value.
bool wrInsideEnvelope(const PvGeSurface& surface, const PvGePoint2d& uv);

/// On either copy of the u (v) seam of a closed direction, within `tolerance`.
bool wrOnUSeam(const wrPeriodicity& domain, const PvGePoint2d& uv, double tolerance);
bool wrOnVSeam(const wrPeriodicity& domain, const PvGePoint2d& uv, double tolerance);
/// On the seam that counts: the u seam where u is closed, else the v seam.
bool wrOnSeam(const wrPeriodicity& domain, const PvGePoint2d& uv, double tolerance);
/// Where the seams of a surface closed both ways cross.
bool wrOnSeamCorner(const PvGeSurface& surface, const PvGePoint2d& uv, double tolerance);

enum class wrDomainPlace { Seam = 1, Singular = 2, SeamAndSingular = 3, Interior = 4 };
/// On a seam, on a collapsed side (within 1e-10), both, or neither.
wrDomainPlace wrClassifyDomainPoint(const wrPeriodicity& domain, const PvGePoint2d& uv, double tolerance);

/// Whether the triangle's area exceeds the square of the tolerance's point tolerance.
bool wrTriangleNotDegenerate(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c,
                             const PvGeTolerance& tolerance);
