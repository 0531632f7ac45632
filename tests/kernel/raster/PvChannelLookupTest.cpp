#include "kernel/raster/PvChannelLookup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// Tables that tell the channels apart: each maps a byte to a value of its own and no two agree.
std::array<PvChannelTable, 3> distinctTables()
{
    std::array<PvChannelTable, 3> tables{};
    for (std::size_t value = 0; value < 256; ++value) {
        tables[0][value] = static_cast<std::uint8_t>(255 - value);
        tables[1][value] = static_cast<std::uint8_t>(value ^ 0x5A);
        tables[2][value] = static_cast<std::uint8_t>(value * 7 + 3);
    }
    return tables;
}

/// Runs of every length around the 64-byte blocks that a processor may look up at once, so that each channel lands
/// on every lane of a block and the bytes after the last whole block go their own way.
TEST(ChannelLookup, MapsEachByteThroughItsChannelsTableAndKeepsTheFourth)
{
    const auto tables = distinctTables();
    for (const std::size_t pixelBytes : {3U, 4U}) {
        for (const std::size_t pixels : {0U, 1U, 21U, 64U, 65U, 150U, 1000U}) {
            std::vector<std::uint8_t> in(pixels * pixelBytes);
            for (std::size_t at = 0; at < in.size(); ++at)
                in[at] = static_cast<std::uint8_t>(at * 37 + at / 256);
            std::vector<std::uint8_t> out(in.size());
            pvLookUpChannels(in, out, tables, pixelBytes);
            for (std::size_t at = 0; at < in.size(); ++at) {
                const std::size_t channel = at % pixelBytes;
                const std::uint8_t expected = channel == 3 ? in[at] : tables[channel][in[at]];
                ASSERT_EQ(out[at], expected) << pixelBytes << " bytes a pixel, " << pixels << " pixels, byte " << at;
            }
        }
    }
}

} // namespace
