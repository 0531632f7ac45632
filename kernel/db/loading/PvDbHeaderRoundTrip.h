/// The header variables that files up to R14 have no room for, kept by newer programs in the record
/// "ACDBHEADERROUNDTRIPXREC" of the named objects dictionary.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvString.h"

class PvDbDatabase;

/// Reports that the setter of a variable refused the value that a record outside the header kept for it, so that the
/// load can go on without it: to the audit log of a recovering load, which erases the carrier only when it fixes
/// errors, and otherwise as a warning to the host, and the carrier is erased. The carrier, the object that held the
/// value, may be null. Throws nothing of its own.
void pvDbReportInvalidRoundTripValue(PvDbDatabase& database, PvStringView name, PvDbObjectId carrier);

/// Applies every entry that it knows and takes it out of the record; entries of other keys stay. A value that its
/// setter refuses, or an entry that is damaged, is reported to the host and dropped: the drawing can do without it.
void pvDbApplyHeaderRoundTripXrec(PvDbDatabase& database);

/// The dimension variables that DWG files before R2007 have no room for, kept by newer programs in the dictionary
/// "ACAD_2007HEADERVARS_RT" of the named objects dictionary, which this takes out. A value that its setter refuses,
/// or a damaged entry, is reported by pvDbReportInvalidRoundTripValue and dropped.
void pvDbApply2007HeaderVarsRoundTrip(PvDbDatabase& database);
