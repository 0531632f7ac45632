/// What a protected drawing and its password say about the encryption.
#pragma once

#include "kernel/runtime/PvString.h"

#include <cstdint>

/// Providers and algorithms go by their CryptoAPI names and numbers, since that is how files store them.
struct DwgSecurityParameters {
    static constexpr std::uint32_t kRc4 = 0x6801;

    std::uint32_t flags = 0;
    PvString password;
    std::uint32_t providerType = 0;
    PvString providerName;
    std::uint32_t algorithmId = kRc4;
    /// In bits.
    std::uint32_t keyLength = 40;
};
