#include "devices/opengl/PvOpenGLBackgroundTextures.h"

#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLTexels.h"

bool pvIsViewBackground(PvGiDrawableType type)
{
    using enum PvGiDrawableType;
    return type == SolidBackground || type == GradientBackground || type == ImageBackground ||
           type == GroundPlaneBackground || type == SkyBackground;
}

std::uint32_t PvOpenGLBackgroundTextures::textureFor(const Key& key, const PvGiRasterImage& image,
                                                     const PvOpenGLTextureLimits& limits)
{
    for (std::size_t i = m_entries.size(); i-- > 0;) {
        if (m_entries[i].key == key)
            return m_entries[i].name;
        if (pvIsViewBackground(key.type) && pvIsViewBackground(m_entries[i].key.type))
            remove(i);
    }
    PvOpenGLTexels texels =
        pvOpenGLTexelsOf({.image = &image}, {.largestSide = limits.largestSide, .powersOfTwo = !limits.nonPowerOfTwo});
    if (texels.rgba.empty())
        return 0;
    // A background covers what lies behind it: the decal takes the texels' colours whole, as from a texture without
    // opacity, in the four bytes a texel of the pool's textures, whose memory the driver then keeps.
    constexpr std::size_t kAlpha = 3;
    constexpr std::uint8_t kOpaque = 0xFF;
    for (std::size_t alpha = kAlpha; texels.hasAlpha && alpha < texels.rgba.size(); alpha += kPvOpenGLBytesPerTexel)
        texels.rgba[alpha] = kOpaque;
    const PvOpenGLTexturePool::Shape shape{.width = texels.width, .height = texels.height};
    GLuint name = m_pool ? m_pool->take(shape) : 0;
    if (name == 0)
        glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // One that served an image may make its smaller levels as its first changes; a background reads only the first.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(texels.width), static_cast<GLsizei>(texels.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, texels.rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    m_entries.push_back({.key = key, .image = PvSmartPtr<const PvGiRasterImage>(&image), .name = name, .shape = shape});
    return name;
}

void PvOpenGLBackgroundTextures::remove(std::size_t index)
{
    const Entry& entry = m_entries[index];
    if (m_pool) {
        m_pool->keep(entry.name, entry.shape);
    } else {
        const GLuint name = entry.name;
        glDeleteTextures(1, &name);
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void PvOpenGLBackgroundTextures::clear()
{
    while (!m_entries.empty())
        remove(m_entries.size() - 1);
}
