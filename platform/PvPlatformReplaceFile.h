/// Writes a file so that it appears whole or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

/// Writes beside the path, puts the file on the disk, renames it into place and puts the folder's entry on the disk
/// too, so that the file is still there after a crash. After a failure to write, an earlier file is as it was, and
/// nothing else is left. A failure to put the folder on the disk is a failure too, though the file stands in the
/// folder by then: its entry may not outlive a crash. A folder that cannot be opened for reading, or whose file system
/// keeps no record of a folder to put on the disk, is left as the rename leaves it.
[[nodiscard]] std::error_code pvReplaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
/// The same for bytes in pieces, which the file holds one after another.
[[nodiscard]] std::error_code pvReplaceFile(const std::filesystem::path& path,
                                            std::span<const std::span<const std::uint8_t>> pieces);
