/// The OpenGL device: it renders its views offscreen, into a framebuffer of an OpenGL context of its own.
#pragma once

#include "devices/opengl/PvGiOpenGLMaterialTextureData.h"
#include "devices/opengl/PvOpenGLBackgroundTextures.h"
#include "devices/opengl/PvOpenGLExtensions.h"
#include "devices/opengl/PvOpenGLRasterTextures.h"
#include "devices/opengl/PvOpenGLTexturePool.h"
#include "devices/win32/ExGsCompositeClientDeviceIface.h"
#include "devices/win32/ExGsWin32Device.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/runtime/threads/PvMutexAux.h"
#include "platform/PvOffscreenGLContext.h"

#include <algorithm>
#include <cstddef>
#include <map>

class PvGiMaterialTextureManager;
class PvOpenGLFramebuffer;

/// Properties, after those of ExGsWin32Device: "DiscardBackFaces" (bool), "RegenCoef" (double, read only: the
/// spacing of single-precision numbers at the translation of the views' matrices, 0 without views) and
/// "ClearScreen" (bool: the frame is cleared to the background colour before the views draw).
///
/// The context is made on the first update, on whichever thread calls it, and made current only for the update:
/// the caller's context is current again afterwards. A context or framebuffer that cannot be made is an error of
/// the update, with the reason in its text; it never leaves an empty picture behind as if it were drawn.
///
/// The framebuffer keeps the frame from one update to the next. Once there is a frame, and while "ClearScreen" is on,
/// the device draws a part of it: an update that finds only rectangles of the device invalid clears those to the
/// background and has the views that meet them draw within them alone, and leaves every other pixel as it was. A
/// view that is invalid beyond the rectangles is drawn over its whole rectangle. The first frame, a new size and
/// anything that invalidates the whole device make the next frame a whole one.
class ExGsOpenGLVectorizeDevice : public PvGsDevice, public ExGsWin32Device, public ExGsCompositeClientDeviceIface
{
    PV_DECLARE_CLASS(ExGsOpenGLVectorizeDevice, PvGsDevice);

    ExGsOpenGLVectorizeDevice();
    ~ExGsOpenGLVectorizeDevice() override;

    PvSmartPtr<PvRxDictionary> properties() override { return propertyDictionary(); }
    const PvDevicePropertyList& descriptorDictionary() const override;

    /// Throws InvalidInput for an empty device rectangle or one too large for OpenGL, and ExtendedError when the
    /// system gives no context.
    std::optional<PvGsDCRect> update() override;
    /// Once a frame is kept, and while "ClearScreen" is on.
    bool supportPartialUpdate() const override { return clearScreen && m_hasFrame; }
    /// Decides also how the views regenerate: they measure before the first frame, as they will draw.
    void setUserGiContext(PvGiContext* context) override;

    bool drawsToWindow() const override { return false; }
    void createDeviceContext() override;
    void releaseDeviceContext() override;

    bool canCopyToDC() const override { return true; }
    /// From the picture of the last update, into a target of 24 or 32 bits (InvalidInput for another depth); nothing
    /// before the first update.
    void copyToDC(const CopyRequest& request) override;

    double regenCoef() const;
    /// Whether the device's context is current on the calling thread.
    bool isContextCurrent() const;
    /// Makes the device's context current on this thread until the scope ends, for work outside an update; null
    /// when the device has no context yet or it is current already.
    std::unique_ptr<PvOffscreenGLContext::CurrentScope> makeContextCurrent() const;
    /// Those of the device's context; asked only while it is current, during an update.
    PvOpenGLExtensions& extensions() { return m_extensions; }
    /// What the device's context takes of textures, as learnt at the start of its last update; the defaults before.
    const PvOpenGLTextureLimits& textureLimits() const { return m_textureLimits; }
    /// Where material maps are loaded once for every view of the device.
    PvGiMaterialTextureManager& materialTextureManager();
    /// Taken around the loading of textures into what the views share, which views that record on several threads
    /// do at once; it locks only while several threads are in the kernel.
    PvMutexAux& textureLock() { return m_textureLock; }
    /// Binds the texture of the texels to GL_TEXTURE_2D, uploaded the first time: while the context is current.
    /// A screen is set as the polygon stipple instead.
    void bindMaterialTexture(const PvGiOpenGLMaterialTextureData& texels);
    /// The texels of the raster images that the views record, and their textures on this device.
    PvOpenGLRasterTextureCache& rasterTextures() { return m_rasterTextures; }
    /// The textures of the images of the view's backgrounds, kept from frame to frame while the context lives, and
    /// then given back to the pool that the next device on the context takes; while the context is current.
    PvOpenGLBackgroundTextures& backgroundTexturesOf(const PvGsView& view);
    /// As the view goes, or draws no image background: its textures go back to the pool.
    void dropBackgroundTexturesOf(const PvGsView& view);
    /// The most bytes that a recording held, with its arrays, as the views played it during the last update: what
    /// they hold at once of what they draw straight away, which stays bounded however much one drawable draws.
    std::size_t largestPlayedRecording() const { return m_largestPlayedRecording; }
    void notePlayedRecording(std::size_t bytes)
    {
        m_largestPlayedRecording = std::max(m_largestPlayedRecording, bytes);
    }

    bool discardBackFaces = false;
    bool clearScreen = true;

protected:
    PvSmartPtr<PvGsView> createViewObject() override;
    /// Throws what `update` throws for the device rectangle, before anything of its size is made: InvalidInput for an
    /// empty one or one too large for OpenGL, and ExtendedError when the system gives no context.
    void refuseUnrenderableSize();
    /// Called with the frame drawn and the context still current.
    virtual void onFrameDrawn(const PvOpenGLFramebuffer&) {}

private:
    /// Whether the next update can keep the frame but for the invalid rectangles.
    bool canDrawPartOfFrame() const;
    /// A visible view that is invalid where no invalid rectangle reaches is drawn over its whole rectangle.
    void invalidateAreasOfInvalidViews();
    void clearFrame();
    void learnTextureLimits();
    void deleteMaterialTextures();

    std::unique_ptr<PvOffscreenGLContext> m_context;
    std::unique_ptr<PvOpenGLFramebuffer> m_framebuffer;
    /// The textures of images that lost their users, from this device and those before it on the context.
    std::unique_ptr<PvOpenGLTexturePool> m_texturePool;
    PvOpenGLExtensions m_extensions;
    PvOpenGLTextureLimits m_textureLimits;
    PvSmartPtr<PvGiMaterialTextureManager> m_textureManager;
    PvMutexAux m_textureLock;
    /// The textures of the context by their texels, which they keep.
    struct MaterialTexture {
        PvSmartPtr<const PvGiOpenGLMaterialTextureData> texels;
        std::uint32_t name = 0;
        /// As the texels were when they were uploaded.
        PvOpenGLTexturePool::Shape shape;
    };
    std::map<const PvGiOpenGLMaterialTextureData*, MaterialTexture> m_materialTextures;
    PvOpenGLRasterTextureCache m_rasterTextures;
    /// Of each view that drew an image background while the context lived.
    std::map<const PvGsView*, PvOpenGLBackgroundTextures> m_backgroundTextures;
    /// Whether the framebuffer holds the frame of the last update, drawn to its end.
    bool m_hasFrame = false;
    std::size_t m_largestPlayedRecording = 0;
};
