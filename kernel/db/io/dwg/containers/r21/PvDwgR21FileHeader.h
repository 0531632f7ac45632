/// The header record of a 2007 file, which leads to its two maps.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgPageBytes.h"
#include "kernel/runtime/DwgVersion.h"

/// How the page map or the section map is stored.
struct PvDwgR21SystemPage {
    std::uint64_t size = 0;
    std::uint64_t packedSize = 0;
    /// The packed bytes are stored this many times over.
    std::uint64_t repeatCount = 0;
    std::uint64_t crc = 0;
    std::uint64_t packedCrc = 0;
    std::uint64_t seed = 0;
};

struct PvDwgR21FileHeader {
    static constexpr std::uint64_t kAreaOffset = 0x80;
    static constexpr std::uint64_t kAreaSize = 0x400;
    /// From this layout version on, data pages that are not interleaved carry parity too.
    static constexpr std::uint64_t kLayoutWithRunParity = 0x60100;

    /// Corrects, checks and unpacks the header area.
    static PvDwgR21FileHeader decode(PvBytes area, DwgVersion version);

    PvDwgR21SystemPage pageMap;
    PvDwgR21SystemPage sectionMap;
    /// From the end of the header area.
    std::uint64_t pageMapOffset = 0;
    std::uint64_t pageIdMax = 0;
    std::uint64_t sectionMapPageId = 0;
    std::uint64_t layoutVersion = kLayoutWithRunParity;
    std::uint64_t pageSeed = 0;
    std::uint64_t paddingSeed = 0;
};
