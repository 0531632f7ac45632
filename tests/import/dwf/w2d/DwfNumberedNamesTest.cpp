#include "import/dwf/w2d/DwfNumberedNames.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

/// Each number that a series gives is the smallest free one from where it starts, as a plain count up finds it,
/// whatever runs it met before; and it looks up no number twice.
TEST(DwfNumberedNames, GivesTheSmallestFreeNumberFromItsStartLookingEachNumberUpOnce)
{
    std::set<std::int64_t> taken = {1, 2, 3, 5, 10, 11, 12, 40};
    std::map<std::int64_t, int> lookups;
    const auto isTaken = [&](std::int64_t number) {
        ++lookups[number];
        return taken.contains(number);
    };
    const auto smallestFree = [&](std::int64_t start) {
        while (taken.contains(start))
            ++start;
        return start;
    };
    DwfNumberedNames series;
    for (const std::int64_t start : {1, 1, 1, 10, 4, 1, 0, 11, 39, 13, 1, 38, -3, 1}) {
        const std::int64_t expected = smallestFree(start);
        EXPECT_EQ(series.take(start, isTaken), expected) << "from " << start;
        taken.insert(expected);
    }
    for (const auto& [number, count] : lookups)
        EXPECT_EQ(count, 1) << number;
}

} // namespace
