/// The textures of the images that the backgrounds of an OpenGL view show, kept from frame to frame.
#pragma once

#include "devices/opengl/PvGiOpenGLMaterialTextureData.h"
#include "devices/opengl/PvOpenGLTexturePool.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/raster/PvGiRasterImage.h"

class PvDbStub;

/// One texture for each background and image; a view shows one image background at a time, so that the texture of
/// another goes when one is asked for. A texture comes from the pool of the device's context, and goes back to it,
/// where there is one. Every operation but the destructor needs the view's context current.
class PvOpenGLBackgroundTextures
{
public:
    /// The pool, where not null, outlives the textures: the device gives them back before it lets the context go.
    explicit PvOpenGLBackgroundTextures(PvOpenGLTexturePool* pool = nullptr) : m_pool(pool) {}
    PvOpenGLBackgroundTextures(const PvOpenGLBackgroundTextures&) = delete;
    PvOpenGLBackgroundTextures& operator=(const PvOpenGLBackgroundTextures&) = delete;
    /// The textures that were not given back die with the context, which need not be current then.
    ~PvOpenGLBackgroundTextures() = default;

    struct Key {
        PvDbStub* background = nullptr;
        const PvGiRasterImage* image = nullptr;
        PvGiDrawableType type = PvGiDrawableType::ImageBackground;

        bool operator==(const Key&) const = default;
    };

    /// The texture of the image, made from it the first time within the limits. 0 for an image without pixels.
    std::uint32_t textureFor(const Key& key, const PvGiRasterImage& image, const PvOpenGLTextureLimits& limits);
    /// Gives the textures of every background back to the pool, or deletes them where there is none.
    void clear();
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        Key key;
        /// Keeps the image that the key names, so that no other can take its address.
        PvSmartPtr<const PvGiRasterImage> image;
        std::uint32_t name = 0;
        PvOpenGLTexturePool::Shape shape;
    };

    void remove(std::size_t index);

    PvOpenGLTexturePool* m_pool;
    PvArray<Entry> m_entries;
};

/// Whether a background of the kind draws an image of its own: those of one view replace each other.
bool pvIsViewBackground(PvGiDrawableType type);
