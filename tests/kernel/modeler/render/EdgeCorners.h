/// How the meshes of a model's faces meet along its edges.
#pragma once

#include <cstddef>

namespace ACIS {
class File;
}
class wrRenderCache;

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
