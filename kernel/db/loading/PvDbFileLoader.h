/// Opening a drawing: the reader that a file's first bytes call for.
#pragma once

#include "kernel/runtime/PvSmartPtr.h"

class PvDbAuditInfo;
class PvDbDatabase;
class PvStreamBuf;

/// Loads a file into a database that has nothing in it yet. A DWG file begins with its version, "AC1015"; a binary
/// DXF file with "AutoCAD Binary DXF"; a DWF input as pvLooksLikeDwf says, and goes to the DWF importer (pvDwfImport);
/// anything else is taken for text DXF. With `info` a load recovers what it
/// can of a damaged file, reporting there. The load is finished as PvDbLoadCompletion.h says, so that the database is
/// one of the current version with its standard objects and layouts. Errors are PvError; the database keeps what was
/// read before.
///
/// `partialLoad` asks to read the objects of a DWG file of R13 or later only as they are opened (PvDwgReader.h); a
/// recovery, a DXF file and an R12 file are read whole all the same. The process's event reactors hear that a
/// partial open begins, and that the database is loaded.
void pvDbReadFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> stream, PvDbAuditInfo* info = nullptr,
                  bool partialLoad = false);
