#include "kernel/gi/PvGiPolyline.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"

#include <optional>

std::size_t PvGiPolyline::segmentCount() const
{
    const std::size_t vertices = vertexCount();
    return isClosed() || vertices == 0 ? vertices : vertices - 1;
}

PvGiPolyline::SegmentType PvGiPolyline::segmentType(std::size_t segment) const
{
    const std::size_t vertices = vertexCount();
    if (segment >= vertices)
        return SegmentType::Empty;
    if (vertices == 1 || segment >= segmentCount())
        return SegmentType::Point;
    // A block that a reference scales up may hold segments far shorter than the default tolerance.
    if (pointAt(segment).coincidesInItsDigits(segmentEnd(segment)))
        return SegmentType::Coincident;
    return pvIsZero(bulgeAt(segment)) ? SegmentType::Line : SegmentType::Arc;
}

PvGePoint3d PvGiPolyline::point3dAt(std::size_t vertex) const
{
    const PvGePoint3d inPlane(pointAt(vertex), elevation());
    const PvGeVector3d axis = normal();
    return axis == PvGeVector3d::kZAxis ? inPlane : PvGeMatrix3d::planeToWorld(axis) * inPlane;
}

PvGeCircArc2d PvGiPolyline::arc2dAt(std::size_t segment) const
{
    const PvGePoint2d start = pointAt(segment), end = segmentEnd(segment);
    const double bulge = bulgeAt(segment);
    if (std::optional<PvGeCircArc2d> arc = PvGeCircArc2d::fromBulge(start, end, bulge))
        return *arc;
    return {start, end, bulge};
}

/// An arc in space always turns counter-clockwise, so a clockwise one gets the opposite normal.
PvGeCircArc3d PvGiPolyline::arc3dAt(std::size_t segment) const
{
    const PvGeCircArc2d arc = arc2dAt(segment);
    const PvGeMatrix3d toModel = PvGeMatrix3d::planeToWorld(normal());
    const PvGePoint3d center = toModel * PvGePoint3d(arc.center(), elevation());
    const PvGeVector3d toStart = toModel * PvGeVector3d(pointAt(segment) - arc.center()) / arc.radius();
    const PvGeVector3d axis = arc.isClockWise() ? -toModel.getCsZAxis() : toModel.getCsZAxis();
    return {center, axis, toStart, arc.radius(), 0.0, std::abs(arc.sweep())};
}
