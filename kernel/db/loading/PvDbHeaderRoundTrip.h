/// The header variables that files up to R14 have no room for, kept by newer programs in the record
/// "ACDBHEADERROUNDTRIPXREC" of the named objects dictionary.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvString.h"

class PvDbDatabase;
class PvDbDictionary;

/// Reports that the setter of a variable refused the value that a record outside the header kept for it, so that the
/// load can go on without it: to the audit log of a recovering load, which erases the carrier only when it fixes
/// errors, and otherwise as a warning to the host, and the carrier is erased. The carrier, the object that held the
/// value, may be null. Throws nothing of its own.
void pvDbReportInvalidRoundTripValue(PvDbDatabase& database, PvStringView name, PvDbObjectId carrier);

/// Applies every entry that it knows and takes it out of the record; entries of other keys stay. A value that its
/// setter refuses, or an entry that is damaged, is reported to the host as InvalidRoundTripR14Data and dropped, and
/// the next entry is read: the drawing can do without it. A dimension value that its variable cannot take is reported
/// as InvalidResBufWithDimensionStyleData and the next pair read. A handle that names no object of the kind that its
/// entry needs changes nothing. A record that is not a dictionary is reported and left.
void pvDbApplyHeaderRoundTripXrec(PvDbDatabase& database);

/// Takes the entry of the key out of the dictionary, open for write, and answers the items of its xrecord, which it
/// erases; null, with the object left out of the dictionary but not erased, when the entry is missing or not an
/// xrecord. Throws InvalidResBuf, leaving the xrecord unerased, when its items are empty or the first is not of
/// `group`.
PvResBufPtr pvDbTakeXrecordFromDictionary(PvDbDictionary& dictionary, PvStringView key, int group);

/// The dimension variables that DWG files before R2007 have no room for, kept by newer programs in the dictionary
/// "ACAD_2007HEADERVARS_RT" of the named objects dictionary, which this takes out. A value that its setter refuses,
/// or a damaged entry, is reported by pvDbReportInvalidRoundTripValue and dropped.
void pvDbApply2007HeaderVarsRoundTrip(PvDbDatabase& database);
