/// Triangulates the area of one face: a flat face as it stands, a curved one cell by cell of a grid in its parameter
/// plane, so that no facet turns more than the settings allow. Corners on the model's edges keep their shared
/// points, so neighbouring faces meet without cracks.
#pragma once

#include "kernel/modeler/render/wrMeshSettings.h"
#include "kernel/modeler/render/wrRenderCache.h"

#include <vector>

class wrFaceRegion;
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

    /// The face's triangles with their normals and edge visibility; none for a face of no area. Throws wrFaceError
    /// for one whose rings cross too often to be cut.
    wrRenderCacheElement mesh() const;
    /// The grid lines of a curved face in each parameter: the wrapper's steps, or as many as keep the normal's turn
    /// within the settings' angle and the facets within their length; capped.
    std::array<wrGridLines, 2> gridLines() const;

private:
    int stepsAlong(int axis, const std::array<double, 4>& box) const;
    /// The cells across the box that the wrapper's step asks for; one for a step of 0.
    static int cellsOfStep(double step, double width);

    const wrFaceRegion& m_region;
    const wrMeshSettings& m_settings;
    wrSurface* m_surface;
    bool m_flat;
};
