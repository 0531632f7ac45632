/// What a plane leaves of a mesh of triangles: the lines along which it cuts the mesh, the area that those lines
/// enclose, and the parts of the mesh on either side of it.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/runtime/PvArray.h"

#include <optional>
#include <span>

/// Triangles over vertices of their own, three vertex numbers each; each corner's edge, to the next corner, with a
/// visibility, or none for all visible.
struct PvMeshSectionInput {
    std::span<const PvGePoint3d> vertices;
    std::span<const std::int32_t> triangles;
    std::span<const PvGiVisibility> edgeVisibility;
    /// The normal at each vertex, or one for all where the mesh is flat; none where the mesh tells none, which then
    /// meets no other mesh tangentially.
    std::span<const PvGeVector3d> normals;
};

/// The triangles of the mesh on one side of the plane, each with three vertices of its own. An edge keeps the
/// visibility of the edge of the mesh that it lies on; the edges along the plane and those that split a cut
/// triangle are invisible.
struct PvMeshSectionPart {
    PvArray<PvGePoint3d> vertices;
    PvArray<PvGiVisibility> edgeVisibility;

    std::size_t triangleCount() const { return vertices.size() / 3; }
};

struct PvMeshSectionLoop {
    PvArray<PvGePoint3d> points;
    /// An open chain, where the plane leaves an open mesh; the points of a closed loop do not repeat the first.
    bool isClosed = true;
};

struct PvMeshSection {
    /// Along the plane, in the order the mesh gave them; each loop runs one way round, which says nothing of whether
    /// it is a hole.
    PvArray<PvMeshSectionLoop> loops;
    /// On the side that the plane's normal points to, and on the other.
    PvMeshSectionPart front;
    PvMeshSectionPart back;
    /// Where two meshes meet with the same normal (two faces of a model meet tangentially), behind the plane.
    PvArray<PvMeshSectionLoop> tangencyLines;

    /// The area that the closed loops enclose, holes taken out: each loop counts as a hole of those that hold it.
    double area(const PvGeVector3d& normal) const;
    /// The length of every loop and chain.
    double outlineLength() const;
};

/// A prism over a polygon, which lies across `direction`, a unit vector, through the polygon's first corner; the prism
/// runs from `bottom` to `top` along the direction, as distances from that plane, or without end where one is missing.
/// The corners are moved along the direction into that plane.
struct PvMeshSectionPrism {
    PvArray<PvGePoint3d> corners;
    PvGeVector3d direction;
    std::optional<double> bottom;
    std::optional<double> top;
};

/// Where one face of a prism cuts a mesh: the face's plane, its normal pointing out of the prism, and the lines of the
/// cut within the face. Its closed loops are outlines and holes.
struct PvMeshSectionFace {
    PvGePoint3d origin;
    PvGeVector3d normal;
    PvArray<PvMeshSectionLoop> loops;

    double area() const;
};

/// What the faces of a prism cut out of a mesh: the cut of each face that meets the mesh, and the parts of the mesh
/// inside the prism and outside it.
struct PvMeshPrismSection {
    PvArray<PvMeshSectionFace> faces;
    PvMeshSectionPart inside;
    PvMeshSectionPart outside;
    /// Where two meshes meet with the same normal, outside the prism.
    PvArray<PvMeshSectionLoop> tangencyLines;

    /// Of the faces' cuts together.
    double area() const;
    double outlineLength() const;
};

/// Two meshes meet tangentially along an edge that lies on the boundary of both and where their normals part by no
/// more than this, in radians.
inline constexpr double kPvMeshTangencyAngle = 0.5 * 3.14159265358979323846 / 180.0;

/// The edges along which the meshes meet tangentially, chained; ends within `tolerance` are one point.
PvArray<PvMeshSectionLoop> pvTangencyEdges(std::span<const PvMeshSectionInput> meshes, double tolerance);

/// A vertex within `tolerance` of the plane lies on it, and the ends of the cut lines of neighbouring triangles within
/// it of each other are one point. Ends of open chains within `gap` of each other are joined, nearest first: the
/// meshes of two faces may part along the edge between them. A triangle that lies in the plane leaves no line and
/// goes to neither part.
PvMeshSection pvSectionMeshes(std::span<const PvMeshSectionInput> meshes, const PvGePoint3d& origin,
                              const PvGeVector3d& normal, double tolerance, double gap);

/// The same for each face of the prism, with `tolerance` and `gap` as there. A triangle is cut by the planes of the
/// prism's faces, and each piece goes to the part that its middle lies in: one on the prism's boundary goes inside. A
/// polygon of fewer than three distinct corners holds nothing.
PvMeshPrismSection pvSectionMeshesByPrism(std::span<const PvMeshSectionInput> meshes, const PvMeshSectionPrism& prism,
                                          double tolerance, double gap);
