/// The vertices of a polyline that lies in a plane, and their presentation to the graphics interface.
#pragma once

#include "kernel/db/entities/polylines/PvDbSegment.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiPolyline.h"
#include "kernel/runtime/PvArray.h"

class PvGiWorldDraw;

/// Bulges and widths may be fewer than the points: the rest are straight, and of the constant width.
struct PvDbPlanarVertices {
    PvArray<PvGePoint2d> points;
    PvArray<double> bulges;
    PvArray<PvGiPolyline::Widths> widths;

    void clear();
    /// Stores the bulge and the widths only if they say something.
    void append(const PvGePoint2d& point, double bulge, const PvGiPolyline::Widths& pointWidths);
    /// The vertices of a polyline in place of these, kept as `append` keeps each.
    void assign(const PvGiPolyline& source);
    bool hasBulges() const;
};

/// A view, which the vertices must outlive.
class PvDbPlanarPath final : public PvGiPolyline
{
public:
    struct Form {
        PvGeVector3d normal = PvGeVector3d::kZAxis;
        double elevation = 0.0;
        double thickness = 0.0;
        double constantWidth = 0.0;
        bool isClosed = false;
        bool hasContinuousLinetype = false;
    };

    PvDbPlanarPath(const PvDbPlanarVertices& vertices, const Form& form, const PvRxObject* entity = nullptr)
        : m_vertices(vertices), m_form(form), m_entity(entity)
    {}

    std::size_t vertexCount() const override { return m_vertices.points.size(); }
    PvGePoint2d pointAt(std::size_t vertex) const override { return m_vertices.points[vertex]; }
    double bulgeAt(std::size_t segment) const override;
    Widths widthsAt(std::size_t segment) const override;
    bool isClosed() const override { return m_form.isClosed; }
    PvGeVector3d normal() const override { return m_form.normal; }
    double elevation() const override { return m_form.elevation; }
    double thickness() const override { return m_form.thickness; }
    double constantWidth() const override { return m_form.constantWidth; }
    bool hasWidth() const override;
    bool hasContinuousLinetype() const override { return m_form.hasContinuousLinetype; }
    const PvRxObject* underlyingObject() const override { return m_entity; }
    bool fillsWideSegments() const override { return m_fillsWideSegments; }

    PvArray<PvDbSegment> segments() const;
    /// Wide segments are filled if `fills` is set, and outlined otherwise.
    void draw(PvGiWorldDraw& draw, bool fills);

private:
    void checkIndex(std::size_t index) const;

    const PvDbPlanarVertices& m_vertices;
    Form m_form;
    const PvRxObject* m_entity;
    bool m_fillsWideSegments = true;
};

/// What a matrix does to the coordinate system of a normal: the plane that it makes of it, and how the points of the
/// one become points of the other. The new normal keeps to the side of the old one, so a mirroring turns the
/// polyline the other way, and its bulges change sign.
struct PvDbPlanarTransform {
    PvGeVector3d normal;
    /// Whether circles stay circles: a uniform scaling within the plane.
    bool keepsShapes = false;
    bool flips = false;
    /// Of lengths in the plane, where it keeps shapes.
    double scale = 1.0;
    /// Of the thickness along the normal.
    double rise = 1.0;

    /// Nothing when the matrix flattens the plane into a line.
    static std::optional<PvDbPlanarTransform> of(const PvGeMatrix3d& matrix, const PvGeVector3d& normal);
    /// A point of the old plane, at an elevation, in the coordinates of the new one: its z is the new elevation.
    PvGePoint3d apply(const PvGePoint3d& inPlane) const { return toNewPlane * inPlane; }

    /// From the old plane's coordinates to the new one's.
    PvGeMatrix3d toNewPlane;
};
