/// The stage with which a view measures what its drawables draw.
#pragma once

#include "kernel/gi/conveyor/PvGiExtAccum.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvLineWeight.h"

#include <optional>
#include <span>

class PvGsViewVectorizer;

/// What PvGsExtAccum::noteFacesTurnedFrom noted of the faces measured.
struct PvGsNotedFaces {
    /// A face turned from the eye.
    bool turned = false;
    /// The sides of a thickness along the line of sight of a perspective.
    bool sidesAlongEye = false;
};

/// Besides the box it keeps the widest lineweight, by which the box grows on a device, and, where it is asked to,
/// whether anything it measured has a face turned from the eye.
class PvGsExtAccum final : public PvGiExtAccum
{
public:
    /// Forgets the box, the weight, the eye, the window of depth and the parts. The weights are those of the context's
    /// effective traits; null ignores them.
    void restart(PvGiConveyorContext* lineweightSource);
    /// One of the standard weights.
    PvLineWeight maxLineweight() const { return kStandardLineWeights[m_maxLineweightIndex]; }
    /// What was measured elsewhere, such as the shared graphics of a block where a reference places them, or a run of
    /// a drawable's children on another thread.
    void addMeasured(const PvGeExtents3d& box, PvLineWeight widest, PvGsNotedFaces faces = {});
    /// The same, with the world box measured with it and the boxes of the parts within it, where it kept any
    /// (PvGiExtAccum::addExtents).
    void addMeasured(const PvGeExtents3d& box, const PvGeExtents3d& world, std::span<const PvGeExtents3d> parts,
                     PvLineWeight widest);

    /// From now until the next restart, notes the faces that do not face `eye`, a unit vector of the space that the
    /// primitives arrive in, square on: a polygon, shell or mesh face, a circle, a closed arc, a lightweight polyline,
    /// a text or a shape whose plane is turned from it, seen slanting or edge on, and the sides of whatever has a
    /// thickness that is not seen along it. Such a face may hide what lies behind it, or stands for a solid that does;
    /// lines and open curves hide nothing, faces square to the eye lie over one another as a plan's fills do, and a
    /// thickness seen along it in a parallel view is the plan's outline. In perspective the sides of a thickness along
    /// the line of sight are noted apart: they show beside its outline only as far as the perspective shows the depth
    /// of what was measured, in pixels that the measure does not know (PvGsCamera::showsDepthWithin). In a view seen
    /// along the world's z axis, as a plan is, either way, a face that its drawable fills, as `planFills` tells, is not
    /// noted, in whatever plane it lies: the flat mode fills it there and lets it cover what lies under it, where the
    /// hidden-line mode would draw it hollow. Without it, as in any other view, every face is noted.
    void noteFacesTurnedFrom(const PvGeVector3d& eye, bool isPerspective,
                             const PvGsViewVectorizer* planFills = nullptr);
    /// What was noted since noteFacesTurnedFrom; nothing when nothing asked.
    PvGsNotedFaces notedFaces() const { return {m_hasTurnedFace, m_hasSidesAlongEye}; }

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
    /// It notes the faces of the shells it measures, whole.
    bool measuresOnly() const override { return false; }
    void textProc(const PvGiText& text) override;
    void shapeProc(const PvGiShape& shape) override;

private:
    void trackLineweight();
    /// Whether the direction, of a face's normal or of a thickness, is not along the eye's, either way; a zero one is
    /// not.
    bool leansFromEye(const PvGeVector3d& direction) const;
    /// A null or zero extrusion adds no sides, nor one along the eye.
    void noteSides(const PvGeVector3d* extrusion);
    /// A zero normal is a face of no area, which hides nothing.
    void noteFace(const PvGeVector3d& normal);
    void noteFace(std::span<const PvGePoint3d> corners);
    /// A face unless it is a fill of a plan.
    void noteOpenFace(const PvGeVector3d& normal);
    void noteOpenFace(std::span<const PvGePoint3d> corners);
    bool isNotingFaces() const { return m_eye.has_value() && !m_hasTurnedFace; }

    PvGiConveyorContext* m_lineweightSource = nullptr;
    int m_maxLineweightIndex = 0;
    std::optional<PvGeVector3d> m_eye;
    bool m_isPerspective = false;
    /// What tells the fills of a plan, seen along the z axis; null elsewhere.
    const PvGsViewVectorizer* m_planFills = nullptr;
    bool m_hasTurnedFace = false;
    /// Whether the sides of a thickness along the line of sight were measured.
    bool m_hasSidesAlongEye = false;
    /// The corners of the shell's face being noted, kept from face to face.
    PvArray<PvGePoint3d> m_loop;
};
