#include "kernel/modeler/PvModelerGeometryImpl.h"

#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/modeler/PvBrepEdgeRenderer.h"
#include "kernel/modeler/acis/AcisError.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvStreamBuf.h"

#include <algorithm>
#include <new>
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
