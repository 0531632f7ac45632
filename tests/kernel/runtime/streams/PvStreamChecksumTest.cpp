#include "kernel/runtime/streams/PvStreamChecksum.h"

#include <vector>

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(PvStreamChecksum, ContinuesTheSumFromTheStartGiven)
{
    EXPECT_EQ(pvStreamChecksum32(1, bytesOf("abc")), 589u << 16 | 295u);
    EXPECT_EQ(pvStreamChecksum32(0, bytesOf("abc")), 586u << 16 | 294u);
    EXPECT_EQ(pvStreamChecksum32(0x12345678, {}), 0x12345678u);
    EXPECT_EQ(pvStreamChecksum32(pvStreamChecksum32(1, bytesOf("ab")), bytesOf("c")),
              pvStreamChecksum32(1, bytesOf("abc")));
}

TEST(PvStreamChecksum, ReducesLongRunsWithoutOverflow)
{
    // The sums of the RFC, reduced after every byte, as a reference for runs far beyond one block.
    const auto reference = [](std::uint32_t start, std::span<const std::uint8_t> bytes) {
        std::uint32_t low = start & 0xFFFF;
        std::uint32_t high = start >> 16;
        for (const std::uint8_t byte : bytes) {
            low = (low + byte) % 65521;
            high = (high + low) % 65521;
        }
        return high << 16 | low;
    };
    for (const std::size_t size : {5551u, 5552u, 5553u, 3 * 5552u + 1}) {
        const std::vector<std::uint8_t> bytes(size, 0xFF);
        EXPECT_EQ(pvStreamChecksum32(1, bytes), reference(1, bytes)) << size;
        EXPECT_EQ(pvStreamChecksum32(0xFFF0FFF0, bytes), reference(0xFFF0FFF0, bytes)) << size;
    }
}
