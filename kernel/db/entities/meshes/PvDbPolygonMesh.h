/// A grid of M rows of N vertices, which may be closed either way and fitted with a smooth surface.
#pragma once

#include "kernel/db/entities/polylines/PvDbVertexOwner.h"

struct PvGiMesh;

class PvDbPolygonMesh : public PvDbVertexOwner<PvDbEntity, PvDbPolygonMeshVertex>
{
    PV_DECLARE_CLASS(PvDbPolygonMesh, PvDbEntity);

    PvDbPolygonMesh() : PvDbVertexOwner(PvDbPolylineFlag::PolygonMesh) {}

    std::int16_t mSize() const { return checked(m_size).m; }
    std::int16_t nSize() const { return checked(m_size).n; }
    void setSize(std::int16_t m, std::int16_t n);
    /// The size of the grid of fit vertices.
    std::int16_t mSurfaceDensity() const { return checked(m_density).m; }
    std::int16_t nSurfaceDensity() const { return checked(m_density).n; }
    void setSurfaceDensity(std::int16_t m, std::int16_t n);
    bool isMClosed() const { return polylineFlags().has(PvDbPolylineFlag::Closed); }
    bool isNClosed() const { return polylineFlags().has(PvDbPolylineFlag::ClosedInN); }
    void setMClosed(bool closed) { setFlag(PvDbPolylineFlag::Closed, closed); }
    void setNClosed(bool closed) { setFlag(PvDbPolylineFlag::ClosedInN, closed); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// Gives 3D faces.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;

private:
    struct Size {
        std::int16_t m = 0;
        std::int16_t n = 0;
    };

    /// What a grid lacks of what its record says.
    enum class Shortfall {
        None,
        /// Fewer vertices than its size.
        Vertices,
        /// A size of no rows or no columns, which leaves the vertices that it holds out.
        Size,
    };
    /// `shortfall`, when given, receives what the grid lacks.
    PvGiMesh collectGrid(PvArray<PvGePoint3d>& points, Shortfall* shortfall = nullptr) const;
    /// Once for each mesh of a drawing.
    void warnOf(Shortfall shortfall) const;
    void writeMeshGroups(PvDbDxfFiler& filer) const;

    Size m_size;
    Size m_density;
};
