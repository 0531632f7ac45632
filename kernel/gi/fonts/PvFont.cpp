#include "kernel/gi/fonts/PvFont.h"

PV_DEFINE_CLASS(PvFont);
