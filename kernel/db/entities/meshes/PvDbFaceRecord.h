/// One face of a polyface mesh, by the numbers of its vertices.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"

#include <array>

/// Vertices count from 1, and 0 is none. A negative number hides the edge that starts at that vertex.
class PvDbFaceRecord : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbFaceRecord, PvDbEntity);

    static constexpr std::size_t kCornerCount = 4;

    PvDbEntityRole role() const override { return PvDbEntityRole::Vertex; }

    const std::array<std::int16_t, kCornerCount>& vertexNumbers() const { return checked(m_vertices); }
    /// An index above 3 throws InvalidIndex.
    std::int16_t getVertexAt(std::size_t index) const;
    void setVertexAt(std::size_t index, std::int16_t vertexNumber);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

private:
    void writeFaceGroups(PvDbDxfFiler& filer) const;

    std::array<std::int16_t, kCornerCount> m_vertices{};
};
