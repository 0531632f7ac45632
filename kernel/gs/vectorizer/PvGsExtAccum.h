/// The stage with which a view measures what its drawables draw.
#pragma once

#include "kernel/gi/conveyor/PvGiExtAccum.h"
#include "kernel/runtime/PvLineWeight.h"

/// Besides the box it keeps the widest lineweight, by which the box grows on a device.
class PvGsExtAccum final : public PvGiExtAccum
{
public:
    /// Forgets the box and the weight. The weights are those of the context's effective traits; null ignores them.
    void restart(PvGiConveyorContext* lineweightSource);
    /// One of the standard weights.
    PvLineWeight maxLineweight() const { return kStandardLineWeights[m_maxLineweightIndex]; }
    /// What was measured elsewhere, such as the shared graphics of a block where a reference places them.
    void addMeasured(const PvGeExtents3d& box, PvLineWeight widest);

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                      PvGiMarker baseMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                     const PvGeVector3d* extrusion) override;
    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                   std::size_t segmentCount) override;
    void circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                    const PvGeVector3d* extrusion) override;
    void circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                    const PvGeVector3d* extrusion) override;
    void circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                         const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                         const PvGeVector3d* extrusion) override;
    void circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end, PvGiArcType type,
                         const PvGeVector3d* extrusion) override;
    void ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                      const PvGeVector3d* extrusion) override;
    void nurbsProc(const PvGeNurbCurve3d& curve) override;
    void meshProc(const PvGiMesh& mesh) override;
    void shellProc(const PvGiShell& shell) override;
    void textProc(const PvGiText& text) override;
    void shapeProc(const PvGiShape& shape) override;

private:
    void trackLineweight();

    PvGiConveyorContext* m_lineweightSource = nullptr;
    int m_maxLineweightIndex = 0;
};
