/// Reads a drawing file of any kind that this system reads into a database, and makes it ready for use.
#pragma once

#include "kernel/db/io/dwg/containers/security/PvDwgFileSecurity.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <span>

class PvDbDatabase;
class PvStreamBuf;

enum class PvDbDrawingFormat { Dwg, Dxf };

/// What the first bytes of a file say it is. DWG files start with "AC" and their version; anything else is given to
/// the DXF reader, which tells binary from text itself.
PvDbDrawingFormat pvDbDrawingFormat(std::span<const std::uint8_t> firstBytes);

/// Fills an empty database from the file and finishes the load (PvDbLoadCompletion.h). Throws what the reader of
/// the format throws: InvalidFileVersion for a version outside those that this system reads, among them.
void pvDbReadDrawing(PvDbDatabase& database, PvSmartPtr<PvStreamBuf> file, const PvDwgPasswordSource& passwords = {});
