#include "kernel/runtime/PvRxIterator.h"

PV_DEFINE_CLASS(PvRxIterator, .name = u"PvRxIterator", .isAbstract = true);
