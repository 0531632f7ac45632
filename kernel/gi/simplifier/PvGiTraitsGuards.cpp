#include "kernel/gi/simplifier/PvGiTraitsGuards.h"

#include <exception>

PvGiFillTraitsGuard::PvGiFillTraitsGuard(PvGiConveyorContext* context) : m_context(context)
{
    if (!context)
        return;
    const PvGiSubEntityTraits& traits = context->subEntityTraits();
    m_lineWeight = traits.lineWeight();
    m_fillType = traits.fillType();
    if (traits.fillPlane())
        m_fillPlane = *traits.fillPlane();
    m_exceptionsAtStart = std::uncaught_exceptions();
}

/// A device may throw as it takes up traits, so it is not told while an error is on its way out. It will be told
/// before the next primitive in any case.
PvGiFillTraitsGuard::~PvGiFillTraitsGuard() noexcept(false)
{
    if (change(m_lineWeight, m_fillType, savedPlane()) && std::uncaught_exceptions() == m_exceptionsAtStart)
        m_context->onTraitsModified();
}

void PvGiFillTraitsGuard::set(PvLineWeight weight, PvGiFillType type, const PvGeVector3d* plane)
{
    if (change(weight, type, plane))
        m_context->onTraitsModified();
}

bool PvGiFillTraitsGuard::change(PvLineWeight weight, PvGiFillType type, const PvGeVector3d* plane)
{
    if (!m_context)
        return false;
    PvGiSubEntityTraits& traits = m_context->subEntityTraits();
    const bool changesPlane = (plane != nullptr) != (traits.fillPlane() != nullptr);
    if (!changesPlane && weight == traits.lineWeight() && type == traits.fillType())
        return false;

    traits.setLineWeight(weight);
    traits.setFillType(type);
    if (changesPlane)
        traits.setFillPlane(plane);
    return true;
}

namespace {

bool setsTraits(const PvGiEdgeAttributes* edges)
{
    return edges &&
           !(edges->colors.empty() && edges->trueColors.empty() && edges->layers.empty() && edges->linetypes.empty());
}

/// Visibility sets the fill of faces that are split.
bool setsTraits(const PvGiFaceAttributes* faces)
{
    return faces &&
           !(faces->colors.empty() && faces->trueColors.empty() && faces->layers.empty() && faces->visibility.empty() &&
             faces->materials.empty() && faces->mappers.empty() && faces->transparencies.empty());
}

} // namespace

PvGiOwnTraitsGuard::PvGiOwnTraitsGuard(PvGiConveyorContext* context, const PvGiEdgeAttributes* edges,
                                       const PvGiFaceAttributes* faces)
{
    if (!context || !(setsTraits(edges) || setsTraits(faces)))
        return;
    m_context = context;
    m_saved = context->subEntityTraits().traitsData();
    m_exceptionsAtStart = std::uncaught_exceptions();
}

/// As the fill guard, it tells no device while an error is on its way out.
PvGiOwnTraitsGuard::~PvGiOwnTraitsGuard() noexcept(false)
{
    if (!m_saved)
        return;
    PvGiSubEntityTraits& traits = m_context->subEntityTraits();
    if (traits.traitsData() == *m_saved)
        return;
    traits.setTraitsData(*m_saved);
    if (std::uncaught_exceptions() == m_exceptionsAtStart)
        m_context->onTraitsModified();
}
