/// The meshes of a model's faces, kept between draws so that a model is meshed once for as long as it and the
/// settings stay as they were. Each element is one face's shell, drawn as `PvGiGeometry::shell`.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/modeler/render/wrMeshSettings.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

class PvGiCommonDraw;
class PvGiGeometry;
class PvGiViewportDraw;

/// One face's triangles over its own vertices.
struct wrRenderCacheElement {
    PvArray<PvGePoint3d> vertices;
    /// One per vertex on a curved face; empty on a flat one.
    PvArray<PvGeVector3d> vertexNormals;
    /// The face's normal alone on a flat face; one per triangle on a curved one.
    PvArray<PvGeVector3d> triangleNormals;
    /// Three vertex numbers per triangle, counter-clockwise about the face's normal.
    PvArray<std::int32_t> triangles;
    /// One per triangle corner: the edge from that corner to the next.
    PvArray<PvGiVisibility> edgeVisibility;
    /// One per triangle corner of a curved face: the triangle across the edge from that corner to the next, -1 where
    /// there is none; empty on a flat face.
    PvArray<std::int32_t> neighbours;
    /// One per triangle corner of a curved face: whether the edge from that corner to the next is a line between its
    /// facets, one of constant u or v of its surface between two rows or two columns of facets, rather than a side
    /// across a cell of its grid. A hidden-line view in a drawing that asks for no outlines shows those lines, and the
    /// other sides only where they outline the face. Empty on a flat face.
    std::vector<bool> facetLineSides;
    /// One per triangle corner, where any is set: whether the side from that corner to the next lies on an edge of the
    /// model that the mesh of an earlier face draws, which the element then leaves out but in a hidden-line view. Each
    /// edge between two faces of a shaded view draws once, as the wireframe draws it: a translucent one blends once,
    /// and a dashed one shows one set of dashes.
    std::vector<bool> sidesDrawnBefore;
    PvGiMarker selectionMarker = -1;
    /// Colour method "none" when the face has no colour of its own.
    PvCmEntityColor color = PvCmEntityColor::none();
    /// The handle of the face's own material, which each draw looks up in the drawing that it draws for.
    std::optional<std::uint64_t> materialHandle;
    /// How the face's material lies on it, in the model's coordinates; shared by the copies of the element.
    std::shared_ptr<const PvGiMapper> mapper;

    std::size_t triangleCount() const { return triangles.size() / 3; }
    /// The normal of each triangle from its corners; zero for a triangle with two equal corners.
    void computeTriangleNormals();
    /// The element as one shell with the visibility of its edges; normals at the vertices of a curved face, else per
    /// triangle.
    void drawShell(PvGiGeometry& geometry, std::span<const PvGiVisibility> visibility) const;
    /// With its colour, material, mapper and selection marker set on the traits of `draw`, and put back after.
    void draw(PvGiCommonDraw& draw) const;
    /// Whether the line between facets along the side from that corner to the next is drawn from its triangle.
    bool isFacetLineDrawnFrom(std::size_t corner) const;
    /// Draws, each as a line of two points, the edges between facets of which one faces along `sight` and the other
    /// against it, or one is seen edge-on and the other from behind: the outline of the face seen along `sight`, in
    /// the element's coordinates.
    void drawSilhouettes(PvGiCommonDraw& draw, const PvGeVector3d& sight) const;
};

/// The sides on a model's edges that the meshes of its faces draw, in the order they are meshed, by the points of
/// their ends: the faces of an edge meet along it at the very same points.
class wrEdgeSidesDrawn
{
public:
    /// Marks the element's sides on edges that an earlier element draws, or that it draws itself once already, as a
    /// face does along a seam edge, and takes in the others.
    void markSidesDrawnBefore(wrRenderCacheElement& element);

private:
    /// The coordinates of the two ends, the lesser first.
    using Side = std::array<double, 6>;
    std::set<Side> m_sides;
};

/// The elements in the order their faces were meshed, stamped with the settings that made them.
class wrRenderCache
{
public:
    void clear();
    void append(wrRenderCacheElement element) { m_elements.push_back(std::move(element)); }
    /// Marks the elements as a finished fill under the settings; until then the cache serves no draw.
    void stamp(const wrMeshSettings& settings, const PvGeMatrix3d& transform);
    /// Whether the cache holds a finished fill made under settings that match these.
    bool serves(const wrMeshSettings& settings) const;
    /// Draws every element, placed by the cache's transform.
    void draw(PvGiCommonDraw& draw) const;
    /// Draws the outlines of every element as the viewport sees them, placed by the cache's transform.
    void drawSilhouettes(PvGiViewportDraw& draw) const;
    /// Whether the elements are a finished fill, under any settings.
    bool isComplete() const { return m_complete; }
    /// Moves the cached meshes as their model moves.
    void transformBy(const PvGeMatrix3d& matrix) { m_transform = matrix * m_transform; }

    const std::list<wrRenderCacheElement>& elements() const { return m_elements; }
    const PvGeMatrix3d& transform() const { return m_transform; }

private:
    std::list<wrRenderCacheElement> m_elements;
    wrMeshSettings m_settings;
    PvGeMatrix3d m_transform;
    bool m_complete = false;
};
