/// The registrations that fill the system-variable registry, in the order in which pvDbSysVarsInit makes them.
#pragma once

/// The 78 dimension variables under their names in capitals, DIMADEC taking -1 for "as many places as DIMDEC".
void pvDbRegisterDimSysVars();
/// The 162 header, 58 host and 9 further variables, then the computed variables.
void pvDbRegisterHeaderSysVars();
/// The 57 variables computed from the current space, its viewport, the layout, the file and the machine.
void pvDbRegisterComputedSysVars();
