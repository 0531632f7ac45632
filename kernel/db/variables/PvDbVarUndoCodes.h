/// The numbers by which undo records of the database name the variable that they restore.
#pragma once

#include "kernel/db/variables/PvDbVar.h"

#include <optional>

/// Nothing for a variable that is read only, and for TILEMODE, which is undone as a switch of the layout.
std::optional<std::int16_t> pvVarUndoCode(PvDbVar var);
std::optional<PvDbVar> pvVarOfUndoCode(int code);
