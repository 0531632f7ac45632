/// The start and end of the kernel, for a program that works with drawings.
#pragma once

class PvRxSystemServices;

/// Starts the runtime and the database's module: its classes, protocol extensions and services. Later calls only count.
void pvDbInitialize(PvRxSystemServices& services);
/// Every database must be gone by the call that matches the first. Throws NotInitializedYet when there is no call to
/// match.
void pvDbUninitialize();
