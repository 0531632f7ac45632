/// Where the segments of a lightweight polyline lie in space, with their widths and the mitres between them.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiPolyline.h"
#include "kernel/gi/simplifier/PvGiArcSampling.h"
#include "kernel/runtime/PvArray.h"

#include <array>
#include <optional>

class PvGeEllipArc3d;

/// Every answer has the transform applied. The polyline and the transform must outlive the shape.
class PvGiPlineShape
{
public:
    using Widths = PvGiPolyline::Widths;

    PvGiPlineShape(const PvGiPolyline& polyline, const PvGeMatrix3d* transform);

    /// One past the last segment of a range in which a `count` of 0 means all of them.
    std::size_t rangeEnd(std::size_t first, std::size_t count) const;
    /// Null when the transform flattens the plane to a line.
    const PvGeVector3d* normal() const { return m_normal ? &*m_normal : nullptr; }
    /// Null without thickness.
    const PvGeVector3d* extrusion() const { return m_extrusion ? &*m_extrusion : nullptr; }

    bool isWide(std::size_t segment) const;
    PvGePoint3d startOf(std::size_t segment) const { return place(m_polyline.pointAt(segment)); }
    PvGePoint3d endOf(std::size_t segment) const { return place(m_polyline.segmentEnd(segment)); }

    /// Of a wide line: the start's right and left corner, then the end's left and right one. An end is mitred to its
    /// neighbour where the widths and the angle allow, and square otherwise.
    std::array<PvGePoint3d, 4> lineOutline(std::size_t segment) const;

    /// Whether the wide segment meets the one before it, or the one after it, edge to edge: the mitred ends of two
    /// lines, the radial ends of two arcs as wide there, or a line cut along an arc's radial end as wide as it. The
    /// edge across that end then lies inside the polyline's outline.
    bool meetsPrevious(std::size_t segment) const;
    bool meetsNext(std::size_t segment) const;

    PvGeEllipArc3d arcOf(std::size_t segment) const;
    /// Fills an empty array with points along the middle of an arc; `arc` is arcOf(segment). Where its own sampling
    /// would stray beyond the deviation, it keeps within it where it may reach the window, as pvGiAppendArcSamples
    /// does, and answers as it does whether the samples follow the window.
    bool sampleArc(std::size_t segment, const PvGeEllipArc3d& arc, double deviation,
                   const std::optional<PvGiSamplingWindow>& window, PvArray<PvGePoint3d>& points) const;
    /// Turns those samples into the outline of the wide arc: out along its outer rim and back along its inner one.
    void widenArc(std::size_t segment, const PvGeEllipArc3d& arc, PvArray<PvGePoint3d>& points) const;
    /// The box of the wide arc, whose rims are curves however finely widenArc samples them: exact for a constant
    /// width, and for one that changes, the box of the band as wide as its wider end.
    PvGeExtents3d wideArcExtents(std::size_t segment) const;

private:
    /// The two corners at one end of a wide line.
    struct Cap {
        PvGePoint2d right;
        PvGePoint2d left;
    };
    struct Strip;

    PvGePoint3d place(const PvGePoint2d& point) const { return m_toSpace * PvGePoint3d(point, m_elevation); }
    Widths widthsOf(std::size_t segment) const;
    Strip stripOf(std::size_t segment) const;

    std::optional<Cap> joinAtStart(std::size_t segment, const Strip& line) const;
    std::optional<Cap> joinAtEnd(std::size_t segment, const Strip& line) const;
    std::optional<Cap> joinLines(const Strip& first, const Strip& second) const;
    std::optional<Cap> joinToArc(const Strip& line, const PvGePoint2d& joint, std::size_t arcSegment) const;
    /// Whether the end of `first` meets the start of `second` edge to edge.
    bool meetEdgeToEdge(std::size_t first, std::size_t second) const;

    const PvGiPolyline& m_polyline;
    const PvGeMatrix3d* m_transform;
    PvGeMatrix3d m_toSpace;
    double m_elevation;
    std::optional<double> m_constantWidth;
    std::optional<PvGeVector3d> m_normal;
    std::optional<PvGeVector3d> m_extrusion;
};
