/// Opens the drawing of a DWG or DXF file, or makes one of a DWF file through the DWF import module.
#pragma once

#include "kernel/db/PvDbDatabase.h"

#include <filesystem>
#include <functional>

class PvDbHostAppServices;

/// Throws PvError with the reason when the file is missing, cannot be read, or holds no drawing that the kernel
/// reads; nothing of an earlier drawing is kept. A file written to while it is read is read once more, after
/// `readingAgain`: what the host was told of the first reading no longer holds then.
PvDbDatabasePtr readDrawing(PvDbHostAppServices& host, const std::filesystem::path& path,
                            const std::function<void()>& readingAgain = {});
