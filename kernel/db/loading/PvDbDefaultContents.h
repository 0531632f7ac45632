/// The objects that every drawing has: made for a new one (`PvDbDatabase::initialize`), and repaired in one that has
/// been read.
#pragma once

class PvDbAuditInfo;
class PvDbDatabase;

/// Creates the standard records and dictionaries that are missing. With `info`, each is reported, and created only if
/// that asks for repairs. Throws when the linetype, text style, dimension style, viewport or layer table is missing.
void pvDbRepairDefaultObjects(PvDbDatabase& database, PvDbAuditInfo* info = nullptr);
