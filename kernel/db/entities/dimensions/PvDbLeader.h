/// The leader: a line or curve from an arrowhead to the note that it points out.
#pragma once

#include "kernel/db/entities/PvDbCurve.h"

class PvDbFcf;
class PvDbMText;
class PvGiCommonDraw;
class PvGiGeometry;
class PvGeNurbCurve3d;
struct PvDbDimVars;

/// Vertices are in the world's coordinates on the leader's plane; the first is the arrowhead's tip. A straight leader
/// has parameter k at vertex k; a splined one the parameters of the spline through its vertices.
class PvDbLeaderObjectContextData;

class PvDbLeader : public PvDbCurve
{
    PV_DECLARE_CLASS(PvDbLeader, PvDbCurve);

    /// A leader can be annotative, with a path per annotation scale.
    PvDbLeader() { createContextDataManager(); }

    /// What the leader points from. The values are those of the formats.
    enum class AnnotationType : std::int16_t { MText = 0, Tolerance = 1, BlockReference = 2, None = 3 };

    const PvGeVector3d& normal() const { return checked(m_normal); }
    /// The leader's own vertices, whatever the annotation scale.
    std::span<const PvGePoint3d> vertices() const { return checked(m_vertices); }
    /// The vertices and their editing are those of the current annotation scale, where it has data of its own.
    std::size_t numVertices() const;
    /// These throw InvalidIndex for a vertex that the leader lacks.
    PvGePoint3d firstVertex() const;
    PvGePoint3d lastVertex() const;
    PvGePoint3d vertexAt(std::size_t index) const;
    /// The point goes onto the leader's plane. False, and nothing added, when it would repeat the last vertex.
    bool appendVertex(const PvGePoint3d& point);
    /// False, and nothing changed, when the point would repeat a neighbour.
    bool setVertexAt(std::size_t index, const PvGePoint3d& point);
    void removeLastVertex();

    /// Whether an arrowhead is drawn: enabled, of a size, and no longer than half the first segment.
    bool hasArrowHead() const;
    bool isArrowHeadEnabled() const { return checked(m_hasArrowHead); }
    void enableArrowHead() { setArrowHeadEnabled(true); }
    void disableArrowHead() { setArrowHeadEnabled(false); }
    bool hasHookLine() const { return checked(m_hasHookLine); }
    bool isHookLineOnXDir() const { return checked(m_hookLineOnXDirection); }
    bool isSplined() const { return checked(m_isSplined); }
    void setToSplineLeader() { setSplined(true); }
    void setToStraightLeader() { setSplined(false); }

    PvDbObjectId dimensionStyle() const { return checked(m_dimStyle); }
    void setDimensionStyle(PvDbObjectId style);
    /// Null when the leader points from nothing.
    PvDbObjectId annotationObjId() const { return checked(m_annotation); }
    AnnotationType annotationType() const { return checked(m_annotationType); }
    /// The annotation must be an MText, a tolerance frame or a block reference, else InvalidInput; any other is
    /// detached first.
    void attachAnnotation(PvDbObjectId annotation);
    void attachAnnotation(PvDbObjectId annotation, const PvGeVector3d& xDirection, double width, double height,
                          bool hookLineOnXDirection);
    void detachAnnotation();
    /// Moves the last vertex to where the annotation is. NotApplicable when it does not fit the leader,
    /// DegenerateGeometry for fewer than two vertices.
    PvResult evaluateLeader();
    const PvGeVector3d& annotationXDir() const { return checked(m_horizontalDirection); }
    const PvGeVector3d& annotationOffset() const { return checked(m_annotationOffset); }
    /// Of the last vertex from the insertion point of a block reference that is the annotation.
    const PvGeVector3d& blockOffset() const { return checked(m_blockOffset); }
    void setAnnotationOffset(const PvGeVector3d& offset);

    std::optional<double> getEndParam() const override;
    std::optional<PvGePoint3d> getStartPoint() const override;
    std::optional<PvGePoint3d> getEndPoint() const override;
    std::optional<PvGePoint3d> getPointAtParam(double param) const override;
    std::optional<double> getParamAtPoint(const PvGePoint3d& point) const override;
    std::optional<double> getDistAtParam(double param) const override;
    std::optional<double> getParamAtDist(double distance) const override;
    std::optional<PvGeVector3d> getFirstDeriv(double param) const override;
    /// Through the plane's origin with the leader's normal.
    PvDbPlanarity getPlane(PvGePlane& plane) const override;
    /// Moves the vertices of the current annotation scale onto the plane, as the leader's plane lies to its own
    /// axes, and makes it the leader's plane. Answers the plane's origin.
    PvGePoint3d setPlane(const PvGePlane& plane);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

    /// Its annotation has moved or changed shape: its class's evaluation watcher hears of it.
    void modifiedGraphics(const PvDbObject& changed) override;
    /// An erased annotation is let go; one that comes back and still has the leader among its reactors is taken again.
    void erased(const PvDbObject& object, bool erasing) override;

protected:
    /// An annotative leader draws in each viewport, with the path of the viewport's annotation scale.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// ExplodeBeforeTransform for a matrix that does not keep the leader's shape.
    PvResult doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const override;
    /// Lines, or a spline for a splined path, and the arrowhead.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    /// Its parts are of the class's own kind, numbered by their selection markers: the arrowhead, then each segment
    /// in turn, or the spline and its hook. A marker past a straight leader's segments names nothing.
    PvResult doGetSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d& pickPoint,
                                        const PvGeMatrix3d& viewTransform,
                                        PvArray<PvDbFullSubentPath>& paths) const override;
    PvResult doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const override;
    /// Its overrides are audited after all else.
    void doAudit(PvDbAuditInfo& info) override;
    void doClose() override;
    void doComposeForLoad(const PvDbConversion& from) override;

private:
    void setArrowHeadEnabled(bool on);
    /// InvalidInput for a marker that no part of the leader can carry; Ok with `names` false past the segments.
    PvResult checkPartMarker(std::int64_t marker, bool& names) const;
    void setSplined(bool on);
    /// The variables of the leader's style, or of the drawing without one.
    PvDbDimVars dimVars() const;
    /// The length of the arrowhead: dimasz by dimscale.
    static double arrowSize(const PvDbDimVars& vars);
    PvGePoint3d ontoPlane(const PvGePoint3d& point) const;
    /// Follows the annotation: a hook joins the last vertex when the last segment meets the annotation at an angle.
    void updateHookLineFlag();
    double annotationWidthForDraw() const;
    /// What evaluation and attaching change: the path of the current annotation scale.
    class CurrentData;
    PvResult endAtText(PvDbMText& text, CurrentData& data, std::optional<PvGePoint3d>& end);
    PvResult endAtFrame(const PvDbFcf& frame, CurrentData& data, std::optional<PvGePoint3d>& end);
    void auditStyleAndAnnotation(PvDbAuditInfo& info);
    void auditArrowBlock(PvDbAuditInfo& info);
    void takeArrowFromOldOverrides();
    void takeAnnotationSize();

    /// The path as one annotation scale has it: the leader's own, or that of the scale's context data.
    struct Path {
        std::span<const PvGePoint3d> vertices;
        PvGeVector3d horizontalDirection;
        bool hookLineOnXDirection = true;
        bool hasHookLine = false;
        /// Arrows and hooks of a scale's path are this much larger than the leader's own.
        double scaleRatio = 1.0;
    };
    Path ownPath() const { return {m_vertices, m_horizontalDirection, m_hookLineOnXDirection, m_hasHookLine}; }
    /// The path of the annotation scale that the draw shows; without a draw, of the current scale.
    Path currentPath(const PvGiCommonDraw* draw) const;
    /// The data of that scale; null where the leader's own values apply.
    PvSmartPtr<PvDbLeaderObjectContextData> scaleData(const PvGiCommonDraw* draw) const;
    std::span<const PvGePoint3d> currentVertices(const PvDbLeaderObjectContextData* data) const;
    void drawLeader(PvGiCommonDraw& draw, PvGiGeometry& geometry, const Path& path) const;
    void addHookLine(const Path& path, const PvDbDimVars& vars, double arrowSize, PvArray<PvGePoint3d>& points) const;
    void drawArrowHead(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbDimVars& vars, double arrowSize,
                       std::span<const PvGePoint3d> points) const;
    void trimForArrowHead(const PvDbDimVars& vars, double arrowSize, PvArray<PvGePoint3d>& points) const;
    void drawPath(PvGiCommonDraw& draw, PvGiGeometry& geometry, const Path& path, PvArray<PvGePoint3d>& points) const;
    /// The spline through the points, ending towards the annotation; nothing when too few points differ.
    std::optional<PvGeNurbCurve3d> splinePath(const Path& path, std::span<const PvGePoint3d> points) const;
    std::optional<PvGeNurbCurve3d> splinePath() const;
    void drawTextFrame(PvGiGeometry& geometry, const PvDbDimVars& vars) const;

    PvArray<PvGePoint3d> m_vertices;
    /// A point of the leader's plane.
    PvGePoint3d m_planeOrigin;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    PvGeVector3d m_horizontalDirection = PvGeVector3d::kXAxis;
    /// The last vertex less the position of a block reference annotation.
    PvGeVector3d m_blockOffset;
    PvGeVector3d m_annotationOffset;
    double m_annotationHeight = 0.0;
    double m_annotationWidth = 0.0;
    /// The colour of the lines when the style's is ByBlock; none below 0.
    std::int16_t m_dimLineColorIndex = -1;
    bool m_hasArrowHead = true;
    bool m_hasHookLine = false;
    /// True: the hook runs against the horizontal direction into the last vertex.
    bool m_hookLineOnXDirection = true;
    bool m_isSplined = false;
    AnnotationType m_annotationType = AnnotationType::None;
    PvDbObjectId m_dimStyle;
    PvDbObjectId m_annotation;
};
