/// The twins among the real drawings: one drawing published as a DWG file and as a DXF file, loaded side by side.
#pragma once

#include "tests/kernel/db/TestDatabase.h"

#include <filesystem>
#include <functional>
#include <string>

/// Each file with a host of its own, which records its warnings.
struct RealTwinPair {
    std::filesystem::path dwgPath;
    std::string version; ///< As the DWG file names it: "AC1015".
    RecordingHost dwgHost;
    RecordingHost dxfHost;
    PvDbDatabasePtr fromDwg;
    PvDbDatabasePtr fromDxf;
};

/// Calls `visit` for each pair that both load, and whose files give each entity the same handle, as those from R13
/// on do. The loaders' own tests answer for files that they refuse.
void forEachRealTwinPair(const std::function<void(RealTwinPair&)>& visit);
