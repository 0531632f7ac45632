#include "kernel/runtime/DwgVersion.h"

#include <gtest/gtest.h>

namespace {

/// The numbers are those that files store; a text names a version only exactly as the format writes it.
TEST(DwgVersionName, NamesAVersionOnlyExactly)
{
    const std::pair<std::string_view, std::optional<int>> cases[] = {
        {"AC1.2", 0},   {"AC1.40", 0},  {"AC1.50", 0},  {"AC2.10", 5},   {"AC2.21", 6},  {"AC2.22", 7},
        {"AC1001", 8},  {"AC1004", 11}, {"AC1009", 16}, {"AC1012", 19},  {"AC1014", 21}, {"AC1500", 22},
        {"AC1015", 23}, {"AC1018", 25}, {"AC402b", 25}, {"AC701a", 26},  {"AC1021", 27}, {"AC1024", 29},
        {"AC1027", 31}, {"ac1018", {}}, {"AC402B", {}}, {"AC1018 ", {}}, {"AC103", {}},  {"", {}},
    };
    for (const auto& [name, number] : cases) {
        const std::optional<DwgVersion> version = pvDwgVersionFromName(name);
        EXPECT_EQ(version ? std::optional<int>(static_cast<int>(*version)) : std::nullopt, number) << name;
    }
}

} // namespace
