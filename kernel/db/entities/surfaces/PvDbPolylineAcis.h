/// How a surface files a polyline that it was made from: as a small ACIS model of the polyline's edges, written as
/// SAT text straight from its vertices, and read back by drawing the model's edges and chaining them into a 3D
/// polyline, a lightweight polyline or a spline.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class PvDb3dPolyline;
class PvGeCurve3d;
class PvModelerGeometry;

/// The SAT text of the polyline's model: for a simple polyline a wire of straight edges through its simple vertices
/// (closed by one more edge back to the first where the polyline is closed); for a spline-fit one a single edge on a
/// B-spline of its control vertices. Nothing when it has no vertices of that kind.
std::optional<std::string> pvDbPolylineSatText(const PvDb3dPolyline& polyline);

/// Loads the polyline's model into `model`: InvalidInput and nothing loaded without usable vertices, else the load's
/// own result.
PvResult polylineToAcis(const PvDb3dPolyline& polyline, PvModelerGeometry& model);

/// The polyline or spline that the model's edges make, for the creation code 15 (a lightweight polyline) or 16 (a 3D
/// polyline): a spline where a NURBS edge came. Null when the edges do not form one chain.
PvDbEntityPtr polylineFromAcis(PvModelerGeometry& model, std::int32_t code);

/// Takes the edges that a model draws as curves in world coordinates: each pair of consecutive polyline points a line
/// segment, each elliptical arc and each NURBS curve a copy.
class PolylineFromSATBuilder : public PvGiNullDraw
{
public:
    /// The curves collected, and their order into a chain.
    class Segments
    {
    public:
        void add(std::unique_ptr<PvGeCurve3d> curve);

        /// Moves and reverses the curves so that each ends where the next begins, where they can.
        void chain();
        /// Whether each curve but the last ends where the next begins.
        bool isChained() const;
        /// Whether the first curve starts where the last ends.
        bool isClosed() const;

        const PvArray<std::unique_ptr<PvGeCurve3d>>& curves() const { return m_curves; }
        int nurbsCount() const { return m_nurbsCount; }
        int lineCount() const { return m_lineCount; }
        int arcCount() const { return m_arcCount; }

    private:
        PvArray<std::unique_ptr<PvGeCurve3d>> m_curves;
        int m_nurbsCount = 0;
        int m_lineCount = 0;
        int m_arcCount = 0;
    };

    Segments& segments() { return m_segments; }

    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, PvGiMarker marker) override;
    void ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> points, PvGiArcType type) override;
    void nurbs(const PvGeNurbCurve3d& curve) override;

    void pushModelTransform(const PvGeMatrix3d& transform) override;
    void popModelTransform() override;
    PvGeMatrix3d getModelToWorldTransform() const override;
    PvGeMatrix3d getWorldToModelTransform() const override { return getModelToWorldTransform().inverse(); }

private:
    void take(std::unique_ptr<PvGeCurve3d> curve);

    Segments m_segments;
    PvArray<PvGeMatrix3d> m_transforms;
};
