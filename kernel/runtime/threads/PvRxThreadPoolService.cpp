#include "kernel/runtime/threads/PvRxThreadPoolService.h"

PV_DEFINE_CLASS(PvRxSyncObject, .isAbstract = true);
PV_DEFINE_CLASS(PvRxThreadPoolService, .isAbstract = true);
