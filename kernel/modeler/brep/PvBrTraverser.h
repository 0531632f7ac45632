/// Walks over one kind of element of one owner in a model: the faces, edges or complexes of a B-rep, the loops of a
/// face, the faces of a shell, the shells of a complex, the vertices or edges of a loop, the loops that use an edge.
///
/// Every walk reads the same way:
///
///     PvBrFaceLoopTraverser loops;
///     if (loops.setFace(face) == PvBrResult::Ok)
///         for (; !loops.done(); loops.next())
///             use(loops.getLoop());
///
/// A copy shares the walk: advancing either advances both. After the last element the walk stands at the first
/// again, and `done` is true.
#pragma once

#include "kernel/modeler/brep/PvBrEntity.h"

#include <memory>
#include <vector>

class PvGeCurve2d;
class PvGeCurve3d;

namespace ACIS {
class Coedge;
}

class PvBrTraverser
{
public:
    virtual ~PvBrTraverser() = default;
    /// Shares the walk, not the path.
    PvBrTraverser(const PvBrTraverser& other) : m_walk(other.m_walk), m_model(other.m_model) {}
    PvBrTraverser& operator=(const PvBrTraverser&) = delete;

    /// True for an unpositioned traverser too.
    bool done() const;
    PvBrResult next();
    PvBrResult restart();
    /// The same owner and the same element.
    bool isEqualTo(const PvBrTraverser& other) const;

protected:
    /// The elements of one owner in walking order, and where the walk stands.
    struct Walk {
        const void* owner = nullptr;
        std::vector<const ACIS::ENTITY*> elements;
        std::size_t current = 0;
        /// At the first element before any step: not done.
        bool atStart = true;
    };

    PvBrTraverser() : m_walk(std::make_shared<Walk>()) {}

    /// Starts a walk over the elements; CannotStart, with nothing changed, when there are none.
    PvBrResult position(const void* owner, std::vector<const ACIS::ENTITY*> elements, const PvBrEntity& from);
    /// Starts a walk with the path of another traverser.
    PvBrResult position(const void* owner, std::vector<const ACIS::ENTITY*> elements, const PvBrTraverser& from);
    /// The element where the walk stands, null when unpositioned.
    const ACIS::ENTITY* current() const;
    /// The element as an entity on the traverser's model and path.
    template <class Entity>
    Entity entity(const ACIS::ENTITY* record) const
    {
        return PvBrEntity::make<Entity>(m_model, record, m_path);
    }
    /// The coedge where a walk over coedges stands; throws NoImplementation when unpositioned.
    const ACIS::Coedge& currentCoedge() const;
    const ACIS::File* model() const { return m_model; }

private:
    std::shared_ptr<Walk> m_walk;
    const ACIS::File* m_model = nullptr;
    PvBrPath m_path;
};

class PvBrBrepFaceTraverser : public PvBrTraverser
{
public:
    PvBrBrepFaceTraverser() = default;
    /// NotSetUp when it is not a whole model, CannotStart without faces.
    PvBrResult setBrep(const PvBrBrep& brep);
    PvBrFace getFace() const { return entity<PvBrFace>(current()); }
};

class PvBrBrepEdgeTraverser : public PvBrTraverser
{
public:
    PvBrBrepEdgeTraverser() = default;
    PvBrResult setBrep(const PvBrBrep& brep);
    PvBrEdge getEdge() const { return entity<PvBrEdge>(current()); }
};

class PvBrBrepComplexTraverser : public PvBrTraverser
{
public:
    PvBrBrepComplexTraverser() = default;
    PvBrResult setBrep(const PvBrBrep& brep);
    PvBrComplex getComplex() const { return entity<PvBrComplex>(current()); }
};

class PvBrFaceLoopTraverser : public PvBrTraverser
{
public:
    PvBrFaceLoopTraverser() = default;
    /// NotSetUp when it is not a face, CannotStart without loops.
    PvBrResult setFace(const PvBrFace& face);
    PvBrLoop getLoop() const { return entity<PvBrLoop>(current()); }
};

class PvBrShellFaceTraverser : public PvBrTraverser
{
public:
    PvBrShellFaceTraverser() = default;
    PvBrResult setShell(const PvBrShell& shell);
    PvBrFace getFace() const { return entity<PvBrFace>(current()); }
};

class PvBrComplexShellTraverser : public PvBrTraverser
{
public:
    PvBrComplexShellTraverser() = default;
    PvBrResult setComplex(const PvBrComplex& complex);
    PvBrShell getShell() const { return entity<PvBrShell>(current()); }
};

/// The vertex at the start of each coedge of the loop, in the loop's direction.
class PvBrLoopVertexTraverser : public PvBrTraverser
{
public:
    PvBrLoopVertexTraverser() = default;
    PvBrResult setLoop(const PvBrLoop& loop);
    PvBrVertex getVertex() const { return entity<PvBrVertex>(current()); }
};

class PvBrEdgeLoopTraverser;

/// The edges of a loop, coedge by coedge: an edge that the loop uses twice (a seam) comes twice.
class PvBrLoopEdgeTraverser : public PvBrTraverser
{
public:
    PvBrLoopEdgeTraverser() = default;
    /// NoUsableElement for a loop without edges (a vertex loop, walked with PvBrLoopVertexTraverser), a coedge
    /// without an edge, or a first edge without a curve of a form known here.
    PvBrResult setLoop(const PvBrLoop& loop);
    /// Walks the loop of the other traverser's coedge, from that coedge.
    PvBrResult setFromEdgeLoop(const PvBrEdgeLoopTraverser& edgeLoops);
    PvBrEdge getEdge() const;
    /// Whether the current coedge runs the way its edge does.
    bool edgeAgreesWithLoop() const;
    /// The curve in the face's parameters of the current coedge, over the edge's parameter as the model files it;
    /// NoParamCurve when there is none.
    PvBrResult uvCurve(std::unique_ptr<PvGeCurve2d>& curve) const;
    /// The current edge's curve in the coedge's direction; null without one.
    std::unique_ptr<PvGeCurve3d> loopOrientedCurve() const;

private:
    friend class PvBrEdgeLoopTraverser;
};

/// The curve in the face's parameters of a coedge, over the edge's parameter as the model files it; null without one.
std::unique_ptr<PvGeCurve2d> pvBrCoedgeUvCurve(const ACIS::Coedge& coedge);

/// The loops that use an edge, one per coedge of its partner ring.
class PvBrEdgeLoopTraverser : public PvBrTraverser
{
public:
    PvBrEdgeLoopTraverser() = default;
    /// NoUsableElement for an edge that no face uses (a wire edge).
    PvBrResult setEdge(const PvBrEdge& edge);
    /// Walks the partner ring of the other traverser's current coedge, from that coedge.
    PvBrResult setFromLoopEdge(const PvBrLoopEdgeTraverser& loopEdges);
    PvBrLoop getLoop() const;

private:
    friend class PvBrLoopEdgeTraverser;
};
