/// Counts the threads that regenerate a view together, as the runtime's thread counter hears of them.
#pragma once

#include "kernel/runtime/threads/PvThreadsCounter.h"

#include <algorithm>

/// The largest group of regeneration threads that started while it lived.
class RegenerationThreadsSeen final : public ThreadsCounterReactor
{
public:
    RegenerationThreadsSeen() { pvThreadsCounter().addReactor(this); }
    ~RegenerationThreadsSeen() override { pvThreadsCounter().removeReactor(this); }
    RegenerationThreadsSeen(const RegenerationThreadsSeen&) = delete;
    RegenerationThreadsSeen& operator=(const RegenerationThreadsSeen&) = delete;

    void increase(std::span<const PvThreadId> threads, PvThreadAttributes attributes) override
    {
        if (attributes == PvThreadsCounter::kRegeneration)
            largestGroup = std::max(largestGroup, threads.size());
    }
    void decrease(std::span<const PvThreadId>, PvThreadAttributes) override {}

    std::size_t largestGroup = 0;
};
