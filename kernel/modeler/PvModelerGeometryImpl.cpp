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

#include <new>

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
