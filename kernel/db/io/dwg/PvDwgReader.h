/// Reads a DWG file into a database, choosing the loader by the version that the file's first six bytes name.
#pragma once

#include "kernel/db/io/dwg/containers/security/PvDwgFileSecurity.h"
#include "kernel/runtime/PvSmartPtr.h"

class PvDbAuditInfo;
class PvDbDatabase;
class PvStreamBuf;

/// Fills an empty database with every object of the file. A version outside R13 to 2013 throws
/// UnsupportedEarlyDwgFileVersion or InvalidFileVersion; a damaged file throws what its damage calls for. With
/// `info` the objects that cannot be read are reported there and left out, and the load goes on.
void pvDwgReadFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> file, const PvDwgPasswordSource& passwords = {},
                   PvDbAuditInfo* info = nullptr);
