#include "kernel/db/host/PvDbCommandContext.h"

PV_DEFINE_CLASS(PvDbCommandContext, .isAbstract = true);
