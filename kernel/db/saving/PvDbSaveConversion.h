/// What a database must become before it is written in an older file version: the counterpart of the conversion
/// that every load ends with (PvDbLoadCompletion.h). No reader calls it; a writer of older versions does, once per
/// save, before it writes the first object.
#pragma once

#include "kernel/runtime/DwgVersion.h"

class PvDbDatabase;

/// Keeps what the target version has no place for in round-trip records when the host's SAVEROUNDTRIP is on, and
/// drops it when it is off; erases the dictionaries that the version does not know, takes objects apart into the
/// forms that it knows, enters the classes that its files need, and makes the target the database's content version.
/// The database counts as converting meanwhile, as it does while a load converts it, so that nothing is evaluated
/// anew. Errors pass on to the writer: an object of an unexpected class where a table or dictionary belongs throws
/// NotThatKindOfClass.
void pvDbConvertForSave(PvDbDatabase& database, DwgVersion target, bool toDxf);

/// The header variables that files from R13 to R14 have no room for, as the record "ACDBHEADERROUNDTRIPXREC" of the
/// named objects dictionary: one xrecord per variable, and the dimension variables that differ from their defaults
/// in "DIMSTYLEDATA". It replaces the record that is there.
void pvDbWriteHeaderRoundTripXrec(PvDbDatabase& database);

/// The variables that files up to R2000 keep as texts in "AcDbVariableDictionary", written where they differ from
/// what the dictionary holds (or, without an entry, from their defaults). The colour and material dictionaries are
/// named in the header round-trip record.
void pvDbWriteVariableDictionary(PvDbDatabase& database);

/// For a save that keeps no round-trip data: takes out of "AcDbVariableDictionary" the entries that only newer
/// programs read. The entries that R2000 files keep there stay.
void pvDbRemoveNewerDictionaryVariables(PvDbDatabase& database);

/// Drops the list "ACDB_RECOMPOSE_DATA" when it names no object, as the save needs none then.
void pvDbWriteRecomposeData(PvDbDatabase& database);
