/// How the vertices of one object get the texture coordinates of one map: the mapper resolved from the object's and
/// the material's, and the transforms that carry a vertex into its space and a projected point to the texture.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/runtime/PvRxObject.h"

#include <span>

class PvGiMapperItemEntry final : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiMapperItemEntry, PvRxObject);

    /// What mapCoords is given.
    enum class PrimitiveKind {
        Shell = 0,     ///< The indices are a face list.
        Triangles = 1, ///< Three indices, or without indices three points, a triangle.
        Polygon = 2,
    };

    /// Where a vertex's normal comes from: its own, else its face's, else the one for all. All may be absent.
    struct Normals {
        const PvGeVector3d* single = nullptr;
        std::span<const PvGeVector3d> faces;
        std::span<const PvGeVector3d> vertices;
    };

    const PvGiMapper& mapper() const { return m_mapper; }
    /// The mapper as it stands, for an object without one of its own.
    void setMapper(const PvGiMapper& mapper);
    void setMapper(const PvGiMapper& mapper, const PvGeMatrix3d& objectTransform);
    /// The object's mapper, taking from the material's what it leaves open.
    void setMapper(const PvGiMapper& objectMapper, const PvGiMapper& materialMapper);
    void setMapper(const PvGiMapper& objectMapper, const PvGiMapper& materialMapper,
                   const PvGeMatrix3d& objectTransform);

    /// Carries a vertex of the object into the mapper's space.
    const PvGeMatrix3d& inputTransform() const { return m_input; }
    void setInputTransform(const PvGeMatrix3d& transform);
    /// What was already done to the vertices handed in, which is undone first.
    const PvGeMatrix3d& vertexTransform() const { return m_vertex; }
    void setVertexTransform(const PvGeMatrix3d& transform);
    /// The object's placement, which update makes the input transform where the mapper follows the object.
    const PvGeMatrix3d& objectTransform() const { return m_object; }
    void setObjectTransform(const PvGeMatrix3d& transform) { m_object = transform; }
    /// The unit cube onto the box; a side without size counts as 1.
    void setObjectExtents(const PvGeExtents3d& extents);
    void setObjectPoints(std::span<const PvGePoint3d> points);
    /// Applied to projected coordinates.
    const PvGeMatrix3d& outputTransform() const { return m_output; }
    void setOutputTransform(const PvGeMatrix3d& transform) { m_output = transform; }
    /// Applies the automatic transform.
    void update();

    bool hasObjectMapper() const { return m_hasObjectMapper; }
    bool isObjectAutoTransform() const { return m_mapper.autoTransform == PvGiMapper::AutoTransform::Object; }
    bool isModelAutoTransform() const { return m_mapper.autoTransform == PvGiMapper::AutoTransform::Model; }
    bool dependsOnGeometry() const { return isObjectAutoTransform() || takesOriginFromGeometry(); }
    bool takesOriginFromGeometry() const
    {
        return !hasObjectMapper() && !isModelAutoTransform() && !isObjectAutoTransform();
    }
    void setInputOrigin(const PvGePoint3d& origin);
    /// From the smallest coordinate of the points on each axis.
    void setInputOriginFromPoints(std::span<const PvGePoint3d> points);

    /// One pair for each vertex that the primitive uses. Cylinders and spheres mend their seam face by face.
    void mapCoords(std::span<const PvGePoint3d> points, std::span<PvGePoint2d> coords,
                   std::span<const std::int32_t> indices, PrimitiveKind kind, const Normals& normals);
    void mapCoords(std::span<const PvGePoint3d> points, std::span<PvGePoint2d> coords,
                   std::span<const std::int32_t> indices, PrimitiveKind kind)
    {
        mapCoords(points, coords, indices, kind, Normals());
    }
    void mapTriangle(std::span<const PvGePoint3d, 3> points, const PvGeVector3d& normal,
                     std::span<PvGePoint2d, 3> coords);
    /// With the triangle's own normal, towards which its corners turn anticlockwise.
    void mapTriangle(std::span<const PvGePoint3d, 3> points, std::span<PvGePoint2d, 3> coords);

    /// NotApplicable for a source of another class.
    void copyFrom(const PvRxObject& source) override;

private:
    struct Projection;

public:
    /// Visits the vertices of one primitive, or of one face of it.
    class Walker;

private:
    const PvGeMatrix3d& combined();
    void invalidate() { m_isCombinedValid = false; }
    PvGePoint2d projectCurrent(const Walker& walker, const Projection& projection, std::span<const PvGePoint3d> points,
                               bool& isSide);
    void mapPlain(Walker& walker, const Projection& projection, std::span<const PvGePoint3d> points,
                  std::span<PvGePoint2d> coords);
    void mapAcrossSeam(Walker& walker, const Projection& projection, std::span<const PvGePoint3d> points,
                       std::span<PvGePoint2d> coords);
    /// Chooses the normal of a pass where the projection needs one and none is given for all.
    void mapPass(Walker& walker, const Projection& projection, std::span<const PvGePoint3d> points,
                 std::span<PvGePoint2d> coords, const Normals& normals, std::span<const PvGeVector3d> faceNormals);
    PvGePoint2d project(const Projection& projection, const PvGePoint3d& point, const PvGeVector3d* normal) const;
    void store(PvGePoint2d& slot, const PvGePoint2d& uv) const;

    PvGiMapper m_mapper;
    PvGeMatrix3d m_input;
    PvGeMatrix3d m_vertex;
    PvGeMatrix3d m_object;
    PvGeMatrix3d m_output;
    PvGeMatrix3d m_objectMapperTransform;
    PvGeMatrix3d m_combined;
    bool m_hasObjectMapper = false;
    bool m_isCombinedValid = false;
};
