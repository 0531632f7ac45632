/// How the meshes of a model's faces meet along its edges.
#pragma once

#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/modeler/render/wrRenderBrep.h"

#include <cstddef>

class wrRenderCache;

/// The edges of a model sampled as a shaded draw under the settings samples them, for the faces' grids.
class ShadingEdges
{
public:
    explicit ShadingEdges(const ACIS::File& model, const wrMeshSettings& settings = {})
        : m_brep(model), m_faces(model, m_brep, settings), m_edges(model, &m_faces, settings)
    {}
    const wrEdgeSampler& edges() const { return m_edges; }

private:
    PvBrBrep m_brep;
    wrFaceTable m_faces;
    wrEdgeSampler m_edges;
};

struct EdgeCorners {
    /// The corners of faces' meshes on edges between two faces, counted once for each other face of the edge.
    std::size_t count = 0;
    /// Those of them that are not corners of the other face's mesh, at the very same point.
    std::size_t unshared = 0;
};

/// Of the meshes of the model's faces in the cache: every corner of the sides of a face's mesh that draw as its edges,
/// where it lies on the chords of one of the face's edges (to the digits of their places), is sought among the corners
/// of the other faces of that edge.
EdgeCorners edgeCornersOf(const ACIS::File& model, const wrRenderCache& cache);
