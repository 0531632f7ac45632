/// Describes a conversion of objects from the file version they were read in, or to the one they are saved in.
#pragma once

#include "kernel/runtime/DwgVersion.h"

class PvDbAuditInfo;

enum class PvDbFileType { None = -1, Dwg, Dxf };

struct PvDbConversion {
    PvDbFileType format = PvDbFileType::Dwg;
    DwgVersion version = DwgVersion::Current;
    /// Set while a damaged file is recovered.
    PvDbAuditInfo* auditInfo = nullptr;
};
