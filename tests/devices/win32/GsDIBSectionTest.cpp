#include "devices/win32/GsDIBSection.h"
#include "platform/PvPlatformMemory.h"
#include "tests/support/ExpectError.h"
#include "tests/support/NoRoomForThreads.h"

#include <gmock/gmock.h>

namespace {

TEST(GsDIBSection, PadsEachRowToFourBytes)
{
    const std::tuple<int, int, std::size_t> cases[] = {{800, 24, 2400}, {801, 24, 2404}, {1, 24, 4},
                                                       {3, 32, 12},     {9, 1, 4},       {5, 8, 8}};
    for (const auto& [width, depth, rowBytes] : cases) {
        GsDIBSection section;
        section.create(width, 2, depth);
        EXPECT_EQ(section.scanLineBytes(), rowBytes) << width << " at " << depth;
        EXPECT_EQ(section.bits().size(), 2 * rowBytes);
    }
}

TEST(GsDIBSection, KeepsItsPixelsWhenNothingChanges)
{
    GsDIBSection section;
    EXPECT_EQ(section.scanLineBytes(), 0U);
    section.create(10, 10, 24);
    section.scanLine(3)[0] = 7;
    section.create(10, 10, 24);
    EXPECT_EQ(section.scanLine(3)[0], 7);
    section.create(10, 11, 24);
    EXPECT_EQ(section.scanLine(3)[0], 0);
}

TEST(GsDIBSection, RefusesSizesAndDepthsThatAPictureCannotHave)
{
    GsDIBSection section;
    section.create(4, 4, 24);
    struct Shape {
        int width, height, depth;
    };
    for (const Shape& shape : {Shape{0, 4, 24}, {4, -1, 24}, {4, 4, 12}, {4, 4, 0}})
        EXPECT_PV_ERROR(section.create(shape.width, shape.height, shape.depth), PvResult::InvalidInput);
    EXPECT_EQ(section.widthInPixels(), 4U);
}

/// Rows that the system has no memory left for are refused before they are taken: the system would lend them and end
/// the process as they are written. The bound on the address space stops the test from taking them all the same.
TEST(GsDIBSection, RefusesRowsThatTheSystemHasNoMemoryLeftFor)
{
    if (!AddressSpaceBound::kPossible)
        GTEST_SKIP() << "the sanitizers need the address space that the bound denies";
    const std::optional<std::uint64_t> available = pvAvailableMemory();
    if (!available)
        GTEST_SKIP() << "the system does not say how much memory it has left";
    constexpr std::int32_t kWidth = 1 << 20;
    constexpr std::uint64_t kRowBytes = std::uint64_t{kWidth} * 3;
    const auto height = static_cast<std::int32_t>(std::min<std::uint64_t>(*available / kRowBytes, INT32_MAX));
    GsDIBSection section;
    const AddressSpaceBound bound(std::size_t{64} << 20);
    try {
        section.create(kWidth, height, 24);
        FAIL() << "took " << height << " rows";
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::OutOfMemory);
        EXPECT_THAT(
            error.message().toUtf8(),
            testing::MatchesRegex("The picture needs .* GB of memory, and no more than .* GB can be spared for it"));
    }
    EXPECT_FALSE(section.isCreated());
}

TEST(GsDIBSection, CopiesOnlyTheRowsThatItHas)
{
    GsDIBSection section;
    section.create(2, 3, 24);
    std::vector<std::uint8_t> buffer(2 * section.scanLineBytes());
    section.copyScanLines(buffer, 1, 2);
    EXPECT_PV_ERROR(section.copyScanLines(buffer, 2, 2), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(section.copyScanLines(buffer, 0, 3), PvResult::InvalidIndex);
}

TEST(GsDIBSection, StoresItsColourTableBlueFirst)
{
    GsDIBSection section;
    section.setColorTable(std::array{pvColorRef(10, 20, 30), pvColorRef(1, 2, 3)});
    EXPECT_EQ(section.paletteSize(), 2U);
    EXPECT_EQ(std::vector(section.paletteData().begin(), section.paletteData().begin() + 4),
              (std::vector<std::uint8_t>{30, 20, 10, 0}));
}

/// Rows of blue, green, red and alpha bytes land at the section's depth, whole or a strip at a time: at 32 bits as
/// they are, at 24 without alpha, at 16 five bits a colour (0x7C00 red, 0x03E0 green, 0x001F blue).
TEST(GsDIBSection, TakesRowsOfBgraWholeOrAStripAtATime)
{
    constexpr int kWidth = 3;
    constexpr int kHeight = 4;
    std::vector<std::uint8_t> bgra;
    for (int i = 0; i < kWidth * kHeight; ++i)
        bgra.insert(bgra.end(), {std::uint8_t(8 * i), std::uint8_t(8 * i + 1), std::uint8_t(255 - 8 * i), 0xFF});
    const std::span<const std::uint8_t> all(bgra);
    const std::size_t bgraRow = kWidth * 4;
    const struct {
        int depth;
        std::vector<std::uint8_t> lastPixel; // (2, 3): blue 88, green 89, red 167.
    } kCases[] = {
        {32, {88, 89, 167, 0xFF}},
        {24, {88, 89, 167}},
        {16, {0x6B, 0x51}}, // 0x516B: red 20 << 10 | green 11 << 5 | blue 11
    };
    for (const auto& [depth, lastPixel] : kCases) {
        SCOPED_TRACE(depth);
        GsDIBSection whole;
        whole.create(kWidth, kHeight, depth);
        whole.setPixelsFromBgra(all);
        const std::span<const std::uint8_t> top = whole.scanLine(kHeight - 1).subspan(2 * lastPixel.size());
        EXPECT_TRUE(std::equal(lastPixel.begin(), lastPixel.end(), top.begin()));

        GsDIBSection strips;
        strips.create(kWidth, kHeight, depth);
        std::fill(strips.bits().begin(), strips.bits().end(), 0xEE);
        strips.setPixelsFromBgra(all.subspan(3 * bgraRow), 3);
        strips.setPixelsFromBgra(all.first(3 * bgraRow), 0);
        EXPECT_TRUE(std::ranges::equal(strips.bits(), whole.bits()));

        EXPECT_PV_ERROR(strips.setPixelsFromBgra(all.subspan(2 * bgraRow), 3), PvResult::InvalidInput);
        EXPECT_PV_ERROR(strips.setPixelsFromBgra(all.first(bgraRow + 4), 0), PvResult::InvalidInput);
    }
}

TEST(GsDIBSection, TurnsItsRowsOver)
{
    for (const int height : {1, 4, 5}) {
        SCOPED_TRACE(height);
        GsDIBSection section;
        section.create(1, height, 24);
        for (int row = 0; row < height; ++row)
            section.scanLine(static_cast<std::uint32_t>(row))[0] = static_cast<std::uint8_t>(row);
        section.reverseRows();
        for (int row = 0; row < height; ++row)
            EXPECT_EQ(section.scanLine(static_cast<std::uint32_t>(row))[0], height - 1 - row);
    }
}

} // namespace
