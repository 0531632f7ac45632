#include "kernel/modeler/PvModelerGeometryImpl.h"

#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/modeler/PvBrepEdgeRenderer.h"
#include "kernel/modeler/acis/AcisError.h"
#include "kernel/modeler/acis/AcisFile.h"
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
    if (PvAcisTypeVersion::form(typeVersion) == 0)
        typeVersion |= PvAcisTypeVersion::form(m_model->typeVersion());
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

bool PvModelerGeometryImpl::worldDraw(PvGiCommonDraw& draw, std::uint32_t mode, const std::array<int, 2>*)
{
    if (!m_model)
        return true;
    if (mode & PvModelerDrawMode::kFaceEdges)
        PvBrepEdgeRenderer::drawLoopEdges(*m_model, draw);
    else if (mode & PvModelerDrawMode::kEdges)
        PvBrepEdgeRenderer::drawEdges(*m_model, draw);
    return true;
}

void PvModelerGeometryImpl::transformBy(const PvGeMatrix3d& matrix)
{
    if (!m_model)
        return;
    for (ACIS::Body* body : m_model->bodies())
        body->transformBy(matrix);
}
