/// The searches and conversions that the SISL spline library does for us. Only the file behind this one knows SISL.
#pragma once

#include "kernel/geometry/splines/PvGeNurbNet.h"

#include <memory>
#include <optional>
#include <span>

/// All of these need valid, clamped definitions.
namespace PvGeSplineLibrary {

template <class Param>
struct Foot {
    Param param;
    double distance;
};

/// A closest point found by iteration: quick, but perhaps only a local one.
std::optional<Foot<double>> localClosestPoint(const PvGeNurbDefinition& curve, const PvGePoint3d& point, double tol);

/// The closest points of all. A stretch of equally close points is given by one of them, and comes first.
PvArray<double> closestPoints(const PvGeNurbDefinition& curve, const PvGePoint3d& point, double tol);

/// A surface in the library's own form, made once from a net, so that a search does not copy the net again. Copies
/// share it, and so may threads: the searches leave it as it is.
class SurfaceRecord
{
public:
    /// None, for an undefined surface: every search needs one.
    SurfaceRecord() = default;
    explicit SurfaceRecord(const PvGeNurbNet& net);

    bool isEmpty() const { return !m_record; }

    /// A closest point found by iteration: quick, but perhaps only a local one.
    std::optional<Foot<PvGePoint2d>> localClosestPoint(const PvGePoint3d& point, double tol) const;
    /// The nearest of the closest points found by iteration from each start in turn, within the surface's range,
    /// until one lies within the tolerance; nullopt where every search fails.
    std::optional<Foot<PvGePoint2d>> closestPointFrom(const PvGePoint3d& point, std::span<const PvGePoint2d> starts,
                                                      double tol) const;
    /// The closest points of all. A stretch of equally close points is given by one of them, and comes first.
    PvArray<PvGePoint2d> closestPoints(const PvGePoint3d& point, double tol) const;

private:
    struct Record;
    std::shared_ptr<const Record> m_record;
};

/// The parameters at which the curve crosses or touches a plane. Stretches that lie in it are not given.
PvArray<double> intersectPlane(const PvGeNurbDefinition& curve, const PvGePoint3d& origin, const PvGeVector3d& normal,
                               double tol);

double length(const PvGeNurbDefinition& curve, double tol);

std::optional<PvGeNurbDefinition> withDegree(const PvGeNurbDefinition& curve, int degree);
/// The end of the first curve continued by the second.
std::optional<PvGeNurbDefinition> joined(const PvGeNurbDefinition& first, const PvGeNurbDefinition& second);

} // namespace PvGeSplineLibrary
