/// The registry's record of one system variable: how to read it, set it and turn its value into the form users see.
#pragma once

#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvRxObject.h"

class PvDbDatabase;

/// The stored form is the one in which the database keeps a value and the getters and setters pass it; the outside
/// form is the one in which a user reads and types it: a layer's name for the id of CLAYER, 0 or 1 for a bool.
enum class PvSysVarDirection { ToOutside = 0, ToStored = 1 };

/// A new buffer with the value in its stored form; null for a null database.
using PvSysVarGetter = PvResBufPtr (*)(PvDbDatabase* database);
/// Applies a value in its stored form through the database's own setter, which checks it; nothing for a null database.
using PvSysVarSetter = void (*)(PvDbDatabase* database, const PvResBuf& value);
/// Rewrites the buffer, restype and value, into the other form. Throws for an outside value that has no stored form.
using PvSysVarResolver = void (*)(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
/// The text that DIESEL shows for a value.
using PvSysVarFormatter = PvString (*)(PvDbDatabase* database, const PvResBuf& value);

/// A variable without a setter is read only; one without a resolver shows its stored form as it is.
class PvSysVarInfo : public PvRxObject
{
    PV_DECLARE_CLASS(PvSysVarInfo, PvRxObject);

public:
    PvSysVarGetter getter = nullptr;
    PvSysVarSetter setter = nullptr;
    PvSysVarResolver resolver = nullptr;
};

/// What a host may put into "PVDB_SETVARDICT" under a variable's name, to choose how DIESEL shows its value.
class PvSysVarFormat : public PvRxObject
{
    PV_DECLARE_CLASS(PvSysVarFormat, PvRxObject);

public:
    PvSysVarFormatter formatter = nullptr;
};
