#include "devices/win32/GsDIBSection.h"
#include "tests/support/ExpectError.h"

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

} // namespace
