/// What a DWG file records of how it came to be, beside its version, as `database.feature<PvDbDwgFileOrigin>()`.
#pragma once

#include "kernel/db/PvDbHandle.h"

#include <cstdint>

/// The DWG writers of this system, which sign the files they write after the header variables.
enum class PvDbDwgWriter : std::uint8_t { None, R13, R14, R2000 };

/// Each field is zero when the file does not say.
struct PvDbDwgFileOrigin {
    /// The version and maintenance release of the application that wrote the file, from its file header.
    std::uint8_t writerVersion = 0;
    std::uint8_t writerMaintenanceRelease = 0;
    /// The code page that the file header names.
    std::uint16_t codePage = 0;
    /// From the auxiliary header of 2004 and later files: how often the drawing was saved, and the last word of
    /// the record that follows the header's time stamps.
    std::uint32_t saveCount = 0;
    std::uint32_t auxiliaryValue = 0;
    /// The handle seed of the header variables, which a recovery holds against the handles in use.
    PvDbHandle handseed;
    /// Which of this system's writers signed the file.
    PvDbDwgWriter writer = PvDbDwgWriter::None;
};
