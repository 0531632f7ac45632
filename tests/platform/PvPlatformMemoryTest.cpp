#include "platform/PvPlatformMemory.h"

#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

/// Writes a group of the second version: its limit ("max" for none), what it uses and its inactive file pages.
void writeUnifiedGroup(const TemporaryFolder& root, const std::string& path, const std::string& limit,
                       std::uint64_t usage, std::uint64_t inactiveFile)
{
    root.write(path + "/memory.max", limit + "\n");
    root.write(path + "/memory.current", std::to_string(usage) + "\n");
    root.write(path + "/memory.stat",
               "anon 1\nfile 2\nactive_file 3\ninactive_file " + std::to_string(inactiveFile) + "\nslab 4\n");
}

/// Writes a group of the first version's memory hierarchy, where "no limit" is a number near 2^63.
void writeMemoryGroup(const TemporaryFolder& root, const std::string& path, std::uint64_t limit, std::uint64_t usage,
                      std::uint64_t inactiveFile)
{
    root.write("memory/" + path + "/memory.limit_in_bytes", std::to_string(limit) + "\n");
    root.write("memory/" + path + "/memory.usage_in_bytes", std::to_string(usage) + "\n");
    root.write("memory/" + path + "/memory.stat",
               "cache 1\ninactive_file 999999999\ntotal_inactive_file " + std::to_string(inactiveFile) + "\n");
}

constexpr std::uint64_t kNoLimitOfTheFirstVersion = 9223372036854771712ULL;

/// What a group's limit leaves is its limit less what it uses but for its inactive file pages; the limit of a group
/// that holds the process's own bounds it as well, with what all the groups within it use.
TEST(ControlGroupMemory, IsTheLeastThatTheLimitsOfTheProcesssGroupsLeave)
{
    {
        const TemporaryFolder root;
        writeUnifiedGroup(root, "job", std::to_string(800 * kMiB), 500 * kMiB, 100 * kMiB);
        writeUnifiedGroup(root, "job/step", "max", 300 * kMiB, 0);
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/job/step\n", root.path()), 400 * kMiB)
            << "a limit on the group that holds the process's";
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/job\n", root.path()), 400 * kMiB) << "its own group's";
    }
    {
        const TemporaryFolder root;
        writeUnifiedGroup(root, "a", std::to_string(800 * kMiB), 500 * kMiB, 0);
        writeUnifiedGroup(root, "a/b", std::to_string(200 * kMiB), 150 * kMiB, 0);
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/a/b\n", root.path()), 50 * kMiB) << "the nearer limit is less";
    }
    {
        const TemporaryFolder root;
        writeUnifiedGroup(root, "full", std::to_string(100 * kMiB), 120 * kMiB, 10 * kMiB);
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/full\n", root.path()), 0U) << "a group over its limit";
        writeUnifiedGroup(root, "free", "max", 100 * kMiB, 0);
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/free\n", root.path()), std::nullopt) << "no limit anywhere";
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/gone\n", root.path()), std::nullopt) << "a group without files";
        EXPECT_EQ(pvMemoryLeftInControlGroups("", root.path()), std::nullopt) << "no groups";
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/../../outside\n", root.path()), std::nullopt)
            << "a group outside the namespace's";
    }
    {
        const TemporaryFolder root;
        writeMemoryGroup(root, "", kNoLimitOfTheFirstVersion, 900 * kMiB, 0);
        writeMemoryGroup(root, "batch", 1000 * kMiB, 700 * kMiB, 200 * kMiB);
        writeMemoryGroup(root, "batch/run", kNoLimitOfTheFirstVersion, 600 * kMiB, 100 * kMiB);
        const std::string groups = "5:cpuset:/\n4:memory:/batch/run\n2:cpu,cpuacct:/batch\n0::/\n";
        EXPECT_EQ(pvMemoryLeftInControlGroups(groups, root.path()), 500 * kMiB)
            << "the first version's hierarchy, by its total inactive file pages";
    }
}

/// A group at its limit pages out to the system's free swap, as far as the group's own limit of swap lets it: the
/// second version bounds the swap alone, the first memory and swap together; a group without such a limit takes all the
/// free swap there is.
TEST(ControlGroupMemory, CountsTheSwapThatTheGroupsMayPageOutTo)
{
    constexpr std::uint64_t kFreeSwap = 1000 * kMiB;
    {
        const TemporaryFolder root;
        writeUnifiedGroup(root, "job", std::to_string(800 * kMiB), 500 * kMiB, 0);
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/job\n", root.path(), kFreeSwap), 1300 * kMiB) << "no count of swap";
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/job\n", root.path()), 300 * kMiB) << "no swap";
        root.write("job/memory.swap.max", "max\n");
        root.write("job/memory.swap.current", std::to_string(50 * kMiB) + "\n");
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/job\n", root.path(), kFreeSwap), 1300 * kMiB) << "no limit of swap";
        root.write("job/memory.swap.max", std::to_string(200 * kMiB) + "\n");
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/job\n", root.path(), kFreeSwap), 450 * kMiB)
            << "a limit of swap, some of it used";
        root.write("job/memory.swap.max", "0\n");
        EXPECT_EQ(pvMemoryLeftInControlGroups("0::/job\n", root.path(), kFreeSwap), 300 * kMiB) << "no swap allowed";
    }
    {
        const TemporaryFolder root;
        writeMemoryGroup(root, "batch", 1000 * kMiB, 700 * kMiB, 200 * kMiB);
        const std::string groups = "4:memory:/batch\n";
        EXPECT_EQ(pvMemoryLeftInControlGroups(groups, root.path(), kFreeSwap), 1500 * kMiB) << "no count of swap";
        root.write("memory/batch/memory.memsw.limit_in_bytes", std::to_string(1500 * kMiB) + "\n");
        root.write("memory/batch/memory.memsw.usage_in_bytes", std::to_string(900 * kMiB) + "\n");
        EXPECT_EQ(pvMemoryLeftInControlGroups(groups, root.path(), kFreeSwap), 800 * kMiB)
            << "a limit of memory and swap together";
        EXPECT_EQ(pvMemoryLeftInControlGroups(groups, root.path(), 100 * kMiB), 600 * kMiB) << "little free swap";
    }
}

} // namespace
