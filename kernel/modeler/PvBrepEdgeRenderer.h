/// Draws the edges of a model: every edge once, or the edges of each face loop by loop. Edges carry the selection
/// marker 4k + 2, k being the edge's number in the model from 1.
#pragma once

class PvGiCommonDraw;
class PvGiGeometry;

namespace ACIS {
class Edge;
class File;
} // namespace ACIS

namespace PvBrepEdgeRenderer {

/// The marker of the edge numbered `number` from 1.
constexpr int edgeMarker(int number)
{
    return 4 * number + 2;
}

/// One edge by its curve: a line between its vertices, an elliptical arc, or the samples of a spline. An edge
/// without a curve that has both vertices is the line between them.
void drawEdge(const ACIS::Edge& edge, PvGiGeometry& geometry);
/// Every edge once, in the model's order.
void drawEdges(const ACIS::File& model, PvGiCommonDraw& draw);
/// Face by face, the edges of each loop; an edge that two faces share is drawn for each.
void drawLoopEdges(const ACIS::File& model, PvGiCommonDraw& draw);
/// The edges that no face uses, which a shaded drawing of the faces leaves out.
void drawWireEdges(const ACIS::File& model, PvGiCommonDraw& draw);

} // namespace PvBrepEdgeRenderer
