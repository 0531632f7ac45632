/// Memory for large pictures, in the system's large pages where it offers them, so that writing a buffer the first
/// time does not stop for the system once every 4 kB; how much memory the process can still take; and the process's
/// hold on the memory that it frees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

struct PvLargeBufferDeleter {
    void operator()(std::uint8_t* bytes) const;
};
using PvLargeBuffer = std::unique_ptr<std::uint8_t[], PvLargeBufferDeleter>;

/// Its bytes start unwritten. Throws std::bad_alloc.
PvLargeBuffer pvAllocateLargeBuffer(std::size_t bytes);

/// The bytes that the process can still take before the system runs out and ends a process to free some: what the
/// system reports available with its free swap, or what the memory limit of the process's control group leaves with the
/// swap that the group may page out to, where that is less; nothing where the system tells neither. The system lends
/// memory that it does not have and ends a process once it is written to, so that a large buffer is refused only by
/// asking first.
std::optional<std::uint64_t> pvAvailableMemory();
/// What the memory limits of the process's control group and of every group that holds it leave, the least of them,
/// each with the system's `freeSwap` bytes as far as the group's limit of swap lets it page out to them; nothing where
/// none has a limit. `groups` is the text of /proc/self/cgroup, and `root` the folder where the groups are mounted,
/// /sys/fs/cgroup, with the first version's memory hierarchy in its folder "memory".
std::optional<std::uint64_t> pvMemoryLeftInControlGroups(std::string_view groups, const std::filesystem::path& root,
                                                         std::uint64_t freeSwap = 0);

/// From now on, what the process frees stays with it for its next allocations, up to 1 GiB, rather than going back to
/// the system at once: a batch frees one drawing and reads the next, whose objects then take memory already touched
/// instead of stopping for the system at each new page. Blocks of up to 32 MiB come from that memory too; larger ones
/// are the system's pages, returned when freed.
void pvKeepFreedMemory();
