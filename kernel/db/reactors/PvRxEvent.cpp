#include "kernel/db/reactors/PvRxEvent.h"

void PvRxEvent::addReactor(PvSmartPtr<PvRxEventReactor> reactor)
{
    const std::lock_guard lock(m_mutex);
    if (reactor && !m_reactors.contains(reactor))
        m_reactors.add(std::move(reactor));
}

void PvRxEvent::removeReactor(PvSmartPtr<PvRxEventReactor> reactor)
{
    const std::lock_guard lock(m_mutex);
    m_reactors.remove(reactor);
}

PvRxEvent& pvSystemEvents()
{
    // Never destroyed: services that listen may still leave it while the process ends, in whatever order statics go.
    static PvRxEvent& events = *new PvRxEvent;
    return events;
}
