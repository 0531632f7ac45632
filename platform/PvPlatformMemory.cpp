#include "platform/PvPlatformMemory.h"

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

namespace {

/// The system's large page. A buffer of fewer bytes gains nothing from it.
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

/// The free memory that the process keeps rather than give back.
constexpr int kKeptFreeBytes = 1 << 30;
/// The largest block taken from the memory that the process keeps: the largest that the C library would take there
/// of its own accord once it had seen blocks of that size freed.
constexpr int kLargestKeptBlock = 32 << 20;

constexpr std::uint64_t kBytesPerKilobyte = 1024;

/// The number that follows `key` at the start of a line of the file, such as "MemAvailable:" in /proc/meminfo.
std::optional<std::uint64_t> numberAfter(const std::filesystem::path& path, std::string_view key)
{
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (!line.starts_with(key))
            continue;
        std::istringstream rest(line.substr(key.size()));
        std::uint64_t number = 0;
        if (rest >> number)
            return number;
        return std::nullopt;
    }
    return std::nullopt;
}

/// The file's number alone, as a control group's limits and counts are written; nothing for "max", no limit.
std::optional<std::uint64_t> numberIn(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::uint64_t number = 0;
    if (file >> number)
        return number;
    return std::nullopt;
}

/// What a limit leaves of what is used; nothing where there is no limit.
std::optional<std::uint64_t> leftBelow(std::optional<std::uint64_t> limit, std::uint64_t used)
{
    if (!limit)
        return std::nullopt;
    return *limit - std::min(*limit, used);
}

/// What the limit of the control group in `folder` leaves: the limit less what the group uses, but for the file pages
/// that it has not touched lately, which the system takes back before it runs out, and the free swap that the group
/// may page out to once it reaches its limit. The first version bounds memory and swap together
/// (memory.memsw.limit_in_bytes), the second its swap alone (memory.swap.max); a group without such a limit, or whose
/// system keeps no count of it, may take all of `freeSwap`. Nothing where the group has no limit ("max"), or the folder
/// no such files.
std::optional<std::uint64_t> memoryLeftIn(const std::filesystem::path& folder, bool isFirstVersion,
                                          std::uint64_t freeSwap)
{
    const std::optional<std::uint64_t> usage =
        numberIn(folder / (isFirstVersion ? "memory.usage_in_bytes" : "memory.current"));
    if (!usage)
        return std::nullopt;
    const std::uint64_t reclaimable =
        numberAfter(folder / "memory.stat", isFirstVersion ? "total_inactive_file " : "inactive_file ").value_or(0);
    const std::uint64_t used = *usage - std::min(*usage, reclaimable);
    const std::optional<std::uint64_t> inMemory =
        leftBelow(numberIn(folder / (isFirstVersion ? "memory.limit_in_bytes" : "memory.max")), used);
    if (!inMemory)
        return std::nullopt;
    if (isFirstVersion) {
        const std::uint64_t withSwapUsage = numberIn(folder / "memory.memsw.usage_in_bytes").value_or(*usage);
        const std::optional<std::uint64_t> withSwap = leftBelow(numberIn(folder / "memory.memsw.limit_in_bytes"),
                                                                withSwapUsage - std::min(withSwapUsage, reclaimable));
        const std::uint64_t pagedOut = *inMemory + freeSwap;
        return std::min(pagedOut, withSwap.value_or(pagedOut));
    }
    const std::optional<std::uint64_t> swap =
        leftBelow(numberIn(folder / "memory.swap.max"), numberIn(folder / "memory.swap.current").value_or(0));
    return *inMemory + std::min(freeSwap, swap.value_or(freeSwap));
}

} // namespace

std::optional<std::uint64_t> pvMemoryLeftInControlGroups(std::string_view groups, const std::filesystem::path& root,
                                                         std::uint64_t freeSwap)
{
    // A line "N:memory:/path" of the first version's memory hierarchy, else the line "0::/path" of the second's
    // single one.
    std::optional<std::pair<std::filesystem::path, std::string>> found;
    bool isFirstVersion = false;
    std::istringstream lines{std::string(groups)};
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers == "memory") {
            found.emplace(root / "memory", path);
            isFirstVersion = true;
            break;
        }
        if (controllers.empty() && line.starts_with("0:"))
            found.emplace(root, path);
    }
    if (!found)
        return std::nullopt;
    // The limit of every group that holds the process's bounds it, each with what the groups within it use.
    std::optional<std::uint64_t> least;
    const auto take = [&](const std::filesystem::path& folder) {
        if (const std::optional<std::uint64_t> left = memoryLeftIn(folder, isFirstVersion, freeSwap))
            least = std::min(least.value_or(*left), *left);
    };
    std::filesystem::path folder = found->first;
    take(folder);
    for (const std::filesystem::path& part : std::filesystem::path(found->second).relative_path()) {
        // A group outside the namespace's own is not under its folder.
        if (part == "..")
            break;
        folder /= part;
        take(folder);
    }
    return least;
}

std::optional<std::uint64_t> pvAvailableMemory()
{
    // Swap counts: the system pages a large picture out before it ends a process for it, if more slowly.
    const std::uint64_t freeSwap = numberAfter("/proc/meminfo", "SwapFree:").value_or(0) * kBytesPerKilobyte;
    std::optional<std::uint64_t> available = numberAfter("/proc/meminfo", "MemAvailable:");
    if (available)
        *available = *available * kBytesPerKilobyte + freeSwap;
    std::ostringstream groups;
    groups << std::ifstream("/proc/self/cgroup").rdbuf();
    if (const std::optional<std::uint64_t> left = pvMemoryLeftInControlGroups(groups.str(), "/sys/fs/cgroup", freeSwap))
        available = std::min(available.value_or(*left), *left);
    return available;
}

void PvLargeBufferDeleter::operator()(std::uint8_t* bytes) const
{
    std::free(bytes);
}

PvLargeBuffer pvAllocateLargeBuffer(std::size_t bytes)
{
    void* memory = nullptr;
    if (bytes >= kLargePageBytes) {
        const std::size_t pages = (bytes + kLargePageBytes - 1) / kLargePageBytes;
        memory = std::aligned_alloc(kLargePageBytes, pages * kLargePageBytes);
        // Only a hint: without large pages the buffer works as well, and faults more often.
        if (memory)
            madvise(memory, pages * kLargePageBytes, MADV_HUGEPAGE);
    } else {
        memory = std::malloc(bytes ? bytes : 1);
    }
    if (!memory)
        throw std::bad_alloc();
    return PvLargeBuffer(static_cast<std::uint8_t*>(memory));
}

void pvKeepFreedMemory()
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
    mallopt(M_MMAP_THRESHOLD, kLargestKeptBlock);
#endif
}
