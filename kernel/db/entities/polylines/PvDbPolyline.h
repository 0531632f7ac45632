/// The lightweight polyline: lines and arcs in one plane, with widths, whose vertices are plain data.
#pragma once

#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/polylines/PvDbPlanarPath.h"
#include "kernel/db/entities/polylines/PvDbSegmentedCurve.h"

class PvDb2dPolyline;
class PvGeLineSeg2d;
class PvGeLineSeg3d;

/// Vertices are in the coordinate system of the normal. An index beyond them throws InvalidIndex.
class PvDbPolyline : public PvDbPlanarEntity<PvDbSegmentedCurve>
{
    PV_DECLARE_CLASS(PvDbPolyline, PvDbCurve);

    PvDbPolyline();

    using SegmentType = PvGiPolyline::SegmentType;
    using Widths = PvGiPolyline::Widths;

    /// As a width: the constant width.
    static constexpr double kNoWidth = -1.0;

    /// Takes the vertices and the form of another polyline.
    void setFrom(const PvGiPolyline& source);
    /// Takes vertices at `points` joined by straight segments of the constant width, in place of its own; its form
    /// stays. For a reader that has the points of a path in one block.
    void setPoints(std::span<const PvGePoint2d> points);
    /// The same, keeping the memory of the points given.
    void setPoints(std::vector<PvGePoint2d>&& points);
    /// Takes the properties too. NotApplicable, with no change, for a polyline that has been fitted.
    PvResult convertFrom(const PvDb2dPolyline& source);
    /// Valid until the polyline changes.
    PvDbPlanarPath path() const;

    std::size_t numVerts() const { return checked(m_vertices).points.size(); }
    std::span<const PvGePoint2d> points() const { return checked(m_vertices).points; }
    const PvGePoint2d& getPointAt(std::size_t index) const { return checked(m_vertices).points[index]; }
    /// In world coordinates.
    PvGePoint3d getPoint3dAt(std::size_t index) const { return path().point3dAt(index); }
    double getBulgeAt(std::size_t index) const { return path().bulgeAt(index); }
    Widths getWidthsAt(std::size_t index) const { return path().widthsAt(index); }
    std::int32_t getVertexIdentifierAt(std::size_t index) const;
    bool hasBulges() const { return checked(m_vertices).hasBulges(); }
    bool hasWidth() const { return path().hasWidth(); }

    /// An index at or beyond the end appends.
    void addVertexAt(std::size_t index, const PvGePoint2d& point, double bulge = 0.0, double startWidth = kNoWidth,
                     double endWidth = kNoWidth, std::int32_t identifier = 0);
    void setPointAt(std::size_t index, const PvGePoint2d& point);
    void setBulgeAt(std::size_t index, double bulge);
    void setWidthsAt(std::size_t index, const Widths& widths);

    double constantWidth() const { return checked(m_constantWidth); }
    /// Replaces the widths of the vertices. A negative width throws InvalidInput.
    void setConstantWidth(double width);
    double elevation() const { return checked(m_elevation); }
    void setElevation(double elevation);
    bool isClosed() const override { return checked(m_isClosed); }
    void setClosed(bool closed);
    /// Whether a linetype runs on across the vertices.
    bool hasPlinegen() const { return checked(m_hasPlinegen); }
    void setPlinegen(bool on);

    SegmentType segType(std::size_t index) const { return path().segmentType(index); }
    /// These throw InvalidIndex for a segment of another type. The 3D forms are in world coordinates.
    PvGeLineSeg2d getLineSeg2dAt(std::size_t index) const;
    PvGeLineSeg3d getLineSegAt(std::size_t index) const;
    PvGeCircArc2d getArcSeg2dAt(std::size_t index) const;
    PvGeCircArc3d getArcSegAt(std::size_t index) const;

    PvArray<PvDbSegment> segments() const override { return path().segments(); }
    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// The polyline's own DWG fields, without those of an entity, as recorded graphics hold them.
    void readDwgGeometry(PvDbDwgFiler& filer);
    void writeDwgGeometry(PvDbDwgFiler& filer) const;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    /// Arcs and widths take only a matrix that keeps shapes in the plane.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    PvDbPlanarPath pathWithSegment(std::size_t index, SegmentType type) const;
    Widths& storedWidthsAt(std::size_t index);
    void readDxfVertexGroup(PvDbDxfFiler& filer, int code);
    void dropSurplusData(const PvDbFiler& filer);

    PvDbPlanarVertices m_vertices;
    PvArray<std::int32_t> m_identifiers;
    double m_constantWidth = 0.0;
    double m_elevation = 0.0;
    bool m_isClosed = false;
    bool m_hasPlinegen = false;
};
