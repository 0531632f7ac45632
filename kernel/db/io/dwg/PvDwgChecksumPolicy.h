/// The one place where a wrong checksum in a DWG file becomes an error.
#pragma once

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvResult.h"

#include <concepts>
#include <cstdint>

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
/// A fuzzer cannot forge checksums, and would never reach the code behind them.
inline constexpr bool kDwgChecksumsEnforced = false;
#else
inline constexpr bool kDwgChecksumsEnforced = true;
#endif

inline void pvDwgRequireChecksum(std::uint64_t computed, std::uint64_t stored,
                                 PvResult refusal = PvResult::CrcDoesNotMatch)
{
    if (kDwgChecksumsEnforced && computed != stored)
        pvThrowError(refusal);
}

/// The same, saying beneath the refusal which part of the file failed: `part` gives its name, such as "The page at
/// byte 0x100 of the file", and is asked only then.
template <std::invocable Part>
void pvDwgRequireChecksum(std::uint64_t computed, std::uint64_t stored, PvResult refusal, Part&& part)
{
    if (kDwgChecksumsEnforced && computed != stored)
        throw PvError(refusal, pvMessageText(refusal), PvError(pvFormat(u"%ls does not match its checksum", part())));
}
