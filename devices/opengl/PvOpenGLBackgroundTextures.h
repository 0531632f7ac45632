/// The textures of the images that the backgrounds of an OpenGL view show, kept from frame to frame.
#pragma once

#include "devices/opengl/PvGiOpenGLMaterialTextureData.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/raster/PvGiRasterImage.h"

class PvDbStub;

/// One texture for each background and image; a view shows one image background at a time, so that the texture of
/// another goes when one is asked for. Every operation needs the view's context current.
class PvOpenGLBackgroundTextures
{
public:
    PvOpenGLBackgroundTextures() = default;
    PvOpenGLBackgroundTextures(const PvOpenGLBackgroundTextures&) = delete;
    PvOpenGLBackgroundTextures& operator=(const PvOpenGLBackgroundTextures&) = delete;
    /// The textures die with the context, which need not be current then.
    ~PvOpenGLBackgroundTextures() = default;

    struct Key {
        PvDbStub* background = nullptr;
        const PvGiRasterImage* image = nullptr;
        PvGiDrawableType type = PvGiDrawableType::ImageBackground;

        bool operator==(const Key&) const = default;
    };

    /// The texture of the image, made from it the first time within the limits. 0 for an image without pixels.
    std::uint32_t textureFor(const Key& key, const PvGiRasterImage& image, const PvOpenGLTextureLimits& limits);
    /// Deletes the textures of every background.
    void clear();
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        Key key;
        /// Keeps the image that the key names, so that no other can take its address.
        PvSmartPtr<const PvGiRasterImage> image;
        std::uint32_t name = 0;
    };

    void remove(std::size_t index);

    PvArray<Entry> m_entries;
};

/// Whether a background of the kind draws an image of its own: those of one view replace each other.
bool pvIsViewBackground(PvGiDrawableType type);
