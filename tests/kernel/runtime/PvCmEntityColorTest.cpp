#include "kernel/runtime/PvCmEntityColor.h"

#include "kernel/runtime/PvCmTransparency.h"
#include "kernel/runtime/PvLineWeight.h"
#include "tests/support/ExpectError.h"

using Color = PvCmEntityColor;

TEST(PvCmEntityColor, IndexesGiveTheCustomaryColours)
{
    const std::pair<int, std::uint32_t> cases[] = {{1, 0xFF0000},   {5, 0x0000FF},   {7, 0xFFFFFF},  {11, 0xFF7F7F},
                                                   {21, 0xFF9F7F},  {30, 0xFF7F00},  {94, 0x009900}, {140, 0x00BFFF},
                                                   {202, 0x9900CC}, {249, 0x4C262F}, {250, 0x333333}};
    for (const auto& [index, rgb] : cases) {
        EXPECT_EQ(Color::aciToRgb(index), rgb) << index;
        EXPECT_EQ(Color::fromRgb(rgb ^ 0x010101).colorIndex(), index);
    }
    EXPECT_EQ(pvBackgroundPalette(pvColorRef(0x7F, 0x7F, 0x7F))[Color::kAciForeground], pvColorRef(255, 255, 255));
    EXPECT_EQ(pvBackgroundPalette(pvColorRef(0, 0x80, 0))[Color::kAciForeground], pvColorRef(0, 0, 0));
    EXPECT_EQ(pvBackgroundPalette(0)[Color::kAciRed], pvColorRef(255, 0, 0));
}

TEST(PvCmEntityColor, NormalisesOrRefusesAWord)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0xC2010203, 0xC2010203}, {0xC0FFFFFF, 0xC0000000}, {0xC3FF0005, 0xC3000005}, {0xC3000100, 0xC0000000},
        {0xC3000000, 0xC1000000}, {0xC3000101, 0xC8000000}, {0xC5000000, 0xC3000007}, {0xC7000005, 0xC7000005}};
    for (const auto& [word, expected] : cases)
        EXPECT_EQ(Color::fromWord(word).color(), expected);
    for (const std::uint32_t word : {0x00000001u, 0xC6000000u, 0xC9000000u, 0xC3000102u})
        EXPECT_PV_ERROR(Color::fromWord(word), PvResult::InvalidInput);
    EXPECT_PV_ERROR(Color::fromIndex(-1), PvResult::InvalidInput);
}

TEST(PvCmTransparency, ClampsOpacity)
{
    EXPECT_EQ(PvCmTransparency::fromOpacity(-1).word(), 0x02000000u);
    EXPECT_EQ(PvCmTransparency::fromOpacity(0.5).word(), 0x0200007Fu);
    EXPECT_EQ(PvCmTransparency::fromOpacity(2).word(), 0x020000FFu);
}

TEST(PvLineWeight, MapsToTheIndexOfFiles)
{
    // What each of the 32 indexes reads as; 28 reads as ByLayer but ByLayer writes as 29.
    constexpr std::array<int, 32> readAs = {0,  5,   9,   13,  15,  18,  20,  25,  30, 35, 40, 50, 53, 60, 70, 80,
                                            90, 100, 106, 120, 140, 158, 200, 211, 0,  0,  0,  0,  -1, -1, -2, -3};
    for (int index = 0; index < std::ssize(readAs); ++index)
        EXPECT_EQ(static_cast<int>(pvLineWeightFromIndex(index)), readAs[index]) << index;
    EXPECT_EQ(pvLineWeightFromIndex(32), PvLineWeight::W000);
    EXPECT_EQ(pvLineWeightFromIndex(-1), PvLineWeight::W000);

    const std::pair<int, int> written[] = {{0, 0}, {25, 7}, {211, 23}, {-1, 29}, {-2, 30}, {-3, 31}, {7, -1}, {26, -1}};
    for (const auto& [weight, index] : written)
        EXPECT_EQ(pvLineWeightToIndex(static_cast<PvLineWeight>(weight)), index) << weight;
    EXPECT_EQ(pvLineWeightToIndex(pvLineWeightFromIndex(28)), 29);
    EXPECT_EQ(pvLineWeightToIndex(pvLineWeightFromIndex(26)), 0);

    EXPECT_EQ(pvLineWeightToFiledIndex(static_cast<PvLineWeight>(7)), 0);
    EXPECT_EQ(pvLineWeightToFiledIndex(PvLineWeight::ByBlock), 30);
    EXPECT_FALSE(pvIsValidLineWeight(static_cast<PvLineWeight>(26)));
    EXPECT_TRUE(pvIsValidLineWeight(PvLineWeight::ByDefault));
}

/// A weight that is none stands for the next standard one up, the thickest beyond them all; a negative one that is
/// not inherited from a block, a layer or the default, for the layer's.
TEST(PvLineWeight, AValueThatIsNoWeightStandsForTheNextStandardOneUp)
{
    const std::pair<int, int> takenAs[] = {{0, 0},   {7, 9},   {26, 30}, {211, 211}, {212, 211},   {20000, 211},
                                           {-1, -1}, {-2, -2}, {-3, -3}, {-4, -1},   {-32768, -1}, {32767, 211}};
    for (const auto& [value, weight] : takenAs)
        EXPECT_EQ(static_cast<int>(pvStandardLineWeight(static_cast<PvLineWeight>(value))), weight) << value;
}
