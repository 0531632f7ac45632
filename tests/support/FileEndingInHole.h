/// Files that run on in a hole, as a copy that went on past its file's end in zeros, or a file grown by truncate,
/// leaves them: gigabytes of zeros that the disk does not hold. And how much of such a file a reader read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

/// Writes the bytes and grows the file by `holeBytes` of zeros that it does not store. False where the file system
/// keeps no holes, and so would store them.
bool writeEndingInHole(const std::filesystem::path& path, std::string_view bytes, std::uint64_t holeBytes);

/// How many pages of the file's last `bytes` the system holds in memory. A page of a new file's hole is there only once
/// a program read it, or the system read ahead around a read nearby, which it does by megabytes at most.
std::uint64_t pagesHeldOfTheLast(const std::filesystem::path& path, std::uint64_t bytes);
