/// A planar polyline of lines and arcs with widths, as it travels along a conveyor.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <cstddef>

class PvGeCircArc2d;
class PvGeCircArc3d;
class PvRxObject;

/// Segment i leads from vertex i to the next one. An implementation gives the data; the geometry follows from it.
class PvGiPolyline
{
public:
    enum class SegmentType {
        Line,
        Arc,
        Coincident, ///< Both ends are the same point.
        Point,      ///< The last vertex of an open polyline, or the only one.
        Empty,
    };

    struct Widths {
        double start = 0.0;
        double end = 0.0;
    };

    virtual ~PvGiPolyline() = default;

    virtual std::size_t vertexCount() const = 0;
    /// In the object coordinate system of the normal.
    virtual PvGePoint2d pointAt(std::size_t vertex) const = 0;
    /// The tangent of a quarter of the segment's sweep, negative when it turns clockwise.
    virtual double bulgeAt(std::size_t segment) const = 0;
    virtual Widths widthsAt(std::size_t segment) const = 0;

    virtual bool isClosed() const = 0;
    virtual PvGeVector3d normal() const = 0;
    virtual double elevation() const = 0;
    virtual double thickness() const = 0;
    virtual double constantWidth() const = 0;
    virtual bool hasWidth() const = 0;
    /// Whether a linetype runs on across the vertices instead of starting anew at each.
    virtual bool hasContinuousLinetype() const = 0;
    /// The entity behind the polyline, if there is one.
    virtual const PvRxObject* underlyingObject() const { return nullptr; }
    /// Whether its wide segments are areas that FILLMODE fills, with no edges across them. A view that draws faces as
    /// faces draws those of a thickness filled either way, so the fill of the traits cannot tell.
    virtual bool fillsWideSegments() const { return true; }

    std::size_t segmentCount() const;
    SegmentType segmentType(std::size_t segment) const;
    PvGePoint2d segmentEnd(std::size_t segment) const { return pointAt(segment + 1 < vertexCount() ? segment + 1 : 0); }
    /// A vertex in model coordinates.
    PvGePoint3d point3dAt(std::size_t vertex) const;
    /// For segments of type Arc only. Both run from the segment's start to its end.
    PvGeCircArc2d arc2dAt(std::size_t segment) const;
    PvGeCircArc3d arc3dAt(std::size_t segment) const;
};
