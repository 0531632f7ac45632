/// Writes a file so that it appears whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

/// Writes beside the path and renames. After a failure an earlier file is as it was, and nothing else is left.
[[nodiscard]] std::error_code pvReplaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
/// The same for bytes in pieces, which the file holds one after another.
[[nodiscard]] std::error_code pvReplaceFile(const std::filesystem::path& path,
                                            std::span<const std::span<const std::uint8_t>> pieces);
