#include "kernel/modeler/PvModelerGeometryImpl.h"

#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/splines/PvGeNurbSurface.h"
#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/modeler/PvBrepEdgeRenderer.h"
#include "kernel/modeler/acis/AcisError.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <optional>

PV_DEFINE_CLASS(PvModelerGeometryImpl);

PvModelerGeometryImpl::PvModelerGeometryImpl() = default;
PvModelerGeometryImpl::~PvModelerGeometryImpl() = default;

PvResult PvModelerGeometryImpl::in(PvStreamBuf* stream, std::uint32_t* typeVersion, bool standardForm)
{
    if (!stream) {
        if (!typeVersion)
            return PvResult::Ok;
        if (!m_model)
            return PvResult::GeneralModelingFailure;
        *typeVersion = m_model->typeVersion();
        return PvResult::Ok;
    }
    try {
        const PvBinaryData bytes = stream->readBytes(stream->remaining());
        auto model = std::make_unique<ACIS::File>();
        s_parseCount.fetch_add(1, std::memory_order_relaxed);
        model->read(bytes, standardForm);
        if (model->bodies().size() > 1)
            return PvResult::InvalidInput;
        if (typeVersion)
            *typeVersion = model->typeVersion();
        m_model = std::move(model);
        m_renderer.stopCaching(true);
        m_renderer.setBrep(m_model.get());
        return PvResult::Ok;
    } catch (const ACIS::ABException&) {
        return PvResult::InvalidInput;
    } catch (const std::bad_alloc&) {
        return PvResult::OutOfMemory;
    } catch (const PvError&) {
        return PvResult::GeneralModelingFailure;
    }
}

PvResult PvModelerGeometryImpl::out(PvStreamBuf& stream, std::uint32_t typeVersion, bool standardForm)
{
    if (!m_model)
        return PvResult::Ok;
    if (ACIS::TypeVersion::form(typeVersion) == 0)
        typeVersion |= ACIS::TypeVersion::form(m_model->typeVersion());
    try {
        const std::vector<std::uint8_t> bytes = m_model->write(typeVersion, standardForm);
        stream.putBytes(bytes);
        return PvResult::Ok;
    } catch (const ACIS::ABException&) {
        return PvResult::GeneralModelingFailure;
    } catch (const PvError&) {
        return PvResult::GeneralModelingFailure;
    }
}

bool PvModelerGeometryImpl::worldDraw(PvGiCommonDraw& draw, std::uint32_t mode, const std::array<int, 2>* isolines)
{
    if (!m_model)
        return true;
    m_renderer.startCaching();
    try {
        return m_renderer.draw(draw, mode, isolines);
    } catch (const PvError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool PvModelerGeometryImpl::drawSilhouettes(PvGiViewportDraw& draw)
{
    if (!m_model)
        return false;
    m_renderer.startCaching();
    try {
        return m_renderer.drawSilhouettes(draw);
    } catch (const PvError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

template <class Build>
void PvModelerGeometryImpl::createSolid(Build build)
{
    m_model.reset();
    try {
        auto model = std::make_unique<ACIS::File>();
        build(*model);
        if (model->recordCount() > 0)
            m_model = std::move(model);
    } catch (const ACIS::ABException&) {
    } catch (const PvError&) {
    } catch (const std::bad_alloc&) {
    }
}

void PvModelerGeometryImpl::createBox(double x, double y, double z)
{
    createSolid([&](ACIS::File& model) { model.makeBox(x, y, z); });
}

void PvModelerGeometryImpl::createFrustum(double height, double baseX, double baseY, double topX)
{
    createSolid([&](ACIS::File& model) { model.makeFrustum(height, baseX, baseY, topX); });
}

void PvModelerGeometryImpl::createSphere(double radius)
{
    createSolid([&](ACIS::File& model) { model.makeSphere(radius); });
}

void PvModelerGeometryImpl::createTorus(double majorRadius, double minorRadius)
{
    createSolid([&](ACIS::File& model) { model.makeTorus(majorRadius, minorRadius); });
}

void PvModelerGeometryImpl::createWedge(double x, double y, double z)
{
    createSolid([&](ACIS::File& model) { model.makeWedge(x, y, z); });
}

template <class Edit>
bool PvModelerGeometryImpl::editModel(Edit edit)
{
    if (!m_model)
        return false;
    try {
        edit(*m_model);
        return true;
    } catch (const ACIS::ABException&) {
    } catch (const PvError&) {
    }
    return false;
}

void PvModelerGeometryImpl::clearColorAttributes()
{
    editModel([](ACIS::File& model) { model.removeColorAttributes(); });
}

void PvModelerGeometryImpl::clearMaterialAttributes()
{
    editModel([](ACIS::File& model) { model.removeMaterials(); });
}

void PvModelerGeometryImpl::clearMaterialMapperAttributes()
{
    editModel([](ACIS::File& model) { model.removeMaterialMappers(); });
}

namespace {

/// The attribute that holds a colour: the value and its index for a colour by value, else the index of a colour
/// by layer, block, index or pen; nothing for the foreground.
struct ColorAttribute {
    std::uint32_t trueColor = 0;
    std::uint16_t index = 0;
    ACIS::ColorKinds kinds;
};

std::optional<ColorAttribute> colorAttributeOf(const PvCmEntityColor& color)
{
    if (color.isForeground())
        return std::nullopt;
    if (color.isByColor())
        return ColorAttribute{color.color(), static_cast<std::uint16_t>(color.colorIndex()),
                              ACIS::ColorKinds(ACIS::ColorKind::Index) | ACIS::ColorKind::TrueColor};
    return ColorAttribute{0, static_cast<std::uint16_t>(color.colorIndex()), ACIS::ColorKind::Index};
}

/// Whether the record's true colour, if it has one, is a colour by value.
bool hasColorByValue(const ACIS::ColoredEntity* record)
{
    const std::optional<std::uint32_t> color = record->trueColor();
    return color && PvCmEntityColor::fromRawWord(*color).isByColor();
}

} // namespace

bool PvModelerGeometryImpl::hasTrueColorAttributes()
{
    if (!m_model)
        return false;
    return std::ranges::any_of(m_model->faces(), hasColorByValue) ||
           std::ranges::any_of(m_model->edges(), hasColorByValue);
}

PvResult PvModelerGeometryImpl::setColor(const PvCmEntityColor& color)
{
    if (!m_model)
        return PvResult::InvalidInput;
    if (const std::optional<ColorAttribute> attribute = colorAttributeOf(color))
        editModel([&](ACIS::File& model) {
            model.setColorAll(attribute->trueColor, attribute->index, attribute->kinds, true);
        });
    return PvResult::Ok;
}

ACIS::ColoredEntity* PvModelerGeometryImpl::coloredSubentity(PvDbSubentType type, int index) const
{
    if (!m_model || index < 1)
        return nullptr;
    const auto at = [index](const auto& list) { return std::size_t(index) <= list.size() ? list[index - 1] : nullptr; };
    if (type == PvDbSubentType::Face)
        return at(m_model->faces());
    if (type == PvDbSubentType::Edge)
        return at(m_model->edges());
    return nullptr;
}

PvResult PvModelerGeometryImpl::setSubentColor(PvDbSubentType type, int index, const PvCmEntityColor& color)
{
    ACIS::ColoredEntity* record = coloredSubentity(type, index);
    if (!record)
        return PvResult::InvalidInput;
    const ACIS::ColorKinds kinds = ACIS::ColorKinds(ACIS::ColorKind::Index) | ACIS::ColorKind::TrueColor;
    const auto* face = dynamic_cast<const ACIS::Face*>(record);
    const bool colored = editModel([&](ACIS::File& model) {
        model.setColor(*record, color.color(), static_cast<std::uint16_t>(color.colorIndex()), kinds, false);
        // Every loop's edges, not only the first's.
        for (const ACIS::Loop* loop : face ? face->loops() : std::vector<ACIS::Loop*>())
            for (ACIS::Coedge* coedge : loop->coedges())
                if (ACIS::Edge* edge = coedge->edge())
                    model.setColor(*edge, color.color(), static_cast<std::uint16_t>(color.colorIndex()), kinds, false);
    });
    return colored && !(face && face->loops().empty()) ? PvResult::Ok : PvResult::InvalidInput;
}

PvResult PvModelerGeometryImpl::getSubentColor(PvDbSubentType type, int index, PvCmEntityColor& color)
{
    constexpr std::uint16_t kLastColorIndex = 256;
    const ACIS::ColoredEntity* record = coloredSubentity(type, index);
    if (!record)
        return PvResult::InvalidInput;
    if (const std::optional<std::uint32_t> trueColor = record->trueColor()) {
        color = PvCmEntityColor::fromRawWord(*trueColor);
        return PvResult::Ok;
    }
    if (const std::optional<std::uint16_t> colorIndex = record->colorIndex();
        colorIndex && *colorIndex <= kLastColorIndex) {
        color = PvCmEntityColor::fromIndex(*colorIndex);
        return PvResult::Ok;
    }
    return PvResult::NotApplicable;
}

PvResult PvModelerGeometryImpl::setSubentMaterial(PvDbSubentType type, int index, std::uint64_t handle)
{
    if (!m_model || type != PvDbSubentType::Face || index < 1)
        return PvResult::InvalidInput;
    bool set = false;
    editModel([&](ACIS::File& model) { set = model.setFaceMaterial(ACIS::SubentityKind::Face, index, handle); });
    return set ? PvResult::Ok : PvResult::DeletedEntry;
}

PvResult PvModelerGeometryImpl::getSubentMaterial(PvDbSubentType type, int index, std::uint64_t& handle)
{
    if (!m_model || index < 0)
        return PvResult::InvalidInput;
    const auto* face = dynamic_cast<const ACIS::Face*>(coloredSubentity(type, index));
    const std::optional<std::uint64_t> material = face ? face->materialHandle() : std::nullopt;
    if (!material)
        return PvResult::DeletedEntry;
    handle = *material;
    return PvResult::Ok;
}

PvResult PvModelerGeometryImpl::setMaterial(std::uint64_t handle)
{
    if (!m_model)
        return PvResult::InvalidInput;
    if (handle != 0)
        editModel([handle](ACIS::File& model) { model.setMaterialAll(handle, true); });
    return PvResult::Ok;
}

PvResult PvModelerGeometryImpl::setFacesDoubleSided(bool doubleSided)
{
    if (!m_model)
        return PvResult::GeneralModelingFailure;
    m_model->setDoubleSidedAll(doubleSided);
    return PvResult::Ok;
}

void PvModelerGeometryImpl::transformBy(const PvGeMatrix3d& matrix)
{
    if (!m_model)
        return;
    for (ACIS::Body* body : m_model->bodies())
        body->transformBy(matrix);
    m_renderer.transformCache(matrix);
}

namespace {

/// Where a face's first loop begins; null for a face without loops or edges.
const ACIS::Point* firstLoopPoint(const ACIS::Face& face)
{
    const ACIS::Loop* loop = face.loop();
    const ACIS::Coedge* coedge = loop ? loop->startCoedge() : nullptr;
    const ACIS::Edge* edge = coedge ? coedge->edge() : nullptr;
    if (!edge)
        return nullptr;
    const ACIS::Vertex* vertex = coedge->isReversed() ? edge->endVertex() : edge->startVertex();
    return vertex ? vertex->point() : nullptr;
}

} // namespace

PvResult PvModelerGeometryImpl::getPlane(PvGePlane& plane)
{
    plane = PvGePlane();
    const ACIS::Face* face = m_model && !m_model->faces().empty() ? m_model->faces().front() : nullptr;
    const auto* surface = face ? dynamic_cast<const ACIS::Plane*>(face->surface()) : nullptr;
    if (!surface)
        return PvResult::DegenerateGeometry;
    const ACIS::Point* start = firstLoopPoint(*face);
    const PvGeVector3d normal = face->isReversed() ? -surface->normal() : surface->normal();
    plane.set(start ? start->position() : surface->root(), normal);
    const std::vector<ACIS::Body*> bodies = m_model->bodies();
    if (const ACIS::Transform* placement = bodies.empty() ? nullptr : bodies.front()->transform())
        plane.transformBy(placement->matrix());
    return PvResult::Ok;
}

void PvModelerGeometryImpl::hold(std::unique_ptr<ACIS::File> model)
{
    m_model = std::move(model);
    m_renderer.stopCaching(true);
    m_renderer.setBrep(m_model.get());
}

namespace {

/// The entity of a curve of an exploded model: a line, an ellipse, a circle, an arc or a spline; null for another
/// kind.
PvDbEntityPtr entityOfCurve(const PvGeCurve3d& curve)
{
    if (const auto* segment = dynamic_cast<const PvGeLineSeg3d*>(&curve))
        return pvCreate<PvDbLine>(segment->startPoint(), segment->endPoint());
    if (const auto* arc = dynamic_cast<const PvGeEllipArc3d*>(&curve)) {
        if (arc->majorRadius() != arc->minorRadius()) {
            const auto ellipse = pvCreate<PvDbEllipse>();
            return ellipse->setGeometry(*arc) == PvResult::Ok ? ellipse : nullptr;
        }
        if (arc->isClosed()) {
            const auto circle = pvCreate<PvDbCircle>();
            circle->setNormal(arc->normal());
            circle->setCenter(arc->center());
            circle->setRadius(arc->majorRadius());
            return circle;
        }
        return pvCreate<PvDbArc>(PvGeCircArc3d(arc->center(), arc->normal(), arc->majorAxis(), arc->majorRadius(),
                                               arc->startAng(), arc->endAng()));
    }
    if (const auto* nurbs = dynamic_cast<const PvGeNurbCurve3d*>(&curve)) {
        const auto spline = pvCreate<PvDbSpline>();
        spline->setGeometry(*nurbs);
        return spline;
    }
    return nullptr;
}

/// Whether the first face of the model lies on a sphere or a torus, itself or as the base of a bounded surface.
bool firstFaceIsSphereOrTorus(const ACIS::File& model)
{
    const ACIS::Face* face = model.faces().empty() ? nullptr : model.faces().front();
    const ACIS::Surface* surface = face ? face->surface() : nullptr;
    return dynamic_cast<const ACIS::Sphere*>(surface) || dynamic_cast<const ACIS::Torus*>(surface);
}

/// The entity that holds a model of one face: a region when it is a planar region, a surface when it is an open
/// sheet (a body for a sheet cut from a sphere or a torus that is itself open), else a body.
PvDbEntityPtr entityOfModel(std::unique_ptr<ACIS::File> model, bool explodedIsOpenSheet)
{
    const ACIS::BodyKind kind = model->bodyKind();
    const bool sphereOrTorus = firstFaceIsSphereOrTorus(*model);
    const auto geometry = pvCreate<PvModelerGeometryImpl>();
    geometry->hold(std::move(model));
    if (kind == ACIS::BodyKind::PlanarRegion) {
        const auto region = pvCreate<PvDbRegion>();
        region->setModelerGeometry(geometry);
        return region;
    }
    if (kind == ACIS::BodyKind::OpenSheet && !(explodedIsOpenSheet && sphereOrTorus)) {
        const auto surface = pvCreate<PvDbSurface>();
        surface->setModelerGeometry(geometry);
        return surface;
    }
    const auto body = pvCreate<PvDbBody>();
    body->setModelerGeometry(geometry);
    return body;
}

/// The length of a curve; an elliptical arc's by integrating its speed, as the library samples it coarsely.
double lengthOf(const PvGeCurve3d& curve)
{
    const PvGeInterval range = curve.getInterval();
    const auto* arc = dynamic_cast<const PvGeEllipArc3d*>(&curve);
    if (!arc)
        return curve.length(range.lowerBound(), range.upperBound());
    // Simpson's rule, in an even number of steps of at most a degree: the speed is smooth.
    constexpr double kStep = std::numbers::pi / 180;
    const double sweep = arc->endAng() - arc->startAng();
    const int steps = 2 * std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (2 * kStep))));
    const double h = sweep / steps;
    const auto speed = [&](double angle) {
        return std::hypot(arc->majorRadius() * std::sin(angle), arc->minorRadius() * std::cos(angle));
    };
    double sum = speed(arc->startAng()) + speed(arc->endAng());
    for (int i = 1; i < steps; ++i)
        sum += (i % 2 ? 4 : 2) * speed(arc->startAng() + i * h);
    return std::fabs(sum * h / 3);
}

} // namespace

bool PvModelerGeometryImpl::explode(PvDbEntityPtrArray& pieces)
{
    if (!m_model)
        return false;
    try {
        std::vector<std::unique_ptr<ACIS::File>> models;
        ACIS::BoundaryCurves boundary;
        m_model->explode(models, boundary);
        const bool openSheet = m_model->bodyKind() == ACIS::BodyKind::OpenSheet;
        PvDbEntityPtrArray exploded;
        exploded.reserve(models.size() + boundary.curves.size() + boundary.points.size());
        for (std::unique_ptr<ACIS::File>& model : models)
            exploded.push_back(entityOfModel(std::move(model), openSheet));
        // The face models keep the body's placement; the curves and points are in the model's coordinates.
        const std::vector<ACIS::Body*> bodies = m_model->bodies();
        const ACIS::Transform* placement = bodies.empty() ? nullptr : bodies.front()->transform();
        const std::size_t placed = exploded.size();
        for (const std::unique_ptr<PvGeCurve3d>& curve : boundary.curves)
            if (PvDbEntityPtr entity = entityOfCurve(*curve))
                exploded.push_back(std::move(entity));
        for (const PvGePoint3d& position : boundary.points) {
            const auto point = pvCreate<PvDbPoint>();
            point->setPosition(position);
            exploded.push_back(point);
        }
        if (placement && !placement->matrix().isIdentity())
            for (std::size_t i = placed; i < exploded.size(); ++i)
                exploded[i]->transformBy(placement->matrix());
        for (PvDbEntityPtr& entity : exploded)
            pieces.push_back(std::move(entity));
        return true;
    } catch (const ACIS::ABException&) {
    } catch (const PvError&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

PvResult PvModelerGeometryImpl::getPerimeter(double& length)
{
    if (!m_model)
        return PvResult::InvalidInput;
    length = 0;
    try {
        for (const ACIS::Edge* edge : m_model->edges())
            if (const std::unique_ptr<PvGeCurve3d> curve = edge->curve() ? edge->geCurve() : nullptr)
                length += lengthOf(*curve);
    } catch (const ACIS::ABException&) {
        return PvResult::GeneralModelingFailure;
    }
    return PvResult::Ok;
}

namespace {

/// The kind of each part, as its marker and its subentity type number it.
constexpr PvGiMarker kMarkerStep = 4;
constexpr PvGiMarker kFirstFaceMarker = 5;

PvGiMarker subentMarker(PvDbSubentType type, std::int64_t index)
{
    return kMarkerStep * index + static_cast<PvGiMarker>(type);
}

bool isFaceEdgeOrVertex(PvDbSubentType type)
{
    return type == PvDbSubentType::Face || type == PvDbSubentType::Edge || type == PvDbSubentType::Vertex;
}

/// The number as the model numbers its parts; nothing for one past them.
std::optional<int> subentNumber(std::int64_t index)
{
    if (index < 1 || index > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(index);
}

PvDbFullSubentPath pathTo(const PvArray<PvDbObjectId>& ids, PvDbSubentType type, std::int64_t index)
{
    return {.objectIds = ids, .subentId = {.type = type, .index = index}};
}

} // namespace

std::optional<PvGeMatrix3d> PvModelerGeometryImpl::placement() const
{
    const std::vector<ACIS::Body*> bodies = m_model ? m_model->bodies() : std::vector<ACIS::Body*>();
    const ACIS::Transform* transform = bodies.empty() ? nullptr : bodies.front()->transform();
    if (!transform || transform->matrix().isIdentity())
        return std::nullopt;
    return transform->matrix();
}

PvResult PvModelerGeometryImpl::getGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers)
{
    const PvDbSubentType type = path.subentId.type;
    if (type != PvDbSubentType::Face && type != PvDbSubentType::Edge)
        return PvResult::WrongSubentityType;
    if (!m_model)
        return PvResult::InvalidInput;
    const std::optional<int> number = subentNumber(path.subentId.index);
    ACIS::ENTITY* part = number ? m_model->subentityAt(static_cast<ACIS::SubentityKind>(type), *number) : nullptr;
    if (!part)
        return PvResult::InvalidIndex;
    PvArray<PvGiMarker> found = {subentMarker(type, path.subentId.index)};
    if (const auto* face = dynamic_cast<const ACIS::Face*>(part)) {
        for (const ACIS::Loop* loop : face->loops()) {
            if (!loop)
                return PvResult::WrongSubentityType;
            for (const ACIS::Coedge* coedge : loop->coedges()) {
                const ACIS::Edge* edge = coedge->edge();
                if (!edge || edge->edgeNumber() < 1)
                    return PvResult::InvalidObjectId;
                found.push_back(PvBrepEdgeRenderer::edgeMarker(edge->edgeNumber()));
            }
        }
    }
    markers = std::move(found);
    return PvResult::Ok;
}

PvResult PvModelerGeometryImpl::getSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker,
                                                         const PvArray<PvDbObjectId>& ids,
                                                         PvArray<PvDbFullSubentPath>& paths)
{
    if (!isFaceEdgeOrVertex(type))
        return PvResult::WrongSubentityType;
    if (marker < kFirstFaceMarker || marker % kMarkerStep == 0 || ids.empty())
        return PvResult::InvalidInput;
    const auto kindOfMarker = static_cast<PvDbSubentType>(marker % kMarkerStep);
    if (type == PvDbSubentType::Face && kindOfMarker == PvDbSubentType::Edge) {
        const std::optional<int> number = subentNumber(marker / kMarkerStep);
        const auto* edge =
            m_model && number
                ? dynamic_cast<const ACIS::Edge*>(m_model->subentityAt(ACIS::SubentityKind::Edge, *number))
                : nullptr;
        if (!edge)
            return PvResult::InvalidIndex;
        for (const ACIS::Coedge* coedge : edge->partnerCoedges()) {
            const ACIS::Loop* loop = coedge->loop();
            if (!loop)
                return PvResult::WrongSubentityType;
            const std::vector<ACIS::Face*>& faces = m_model->faces();
            const auto found = std::ranges::find(faces, loop->face());
            if (found != faces.end())
                paths.push_back(pathTo(ids, PvDbSubentType::Face, found - faces.begin() + 1));
        }
        return PvResult::Ok;
    }
    if (kindOfMarker != type)
        return PvResult::WrongSubentityType;
    paths.push_back(pathTo(ids, type, marker / kMarkerStep));
    return PvResult::Ok;
}

PvResult PvModelerGeometryImpl::convertSubentToEntity(const PvDbSubentId& id, PvDbEntityPtr& entity)
{
    if (!m_model)
        return PvResult::InvalidInput;
    const std::optional<int> number = subentNumber(id.index);
    PvDbEntityPtr made;
    try {
        switch (id.type) {
        case PvDbSubentType::Face: {
            std::unique_ptr<ACIS::File> face;
            if (!number || !m_model->copyFace(ACIS::SubentityKind::Face, *number, face))
                return PvResult::InvalidInput;
            // The face's model keeps the body's placement.
            entity = entityOfModel(std::move(face), m_model->bodyKind() == ACIS::BodyKind::OpenSheet);
            return entity ? PvResult::Ok : PvResult::InvalidInput;
        }
        case PvDbSubentType::Edge: {
            const auto* edge =
                number ? dynamic_cast<const ACIS::Edge*>(m_model->subentityAt(ACIS::SubentityKind::Edge, *number))
                       : nullptr;
            if (!edge)
                return PvResult::InvalidIndex;
            if (const std::unique_ptr<PvGeCurve3d> curve = edge->curve() ? edge->geCurve() : nullptr)
                made = entityOfCurve(*curve);
            break;
        }
        case PvDbSubentType::Vertex: {
            const auto* vertex =
                number ? dynamic_cast<const ACIS::Vertex*>(m_model->subentityAt(ACIS::SubentityKind::Vertex, *number))
                       : nullptr;
            if (!vertex)
                return PvResult::InvalidIndex;
            if (const ACIS::Point* point = vertex->point()) {
                const auto position = pvCreate<PvDbPoint>();
                position->setPosition(point->position());
                made = position;
            }
            break;
        }
        default: return PvResult::InvalidInput;
        }
    } catch (const ACIS::ABException&) {
        return PvResult::InvalidInput;
    } catch (const PvError&) {
        return PvResult::InvalidInput;
    }
    if (!made)
        return PvResult::InvalidInput;
    if (const std::optional<PvGeMatrix3d> matrix = placement())
        made->transformBy(*matrix);
    entity = std::move(made);
    return PvResult::Ok;
}

bool PvModelerGeometryImpl::getEdgeCurves(PvArray<std::shared_ptr<PvGeCurve3d>>& curves)
{
    if (!m_model)
        return true;
    try {
        PvArray<std::shared_ptr<PvGeCurve3d>> found;
        found.reserve(m_model->edges().size());
        for (const ACIS::Edge* edge : m_model->edges())
            found.push_back(edge->curve() ? std::shared_ptr<PvGeCurve3d>(edge->geCurve()) : nullptr);
        for (std::shared_ptr<PvGeCurve3d>& curve : found)
            curves.push_back(std::move(curve));
        return true;
    } catch (const ACIS::ABException&) {
    } catch (const PvError&) {
    }
    return false;
}

namespace {

ACIS::MaterialMapper materialMapperOf(const PvGeMatrix3d& matrix, std::uint8_t projection, std::uint8_t tiling,
                                      std::uint8_t autoTransform)
{
    ACIS::MaterialMapper mapper;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            mapper.matrix[4 * row + column] = matrix(row, column);
    mapper.settings = {projection, tiling, autoTransform};
    return mapper;
}

} // namespace

PvResult PvModelerGeometryImpl::setMaterialMapper(const PvGeMatrix3d& matrix, std::uint8_t projection,
                                                  std::uint8_t tiling, std::uint8_t autoTransform)
{
    if (!m_model)
        return PvResult::InvalidInput;
    const ACIS::MaterialMapper mapper = materialMapperOf(matrix, projection, tiling, autoTransform);
    editModel([&](ACIS::File& model) { model.setMapperAll(mapper, true); });
    return PvResult::Ok;
}

PvResult PvModelerGeometryImpl::setSubentMaterialMapper(PvDbSubentType type, int index, const PvGeMatrix3d& matrix,
                                                        std::uint8_t projection, std::uint8_t tiling,
                                                        std::uint8_t autoTransform)
{
    if (!m_model || type != PvDbSubentType::Face || index < 1)
        return PvResult::InvalidInput;
    const ACIS::MaterialMapper mapper = materialMapperOf(matrix, projection, tiling, autoTransform);
    bool set = false;
    editModel([&](ACIS::File& model) { set = model.setFaceMapper(ACIS::SubentityKind::Face, index, mapper); });
    return set ? PvResult::Ok : PvResult::DeletedEntry;
}

PvResult PvModelerGeometryImpl::getSubentMaterialMapper(PvDbSubentType type, int index, PvGeMatrix3d& matrix,
                                                        std::uint8_t& projection, std::uint8_t& tiling,
                                                        std::uint8_t& autoTransform)
{
    if (!m_model || index < 0)
        return PvResult::InvalidInput;
    const auto* face = dynamic_cast<const ACIS::Face*>(coloredSubentity(type, index));
    const ACIS::Adesk_MaterialMapper* attribute = face ? face->materialMapper() : nullptr;
    if (!attribute)
        return PvResult::DeletedEntry;
    const ACIS::MaterialMapper& mapper = attribute->mapper();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix(row, column) = mapper.matrix[4 * row + column];
    projection = static_cast<std::uint8_t>(mapper.settings[0]);
    tiling = static_cast<std::uint8_t>(mapper.settings[1]);
    autoTransform = static_cast<std::uint8_t>(mapper.settings[2]);
    return PvResult::Ok;
}

bool PvModelerGeometryImpl::hasFaces()
{
    return m_model && !m_model->faces().empty();
}

PvResult PvModelerGeometryImpl::getNurbSurface(PvGeNurbSurface& surface)
{
    if (!m_model || m_model->faces().size() != 1)
        return PvResult::InvalidInput;
    const PvBrBrep brep(*m_model);
    PvBrFace face;
    if (face.setFromSubentityPath(brep, {.subentId = {.type = PvDbSubentType::Face, .index = 1}}) != PvBrResult::Ok)
        return PvResult::InvalidInput;
    PvGeNurbSurface found;
    if (face.nurbSurface(found) != PvBrResult::Ok || !found.isDefined())
        return PvResult::InvalidInput;
    surface = std::move(found);
    return PvResult::Ok;
}

namespace {

/// The part that an access object of that class stands for; nothing for another class.
std::optional<PvDbSubentType> partOfAccess(const PvBrEntity& entity)
{
    if (dynamic_cast<const PvBrBrep*>(&entity))
        return PvDbSubentType::Null;
    if (dynamic_cast<const PvBrFace*>(&entity))
        return PvDbSubentType::Face;
    if (dynamic_cast<const PvBrEdge*>(&entity))
        return PvDbSubentType::Edge;
    if (dynamic_cast<const PvBrVertex*>(&entity))
        return PvDbSubentType::Vertex;
    return std::nullopt;
}

} // namespace

PvResult PvModelerGeometryImpl::bindBrEntity(PvBrEntity& entity, const PvDbFullSubentPath& path) const
{
    const std::optional<PvDbSubentType> part = partOfAccess(entity);
    if (!part)
        return PvResult::NotApplicable;
    if (path.objectIds.empty())
        return PvResult::NullObjectId;
    PvDbObjectPtr object;
    if (path.objectIds.back().openObject(object) != PvResult::Ok || !object)
        return PvResult::InvalidInput;
    if (!pvCast<PvDbEntity>(object.get()))
        throw PvError_NotThatKindOfClass(object->rxClass(), PvDbEntity::classDescriptor());
    if (*part != PvDbSubentType::Null && path.subentId.index == 0)
        return PvResult::InvalidIndex;
    if (path.subentId.type != *part)
        return PvResult::WrongSubentityType;
    if (!m_model)
        return PvResult::InvalidInput;
    const PvBrBrep brep(*m_model, path.objectIds);
    return entity.setFromSubentityPath(brep, path) == PvBrResult::Ok ? PvResult::Ok : PvResult::InvalidInput;
}
