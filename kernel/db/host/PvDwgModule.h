/// The start and end of the kernel, for a program that works with drawings.
#pragma once

#include "kernel/runtime/PvString.h"

class PvRxSystemServices;

/// The name that the database's module is loaded and found by.
inline constexpr PvStringView kDatabaseModule = u"VO_Re.dll";

/// Starts the runtime and the database's module: its classes, protocol extensions and services. Later calls only count.
void pvDbInitialize(PvRxSystemServices& services);
/// Every database must be gone by the call that matches the first. Throws NotInitializedYet when there is no call to
/// match.
void pvDbUninitialize();
