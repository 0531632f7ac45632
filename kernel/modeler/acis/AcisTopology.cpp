#include "kernel/modeler/acis/AcisTopology.h"

#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"

#include <algorithm>
#include <unordered_set>

namespace ACIS {
namespace {

template <class Target>
Target* as(const AUXPointer& pointer)
{
    return static_cast<Target*>(targetOf(pointer));
}

} // namespace

template <class Element>
std::vector<Element*> chainFrom(Element* first)
{
    std::vector<Element*> chain;
    if (!first)
        return chain;
    const std::size_t bound = first->file().recordCount();
    std::unordered_set<const Element*> visited;
    for (Element* element = first; element && chain.size() < bound && visited.insert(element).second;
         element = element->next())
        chain.push_back(element);
    return chain;
}

template std::vector<Lump*> chainFrom(Lump*);
template std::vector<Shell*> chainFrom(Shell*);
template std::vector<Face*> chainFrom(Face*);
template std::vector<Loop*> chainFrom(Loop*);
template std::vector<Wire*> chainFrom(Wire*);
template std::vector<Subshell*> chainFrom(Subshell*);

// ---- Body ----

void Body::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    stream.pointer(m_lump);
    stream.pointer(m_wire);
    stream.pointer(m_transform);
}

void Body::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveAs<Lump>(m_lump);
    resolveAs<Wire>(m_wire);
    resolveAs<Transform>(m_transform);
}

void Body::setLump(Lump* lump)
{
    m_lump = AUXPointer(lump);
}

Lump* Body::lump() const
{
    return as<Lump>(m_lump);
}
Wire* Body::wire() const
{
    return as<Wire>(m_wire);
}
Transform* Body::transform() const
{
    return as<Transform>(m_transform);
}

void Body::transformBy(const PvGeMatrix3d& matrix)
{
    Transform* placement = transform();
    if (!placement) {
        placement = &file().make<Transform>();
        m_transform = AUXPointer(placement);
    }
    placement->setMatrix(matrix * placement->matrix());
}
std::vector<Lump*> Body::lumps() const
{
    return chainFrom(lump());
}
std::vector<Wire*> Body::wires() const
{
    return chainFrom(wire());
}

bool Body::isPlanarRegion() const
{
    const std::vector<Lump*> lumps = this->lumps();
    return !lumps.empty() && std::ranges::all_of(lumps, [](const Lump* lump) {
        const std::vector<Shell*> shells = lump->shells();
        const Face* face = shells.size() == 1 ? shells.front()->face() : nullptr;
        return face && !face->next() && dynamic_cast<const Plane*>(face->surface());
    });
}

// ---- Lump ----

void Lump::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    stream.pointer(m_next);
    stream.pointer(m_shell);
    stream.pointer(m_body);
}

void Lump::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveAs<Lump>(m_next);
    resolveAs<Shell>(m_shell);
    resolveAs<Body>(m_body);
}

Lump* Lump::next() const
{
    return as<Lump>(m_next);
}
void Lump::setShell(Shell* shell)
{
    m_shell = AUXPointer(shell);
}

Shell* Lump::shell() const
{
    return as<Shell>(m_shell);
}
Body* Lump::body() const
{
    return as<Body>(m_body);
}
std::vector<Shell*> Lump::shells() const
{
    return chainFrom(shell());
}

// ---- Shell ----

void Shell::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    stream.pointer(m_next);
    stream.pointer(m_subshell);
    stream.pointer(m_face);
    if (stream.version() >= kWireVersion)
        stream.pointer(m_wire);
    stream.pointer(m_lump);
}

void Shell::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveAs<Shell>(m_next);
    resolveAs<Subshell>(m_subshell);
    resolveAs<Face>(m_face);
    resolveAs<Wire>(m_wire);
    resolveAs<Lump>(m_lump);
}

Shell* Shell::next() const
{
    return as<Shell>(m_next);
}
Subshell* Shell::subshell() const
{
    return as<Subshell>(m_subshell);
}
void Shell::setFace(Face* face)
{
    m_face = AUXPointer(face);
}

Face* Shell::face() const
{
    return as<Face>(m_face);
}
Wire* Shell::wire() const
{
    return as<Wire>(m_wire);
}
Lump* Shell::lump() const
{
    return as<Lump>(m_lump);
}
std::vector<Face*> Shell::faces() const
{
    return chainFrom(face());
}
std::vector<Wire*> Shell::wires() const
{
    return chainFrom(wire());
}

// ---- Subshell ----

void Subshell::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    stream.pointer(m_parent);
    stream.pointer(m_next);
    stream.pointer(m_child);
    stream.pointer(m_face);
    if (stream.version() >= Shell::kWireVersion)
        stream.pointer(m_wire);
}

void Subshell::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveAs<ENTITY>(m_parent);
    resolveAs<Subshell>(m_next);
    resolveAs<Subshell>(m_child);
    resolveAs<Face>(m_face);
    resolveAs<Wire>(m_wire);
}

Subshell* Subshell::next() const
{
    return as<Subshell>(m_next);
}
Subshell* Subshell::child() const
{
    return as<Subshell>(m_child);
}
Face* Subshell::face() const
{
    return as<Face>(m_face);
}
Wire* Subshell::wire() const
{
    return as<Wire>(m_wire);
}

// ---- Face ----

void Face::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    stream.pointer(m_next);
    stream.pointer(m_loop);
    stream.pointer(m_shell);
    stream.pointer(m_subshell);
    stream.pointer(m_surface);
    stream.logical(m_reversed, kSenseWords);
    if (stream.version() < kSidesVersion)
        return;
    stream.logical(m_doubleSided, kSidesWords);
    if (m_doubleSided) {
        // Read and dropped; always filed as "out".
        bool inside = false;
        stream.logical(inside, kContainmentWords);
    }
}

void Face::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveAs<Face>(m_next);
    resolveAs<Loop>(m_loop);
    resolveAs<Shell>(m_shell);
    resolveAs<Subshell>(m_subshell);
    resolveAs<Surface>(m_surface);
}

Face* Face::next() const
{
    return as<Face>(m_next);
}
Loop* Face::loop() const
{
    return as<Loop>(m_loop);
}
Shell* Face::shell() const
{
    return as<Shell>(m_shell);
}
Subshell* Face::subshell() const
{
    return as<Subshell>(m_subshell);
}
Surface* Face::surface() const
{
    return as<Surface>(m_surface);
}
std::vector<Loop*> Face::loops() const
{
    return chainFrom(loop());
}

// ---- Loop ----

void Loop::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    stream.pointer(m_next);
    stream.pointer(m_coedge);
    stream.pointer(m_face);
}

void Loop::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveAs<Loop>(m_next);
    resolveAs<Coedge>(m_coedge);
    resolveAs<Face>(m_face);
    m_startKnown = false;
}

Loop* Loop::next() const
{
    return as<Loop>(m_next);
}
Coedge* Loop::coedge() const
{
    return as<Coedge>(m_coedge);
}
Face* Loop::face() const
{
    return as<Face>(m_face);
}

Coedge* Loop::startCoedge() const
{
    if (m_startKnown)
        return m_startCoedge;
    // The step at which each coedge is first met: the first coedge met again is where the cycle begins, the start
    // coedge itself for a proper ring. Linear in the length of the chain.
    Coedge* start = nullptr;
    std::unordered_set<const Coedge*> visited;
    for (Coedge* coedge = this->coedge(); coedge; coedge = coedge->next()) {
        if (!visited.insert(coedge).second) {
            start = coedge;
            break;
        }
    }
    m_startCoedge = start;
    m_startKnown = true;
    return start;
}

std::vector<Coedge*> Loop::coedges() const
{
    std::vector<Coedge*> ring;
    Coedge* start = startCoedge();
    if (!start)
        return ring;
    Coedge* coedge = start;
    do {
        ring.push_back(coedge);
        coedge = coedge->next();
    } while (coedge != start);
    return ring;
}

// ---- Coedge ----

void Coedge::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    stream.pointer(m_next);
    stream.pointer(m_previous);
    stream.pointer(m_partner);
    stream.pointer(m_edge);
    if (stream.version() >= kLogicalSenseVersion) {
        stream.logical(m_reversed, kSenseWords);
    } else {
        std::int32_t sense = m_reversed ? 1 : 0;
        stream.integer(sense);
        m_reversed = sense != 0;
    }
    stream.pointer(m_owner);
    if (stream.version() >= kExtraIntegerVersion)
        stream.integer(m_extraInteger);
    stream.pointer(m_pcurve);
}

void Coedge::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveAs<Coedge>(m_next);
    resolveAs<Coedge>(m_previous);
    resolveAs<Coedge>(m_partner);
    resolveAs<Edge>(m_edge);
    resolveAs<ENTITY>(m_owner);
    if (ENTITY* owner = targetOf(m_owner); owner && !dynamic_cast<Loop*>(owner) && !dynamic_cast<Wire*>(owner))
        fail(ErrorCode::Invalid);
    resolveAs<PCurve>(m_pcurve);
}

Coedge* Coedge::next() const
{
    return as<Coedge>(m_next);
}
Coedge* Coedge::previous() const
{
    return as<Coedge>(m_previous);
}
Coedge* Coedge::partner() const
{
    return as<Coedge>(m_partner);
}
Edge* Coedge::edge() const
{
    return as<Edge>(m_edge);
}
Loop* Coedge::loop() const
{
    return dynamic_cast<Loop*>(targetOf(m_owner));
}
Wire* Coedge::wire() const
{
    return dynamic_cast<Wire*>(targetOf(m_owner));
}
PCurve* Coedge::pcurve() const
{
    return as<PCurve>(m_pcurve);
}

// ---- Edge ----

void Edge::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    // An edge read from data that filed no parameters files those that its vertices give, not the 0 and 1 it holds.
    auto [start, end] = stream.isReading() ? std::pair(m_startParam, m_endParam) : params();
    stream.pointer(m_startVertex);
    if (stream.version() >= Version::kEdgeParams)
        stream.real(start);
    stream.pointer(m_endVertex);
    if (stream.version() >= Version::kEdgeParams)
        stream.real(end);
    if (stream.isReading()) {
        m_startParam = start;
        m_endParam = end;
    }
    stream.pointer(m_coedge);
    stream.pointer(m_curve);
    stream.logical(m_reversed, kSenseWords);
    if (stream.version() >= Version::kEdgeParams) {
        stream.string(m_convexity);
        if (stream.isReading())
            m_paramsKnown = true;
    }
}

void Edge::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveAs<Vertex>(m_startVertex);
    resolveAs<Vertex>(m_endVertex);
    resolveAs<Coedge>(m_coedge);
    resolveAs<Curve>(m_curve);
}

Vertex* Edge::startVertex() const
{
    return as<Vertex>(m_startVertex);
}
Vertex* Edge::endVertex() const
{
    return as<Vertex>(m_endVertex);
}
void Edge::setCoedge(Coedge* coedge)
{
    m_coedge = AUXPointer(coedge);
}

Coedge* Edge::coedge() const
{
    return as<Coedge>(m_coedge);
}
Curve* Edge::curve() const
{
    return as<Curve>(m_curve);
}

std::vector<Coedge*> Edge::partnerCoedges() const
{
    std::vector<Coedge*> ring;
    Coedge* first = coedge();
    if (!first)
        return ring;
    const std::size_t bound = file().recordCount();
    std::unordered_set<const Coedge*> visited;
    for (Coedge* coedge = first; coedge && ring.size() < bound && visited.insert(coedge).second;
         coedge = coedge->partner())
        ring.push_back(coedge);
    return ring;
}

// ---- Wire ----

void Wire::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    stream.pointer(m_next);
    stream.pointer(m_coedge);
    stream.pointer(m_owner);
    if (stream.version() >= kSubshellVersion) {
        stream.pointer(m_subshell);
        stream.logical(m_inside, kContainmentWords);
    }
}

void Wire::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveAs<Wire>(m_next);
    resolveAs<Coedge>(m_coedge);
    resolveAs<ENTITY>(m_owner);
    resolveAs<Subshell>(m_subshell);
}

Wire* Wire::next() const
{
    return as<Wire>(m_next);
}
Coedge* Wire::coedge() const
{
    return as<Coedge>(m_coedge);
}

std::vector<Coedge*> Wire::coedges() const
{
    std::vector<Coedge*> coedges;
    const std::size_t bound = file().recordCount();
    std::unordered_set<const Coedge*> visited;
    for (Coedge* coedge = this->coedge(); coedge && coedges.size() < bound && visited.insert(coedge).second;
         coedge = coedge->next())
        coedges.push_back(coedge);
    return coedges;
}

// ---- Vertex and point ----

void Vertex::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    stream.pointer(m_edge);
    if (stream.version() >= kEndIndexVersion)
        stream.integer(m_endIndex);
    stream.pointer(m_point);
}

void Vertex::resolve()
{
    ENTITYPatTemplate::resolve();
    resolveAs<Edge>(m_edge);
    resolveAs<Point>(m_point);
}

void Vertex::setEdge(Edge* edge)
{
    m_edge = AUXPointer(edge);
}

Edge* Vertex::edge() const
{
    return as<Edge>(m_edge);
}
Point* Vertex::point() const
{
    return as<Point>(m_point);
}

void Point::transfer(AUXStream& stream)
{
    ENTITYPatTemplate::transfer(stream);
    stream.position(m_position);
    if (!stream.standardForm())
        stream.integer(m_extra);
}

// ---- Transform ----

void Transform::transfer(AUXStream& stream)
{
    ENTITY::transfer(stream);
    TransformValue::transfer(stream);
}

void TransformValue::transfer(AUXStream& stream)
{
    stream.vector(m_xAxis);
    stream.vector(m_yAxis);
    stream.vector(m_zAxis);
    stream.vector(m_translation);
    stream.real(m_scale);
    stream.logical(m_rotate, {"rotate", "no_rotate"});
    stream.logical(m_reflect, {"reflect", "no_reflect"});
    stream.logical(m_shear, {"shear", "no_shear"});
}

PvGeMatrix3d Transform::matrix() const
{
    return PvGeMatrix3d::coordSystem(PvGePoint3d() + m_translation, m_xAxis * m_scale, m_yAxis * m_scale,
                                     m_zAxis * m_scale);
}

void Transform::setMatrix(const PvGeMatrix3d& matrix)
{
    m_scale = matrix.scale();
    m_xAxis = matrix.getCsXAxis() / m_scale;
    m_yAxis = matrix.getCsYAxis() / m_scale;
    m_zAxis = matrix.getCsZAxis() / m_scale;
    m_translation = matrix.translation();
    m_rotate = !(m_xAxis.isEqualTo(PvGeVector3d::kXAxis) && m_yAxis.isEqualTo(PvGeVector3d::kYAxis) &&
                 m_zAxis.isEqualTo(PvGeVector3d::kZAxis));
    m_reflect = matrix.det() < 0;
    m_shear = false;
}

} // namespace ACIS
