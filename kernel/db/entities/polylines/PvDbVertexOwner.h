/// What the four classes behind the name POLYLINE have in common.
#pragma once

#include "kernel/db/entities/PvEntitySeqEndContainer.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"

/// `class PvDb3dPolyline : public PvDbVertexOwner<PvDbSegmentedCurve, PvDb3dPolylineVertex>`.
template <class Base, class Vertex>
class PvDbVertexOwner : public PvDbSequenceOwner<Base>
{
public:
    /// The id is null while the owner is not resident.
    PvDbObjectId appendVertex(Vertex* vertex)
    {
        this->checkWriteAccess();
        return this->m_entities.appendEntity(vertex);
    }

    /// Appends a new vertex with the owner's properties.
    PvSmartPtr<Vertex> appendVertexAt(const PvGePoint3d& position)
    {
        PvSmartPtr<Vertex> vertex = pvCreate<Vertex>();
        vertex->copyPropertiesFrom(*this);
        vertex->setPosition(position);
        appendVertex(vertex.get());
        return vertex;
    }

    PvDbObjectIterator vertexIterator() const { return this->ownedEntities().newIterator(); }
    PvDbEntityRange<Vertex> vertices(PvDbOpenMode mode = PvDbOpenMode::Read) const
    {
        return this->ownedEntities().template entities<Vertex>(mode);
    }

    PvDbPolylineFlags polylineFlags() const { return this->checked(m_flags); }
    /// The flags that tell the four classes apart stay as they are.
    void setPolylineFlags(PvDbPolylineFlags flags)
    {
        using enum PvDbPolylineFlag;
        constexpr PvDbPolylineFlags kClassFlags{Polyline3d, PolygonMesh, PolyFaceMesh};
        this->checkWriteAccess();
        m_flags = flags.without(kClassFlags) | (m_flags & kClassFlags);
    }

    PvDbSmoothing smoothing() const { return this->checked(m_smoothing); }
    /// Describes the vertices, and changes none.
    void setSmoothing(PvDbSmoothing smoothing)
    {
        this->checkWriteAccess();
        m_smoothing = smoothing;
    }

protected:
    static bool isVertex(const PvDbEntity& entity) { return entity.isKindOf<Vertex>(); }

    explicit PvDbVertexOwner(PvDbPolylineFlags flags, PvEntityContainer::Acceptor accepts = isVertex)
        : PvDbSequenceOwner<Base>(accepts), m_flags(flags)
    {}

    void setFlag(PvDbPolylineFlag flag, bool on) { setPolylineFlags(polylineFlags().set(flag, on)); }

    /// Appends the positions of the control vertices, or else those of all the others.
    void appendPositions(bool ofControlVertices, PvArray<PvGePoint3d>& points) const
    {
        for (const auto& vertex : vertices()) {
            if ((vertex->vertexType() == PvDbVertexType::SplineControl) == ofControlVertices)
                points.push_back(vertex->position());
        }
    }

    /// For vertices in world coordinates, which can take any matrix.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override
    {
        this->checkWriteAccess();
        for (const auto& vertex : vertices(PvDbOpenMode::Write))
            vertex->setPosition(matrix * vertex->position());
        return PvResult::Ok;
    }

    PvDbPolylineFlags m_flags;
    PvDbSmoothing m_smoothing = PvDbSmoothing::None;
};
