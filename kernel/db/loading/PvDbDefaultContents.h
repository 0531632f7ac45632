/// The objects that every drawing has: made for a new one (`PvDbDatabase::initialize`), and repaired in one that has
/// been read.
#pragma once

#include "kernel/runtime/PvString.h"

class PvDbAuditInfo;
class PvDbDatabase;
class PvDbHostAppServices;

/// The module that builds the blocks of dimensions again.
inline constexpr PvStringView kDimRecomputeModuleName = u"RecomputeDimBlock";

/// Starts that module ahead of the dimensions that need it, when the host asks for it and has the module; a new
/// drawing and every read do so.
void pvDbLoadDimRecomputeModule(const PvDbHostAppServices& host);

/// Creates the standard records and dictionaries that are missing. With `info`, each is reported, and created only if
/// that asks for repairs. Throws when the linetype, text style, dimension style, viewport or layer table is missing.
void pvDbRepairDefaultObjects(PvDbDatabase& database, PvDbAuditInfo* info = nullptr);
