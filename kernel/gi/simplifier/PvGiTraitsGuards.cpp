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

PvGiOwnTraitsGuard::PvGiOwnTraitsGuard(PvGiConveyorContext* context, bool partsHaveAttributes)
{
    if (!context || !partsHaveAttributes)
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
