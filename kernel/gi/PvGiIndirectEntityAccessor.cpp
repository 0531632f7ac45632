#include "kernel/gi/PvGiIndirectEntityAccessor.h"

PV_DEFINE_CLASS(PvGiIndirectEntityAccessor, .isAbstract = true);
