#include "kernel/modeler/render/wrModelTransformScope.h"

#include "kernel/gi/PvGiGeometry.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"

PvGeMatrix3d wrModelTransformScope::placementOf(const ACIS::File& model)
{
    const std::vector<ACIS::Body*> bodies = model.bodies();
    const ACIS::Transform* transform = bodies.empty() ? nullptr : bodies.front()->transform();
    if (!transform)
        return {};
    const PvGeMatrix3d matrix = transform->matrix();
    return matrix.isSingular() ? PvGeMatrix3d() : matrix;
}

wrModelTransformScope::wrModelTransformScope(const ACIS::File& model, PvGiGeometry* geometry)
    : wrModelTransformScope(placementOf(model), geometry)
{}

wrModelTransformScope::wrModelTransformScope(const PvGeMatrix3d& matrix, PvGiGeometry* geometry)
{
    if (!geometry || matrix.isIdentity())
        return;
    geometry->pushModelTransform(matrix);
    m_geometry = geometry;
}

wrModelTransformScope::~wrModelTransformScope()
{
    if (m_geometry)
        m_geometry->popModelTransform();
}
