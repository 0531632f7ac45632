/// A list of vertices and of faces over them, each face with a layer and a colour of its own.
#pragma once

#include "kernel/db/entities/meshes/PvDbFaceRecord.h"
#include "kernel/db/entities/polylines/PvDbVertexOwner.h"

class PvDbPolyFaceMesh : public PvDbVertexOwner<PvDbEntity, PvDbPolyFaceMeshVertex>
{
    PV_DECLARE_CLASS(PvDbPolyFaceMesh, PvDbEntity);

    PvDbPolyFaceMesh();

    PvDbObjectId appendFaceRecord(PvDbFaceRecord* face);
    PvDbEntityRange<PvDbFaceRecord> faces() const { return ownedEntities().entities<PvDbFaceRecord>(); }
    /// These count the list: the numbers that files state are often wrong, and are not kept.
    std::size_t numVertices() const;
    std::size_t numFaces() const;

    /// The faces of three or four corners as a face list, a corner count and that many vertex indices a face, with
    /// whether the edge from each corner shows; the vertices are `vertices()` in order.
    void getFaceList(PvArray<std::int32_t>& faceList, PvArray<bool>& visibleEdges) const;
    /// Gives 3D faces; and lines and points for the faces that have too few corners.
    PvResult explodeGeometry(PvDbEntityPtrArray& pieces) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    /// A section cuts it.
    PvGiAttributes doSetAttributes(PvGiDrawableTraits* traits) const override;
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override { return explodeGeometry(pieces); }

private:
    void writeMeshGroups(PvDbDxfFiler& filer) const;
};
