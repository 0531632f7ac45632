/// Setting the registry variables by name: the settings of the host, and the values a database keeps beside its header.
#pragma once

#include "kernel/runtime/PvString.h"

class PvDbDatabase;
class PvResBuf;

/// Whether `name`, in any letter case, is a setting of the host (PvDbHostVarList.h), USERS1 to USERS5 or BINDTYPE.
bool pvDbIsRegistryVar(PvStringView name);

/// Checks the value and stores it between the application's will-change and changed events, which name the variable in
/// capitals, USERS1 to USERS5 with a leading "*". A setting of the host is shared by every drawing of the host, takes
/// no undo and is announced even when it keeps its value. USERS1 to USERS5 and BINDTYPE need the database open for
/// write and record undo; a string is read only after the will-change event. Nothing happens without a database.
/// Throws InvalidInput for a name that is no registry variable, InvalidResBuf for an item of another type, and
/// PvError_InvalidSysvarValue, before any event, for a value refused.
void pvDbSetRegistryVar(PvDbDatabase* database, PvStringView name, const PvResBuf& item);
