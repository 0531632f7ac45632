#include "kernel/modeler/brep/PvBrEntity.h"

#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/brep/PvBrFaceSurface.h"

namespace {

/// The element that a subentity id names in the model, or null.
const ACIS::ENTITY* subentityOf(const ACIS::File& model, PvDbSubentId id)
{
    auto at = [&id](const auto& list) -> const ACIS::ENTITY* {
        if (id.index < 1 || id.index > static_cast<std::int64_t>(list.size()))
            return nullptr;
        return list[static_cast<std::size_t>(id.index - 1)];
    };
    switch (id.type) {
    case PvDbSubentType::Face: return at(model.faces());
    case PvDbSubentType::Edge: return at(model.edges());
    case PvDbSubentType::Vertex: return at(model.vertices());
    default: return nullptr;
    }
}

/// A colour word as the entity colour; false for a word that is no colour.
bool setTrueColor(PvCmEntityColor& color, std::uint32_t word)
{
    try {
        PvCmEntityColor read;
        read.setColor(word);
        color = read;
        return true;
    } catch (const PvError&) {
        return false;
    }
}

/// The lowest and highest ACI numbers that a face or edge may carry: ByBlock to ByLayer.
constexpr int kFirstColorIndex = 0;
constexpr int kLastColorIndex = 256;

bool setColorIndex(PvCmEntityColor& color, std::uint16_t index)
{
    if (index < kFirstColorIndex || index > kLastColorIndex)
        return false;
    color.setColorIndex(index);
    return true;
}

} // namespace

template <class Record>
const Record& PvBrEntity::recordAs() const
{
    const auto* record = dynamic_cast<const Record*>(m_record);
    if (!record)
        throw PvBrException(PvBrResult::NoImplementation);
    return *record;
}

PvBrResult PvBrEntity::subentityPath(PvDbFullSubentPath& path) const
{
    if (isNull() || !m_path || m_path->empty())
        return PvBrResult::NotSetUp;
    const std::optional<PvDbSubentId> id = subentityId();
    if (!id)
        return PvBrResult::NotSubentity;
    path.objectIds = *m_path;
    path.subentId = *id;
    return PvBrResult::Ok;
}

PvBrResult PvBrEntity::setFromSubentityPath(const PvBrBrep& brep, const PvDbFullSubentPath& path)
{
    m_path = std::make_shared<const PvArray<PvDbObjectId>>(path.objectIds);
    switch (path.subentId.type) {
    case PvDbSubentType::Null:
        m_model = brep.m_model;
        m_record = nullptr;
        return PvBrResult::Ok;
    case PvDbSubentType::Face:
    case PvDbSubentType::Edge:
    case PvDbSubentType::Vertex: {
        if (brep.isNull())
            return PvBrResult::NotSetUp;
        const ACIS::ENTITY* record = subentityOf(*brep.m_model, path.subentId);
        m_model = record ? brep.m_model : nullptr;
        m_record = record;
        return record ? PvBrResult::Ok : PvBrResult::WrongSubentity;
    }
    default: return PvBrResult::WrongSubentity;
    }
}

std::optional<PvDbSubentId> PvBrEntity::subentityId() const
{
    if (isNull())
        return std::nullopt;
    if (!m_record)
        return PvDbSubentId{PvDbSubentType::Null, 0};
    // A number of 0 is an element that the model's walk from its bodies did not reach.
    auto numbered = [](PvDbSubentType type, int number) -> std::optional<PvDbSubentId> {
        return number > 0 ? std::optional(PvDbSubentId{type, number}) : std::nullopt;
    };
    if (const auto* face = dynamic_cast<const ACIS::Face*>(m_record))
        return numbered(PvDbSubentType::Face, face->faceNumber());
    if (const auto* edge = dynamic_cast<const ACIS::Edge*>(m_record))
        return numbered(PvDbSubentType::Edge, edge->edgeNumber());
    if (const auto* vertex = dynamic_cast<const ACIS::Vertex*>(m_record))
        return numbered(PvDbSubentType::Vertex, vertex->vertexNumber());
    return std::nullopt;
}

// ---- PvBrBrep ----

PvBrBrep::PvBrBrep(const ACIS::File& model, PvArray<PvDbObjectId> ownerPath)
    : PvBrEntity(&model, nullptr, std::make_shared<const PvArray<PvDbObjectId>>(std::move(ownerPath)))
{}

bool PvBrBrep::getTransformation(PvGeMatrix3d& matrix) const
{
    if (isNull() || record())
        throw PvBrException(PvBrResult::NoImplementation);
    const std::vector<ACIS::Body*> bodies = model()->bodies();
    const ACIS::Transform* transform = bodies.empty() ? nullptr : bodies.front()->transform();
    if (!transform)
        return false;
    matrix = transform->matrix();
    return true;
}

// ---- PvBrFace ----

std::unique_ptr<PvGeSurface> PvBrFace::getSurface() const
{
    return pvBrFaceSurface(recordAs<ACIS::Face>());
}

PvBrResult PvBrFace::nurbSurface(PvGeNurbSurface& surface) const
{
    const auto* spline = dynamic_cast<const ACIS::Spline*>(recordAs<ACIS::Face>().surface());
    std::unique_ptr<PvGeSurface> approximation = spline ? spline->librarySurface() : nullptr;
    const auto* nurbs = dynamic_cast<const PvGeNurbSurface*>(approximation.get());
    if (!nurbs)
        return PvBrResult::NotSetUp;
    surface = *nurbs;
    return PvBrResult::Ok;
}

namespace {

/// The NURBS surface of a spline face, as the queries read it; nothing for another face.
std::optional<PvGeNurbSurface> splineOf(const PvBrFace& face)
{
    PvGeNurbSurface surface;
    if (face.nurbSurface(surface) != PvBrResult::Ok || !surface.isDefined())
        return std::nullopt;
    return surface;
}

} // namespace

PvBrResult PvBrFace::nurbsProperty(PvBrNurbsProperty which, std::int32_t& value) const
{
    const std::optional<PvGeNurbSurface> surface = splineOf(*this);
    if (!surface)
        return PvBrResult::InvalidInput;
    using Property = PvGeNurbSurface::Property;
    const PvGeNurbNet& net = surface->getDefinition();
    switch (which) {
    case PvBrNurbsProperty::ControlPointsInU: value = net.u.count; break;
    case PvBrNurbsProperty::ControlPointsInV: value = net.v.count; break;
    case PvBrNurbsProperty::KnotsInU: value = net.u.knots.length(); break;
    case PvBrNurbsProperty::KnotsInV: value = net.v.knots.length(); break;
    case PvBrNurbsProperty::DegreeInU: value = net.u.degree; break;
    case PvBrNurbsProperty::DegreeInV: value = net.v.degree; break;
    case PvBrNurbsProperty::ClosedInU: value = surface->propsInU().has(Property::Closed) ? 1 : 0; break;
    case PvBrNurbsProperty::ClosedInV: value = surface->propsInV().has(Property::Closed) ? 1 : 0; break;
    case PvBrNurbsProperty::Rational:
        value = surface->propsInU().has(Property::Rational) && surface->propsInV().has(Property::Rational) ? 1 : 0;
        break;
    default: return PvBrResult::InvalidInput;
    }
    return PvBrResult::Ok;
}

PvBrResult PvBrFace::nurbsPeriodic(bool alongU, bool& periodic, double& period) const
{
    const std::optional<PvGeNurbSurface> surface = splineOf(*this);
    if (!surface)
        return PvBrResult::InvalidInput;
    const PvGeNurbNet::Direction& direction = alongU ? surface->getDefinition().u : surface->getDefinition().v;
    periodic = (alongU ? surface->propsInU() : surface->propsInV()).has(PvGeNurbSurface::Property::Periodic);
    period = periodic ? direction.endParam() - direction.startParam() : 0.0;
    return PvBrResult::Ok;
}

PvBrResult PvBrFace::nurbsKnots(bool alongU, PvGeKnotVector& knots) const
{
    const std::optional<PvGeNurbSurface> surface = splineOf(*this);
    if (!surface)
        return PvBrResult::InvalidInput;
    knots = alongU ? surface->getDefinition().u.knots : surface->getDefinition().v.knots;
    return PvBrResult::Ok;
}

PvBrResult PvBrFace::nurbsControlNet(int& countU, int& countV, PvArray<PvGePoint3d>& points,
                                     PvArray<double>& weights) const
{
    const std::optional<PvGeNurbSurface> surface = splineOf(*this);
    if (!surface)
        return PvBrResult::InvalidInput;
    const PvGeNurbNet& net = surface->getDefinition();
    countU = net.u.count;
    countV = net.v.count;
    points = net.controlPoints;
    weights = net.weights;
    return PvBrResult::Ok;
}

PvBrResult PvBrFace::nurbsData(PvBrNurbsData& data) const
{
    const std::optional<PvGeNurbSurface> surface = splineOf(*this);
    if (!surface)
        return PvBrResult::InvalidInput;
    const PvGeNurbNet& net = surface->getDefinition();
    data = {.degreeU = net.u.degree,
            .degreeV = net.v.degree,
            .rational = net.isRational(),
            .countU = net.u.count,
            .countV = net.v.count,
            .controlPoints = net.controlPoints,
            .weights = net.weights,
            .knotsU = net.u.knots,
            .knotsV = net.v.knots};
    return PvBrResult::Ok;
}

PvBrResult PvBrFace::surfaceKind(PvGeEntityKind& kind) const
{
    const auto* face = dynamic_cast<const ACIS::Face*>(record());
    if (!face)
        return PvBrResult::NoImplementation;
    kind = pvBrFaceSurfaceKind(*face);
    return kind == PvGeEntityKind::kExternalBoundedSurface ? PvBrResult::NotSetUp : PvBrResult::Ok;
}

bool PvBrFace::agreesWithSurface() const
{
    const auto& face = recordAs<ACIS::Face>();
    // The approximation of a reversed spline surface is turned already (Spline::librarySurface), so the face is
    // oriented to it when it is reversed too.
    const auto* spline = dynamic_cast<const ACIS::Spline*>(face.surface());
    if (spline && spline->isReversed())
        return face.isReversed();
    return !face.isReversed();
}

bool PvBrFace::getColor(PvCmEntityColor& color) const
{
    const auto& face = recordAs<ACIS::Face>();
    if (const std::optional<std::uint32_t> word = face.trueColor(); word && setTrueColor(color, *word))
        return true;
    const std::optional<std::uint16_t> index = face.colorIndex();
    return index && setColorIndex(color, *index);
}

bool PvBrFace::getMaterial(PvDbHandle& material) const
{
    const std::optional<std::uint64_t> handle = recordAs<ACIS::Face>().materialHandle();
    if (!handle)
        return false;
    material = PvDbHandle(*handle);
    return true;
}

bool PvBrFace::getMaterialMapper(PvGeMatrix3d& matrix, int& projection, int& tiling, int& autoTransform) const
{
    const ACIS::Adesk_MaterialMapper* attribute = recordAs<ACIS::Face>().materialMapper();
    if (!attribute)
        return false;
    const ACIS::MaterialMapper& mapper = attribute->mapper();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix(row, column) = mapper.matrix[4 * row + column];
    projection = mapper.settings[0];
    tiling = mapper.settings[1];
    autoTransform = mapper.settings[2];
    return true;
}

// ---- PvBrVertex ----

PvGePoint3d PvBrVertex::getPoint() const
{
    const ACIS::Point* point = recordAs<ACIS::Vertex>().point();
    return point ? point->position() : PvGePoint3d();
}

// ---- PvBrEdge ----

bool PvBrEdge::startVertex(PvBrVertex& vertex) const
{
    vertex = sibling<PvBrVertex>(recordAs<ACIS::Edge>().startVertex());
    return !vertex.isNull();
}

bool PvBrEdge::endVertex(PvBrVertex& vertex) const
{
    vertex = sibling<PvBrVertex>(recordAs<ACIS::Edge>().endVertex());
    return !vertex.isNull();
}

PvGeEntityKind PvBrEdge::curveKind() const
{
    const auto& edge = recordAs<ACIS::Edge>();
    const ACIS::Curve* curve = edge.curve();
    switch (curve ? curve->kind() : ACIS::Curve::Kind::Unknown) {
    case ACIS::Curve::Kind::Straight: return PvGeEntityKind::kLineSeg3d;
    case ACIS::Curve::Kind::Ellipse: return PvGeEntityKind::kEllipArc3d;
    case ACIS::Curve::Kind::Intcurve:
        return curve->geCurve() ? PvGeEntityKind::kNurbCurve3d : PvGeEntityKind::kExternalCurve3d;
    case ACIS::Curve::Kind::Unknown: return PvGeEntityKind::kExternalCurve3d;
    }
    return PvGeEntityKind::kExternalCurve3d;
}

std::unique_ptr<PvGeCurve3d> PvBrEdge::getCurve() const
{
    const auto& edge = recordAs<ACIS::Edge>();
    std::unique_ptr<PvGeCurve3d> piece = edge.geCurve();
    // The model's piece runs with the edge.
    if (piece && edge.isReversed())
        piece->reverseParam();
    return piece;
}

bool PvBrEdge::agreesWithCurve() const
{
    return !recordAs<ACIS::Edge>().isReversed();
}

std::optional<std::pair<double, double>> PvBrEdge::filedParams() const
{
    const auto& edge = recordAs<ACIS::Edge>();
    if (!edge.paramsKnown())
        return std::nullopt;
    return std::pair(edge.startParam(), edge.endParam());
}

bool PvBrEdge::getColor(PvCmEntityColor& color) const
{
    const auto& edge = recordAs<ACIS::Edge>();
    const std::optional<std::uint16_t> index = edge.colorIndex();
    std::optional<std::uint32_t> word = edge.trueColor();
    const bool hasTrueColor = word.has_value();
    // Without a colour of its own an edge takes the true colour of the face that its first coedge bounds.
    if (!word && !index) {
        const ACIS::Coedge* coedge = edge.coedge();
        const ACIS::Loop* loop = coedge ? coedge->loop() : nullptr;
        const ACIS::Face* face = loop ? loop->face() : nullptr;
        word = face ? face->trueColor() : std::nullopt;
    }
    if (word && setTrueColor(color, *word))
        return true;
    if (hasTrueColor && !index)
        return false;
    return index && setColorIndex(color, *index);
}

// ---- PvBrLoop ----

PvBrFace PvBrLoop::getFace() const
{
    return sibling<PvBrFace>(recordAs<ACIS::Loop>().face());
}
