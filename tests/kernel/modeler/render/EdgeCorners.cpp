#include "tests/kernel/modeler/render/EdgeCorners.h"

#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/render/wrRenderBrep.h"
#include "kernel/modeler/render/wrRenderCache.h"

#include <array>
#include <map>
#include <set>

namespace {

using Point = std::array<double, 3>;

Point key(const PvGePoint3d& point)
{
    return {point.x, point.y, point.z};
}

/// Whether the point lies on a chord between two neighbouring samples.
bool onChords(const wrEdgeSampler& edges, const std::vector<std::int32_t>& samples, const PvGePoint3d& at)
{
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const PvGePoint3d& a = edges.points()[std::size_t(samples[i - 1])];
        const PvGePoint3d& b = edges.points()[std::size_t(samples[i])];
        const PvGeVector3d along = b - a;
        if (!(along.lengthSqrd() > 0))
            continue;
        const double share = (at - a).dotProduct(along) / along.lengthSqrd();
        const double offLine = 1e-9 * along.length() + 1e-14 * a.asVector().length();
        if (share >= 0 && share <= 1 && (at - a).crossProduct(along).length() <= offLine * along.length())
            return true;
    }
    return false;
}

} // namespace

EdgeCorners edgeCornersOf(const ACIS::File& model, const wrRenderCache& cache)
{
    std::map<PvGiMarker, std::set<Point>> onEdges, corners;
    for (const wrRenderCacheElement& element : cache.elements()) {
        for (const PvGePoint3d& vertex : element.vertices)
            corners[element.selectionMarker].insert(key(vertex));
        for (std::size_t side = 0; side < element.edgeVisibility.size(); ++side) {
            if (element.edgeVisibility[side] != PvGiVisibility::Visible)
                continue;
            const std::size_t t = side / 3, c = side % 3;
            for (const std::size_t end : {c, (c + 1) % 3})
                onEdges[element.selectionMarker].insert(
                    key(element.vertices[std::size_t(element.triangles[3 * t + end])]));
        }
    }
    const ShadingEdges shading(model);
    const wrEdgeSampler& edges = shading.edges();
    EdgeCorners result;
    for (const ACIS::Face* face : model.faces()) {
        const std::set<Point>& ownCorners = onEdges[wrFaceMarker(face->faceNumber())];
        for (const ACIS::Loop* loop : face->loops()) {
            for (const ACIS::Coedge* coedge : loop->coedges()) {
                const ACIS::Edge* edge = coedge->edge();
                const std::vector<std::int32_t>* samples = edge ? edges.samplesOf(*edge) : nullptr;
                if (!samples)
                    continue;
                std::vector<int> others;
                for (const ACIS::Coedge* use : edge->partnerCoedges()) {
                    if (use->loop() && use->loop()->face() && use->loop()->face() != face)
                        others.push_back(use->loop()->face()->faceNumber());
                }
                for (const Point& corner : ownCorners) {
                    if (others.empty() || !onChords(edges, *samples, PvGePoint3d(corner[0], corner[1], corner[2])))
                        continue;
                    for (const int other : others) {
                        ++result.count;
                        result.unshared += !corners[wrFaceMarker(other)].contains(corner);
                    }
                }
            }
        }
    }
    return result;
}
