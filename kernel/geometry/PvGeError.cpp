#include "kernel/geometry/PvGeError.h"

void (*PvGeGlobals::errorCallback)(PvResult) = pvThrowError;
