#include "kernel/layout/PvDbLayoutManager.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbHostAppServices.h"

PV_DEFINE_CLASS(PvDbLayoutManagerReactor, .name = u"PvDbLayoutManagerReactor", .isAbstract = true);
PV_DEFINE_CLASS(PvDbLayoutManager, .name = u"PvDbLayoutManager");

void PvDbLayoutManager::addReactor(const PvSmartPtr<PvDbLayoutManagerReactor>& reactor)
{
    if (reactor && !m_reactors.contains(reactor))
        m_reactors.add(reactor);
}

const PvDbLayoutManager* PvDbLayoutManager::of(const PvDbDatabase& database)
{
    return &database.appServices()->service<PvDbLayoutManager>();
}
