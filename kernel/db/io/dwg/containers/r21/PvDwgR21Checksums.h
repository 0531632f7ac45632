/// The seeded CRCs and the page checksum of the 2007 format.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgPageBytes.h"

/// The two CRC-64 engines. Like the checksum below, they take each eight bytes as four words, last word first.
std::uint64_t pvDwgCrc64Normal(PvBytes bytes, std::uint64_t initial);
std::uint64_t pvDwgCrc64Mirrored(PvBytes bytes, std::uint64_t initial);

/// The engines with an initial value that is derived from the seed and the length.
std::uint64_t pvDwgR21Crc64Normal(PvBytes bytes, std::uint64_t seed);
std::uint64_t pvDwgR21Crc64NormalAlt(PvBytes bytes, std::uint64_t seed);
std::uint64_t pvDwgR21Crc64Mirrored(PvBytes bytes, std::uint64_t seed);

/// The checksum of an unpacked data page.
std::uint32_t pvDwgR21Checksum(PvBytes bytes, std::uint64_t seed);

/// The ten bits of a seed that the header hides among random ones.
std::uint64_t pvDwgR21DecodeSeed(std::uint64_t value);
