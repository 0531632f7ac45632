/// A subdivision mesh: a control mesh of vertices and faces, with creased edges, drawn smoothed to its level.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/PvDbSubentPath.h"
#include "kernel/db/entities/meshes/PvDbSubDSmoothing.h"
#include "kernel/db/values/PvCmColor.h"

#include <vector>

/// One property that a single face has of its own.
struct PvDbSubDPropertyOverride {
    enum class Type : std::int32_t { Color = 0, Material = 1, Transparency = 2, Mapper = 3 };

    Type type = Type::Color;
    PvCmColor color;
    PvDbObjectId material;
    std::uint32_t transparency = 0; ///< The transparency word as filed.
    bool operator==(const PvDbSubDPropertyOverride&) const = default;
};

/// The properties of the subentity with a selection marker (8 × index + kind; kind 1 is a face).
struct PvDbSubDSubentityOverride {
    std::int32_t marker = 0;
    std::vector<PvDbSubDPropertyOverride> properties;
    bool operator==(const PvDbSubDSubentityOverride&) const = default;
};

/// The face list holds, for each face, its vertex count and that many vertex indices. A mesh read from a file has an
/// edge list (derived from the faces when the file has none) and one crease per edge: 0 is smooth, a positive crease
/// stays sharp for that many levels, a negative one at every level. A mesh whose faces or edges name what is not
/// there is refused when it is read (DegenerateGeometry), so one that loaded always draws.
class PvDbSubDMesh : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbSubDMesh, PvDbEntity);

    /// The kinds of subentity whose selection markers are kind + 8 × index.
    enum class Subentity : int { Face = 1, Edge = 2, Vertex = 3 };
    static constexpr PvGiMarker marker(Subentity kind, std::size_t index)
    {
        return static_cast<PvGiMarker>(kind) + 8 * static_cast<PvGiMarker>(index);
    }

    const std::vector<PvGePoint3d>& vertices() const { return checked(m_vertices); }
    const std::vector<std::int32_t>& faceList() const { return checked(m_faceList); }
    /// Two vertex indices per edge.
    const std::vector<std::int32_t>& edges() const { return checked(m_edges); }
    const std::vector<double>& edgeCreases() const { return checked(m_edgeCreases); }
    const std::vector<PvDbSubDSubentityOverride>& subentityOverrides() const { return checked(m_overrides); }
    int subdivisionLevel() const { return checked(m_level); }
    bool blendCrease() const { return checked(m_blendCrease); }

    /// Replaces the control mesh, derives its smooth edges, and checks it; InvalidIndex when a face runs past the
    /// face list or names a vertex that is not there.
    void setMesh(std::vector<PvGePoint3d> vertices, std::vector<std::int32_t> faceList);
    void setSubdivisionLevel(std::uint8_t level);
    /// InvalidIndex for an edge that the mesh does not have.
    void setEdgeCrease(std::size_t edge, double crease);
    void setSubentityOverrides(std::vector<PvDbSubDSubentityOverride> overrides);

    std::size_t faceCount() const;
    /// The mesh as it is drawn: the control mesh smoothed to its level, at most four times. The edges that lie on
    /// those of the control mesh have ids.
    PvDbSubDMeshData smoothedMesh() const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// A section cuts it.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// Into the faces of the polyface mesh that its shaded drawing makes; CanNotExplodeEntity when that is not one.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    PvResult doGetSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d& pickPoint,
                                        const PvGeMatrix3d& viewTransform,
                                        PvArray<PvDbFullSubentPath>& paths) const override;
    PvResult doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const override;

private:
    void clear();
    void ensureEdges();
    /// Throws DegenerateGeometry for a mesh that cannot be drawn.
    void validateLoaded() const;
    bool isValid() const;
    PvDbSubDFaceData faceData(const PvGiSubEntityTraits& traits) const;
    PvDbSubDMeshData displayMesh(PvDbSubDFaceData& faces) const;
    void drawShaded(PvGiWorldDraw& draw) const;
    void drawWireframe(PvGiWorldDraw& draw) const;
    /// Once for each setting of the level, that the mesh is drawn smoothed only `passes` times.
    void warnOfLevelOnce(int passes) const;

    void readDxfOverrides(PvDbDxfFiler& filer);

    bool m_blendCrease = false;
    std::uint8_t m_level = 0;
    std::vector<PvGePoint3d> m_vertices;
    std::vector<std::int32_t> m_faceList;
    std::vector<std::int32_t> m_edges;
    std::vector<double> m_edgeCreases;
    std::vector<PvDbSubDSubentityOverride> m_overrides;
    /// Counts the settings of the level: the host hears once for each that it is smoothed less often than it asks, by
    /// the draw first in drawing order.
    std::uint32_t m_levelSettings = 0;
};
