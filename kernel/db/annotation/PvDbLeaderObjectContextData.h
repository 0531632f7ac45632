/// The path of an annotative leader at one annotation scale.
#pragma once

#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "kernel/runtime/PvArray.h"

#include <optional>
#include <span>

struct PvGeMatrix3d;

class PvDbLeaderObjectContextData : public PvDbAnnotScaleObjectContextData
{
    PV_DECLARE_CLASS(PvDbLeaderObjectContextData, PvDbAnnotScaleObjectContextData);

public:
    PvDbLeaderObjectContextData() = default;

    std::size_t numVertices() const { return checked(m_vertices).size(); }
    std::span<const PvGePoint3d> vertices() const { return checked(m_vertices); }
    /// InvalidInput for an index out of range.
    PvGePoint3d vertexAt(std::size_t index) const;
    std::optional<PvGePoint3d> lastVertex() const;
    void setVertices(std::span<const PvGePoint3d> vertices);
    void setVertexAt(std::size_t index, const PvGePoint3d& point);
    bool appendVertex(const PvGePoint3d& point);
    /// InvalidIndex when there is none.
    void removeLastVertex();
    void removeAllVertices();

    /// Of the last vertex from the annotation's placement, and from the block reference's insertion point.
    const PvGeVector3d& annotationOffset() const { return checked(m_annotationOffset); }
    const PvGeVector3d& blockOffset() const { return checked(m_blockOffset); }
    const PvGeVector3d& horizontalDirection() const { return checked(m_horizontalDirection); }
    bool hookLineDirectionFlag() const { return checked(m_hookLineOnXDirection); }
    void setAnnotationOffset(const PvGeVector3d& offset);
    void setBlockOffset(const PvGeVector3d& offset);
    void setHorizontalDirection(const PvGeVector3d& direction);
    void setHookLineDirectionFlag(bool onXDirection);

    /// Moves the vertices and turns the offsets and the horizontal direction, which stays of unit length.
    void transformBy(const PvGeMatrix3d& matrix);

    /// From data of this class, or from a leader: its path and the placement of its annotation.
    void copyFrom(const PvRxObject& source) override;

    void readContextDwgFields(PvDbDwgFiler& filer) override;
    void writeContextDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvArray<PvGePoint3d> m_vertices;
    PvGeVector3d m_annotationOffset;
    PvGeVector3d m_blockOffset;
    PvGeVector3d m_horizontalDirection;
    bool m_hookLineOnXDirection = false;
};
