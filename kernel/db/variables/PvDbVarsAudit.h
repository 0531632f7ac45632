/// The audit of the header's own variables, by the rules of their list; the dimension variables have theirs in
/// `PvDbDimVars::audit`.
#pragma once

class PvDbAuditInfo;
class PvDbDatabase;

/// Each variable whose value its rule refuses is reported as a system variable of the database header and, when
/// fixing, takes the default of the drawing's measurement.
void pvDbAuditHeaderVariables(PvDbAuditInfo& info, PvDbDatabase& database);
