#include "devices/opengl/PvOpenGLRasterTextures.h"

#include "devices/opengl/PvOpenGL.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

PV_DEFINE_CLASS(PvOpenGLSharedTexels);
PV_DEFINE_CLASS(PvOpenGLRasterRef);

// Descriptions

PvOpenGLRasterDescription PvOpenGLRasterDescription::of(const PvGiPlacedImage& placed,
                                                        const PvOpenGLTexelSettings& settings)
{
    return {.image = PvSmartPtr<const PvGiRasterImage>(placed.image),
            .transparent = placed.transparent,
            .brightness = placed.brightness,
            .contrast = placed.contrast,
            .fade = placed.fade,
            .settings = settings};
}

bool PvOpenGLRasterDescription::operator==(const PvOpenGLRasterDescription& other) const
{
    return image.get() == other.image.get() && transparent == other.transparent && brightness == other.brightness &&
           contrast == other.contrast && fade == other.fade && settings == other.settings;
}

// References

PvOpenGLRasterRef::~PvOpenGLRasterRef()
{
    // Each cache takes itself off the list as it drops this user.
    while (!m_caches.empty())
        m_caches.back()->drop(*this);
}

PvOpenGLRasterHeader PvOpenGLRasterRef::header() const
{
    const PvOpenGLTexels& texels = m_texels->texels;
    return {.width = static_cast<std::int32_t>(texels.width),
            .height = static_cast<std::int32_t>(texels.height),
            .isBitonal = m_texels->isBitonal ? 1 : 0,
            .hasAlpha = texels.hasAlpha ? 1 : 0};
}

bool PvOpenGLRasterRef::usesCache(const PvOpenGLRasterTextureCache& cache) const
{
    return std::ranges::find(m_caches, &cache) != m_caches.end();
}

// The cache

namespace {

constexpr std::size_t kChannels = 4;
constexpr std::size_t kAlpha = 3;

/// The texels half as many each way, where a side has more than one: each the mean of the two by two that it covers
/// (of three on an odd side's last), their colours weighted by their opacity, and as opaque as the most opaque of
/// them, so that what shows of a transparent image shows whole at every level, as its texels do.
std::vector<std::uint8_t> smallerLevelShowingWhole(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                   std::uint32_t height, std::uint32_t smallerWidth,
                                                   std::uint32_t smallerHeight)
{
    std::vector<std::uint8_t> smaller(std::size_t(smallerWidth) * smallerHeight * kChannels);
    const auto spanOf = [](std::uint32_t at, std::uint32_t smallerSide, std::uint32_t side) {
        const std::uint32_t first = std::min(at * 2, side - 1);
        const std::uint32_t last = at + 1 == smallerSide ? side - 1 : std::min(first + 1, side - 1);
        return std::pair(first, last);
    };
    std::uint8_t* out = smaller.data();
    for (std::uint32_t y = 0; y < smallerHeight; ++y) {
        const auto [top, bottom] = spanOf(y, smallerHeight, height);
        for (std::uint32_t x = 0; x < smallerWidth; ++x, out += kChannels) {
            const auto [left, right] = spanOf(x, smallerWidth, width);
            std::array<std::uint64_t, kAlpha> weighted{}, plain{};
            std::uint64_t opacity = 0, count = 0;
            std::uint8_t mostOpaque = 0;
            for (std::uint32_t row = top; row <= bottom; ++row) {
                for (std::uint32_t column = left; column <= right; ++column) {
                    const std::uint8_t* texel = rgba.data() + (std::size_t(row) * width + column) * kChannels;
                    for (std::size_t channel = 0; channel < kAlpha; ++channel) {
                        weighted[channel] += std::uint64_t{texel[channel]} * texel[kAlpha];
                        plain[channel] += texel[channel];
                    }
                    opacity += texel[kAlpha];
                    ++count;
                    mostOpaque = std::max(mostOpaque, texel[kAlpha]);
                }
            }
            // A wholly clear texel keeps the colour that its neighbours lend it.
            for (std::size_t channel = 0; channel < kAlpha; ++channel)
                out[channel] = static_cast<std::uint8_t>(opacity > 0 ? (weighted[channel] + opacity / 2) / opacity
                                                                     : (plain[channel] + count / 2) / count);
            out[kAlpha] = mostOpaque;
        }
    }
    return smaller;
}

/// Each smaller level of the texture made as `smallerLevelShowingWhole` makes it, down to one texel.
void uploadLevelsShowingWhole(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba)
{
    std::vector<std::uint8_t> level(rgba.begin(), rgba.end());
    for (GLint index = 1; width > 1 || height > 1; ++index) {
        const std::uint32_t smallerWidth = std::max(1U, width / 2);
        const std::uint32_t smallerHeight = std::max(1U, height / 2);
        level = smallerLevelShowingWhole(level, width, height, smallerWidth, smallerHeight);
        width = smallerWidth;
        height = smallerHeight;
        glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    }
}

} // namespace

/// Enlarged, a two-colour image keeps its hard edges. Reduced, the texels are already the means of the pixels they
/// cover, about two a pixel, and each smaller level of the texture the mean of four texels of the one before: a pixel
/// blends the nearest four texels of the levels whose texels are about its size, so that detail finer than a pixel
/// shows as its mean shade wherever it falls, where the nearest four of the largest level would take half the texels
/// that it covers and miss the rest. A transparent image's texels are clear or opaque, as the other devices draw its
/// pixels, and so is each of its smaller levels: what shows of it shows whole however far it is reduced, rather than
/// as clear as the share of it that shows.
void pvUploadRasterTexels(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba, bool isBitonal,
                          bool hasAlpha, std::optional<bool> reducesAsEnlargedKeepingEdges)
{
    const bool hasLevels = !reducesAsEnlargedKeepingEdges;
    const GLint reduction = reducesAsEnlargedKeepingEdges ? (*reducesAsEnlargedKeepingEdges ? GL_NEAREST : GL_LINEAR)
                                                          : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, hasLevels && !hasAlpha ? GL_TRUE : GL_FALSE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    if (hasLevels && hasAlpha)
        uploadLevelsShowingWhole(width, height, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, reduction);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, isBitonal ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

namespace {

void uploadTexels(const PvOpenGLSharedTexels& shared)
{
    const PvOpenGLTexels& texels = shared.texels;
    pvUploadRasterTexels(texels.width, texels.height, texels.rgba, shared.isBitonal, texels.hasAlpha);
}

} // namespace

PvOpenGLRasterTextureCache::~PvOpenGLRasterTextureCache()
{
    release(false);
}

void PvOpenGLRasterTextureCache::join(Entry& entry, PvOpenGLRasterRef& user, PvOpenGLRasterTextureCache& cache)
{
    entry.users.push_back(&user);
    user.m_caches.push_back(&cache);
}

PvSmartPtr<PvOpenGLRasterRef> PvOpenGLRasterTextureCache::find(const PvOpenGLRasterDescription& description)
{
    if (!description.image || description.image->imageFlags() != 0)
        return nullptr;
    const std::scoped_lock lock(m_lock);
    const auto [first, last] = m_byImage.equal_range(description.image.get());
    for (auto candidate = first; candidate != last; ++candidate) {
        Entry& entry = m_entries.at(candidate->second);
        if (*entry.description == description) {
            auto user = pvCreate<PvOpenGLRasterRef>();
            user->m_texels = entry.texels;
            join(entry, *user, *this);
            return user;
        }
    }
    return nullptr;
}

PvSmartPtr<PvOpenGLRasterRef> PvOpenGLRasterTextureCache::add(const PvOpenGLRasterDescription& description,
                                                              PvOpenGLTexels texels, bool isBitonal)
{
    auto shared = pvCreate<PvOpenGLSharedTexels>();
    shared->texels = std::move(texels);
    shared->isBitonal = isBitonal;
    const std::scoped_lock lock(m_lock);
    Entry& entry = m_entries[shared.get()];
    entry.texels = shared;
    entry.description = std::make_unique<PvOpenGLRasterDescription>(description);
    m_byImage.emplace(description.image.get(), shared.get());
    auto user = pvCreate<PvOpenGLRasterRef>();
    user->m_texels = shared;
    join(entry, *user, *this);
    return user;
}

PvOpenGLRasterTextureCache::Entry& PvOpenGLRasterTextureCache::entryFor(PvOpenGLRasterRef& user)
{
    const auto [found, isNew] = m_entries.try_emplace(user.m_texels.get());
    Entry& entry = found->second;
    if (isNew)
        entry.texels = user.m_texels;
    if (!user.usesCache(*this))
        join(entry, user, *this);
    return entry;
}

std::uint32_t PvOpenGLRasterTextureCache::bindTexture(PvOpenGLRasterRef& user)
{
    const PvOpenGLTexels& texels = user.texels().texels;
    if (texels.rgba.size() != std::size_t{4} * texels.width * texels.height)
        pvThrowError(PvResult::InvalidInput);
    const std::scoped_lock lock(m_lock);
    Entry& entry = entryFor(user);
    if (entry.texture != 0) {
        glBindTexture(GL_TEXTURE_2D, entry.texture);
        return entry.texture;
    }
    GLuint name = m_texturePool ? m_texturePool->take(shapeOf(*entry.texels)) : 0;
    if (name == 0)
        glGenTextures(1, &name);
    entry.texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    uploadTexels(*entry.texels);
    return name;
}

std::size_t PvOpenGLRasterTextureCache::entryCount() const
{
    const std::scoped_lock lock(m_lock);
    return m_entries.size();
}

std::size_t PvOpenGLRasterTextureCache::useCount(const PvOpenGLSharedTexels& texels) const
{
    const std::scoped_lock lock(m_lock);
    const auto found = m_entries.find(&texels);
    return found == m_entries.end() ? 0 : found->second.users.size();
}

std::size_t PvOpenGLRasterTextureCache::textureCount() const
{
    const std::scoped_lock lock(m_lock);
    return static_cast<std::size_t>(
        std::ranges::count_if(m_entries, [](const auto& item) { return item.second.texture != 0; }));
}

void PvOpenGLRasterTextureCache::drop(PvOpenGLRasterRef& user)
{
    const std::scoped_lock lock(m_lock);
    std::erase(user.m_caches, this);
    const auto found = m_entries.find(user.m_texels.get());
    if (found == m_entries.end())
        return;
    Entry& entry = found->second;
    std::erase(entry.users, &user);
    if (!entry.users.empty())
        return;
    if (entry.texture != 0)
        m_unusedTextures.push_back({entry.texture, shapeOf(*entry.texels)});
    if (entry.description) {
        const auto [first, last] = m_byImage.equal_range(entry.description->image.get());
        const auto indexed =
            std::find_if(first, last, [&found](const auto& item) { return item.second == found->first; });
        if (indexed != last)
            m_byImage.erase(indexed);
    }
    m_entries.erase(found);
}

PvOpenGLTexturePool::Shape PvOpenGLRasterTextureCache::shapeOf(const PvOpenGLSharedTexels& texels)
{
    return {.width = texels.texels.width, .height = texels.texels.height};
}

void PvOpenGLRasterTextureCache::deleteUnusedTextures()
{
    std::vector<UnusedTexture> unused;
    PvOpenGLTexturePool* pool = nullptr;
    {
        const std::scoped_lock lock(m_lock);
        unused.swap(m_unusedTextures);
        pool = m_texturePool;
    }
    if (unused.empty())
        return;
    glBindTexture(GL_TEXTURE_2D, 0);
    for (const UnusedTexture& texture : unused) {
        if (pool) {
            pool->keep(texture.name, texture.shape);
        } else {
            const GLuint name = texture.name;
            glDeleteTextures(1, &name);
        }
    }
}

void PvOpenGLRasterTextureCache::setTexturePool(PvOpenGLTexturePool* pool)
{
    const std::scoped_lock lock(m_lock);
    m_texturePool = pool;
}

void PvOpenGLRasterTextureCache::release(bool isContextCurrent)
{
    {
        const std::scoped_lock lock(m_lock);
        for (auto& [texels, entry] : m_entries) {
            if (entry.texture != 0)
                m_unusedTextures.push_back({entry.texture, shapeOf(*entry.texels)});
            for (PvOpenGLRasterRef* user : entry.users)
                std::erase(user->m_caches, this);
        }
        m_entries.clear();
        m_byImage.clear();
    }
    if (isContextCurrent)
        deleteUnusedTextures();
    const std::scoped_lock lock(m_lock);
    m_unusedTextures.clear();
}
