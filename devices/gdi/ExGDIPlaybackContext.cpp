#include "devices/gdi/ExGDIPlaybackContext.h"

void ExGDIPlaybackContext::start(const PvGiSubEntityTraitsData& traits)
{
    m_traits.resetTraitsData(traits);
    m_hasByBlockTraits = false;
    m_isHighlighted = false;
    m_hasChanged = true;
}

void ExGDIPlaybackContext::setHighlighted(bool on)
{
    m_isHighlighted = on;
    onTraitsModified();
}

const PvGiSubEntityTraitsData& ExGDIPlaybackContext::effectiveTraits()
{
    if (m_hasChanged) {
        m_effective = m_traits.traitsData();
        m_resolve(m_hasByBlockTraits ? &m_byBlockTraits.traitsData() : nullptr, m_effective);
        m_hasChanged = false;
    }
    return m_effective;
}

PvGiSubEntityTraits* ExGDIPlaybackContext::playbackByBlockTraits()
{
    m_hasByBlockTraits = true;
    m_hasChanged = true;
    return &m_byBlockTraits;
}
