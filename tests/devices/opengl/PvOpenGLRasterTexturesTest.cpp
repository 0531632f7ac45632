#include "devices/opengl/PvOpenGLRasterTextures.h"

#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "tests/devices/OffscreenPicture.h"
#include "tests/support/ExpectError.h"

namespace {

PvSmartPtr<PvGiMemoryImage> grayImage()
{
    return pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 2, .height = 2});
}

PvOpenGLTexels texelsOfTwoByTwo()
{
    return {.width = 2, .height = 2, .rgba = PvBinaryData(16, 0x80)};
}

TEST(OpenGLRasterTextures, DrawsOfOneImageAlikeShareAnEntryThatGoesWithItsLastUser)
{
    const auto image = grayImage();
    PvOpenGLRasterTextureCache cache;
    const auto description = PvOpenGLRasterDescription::of({.image = image.get()}, {.largestSide = 64});
    EXPECT_FALSE(cache.find(description));
    PvSmartPtr<PvOpenGLRasterRef> first = cache.add(description, texelsOfTwoByTwo(), false);
    PvSmartPtr<PvOpenGLRasterRef> second = cache.find(description);
    ASSERT_TRUE(second);
    EXPECT_EQ(&second->texels(), &first->texels());
    EXPECT_EQ(cache.useCount(first->texels()), 2u);

    // Any value that the texels are made from tells two descriptions apart.
    const auto faded = PvOpenGLRasterDescription::of({.image = image.get(), .fade = 10}, {.largestSide = 64});
    const auto smaller = PvOpenGLRasterDescription::of({.image = image.get()}, {.largestSide = 32});
    const auto otherPen = PvOpenGLRasterDescription::of({.image = image.get()}, {.largestSide = 64, .foreground = 1});
    EXPECT_FALSE(cache.find(faded));
    EXPECT_FALSE(cache.find(smaller));
    EXPECT_FALSE(cache.find(otherPen));
    EXPECT_FALSE(cache.find(PvOpenGLRasterDescription::of({.image = grayImage().get()}, {.largestSide = 64})));

    const PvOpenGLSharedTexels* const texels = &first->texels();
    first = nullptr;
    EXPECT_EQ(cache.useCount(*texels), 1u);
    EXPECT_EQ(cache.entryCount(), 1u);
    second = nullptr;
    EXPECT_EQ(cache.entryCount(), 0u);
    EXPECT_FALSE(cache.find(description)) << "the image is found by its entry only";
}

TEST(OpenGLRasterTextures, AUserOutlivesTheCacheThatLetGoOfIt)
{
    const auto image = grayImage();
    auto cache = std::make_unique<PvOpenGLRasterTextureCache>();
    PvSmartPtr<PvOpenGLRasterRef> user =
        cache->add(PvOpenGLRasterDescription::of({.image = image.get()}, {}), texelsOfTwoByTwo(), false);
    cache->release(false);
    EXPECT_FALSE(user->usesCache(*cache));
    EXPECT_EQ(cache->entryCount(), 0u);
    cache.reset();
    EXPECT_EQ(user->texels().texels.width, 2u) << "the texels stay with their user";
    user = nullptr;
}

// A stream recorded on one device and played on another: the second makes a texture of its own once, and lets go of
// it with the stream's last user.
TEST(OpenGLRasterTextures, AnotherDeviceMakesItsOwnTextureOnceForTheTexelsItPlays)
{
    OffscreenPicture picture(4, 4);
    picture.render();
    const auto current = picture.device().makeContextCurrent();
    ASSERT_TRUE(picture.device().isContextCurrent());

    const auto image = grayImage();
    PvOpenGLRasterTextureCache recorder;
    PvOpenGLRasterTextureCache player;
    PvSmartPtr<PvOpenGLRasterRef> user =
        recorder.add(PvOpenGLRasterDescription::of({.image = image.get()}, {}), texelsOfTwoByTwo(), false);
    const std::uint32_t texture = player.bindTexture(*user);
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(player.bindTexture(*user), texture);
    EXPECT_EQ(player.textureCount(), 1u);
    EXPECT_EQ(player.useCount(user->texels()), 1u);
    EXPECT_EQ(recorder.textureCount(), 0u) << "the recording device has played nothing";

    user = nullptr;
    EXPECT_EQ(player.entryCount(), 0u);
    EXPECT_EQ(recorder.entryCount(), 0u);
    player.deleteUnusedTextures();
}

TEST(OpenGLRasterTextures, TexelsThatDoNotFillTheirSizeAreRefused)
{
    const auto image = grayImage();
    PvOpenGLRasterTextureCache cache;
    PvOpenGLTexels cut = texelsOfTwoByTwo();
    cut.rgba.resize(12);
    PvSmartPtr<PvOpenGLRasterRef> user =
        cache.add(PvOpenGLRasterDescription::of({.image = image.get()}, {}), std::move(cut), false);
    EXPECT_PV_ERROR(cache.bindTexture(*user), PvResult::InvalidInput);
}

} // namespace
