#include "kernel/modeler/PvBrepEdgeRenderer.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/runtime/PvError.h"

#include <array>
#include <cmath>
#include <optional>

namespace {

/// The sampler's own default deviation.
constexpr double kDefaultDeviation = 0.0;

std::optional<PvGePoint3d> vertexPoint(const ACIS::Vertex* vertex)
{
    const ACIS::Point* point = vertex ? vertex->point() : nullptr;
    return point ? std::optional(point->position()) : std::nullopt;
}

struct EdgeEnds {
    std::optional<PvGePoint3d> start;
    std::optional<PvGePoint3d> end;
    /// One vertex at both ends: the edge goes once round a closed curve.
    bool closed = false;
};

EdgeEnds edgeEnds(const ACIS::Edge& edge)
{
    return {vertexPoint(edge.startVertex()), vertexPoint(edge.endVertex()),
            edge.startVertex() && edge.startVertex() == edge.endVertex()};
}

/// The parameters of the curve that the edge runs over, from the smaller to the larger. Files from ACIS 500 on keep
/// them in the edge's sense, which is the curve's negated for a reversed edge; older ones only have the vertices.
std::optional<PvGeInterval> curveRange(const ACIS::Edge& edge, const PvGeCurve3d& curve, const EdgeEnds& ends)
{
    if (edge.paramsKnown()) {
        const double start = edge.isReversed() ? -edge.endParam() : edge.startParam();
        const double end = edge.isReversed() ? -edge.startParam() : edge.endParam();
        if (std::isfinite(start) && std::isfinite(end) && start < end)
            return PvGeInterval(start, end);
    }
    const PvGeInterval whole = curve.getInterval();
    if (ends.closed || !ends.start || !ends.end)
        return whole.isBounded() ? std::optional(whole) : std::nullopt;
    double start = curve.paramOf(*ends.start);
    double end = curve.paramOf(*ends.end);
    if (edge.isReversed())
        std::swap(start, end);
    if (start > end) {
        if (const std::optional<double> period = curve.isPeriodic())
            end += *period;
        else
            std::swap(start, end);
    }
    return PvGeInterval(start, end);
}

void drawLine(const EdgeEnds& ends, PvGiGeometry& geometry)
{
    if (!ends.start || !ends.end)
        return;
    const std::array points{*ends.start, *ends.end};
    geometry.polyline(points);
}

void drawEllipse(const PvGeEllipArc3d& full, const ACIS::Edge& edge, const EdgeEnds& ends, PvGiGeometry& geometry)
{
    PvGeEllipArc3d arc = full;
    if (!ends.closed) {
        const std::optional<PvGeInterval> range = curveRange(edge, full, ends);
        if (!range)
            return;
        arc.setAngles(range->lowerBound(), range->upperBound());
    }
    geometry.ellipArc(arc);
}

void drawSamples(const PvGeCurve3d& curve, const ACIS::Edge& edge, const EdgeEnds& ends, PvGiGeometry& geometry)
{
    std::optional<PvGeInterval> range = curveRange(edge, curve, ends);
    const PvGeInterval whole = curve.getInterval();
    if (range && whole.isBounded())
        range = PvGeInterval(std::max(range->lowerBound(), whole.lowerBound()),
                             std::min(range->upperBound(), whole.upperBound()));
    if (!range || !(range->lowerBound() < range->upperBound())) {
        drawLine(ends, geometry);
        return;
    }
    PvArray<PvGePoint3d> points;
    try {
        curve.getSamplePoints(range->lowerBound(), range->upperBound(), kDefaultDeviation, points);
    } catch (const PvError&) {
        drawLine(ends, geometry);
        return;
    }
    if (points.size() >= 2)
        geometry.polyline(points);
}

/// The placement of the model's body, for as long as it draws.
class BodyTransformScope
{
public:
    BodyTransformScope(const ACIS::File& model, PvGiGeometry& geometry) : m_geometry(geometry)
    {
        const std::vector<ACIS::Body*> bodies = model.bodies();
        const ACIS::Transform* transform = bodies.empty() ? nullptr : bodies.front()->transform();
        if (!transform)
            return;
        const PvGeMatrix3d matrix = transform->matrix();
        if (matrix.isIdentity() || matrix.isSingular())
            return;
        m_geometry.pushModelTransform(matrix);
        m_pushed = true;
    }
    ~BodyTransformScope()
    {
        if (m_pushed)
            m_geometry.popModelTransform();
    }
    BodyTransformScope(const BodyTransformScope&) = delete;
    BodyTransformScope& operator=(const BodyTransformScope&) = delete;

private:
    PvGiGeometry& m_geometry;
    bool m_pushed = false;
};

} // namespace

void PvBrepEdgeRenderer::drawEdge(const ACIS::Edge& edge, PvGiGeometry& geometry)
{
    const EdgeEnds ends = edgeEnds(edge);
    const ACIS::Curve* curve = edge.curve();
    const std::unique_ptr<PvGeCurve3d> exact = curve ? curve->geCurve() : nullptr;
    if (!exact || curve->kind() == ACIS::Curve::Kind::Straight) {
        drawLine(ends, geometry);
        return;
    }
    if (curve->kind() == ACIS::Curve::Kind::Ellipse) {
        drawEllipse(static_cast<const PvGeEllipArc3d&>(*exact), edge, ends, geometry);
        return;
    }
    drawSamples(*exact, edge, ends, geometry);
}

void PvBrepEdgeRenderer::drawEdges(const ACIS::File& model, PvGiCommonDraw& draw)
{
    PvGiGeometry& geometry = draw.rawGeometry();
    const BodyTransformScope placed(model, geometry);
    for (const ACIS::Edge* edge : model.edges()) {
        draw.subEntityTraits().setSelectionMarker(edgeMarker(edge->edgeNumber()));
        drawEdge(*edge, geometry);
    }
}

void PvBrepEdgeRenderer::drawLoopEdges(const ACIS::File& model, PvGiCommonDraw& draw)
{
    PvGiGeometry& geometry = draw.rawGeometry();
    const BodyTransformScope placed(model, geometry);
    for (const ACIS::Face* face : model.faces()) {
        for (const ACIS::Loop* loop : face->loops()) {
            for (const ACIS::Coedge* coedge : loop->coedges()) {
                const ACIS::Edge* edge = coedge->edge();
                if (!edge)
                    continue;
                draw.subEntityTraits().setSelectionMarker(edgeMarker(edge->edgeNumber()));
                drawEdge(*edge, geometry);
            }
        }
    }
}
