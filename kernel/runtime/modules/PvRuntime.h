/// The start and end of the runtime, and its process-wide dictionaries.
#pragma once

#include "kernel/runtime/modules/PvRxDictionary.h"

class PvRxSystemServices;

/// Makes the host's services those of pvSystemServices() and registers the runtime's classes. Later calls only count.
void pvRuntimeInitialize(PvRxSystemServices& services);

/// The call that matches the first unloads the modules and empties the dictionaries. It throws while a module is
/// still held, and may then be made again. NotInitializedYet when there is no call to match.
void pvRuntimeUninitialize();

/// The root dictionary, for what one layer provides to another by name ("PvDbFontServices", "PvRxEvent").
PvRxDictionary& pvSystemRegistry();

/// The services that modules and the host offer ("PvCrypt", "FieldEngine").
PvRxDictionary& pvServiceDictionary();
