#include "kernel/runtime/PvObjectPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

/// Blocks of one size, each filled with its own byte.
std::vector<void*> takeFilled(std::size_t bytes, std::size_t count)
{
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back(PvObjectPool::allocate(bytes));
        std::memset(blocks.back(), static_cast<int>(i & 0xFF), bytes);
    }
    return blocks;
}

void giveBack(const std::vector<void*>& blocks, std::size_t bytes)
{
    for (void* block : blocks)
        PvObjectPool::deallocate(block, bytes);
}

TEST(PvObjectPool, BlocksOfEverySizeAreAlignedAndApartAndKeepTheirBytes)
{
    constexpr std::size_t kEach = 300;
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{24}, std::size_t{33}, std::size_t{344},
                                    PvObjectPool::kLargestBlock, PvObjectPool::kLargestBlock + 1}) {
        const std::vector<void*> blocks = takeFilled(bytes, kEach);
        std::vector<std::uintptr_t> starts;
        for (void* block : blocks) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << bytes;
            starts.push_back(reinterpret_cast<std::uintptr_t>(block));
        }
        std::sort(starts.begin(), starts.end());
        for (std::size_t i = 1; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - starts[i - 1], bytes) << "blocks of " << bytes << " bytes overlap";
        for (std::size_t i = 0; i < kEach; ++i) {
            const auto* first = static_cast<const std::uint8_t*>(blocks[i]);
            EXPECT_TRUE(std::all_of(first, first + bytes, [&](std::uint8_t b) { return b == (i & 0xFF); })) << bytes;
        }
        giveBack(blocks, bytes);
    }
}

TEST(PvObjectPool, WhatAThreadGivesBackServesTheNextWithoutNewMemory)
{
    if (!PvObjectPool::kKeepsBlocks)
        GTEST_SKIP() << "the address sanitizer's allocator serves every block";
    // A size that nothing else here takes, so that only these threads trade its blocks.
    constexpr std::size_t kBytes = PvObjectPool::kLargestBlock - 8;
    constexpr std::size_t kCount = 1000;
    std::vector<void*> first;
    std::thread([&] {
        first = takeFilled(kBytes, kCount);
        giveBack(first, kBytes);
    }).join();

    // Freed on one thread, ended there: another finds the same blocks, and none of its own.
    std::vector<void*> second;
    std::thread([&] { second = takeFilled(kBytes, kCount); }).join();
    EXPECT_EQ(std::set<void*>(first.begin(), first.end()), std::set<void*>(second.begin(), second.end()));

    // Given back on a thread other than the one that took them, and taken again there.
    std::thread([&] { giveBack(second, kBytes); }).join();
    std::vector<void*> third;
    std::thread([&] {
        third = takeFilled(kBytes, kCount);
        giveBack(third, kBytes);
    }).join();
    EXPECT_EQ(std::set<void*>(first.begin(), first.end()), std::set<void*>(third.begin(), third.end()));
}

} // namespace
