#include "kernel/db/loading/PvDwfImporter.h"

PV_DEFINE_CLASS(PvDwfImporter, .isAbstract = true);
PV_DEFINE_CLASS(PvDwfImportModule, .isAbstract = true);
