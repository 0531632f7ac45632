#include "kernel/runtime/threads/PvRxThreadPoolService.h"

PV_DEFINE_CLASS(PvRxSyncObject, .isAbstract = true);
PV_DEFINE_CLASS(PvRxThread, .isAbstract = true);
PV_DEFINE_CLASS(PvRxApcQueue, .isAbstract = true);
PV_DEFINE_CLASS(PvRxThreadPoolService, .isAbstract = true);

void PvRxThreadPoolService::runOnMainThread(const PvThreadsCounter::Action& action) const
{
    pvThreadsCounter().executeMainThreadAction(action, true);
}
