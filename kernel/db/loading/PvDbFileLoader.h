/// Opening a drawing: the loader that a file's first bytes call for, and the load that it runs.
#pragma once

#include "kernel/db/loading/PvDbFilerController.h"

#include <memory>

/// A DWG file begins with its version, "AC1015"; a binary DXF file with "AutoCAD Binary DXF"; anything else is
/// taken for text DXF. Throws InvalidFileVersion for a version that no loader reads, and UnknownFileType for a DWG
/// file while no DWG loader is built in. The loader holds the stream.
std::unique_ptr<PvDbFilerController> pvDbCreateFileLoader(PvSmartPtr<PvStreamBuf> stream, bool recover = false);

/// Loads a file into a database that has nothing in it yet. With `info` the load recovers what it can of a damaged
/// file, reporting there. Errors are PvError; the database keeps what was read before.
void pvDbReadFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> stream, PvDbAuditInfo* info = nullptr);
