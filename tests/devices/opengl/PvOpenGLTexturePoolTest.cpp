#include "devices/opengl/PvOpenGLTexturePool.h"

#include "devices/opengl/PvOpenGL.h"
#include "tests/devices/OffscreenPicture.h"

namespace {

using Shape = PvOpenGLTexturePool::Shape;

/// A texture name that OpenGL knows, without texels: the pool goes by the shape that it is told.
std::uint32_t newTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

bool exists(std::uint32_t texture)
{
    return glIsTexture(texture) == GL_TRUE;
}

TEST(OpenGLTexturePool, TheBytesOfAShapeCountEveryLevel)
{
    EXPECT_EQ((Shape{.width = 1, .height = 1}.bytes()), 4u);
    EXPECT_EQ((Shape{.width = 4, .height = 4}.bytes()), 4u * (16 + 4 + 1));
    EXPECT_EQ((Shape{.width = 5, .height = 2}.bytes()), 4u * (10 + 2 + 1));
}

/// A texture of a shape kept goes to the next texture of that shape; one of a shape kept of none frees, before it is
/// made, the least of those at least as large, and none that is smaller.
TEST(OpenGLTexturePool, GivesAKeptTextureOfTheSameShapeAndMakesRoomForAnother)
{
    OffscreenPicture picture(4, 4);
    picture.render();
    const auto current = picture.device().makeContextCurrent();
    ASSERT_TRUE(picture.device().isContextCurrent());

    PvOpenGLTexturePool pool;
    const std::uint32_t small = newTexture();
    const std::uint32_t middle = newTexture();
    const std::uint32_t large = newTexture();
    pool.keep(small, {.width = 8, .height = 8});
    pool.keep(middle, {.width = 64, .height = 32});
    pool.keep(large, {.width = 256, .height = 256});
    EXPECT_EQ(pool.kept(), 3u);

    EXPECT_EQ(pool.take({.width = 64, .height = 32}), middle);
    EXPECT_EQ(pool.take({.width = 64, .height = 32}), 0u) << "taken, it is no longer kept";
    EXPECT_EQ(pool.take({.width = 32, .height = 64}), 0u);
    EXPECT_TRUE(exists(small)) << "too small to make room";
    EXPECT_FALSE(exists(large));
    EXPECT_EQ(pool.kept(), 1u);
    EXPECT_EQ(pool.keptBytes(), (Shape{.width = 8, .height = 8}.bytes()));

    pool.clear();
    EXPECT_FALSE(exists(small));
    EXPECT_TRUE(exists(middle)) << "its taker deletes it";
    glDeleteTextures(1, &middle);
}

TEST(OpenGLTexturePool, KeepsTheNewestWithinItsBytes)
{
    OffscreenPicture picture(4, 4);
    picture.render();
    const auto current = picture.device().makeContextCurrent();
    ASSERT_TRUE(picture.device().isContextCurrent());

    // Eight of them hold more than is kept.
    constexpr Shape kLarge{.width = 1024, .height = 1024};
    std::vector<std::uint32_t> textures;
    {
        PvOpenGLTexturePool pool;
        for (int i = 0; i < 8; ++i) {
            textures.push_back(newTexture());
            pool.keep(textures.back(), kLarge);
        }
        EXPECT_LE(pool.keptBytes(), PvOpenGLTexturePool::kMostKeptBytes);
        EXPECT_FALSE(exists(textures.front())) << "the oldest went";
        EXPECT_TRUE(exists(textures.back()));
        EXPECT_EQ(pool.keptBytes(), pool.kept() * kLarge.bytes());

        const std::uint32_t huge = newTexture();
        pool.keep(huge, {.width = 4096, .height = 4096});
        EXPECT_FALSE(exists(huge)) << "larger than all that is kept";
        EXPECT_TRUE(exists(textures.back())) << "kept, beside one too large to keep";
    }
    EXPECT_FALSE(exists(textures.back())) << "the pool deletes what it kept as it goes";
}

} // namespace
