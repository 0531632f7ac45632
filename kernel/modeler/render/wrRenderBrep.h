/// Shades a model face by face: samples every edge once into points that all faces share, gathers each face's
/// loops, meshes the face and draws it as a shell, keeping the meshes in a render cache when given one. A face that
/// cannot be meshed is left out and reported; the others draw.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/modeler/render/wrMeshSettings.h"
#include "kernel/runtime/PvArray.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class PvGeSurface;
class PvGiCommonDraw;
class wrFaceRegion;
class wrRenderCache;
class wrSurface;
class PvBrBrep;

namespace ACIS {
class Edge;
class Face;
class File;
} // namespace ACIS

/// Every edge of a model sampled once: each edge's points from its start vertex to its end vertex, as numbers of one
/// shared table, so that the faces on either side of an edge use the same points. Where a face cuts the chord between
/// two of them, at a seam or at a line of its grid, the corner that it places there is kept with the chord, and every
/// face of the edge takes it: their meshes then meet corner to corner.
class wrEdgeSampler
{
public:
    /// The ends of a chord: two neighbouring points of an edge, by their numbers.
    using Chord = std::array<std::int32_t, 2>;

    /// Points per edge beyond which an edge's samples are thinned.
    static constexpr std::size_t kMaxSamples = 10000;

    explicit wrEdgeSampler(const ACIS::File& model);

    std::span<const PvGePoint3d> points() const { return m_points; }
    /// Null for an edge that the model does not list.
    const std::vector<std::int32_t>* samplesOf(const ACIS::Edge& edge) const;
    /// Whether some edge fell back to the line between its vertices because its curve could not be sampled.
    bool hasFailedEdges() const { return m_failedEdges; }

    /// Corners of a chord closer than this, relative to its length, are one: two faces that cut it at one line of
    /// their grids place their corners a rounding apart.
    static constexpr double kSameCorner = 1e-9;

    /// Keeps a corner that a face placed on the chord, unless one is kept there already.
    void addChordCorner(const Chord& chord, const PvGePoint3d& corner);
    /// The corners that faces placed on the chord, from either end.
    std::span<const PvGePoint3d> chordCorners(const Chord& chord) const;
    /// The corner kept for the chord, or the end of the chord, where a face places one at `point`; null where none is.
    const PvGePoint3d* chordCornerNear(const Chord& chord, const PvGePoint3d& point) const;

private:
    std::int32_t pointOf(const PvGePoint3d& point);
    static Chord ordered(const Chord& chord) { return {std::min(chord[0], chord[1]), std::max(chord[0], chord[1])}; }

    PvArray<PvGePoint3d> m_points;
    std::map<Chord, std::vector<PvGePoint3d>> m_chordCorners;
    std::unordered_map<const ACIS::Edge*, std::vector<std::int32_t>> m_samples;
    bool m_failedEdges = false;
};

/// The area of a face in its surface's parameter plane, from the shared edge points. With `pcurvesOf`, the face's
/// model, the points take their parameters from the coedges' curves in parameters where every one of the face fits
/// its edge; otherwise, and without it, from where the surface comes nearest to them. Throws wrFaceError or PvError
/// for a face that has no area.
std::unique_ptr<wrFaceRegion> wrFaceRegionOf(const ACIS::Face& face, const PvGeSurface& surface,
                                             const wrEdgeSampler& edges, const PvBrBrep* pcurvesOf = nullptr);

/// The wrapper of the face's surface, knowing whether the face runs with it; null for a face without one.
std::unique_ptr<wrSurface> wrSurfaceOfFace(const PvBrBrep& brep, const ACIS::Face& face);
/// The wrapper of the face's surface on the shading path, which sets the grid's steps; null for a face without one.
std::unique_ptr<wrSurface> wrShadingSurfaceOf(const PvBrBrep& brep, const ACIS::Face& face,
                                              const wrMeshSettings& settings);

struct wrFaceWalk {
    /// No face was left out.
    bool allFaces = true;
    /// The drawer asked to stop before the last face.
    bool aborted = false;
};

/// Calls `visit` with each face of the model and its area (wrFaceRegionOf), in the model's order, until the drawer
/// asks to stop. A face whose area cannot be found, or whose visit throws wrFaceError or PvError, is left out.
wrFaceWalk wrWalkFaces(const ACIS::File& model, const wrEdgeSampler& edges, const PvGiCommonDraw* drawer,
                       const std::function<void(const ACIS::Face&, const wrFaceRegion&)>& visit,
                       const PvBrBrep* pcurvesOf = nullptr);

class wrRenderBrep
{
public:
    /// With a cache, the meshes go into it as they are made; the cache stays the caller's.
    wrRenderBrep(const wrMeshSettings& settings, wrRenderCache* cache) : m_settings(settings), m_cache(cache) {}

    /// Draws the model's faces, from the cache when it serves these settings. Without a drawer the cache is only
    /// filled. Returns false when some face was left out.
    bool draw(const ACIS::File& model, PvGiCommonDraw* drawer);
    /// Draws the cache when it serves these settings; otherwise empties it and returns false.
    bool drawFromCache(PvGiCommonDraw* drawer);

private:
    wrMeshSettings m_settings;
    wrRenderCache* m_cache;
};

/// The selection marker of the face numbered `number` from 1.
constexpr std::int64_t wrFaceMarker(int number)
{
    return 4 * static_cast<std::int64_t>(number) + 1;
}
