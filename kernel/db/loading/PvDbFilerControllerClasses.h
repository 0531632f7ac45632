/// The classes of the filer controllers, which the DWG module registers by name: the base of every loader and writer,
/// and the DXF writer. This system writes no DXF file, so neither can be created: `pvCreateObjectByName` gives null.
#pragma once

#include "kernel/runtime/PvRxClass.h"

/// "PvDbFilerController", whose parent is the runtime's object class.
const PvRxClass* pvDbFilerControllerClass();
/// "PvDbDxfWriter", whose parent is the filer controller's class. No controller here is one.
const PvRxClass* pvDbDxfWriterClass();

PvRxClassList pvDbFilerControllerClasses();
