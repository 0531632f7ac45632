/// The hash and the cipher that password-protected drawings use.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

using PvMd5Digest = std::array<std::uint8_t, 16>;

/// Nothing if the system lacks the algorithm.
std::optional<PvMd5Digest> pvMd5(std::span<const std::uint8_t> bytes);

bool pvHasRc4();

/// Encrypts or decrypts in place, from the start of the key stream. False if the system cannot.
bool pvApplyRc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> bytes);
