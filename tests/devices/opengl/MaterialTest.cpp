#include "devices/opengl/PvGiOpenGLMaterialTextureData.h"
#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLMaterial.h"
#include "kernel/gi/materials/PvGiMaterialTexture.h"
#include "kernel/gi/materials/PvGiMaterialTextureEntry.h"
#include "kernel/gs/model/PvGsModel.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <bit>
#include <set>

namespace {

using Follows = PvOpenGLColorMaterial;
using Method = PvGiMaterialColor::Method;

PvGiMaterialColor own(PvCmEntityColor color, double factor = 1.0)
{
    return {.method = Method::Override, .factor = factor, .color = color};
}

/// Which colour follows the current one, and which are sent, for each choice of the colours that a material gives
/// itself: one parameter only can follow the current colour.
TEST(OpenGLMaterialRecord, OneColourFollowsTheObjectsAndTheOthersAreTheMaterialsOwn)
{
    struct Case {
        bool ambient, diffuse, specular;
        Follows follows;
        bool ambientSet, diffuseSet, specularSet;
    };
    const Case cases[] = {
        {false, false, false, Follows::AmbientAndDiffuse, false, false, true},
        {false, false, true, Follows::AmbientAndDiffuse, false, false, true},
        {true, false, false, Follows::Diffuse, true, false, true},
        {true, false, true, Follows::Diffuse, true, false, true},
        {false, true, false, Follows::Specular, true, true, false},
        {true, true, false, Follows::Specular, true, true, false},
        {false, true, true, Follows::Ambient, false, true, true},
        {true, true, true, Follows::None, true, true, true},
    };
    for (const Case& c : cases) {
        PvGiMaterialTraitsData material;
        const PvGiMaterialColor inherited{};
        material.ambient = c.ambient ? own({10, 20, 30}) : inherited;
        material.diffuse = c.diffuse ? own({10, 20, 30}) : inherited;
        material.specular = c.specular ? own({10, 20, 30}) : inherited;
        const PvOpenGLMaterialRecord record = pvOpenGLMaterialRecordOf(material);
        SCOPED_TRACE(testing::Message() << c.ambient << c.diffuse << c.specular);
        EXPECT_EQ(record.colorMaterial, c.follows);
        EXPECT_EQ(record.isAmbientSet, c.ambientSet);
        EXPECT_EQ(record.isDiffuseSet, c.diffuseSet);
        EXPECT_EQ(record.isSpecularSet, c.specularSet);
    }
}

TEST(OpenGLMaterialRecord, ColoursAreScaledByTheirFactorsAndIndexedOnesTakeTheColourTable)
{
    PvGiMaterialTraitsData material;
    material.diffuse = own(PvCmEntityColor::fromIndex(PvCmEntityColor::kAciRed));
    material.ambient = own({255, 102, 0}, 0.5);
    material.gloss = 0.25;
    material.opacityPercentage = 0.5;
    const PvOpenGLMaterialRecord record = pvOpenGLMaterialRecordOf(material);
    EXPECT_EQ(record.diffuse, (PvOpenGLMaterialRecord::Rgba{1.0F, 0.0F, 0.0F, 1.0F}));
    EXPECT_FLOAT_EQ(record.ambient[0], 0.5F);
    EXPECT_FLOAT_EQ(record.ambient[1], 0.2F) << "102 / 255 times 0.5";
    EXPECT_FLOAT_EQ(record.shininess, 96.0F) << "(1 - 0.25) x 128";
    EXPECT_EQ(record.emission, (PvOpenGLMaterialRecord::Rgba{0.0F, 0.0F, 0.0F, 1.0F}));
    EXPECT_EQ(pvMaterialTransparencyLevel(record), 128) << "255 - truncate(0.5 x 255)";
    EXPECT_FALSE(record.hasTexture());
}

TEST(OpenGLMaterialRecord, AFullBlendOfTheDiffuseMapMakesTheColoursWhiteAndAWeakerOneKeepsThem)
{
    PvGiMaterialTraitsData material;
    material.diffuse = own({255, 0, 0});
    const PvGiMapper mirrored{.uTiling = PvGiMapper::Tiling::Mirror, .vTiling = PvGiMapper::Tiling::Crop};
    PvOpenGLMaterialRecord full = pvOpenGLMaterialRecordOf(material);
    pvAddTextureToMaterialRecord(full, 1.0, mirrored);
    EXPECT_EQ(full.diffuse, (PvOpenGLMaterialRecord::Rgba{1.0F, 1.0F, 1.0F, 1.0F}));
    EXPECT_EQ(full.ambient, full.diffuse);
    EXPECT_TRUE(full.isAmbientSet && full.isDiffuseSet);
    EXPECT_EQ(full.colorMaterial, Follows::None);
    EXPECT_FLOAT_EQ(full.shininess, 1.0F);
    EXPECT_EQ(full.uTiling, PvGiMapper::Tiling::Mirror);
    EXPECT_EQ(full.vTiling, PvGiMapper::Tiling::Crop);

    PvOpenGLMaterialRecord half = pvOpenGLMaterialRecordOf(material);
    pvAddTextureToMaterialRecord(half, 0.5, mirrored);
    EXPECT_EQ(half.diffuse, (PvOpenGLMaterialRecord::Rgba{1.0F, 0.0F, 0.0F, 1.0F}));
    EXPECT_EQ(half.colorMaterial, Follows::Specular);
    EXPECT_FLOAT_EQ(half.shininess, 1.0F);
    EXPECT_FALSE(half.replacesColorsByTexture());
}

TEST(OpenGLMaterialRecord, TilingChoosesTheWrapAndMirroringFallsBackToRepeating)
{
    using Tiling = PvGiMapper::Tiling;
    struct Case {
        Tiling tiling;
        bool mirrors;
        std::uint32_t wrap;
    };
    const Case cases[] = {
        {Tiling::Crop, true, GL_CLAMP},
        {Tiling::Clamp, false, GL_CLAMP},
        {Tiling::Mirror, true, GL_MIRRORED_REPEAT},
        {Tiling::Mirror, false, GL_REPEAT},
        {Tiling::Tile, true, GL_REPEAT},
        {Tiling::Inherit, true, GL_REPEAT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pvOpenGLTextureWrapOf(c.tiling, c.mirrors), c.wrap) << static_cast<int>(c.tiling) << c.mirrors;
}

/// Each texel tells where it came from: its column in the low bits, its row above them, opaque.
std::vector<std::uint32_t> numberedTexels(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint32_t> texels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            texels.push_back(0xFF000000U | y << 12 | x);
    }
    return texels;
}

TEST(OpenGLMaterialTexture, ASideThatIsNoPowerOfTwoGrowsToOneByTheNearestTexel)
{
    std::vector<std::uint32_t> texels = numberedTexels(300, 200);
    PvGiOpenGLMaterialTextureData data;
    data.setTexels({texels, 300, 200}, {.nonPowerOfTwo = false, .bgra = true, .largestSide = 4096});
    PvArray<std::uint32_t> out;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    data.textureData(out, width, height);
    ASSERT_EQ(width, 512U);
    ASSERT_EQ(height, 256U);
    const auto sourceOf = [&](std::uint32_t x, std::uint32_t y) { return out[std::size_t{y} * width + x] & 0xFFFFFF; };
    EXPECT_EQ(sourceOf(0, 0), 0U);
    EXPECT_EQ(sourceOf(511, 255), 199U << 12 | 299U) << "the last texels meet";
    // round(256 x 299 / 511) = round(149.8) and round(128 x 199 / 255) = round(99.9).
    EXPECT_EQ(sourceOf(256, 128), 100U << 12 | 150U);
}

TEST(OpenGLMaterialTexture, TheLimitsOfTheContextBoundTheSides)
{
    std::vector<std::uint32_t> texels = numberedTexels(300, 20);
    PvGiOpenGLMaterialTextureData free;
    free.setTexels({texels, 300, 20}, {.nonPowerOfTwo = true, .bgra = true, .largestSide = 256});
    EXPECT_EQ(free.width(), 256U);
    EXPECT_EQ(free.height(), 20U) << "kept, without powers of two";
    PvGiOpenGLMaterialTextureData powers;
    powers.setTexels({texels, 300, 20}, {.nonPowerOfTwo = false, .bgra = true, .largestSide = 256});
    EXPECT_EQ(powers.width(), 256U) << "doubling stops at the largest side";
    EXPECT_EQ(powers.height(), 32U);
}

TEST(OpenGLMaterialTexture, WithoutBlueFirstTexelsAreKeptRedFirstAndGivenBackBlueFirst)
{
    std::vector<std::uint32_t> texels{0x80112233};
    PvGiOpenGLMaterialTextureData data;
    data.setTexels({texels, 1, 1}, {.bgra = false});
    EXPECT_FALSE(data.isBgra());
    PvArray<std::uint32_t> out;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    data.textureData(out, width, height);
    EXPECT_EQ(out, PvArray<std::uint32_t>{0x80112233});
    data.setTexels({texels, 1, 1}, {.bgra = true});
    EXPECT_TRUE(data.isBgra());
}

TEST(OpenGLMaterialTexture, OpacityBecomesTheAlphaOfEveryTexelRoundedHalfUp)
{
    std::vector<std::uint32_t> texels = numberedTexels(4, 4);
    PvGiOpenGLMaterialTextureData data;
    data.setTexels({texels, 4, 4}, {.bgra = true});
    data.setOpacity(0.5);
    PvArray<std::uint32_t> out;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    data.textureData(out, width, height);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i] >> 24, 128U) << "0.5 x 255 = 127.5";
        EXPECT_EQ(out[i] & 0xFFFFFF, texels[i] & 0xFFFFFF);
    }
}

TEST(OpenGLMaterialTexture, AScreenOfAnOpacityRepeatsTheRowsOfItsPatternAndDropsTheTexels)
{
    PvGiMaterialTextureEntry entry;
    ASSERT_TRUE(entry.loadOpacityStipple({}, *PvGiOpenGLMaterialTextureData::classDescriptor(), 0.3));
    auto& data = *pvStrictCast<PvGiOpenGLMaterialTextureData>(entry.textureData().get());
    data.toStipple();
    EXPECT_FALSE(data.haveData());
    EXPECT_EQ(data.width(), 0U);
    ASSERT_TRUE(data.stipple());
    const std::array<std::uint8_t, 8> pattern =
        PvGiMaterialTextureEntry::stippleRow(PvGiMaterialTextureEntry::stippleLevel(0.3));
    const PvGiOpenGLMaterialTextureData::Stipple& stipple = *data.stipple();
    for (std::size_t row = 0; row < 32; ++row) {
        for (std::size_t byte = 0; byte < 4; ++byte)
            ASSERT_EQ(stipple[row * 4 + byte], pattern[row % 8]) << row << ' ' << byte;
    }
}

/// A material of the diffuse colour given, drawn on faces that face the viewer.
struct TestMaterial : TestDrawable {
    PvGiMaterialTraitsData material;

    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* traits = pvGiTraitsCast<PvGiMaterialTraits>(target))
            traits->data = material;
        return {};
    }
};

/// An opaque material whose diffuse colour is wholly a wood of the two colours, laid 40 units to a grain.
TestMaterial woodOf(const PvCmEntityColor& first, const PvCmEntityColor& second)
{
    TestMaterial wood;
    auto texture = pvCreate<PvGiWoodTexture>();
    texture->setColor1(own(first));
    texture->setColor2(own(second));
    texture->setParameter1(0.5);
    texture->setParameter2(0.5);
    texture->setParameter3(0.5);
    wood.material.channels = PvGiMaterialChannel::Diffuse;
    wood.material.diffuseMap = {.source = PvGiMaterialMap::Source::Procedural, .blendFactor = 1.0};
    wood.material.diffuseMap.texture = texture;
    wood.material.diffuseMap.mapper.transform = PvGeMatrix3d::scaling(1.0 / 40.0);
    wood.material.opacityPercentage = 1.0;
    return wood;
}

void drawSquareIn(OffscreenPicture& picture, const TestMaterial& material, PvGsModel* model = nullptr)
{
    picture.add(
        [&picture, &material](PvGiWorldDraw& draw) {
            setPen(draw, kGreen, PvLineWeight::W000, true);
            draw.subEntityTraits().setMaterial(material.id());
            const std::array square{picture.at(0, 0), picture.at(40, 0), picture.at(40, 40), picture.at(0, 40)};
            const std::int32_t faces[] = {4, 0, 1, 2, 3};
            draw.geometry().shell({.vertices = square, .faceList = faces});
        },
        model);
}

TEST(OpenGLMaterials, AFaceInAMaterialOfRedIsLitRedWhateverItsOwnColour)
{
    TestMaterial red;
    red.material.diffuse = own(PvCmEntityColor::fromIndex(PvCmEntityColor::kAciRed));
    red.material.opacityPercentage = 1.0;
    for (const bool cached : {false, true}) {
        OffscreenPicture picture(40, 40);
        picture.view().setMode(PvGiRenderMode::FlatShaded);
        const PvSmartPtr<PvGsModel> model = cached ? picture.gsDevice().createModel() : nullptr;
        drawSquareIn(picture, red, model.get());
        picture.render();
        const std::uint32_t face = picture.pixel(20, 20);
        EXPECT_GT(face >> 16 & 0xFF, 150U) << cached;
        EXPECT_LT(face >> 8 & 0xFF, 40U) << "the green of the traits only tints the highlight";
    }
}

TEST(OpenGLMaterials, AHalfOpaqueMaterialScreensHalfTheFace)
{
    TestMaterial glass;
    glass.material.diffuse = own({255, 255, 255});
    glass.material.opacityPercentage = 0.5;
    OffscreenPicture picture(40, 40);
    picture.view().setMode(PvGiRenderMode::FlatShaded);
    drawSquareIn(picture, glass);
    picture.render();
    // The level 255 - truncate(0.5 x 255) = 128, whose screen is the opacity pattern of a texture entry.
    const std::array<std::uint8_t, 8> tile =
        PvGiMaterialTextureEntry::stippleRow(PvGiMaterialTextureEntry::stippleLevel((255 - 128) / 255.0));
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(40 - picture.countInRow(y, kBlack), 5 * std::popcount(tile[static_cast<std::size_t>(y % 8)])) << y;
}

TEST(OpenGLMaterials, AFullyBlendedDiffuseMapIsLaidOnTheFaceInItsOwnColours)
{
    TestMaterial wood = woodOf({255, 0, 0}, {0, 0, 255});
    wood.material.diffuse = own({0, 255, 0});
    OffscreenPicture picture(40, 40);
    picture.view().setMode(PvGiRenderMode::GouraudShaded);
    drawSquareIn(picture, wood);
    picture.render();
    std::set<std::uint32_t> colors;
    for (int y = 2; y < 38; y += 4) {
        for (int x = 2; x < 38; x += 4) {
            const std::uint32_t rgb = picture.pixel(x, y);
            colors.insert(rgb);
            ASSERT_LT(rgb >> 8 & 0xFF, 40U) << "the material's own green goes under the map: " << x << ' ' << y;
        }
    }
    EXPECT_GT(colors.size(), 4U) << "the grain of the wood shows";
}

/// Devices in turn on one context, as the layouts of a batch: the texture of a map that one lets go of serves the
/// next map of its size, which shows its own colours in it.
TEST(OpenGLMaterials, DevicesInTurnLayTheirOwnMapsInTheTexturesOfThoseBefore)
{
    constexpr std::array<std::pair<PvCmEntityColor, PvCmEntityColor>, 3> kGrains = {
        {{{255, 0, 0}, {0, 0, 255}}, {{0, 255, 0}, {255, 255, 0}}, {{255, 0, 0}, {0, 0, 255}}}};
    for (const auto& [first, second] : kGrains) {
        const TestMaterial wood = woodOf(first, second);
        OffscreenPicture picture(40, 40);
        picture.view().setMode(PvGiRenderMode::GouraudShaded);
        drawSquareIn(picture, wood);
        picture.render();
        const bool isRedAndBlue = first.red() == 255;
        for (int y = 2; y < 38; y += 4) {
            for (int x = 2; x < 38; x += 4) {
                const std::uint32_t rgb = picture.pixel(x, y);
                const std::uint32_t green = rgb >> 8 & 0xFF;
                ASSERT_TRUE(isRedAndBlue ? green < 40 : green > 150) << std::hex << rgb << ' ' << x << ' ' << y;
            }
        }
    }
}

TEST(OpenGLMaterials, TheFlatModeDrawsNoMaterial)
{
    TestMaterial red;
    red.material.diffuse = own({255, 0, 0});
    OffscreenPicture picture(40, 40);
    drawSquareIn(picture, red);
    picture.render();
    EXPECT_EQ(picture.pixel(20, 20), kGreen);
}

} // namespace
