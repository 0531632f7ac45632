/// The topology records of a model: body, lump, shell, subshell, face, loop, coedge, edge, wire, vertex and point.
/// The walks along their chains and rings are bounded by the model's record count, so that a chain that closes on a
/// later element ends.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/modeler/acis/AcisAttributes.h"
#include "kernel/modeler/acis/AcisEntity.h"

#include <memory>
#include <utility>
#include <vector>

class PvGeCurve3d;

namespace ACIS {

class Lump;
class Shell;
class Subshell;
class Face;
class Loop;
class Coedge;
class Edge;
class Wire;
class Vertex;
class Point;
class Curve;
class Surface;
class PCurve;
class Transform;

/// The elements of a chain linked by `next`, from `first`, each once: a chain that closes on an element already
/// met, or that is longer than the model has records, stops there.
template <class Element>
std::vector<Element*> chainFrom(Element* first);

class Body : public ENTITYPatTemplate
{
public:
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "body"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Lump* lump() const;
    Wire* wire() const;
    Transform* transform() const;
    /// Makes the lump the first of the body's chain, as the body files it; the lump's own links stay.
    void setLump(Lump* lump);
    std::vector<Lump*> lumps() const;
    std::vector<Wire*> wires() const;
    /// Whether it has lumps, each of one shell of one face on a plane.
    bool isPlanarRegion() const;
    /// Places the body by `matrix` after its own placement, adding a transform record when it has none.
    void transformBy(const PvGeMatrix3d& matrix);

private:
    AUXPointer m_lump;
    AUXPointer m_wire;
    AUXPointer m_transform;
};

class Lump : public ENTITYPatTemplate
{
public:
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "lump"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Lump* next() const;
    Shell* shell() const;
    void setShell(Shell* shell);
    Body* body() const;
    std::vector<Shell*> shells() const;

private:
    AUXPointer m_next;
    AUXPointer m_shell;
    AUXPointer m_body;
};

class Shell : public ENTITYPatTemplate
{
public:
    static constexpr int kWireVersion = 107;
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "shell"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Shell* next() const;
    Subshell* subshell() const;
    Face* face() const;
    void setFace(Face* face);
    Wire* wire() const;
    Lump* lump() const;
    std::vector<Face*> faces() const;
    std::vector<Wire*> wires() const;

private:
    AUXPointer m_next;
    AUXPointer m_subshell;
    AUXPointer m_face;
    AUXPointer m_wire;
    AUXPointer m_lump;
};

class Subshell : public ENTITYPatTemplate
{
public:
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "subshell"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Subshell* next() const;
    Subshell* child() const;
    Face* face() const;
    Wire* wire() const;
    ENTITY* parent() const { return targetOf(m_parent); }

private:
    AUXPointer m_parent;
    AUXPointer m_next;
    AUXPointer m_child;
    AUXPointer m_face;
    AUXPointer m_wire;
};

inline constexpr LogicalWords kSenseWords{"reversed", "forward"};
inline constexpr LogicalWords kSidesWords{"double", "single"};
inline constexpr LogicalWords kContainmentWords{"in", "out"};

class Face : public ColoredEntity
{
public:
    static constexpr int kSidesVersion = 105;
    using ColoredEntity::ColoredEntity;
    std::string typeName(int) const override { return "face"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Face* next() const;
    Loop* loop() const;
    Shell* shell() const;
    Subshell* subshell() const;
    Surface* surface() const;
    bool isReversed() const { return m_reversed; }
    bool isDoubleSided() const { return m_doubleSided; }
    void setDoubleSided(bool doubleSided) { m_doubleSided = doubleSided; }
    std::vector<Loop*> loops() const;
    /// The 1-based position in the model's face list.
    int faceNumber() const { return m_faceNumber; }
    void setFaceNumber(int number) { m_faceNumber = number; }

private:
    AUXPointer m_next;
    AUXPointer m_loop;
    AUXPointer m_shell;
    AUXPointer m_subshell;
    AUXPointer m_surface;
    bool m_reversed = false;
    bool m_doubleSided = false;
    int m_faceNumber = 0;
};

class Loop : public ENTITYPatTemplate
{
public:
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "loop"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Loop* next() const;
    Coedge* coedge() const;
    Face* face() const;
    /// The first coedge of the ring: the coedge itself for a proper ring, else where the cycle that the chain of
    /// `next` runs into begins. Null when the chain ends.
    Coedge* startCoedge() const;
    /// The ring from the start coedge, each coedge once.
    std::vector<Coedge*> coedges() const;

private:
    AUXPointer m_next;
    AUXPointer m_coedge;
    AUXPointer m_face;
    mutable Coedge* m_startCoedge = nullptr;
    mutable bool m_startKnown = false;
};

class Coedge : public ENTITYPatTemplate
{
public:
    static constexpr int kLogicalSenseVersion = 202;
    static constexpr int kExtraIntegerVersion = 21800;
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "coedge"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Coedge* next() const;
    Coedge* previous() const;
    Coedge* partner() const;
    Edge* edge() const;
    bool isReversed() const { return m_reversed; }
    /// The loop that holds the coedge, or null for a coedge of a wire.
    Loop* loop() const;
    Wire* wire() const;
    PCurve* pcurve() const;

private:
    AUXPointer m_next;
    AUXPointer m_previous;
    AUXPointer m_partner;
    AUXPointer m_edge;
    bool m_reversed = false;
    AUXPointer m_owner;
    std::int32_t m_extraInteger = 0;
    AUXPointer m_pcurve;
};

class Edge : public ColoredEntity
{
public:
    static constexpr std::string_view kUnknownConvexity = "unknown";
    using ColoredEntity::ColoredEntity;
    std::string typeName(int) const override { return "edge"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Vertex* startVertex() const;
    Vertex* endVertex() const;
    /// Filed from version 500; 0 and 1 before.
    double startParam() const { return m_startParam; }
    double endParam() const { return m_endParam; }
    bool paramsKnown() const { return m_paramsKnown; }
    /// The parameters of its start and end in the record's sense: those filed from version 500, or before it those
    /// that its vertices' places on its curve give; as filed without a curve of a form known here.
    std::pair<double, double> params() const;
    Coedge* coedge() const;
    Curve* curve() const;
    void setCoedge(Coedge* coedge);
    bool isReversed() const { return m_reversed; }
    const std::string& convexity() const { return m_convexity; }
    /// The edge's piece of its curve, from its start vertex to its end vertex; null without a curve of a form known
    /// here, and for a point.
    std::unique_ptr<PvGeCurve3d> geCurve() const;
    /// The coedges on the partner ring, each once.
    std::vector<Coedge*> partnerCoedges() const;
    int coedgeCount() const { return static_cast<int>(partnerCoedges().size()); }
    /// An edge without a curve that starts and ends at one vertex.
    bool isPoint() const { return !curve() && startVertex() == endVertex(); }
    /// The 1-based position in the model's edge list.
    int edgeNumber() const { return m_edgeNumber; }
    void setEdgeNumber(int number) { m_edgeNumber = number; }

private:
    /// `params`, of the whole curve as a PvGeCurve3d, which runs against the record's where `against`.
    std::pair<double, double> paramsOn(const PvGeCurve3d& whole, bool against) const;

    AUXPointer m_startVertex;
    double m_startParam = 0.0;
    AUXPointer m_endVertex;
    double m_endParam = 1.0;
    AUXPointer m_coedge;
    AUXPointer m_curve;
    bool m_reversed = false;
    std::string m_convexity{kUnknownConvexity};
    bool m_paramsKnown = false;
    int m_edgeNumber = 0;
};

class Wire : public ENTITYPatTemplate
{
public:
    static constexpr int kSubshellVersion = 107;
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "wire"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Wire* next() const;
    Coedge* coedge() const;
    ENTITY* owner() const { return targetOf(m_owner); }
    /// The coedges of the wire: from its coedge along `next`, each once.
    std::vector<Coedge*> coedges() const;

private:
    AUXPointer m_next;
    AUXPointer m_coedge;
    AUXPointer m_owner;
    AUXPointer m_subshell;
    bool m_inside = false;
};

class Vertex : public ENTITYPatTemplate
{
public:
    static constexpr int kEndIndexVersion = 21200;
    /// The end index of data before 21200: the vertex ends neither side of its edge as far as the file says.
    static constexpr std::int32_t kEndUnknown = 2;
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "vertex"; }
    void transfer(AUXStream& stream) override;
    void resolve() override;

    Edge* edge() const;
    void setEdge(Edge* edge);
    Point* point() const;
    /// The 1-based position in the model's vertex list.
    int vertexNumber() const { return m_vertexNumber; }
    void setVertexNumber(int number) { m_vertexNumber = number; }

private:
    AUXPointer m_edge;
    std::int32_t m_endIndex = kEndUnknown;
    AUXPointer m_point;
    int m_vertexNumber = 0;
};

class Point : public ENTITYPatTemplate
{
public:
    using ENTITYPatTemplate::ENTITYPatTemplate;
    std::string typeName(int) const override { return "point"; }
    void transfer(AUXStream& stream) override;
    const PvGePoint3d& position() const { return m_position; }

private:
    PvGePoint3d m_position;
    std::int32_t m_extra = 0;
};

/// A placement as filed: the axes, the translation, a scale and three flags. Bodies and laws file it.
class TransformValue
{
public:
    void transfer(AUXStream& stream);

protected:
    PvGeVector3d m_xAxis{1, 0, 0};
    PvGeVector3d m_yAxis{0, 1, 0};
    PvGeVector3d m_zAxis{0, 0, 1};
    PvGeVector3d m_translation{0, 0, 0};
    double m_scale = 1.0;
    bool m_rotate = false;
    bool m_reflect = false;
    bool m_shear = false;
};

/// The placement of a body: a matrix of axis columns and translation, a scale and three flags.
class Transform : public ENTITY, private TransformValue
{
public:
    using ENTITY::ENTITY;
    std::string typeName(int) const override { return "transform"; }
    void transfer(AUXStream& stream) override;

    /// The axes, scaled, and the translation.
    PvGeMatrix3d matrix() const;
    /// Takes a matrix whose axes are orthogonal and of one length, mirrored or not.
    void setMatrix(const PvGeMatrix3d& matrix);
    double scale() const { return m_scale; }
};

} // namespace ACIS
