#include "kernel/db/io/dwg/containers/PvDwgStreamPadding.h"

#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/io/dwg/containers/PagedDrawings.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(PvDwgStreamPadding, FillsUpToTheNextMultipleOfTheAlignment)
{
    std::array<std::uint8_t, 0x6C> fill;
    std::iota(fill.begin(), fill.end(), std::uint8_t{1});
    const struct {
        std::uint64_t position;
        std::uint64_t alignment;
        std::size_t written;
    } kCases[] = {{0, 0x20, 0}, {0x40, 0x20, 0}, {0x41, 0x20, 31}, {0x5F, 0x20, 1}, {7, 8, 1}, {1, 0x6D, 0x6C}};
    for (const auto& [position, alignment, written] : kCases) {
        SCOPED_TRACE(position);
        PvMemoryStream stream;
        stream.putBytes(std::vector<std::uint8_t>(position, 0xEE));
        EXPECT_EQ(pvPadStreamToAlignment(stream, alignment, fill), position + written);
        ASSERT_EQ(stream.length(), position + written);
        stream.seek(static_cast<std::int64_t>(position));
        EXPECT_TRUE(stream.readBytes(written) == PvBinaryData(std::span(fill).first(written)));
    }
}

TEST(PvDwgStreamPadding, RefusesWhatCannotReachTheBoundary)
{
    const std::array<std::uint8_t, 4> fill{};
    for (const std::uint64_t alignment : {0, 8}) {
        PvMemoryStream stream;
        stream.putByte(0);
        EXPECT_EQ(failureOf([&] { pvPadStreamToAlignment(stream, alignment, fill); }), PvResult::InvalidInput);
        EXPECT_EQ(stream.length(), 1u);
    }
}
