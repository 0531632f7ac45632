/// The module that makes the classes of the graphics interface known by name.
#pragma once

/// The database and the graphics system call these as they start and stop. The calls count: the last one unloads.
void pvGiLoadModule();
/// Throws NotInitializedYet when there is no load to match.
void pvGiUnloadModule();
