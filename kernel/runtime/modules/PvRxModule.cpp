#include "kernel/runtime/modules/PvRxModule.h"

PV_DEFINE_CLASS(PvRxModule);
