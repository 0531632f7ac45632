/// A chain of straight and circular segments in the plane.
#pragma once

#include "kernel/geometry/curves/PvGeCurve2d.h"

/// The parameter is the length from the first vertex. Bulge i, the tangent of a quarter of the sweep, belongs to the
/// segment that starts at vertex i; missing bulges are 0. While isClosed holds, a last segment leads back to the start.
class PvGePolyline2d : public PvGeCurve2d
{
public:
    PvGePolyline2d() = default;
    explicit PvGePolyline2d(std::span<const PvGePoint2d> vertices, std::span<const double> bulges = {});
    /// Through the samples of a curve. Reports InvalidInput for an unbounded one.
    PvGePolyline2d(const PvGeCurve2d& curve, double deviation);

    const PvArray<PvGePoint2d>& vertices() const { return m_vertices; }
    PvArray<PvGePoint2d>& vertices() { return m_vertices; }
    const PvArray<double>& bulges() const { return m_bulges; }
    PvArray<double>& bulges() { return m_bulges; }
    /// Whether any is noticeably different from 0.
    bool hasBulges() const;
    double bulgeAt(std::size_t index) const { return index < m_bulges.size() ? m_bulges[index] : 0; }

    int numFitPoints() const { return static_cast<int>(m_vertices.size()); }
    const PvGePoint2d& fitPointAt(int index) const { return m_vertices[index]; }
    /// Reports InvalidInput for an index out of range.
    void setFitPointAt(int index, const PvGePoint2d& point);
    /// The first and the last vertex, and their parameters. The points throw InvalidIndex when there are none.
    const PvGePoint2d& startPoint() const { return m_vertices[0]; }
    const PvGePoint2d& endPoint() const { return m_vertices[m_vertices.size() - 1]; }
    double startParam() const { return 0; }
    double endParam() const;

    /// The piece between two parameters; nothing when they descend or the first is outside the polyline.
    std::optional<PvGePolyline2d> subPolyline(double fromParam, double toParam) const;

    PvGeEntityKind type() const override { return PvGeEntityKind::kPolyline2d; }
    std::unique_ptr<PvGeEntity2d> copy() const override;
    bool isEqualTo(const PvGeEntity2d& other, const PvGeTolerance& tol = {}) const override;
    bool isOn(const PvGePoint2d& point, const PvGeTolerance& tol = {}) const override;
    PvGePolyline2d& transformBy(const PvGeMatrix2d& matrix) override;

    PvGeInterval getInterval() const override;
    using PvGeCurve2d::evalPoint;
    /// Goes round a closed polyline again; any other parameter outside the interval is reported as InvalidInput.
    PvGePoint2d evalPoint(double param) const override;
    std::optional<PvGePoint2d> hasStartPoint() const override;
    std::optional<PvGePoint2d> hasEndPoint() const override;
    bool isClosed(const PvGeTolerance& tol = {}) const override;
    /// Reports InvalidInput for a point that is not on the polyline.
    double paramOf(const PvGePoint2d& point, const PvGeTolerance& tol = {}) const override;
    std::optional<PvGeLine2d> isLinear(const PvGeTolerance& tol = {}) const override;
    /// Never negative. Equal parameters mean the whole polyline.
    std::optional<double> area(double startParam, double endParam, const PvGeTolerance& tol = {}) const override;
    /// Equal parameters mean the whole polyline. Every segment gives both its ends, so joints come twice.
    void appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<PvGePoint2d>& points,
                            PvArray<double>* params = nullptr) const override;

private:
    PvArray<PvGePoint2d> m_vertices;
    PvArray<double> m_bulges;
};
