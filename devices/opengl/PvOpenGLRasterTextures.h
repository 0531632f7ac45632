/// The textures of the raster images that an OpenGL device draws from its metafiles. A metafile outlives the frame
/// that recorded it and may be played on another device, so it holds an image as texels that devices share
/// (`PvOpenGLRasterRef`), and each device makes its own texture of them once, the first time it plays them.
#pragma once

#include "devices/opengl/PvOpenGLTexels.h"
#include "devices/opengl/PvOpenGLTexturePool.h"
#include "devices/opengl/metafile/PvOpenGLMetafileRecords.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvRxObject.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class PvOpenGLRasterTextureCache;

/// Makes the bound texture of an image's texels (rows of red, green, blue and alpha bytes), filtered as the image
/// asks: a two-colour image enlarged by its nearest texel. Given
/// `reducesAsEnlargedKeepingEdges`, the texture has no smaller levels and is reduced as it is enlarged: by its nearest
/// texel where that is true, else by the blend of the nearest four.
void pvUploadRasterTexels(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba, bool isBitonal,
                          bool hasAlpha, std::optional<bool> reducesAsEnlargedKeepingEdges = std::nullopt);

/// What an image's texels are made from. Equal descriptions give equal texels.
struct PvOpenGLRasterDescription {
    /// Held, so that no other image takes its address while an entry of the cache lives.
    PvSmartPtr<const PvGiRasterImage> image;
    bool transparent = false;
    double brightness = PvGiPlacedImage::kNeutral;
    double contrast = PvGiPlacedImage::kNeutral;
    double fade = 0.0;
    PvOpenGLTexelSettings settings;

    static PvOpenGLRasterDescription of(const PvGiPlacedImage& placed, const PvOpenGLTexelSettings& settings);
    /// Exact comparison of every value.
    bool operator==(const PvOpenGLRasterDescription& other) const;
};

/// The texels of one image as a metafile keeps them, which every device that plays it takes its texture from.
class PvOpenGLSharedTexels final : public PvRxObject
{
    PV_DECLARE_CLASS(PvOpenGLSharedTexels, PvRxObject);

    PvOpenGLTexels texels;
    /// Whether the image has two colours, whose texels are not blended when enlarged.
    bool isBitonal = false;
};

/// A metafile's hold on the texels of one image, kept in its table of objects. It is a user of an entry in the
/// cache of each device that recorded or played it, and lets go of each when it goes.
class PvOpenGLRasterRef final : public PvRxObject
{
    PV_DECLARE_CLASS(PvOpenGLRasterRef, PvRxObject);

    PvOpenGLRasterRef() = default;
    PvOpenGLRasterRef(const PvOpenGLRasterRef&) = delete;
    PvOpenGLRasterRef& operator=(const PvOpenGLRasterRef&) = delete;
    ~PvOpenGLRasterRef() override;

    const PvOpenGLSharedTexels& texels() const { return *m_texels; }
    /// The header of the raster record that draws the texels: their size and kind, without the planes.
    PvOpenGLRasterHeader header() const;
    /// Whether the cache of that device still counts this among the users of one of its entries.
    bool usesCache(const PvOpenGLRasterTextureCache& cache) const;

private:
    friend class PvOpenGLRasterTextureCache;

    PvSmartPtr<const PvOpenGLSharedTexels> m_texels;
    /// Each cache whose entry counts this as a user; a cache that goes forgets its users first.
    std::vector<PvOpenGLRasterTextureCache*> m_caches;
};

/// One device's entries: texels by the description that made them, for the images it records, and a texture of
/// them, for the metafiles it plays, made while its context is current. An entry goes with its last user; its
/// texture waits until the context is current again, to be deleted or kept for another. The views of the device may
/// record on several threads at once, so each operation takes the cache's lock.
class PvOpenGLRasterTextureCache
{
public:
    PvOpenGLRasterTextureCache() = default;
    PvOpenGLRasterTextureCache(const PvOpenGLRasterTextureCache&) = delete;
    PvOpenGLRasterTextureCache& operator=(const PvOpenGLRasterTextureCache&) = delete;
    /// Forgets the users. Their textures go with the context, unless `release` deleted them before.
    ~PvOpenGLRasterTextureCache();

    /// A new user of the entry with that description, or null. An image that changes over time is never found.
    PvSmartPtr<PvOpenGLRasterRef> find(const PvOpenGLRasterDescription& description);
    /// A new entry of those texels, with its first user.
    PvSmartPtr<PvOpenGLRasterRef> add(const PvOpenGLRasterDescription& description, PvOpenGLTexels texels,
                                      bool isBitonal);
    /// Binds to GL_TEXTURE_2D the texture of the user's texels on this device, made and uploaded the first time, and
    /// counts the user, recorded here or on another device, among those of its entry. Answers the texture. While the
    /// context is current. InvalidInput for texels that do not fill their size.
    std::uint32_t bindTexture(PvOpenGLRasterRef& user);

    std::size_t entryCount() const;
    /// How many users the entry of those texels has here; 0 without one.
    std::size_t useCount(const PvOpenGLSharedTexels& texels) const;
    /// How many entries have their texture made.
    std::size_t textureCount() const;

    /// Deletes the textures that lost their last user, or keeps them in the pool. While the context is current.
    void deleteUnusedTextures();
    /// Where the textures that lose their last user are kept, and new ones taken from where one of their shape is
    /// kept; null, where they are deleted and made new. The pool outlives the cache's hold on it.
    void setTexturePool(PvOpenGLTexturePool* pool);
    /// Forgets every entry and user, deleting their textures, or keeping them in the pool, when the context is current.
    void release(bool isContextCurrent);

private:
    struct Entry {
        PvSmartPtr<const PvOpenGLSharedTexels> texels;
        /// Only for texels that this device recorded.
        std::unique_ptr<PvOpenGLRasterDescription> description;
        /// 0 until the texels are first played here.
        std::uint32_t texture = 0;
        std::vector<PvOpenGLRasterRef*> users;
    };

    friend class PvOpenGLRasterRef;
    /// A user that goes.
    void drop(PvOpenGLRasterRef& user);
    Entry& entryFor(PvOpenGLRasterRef& user);
    static void join(Entry& entry, PvOpenGLRasterRef& user, PvOpenGLRasterTextureCache& cache);

    mutable std::mutex m_lock;
    std::map<const PvOpenGLSharedTexels*, Entry> m_entries;
    /// The entries that a description found, by their image.
    std::multimap<const PvGiRasterImage*, const PvOpenGLSharedTexels*> m_byImage;
    struct UnusedTexture {
        std::uint32_t name = 0;
        PvOpenGLTexturePool::Shape shape;
    };
    static PvOpenGLTexturePool::Shape shapeOf(const PvOpenGLSharedTexels& texels);

    std::vector<UnusedTexture> m_unusedTextures;
    PvOpenGLTexturePool* m_texturePool = nullptr;
};
