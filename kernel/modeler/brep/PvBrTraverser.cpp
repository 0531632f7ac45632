#include "kernel/modeler/brep/PvBrTraverser.h"

#include "kernel/geometry/curves/PvGeCurve2d.h"
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve2d.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"

#include <algorithm>
#include <unordered_set>

namespace {

template <class Record>
std::vector<const ACIS::ENTITY*> elementsOf(const std::vector<Record*>& records)
{
    return {records.begin(), records.end()};
}

template <class Record>
const Record* recordOf(const PvBrEntity& entity)
{
    return dynamic_cast<const Record*>(entity.record());
}

/// Where a coedge starts: its edge's start, or its end for a coedge that runs against the edge.
const ACIS::Vertex* startOf(const ACIS::Coedge& coedge)
{
    const ACIS::Edge* edge = coedge.edge();
    if (!edge)
        return nullptr;
    return coedge.isReversed() ? edge->endVertex() : edge->startVertex();
}

/// The partner ring from `first`, each coedge once: a ring that ends in null, or closes on a later coedge, ends there.
std::vector<const ACIS::ENTITY*> partnersFrom(const ACIS::Coedge& first)
{
    std::vector<const ACIS::ENTITY*> ring;
    const std::size_t bound = first.file().recordCount();
    std::unordered_set<const ACIS::Coedge*> visited;
    for (const ACIS::Coedge* coedge = &first; coedge && ring.size() < bound && visited.insert(coedge).second;
         coedge = coedge->partner())
        ring.push_back(coedge);
    return ring;
}

/// Whether the edge has a curve: one of a known form, or of another kind one that can be made.
bool hasUsableCurve(const ACIS::Edge& edge)
{
    const ACIS::Curve* curve = edge.curve();
    if (!curve)
        return false;
    const ACIS::Curve::Kind kind = curve->kind();
    return kind == ACIS::Curve::Kind::Straight || kind == ACIS::Curve::Kind::Ellipse || edge.geCurve() != nullptr;
}

} // namespace

// ---- PvBrTraverser ----

bool PvBrTraverser::done() const
{
    return !m_walk->atStart && m_walk->current == 0;
}

PvBrResult PvBrTraverser::next()
{
    Walk& walk = *m_walk;
    if (!walk.elements.empty())
        walk.current = (walk.current + 1) % walk.elements.size();
    walk.atStart = false;
    return PvBrResult::Ok;
}

PvBrResult PvBrTraverser::restart()
{
    m_walk->current = 0;
    m_walk->atStart = true;
    return PvBrResult::Ok;
}

bool PvBrTraverser::isEqualTo(const PvBrTraverser& other) const
{
    return m_walk->owner == other.m_walk->owner && current() == other.current();
}

PvBrResult PvBrTraverser::position(const void* owner, std::vector<const ACIS::ENTITY*> elements, const PvBrEntity& from)
{
    if (elements.empty())
        return PvBrResult::CannotStart;
    *m_walk = Walk{owner, std::move(elements)};
    m_model = from.m_model;
    m_path = from.m_path;
    return PvBrResult::Ok;
}

PvBrResult PvBrTraverser::position(const void* owner, std::vector<const ACIS::ENTITY*> elements,
                                   const PvBrTraverser& from)
{
    if (elements.empty())
        return PvBrResult::CannotStart;
    *m_walk = Walk{owner, std::move(elements)};
    m_model = from.m_model;
    m_path = from.m_path;
    return PvBrResult::Ok;
}

const ACIS::ENTITY* PvBrTraverser::current() const
{
    const Walk& walk = *m_walk;
    return walk.elements.empty() ? nullptr : walk.elements[walk.current];
}

// ---- The walks over a whole model ----

PvBrResult PvBrBrepFaceTraverser::setBrep(const PvBrBrep& brep)
{
    if (brep.isNull() || brep.record())
        return PvBrResult::NotSetUp;
    return position(brep.model(), elementsOf(brep.model()->faces()), brep);
}

PvBrResult PvBrBrepEdgeTraverser::setBrep(const PvBrBrep& brep)
{
    if (brep.isNull() || brep.record())
        return PvBrResult::NotSetUp;
    return position(brep.model(), elementsOf(brep.model()->edges()), brep);
}

PvBrResult PvBrBrepComplexTraverser::setBrep(const PvBrBrep& brep)
{
    if (brep.isNull() || brep.record())
        return PvBrResult::NotSetUp;
    std::vector<const ACIS::ENTITY*> lumps;
    for (const ACIS::Body* body : brep.model()->bodies())
        for (const ACIS::Lump* lump : body->lumps())
            lumps.push_back(lump);
    return position(brep.model(), std::move(lumps), brep);
}

// ---- The walks over an element ----

PvBrResult PvBrFaceLoopTraverser::setFace(const PvBrFace& face)
{
    const auto* record = recordOf<ACIS::Face>(face);
    if (!record)
        return PvBrResult::NotSetUp;
    return position(record, elementsOf(record->loops()), face);
}

PvBrResult PvBrShellFaceTraverser::setShell(const PvBrShell& shell)
{
    const auto* record = recordOf<ACIS::Shell>(shell);
    if (!record)
        return PvBrResult::NotSetUp;
    return position(record, elementsOf(record->faces()), shell);
}

PvBrResult PvBrComplexShellTraverser::setComplex(const PvBrComplex& complex)
{
    const auto* record = recordOf<ACIS::Lump>(complex);
    if (!record)
        return PvBrResult::NotSetUp;
    return position(record, elementsOf(record->shells()), complex);
}

PvBrResult PvBrLoopVertexTraverser::setLoop(const PvBrLoop& loop)
{
    const auto* record = recordOf<ACIS::Loop>(loop);
    if (!record)
        return PvBrResult::NotSetUp;
    std::vector<const ACIS::ENTITY*> vertices;
    for (const ACIS::Coedge* coedge : record->coedges())
        if (const ACIS::Vertex* vertex = startOf(*coedge))
            vertices.push_back(vertex);
    return position(record, std::move(vertices), loop);
}

// ---- PvBrLoopEdgeTraverser ----

PvBrResult PvBrLoopEdgeTraverser::setLoop(const PvBrLoop& loop)
{
    const auto* record = recordOf<ACIS::Loop>(loop);
    if (!record)
        return PvBrResult::NotSetUp;
    const std::vector<ACIS::Coedge*> ring = record->coedges();
    // A vertex loop, at a cone's apex, is one coedge on an edge without a curve.
    if (ring.empty() || !ring.front()->edge() || !hasUsableCurve(*ring.front()->edge()))
        return PvBrResult::NoUsableElement;
    return position(record, elementsOf(ring), loop);
}

PvBrResult PvBrLoopEdgeTraverser::setFromEdgeLoop(const PvBrEdgeLoopTraverser& edgeLoops)
{
    const ACIS::Coedge& start = edgeLoops.currentCoedge();
    const ACIS::Loop* loop = start.loop();
    std::vector<ACIS::Coedge*> ring = loop ? loop->coedges() : std::vector<ACIS::Coedge*>();
    const auto at = std::ranges::find(ring, &start);
    if (at == ring.end())
        return PvBrResult::CannotStart;
    std::rotate(ring.begin(), at, ring.end());
    return position(loop, elementsOf(ring), edgeLoops);
}

const ACIS::Coedge& PvBrTraverser::currentCoedge() const
{
    const auto* coedge = dynamic_cast<const ACIS::Coedge*>(current());
    if (!coedge)
        throw PvBrException(PvBrResult::NoImplementation);
    return *coedge;
}

PvBrEdge PvBrLoopEdgeTraverser::getEdge() const
{
    const auto* coedge = dynamic_cast<const ACIS::Coedge*>(current());
    return entity<PvBrEdge>(coedge ? coedge->edge() : nullptr);
}

bool PvBrLoopEdgeTraverser::edgeAgreesWithLoop() const
{
    return !currentCoedge().isReversed();
}

std::unique_ptr<PvGeCurve2d> pvBrCoedgeUvCurve(const ACIS::Coedge& coedge)
{
    const ACIS::PCurve* pcurve = coedge.pcurve();
    std::unique_ptr<PvGeNurbCurve2d> spline = pcurve ? pcurve->geCurve2d() : nullptr;
    // Over the edge's parameter, as its curve is.
    if (spline && coedge.isReversed())
        ACIS::PCurve::negateParameter(*spline);
    return spline;
}

PvBrResult PvBrLoopEdgeTraverser::uvCurve(std::unique_ptr<PvGeCurve2d>& curve) const
{
    curve = pvBrCoedgeUvCurve(currentCoedge());
    return curve ? PvBrResult::Ok : PvBrResult::NoParamCurve;
}

std::unique_ptr<PvGeCurve3d> PvBrLoopEdgeTraverser::loopOrientedCurve() const
{
    const ACIS::Coedge& coedge = currentCoedge();
    const ACIS::Edge* edge = coedge.edge();
    std::unique_ptr<PvGeCurve3d> curve = edge ? edge->geCurve() : nullptr;
    // The model's piece runs with the edge.
    if (curve && coedge.isReversed())
        curve->reverseParam();
    return curve;
}

// ---- PvBrEdgeLoopTraverser ----

PvBrResult PvBrEdgeLoopTraverser::setEdge(const PvBrEdge& edge)
{
    const auto* record = recordOf<ACIS::Edge>(edge);
    const ACIS::Coedge* first = record ? record->coedge() : nullptr;
    if (!first || first->edge() != record || !first->loop())
        return PvBrResult::NoUsableElement;
    return position(record, partnersFrom(*first), edge);
}

PvBrResult PvBrEdgeLoopTraverser::setFromLoopEdge(const PvBrLoopEdgeTraverser& loopEdges)
{
    const ACIS::Coedge& start = loopEdges.currentCoedge();
    const ACIS::Edge* edge = start.edge();
    if (!edge)
        return PvBrResult::NoUsableElement;
    if (!start.loop())
        return PvBrResult::CannotStart;
    return position(edge, partnersFrom(start), loopEdges);
}

PvBrLoop PvBrEdgeLoopTraverser::getLoop() const
{
    const auto* coedge = dynamic_cast<const ACIS::Coedge*>(current());
    return entity<PvBrLoop>(coedge ? coedge->loop() : nullptr);
}
