/// Shades a model face by face: samples every edge once into points that all faces share, gathers each face's
/// loops, meshes the face and draws it as a shell, keeping the meshes in a render cache when given one. A face that
/// cannot be meshed is left out and reported; the others draw.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/modeler/render/wrEdgePcurves.h"
#include "kernel/modeler/render/wrMeshSettings.h"
#include "kernel/runtime/PvArray.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

class PvGeCurve3d;
class PvGeSurface;
class PvGiCommonDraw;
class wrFaceRegion;
class wrRenderCache;
class wrSurface;
class PvBrBrep;

namespace ACIS {
class Coedge;
class Edge;
class Face;
class File;
} // namespace ACIS

/// The faces of a model in its order, each with the wrapper of its surface on the shading path, made once for the
/// sampling of the edges and the meshing of the faces. A face without a wrapper keeps its place with none.
class wrFaceTable
{
public:
    struct Entry {
        const ACIS::Face* face = nullptr;
        std::unique_ptr<wrSurface> surface;
        /// How each coedge of the face places its edge's points through its curve in parameters, when every coedge has
        /// one that fits its edge; else none.
        std::map<const ACIS::Coedge*, wrPcurvePlacement> pcurves;
    };

    wrFaceTable(const ACIS::File& model, const PvBrBrep& brep, const wrMeshSettings& settings);
    ~wrFaceTable();

    std::size_t size() const { return m_entries.size(); }
    const Entry& operator[](std::size_t index) const { return m_entries[index]; }
    /// The index of the face's entry; none for a face of another model.
    std::optional<std::size_t> findFace(const ACIS::Face& face) const;

private:
    std::vector<Entry> m_entries;
    std::unordered_map<const ACIS::Face*, std::size_t> m_indices;
};

/// The samples of one edge from its start vertex to its end vertex: shared point numbers, their parameters on the
/// edge's curve, and where each lies in the parameters of each face of the edge that has a wrapper: through the curve
/// in parameters of each of the face's coedges on the edge where the face has them, else where its surface comes
/// nearest, once for the face.
struct wrSampledEdge {
    struct FaceSamples {
        /// The face's index in the face table.
        std::size_t face;
        const ACIS::Face* owner;
        /// The coedge whose curve in parameters placed the samples; null where the surface placed them.
        const ACIS::Coedge* coedge = nullptr;
        /// Parallel to the samples; not finite where the surface could not place the point.
        std::vector<PvGePoint2d> uv;
    };
    std::vector<std::int32_t> indices;
    std::vector<double> parameters;
    std::vector<FaceSamples> faces;
    /// The edge's curve is a spline, whose curves in parameters are fitted, not exact.
    bool isSpline = false;

    /// Where the coedge of the face places the samples; null where the face has no place for them.
    const std::vector<PvGePoint2d>* uvOf(const ACIS::Face& face, const ACIS::Coedge& coedge) const;
};

/// Every edge of a model sampled once: each edge's points from its start vertex to its end vertex, as numbers of one
/// shared table, so that the faces on either side of an edge use the same points. A straight edge takes its ends; a
/// curved one six even samples, halved where the chord between two of them is longer than a step of the grid of one
/// of its faces, so that each face's grid finds the edge's points as close as its cells; one whose faces are all flat
/// takes the count of the settings, or, for 0, as many as keep its chords near the curve. Where a face cuts the chord
/// between two samples, at a seam or at a line of its grid, the corner that it places there is kept with the chord,
/// and every face of the edge takes it: their meshes then meet corner to corner.
class wrEdgeSampler
{
public:
    /// The ends of a chord: two neighbouring points of an edge, by their numbers.
    using Chord = std::array<std::int32_t, 2>;

    /// Points per edge beyond which an edge's samples are thinned, or no longer halved.
    static constexpr std::size_t kMaxSamples = 10000;
    /// The count of even samples of a curved edge, and the least that the settings may ask for.
    static constexpr int kEvenSamples = 6;
    /// Halvings of one of those chords beyond which it is left as it is: where a surface places two points of an
    /// edge a rounding apart far from each other, no chord between them is short enough.
    static constexpr int kMostHalvings = 12;

    /// Without faces, every edge is sampled as an edge of flat faces.
    explicit wrEdgeSampler(const ACIS::File& model, const wrFaceTable* faces = nullptr,
                           const wrMeshSettings& settings = {});

    std::span<const PvGePoint3d> points() const { return m_points; }
    /// Null for an edge that the model does not list.
    const std::vector<std::int32_t>* samplesOf(const ACIS::Edge& edge) const;
    /// The edge's record; null for an edge that the model does not list.
    const wrSampledEdge* recordOf(const ACIS::Edge& edge) const;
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
    void sampleEdge(const ACIS::Edge& edge, const PvGeCurve3d& curve, std::optional<std::int32_t> start,
                    std::optional<std::int32_t> end, const wrFaceTable* faces, const wrMeshSettings& settings,
                    wrSampledEdge& record);
    /// The places of an edge's samples on the faces that place them through their curves in parameters, for an edge
    /// that is not halved for any face's grid: a straight one, or one whose curve could not be sampled.
    void placeEnds(const ACIS::Edge& edge, const wrFaceTable& faces, wrSampledEdge& record) const;
    static Chord ordered(const Chord& chord) { return {std::min(chord[0], chord[1]), std::max(chord[0], chord[1])}; }

    PvArray<PvGePoint3d> m_points;
    std::map<Chord, std::vector<PvGePoint3d>> m_chordCorners;
    std::unordered_map<const ACIS::Edge*, wrSampledEdge> m_edges;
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
