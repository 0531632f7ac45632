/// Triangulates the area of one face: a flat face as it stands, a curved one cell by cell of a grid in its parameter
/// plane, so that no facet turns more than the settings allow. Corners on the model's edges keep their shared
/// points, so neighbouring faces meet without cracks.
#pragma once

#include "kernel/modeler/render/wrFaceRegion.h"
#include "kernel/modeler/render/wrMeshSettings.h"
#include "kernel/modeler/render/wrRenderCache.h"

#include <array>
#include <optional>
#include <vector>

class wrEdgeSampler;
class wrSurface;

/// Grid lines per parameter, and grid cells per face, beyond which a face is meshed more coarsely.
inline constexpr int kMaxGridLines = 256;
inline constexpr int kMaxGridCells = 65536;

/// The values at which a face's grid cuts one parameter, from its lower to its upper bound.
using wrGridLines = std::vector<double>;

class wrFaceMesher
{
public:
    /// With the wrapper of the face's surface, the grid takes its steps; without one, it measures the surface.
    wrFaceMesher(const wrFaceRegion& region, const wrMeshSettings& settings, wrSurface* surface = nullptr);

    /// Hands the sampler the corners that the face places on its edges' chords: where its seams and the lines of its
    /// grid cut them.
    void shareEdgeCorners(wrEdgeSampler& sampler) const;
    /// The face's triangles with their normals and edge visibility; none for a face of no area. With the sampler, its
    /// sides on edges take the corners that every face of the edge placed there, so that the faces meet corner to
    /// corner. Throws wrFaceError for one whose rings cross too often to be cut.
    wrRenderCacheElement mesh(const wrEdgeSampler* sampler = nullptr) const;
    /// The grid lines of a curved face in each parameter: the wrapper's steps, or as many as keep the normal's turn
    /// within the settings' angle and the facets within their length; capped.
    std::array<wrGridLines, 2> gridLines() const;

private:
    /// The rings, cut on a curved face wherever a side crosses a line of the grid; computed once.
    const std::vector<wrFaceRing>& cutRings() const;
    int stepsAlong(int axis, const std::array<double, 4>& box) const;
    /// The cells across the box that the wrapper's step asks for; one for a step of 0.
    static int cellsOfStep(double step, double width);

    const wrFaceRegion& m_region;
    const wrMeshSettings& m_settings;
    wrSurface* m_surface;
    bool m_flat;
    mutable std::optional<std::vector<wrFaceRing>> m_cutRings;
    mutable std::array<wrGridLines, 2> m_lines;
};
