#include "kernel/gi/raster/PvGiMetafile.h"

PV_DEFINE_CLASS(PvGiMetafile, .isAbstract = true);
