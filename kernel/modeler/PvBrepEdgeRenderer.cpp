#include "kernel/modeler/PvBrepEdgeRenderer.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/render/wrModelTransformScope.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

/// The sampler's own default deviation.
constexpr double kDefaultDeviation = 0.0;

std::optional<PvGePoint3d> vertexPoint(const ACIS::Vertex* vertex)
{
    const ACIS::Point* point = vertex ? vertex->point() : nullptr;
    return point ? std::optional(point->position()) : std::nullopt;
}

/// The line between the edge's vertices, where it has both.
void drawEndPoints(const ACIS::Edge& edge, PvGiGeometry& geometry)
{
    const std::optional<PvGePoint3d> start = vertexPoint(edge.startVertex());
    const std::optional<PvGePoint3d> end = vertexPoint(edge.endVertex());
    if (!start || !end)
        return;
    const std::array points{*start, *end};
    geometry.polyline(points);
}

void drawSamples(const PvGeCurve3d& curve, const ACIS::Edge& edge, PvGiGeometry& geometry)
{
    PvArray<PvGePoint3d> points;
    try {
        curve.getSamplePoints(curve.getInterval(), kDefaultDeviation, points);
    } catch (const PvError&) {
        drawEndPoints(edge, geometry);
        return;
    }
    if (points.size() >= 2)
        geometry.polyline(points);
}

} // namespace

void PvBrepEdgeRenderer::drawEdge(const ACIS::Edge& edge, PvGiGeometry& geometry)
{
    const std::unique_ptr<PvGeCurve3d> piece = edge.geCurve();
    if (!piece) {
        drawEndPoints(edge, geometry);
    } else if (const auto* line = dynamic_cast<const PvGeLineSeg3d*>(piece.get())) {
        const std::array points{line->startPoint(), line->endPoint()};
        geometry.polyline(points);
    } else if (const auto* arc = dynamic_cast<const PvGeEllipArc3d*>(piece.get())) {
        geometry.ellipArc(*arc);
    } else if (const auto* spline = dynamic_cast<const PvGeNurbCurve3d*>(piece.get())) {
        geometry.nurbs(*spline);
    } else {
        drawSamples(*piece, edge, geometry);
    }
}

void PvBrepEdgeRenderer::drawEdges(const ACIS::File& model, PvGiCommonDraw& draw)
{
    PvGiGeometry& geometry = draw.rawGeometry();
    const wrModelTransformScope placed(model, &geometry);
    for (const ACIS::Edge* edge : model.edges()) {
        draw.subEntityTraits().setSelectionMarker(edgeMarker(edge->edgeNumber()));
        drawEdge(*edge, geometry);
    }
}

void PvBrepEdgeRenderer::drawLoopEdges(const ACIS::File& model, PvGiCommonDraw& draw)
{
    PvGiGeometry& geometry = draw.rawGeometry();
    const wrModelTransformScope placed(model, &geometry);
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

void PvBrepEdgeRenderer::drawWireEdges(const ACIS::File& model, PvGiCommonDraw& draw)
{
    PvGiGeometry& geometry = draw.rawGeometry();
    const wrModelTransformScope placed(model, &geometry);
    for (const ACIS::Edge* edge : model.edges()) {
        const std::vector<ACIS::Coedge*> coedges = edge->partnerCoedges();
        if (std::ranges::any_of(coedges, [](const ACIS::Coedge* coedge) { return coedge->loop() != nullptr; }))
            continue;
        draw.subEntityTraits().setSelectionMarker(edgeMarker(edge->edgeNumber()));
        drawEdge(*edge, geometry);
    }
}
