/// The header variables that drawing files keep as texts in the dictionary "AcDbVariableDictionary".
#pragma once

class PvDbDatabase;

/// Copies them into the header through their setters. Files up to R2000 keep more of them there than newer files,
/// which have the rest in their header. A value that its setter refuses, or a style name that its dictionary lacks, is
/// reported by pvDbReportInvalidRoundTripValue, and an entry that is not a text is reported to the host; both are
/// skipped, as the drawing can do without them. An empty style name stands for the standard style, which is made when
/// the drawing lacks it.
///
/// For a file up to R2000 it also keeps only the two flags of INDEXCTL in its entry, drops the entries that newer
/// files keep elsewhere (PSOLHEIGHT, PSOLWIDTH, CANNOSCALE), brings back the colour and material dictionaries that
/// the header round-trip record names, and erases that record, whose own entries pvDbApplyHeaderRoundTripXrec has
/// read before.
void pvDbApplyVariableDictionary(PvDbDatabase& database);
