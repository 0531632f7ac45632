/// The end of a conveyor in tests: it keeps a copy of every primitive it is given.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/traits/PvGiSubEntityTraitsData.h"

#include <optional>
#include <vector>

class PvGiConveyorContext;

struct RecordedPrimitive {
    enum class Kind {
        Polyline,   ///< points
        Polygon,    ///< points
        Pline,      ///< points: its vertices, transformed
        Xline,      ///< points: the base; u: the direction
        Ray,        ///< as Xline
        Circle,     ///< points: the centre, or three points on it
        Arc,        ///< as Circle; u: the start vector
        EllipArc,   ///< samples; points: the end points, if given
        Nurbs,      ///< samples
        Mesh,       ///< points, rows
        Shell,      ///< points, faceList
        Text,       ///< points: the position; u, v, text, style
        Shape,      ///< as Text; the text is the shape number
        Image,      ///< points: the origin; u, v, boundary
        Metafile,   ///< points: the origin; u, v
        SetExtents, ///< extents
    };

    Kind kind;
    std::vector<PvGePoint3d> points;
    PvGeVector3d u;
    PvGeVector3d v;
    std::optional<PvGeVector3d> normal;
    std::optional<PvGeVector3d> extrusion;
    double radius = 0.0;
    double sweep = 0.0;
    PvGiArcType arcType = PvGiArcType::Simple;
    PvGiMarker baseMarker = kPvGiNoMarker;
    std::int32_t rows = 0;
    std::vector<std::int32_t> faceList;
    /// Those of a Shell's vertices, when it has them.
    std::vector<PvGeVector3d> vertexNormals;
    std::vector<PvCmEntityColor> vertexColors;
    /// Those of a Shell's edges, when it has them.
    std::vector<PvGiVisibility> edgeVisibility;
    std::vector<PvGePoint2d> boundary;
    /// The curve of an EllipArc or a Nurbs, at evenly spaced parameters.
    std::vector<PvGePoint3d> samples;
    PvString text;
    bool raw = false;
    PvGiTextStyle style;
    std::optional<PvGeExtents3d> extents;

    /// These two only when the recorder has a context.
    PvGiSubEntityTraitsData traits;
    PvGiMarker selectionMarker = 0;
};

class RecordingGeometry : public PvGiConveyorGeometry
{
public:
    using Kind = RecordedPrimitive::Kind;

    explicit RecordingGeometry(PvGiConveyorContext* context = nullptr) : m_context(context) {}
    /// Whose traits and markers each primitive is recorded with; null for none.
    void setContext(PvGiConveyorContext* context) { m_context = context; }

    std::vector<RecordedPrimitive> primitives;

    std::vector<Kind> kinds() const;
    /// Throws unless exactly one primitive was recorded.
    const RecordedPrimitive& only() const;

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d* extrusion,
                      PvGiMarker baseMarker) override;
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                     const PvGeVector3d* extrusion) override;
    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                   std::size_t segmentCount) override;
    void xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
    void rayProc(const PvGePoint3d& base, const PvGeVector3d& direction) override;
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
    void rasterImageProc(const PvGiPlacedImage& image) override;
    void metafileProc(const PvGiPlacedMetafile& metafile) override;
    void setExtentsProc(const PvGeExtents3d& extents, bool transform) override;

private:
    RecordedPrimitive& record(Kind kind, std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                              const PvGeVector3d* extrusion = nullptr);
    RecordedPrimitive& recordPlaced(Kind kind, const PvGePoint3d& origin, const PvGeVector3d& u,
                                    const PvGeVector3d& v = {}, const PvGeVector3d* extrusion = nullptr);

    PvGiConveyorContext* m_context;
};
