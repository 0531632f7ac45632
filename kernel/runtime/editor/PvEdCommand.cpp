#include "kernel/runtime/editor/PvEdCommand.h"

PV_DEFINE_CLASS(PvEdCommandContext, .isAbstract = true);
PV_DEFINE_CLASS(PvEdCommand, .isAbstract = true);
