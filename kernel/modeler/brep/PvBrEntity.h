/// Read access to a solid model's topology without its record classes: the whole model (`PvBrBrep`) and its
/// complexes, shells, faces, loops, edges and vertices, each a small value that points into the model and shares the
/// object-id path of the entity that owns it. The traversers (PvBrTraverser.h) hand them out.
///
/// An operation on an object that stands for nothing throws `PvBrException` (NoImplementation); every other failure
/// is a `PvBrResult` or a false answer.
#pragma once

#include "kernel/db/PvDbHandle.h"
#include "kernel/db/entities/PvDbSubentPath.h"
#include "kernel/geometry/PvGeEntityKind.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/splines/PvGeKnotVector.h"
#include "kernel/modeler/brep/PvBrException.h"
#include "kernel/runtime/PvCmEntityColor.h"

#include <cstdint>
#include <memory>
#include <optional>

class PvGeCurve3d;
class PvGeNurbSurface;
class PvGeSurface;

namespace ACIS {
class ENTITY;
class File;
class Face;
class Edge;
class Loop;
class Vertex;
} // namespace ACIS

/// The object-id path of the entity that owns a model, shared by everything taken from it.
using PvBrPath = std::shared_ptr<const PvArray<PvDbObjectId>>;

class PvBrBrep;

/// The base of the seven entity classes. A model owns its elements and outlives every object taken from it.
class PvBrEntity
{
public:
    PvBrEntity() = default;
    virtual ~PvBrEntity() = default;
    PvBrEntity(const PvBrEntity&) = default;
    PvBrEntity& operator=(const PvBrEntity&) = default;

    bool isNull() const { return !m_model; }
    /// Whether both stand for the same element of the same model, or both for nothing.
    bool isEqualTo(const PvBrEntity& other) const { return m_model == other.m_model && m_record == other.m_record; }

    /// NotSetUp without an element or a path; NotSubentity for what is not a face, an edge, a vertex or the model.
    PvBrResult subentityPath(PvDbFullSubentPath& path) const;
    /// Makes this the element that the path's type and index name in `brep`, with the path's ids as its path: the
    /// model itself for type Null; WrongSubentity, and nothing, for an index that names no element or another type.
    PvBrResult setFromSubentityPath(const PvBrBrep& brep, const PvDbFullSubentPath& path);

    /// The face, edge or vertex number from 1 that the model gives, without a path; Null and 0 for the model itself,
    /// nullopt for another element and for nothing.
    std::optional<PvDbSubentId> subentityId() const;

    const PvBrPath& path() const { return m_path; }
    /// The model that the element belongs to, or null.
    const ACIS::File* model() const { return m_model; }
    /// The element's record: null for the whole model and for nothing. It identifies the element, as a map key.
    const ACIS::ENTITY* record() const { return m_record; }

protected:
    PvBrEntity(const ACIS::File* model, const ACIS::ENTITY* record, PvBrPath path)
        : m_model(model), m_record(record), m_path(std::move(path))
    {}

    /// The record as the class that it must be; throws NoImplementation when the entity stands for no such record.
    template <class Record>
    const Record& recordAs() const;
    /// Another entity on the same model and path.
    template <class Entity>
    Entity sibling(const ACIS::ENTITY* record) const
    {
        return make<Entity>(m_model, record, m_path);
    }
    /// The entity of a record of the model; null for a null record.
    template <class Entity>
    static Entity make(const ACIS::File* model, const ACIS::ENTITY* record, PvBrPath path)
    {
        Entity entity;
        if (record)
            static_cast<PvBrEntity&>(entity) = PvBrEntity(model, record, std::move(path));
        return entity;
    }

private:
    friend class PvBrTraverser;

    const ACIS::File* m_model = nullptr;
    const ACIS::ENTITY* m_record = nullptr;
    PvBrPath m_path;
};

/// A whole model.
class PvBrBrep : public PvBrEntity
{
public:
    PvBrBrep() = default;
    explicit PvBrBrep(const ACIS::File& model, PvArray<PvDbObjectId> ownerPath = {});

    /// The placement of the model's first body; false when it has none.
    bool getTransformation(PvGeMatrix3d& matrix) const;
};

/// What `PvBrFace::nurbsProperty` reports of a spline face's surface; closed is 1 or 0, rational is 1 when the surface
/// is rational both ways.
enum class PvBrNurbsProperty {
    ControlPointsInU = 0,
    ControlPointsInV = 1,
    KnotsInU = 2,
    KnotsInV = 3,
    DegreeInU = 4,
    DegreeInV = 5,
    ClosedInU = 6,
    ClosedInV = 7,
    Rational = 8,
};

/// All that defines a spline face's NURBS surface. The control points run along v first, `countV` to each u.
struct PvBrNurbsData {
    int degreeU = 0;
    int degreeV = 0;
    bool rational = false;
    int countU = 0;
    int countV = 0;
    PvArray<PvGePoint3d> controlPoints;
    /// Empty for a surface that is not rational.
    PvArray<double> weights;
    PvGeKnotVector knotsU;
    PvGeKnotVector knotsV;
};

class PvBrFace : public PvBrEntity
{
public:
    /// The face's surface, bounded to the face for planes, cones and cylinders; null when it has none.
    std::unique_ptr<PvGeSurface> getSurface() const;
    /// The NURBS surface of a spline face; NotSetUp for any other.
    PvBrResult nurbSurface(PvGeNurbSurface& surface) const;
    // The NURBS queries answer InvalidInput for a face whose surface is not a spline, and write nothing then.
    PvBrResult nurbsProperty(PvBrNurbsProperty which, std::int32_t& value) const;
    /// Whether the surface is periodic along u, or along v, with the period; a period of 0 when it is not.
    PvBrResult nurbsPeriodic(bool alongU, bool& periodic, double& period) const;
    PvBrResult nurbsKnots(bool alongU, PvGeKnotVector& knots) const;
    PvBrResult nurbsControlNet(int& countU, int& countV, PvArray<PvGePoint3d>& points, PvArray<double>& weights) const;
    PvBrResult nurbsData(PvBrNurbsData& data) const;
    /// NotSetUp for a face without a surface of a kind known here; NoImplementation (returned) for nothing.
    PvBrResult surfaceKind(PvGeEntityKind& kind) const;
    /// Whether the face's outside is the side that its surface's normal points to.
    bool agreesWithSurface() const;
    /// A true colour first, else a colour index from 0 to 256.
    bool getColor(PvCmEntityColor& color) const;
    bool getMaterial(PvDbHandle& material) const;
    /// How the face's material map lies on it; nothing is written when the face has no mapper.
    bool getMaterialMapper(PvGeMatrix3d& matrix, int& projection, int& tiling, int& autoTransform) const;
};

class PvBrVertex : public PvBrEntity
{
public:
    PvGePoint3d getPoint() const;
};

class PvBrEdge : public PvBrEntity
{
public:
    bool startVertex(PvBrVertex& vertex) const;
    bool endVertex(PvBrVertex& vertex) const;
    /// kLineSeg3d, kEllipArc3d, kNurbCurve3d, or kExternalCurve3d for an edge without a curve of a form known here.
    PvGeEntityKind curveKind() const;
    /// The edge's piece of its curve, running the way the curve does; null when there is none.
    std::unique_ptr<PvGeCurve3d> getCurve() const;
    /// Whether the edge runs the way its curve does.
    bool agreesWithCurve() const;
    /// The edge's parameters from its start to its end as the model files them, which the curves in parameters of
    /// its coedges share; nothing when the model does not give them.
    std::optional<std::pair<double, double>> filedParams() const;
    /// The edge's own true colour, else its face's, else its own colour index.
    bool getColor(PvCmEntityColor& color) const;
};

class PvBrLoop : public PvBrEntity
{
public:
    PvBrFace getFace() const;
};

class PvBrShell : public PvBrEntity
{};

/// A lump: a connected part of the model, of one or more shells.
class PvBrComplex : public PvBrEntity
{};
