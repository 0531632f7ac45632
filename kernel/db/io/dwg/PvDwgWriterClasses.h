/// The classes of the DWG writers, which the DWG module registers by name. This system writes no DWG file, so none
/// of them can be created: `pvCreateObjectByName` gives null for each.
#pragma once

#include "kernel/runtime/PvRxClass.h"

PvRxClassList pvDwgWriterClasses();
