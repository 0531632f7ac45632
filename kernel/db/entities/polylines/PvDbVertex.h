/// The vertices of old-style polylines and of meshes, each an entity of its own.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/polylines/PvDbPolylineFlags.h"

/// Its owner draws it.
class PvDbVertex : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbVertex, PvDbEntity);

    PvDbEntityRole role() const override { return PvDbEntityRole::Vertex; }

    /// In world coordinates; but a 2D vertex has those of its polyline's normal, and the polyline's elevation holds.
    const PvGePoint3d& position() const { return checked(m_position); }
    void setPosition(const PvGePoint3d& position);
    PvDbVertexFlags vertexFlags() const { return checked(m_flags); }
    void setVertexFlags(PvDbVertexFlags flags);
    PvDbVertexType vertexType() const;
    void setVertexType(PvDbVertexType type);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    explicit PvDbVertex(PvDbVertexFlags flags) : m_flags(flags) {}

    /// False for a group that the class does not have.
    virtual bool readVertexGroup(PvDbDxfFiler& filer, int code);
    virtual void writeVertexGroups(PvDbDxfFiler& filer) const;

    PvGePoint3d m_position;
    PvDbVertexFlags m_flags;
};

/// Its bulge and widths are those of the segment that it starts.
class PvDb2dVertex : public PvDbVertex
{
    PV_DECLARE_CLASS(PvDb2dVertex, PvDbVertex);

    PvDb2dVertex() : PvDbVertex({}) {}

    double bulge() const { return checked(m_bulge); }
    void setBulge(double bulge);
    /// A DXF vertex that gives no width has the default of its polyline.
    double startWidth() const;
    double endWidth() const;
    void setStartWidth(double width);
    void setEndWidth(double width);
    /// The direction that curve fitting keeps to, if the flags say that there is one.
    double tangent() const { return checked(m_tangent); }
    void setTangent(double angle);
    std::int32_t vertexIdentifier() const { return checked(m_identifier); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;

protected:
    bool readVertexGroup(PvDbDxfFiler& filer, int code) override;
    void writeVertexGroups(PvDbDxfFiler& filer) const override;

private:
    friend class PvDb2dPolyline;

    std::optional<double> m_startWidth = 0.0;
    std::optional<double> m_endWidth = 0.0;
    double m_bulge = 0.0;
    double m_tangent = 0.0;
    std::int32_t m_identifier = 0;
};

class PvDb3dPolylineVertex : public PvDbVertex
{
    PV_DECLARE_CLASS(PvDb3dPolylineVertex, PvDbVertex);

    PvDb3dPolylineVertex() : PvDbVertex(PvDbVertexFlag::Polyline3d) {}
};

class PvDbPolygonMeshVertex : public PvDbVertex
{
    PV_DECLARE_CLASS(PvDbPolygonMeshVertex, PvDbVertex);

    PvDbPolygonMeshVertex() : PvDbVertex(PvDbVertexFlag::Mesh) {}
};

class PvDbPolyFaceMeshVertex : public PvDbVertex
{
    PV_DECLARE_CLASS(PvDbPolyFaceMeshVertex, PvDbVertex);

    PvDbPolyFaceMeshVertex() : PvDbVertex({PvDbVertexFlag::Mesh, PvDbVertexFlag::PolyFaceMesh}) {}
};
