/// Variables as result buffers: in the overrides of dimensions, and for access by name.
#pragma once

#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbVarValue.h"

#include <optional>

/// A buffer's value in the type of the variable. Throws InvalidResBuf when it holds another. A colour may come as an
/// index, an id as a handle of `database`, and a transparency comes as text.
PvDbVarValue pvVarFromResBuf(PvDbVar var, const PvResBuf& item, PvDbDatabase* database);

/// The same, but nothing for a buffer of another type. Only for a colour is that still an error.
std::optional<PvDbVarValue> pvDimVarFromResBuf(PvDbVar var, const PvResBuf& item, PvDbDatabase* database);

/// A dimension variable as an item of extended data. A colour is reduced to its index.
PvResBufPtr pvDimVarToResBuf(PvDbVar var, const PvDbVarValue& value);

/// From "ByLayer", "ByBlock" or a percentage up to 90. Throws InvalidInput for no text, and OutOfRange for any other.
PvCmTransparency pvDbTransparencyFromResBuf(const PvResBuf& item);
PvResBufPtr pvDbTransparencyToResBuf(PvCmTransparency transparency);

/// The restype in which access by name gives the variable.
int pvDbSysVarRestype(PvDbVar var);
/// A variable of the database in the form that access by name gives it.
PvResBufPtr pvDbGetSysVar(const PvDbDatabase& database, PvDbVar var);
/// Passes that form to the variable's setter. For `dimadec`, -1 stands for the value of `dimdec`.
void pvDbSetSysVar(PvDbDatabase& database, PvDbVar var, const PvResBuf& item);
