/// Turns the segments of a lightweight polyline, with their bulges and widths, into a path for dashing.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiPolyline.h"
#include "kernel/gi/linetypes/PvGiDashPath.h"

class PvGiPolylineDashPath
{
public:
    /// With `markers`, each segment's pieces carry its number, counted from 1.
    PvGiPolylineDashPath(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, double deviation, bool markers);

    /// These two are transformed. There is no extrusion without a thickness.
    PvGeVector3d normal() const;
    std::optional<PvGeVector3d> extrusion() const;

    /// Whether the pattern runs on across the vertices of these segments. A segment that tapers prevents that.
    bool isContinuous(std::size_t first, std::size_t end) const;

    /// `alone` is for a segment that is dashed by itself: a wide arc then counts as long as its outer edge.
    void append(std::size_t segment, bool alone, PvGiDashPath& path) const;

private:
    PvGiPolyline::Widths widthsOf(std::size_t segment) const;
    PvGePoint3d place(const PvGePoint2d& point) const
    {
        return m_fromPlane * PvGePoint3d(point, m_polyline.elevation());
    }
    void appendLine(std::size_t segment, PvGiDashPath::Segment piece, PvGiDashPath& path) const;
    void appendChords(std::size_t segment, bool alone, PvGiDashPath::Segment piece, PvGiDashPath& path) const;

    const PvGiPolyline& m_polyline;
    double m_deviation;
    PvGeMatrix3d m_transform;
    PvGeMatrix3d m_fromPlane;
    bool m_keepsCircles;
    bool m_markers;
};
