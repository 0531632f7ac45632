#include "kernel/gi/conveyor/PvGiOrthoClipper.h"

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/geometry/polygons/PvGePolygonClipping.h"
#include "kernel/geometry/polygons/PvGePolygonCutting.h"
#include "kernel/geometry/polygons/PvGeRingNesting.h"
#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/simplifier/PvGiImageFrame.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvScopedValue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
/// A plane whose normal leans less than this from the horizontal is cut as a wall of the prism would be.
constexpr double kLeastSlope = 1e-8;

/// The parameters of a line between which it lies inside every slab that it was cut to.
struct Span {
    double first;
    double last;

    bool isEmpty() const { return !(first <= last); }

    void cutToSlab(double base, double direction, std::optional<double> low, std::optional<double> high)
    {
        if (direction == 0.0) {
            if ((low && base < *low) || (high && base > *high))
                last = -kInfinity;
            return;
        }
        const double atLow = low ? (*low - base) / direction : -kInfinity * direction;
        const double atHigh = high ? (*high - base) / direction : kInfinity * direction;
        first = std::max(first, std::min(atLow, atHigh));
        last = std::min(last, std::max(atLow, atHigh));
    }
};

/// Whether the segment meets the box, by cutting it to the box's slabs.
bool meetsBox(const PvGePoint2d& from, const PvGePoint2d& to, const PvGeExtents2d& box)
{
    Span span{0, 1};
    const PvGeVector2d way = to - from;
    span.cutToSlab(from.x, way.x, box.minPoint().x, box.maxPoint().x);
    span.cutToSlab(from.y, way.y, box.minPoint().y, box.maxPoint().y);
    return !span.isEmpty();
}

PvGeExtents2d flat(const PvGeExtents3d& box)
{
    return {box.minPoint().convert2d(), box.maxPoint().convert2d()};
}

/// Relative to the size of the coordinates: what a vertex of a face may move by when it is taken into the face's plane
/// and back, or be off that plane, and still count as itself.
constexpr double kMatchTolerance = 1e-8;

double matchToleranceFor(std::span<const PvGePoint3d> points)
{
    double largest = 1.0;
    for (const PvGePoint3d& point : points)
        largest = std::max({largest, std::abs(point.x), std::abs(point.y), std::abs(point.z)});
    return kMatchTolerance * largest;
}

/// Whether the segment from `c` to `d` lies on the line through `a` and `b`.
bool isCollinearPair(const PvGePoint3d& a, const PvGePoint3d& b, const PvGePoint3d& c, const PvGePoint3d& d,
                     double tolerance)
{
    const PvGeVector3d along = b - a;
    const double length = along.length();
    if (!(length > tolerance))
        return false;
    const auto offLine = [&](const PvGePoint3d& p) { return (p - a).crossProduct(along).length() / length; };
    return offLine(c) <= tolerance && offLine(d) <= tolerance;
}

} // namespace

struct PvGiOrthoClipper::PlaneFrame {
    PvGePoint3d origin;
    PvGeVector3d normal;
    /// A wall is cut in its own coordinates: along its trace in the XY plane, and up.
    bool isWall = false;
    PvGeVector3d along;

    PlaneFrame(const PvGePoint3d& point, const PvGeVector3d& planeNormal) : origin(point), normal(planeNormal)
    {
        isWall = std::abs(normal.z) <= kLeastSlope;
        if (isWall)
            along = PvGeVector3d(-normal.y, normal.x, 0).normal();
    }

    PvGePoint2d to2d(const PvGePoint3d& p) const
    {
        return isWall ? PvGePoint2d((p - origin).dotProduct(along), p.z) : p.convert2d();
    }

    PvGePoint3d to3d(const PvGePoint2d& q) const
    {
        if (isWall)
            return {origin.x + along.x * q.x, origin.y + along.y * q.x, q.y};
        const double rise = normal.x * (q.x - origin.x) + normal.y * (q.y - origin.y);
        return {q.x, q.y, origin.z - rise / normal.z};
    }
};

/// A vertex that a cut makes inside the triangle gets what lies between its corners' normals and colours, in
/// proportion to how near it is to each corner.
class PvGiOrthoClipper::CutTriangle
{
public:
    CutTriangle(std::span<const PvGePoint3d> vertices, const PvGiVertexAttributes& attributes,
                std::span<const std::int32_t, 3> corners)
    {
        for (std::size_t i = 0; i < 3; ++i) {
            m_corners[i] = pvGiEntry(vertices, corners[i]);
            if (!attributes.normals.empty())
                m_normals[i] = pvGiEntry(attributes.normals, corners[i]);
            if (!attributes.trueColors.empty())
                m_colors[i] = pvGiEntry(attributes.trueColors, corners[i]);
        }
        m_hasNormals = !attributes.normals.empty();
        m_hasColors = !attributes.trueColors.empty();
    }

    bool hasNormals() const { return m_hasNormals; }
    bool hasColors() const { return m_hasColors; }

    PvGeVector3d normalAt(const PvGePoint3d& point) const
    {
        const Weights weights = weightsAt(point);
        return m_normals[0] * weights[0] + m_normals[1] * weights[1] + m_normals[2] * weights[2];
    }

    PvCmEntityColor colorAt(const PvGePoint3d& point) const
    {
        const Weights weights = weightsAt(point);
        const auto mix = [&](std::uint8_t (PvCmEntityColor::*channel)() const) {
            double value = 0;
            for (std::size_t i = 0; i < 3; ++i)
                value += weights[i] * (m_colors[i].*channel)();
            return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
        };
        return {mix(&PvCmEntityColor::red), mix(&PvCmEntityColor::green), mix(&PvCmEntityColor::blue)};
    }

private:
    using Weights = std::array<double, 3>;

    /// Barycentric, from the areas of the triangles that the point makes with each side. A triangle without area
    /// gives its nearest corner all the weight.
    Weights weightsAt(const PvGePoint3d& point) const
    {
        if (const std::optional<Weights> weights = pvGeTriangleWeights(point, m_corners))
            return *weights;
        Weights nearest{};
        std::size_t best = 0;
        for (std::size_t i = 1; i < 3; ++i) {
            if (point.distanceTo(m_corners[i]) < point.distanceTo(m_corners[best]))
                best = i;
        }
        nearest[best] = 1;
        return nearest;
    }

    std::array<PvGePoint3d, 3> m_corners;
    std::array<PvGeVector3d, 3> m_normals;
    std::array<PvCmEntityColor, 3> m_colors;
    bool m_hasNormals = false;
    bool m_hasColors = false;
};

void PvGiOrthoClipper::setBoundary(std::span<const PvGePoint2d> points, std::optional<double> bottom,
                                   std::optional<double> top)
{
    const auto isNumber = [](std::optional<double> limit) { return !limit || !std::isnan(*limit); };
    if (points.size() == 1 || !isNumber(bottom) || !isNumber(top))
        throw PvError(PvResult::InvalidInput);

    const bool wasActive = isActive();
    m_isRectangle = points.size() == 2;
    m_ring.clear();
    for (const PvGePoint3d& corner : pvGiClosedOutline(points, PvGeMatrix3d()))
        m_ring.push_back(corner.convert2d());
    if (!m_ring.empty())
        m_ring.pop_back();
    m_box = {};
    m_box.addPoints(m_ring);
    m_bottom = bottom;
    m_top = top;
    if (isActive() != wasActive)
        relinkSources();
}

void PvGiOrthoClipper::setDrawContext(PvGiConveyorContext* context)
{
    PvGiGeometrySimplifier::setDrawContext(context);
    m_measure.setDrawContext(context);
}

/// A point at a limit is inside, as everywhere in the conveyor: a lone point is kept as a segment that ends at the
/// limit is, though a strict test of lone points would drop it.
bool PvGiOrthoClipper::isInsideLimits(double z) const
{
    return (!m_bottom || z >= *m_bottom) && (!m_top || z <= *m_top);
}

/// A boundary's edge may cross a box whose corners all lie inside, where a slit of the outside runs through it.
bool PvGiOrthoClipper::isInsideBoundary(const PvGeExtents2d& box) const
{
    if (m_ring.empty())
        return true;
    if (m_isRectangle)
        return m_box.contains(box);
    const PvGePoint2d corners[] = {
        box.minPoint(), {box.minPoint().x, box.maxPoint().y}, box.maxPoint(), {box.maxPoint().x, box.minPoint().y}};
    for (const PvGePoint2d& corner : corners) {
        if (pvgePointInPolygon(corner, m_ring) != PvGeContainment::Inside)
            return false;
    }
    for (std::size_t i = 0; i < m_ring.size(); ++i) {
        if (meetsBox(m_ring[i], m_ring[(i + 1) % m_ring.size()], box))
            return false;
    }
    return true;
}

PvGiOrthoClipper::Relation PvGiOrthoClipper::relationOf(const PvGeExtents3d& box) const
{
    if (!box.isValidExtents())
        return Relation::Outside;
    if ((m_bottom && box.maxPoint().z < *m_bottom) || (m_top && box.minPoint().z > *m_top))
        return Relation::Outside;
    const PvGeExtents2d base = flat(box);
    if (!m_ring.empty() && base.isDisjoint(m_box))
        return Relation::Outside;
    const bool inside = isInsideLimits(box.minPoint().z) && isInsideLimits(box.maxPoint().z) && isInsideBoundary(base);
    return inside ? Relation::Inside : Relation::Crossing;
}

PvGiOrthoClipper::Relation PvGiOrthoClipper::relationOf(std::span<const PvGePoint3d> points,
                                                        const PvGeVector3d* extrusion) const
{
    PvGeExtents3d box;
    box.addPoints(points);
    if (box.isValidExtents() && extrusion)
        box.addExt({box.minPoint() + *extrusion, box.maxPoint() + *extrusion});
    return relationOf(box);
}

template <class Draw, class Simplify>
void PvGiOrthoClipper::route(Draw draw, Simplify simplify)
{
    m_measure.resetExtents();
    draw(static_cast<PvGiConveyorGeometry&>(m_measure));
    // What cannot be measured is left to the simplifier, which cuts what it can draw of it.
    const std::optional<PvGeExtents3d> box = m_measure.getExtents();
    switch (box ? relationOf(*box) : Relation::Crossing) {
    case Relation::Inside: return draw(destGeometry());
    case Relation::Crossing: return simplify();
    case Relation::Outside: return;
    }
}

template <class Take>
void PvGiOrthoClipper::clipPolyline(std::span<const PvGePoint3d> points, Take take)
{
    m_run.clear();
    std::size_t runSegment = 0;
    // The first run of a closed polyline that starts where the polyline does waits at the front of m_run for the last,
    // which goes on through it: the polyline is joined there as when it is drawn whole.
    const bool isClosed = points.size() > 3 && points.front().isEqualTo(points.back());
    std::size_t runStart = 0;
    bool holdsFirstRun = false;
    const auto runFrom = [&](std::size_t first) { return std::span<const PvGePoint3d>(m_run).subspan(first); };
    const auto flush = [&] {
        const bool isFirstOfClosed = isClosed && !holdsFirstRun && runStart == 0 && runSegment == 0 && !m_run.empty() &&
                                     m_run.front().isEqualTo(points.front());
        if (isFirstOfClosed) {
            holdsFirstRun = true;
            runStart = m_run.size();
            return;
        }
        if (m_run.size() > runStart)
            take(runFrom(runStart), runSegment);
        m_run.resize(runStart);
    };
    const auto addPiece = [&](std::size_t segment, const PvGePoint3d& from, const PvGePoint3d& to) {
        if (m_run.size() == runStart || !m_run.back().isEqualTo(from)) {
            flush();
            m_run.push_back(from);
            runSegment = segment;
        }
        m_run.push_back(to);
    };

    if (points.size() == 1 && relationOf(points, nullptr) == Relation::Inside)
        m_run.push_back(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        const std::size_t segment = i - 1;
        const PvGePoint3d& start = points[segment];
        const PvGeVector3d way = points[i] - start;
        Span span{0, 1};
        span.cutToSlab(start.z, way.z, m_bottom, m_top);
        if (span.isEmpty())
            continue;

        const PvGePoint3d from = start + way * span.first;
        const PvGePoint3d to = start + way * span.last;
        const PvGeVector2d flatWay = (to - from).convert2d();
        if (m_ring.empty()) {
            addPiece(segment, from, to);
        } else if (m_isRectangle) {
            // A rectangle is two more slabs, and needs no search along the boundary.
            Span inside{0, 1};
            const PvGeVector3d part = to - from;
            inside.cutToSlab(from.x, part.x, m_box.minPoint().x, m_box.maxPoint().x);
            inside.cutToSlab(from.y, part.y, m_box.minPoint().y, m_box.maxPoint().y);
            if (!inside.isEmpty())
                addPiece(segment, inside.first == 0 ? from : from + part * inside.first,
                         inside.last == 1 ? to : from + part * inside.last);
        } else if (flatWay.isZeroLength()) {
            if (pvgePointInPolygon(from.convert2d(), m_ring) != PvGeContainment::Outside)
                addPiece(segment, from, to);
        } else {
            const double lengthSqrd = flatWay.lengthSqrd();
            const auto at = [&](const PvGePoint2d& point) {
                return from + (to - from) * ((point - from.convert2d()).dotProduct(flatWay) / lengthSqrd);
            };
            for (const PvGeEdge2d& piece : pvgeSplitSegmentByContour({from.convert2d(), to.convert2d()}, m_ring))
                addPiece(segment, piece.start == from.convert2d() ? from : at(piece.start),
                         piece.end == to.convert2d() ? to : at(piece.end));
        }
    }
    if (!holdsFirstRun) {
        if (m_run.size() > runStart)
            take(runFrom(runStart), runSegment);
        m_run.clear();
        return;
    }
    const std::size_t firstRunEnd = runStart;
    runStart = 0;
    if (m_run.size() > firstRunEnd && m_run.back().isEqualTo(points.back())) {
        m_run.append(runFrom(1).first(firstRunEnd - 1));
        take(runFrom(firstRunEnd), runSegment);
    } else {
        take(std::span<const PvGePoint3d>(m_run).first(firstRunEnd), 0);
        if (m_run.size() > firstRunEnd)
            take(runFrom(firstRunEnd), runSegment);
    }
    m_run.clear();
}

/// Selection tells the segments of a polyline apart by their markers, counted on from the base marker: a piece
/// takes the marker of the segment in which it starts.
void PvGiOrthoClipper::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                    const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    switch (relationOf(points, extrusion)) {
    case Relation::Inside: return destGeometry().polylineProc(points, normal, extrusion, baseMarker);
    case Relation::Outside: return;
    case Relation::Crossing:
        if (extrusion && !extrusion->isZeroLength(PvGeGlobals::zeroTolerance))
            return PvGiGeometrySimplifier::polylineProc(points, normal, extrusion, baseMarker);
        clipPolyline(points, [&](std::span<const PvGePoint3d> piece, std::size_t firstSegment) {
            const PvGiMarker marker = baseMarker < 0 ? baseMarker : baseMarker + static_cast<PvGiMarker>(firstSegment);
            destGeometry().polylineProc(piece, normal, nullptr, marker);
        });
    }
}

void PvGiOrthoClipper::outputPolyline(std::span<const PvGePoint3d> points)
{
    clipPolyline(points, [&](std::span<const PvGePoint3d> piece, std::size_t) { destGeometry().polylineProc(piece); });
}

/// An outline is cut as a line, and only a filled polygon as an area: the cut must not draw the boundary's edges.
void PvGiOrthoClipper::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                   const PvGeVector3d* extrusion)
{
    switch (relationOf(points, extrusion)) {
    case Relation::Inside: return destGeometry().polygonProc(points, normal, extrusion);
    case Relation::Outside: return;
    case Relation::Crossing: break;
    }
    if (extrusion && !extrusion->isZeroLength(PvGeGlobals::zeroTolerance))
        return PvGiGeometrySimplifier::polygonProc(points, normal, extrusion);

    const FillMode fill = resolveFillMode();
    if (fill.faces) {
        const PvScopedValue outlined(m_outlinedApart, fill.edges);
        clipArea(points, normal);
    }
    if (fill.edges || !fill.faces) {
        const auto outline = borrowPoints();
        outline->append(points);
        outline->push_back(points.front());
        clipPolyline(*outline, [&](std::span<const PvGePoint3d> piece, std::size_t) {
            destGeometry().polylineProc(piece, normal, nullptr, kPvGiNoMarker);
        });
    }
}

void PvGiOrthoClipper::outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal)
{
    if (points.size() < 3)
        return outputPolyline(points);
    clipArea(points, normal);
}

void PvGiOrthoClipper::clipArea(std::span<const PvGePoint3d> points, const PvGeVector3d* normal)
{
    const std::optional<PvGeVector3d> planeNormal = normal ? normal->normal() : pvgeCalculateNormal(points);
    if (!planeNormal || planeNormal->isZeroLength())
        return outputPolyline(points);

    // The limits cut the polygon in space; the boundary cuts what is left in the polygon's plane.
    PvArray<PvGePolygon3d> pieces{PvGePolygon3d(points.begin(), points.end())};
    const auto cutBy = [&pieces](double z, const PvGeVector3d& inwards) {
        PvArray<PvGePolygon3d> kept;
        pvgeClipPolygonsByPlane(pieces, kept, {0, 0, z}, inwards);
        pieces = std::move(kept);
    };
    if (m_bottom)
        cutBy(*m_bottom, PvGeVector3d::kZAxis);
    if (m_top)
        cutBy(*m_top, -PvGeVector3d::kZAxis);

    for (const PvGePolygon3d& piece : pieces) {
        if (piece.size() < 3)
            continue;
        const PlaneFrame frame(piece.front(), *planeNormal);
        PvGeRing flatPiece;
        PvGeExtents2d reach;
        for (const PvGePoint3d& point : piece) {
            flatPiece.push_back(frame.to2d(point));
            reach.addPoint(flatPiece.back());
        }
        const bool isClockwise = pvgeSignedArea(flatPiece) < 0;
        if (m_ring.empty()) {
            drawFaces(std::span(&flatPiece, 1), frame, isClockwise);
            continue;
        }
        const PvArray<PvGeRing> section = prismSection(frame, reach);
        drawFaces(pvgeClipPolygons(std::span(&flatPiece, 1), section, PvGeClipOperation::Intersection), frame,
                  isClockwise);
    }
}

/// Seen from above, a plane that is not a wall lies over the boundary itself. A wall meets the prism in strips, as
/// wide as the stretches of its trace that lie inside the boundary and as high as the polygon.
PvArray<PvGeRing> PvGiOrthoClipper::prismSection(const PlaneFrame& frame, const PvGeExtents2d& reach) const
{
    if (!frame.isWall)
        return {m_ring};

    PvArray<PvGeRing> strips;
    const double low = reach.minPoint().y - 1.0;
    const double high = reach.maxPoint().y + 1.0;
    const PvGePoint2d traceStart = frame.to3d({reach.minPoint().x, 0}).convert2d();
    const PvGePoint2d traceEnd = frame.to3d({reach.maxPoint().x, 0}).convert2d();
    const PvGePoint2d origin = frame.origin.convert2d();
    const PvGeVector2d along = frame.along.convert2d();
    for (const PvGeEdge2d& stretch : pvgeSplitSegmentByContour({traceStart, traceEnd}, m_ring)) {
        const double from = (stretch.start - origin).dotProduct(along);
        const double to = (stretch.end - origin).dotProduct(along);
        strips.push_back(PvGeRing{{from, low}, {to, low}, {to, high}, {from, high}});
    }
    return strips;
}

/// The pieces of a triangle that tessellation made are faces of a shell whose edges are all hidden: the triangle's
/// sides are no edges of what was drawn.
void PvGiOrthoClipper::outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal)
{
    const PvScopedValue ofTriangle(m_cutsTriangle, true);
    const PvGiVertexAttributes* given = vertexAttributes();
    if (!given || (given->normals.empty() && given->trueColors.empty()))
        return PvGiGeometrySimplifier::outputTriangle(corners, normal);
    const CutTriangle triangle(vertexList(), *given, corners);
    const PvScopedValue cut(m_cutTriangle, &triangle);
    PvGiGeometrySimplifier::outputTriangle(corners, normal);
}

void PvGiOrthoClipper::drawFaces(std::span<const PvGeRing> rings, const PlaneFrame& frame, bool isClockwise)
{
    if (rings.empty())
        return;
    const bool hidesEdges = m_cutsTriangle || m_outlinedApart;
    if (rings.size() == 1 && rings.front().size() > 2 && !hidesEdges) {
        // A piece turns the way its polygon turned, whichever way the cut hands it out.
        const PvGeRing& ring = rings.front();
        const auto corners = borrowPoints();
        for (const PvGePoint2d& point : ring)
            corners->push_back(frame.to3d(point));
        if ((pvgeSignedArea(ring) < 0) != isClockwise)
            std::reverse(corners->begin(), corners->end());
        return destGeometry().polygonProc(*corners, &frame.normal, nullptr);
    }

    const PvGeShell2d faces = pvgeLoopsToShell(rings);
    const auto vertices = borrowPoints();
    for (const PvGePoint2d& point : faces.points)
        vertices->push_back(frame.to3d(point));
    std::size_t faceCount = 0;
    for (std::size_t i = 0; i < faces.faceList.size(); i += std::abs(faces.faceList[i]) + 1)
        faceCount += faces.faceList[i] > 0 ? 1 : 0;
    const PvArray<PvGeVector3d> normals(faceCount, frame.normal);
    const PvGiFaceAttributes faceData{.normals = normals};
    const PvGiVertexAttributes* vertexData = m_cutTriangle ? &interpolateVertexAttributes(*vertices) : nullptr;
    const PvArray<PvGiVisibility> hidden(hidesEdges ? pvGiCountCorners(faces.faceList) : 0, PvGiVisibility::Invisible);
    const PvGiEdgeAttributes edgeData{.visibility = hidden};
    destGeometry().shellProc({.vertices = *vertices,
                              .faceList = faces.faceList,
                              .edgeData = hidesEdges ? &edgeData : nullptr,
                              .faceData = &faceData,
                              .vertexData = vertexData});
}

const PvGiVertexAttributes& PvGiOrthoClipper::interpolateVertexAttributes(std::span<const PvGePoint3d> vertices)
{
    m_cutNormals.clear();
    m_cutColors.clear();
    for (const PvGePoint3d& vertex : vertices) {
        if (m_cutTriangle->hasNormals())
            m_cutNormals.push_back(m_cutTriangle->normalAt(vertex));
        if (m_cutTriangle->hasColors())
            m_cutColors.push_back(m_cutTriangle->colorAt(vertex));
    }
    m_cutVertexData = {
        .normals = m_cutNormals, .orientation = vertexAttributes()->orientation, .trueColors = m_cutColors};
    return m_cutVertexData;
}

void PvGiOrthoClipper::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                                 std::size_t segmentCount)
{
    route([&](PvGiConveyorGeometry& to) { to.plineProc(polyline, transform, firstSegment, segmentCount); },
          [&] { PvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, segmentCount); });
}

/// Cut to the boundary's box first, an endless line becomes a segment; a line that stays endless lies inside.
void PvGiOrthoClipper::clipLine(const PvGePoint3d& base, const PvGeVector3d& direction, double first)
{
    Span span{first, kInfinity};
    if (!m_ring.empty()) {
        span.cutToSlab(base.x, direction.x, m_box.minPoint().x, m_box.maxPoint().x);
        span.cutToSlab(base.y, direction.y, m_box.minPoint().y, m_box.maxPoint().y);
    }
    span.cutToSlab(base.z, direction.z, m_bottom, m_top);
    if (span.isEmpty())
        return;
    if (span.first == -kInfinity || span.last == kInfinity) {
        if (first == 0.0)
            return destGeometry().rayProc(base + direction * span.first, direction);
        return destGeometry().xlineProc(base, direction);
    }
    polylineProc(std::array{base + direction * span.first, base + direction * span.last});
}

void PvGiOrthoClipper::xlineProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    clipLine(base, direction, -kInfinity);
}

void PvGiOrthoClipper::rayProc(const PvGePoint3d& base, const PvGeVector3d& direction)
{
    clipLine(base, direction, 0.0);
}

void PvGiOrthoClipper::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                  const PvGeVector3d* extrusion)
{
    route([&](PvGiConveyorGeometry& to) { to.circleProc(center, radius, normal, extrusion); },
          [&] { PvGiGeometrySimplifier::circleProc(center, radius, normal, extrusion); });
}

void PvGiOrthoClipper::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                                  const PvGeVector3d* extrusion)
{
    route([&](PvGiConveyorGeometry& to) { to.circleProc(first, second, third, extrusion); },
          [&] { PvGiGeometrySimplifier::circleProc(first, second, third, extrusion); });
}

void PvGiOrthoClipper::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                       const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                       const PvGeVector3d* extrusion)
{
    route(
        [&](PvGiConveyorGeometry& to) {
            to.circularArcProc(center, radius, normal, startVector, sweepAngle, type, extrusion);
        },
        [&] {
            PvGiGeometrySimplifier::circularArcProc(center, radius, normal, startVector, sweepAngle, type, extrusion);
        });
}

void PvGiOrthoClipper::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                       PvGiArcType type, const PvGeVector3d* extrusion)
{
    route([&](PvGiConveyorGeometry& to) { to.circularArcProc(start, through, end, type, extrusion); },
          [&] { PvGiGeometrySimplifier::circularArcProc(start, through, end, type, extrusion); });
}

void PvGiOrthoClipper::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                                    const PvGeVector3d* extrusion)
{
    route([&](PvGiConveyorGeometry& to) { to.ellipArcProc(arc, endPoints, type, extrusion); },
          [&] { PvGiGeometrySimplifier::ellipArcProc(arc, endPoints, type, extrusion); });
}

void PvGiOrthoClipper::nurbsProc(const PvGeNurbCurve3d& curve)
{
    route([&](PvGiConveyorGeometry& to) { to.nurbsProc(curve); }, [&] { PvGiGeometrySimplifier::nurbsProc(curve); });
}

void PvGiOrthoClipper::meshProc(const PvGiMesh& mesh)
{
    switch (relationOf(mesh.vertices, nullptr)) {
    case Relation::Inside: return destGeometry().meshProc(mesh);
    case Relation::Crossing: return PvGiGeometrySimplifier::meshProc(mesh);
    case Relation::Outside: return;
    }
}

/// A cut shell stays one shell. Cut by the limits alone, its faces share the points where the cuts meet their edges.
template <class PassOn>
void PvGiOrthoClipper::routeShell(const PvGiShell& shell, PassOn passOn)
{
    switch (relationOf(shell.vertices, nullptr)) {
    case Relation::Inside: return passOn();
    case Relation::Crossing:
        if (m_ring.empty() && m_zRangeShells.clip(shell, m_bottom, m_top, destGeometry()))
            return;
        return clipShell(shell);
    case Relation::Outside: return;
    }
}

void PvGiOrthoClipper::shellProc(const PvGiShell& shell)
{
    routeShell(shell, [&] { destGeometry().shellProc(shell); });
}

void PvGiOrthoClipper::glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles)
{
    routeShell(outline, [&] { destGeometry().glyphProc(outline, triangles); });
}

void PvGiOrthoClipper::clipShell(const PvGiShell& shell)
{
    pvGiCheckFaceList(shell);
    m_clippedShell.reset(shell);
    PvGiFaceListReader faces(shell.faceList);
    std::size_t edge = 0;
    std::size_t face = 0;
    while (const std::optional<std::span<const std::int32_t>> entries = faces.nextFace()) {
        m_faceLoops.clear();
        PvGiFaceListReader loops(*entries);
        while (const std::optional<PvGiLoop> loop = loops.nextLoop())
            m_faceLoops.push_back(*loop);
        if (!m_faceLoops.empty() && !m_faceLoops.front().isHole)
            clipShellFace(shell, m_faceLoops, edge, face++);
        for (const PvGiLoop& loop : m_faceLoops)
            edge += loop.corners.size();
    }
    if (m_clippedShell.hasFaces())
        destGeometry().shellProc(m_clippedShell.shell());
}

/// A face is cut in its plane, with its holes. One that is not flat is cut as the triangles of a fan from its first
/// corner, as the simplifier would draw it.
void PvGiOrthoClipper::clipShellFace(const PvGiShell& shell, std::span<const PvGiLoop> loops, std::size_t edge,
                                     std::size_t face)
{
    const auto pointsOf = [&](std::span<const std::int32_t> corners) {
        PvArray<PvGePoint3d> points;
        for (const std::int32_t corner : corners)
            points.push_back(shell.vertices[static_cast<std::size_t>(corner)]);
        return points;
    };
    const auto cutPlanar = [&](std::span<const PvGePoint3d> outline, const PvGeVector3d& normal,
                               std::span<const PvGiLoop> holes) {
        const PlaneFrame frame(outline.front(), normal);
        PvArray<PvGeRing> flatLoops(1);
        for (const PvGePoint3d& point : outline)
            flatLoops.front().push_back(frame.to2d(point));
        for (const PvGiLoop& hole : holes) {
            PvGeRing& ring = flatLoops.emplace_back();
            for (const std::int32_t corner : hole.corners)
                ring.push_back(frame.to2d(shell.vertices[static_cast<std::size_t>(corner)]));
        }
        addShellPieces(shell, loops, edge, face, frame, sectionOf(std::move(flatLoops), frame));
    };

    const PvArray<PvGePoint3d> outline = pointsOf(loops.front().corners);
    std::optional<PvGeVector3d> normal;
    if (const PvGeVector3d* given = pvGiFaceNormal(shell.faceData, face); given && !given->isZeroLength())
        normal = given->normal();
    else
        normal = pvgeCalculateNormal(outline);
    if (!normal || normal->isZeroLength() || outline.size() < 3)
        return;

    const double tolerance = matchToleranceFor(outline);
    const bool isFlat = std::ranges::all_of(outline, [&](const PvGePoint3d& point) {
        return std::abs((point - outline.front()).dotProduct(*normal)) <= tolerance;
    });
    if (isFlat || loops.size() > 1)
        return cutPlanar(outline, *normal, loops.subspan(1));
    for (std::size_t k = 1; k + 1 < outline.size(); ++k) {
        const PvGePoint3d triangle[] = {outline[0], outline[k], outline[k + 1]};
        if (const std::optional<PvGeVector3d> own = pvgeCalculateNormal(triangle); own && !own->isZeroLength())
            cutPlanar(triangle, own->normal(), {});
    }
}

PvArray<PvGeRing> PvGiOrthoClipper::sectionOf(PvArray<PvGeRing> loops, const PlaneFrame& frame) const
{
    PvGeExtents2d reach;
    for (const PvGeRing& ring : loops)
        reach.addPoints(ring);
    PvArray<PvGeRing> kept = cutToLimits(std::move(loops), frame);
    if (kept.empty() || m_ring.empty())
        return kept;
    return pvgeClipPolygons(kept, prismSection(frame, reach), PvGeClipOperation::Intersection);
}

PvArray<PvGeRing> PvGiOrthoClipper::cutToLimits(PvArray<PvGeRing> loops, const PlaneFrame& frame) const
{
    const auto cutBy = [&](const PvGePoint2d& point, const PvGeVector2d& inwards) {
        PvArray<PvGeRing> kept;
        pvgeClipLoopsByLine(loops, kept, point, inwards);
        loops = std::move(kept);
    };
    if (frame.isWall) {
        // A wall's second coordinate is Z itself.
        if (m_bottom)
            cutBy({0, *m_bottom}, PvGeVector2d::kYAxis);
        if (m_top)
            cutBy({0, *m_top}, -PvGeVector2d::kYAxis);
        return loops;
    }
    // Over the plane's XY, Z rises along the gradient.
    const PvGeVector2d gradient(-frame.normal.x / frame.normal.z, -frame.normal.y / frame.normal.z);
    const double steepness = gradient.lengthSqrd();
    if (!(steepness > 0)) {
        const double z = frame.origin.z;
        return (m_bottom && z < *m_bottom) || (m_top && z > *m_top) ? PvArray<PvGeRing>() : loops;
    }
    const PvGePoint2d origin = frame.origin.convert2d();
    if (m_bottom)
        cutBy(origin + gradient * ((*m_bottom - frame.origin.z) / steepness), gradient);
    if (m_top)
        cutBy(origin + gradient * ((*m_top - frame.origin.z) / steepness), -gradient);
    return loops;
}

/// Each corner of a piece that is a vertex of the face is that vertex, and each side that lies along an edge of the
/// face takes that edge's attributes; the others run along a cut, and are hidden.
void PvGiOrthoClipper::addShellPieces(const PvGiShell& shell, std::span<const PvGiLoop> loops, std::size_t edge,
                                      std::size_t face, const PlaneFrame& frame, std::span<const PvGeRing> pieces)
{
    if (pieces.empty())
        return;
    const PvGeShell2d faces = pvgeLoopsToShell(pieces);
    const auto vertex = [&](std::int32_t corner) -> const PvGePoint3d& {
        return shell.vertices[static_cast<std::size_t>(corner)];
    };
    double tolerance = 0;
    for (const PvGiLoop& loop : loops)
        for (const std::int32_t corner : loop.corners)
            tolerance = std::max(tolerance, matchToleranceFor(std::span(&vertex(corner), 1)));

    const auto matchingVertex = [&](const PvGePoint3d& point) -> std::optional<std::int32_t> {
        std::optional<std::int32_t> found;
        for (const PvGiLoop& loop : loops)
            for (const std::int32_t corner : loop.corners)
                if (vertex(corner).distanceTo(point) <= tolerance)
                    found = corner;
        return found;
    };
    const auto matchingEdge = [&](const PvGePoint3d& from, const PvGePoint3d& to) -> std::optional<std::size_t> {
        std::optional<std::size_t> found;
        std::size_t number = edge;
        for (const PvGiLoop& loop : loops) {
            for (std::size_t i = 0; i < loop.corners.size(); ++i, ++number)
                if (isCollinearPair(vertex(loop.corners[i]), vertex(loop.cornerAfter(i)), from, to, tolerance))
                    found = number;
        }
        return found;
    };

    for (std::size_t i = 0; i < faces.faceList.size();) {
        const std::int32_t count = faces.faceList[i];
        const auto corners = std::span(faces.faceList).subspan(i + 1, static_cast<std::size_t>(std::abs(count)));
        m_pieceIndices.clear();
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const PvGePoint3d at = frame.to3d(faces.points[static_cast<std::size_t>(corners[k])]);
            const PvGePoint3d next =
                frame.to3d(faces.points[static_cast<std::size_t>(corners[(k + 1) % corners.size()])]);
            if (const std::optional<std::size_t> along = matchingEdge(at, next))
                m_clippedShell.copyEdgeRow(*along);
            else
                m_clippedShell.appendCutEdgeRow();
            const std::optional<std::int32_t> same = matchingVertex(at);
            m_pieceIndices.push_back(same ? m_clippedShell.inputVertex(*same)
                                          : m_clippedShell.appendCutVertex(at, loops.front().corners));
        }
        if (count > 0) {
            m_clippedShell.appendFace(m_pieceIndices);
            m_clippedShell.copyFaceRow(face);
        } else {
            m_clippedShell.appendHole(m_pieceIndices);
        }
        i += corners.size() + 1;
    }
}

void PvGiOrthoClipper::textProc(const PvGiText& text)
{
    route([&](PvGiConveyorGeometry& to) { to.textProc(text); }, [&] { PvGiGeometrySimplifier::textProc(text); });
}

void PvGiOrthoClipper::shapeProc(const PvGiShape& shape)
{
    route([&](PvGiConveyorGeometry& to) { to.shapeProc(shape); }, [&] { PvGiGeometrySimplifier::shapeProc(shape); });
}

void PvGiOrthoClipper::rasterImageProc(const PvGiPlacedImage& image)
{
    route([&](PvGiConveyorGeometry& to) { to.rasterImageProc(image); }, [&] { clipImage(image); });
}

/// The image's frame, or its own boundary, is cut in the image's plane; each piece goes back into pixels.
void PvGiOrthoClipper::clipImage(const PvGiPlacedImage& image)
{
    const std::optional<PvGeVector3d> normal = image.image ? pvGiImageNormal(image) : std::nullopt;
    if (!normal)
        return;
    // With a Z axis, so that it can be inverted.
    const PvGeMatrix3d toModel =
        PvGeMatrix3d::coordSystem(pvGiPixelsToModel(image) * PvGePoint3d(), image.u, -image.v, -*normal);
    const PvGeMatrix3d toPixels = toModel.inverse();
    PvArray<PvGePoint2d> corners;
    pvGiAppendImageBoundary(image, corners);
    if (corners.size() < 3)
        return;
    const PlaneFrame frame(toModel * PvGePoint3d(corners.front()), *normal);
    PvArray<PvGeRing> loops(1);
    for (const PvGePoint2d& corner : corners)
        loops.front().push_back(frame.to2d(toModel * PvGePoint3d(corner)));
    // Then the pieces run the same way, and the holes that a boundary leaves run the other.
    if (pvgeSignedArea(loops.front()) < 0)
        std::ranges::reverse(loops.front());

    for (const PvGeRing& piece : sectionOf(std::move(loops), frame)) {
        if (pvgeSignedArea(piece) <= 0)
            continue;
        m_imageBoundary.clear();
        for (const PvGePoint2d& point : piece)
            m_imageBoundary.push_back((toPixels * frame.to3d(point)).convert2d());
        PvGiPlacedImage kept = image;
        kept.boundary = m_imageBoundary;
        destGeometry().rasterImageProc(kept);
    }
}

void PvGiOrthoClipper::metafileProc(const PvGiPlacedMetafile& metafile)
{
    destGeometry().metafileProc(metafile);
}

void PvGiOrthoClipper::ttfPolyDrawProc(const PvGiShell& outline, std::span<const std::uint8_t> vertexKinds)
{
    switch (relationOf(outline.vertices, nullptr)) {
    case Relation::Inside: return destGeometry().ttfPolyDrawProc(outline, vertexKinds);
    case Relation::Crossing: return PvGiGeometrySimplifier::ttfPolyDrawProc(outline, vertexKinds);
    case Relation::Outside: return;
    }
}

void PvGiOrthoClipper::setExtentsProc(const PvGeExtents3d& extents, bool transform)
{
    destGeometry().setExtentsProc(extents, transform);
}

void PvGiOrthoClipper::boundaryInfoProc(const PvGeBoundBlock3d& block, PvGiBoundaryFlags& flags)
{
    switch (relationOf(block.extents())) {
    case Relation::Inside: break;
    case Relation::Crossing: flags.set(PvGiBoundaryFlag::Clipped); break;
    case Relation::Outside: flags.set({PvGiBoundaryFlag::Clipped, PvGiBoundaryFlag::Outside}); break;
    }
    destGeometry().boundaryInfoProc(block, flags);
}
