/// A face of three or four corners in space, any of whose edges may be hidden.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"

#include <array>

/// The corners are in world coordinates and in order round the face; a triangle has its last one twice. Edge i leads
/// from corner i to the next. An index above 3 throws InvalidIndex.
class PvDbFace : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbFace, PvDbEntity);

    static constexpr std::size_t kCornerCount = 4;

    const PvGePoint3d& getVertexAt(std::size_t index) const;
    void setVertexAt(std::size_t index, const PvGePoint3d& point);
    bool isEdgeVisibleAt(std::size_t index) const;
    void setEdgeVisibleAt(std::size_t index, bool visible);
    /// Bit i hides edge i.
    std::uint8_t invisibleEdges() const { return checked(m_invisibleEdges); }
    void setInvisibleEdges(std::uint8_t edges);

    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    void writeFaceGroups(PvDbDxfFiler& filer) const;

    std::array<PvGePoint3d, kCornerCount> m_corners;
    std::uint8_t m_invisibleEdges = 0;
};
