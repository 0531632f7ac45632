#include "kernel/db/io/dwg/containers/security/PvCrypt.h"

PV_DEFINE_CLASS(PvCrypt);
