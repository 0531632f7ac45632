/// The header variables that files up to R14 have no room for, kept by newer programs in the record
/// "ACDBHEADERROUNDTRIPXREC" of the named objects dictionary.
#pragma once

class PvDbDatabase;

/// Applies every entry that it knows and takes it out of the record; entries of other keys stay. A value that its
/// setter refuses, or an entry that is damaged, is reported to the host and dropped: the drawing can do without it.
void pvDbApplyHeaderRoundTripXrec(PvDbDatabase& database);

/// The dimension variables that DWG files before R2007 have no room for, kept by newer programs in the dictionary
/// "ACAD_2007HEADERVARS_RT" of the named objects dictionary, which this takes out. A value that its setter refuses,
/// or a damaged entry, is reported to the host and dropped.
void pvDbApply2007HeaderVarsRoundTrip(PvDbDatabase& database);
