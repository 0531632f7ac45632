/// The variable-length numbers of DWG files that are read byte by byte: object map entries and record sizes.
#pragma once

#include "kernel/runtime/streams/PvStreamBuf.h"

/// Seven bits a byte, the lowest first, 0x80 on every byte but the last; at most 10 bytes (else
/// DwgFileNeedsRecovery). Adds the bytes it took to `bytesTaken`.
std::uint64_t pvDwgReadModularChar(PvStreamBuf& stream, std::uint64_t& bytesTaken);

/// The signed form, at most 6 bytes: the last holds six bits and, in 0x40, the sign.
std::int64_t pvDwgReadSignedModularChar(PvStreamBuf& stream, std::uint64_t& bytesTaken);

/// 16-bit little-endian words of 15 bits each, the lowest first, 0x8000 on every word but the last. Reading stops
/// after `maxWords` words even if the last has 0x8000: 2 up to R2007, 5 from R2010. The words read are appended to
/// `bytesRead`.
std::uint64_t pvDwgReadModularShort(PvStreamBuf& stream, int maxWords, PvBinaryData& bytesRead);
