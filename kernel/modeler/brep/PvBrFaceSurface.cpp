#include "kernel/modeler/brep/PvBrFaceSurface.h"

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/geometry/surfaces/PvGeCone.h"
#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisSurfaceAdaptor.h"
#include "kernel/modeler/acis/AcisTopology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

/// How far the range of a plane or cone reaches past the face's boundary, as a part of the boundary's span.
constexpr double kRangeMargin = 1.0 / 100;
/// The tolerance of the parameter inversions of the boundary's extreme points.
constexpr double kInversionTolerance = 1e-10;
/// The tolerance of the ranges that bound the surface.
constexpr double kRangeTolerance = 1e-12;

std::optional<PvGePoint3d> vertexPoint(const ACIS::Vertex* vertex)
{
    const ACIS::Point* point = vertex ? vertex->point() : nullptr;
    return point ? std::optional(point->position()) : std::nullopt;
}

/// The points of one edge among which its extremes lie: an arc's box corners, a line's ends, a spline's control
/// points, else its start.
void addCandidates(const ACIS::Edge& edge, std::vector<PvGePoint3d>& points)
{
    const ACIS::Curve* curve = edge.curve();
    const ACIS::Curve::Kind kind = curve ? curve->kind() : ACIS::Curve::Kind::Unknown;
    if (kind == ACIS::Curve::Kind::Ellipse) {
        if (const std::unique_ptr<PvGeCurve3d> arc = edge.geCurve()) {
            const PvGeBoundBlock3d box = arc->orthoBoundBlock();
            const PvGePoint3d& low = box.minPoint();
            const PvGePoint3d& high = box.maxPoint();
            for (int corner = 0; corner < 8; ++corner)
                points.emplace_back(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y,
                                    corner & 4 ? high.z : low.z);
            return;
        }
    } else if (kind == ACIS::Curve::Kind::Intcurve) {
        const std::unique_ptr<PvGeCurve3d> whole = curve->geCurve();
        if (const auto* spline = dynamic_cast<const PvGeNurbCurve3d*>(whole.get())) {
            for (int i = 0; i < spline->numControlPoints(); ++i)
                points.push_back(spline->controlPointAt(i));
            return;
        }
    } else if (kind == ACIS::Curve::Kind::Straight) {
        if (const auto end = vertexPoint(edge.endVertex()))
            points.push_back(*end);
    }
    if (const auto start = vertexPoint(edge.startVertex()))
        points.push_back(*start);
}

std::vector<PvGePoint3d> boundaryCandidates(const ACIS::Face& face)
{
    std::vector<PvGePoint3d> points;
    for (const ACIS::Loop* loop : face.loops())
        for (const ACIS::Coedge* coedge : loop->coedges())
            if (const ACIS::Edge* edge = coedge->edge())
                addCandidates(*edge, points);
    return points;
}

/// The candidate farthest along `direction`; nullopt without candidates.
std::optional<PvGePoint3d> extremeAlong(const std::vector<PvGePoint3d>& points, const PvGeVector3d& direction)
{
    const auto farthest = std::ranges::max_element(
        points, {}, [&direction](const PvGePoint3d& point) { return point.asVector().dotProduct(direction); });
    return farthest == points.end() ? std::nullopt : std::optional(*farthest);
}

/// The smallest and largest parameter, in u or v, of the extremes along the directions.
template <std::size_t N>
std::optional<PvGeInterval> paramSpan(const PvGeSurface& surface, const std::vector<PvGePoint3d>& points,
                                      const std::array<PvGeVector3d, N>& directions, bool inU)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const PvGeVector3d& direction : directions) {
        const std::optional<PvGePoint3d> extreme = extremeAlong(points, direction);
        if (!extreme)
            return std::nullopt;
        const PvGePoint2d param = surface.paramOf(*extreme, PvGeTolerance(kInversionTolerance));
        const double t = inU ? param.x : param.y;
        low = std::min(low, t);
        high = std::max(high, t);
    }
    if (!std::isfinite(low) || !std::isfinite(high))
        return std::nullopt;
    return PvGeInterval(low, high, kRangeTolerance);
}

PvGeInterval widened(const PvGeInterval& span)
{
    const double margin = span.length() * kRangeMargin;
    return PvGeInterval(span.lowerBound() - margin, span.upperBound() + margin, kRangeTolerance);
}

std::unique_ptr<PvGeSurface> wrapped(const PvGeSurface& surface)
{
    return std::make_unique<PvGeExternalBoundedSurface>(ACIS::ABSurface_ExternalImpl(surface), 0);
}

std::unique_ptr<PvGeSurface> boundedPlane(const ACIS::Face& face, PvGePlane& plane)
{
    const std::vector<PvGePoint3d> points = boundaryCandidates(face);
    const PvGeVector3d u = plane.uAxis();
    const PvGeVector3d v = plane.vAxis();
    const auto uSpan = paramSpan(plane, points, std::array{u, -u}, true);
    const auto vSpan = paramSpan(plane, points, std::array{v, -v}, false);
    if (uSpan && vSpan)
        plane.setEnvelope({widened(*uSpan), widened(*vSpan)});
    return wrapped(plane);
}

/// A cone's range ends at its apex where the face reaches it, so that no part of the other nappe is meant.
std::unique_ptr<PvGeSurface> boundedCone(const ACIS::Face& face, PvGeConicalSurface& cone)
{
    const std::vector<PvGePoint3d> points = boundaryCandidates(face);
    const PvGeVector3d axis = cone.axis();
    const auto span = paramSpan(cone, points, std::array{axis, -axis}, true);
    if (!span)
        return wrapped(cone);
    const double margin = span->length() * kRangeMargin;
    double lower = span->lowerBound() - margin;
    double upper = span->upperBound() + margin;
    if (const std::optional<PvGePoint3d> apex = cone.apex()) {
        const double apexParam = cone.paramOf(*apex, PvGeTolerance(kInversionTolerance)).x;
        if (std::fabs(span->upperBound() - apexParam) <= margin)
            upper = apexParam;
        if (std::fabs(span->lowerBound() - apexParam) <= margin)
            lower = apexParam;
    }
    cone.setRangeInU(PvGeInterval(lower, upper, kRangeTolerance));
    return wrapped(cone);
}

} // namespace

std::unique_ptr<PvGeSurface> pvBrFaceSurface(const ACIS::Face& face)
{
    const ACIS::Surface* surface = face.surface();
    if (!surface)
        return nullptr;
    if (dynamic_cast<const ACIS::Plane*>(surface) || dynamic_cast<const ACIS::Cone*>(surface)) {
        const std::unique_ptr<PvGeSurface> library = surface->librarySurface();
        if (auto* plane = dynamic_cast<PvGePlane*>(library.get()))
            return boundedPlane(face, *plane);
        if (auto* cone = dynamic_cast<PvGeConicalSurface*>(library.get()))
            return boundedCone(face, *cone);
        return nullptr;
    }
    return surface->geSurface();
}

PvGeEntityKind pvBrFaceSurfaceKind(const ACIS::Face& face)
{
    const ACIS::Surface* surface = face.surface();
    const std::unique_ptr<PvGeSurface> library = surface ? surface->librarySurface() : nullptr;
    return library ? library->type() : PvGeEntityKind::kExternalBoundedSurface;
}
