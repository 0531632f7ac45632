/// Reads a DWG file into a database, choosing the loader by the version that the file's first six bytes name.
#pragma once

#include "kernel/db/io/dwg/containers/security/PvDwgFileSecurity.h"
#include "kernel/runtime/PvSmartPtr.h"

class PvDbDatabase;
class PvStreamBuf;

/// Fills an empty database with every object of the file. A version outside R13 to 2013 throws
/// UnsupportedEarlyDwgFileVersion or InvalidFileVersion; a damaged file throws what its damage calls for.
void pvDwgReadFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> file, const PvDwgPasswordSource& passwords = {});
