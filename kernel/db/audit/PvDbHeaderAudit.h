/// The audit of a database's header: the part of the audit of a whole drawing that concerns the database itself.
#pragma once

class PvDbAuditInfo;
class PvDbDatabase;

/// Repairs the default objects, checks every header variable, the plot style and UCS references of the header, the
/// dimension variables and the layout and variable dictionaries, reporting each problem to `info` and repairing it
/// when `info` fixes errors.
void pvDbAuditHeader(PvDbDatabase& database, PvDbAuditInfo& info);
