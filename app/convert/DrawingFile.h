/// Opens the drawing of a DWG or DXF file, or makes one of a DWF file through the DWF import module.
#pragma once

#include "kernel/db/PvDbDatabase.h"

#include <filesystem>

class PvDbHostAppServices;

/// Throws PvError with the reason when the file is missing, cannot be read, or holds no drawing that the kernel
/// reads; nothing of an earlier drawing is kept. A file written to while it is read is read once more, and the host
/// is told only the warnings of that reading.
PvDbDatabasePtr readDrawing(PvDbHostAppServices& host, const std::filesystem::path& path);
