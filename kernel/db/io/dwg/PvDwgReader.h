/// Reads a DWG file into a database, choosing the loader by the version that the file's first six bytes name.
#pragma once

#include "kernel/db/io/dwg/containers/security/PvDwgFileSecurity.h"
#include "kernel/runtime/DwgVersion.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <optional>

class PvDbAuditInfo;
class PvDbDatabase;
class PvStreamBuf;

/// The version that a DWG file's first bytes name, if they name one; the stream is left at its start.
std::optional<DwgVersion> pvDwgFileVersion(PvStreamBuf& file);

/// Reads what comes before the objects of a file of R13 or later: the classes and the header variables.
void pvDwgReadHeader(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> file);

/// Fills an empty database with every object of the file; a database that holds objects already throws
/// ContainerIsNotEmpty. A version outside R13 to 2013 throws UnsupportedEarlyDwgFileVersion or InvalidFileVersion; a
/// damaged file throws what its damage calls for. With `info` the objects that cannot be read are reported there and
/// left out, and the load goes on.
/// With `partialLoad`, a file of R13 or later that is not being recovered is read only up to its objects: each
/// object is read when it is first opened, by a loader that the database keeps until its end, and notes there where
/// it was read from (PvDbObjectOffsets.h). Returns whether the load is partial.
bool pvDwgReadFile(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> file, const PvDwgPasswordSource& passwords = {},
                   PvDbAuditInfo* info = nullptr, bool partialLoad = false);

/// Whether a read with audit information recovers files of this version, as the loaders of R12 and of R13 to R2000
/// do, and a whole-drawing audit follows; the later versions read as they do without it.
bool pvDwgHasRecoverLoader(DwgVersion version);

/// The header variables of a DWG file of R13 or later, and nothing else; NotApplicable for an older one.
void pvDwgReadHeaderOnly(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> file,
                         const PvDwgPasswordSource& passwords = {});
