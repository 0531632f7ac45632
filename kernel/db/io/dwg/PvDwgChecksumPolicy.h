/// The one place where a wrong checksum in a DWG file becomes an error.
#pragma once

#include "kernel/runtime/PvResult.h"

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
