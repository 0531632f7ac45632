/// A chain of straight segments in space.
#pragma once

#include "kernel/geometry/curves/PvGeCurve3d.h"

/// The parameter is the length from the first vertex. Evaluating outside the interval reports InvalidInput.
class PvGePolyline3d final : public PvGeCurve3d
{
public:
    struct Location {
        PvGePoint3d point;
        int segment = 0;
    };

    PvGePolyline3d() = default;
    explicit PvGePolyline3d(std::span<const PvGePoint3d> vertices) { set(vertices); }
    /// Through the samples of a curve. Reports InvalidInput for an unbounded one.
    PvGePolyline3d(const PvGeCurve3d& curve, double deviation);

    /// Reuses the storage, so that one polyline can serve many primitives.
    void set(std::span<const PvGePoint3d> vertices);

    const PvArray<PvGePoint3d>& vertices() const { return m_vertices; }
    int numFitPoints() const { return static_cast<int>(m_vertices.size()); }
    const PvGePoint3d& fitPointAt(int index) const { return m_vertices[index]; }
    double paramAtVertex(int index) const { return m_params[index]; }
    /// Reports InvalidInput for an index out of range.
    void setFitPointAt(int index, const PvGePoint3d& point);
    /// The point and the segment that holds it; a vertex belongs to the segment that ends there.
    Location pointAtParam(double param) const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kPolyline3d; }
    std::unique_ptr<PvGeEntity3d> copy() const override;
    bool isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol = {}) const override;
    PvGePolyline3d& transformBy(const PvGeMatrix3d& matrix) override;

    PvGeInterval getInterval() const override { return {0, totalLength()}; }
    PvGePoint3d evalPoint(double param) const override { return pointAtParam(param).point; }
    /// At a vertex the derivative is that of the segment that starts there.
    PvGePoint3d evalPoint(double param, std::span<PvGeVector3d> derivatives) const override;
    std::optional<PvGePoint3d> hasStartPoint() const override;
    std::optional<PvGePoint3d> hasEndPoint() const override;
    /// Of the closest point. Throws InvalidIndex without a segment.
    double paramOf(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const override;
    using PvGeCurve3d::length;
    /// Reports InvalidInput when the parameters descend.
    double length(double fromParam, double toParam, double tol = kPvEpsilon) const override;
    double paramAtLength(double datumParam, double length, bool forward = true, double tol = kPvEpsilon) const override;
    /// Nothing unless planar. Equal parameters mean the whole polyline.
    std::optional<double> area(double startParam, double endParam, const PvGeTolerance& tol = {}) const override;
    void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<PvGePoint3d>& points,
                            PvArray<double>* params = nullptr) const override;
    std::optional<PvGePlane> isPlanar(const PvGeTolerance& tol = {}) const override;
    /// These two throw InvalidIndex without a vertex.
    std::optional<PvGeLine3d> isLinear(const PvGeTolerance& tol = {}) const override;
    PvGeBoundBlock3d orthoBoundBlock() const override;

private:
    void updateLengths();
    double totalLength() const { return m_params.empty() ? 0 : m_params.back(); }
    /// False, after reporting InvalidInput, for a parameter outside the polyline.
    bool checkParam(double param) const;
    PvGeVector3d directionAt(double param) const;

    PvArray<PvGePoint3d> m_vertices;
    PvArray<double> m_params; ///< Of the vertices.
};
