/// The view of the OpenGL device, and the vectorizer that draws it into the device's framebuffer.
#pragma once

#include "devices/opengl/PvGsOpenGLGeometry.h"
#include "devices/opengl/PvGsOpenGLPlayback.h"
#include "devices/opengl/PvOpenGLBackgroundTextures.h"
#include "devices/opengl/PvOpenGLLights.h"
#include "devices/opengl/PvOpenGLMaterial.h"
#include "devices/opengl/metafile/PvOpenGLMetafileReader.h"
#include "devices/opengl/metafile/PvOpenGLMetafileWriter.h"
#include "devices/win32/PvFramebufferBox.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseMaterialVectorizer.h"
#include "platform/PvOffscreenGLContext.h"

class ExGsOpenGLVectorizeDevice;

/// Draws into the framebuffer that the device has bound, with its context current.
class ExGsOpenGLVectorizeView : public PvGsView
{
    PV_DECLARE_CLASS(ExGsOpenGLVectorizeView, PvGsView);

public:
    /// Gives the textures of its backgrounds back to its device's pool.
    ~ExGsOpenGLVectorizeView() override;

    /// In every mode, though the flat one tests no depth (what is drawn later covers what came before): there depth
    /// only cuts the view at its front and back clipping planes.
    std::optional<PvGsDepthRange> depthRange() const override;
    /// Uncut in a parallel view in the flat mode, unless one clipping plane alone is on.
    std::optional<PvGsDepthRange> sceneDepth() const override;
    bool projectionNeedsScene() const override;
    /// That of its device, cut to the view's part of it. Throws NotApplicable on a device without a picture.
    PvSmartPtr<PvGiRasterImage> getSnapShot(const PvGsDCRect& area) override;

protected:
    std::unique_ptr<PvGsBaseVectorizer> createVectorizer() override;
    /// Its recording draws nothing until the frame is set up, so that a copy may record on another thread.
    std::unique_ptr<PvGsBaseVectorizer> createRegenVectorizer() override { return createVectorizer(); }
};

/// Geometry reaches OpenGL in eye space, whose origin is the view's target: coordinates millions of units from the
/// drawing's origin are small there, and single-precision vertices stay sharp.
///
/// Everything drawn is recorded as an OpenGL metafile (a PvOpenGLStreamList) and played: into the metafile of a
/// cached drawable, which each display replays, or into a scratch metafile that is played as it fills. The
/// projection from eye space to the device is loaded once for each pass.
///
/// In the shaded modes a material lights what is drawn in it: its item keeps an OpenGL record, which the metafile
/// refers to, and the lights of the scene take the place of the headlight.
///
/// A pass outside the device's update, such as a selection, runs with the device's context current, and the caller's
/// current again at its end. Nothing is flushed after each primitive, though the device draws into a single buffer:
/// its picture is read only once the frame is finished, and a flush per primitive costs minutes for a large drawing
/// on a software rasterizer.
///
/// Backgrounds are drawn outside the flat mode only, behind everything and unlit; their images as textures of their
/// own. What lies outside the work set of a long transaction is faded into the background by fog.
class PvGsOpenGLVectorizer final : public PvGsBaseMaterialVectorizer, public PvGsPropertiesDirectRenderOutput
{
public:
    explicit PvGsOpenGLVectorizer(PvGsView& view);
    ~PvGsOpenGLVectorizer() override;

    void beginViewVectorization() override;
    void endViewVectorization() override;
    void prepareDisplay() override;
    void display(bool update) override;
    void onTraitsModified() override;
    /// What lies within a pixel each way lights the pixel of its middle, as its recording lays it out.
    bool lightsAllInkInItsPixel() const override { return true; }
    /// Its primitives in the order given, where the pixels are the device's units: thin lines as the player moves
    /// them, and each as far as OpenGL may light the last pixels of a thin line beyond its ends where the player moves
    /// those (mayMoveLineEnds).
    std::optional<std::pair<PvGiPixelOffsets, PvGiPixelOffsets>> pixelOffsetsInDrawingOrder() const override;
    void spreadInkOf(PvGiLastInkGrid& grid) const override;
    /// Whether a thin line may be drawn with a pattern, whose ends the player moves on past their pixels so that
    /// OpenGL lights those pixels: a plain one lights the pixels of its ends through the subpixel chains, and none
    /// beyond the pixels that its box holds.
    bool mayMoveLineEnds() const;
    /// Faces hide what lies behind them by the depth of each pixel.
    bool testsDepthOfHiddenLines() const override { return true; }
    /// As an image of what shows of it; the recording of a cache keeps an image of all of it, which the view may move.
    void ownerDrawDc(const PvGiPlacedSelfDrawable& placed) override;
    /// Never highlighted: the screen of the highlight is for geometry.
    void rasterImageDc(const PvGiPlacedImage& image) override;
    /// Its lines are a text's, which no plot style dashes, however the stages before the geometry take it apart.
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
              PvStringView characters, bool raw, const PvGiTextStyle& style) override;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction, double height,
              double widthFactor, double obliquingAngle, PvStringView characters) override;

    PvSmartPtr<PvRxObject> createMetafile() override;
    void beginMetafile(PvRxObject& metafile) override;
    bool endMetafile(PvRxObject& metafile) override;
    void playMetafile(const PvRxObject& metafile) override;
    /// The room of the played stream's arrays.
    void passRoomOn(PvRxObject& played, PvRxObject& next) override;
    std::size_t recordedBytes() const override;
    bool usesPerViewMetafiles() const override { return true; }
    /// Through OpenGL's model-view matrix, which is the identity outside: a metafile's eye-space geometry can be moved
    /// as the view moves sideways, and the shared graphics of a block to where each reference places them.
    bool placesMetafiles() const override { return true; }

    void addDistantLight(const PvGiDistantLightTraitsData& light) override;
    void addPointLight(const PvGiPointLightTraitsData& light) override;
    void addSpotLight(const PvGiSpotLightTraitsData& light) override;
    /// Transient drawables drawn straight to the screen or highlighted are drawn over the scene: without a depth
    /// test, and by the headlight.
    void setRenderType(int renderType) override;

    PvGsPropertiesDirectRenderOutput* directRenderOutput() override { return this; }
    void displayViewportScene() override;
    /// The flat one while the scene's background is drawn.
    PvGiRenderMode renderMode() const override;
    /// Images only: the backgrounds draw their polygons as geometry.
    Outputs supportedOutputs() const override { return Output::Image; }
    void outputImage(std::span<const PvGePoint3d, 4> corners, const PvGiRasterImage& image,
                     const ImageParams& params) override;

protected:
    /// Records as the root does, with the limits that it asked of OpenGL: nothing here calls OpenGL.
    void beginRegenCopy(const PvGsBaseVectorizer& root) override;
    /// The polylines of a drawable end with it, as they do where it is recorded on its own.
    bool doDraw(PvGiAttributes attributes, const PvGiDrawable& drawable) override;
    PvSmartPtr<PvGiMaterialItem> createMaterialItem(PvGiMaterialItem* previous, PvDbStub* materialId,
                                                    const PvGiMaterialTraitsData& traits) override;
    void applyMaterialItem(PvGiMaterialItem* item, PvDbStub* materialId) override;

private:
    /// From eye space to OpenGL's clip space, whose depth cuts at the view's clipping planes.
    PvGeMatrix3d eyeToClipMatrix() const;
    /// From eye space to the framebuffer's pixels; none for a device without pixels.
    std::optional<PvGeMatrix3d> eyeToPixels() const;
    /// Where lines are cut in eye space before they reach floats: around the view's field, in pixels of that size; in
    /// the plane of the target, and before the near plane, for a perspective view.
    std::optional<PvViewGuard> guardOfView(double pixelSize) const;
    /// Cuts lines and samples curves for the view as it stands, or for a recording that may be played elsewhere.
    void limitToTheViewAsItStands(bool isPlayedAsItStands);
    void confineToClipRegion(const PvFramebufferBox& viewBox);
    std::optional<PvColorRef> solidBackground() const;
    void showBackgroundOnHiddenFaces();
    /// The view's background, flat and behind what follows; drawn again, its properties are not brought up to date.
    void drawViewportScene(bool isFirstTime);
    void setUpRenderMode();
    void setUpHeadlight();
    void addSceneLight(const PvOpenGLLight& light);
    void setUpTextureMapping();
    /// Blends what follows into the background by the drawing's fade percentage, or stops.
    void applyFog(bool on);
    PvOpenGLLightContext lightContext() const;
    ExGsOpenGLVectorizeDevice* openGLDevice() const;
    /// The diffuse map of the material as the item's texture, when it can be loaded.
    void loadDiffuseTexture(PvGiMaterialItem& item, const PvGiMaterialTraitsData& traits,
                            PvOpenGLMaterialRecord& record);
    bool isMirrored() const;
    void setUpGeometry();
    /// With the largest texture that OpenGL takes.
    /// What the device offers, as learnt on the thread whose context is current: copies take the root's.
    void setUpGeometryWith(GLint largestTexture, bool needsPowersOfTwo);
    void beginPass();
    PvOpenGLPen penOfTraits();
    bool coversAsAPlanFill(const PvGiSubEntityTraitsData& traits) const;

    /// Plays what the scratch metafile holds, and starts it again while the frame is set up.
    void playScratch();
    /// Into OpenGL, as the model-view matrix places it, telling the device how large it was.
    void play(const PvOpenGLStreamList& stream);
    /// The scale of OpenGL's eye space to the view's (see kLeastUnscaledField): 1 for a view that floats hold.
    double eyeScaleOfView() const;
    /// From OpenGL's eye space to the view's.
    PvGeMatrix3d fromOpenGLEye() const;
    /// What takes a stream stored at `streamScale` to the view's eye space, as the view's eye space at its eye scale:
    /// into OpenGL's model-view matrix.
    void loadModelView(const PvGeMatrix3d& streamToEye, double streamScale);
    /// The view's eye space, at its eye scale, for what OpenGL is given directly: points multiplied by the scale.
    void loadEyeSpace();
    /// Into OpenGL's model-view matrix, unless it holds that already.
    void loadMatrix(const PvGeMatrix3d& matrix);
    /// An image magnified beyond what floats resolve is laid only where the view shows it.
    void drawRasterImage(const PvGiPlacedImage& image);
    /// The part of such an image that shows, in fractions of its width and height; none for any other image.
    std::optional<PvGeExtents2d> imageWindowInView(const PvGiPlacedImage& image) const;
    /// Once in a run: the writer left out a primitive that lies too far out for the view to show.
    void reportFarGeometry() const;

    PvOpenGLMetafileWriter m_writer;
    PvGsOpenGLPlayback m_playback;
    PvOpenGLMetafileReader m_reader{m_playback};
    PvGsOpenGLGeometry m_geometry{m_writer};
    PvSmartPtr<PvOpenGLStreamList> m_scratch;
    bool m_isFrameSetUp = false;
    /// As OpenGL told it when the pass began.
    GLint m_largestTexture = 0;
    bool m_needsPowersOfTwo = false;
    /// Into the recording of a cache, which plays again after the view has moved.
    bool m_isRecordingForLater = false;
    /// The view's own part of the picture, in eye space.
    std::optional<PvGeExtents2d> m_viewWindow;
    PvGeMatrix3d m_loadedModelView;
    /// The view's eye scale as the frame, and what is recorded for it, were set up.
    double m_eyeScale = 1.0;
    PvOpenGLLights m_lights;
    /// Whether the scene being displayed drew an image of a background.
    bool m_hasDrawnBackgroundImage = false;
    /// The stencil bits that confine drawing to the clip region and to the invalid rectangles.
    std::uint32_t m_stencilMarks = 0;
    bool m_isDrawingScene = false;
    bool m_isFogOn = false;
    /// The device's context made current for a pass outside its update.
    std::unique_ptr<PvOffscreenGLContext::CurrentScope> m_contextOutsideUpdate;
};
