#include "devices/opengl/PvOpenGLTexturePool.h"

#include "devices/opengl/PvOpenGL.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kBytesPerTexel = 4;

} // namespace

std::uint64_t PvOpenGLTexturePool::Shape::bytes() const
{
    std::uint64_t total = 0;
    std::uint64_t levelWidth = width;
    std::uint64_t levelHeight = height;
    for (;;) {
        total += levelWidth * levelHeight * kBytesPerTexel;
        if (levelWidth <= 1 && levelHeight <= 1)
            return total;
        levelWidth = std::max<std::uint64_t>(1, levelWidth / 2);
        levelHeight = std::max<std::uint64_t>(1, levelHeight / 2);
    }
}

PvOpenGLTexturePool::~PvOpenGLTexturePool()
{
    clear();
}

std::uint32_t PvOpenGLTexturePool::take(const Shape& shape)
{
    const auto same = std::ranges::find(m_kept, shape, &Kept::shape);
    if (same != m_kept.end()) {
        const std::uint32_t texture = same->texture;
        m_keptBytes -= same->shape.bytes();
        m_kept.erase(same);
        return texture;
    }
    const std::uint64_t bytes = shape.bytes();
    auto nearestLarger = m_kept.end();
    for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
        const std::uint64_t keptBytes = kept->shape.bytes();
        if (keptBytes >= bytes && (nearestLarger == m_kept.end() || keptBytes < nearestLarger->shape.bytes()))
            nearestLarger = kept;
    }
    if (nearestLarger != m_kept.end())
        deleteAt(nearestLarger);
    return 0;
}

void PvOpenGLTexturePool::keep(std::uint32_t texture, const Shape& shape)
{
    if (shape.bytes() > kMostKeptBytes) {
        const GLuint name = texture;
        glDeleteTextures(1, &name);
        return;
    }
    m_kept.push_back({texture, shape});
    m_keptBytes += shape.bytes();
    while (m_keptBytes > kMostKeptBytes)
        deleteAt(m_kept.begin());
}

void PvOpenGLTexturePool::clear()
{
    while (!m_kept.empty())
        deleteAt(m_kept.begin());
}

void PvOpenGLTexturePool::deleteAt(std::deque<Kept>::iterator kept)
{
    const GLuint texture = kept->texture;
    glDeleteTextures(1, &texture);
    m_keptBytes -= kept->shape.bytes();
    m_kept.erase(kept);
}
