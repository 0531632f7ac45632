#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/materials/PvGiMaterialTextureEntry.h"
#include "kernel/gi/materials/PvGiMaterialTextureManager.h"
#include "kernel/gi/materials/PvGiNoiseGenerator.h"
#include "kernel/gi/materials/PvGiProceduralGenerator.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>

namespace {

const PvRxClass& defaultData()
{
    return *PvGiDefaultMaterialTextureData::classDescriptor();
}

std::vector<std::uint32_t> texelsOf(const PvGiMaterialTextureEntry& entry)
{
    PvArray<std::uint32_t> texels;
    std::uint32_t width = 0, height = 0;
    entry.textureData()->textureData(texels, width, height);
    return {texels.begin(), texels.end()};
}

using Row = std::array<std::uint8_t, 8>;

TEST(PvGiMaterialTextureEntry, StippleLevelsFillEightByEightTexelsOneByOne)
{
    const std::pair<int, Row> telling[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {2, {0x01, 0, 0, 0, 0, 0, 0, 0}},
        {3, {0x01, 0, 0, 0, 0x10, 0, 0, 0}},
        {25, {0x55, 0, 0x55, 0, 0x55, 0, 0x55, 0}},
        {50, {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa}},
        {53, {0x57, 0xaa, 0x55, 0xaa, 0x75, 0xaa, 0x55, 0xaa}},
        {75, {0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa, 0xff, 0xaa}},
        {98, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}},
        {99, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
    };
    for (const auto& [level, row] : telling)
        EXPECT_EQ(PvGiMaterialTextureEntry::stippleRow(level), row) << level;

    const auto bits = [](const Row& row) {
        int count = 0;
        for (const std::uint8_t byte : row)
            count += std::popcount(byte);
        return count;
    };
    for (int level = 1; level < PvGiMaterialTextureEntry::kStippleLevels; ++level) {
        const Row before = PvGiMaterialTextureEntry::stippleRow(level - 1);
        const Row now = PvGiMaterialTextureEntry::stippleRow(level);
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(before[i] & ~now[i], 0) << "level " << level << " keeps the bits of the one before";
        EXPECT_LE(bits(now) - bits(before), 1) << level;
    }

    const std::pair<double, int> opacities[] = {{1.0, 99}, {0.0, 3}, {0.5, 53}, {-0.05, 0}, {-1.0, 0}, {2.0, 99}};
    for (const auto& [opacity, level] : opacities)
        EXPECT_EQ(PvGiMaterialTextureEntry::stippleLevel(opacity), level) << opacity;

    PvGiMaterialTextureEntry entry;
    ASSERT_TRUE(entry.loadOpacityStipple({}, defaultData(), 1.0));
    EXPECT_THAT(texelsOf(entry), testing::AllOf(testing::SizeIs(64), testing::Each(0xFFFFFFFFu)));
}

TEST(PvGiMaterialTextureEntry, AMapLoadsFromItsTextureBeforeItsFileName)
{
    PvGiMaterialMap map{.source = PvGiMaterialMap::Source::File, .fileName = u"missing.png"};
    map.texture = pvCreate<PvGiWoodTexture>();
    PvGiMaterialTextureEntry entry;
    entry.setProceduralSize(16, 8);
    EXPECT_TRUE(entry.loadMaterialMap({}, defaultData(), nullptr, map));
    EXPECT_EQ(texelsOf(entry).size(), 16u * 8u);

    map.texture.reset();
    map.source = PvGiMaterialMap::Source::Procedural;
    EXPECT_FALSE(entry.loadMaterialMap({}, defaultData(), nullptr, map));
    map.source = static_cast<PvGiMaterialMap::Source>(0);
    EXPECT_FALSE(entry.loadMaterialMap({}, defaultData(), nullptr, map));

    EXPECT_FALSE(entry.loadTexture({}, defaultData(), nullptr, PvGiGenericTexture()))
        << "no extension paints a generic texture";
    EXPECT_FALSE(entry.isValid());
}

TEST(PvGiMaterialTextureEntry, WoodOfColoursThatAreNotItsOwnRunsFromBlackToWhite)
{
    PvGiWoodTexture wood;
    wood.setColor1({.color = PvCmEntityColor::byLayer()});
    wood.setColor2({.color = PvCmEntityColor::byLayer()});
    wood.setParameter1(1);
    wood.setParameter2(1);
    PvGiMaterialTextureEntry entry;
    entry.setProceduralSize(64, 64);
    ASSERT_TRUE(entry.loadTexture({}, defaultData(), nullptr, wood)) << "a ring count of 0 divides by nothing";
    std::set<std::uint32_t> greys;
    for (const std::uint32_t texel : texelsOf(entry)) {
        EXPECT_EQ(texel & 0xFF, texel >> 8 & 0xFF);
        EXPECT_EQ(texel & 0xFF, texel >> 16 & 0xFF);
        greys.insert(texel & 0xFF);
    }
    EXPECT_GT(greys.size(), 2u) << "the noise bends the rings";

    entry.setProceduralSize(0, 64);
    EXPECT_FALSE(entry.loadTexture({}, defaultData(), nullptr, wood));
    entry.setProceduralSize(1 << 16, 1 << 16);
    EXPECT_FALSE(entry.loadTexture({}, defaultData(), nullptr, wood)) << "too many texels to hold";
}

TEST(PvGiProceduralGenerator, PaintsWithAGivenRampAndARampOfOneColourEverywhere)
{
    PvArray<std::uint32_t> texels(32 * 4);
    const PvGiTextureImage image{texels, 32, 4};
    PvGiProceduralGenerator generator;
    generator.setColorRamp({.colors = {0x112233, 0x445566}});
    generator.generateWood(0, 0xFFFFFF, 1, 1, 2, image, 1);
    EXPECT_THAT(texels, testing::Each(testing::AnyOf(0x112233u, 0x445566u)));

    PvArray<std::uint32_t> column(5);
    PvGiProceduralGenerator narrow;
    narrow.generateWood(0x102030, 0xFFFFFF, 1, 1, 2, {column, 1, 5}, 1);
    EXPECT_THAT(column, testing::Each(0xFFFFFFu)) << "the second gradient writes the only entry last";
}

TEST(PvGiColorRamp, AGradientRunsEachByteAlongItsCurve)
{
    using Curve = PvGiColorRamp::Curve;
    // Halfway from 0 to 255 in the low byte and from 255 to 0 in the next.
    // The exponential curves start, or end, 1/256 of the way along.
    const struct {
        Curve curve;
        PvArray<std::uint32_t> colors;
    } cases[] = {
        {Curve::Linear, {0xFF00, 0x7F7F, 0x00FF}},             // 127.5 both ways
        {Curve::Exponential, {0xFE00, 0xEF0F, 0x00FF}},        // 255 * 2^4 / 256 = 15.9 of the way
        {Curve::ReverseExponential, {0xFF00, 0x0FEF, 0x00FE}}, // 15.9 short of the end
        {Curve::Cosine, {0xFF00, 0x7F7F, 0x00FF}},
    };
    for (const auto& test : cases) {
        PvGiColorRamp ramp{.colors = PvArray<std::uint32_t>(3)};
        ramp.gradient(0xFF00, 0x00FF, 0, 2, test.curve);
        EXPECT_EQ(ramp.colors, test.colors) << static_cast<int>(test.curve);
    }

    PvGiColorRamp quarter{.colors = PvArray<std::uint32_t>(5)};
    quarter.gradient(0, 0xFF, 0, 4, Curve::Cosine);
    EXPECT_EQ(quarter.colors[1], 37u) << "255 * (1 - cos 45 degrees) / 2";
}

TEST(PvGiProceduralGenerator, MarbleWithoutVeinsRepeatsEveryTurnOfTheSine)
{
    PvArray<std::uint32_t> texels(256);
    PvGiProceduralGenerator generator;
    generator.generateMarble(0x000000, 0xFFFFFF, 0, 1, {texels, 256, 1}, 4 * kPvPi);
    for (std::size_t column = 0; column < 128; ++column)
        EXPECT_EQ(texels[column], texels[column + 128]) << column;
    EXPECT_NE(texels[0], texels[32]) << "a quarter turn on";
}

TEST(PvGiNoiseGenerator, IsTheSameForOneSeedAndNothingAtTheLatticePoints)
{
    const PvSmartPtr<PvGiNoiseGenerator> first = PvGiNoiseGenerator::createObject(PvGiNoiseGenerator::kTextureSeed);
    const PvSmartPtr<PvGiNoiseGenerator> second = PvGiNoiseGenerator::createObject(PvGiNoiseGenerator::kTextureSeed);
    const PvGePoint3d points[] = {{0.3, 0.7, 0.1}, {-5.25, 2.5, 9.75}, {100.1, -0.4, 3.3}};
    for (const PvGePoint3d& point : points) {
        EXPECT_EQ(first->noise3(point), second->noise3(point));
        EXPECT_EQ(first->noise2({point.x, point.y}), second->noise2({point.x, point.y}));
        EXPECT_EQ(first->turbulence(point, 1), std::abs(first->noise3(point)));
        EXPECT_EQ(first->turbulence(point, 0.5), 0.0);
    }
    EXPECT_NE(first->noise3(points[0]), 0.0);
    EXPECT_EQ(first->noise3({3, -2, 7}), 0.0);
    EXPECT_EQ(first->noise1(4), 0.0);
    EXPECT_EQ(first->noise(points[0], 0), 0.0);
    EXPECT_TRUE(std::isfinite(first->fbm(points[1], 0.5, 2, 12.5))) << "octaves beyond the weights stop there";
}

/// Makes the data of every texture that it is asked for, and counts.
struct CountingLoader final : PvGiMaterialTextureLoaderExt {
    mutable int asked = 0;
    bool acceptsTexture(const PvGiMaterialTexture&) const override { return ++asked > 0; }
    PvSmartPtr<PvGiMaterialTextureData> loadTextureData(const PvGiTextureDeviceRecord&, const PvRxClass&, PvGiContext*,
                                                        PvGiMaterialTextureEntry&, const PvGiMaterialTexture&) override
    {
        return pvCreate<PvGiDefaultMaterialTextureData>();
    }
};

TEST(PvGiMaterialTextureManager, KeepsWhatItsModeAdmits)
{
    using Mode = PvGiMaterialTextureManager::LookupMode;
    const auto data = pvCreate<PvGiDefaultMaterialTextureData>();
    PvGiMaterialTextureManager manager;
    manager.addByTexture(PvGiWoodTexture(), data);
    EXPECT_FALSE(manager.contains(*data)) << "only image files in the first mode";

    PvGiMaterialMap map{.source = PvGiMaterialMap::Source::File, .fileName = u"oak.png"};
    map.texture = pvCreate<PvGiImageFileTexture>();
    static_cast<PvGiImageFileTexture&>(*map.texture).setSourceFileName(u"oak.png");
    manager.setLookupMode(Mode::AllTextures);
    manager.addByMap(map, data);
    EXPECT_EQ(manager.findByFileName(u"oak.png"), data);
    EXPECT_EQ(manager.findByFileName(u"OAK.png"), nullptr) << "letter case makes another key";

    const auto newer = pvCreate<PvGiDefaultMaterialTextureData>();
    manager.addByFileName(u"oak.png", newer);
    EXPECT_EQ(manager.findByMap(map), newer) << "replaced in place";
    manager.remove(*newer);
    EXPECT_EQ(manager.findByMap(map), nullptr);

    const auto loader = pvCreate<CountingLoader>();
    manager.setTextureLoader(loader);
    manager.setLookupMode(Mode::None);
    PvGiMaterialTextureEntry entry;
    EXPECT_NE(manager.loadByMap({}, defaultData(), nullptr, entry, map), nullptr);
    EXPECT_NE(manager.loadByMap({}, defaultData(), nullptr, entry, map), nullptr);
    EXPECT_EQ(loader->asked, 2) << "nothing is kept in the last mode";
}

TEST(PvGiMaterialTextureManager, EntriesOfOneTextureShareItsTexels)
{
    PvGiMaterialTextureManager manager;
    manager.setLookupMode(PvGiMaterialTextureManager::LookupMode::AllTextures);
    PvGiMarbleTexture marble;
    marble.setParameter1(1);
    PvGiMaterialTextureEntry first, second;
    first.setProceduralSize(8, 8);
    ASSERT_TRUE(first.loadTexture({}, defaultData(), nullptr, marble, &manager));
    marble.setParameter2(3);
    ASSERT_TRUE(second.loadTexture({}, defaultData(), nullptr, marble, &manager));
    EXPECT_NE(first.textureData(), second.textureData()) << "the key is the marble as it was";
    PvGiMaterialTextureEntry third;
    ASSERT_TRUE(third.loadTexture({}, defaultData(), nullptr, marble, &manager));
    EXPECT_EQ(third.textureData(), second.textureData());

    const PvGiDefaultMaterialTextureData empty;
    PvArray<std::uint32_t> texels{1, 2};
    std::uint32_t width = 9, height = 9;
    empty.textureData(texels, width, height);
    EXPECT_TRUE(texels.empty());
    EXPECT_EQ(height, 0u);
}

} // namespace
