/// The header variables that drawing files keep as texts in the dictionary "AcDbVariableDictionary".
#pragma once

class PvDbDatabase;

/// Copies them into the header through their setters. Files up to R2000 keep more of them there than newer files,
/// which have the rest in their header. A value that its setter refuses is reported by
/// pvDbReportInvalidRoundTripValue, and an entry that is not a text is reported to the host; both are skipped, as the
/// drawing can do without them.
void pvDbApplyVariableDictionary(PvDbDatabase& database);
