#include "kernel/gi/PvGiSelfGdiDrawable.h"

PV_DEFINE_CLASS(PvGiSelfGdiDrawable, .isAbstract = true);
