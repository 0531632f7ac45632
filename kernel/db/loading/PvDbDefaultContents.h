/// The objects that every drawing has: made for a new one, and repaired in one that has been read.
#pragma once

class PvDbAuditInfo;
class PvDbDatabase;

/// Fills an empty database, always in the same order and so with the same handles, and lets it record undo.
///
/// While `file().isLoading` is set, for DXF and R12 files, it leaves the header alone but for INSUNITS and the current
/// objects, and makes only what a file of that type and version may lack.
void pvDbInitialize(PvDbDatabase& database, bool isMetric = false);

/// Creates the standard records and dictionaries that are missing. With `info`, each is reported, and created only if
/// that asks for repairs. Throws when the linetype, text style, dimension style, viewport or layer table is missing.
void pvDbRepairDefaultObjects(PvDbDatabase& database, PvDbAuditInfo* info = nullptr);
