#include "devices/opengl/ExGsOpenGLVectorizeView.h"

#include "devices/opengl/ExGsOpenGLBitmapVectorizeDevice.h"
#include "devices/opengl/PvOpenGL.h"
#include "devices/win32/PvFramebufferBox.h"
#include "devices/win32/PvOwnerDrawnImage.h"
#include "devices/win32/PvPerspectiveStages.h"
#include "kernel/geometry/polygons/PvGePolygonCutting.h"
#include "kernel/gi/materials/PvGiMaterialTextureManager.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/simplifier/PvGiImageFrame.h"
#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/properties/PvGsViewportProperties.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <cmath>
#include <utility>

PV_DEFINE_CLASS(ExGsOpenGLVectorizeView);

namespace {

constexpr std::uint32_t kOpaque = 0xFF;
/// The stencil bits of a view's clip region, and of the invalid rectangles of a frame drawn in part.
constexpr GLuint kClipBit = 0x1;
constexpr GLuint kInvalidBit = 0x2;
/// The stencil bit of the pixels where a face that hides in the hidden-line mode is nearest.
constexpr GLuint kHiddenFaceBit = PvGsOpenGLPlayback::kHiddenFaceBit;
/// Depth runs this far from the eye both ways: the camera then takes the depth of the scene.
constexpr double kDeepest = 1e30;
/// The depth of a scene that the flat mode does not cut, or cuts at both clipping planes: the projection then fits
/// the planes that are on, and needs nothing of the scene.
constexpr PvGsDepthRange kUncutScene{.farZ = -1e20, .nearZ = 1e20};
/// The scratch metafile is played when it holds more records than this, in bytes.
constexpr std::uint32_t kLargestScratch = 1 << 20;
/// Textures of images are kept below this on a side, whatever the implementation would take: 64 MB at most.
constexpr std::uint32_t kLargestTexture = 4096;
/// How far short of a pixel's edge what is drawn may lie and light the next pixel, in pixels: thin lines are moved a
/// 256th of a pixel across and two down, and OpenGL places vertices at 256ths of a pixel.
constexpr double kInkEdgeTolerance = 1.0 / 64;
/// How far off its ends OpenGL may light pixels of a thin line whose ends the player moves, in pixels: the end of a
/// patterned line goes on along it past the edge of its pixel, from as far as it lies from the middle of its column
/// or row, and crosses into the row or column beside at up to half a pixel along a slope of one.
constexpr double kLineEndReach = 0.5;
/// What lies within a pixel next to the view's edge may be lit by a line that the edge cuts short.
constexpr double kCutEdgePixels = 1.0;

/// Red in the low byte, as OpenGL takes its bytes.
std::uint32_t rgbaOf(PvCmEntityColor color, std::uint8_t alpha)
{
    return static_cast<std::uint32_t>(color.red()) | static_cast<std::uint32_t>(color.green()) << 8 |
           static_cast<std::uint32_t>(color.blue()) << 16 | static_cast<std::uint32_t>(alpha) << 24;
}

/// Takes device units to the square from -1 to 1: the device rectangle's first corner is the lower left of the
/// picture, whichever way its axes run.
PvGeMatrix3d deviceToClipMatrix(const PvGsDCRect& device)
{
    const double width = device.max.x - device.min.x;
    const double height = device.max.y - device.min.y;
    PvGeMatrix3d matrix;
    matrix(0, 0) = 2.0 / width;
    matrix(0, 3) = -1.0 - 2.0 * device.min.x / width;
    matrix(1, 1) = 2.0 / height;
    matrix(1, 3) = -1.0 - 2.0 * device.min.y / height;
    return matrix;
}

/// Patterns beyond the last, or below the first, are solid: among them the entity's own, which the kernel draws.
constexpr int kLinePatterns = 30;
constexpr int kFillPatterns = 8;
/// The four end and join styles; those above are the entity's own, which is round here.
constexpr int kLastLineStyle = 3;

std::uint8_t patternOf(int value, int count)
{
    return value >= 1 && value <= count ? static_cast<std::uint8_t>(value) : 0;
}

/// The entity's own style is the drawing's.
std::uint8_t styleOf(int value, int drawingStyle)
{
    if (value >= 0 && value <= kLastLineStyle)
        return static_cast<std::uint8_t>(value);
    return drawingStyle >= 0 && drawingStyle <= kLastLineStyle ? static_cast<std::uint8_t>(drawingStyle)
                                                               : PvOpenGLLineStyle::kRound;
}

/// An image whose side spans more picture pixels than this is laid only where the view shows it: beyond, its texture
/// coordinates and the corners of its face cut by the view, in floats, no longer resolve the picture's pixels.
constexpr double kMostPixelsAcrossAnImage = 65536.0;
/// The distance from a pixel's centre to its sides, in pixels.
constexpr double kHalfPixel = 0.5;
/// The part of such an image that is laid reaches this share of the view's field beyond each of its sides.
constexpr double kImageWindowMargin = 0.125;

/// Lines within this many pixels beyond the view's field are recorded as they are: floats place what lies there within
/// a sixteenth of a pixel. Farther out, they are cut.
constexpr double kGuardPixels = 1 << 20;

/// A view whose field is at least this across keeps OpenGL's eye space its own. A smaller one has its eye space scaled
/// by a power of two that brings the field to between one and two units: floats no longer hold the scale of its
/// projection below a field of about 1e-36 across, nor the digits of its points below their least normal number,
/// 1.2e-38, and wide lines, whose outlines take a difference below 1e-10 for no direction, lose segments a few pixels
/// long in a field of a ten-millionth. Scaled by a power of two, the points and matrices keep every digit.
constexpr double kLeastUnscaledField = 0x1p-16;

/// The eye scale of a view of a field of that width and height: 1, or a power of two for a field too small for floats.
double eyeScaleOfField(double width, double height)
{
    const double field = std::max(std::abs(width), std::abs(height));
    if (!(field > 0.0 && field < kLeastUnscaledField))
        return 1.0;
    return std::ldexp(1.0, -std::ilogb(field));
}

/// The guard and the sampling window as OpenGL's eye space at that scale holds them.
PvViewGuard scaledGuard(const PvViewGuard& guard, double scale)
{
    const PvGuardBox& box = guard.box;
    return {
        .box = {.xMin = box.xMin * scale, .yMin = box.yMin * scale, .xMax = box.xMax * scale, .yMax = box.yMax * scale},
        .focalLength = guard.focalLength ? std::optional(*guard.focalLength * scale) : std::nullopt};
}

/// The modes in which faces lie a little behind the edges drawn on them.
bool drawsEdgesOverFaces(PvGiRenderMode mode)
{
    return mode == PvGiRenderMode::HiddenLine || mode == PvGiRenderMode::FlatShadedWithWireframe ||
           mode == PvGiRenderMode::GouraudShadedWithWireframe;
}

/// The modes that blend a translucent colour into what lies under it, as the flat mode and the other devices draw it:
/// the flat mode, the wireframe, and the hidden-line mode, whose faces hide opaque in the background's colour while
/// its lines, texts and images show what they cross; one face that is not flat is all it takes to remove a drawing's
/// hidden lines. The shaded modes screen translucent faces with a stipple and draw their lines opaque.
bool blendsTranslucentColors(PvGiRenderMode mode)
{
    return mode <= PvGiRenderMode::HiddenLine;
}

} // namespace

std::optional<PvGsDepthRange> ExGsOpenGLVectorizeView::depthRange() const
{
    return PvGsDepthRange{.farZ = -kDeepest, .nearZ = kDeepest};
}

std::optional<PvGsDepthRange> ExGsOpenGLVectorizeView::sceneDepth() const
{
    return projectionNeedsScene() ? PvGsView::sceneDepth() : kUncutScene;
}

bool ExGsOpenGLVectorizeView::projectionNeedsScene() const
{
    // Without a depth test, depth only cuts: a single plane needs the scene to bound the other side. A perspective
    // projection cuts a range too deep for floats back to its far end, which would lose the scene when the eye is far
    // from the target: the scene bounds it.
    return !(mode() <= PvGiRenderMode::Optimized2d && !isPerspective() && isFrontClipped() == isBackClipped());
}

PvSmartPtr<PvGiRasterImage> ExGsOpenGLVectorizeView::getSnapShot(const PvGsDCRect& area)
{
    if (!pvCast<ExGsOpenGLBitmapVectorizeDevice>(device()))
        pvThrowError(PvResult::NotApplicable);
    return deviceSnapshotInViewport(area);
}

ExGsOpenGLVectorizeView::~ExGsOpenGLVectorizeView()
{
    if (auto* const openGL = pvCast<ExGsOpenGLVectorizeDevice>(device()))
        openGL->dropBackgroundTexturesOf(*this);
}

std::unique_ptr<PvGsBaseVectorizer> ExGsOpenGLVectorizeView::createVectorizer()
{
    return std::make_unique<PvGsOpenGLVectorizer>(*this);
}

PvGsOpenGLVectorizer::PvGsOpenGLVectorizer(PvGsView& view)
    : PvGsBaseMaterialVectorizer(view, {MaterialOption::TextureMapping, MaterialOption::MaterialItems}),
      m_scratch(pvCreate<PvOpenGLStreamList>())
{
    dashFollowsPictureOf(&m_geometry);
    textsShowOnPixelsOf(&m_geometry);
    m_geometry.setStartsAnotherMetafile([this] { recordInAnotherPart(); });
}

PvGsOpenGLVectorizer::~PvGsOpenGLVectorizer() = default;

void PvGsOpenGLVectorizer::beginViewVectorization()
{
    if (const ExGsOpenGLVectorizeDevice* const device = openGLDevice())
        m_contextOutsideUpdate = device->makeContextCurrent();
    PvGsBaseMaterialVectorizer::beginViewVectorization();
    beginPass();
    if (!isExtentsPass() && view().device())
        setUpGeometry();
}

void PvGsOpenGLVectorizer::beginRegenCopy(const PvGsBaseVectorizer& root)
{
    PvGsBaseMaterialVectorizer::beginViewVectorization();
    beginPass();
    const auto* const openGLRoot = dynamic_cast<const PvGsOpenGLVectorizer*>(&root);
    if (!isExtentsPass() && view().device())
        setUpGeometryWith(openGLRoot ? openGLRoot->m_largestTexture : 0, openGLRoot && openGLRoot->m_needsPowersOfTwo);
}

bool PvGsOpenGLVectorizer::doDraw(PvGiAttributes attributes, const PvGiDrawable& drawable)
{
    // Drawn straight away, or on threads in runs of many, drawables share a stream; in the cache each has its own,
    // whose polylines end with it. A line that starts where another drawable's ended lights its ends either way.
    m_writer.endPolylines();
    const bool isComplete = PvGsBaseMaterialVectorizer::doDraw(attributes, drawable);
    m_writer.endPolylines();
    return isComplete;
}

void PvGsOpenGLVectorizer::beginPass()
{
    output().setDestGeometry(m_geometry);
    m_geometry.setDrawContext(this);
    m_geometry.setDeviation(eyeDeviation());
    m_isFrameSetUp = false;
}

void PvGsOpenGLVectorizer::endViewVectorization()
{
    if (m_isFrameSetUp) {
        playScratch();
        loadEyeSpace();
        m_reader.endFrame();
        if (m_writer.isRecording())
            m_writer.endMetafile();
        m_playback.endRaster();
        applyFog(false);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_POLYGON_OFFSET_FILL);
        m_isFrameSetUp = false;
    }
    output().disconnect();
    PvGsBaseMaterialVectorizer::endViewVectorization();
    m_contextOutsideUpdate.reset();
}

/// What the geometry needs to record: it may record before the frame is set up, while the view regenerates.
void PvGsOpenGLVectorizer::setUpGeometry()
{
    GLint largestTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
    auto* const device = pvCast<ExGsOpenGLVectorizeDevice>(view().device());
    setUpGeometryWith(largestTexture,
                      device && !device->extensions().isAvailable(PvOpenGLExtension::TextureNonPowerOfTwo));
}

void PvGsOpenGLVectorizer::setUpGeometryWith(GLint largestTexture, bool needsPowersOfTwo)
{
    const PvGeVector2d pixelsPerUnit = view().getNumPixelsInUnitSquare(view().target(), false);
    const double pixels = std::max(std::abs(pixelsPerUnit.x), std::abs(pixelsPerUnit.y));
    const double pixelSize = pixels > 0.0 ? 1.0 / pixels : 1.0;
    m_eyeScale = eyeScaleOfView();
    m_writer.setScale(m_eyeScale);
    m_largestTexture = largestTexture;
    m_needsPowersOfTwo = needsPowersOfTwo;
    const PvColorRef background = view().device()->getBackgroundColor();
    m_geometry.setPixelSize(pixelSize);
    auto* const device = pvCast<ExGsOpenGLVectorizeDevice>(view().device());
    m_geometry.setTextureLimits(std::min(static_cast<std::uint32_t>(std::max(largestTexture, 1)), kLargestTexture),
                                needsPowersOfTwo, pvSwapRedAndBlue(background));
    m_geometry.setPalette(view().device()->logicalPalette());
    const PvGiRenderMode mode = renderMode();
    m_geometry.setLitFaces(mode >= PvGiRenderMode::FlatShaded && mode <= PvGiRenderMode::GouraudShadedWithWireframe,
                           mode == PvGiRenderMode::GouraudShaded || mode == PvGiRenderMode::GouraudShadedWithWireframe);
    m_geometry.setKeepsTexelEdges(mode == PvGiRenderMode::Optimized2d &&
                                  context().rasterImageQuality() == PvGiContext::ImageQuality::Draft);
    m_geometry.setRasterTextures(device ? &device->rasterTextures() : nullptr);
    m_geometry.setCullsBackFaces(device && device->discardBackFaces);
    // Where lines are cut, and circles and arcs sampled finely, as the view stands: as it is recorded, or as what was
    // recorded for later plays.
    const std::optional<PvViewGuard> guard = guardOfView(pixelSize);
    const std::optional<PvGiSamplingWindow> window = pvViewSamplingWindow(view());
    m_geometry.setGuard(guard);
    m_geometry.setSamplingWindow(window);
    // The player works in OpenGL's eye space.
    m_reader.setFarGuard(guard ? std::optional(scaledGuard(*guard, m_eyeScale)) : std::nullopt);
    std::optional<PvGeMatrix3d> toWindow = eyeToPixels();
    if (toWindow) {
        // The projection takes the screen's depth, from 0 nearest to 1 farthest, to the depth of OpenGL's window.
        const PvGeMatrix3d eyeToScreen = view().eyeToScreenMatrix();
        for (int column = 0; column < 4; ++column)
            (*toWindow)(2, column) = eyeToScreen(2, column);
        *toWindow = *toWindow * fromOpenGLEye();
    }
    m_reader.setWindow(toWindow);
    m_viewWindow = view().isPerspective() ? std::nullopt : std::optional(view().viewportEyeCorners());
    limitToTheViewAsItStands(!m_isRecordingForLater);
    m_playback.setFrame(pixelSize * m_eyeScale, mode, solidBackground().value_or(background));
    m_playback.setDevice(device);
    m_playback.setDepthCuts(view().isPerspective() || view().isFrontClipped() || view().isBackClipped());
    m_playback.setWidePoints(context().lineweightStyle().atPoints);
}

/// What is kept may be played where the view has moved, or where another reference places it.
void PvGsOpenGLVectorizer::limitToTheViewAsItStands(bool isPlayedAsItStands)
{
    m_geometry.setCutsToGuard(isPlayedAsItStands);
    m_geometry.setViewWindow(isPlayedAsItStands ? m_viewWindow : std::nullopt);
}

std::optional<PvViewGuard> PvGsOpenGLVectorizer::guardOfView(double pixelSize) const
{
    const PvGeExtents2d field = view().viewportEyeCorners();
    const double margin = kGuardPixels * pixelSize;
    if (!(margin > 0.0 && std::isfinite(margin)))
        return std::nullopt;
    const PvGuardBox box{.xMin = field.minPoint().x - margin,
                         .yMin = field.minPoint().y - margin,
                         .xMax = field.maxPoint().x + margin,
                         .yMax = field.maxPoint().y + margin};
    if (!view().isPerspective())
        return PvViewGuard{.box = box};
    const double focalLength = view().focalLength();
    if (!(focalLength > 0.0 && std::isfinite(focalLength)))
        return std::nullopt;
    return PvViewGuard{.box = box, .focalLength = focalLength};
}

PvSmartPtr<PvRxObject> PvGsOpenGLVectorizer::createMetafile()
{
    return pvCreate<PvOpenGLStreamList>();
}

void PvGsOpenGLVectorizer::beginMetafile(PvRxObject& metafile)
{
    PvGsBaseMaterialVectorizer::beginMetafile(metafile);
    // A drawable without a cache is recorded to be played at once, as the view stands.
    m_isRecordingForLater = vectorizerFlags().has(PvGiVectorizerFlag::PlayingCache);
    limitToTheViewAsItStands(!m_isRecordingForLater);
    playScratch();
    if (m_writer.isRecording())
        m_writer.endMetafile();
    m_writer.beginMetafile(*pvStrictCast<PvOpenGLStreamList>(&metafile));
}

bool PvGsOpenGLVectorizer::endMetafile(PvRxObject& metafile)
{
    const bool isKept = std::exchange(m_isRecordingForLater, false);
    limitToTheViewAsItStands(true);
    const bool hasGeometry = m_writer.endMetafile();
    // What is played at once and dropped keeps its room for the next recording.
    if (isKept)
        pvStrictCast<PvOpenGLStreamList>(&metafile)->trimArrays();
    if (m_writer.hasLeftOutFarGeometry())
        reportFarGeometry();
    if (m_isFrameSetUp)
        m_writer.beginMetafile(*m_scratch);
    return PvGsBaseMaterialVectorizer::endMetafile(metafile) && hasGeometry;
}

void PvGsOpenGLVectorizer::playMetafile(const PvRxObject& metafile)
{
    PvGsBaseMaterialVectorizer::playMetafile(metafile);
    if (!m_isFrameSetUp)
        return;
    playScratch();
    // OpenGL's matrix follows the output transform, so that metafiles placed alike draw together, and takes each to
    // the origin that its coordinates are measured from.
    const auto& stream = *pvStrictCast<const PvOpenGLStreamList>(&metafile);
    const PvGeVector3d& origin = stream.origin();
    const bool isAtZero = origin.x == 0.0 && origin.y == 0.0 && origin.z == 0.0;
    loadModelView(isAtZero ? outputTransform() : outputTransform() * PvGeMatrix3d::translation(origin), stream.scale());
    applyFog(vectorizerFlags().has(PvGiVectorizerFlag::Faded));
    play(stream);
}

void PvGsOpenGLVectorizer::passRoomOn(PvRxObject& played, PvRxObject& next)
{
    pvStrictCast<PvOpenGLStreamList>(&next)->takeArrayRoomOf(*pvStrictCast<PvOpenGLStreamList>(&played));
}

std::size_t PvGsOpenGLVectorizer::recordedBytes() const
{
    // What is drawn straight away goes into the scratch stream, which plays on its own.
    return m_writer.isRecordingInto(*m_scratch) ? 0 : m_writer.recordedBytes();
}

double PvGsOpenGLVectorizer::eyeScaleOfView() const
{
    return eyeScaleOfField(view().fieldWidth(), view().fieldHeight());
}

PvGeMatrix3d PvGsOpenGLVectorizer::fromOpenGLEye() const
{
    return PvGeMatrix3d::scaling(1.0 / m_eyeScale);
}

void PvGsOpenGLVectorizer::loadEyeSpace()
{
    loadModelView(PvGeMatrix3d(), m_eyeScale);
}

void PvGsOpenGLVectorizer::loadModelView(const PvGeMatrix3d& streamToEye, double streamScale)
{
    // Powers of two: the products keep every digit, and a stream recorded at the view's scale loads as it would at 1.
    if (m_eyeScale == 1.0 && streamScale == 1.0)
        return loadMatrix(streamToEye);
    loadMatrix(PvGeMatrix3d::scaling(m_eyeScale) * streamToEye * PvGeMatrix3d::scaling(1.0 / streamScale));
}

void PvGsOpenGLVectorizer::loadMatrix(const PvGeMatrix3d& matrix)
{
    const auto isSame = [&] {
        return std::equal(&matrix.entry[0][0], &matrix.entry[0][0] + 16, &m_loadedModelView.entry[0][0]);
    };
    if (isSame())
        return;
    // What waits to be drawn was placed by the matrix before.
    m_reader.finish();
    glMatrixMode(GL_MODELVIEW);
    glLoadTransposeMatrixd(&matrix.entry[0][0]);
    m_loadedModelView = matrix;
    m_reader.setPlacement(matrix);
}

void PvGsOpenGLVectorizer::playScratch()
{
    if (!m_writer.isRecordingInto(*m_scratch))
        return;
    // What was drawn straight away lies in the view's eye space.
    const bool hasGeometry = m_writer.endMetafile();
    if (m_writer.hasLeftOutFarGeometry())
        reportFarGeometry();
    if (hasGeometry) {
        loadModelView(PvGeMatrix3d(), m_scratch->scale());
        play(*m_scratch);
        const auto next = pvCreate<PvOpenGLStreamList>();
        next->takeArrayRoomOf(*m_scratch);
        m_scratch = next;
    }
    m_writer.beginMetafile(*m_scratch);
}

void PvGsOpenGLVectorizer::play(const PvOpenGLStreamList& stream)
{
    if (ExGsOpenGLVectorizeDevice* const device = openGLDevice())
        device->notePlayedRecording(stream.size() + stream.arrayBytes());
    m_reader.play(stream);
}

void PvGsOpenGLVectorizer::reportFarGeometry() const
{
    static std::atomic<bool> s_hasWarned = false;
    if (s_hasWarned.exchange(true))
        return;
    const PvGiDrawable* const drawable = currentDrawable();
    const PvRxClass* const drawableClass = drawable && drawable->id() ? drawable->rxClass() : nullptr;
    pvSystemServices().warning(
        drawableClass
            ? pvFormat(u"One of scene objects contains too large extents to display (class: %ls).",
                       drawableClass->name())
            : PvString(u"One of scene objects contains too large extents to display. Invalid geometry removed."));
}

void PvGsOpenGLVectorizer::prepareDisplay()
{
    PvGsBaseMaterialVectorizer::prepareDisplay();
    if (isExtentsPass() || !view().device())
        return;
    const PvGsDevice& device = *view().device();
    const std::optional<PvFramebufferBox> box =
        pvFramebufferBox(device.deviceRect(), device.width(), device.height(), view().viewportDeviceCorners());
    if (!box)
        return;

    glScissor(box->left, box->bottom, box->width, box->height);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
    glLineWidth(1.0F);
    glPointSize(1.0F);
    confineToClipRegion(*box);
    setUpRenderMode();

    // The eye scale is known before anything is recorded for the frame.
    m_eyeScale = eyeScaleOfView();
    glMatrixMode(GL_PROJECTION);
    const PvGeMatrix3d projection = m_eyeScale == 1.0 ? eyeToClipMatrix() : eyeToClipMatrix() * fromOpenGLEye();
    glLoadTransposeMatrixd(&projection.entry[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_loadedModelView = PvGeMatrix3d();
    m_reader.setPlacement(m_loadedModelView);

    setUpGeometry();
    m_geometry.setDrawContext(this);
    m_isFrameSetUp = true;
    if (!m_writer.isRecording())
        m_writer.beginMetafile(*m_scratch);
}

/// Marks the inside of the view's clip contours, by the even-odd rule, in one bit of the stencil: a fan from any
/// point inverts each pixel as often as the contours go round it. While the device draws a part of its frame, another
/// bit marks the invalid rectangles that meet the view. Drawing is then confined to the pixels that have every bit
/// marked.
void PvGsOpenGLVectorizer::confineToClipRegion(const PvFramebufferBox& viewBox)
{
    const PvArray<PvGeRing>& contours = view().viewportClipRegion();
    const PvGsDevice& device = *view().device();
    const PvArray<PvGsDCRect> invalid = device.isWhollyInvalid() ? PvArray<PvGsDCRect>() : view().viewInvalidRects();
    const bool marksHiddenFaces = view().mode() == PvGiRenderMode::HiddenLine;
    if (contours.empty() && invalid.empty() && !marksHiddenFaces) {
        glDisable(GL_STENCIL_TEST);
        m_playback.setStencilMarks(std::nullopt);
        return;
    }

    glStencilMask(kClipBit | kInvalidBit | kHiddenFaceBit);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    if (!contours.empty()) {
        glMatrixMode(GL_PROJECTION);
        const PvGeMatrix3d deviceToClip = deviceToClipMatrix(device.deviceRect());
        glLoadTransposeMatrixd(&deviceToClip.entry[0][0]);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glStencilMask(kClipBit);
        glStencilFunc(GL_ALWAYS, 0, kClipBit);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        for (const PvGeRing& contour : contours) {
            if (contour.size() < 3)
                continue;
            glBegin(GL_TRIANGLE_FAN);
            for (const PvGePoint2d& corner : contour)
                glVertex2d(corner.x, corner.y);
            glEnd();
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    if (!invalid.empty()) {
        // The pixels that the device cleared for each rectangle, within the view.
        glStencilMask(kInvalidBit);
        glClearStencil(kInvalidBit);
        for (const PvGsDCRect& rect : invalid) {
            const std::optional<PvFramebufferBox> box =
                pvFramebufferBox(device.deviceRect(), device.width(), device.height(), PvGsDCRectDouble::from(rect));
            if (const std::optional<PvFramebufferBox> inView =
                    box ? pvIntersectFramebufferBoxes(*box, viewBox) : std::nullopt) {
                glScissor(inView->left, inView->bottom, inView->width, inView->height);
                glClear(GL_STENCIL_BUFFER_BIT);
            }
        }
        glClearStencil(0);
        glScissor(viewBox.left, viewBox.bottom, viewBox.width, viewBox.height);
    }
    const GLuint marks = (contours.empty() ? 0 : kClipBit) | (invalid.empty() ? 0 : kInvalidBit);
    glStencilFunc(GL_EQUAL, static_cast<GLint>(marks), marks);
    // In the hidden-line mode, what is drawn nearest on a pixel clears its mark, and a face that hides sets it.
    glStencilMask(marksHiddenFaces ? kHiddenFaceBit : 0);
    glStencilOp(GL_KEEP, GL_KEEP, marksHiddenFaces ? GL_REPLACE : GL_KEEP);
    m_stencilMarks = marks;
    m_playback.setStencilMarks(marksHiddenFaces ? std::optional(marks) : std::nullopt);
}

/// The colour of the view's background where that is one colour.
std::optional<PvColorRef> PvGsOpenGLVectorizer::solidBackground() const
{
    const PvGsViewportProperties* const properties = view().viewportProperties();
    const std::optional<PvCmEntityColor> solid =
        properties ? properties->shownSolidBackground(*this) : std::optional<PvCmEntityColor>();
    if (!solid || !solid->isByColor())
        return std::nullopt;
    return pvColorRef(solid->red(), solid->green(), solid->blue());
}

/// Faces hide in the hidden-line mode in the colour of the view's background where that is one colour, so that a
/// translucent line in front of them blends with it as it does beside them, and else in the colour of the device's
/// background; where one is nearest, the view's own background is then drawn again, and shows there as it shows around
/// them.
void PvGsOpenGLVectorizer::showBackgroundOnHiddenFaces()
{
    const PvGsViewportProperties* const properties = view().viewportProperties();
    if (!properties || !properties->hasBackground() || solidBackground())
        return;
    playScratch();
    m_reader.finish();
    const GLuint hidden = m_stencilMarks | kHiddenFaceBit;
    glStencilMask(0);
    glStencilFunc(GL_EQUAL, static_cast<GLint>(hidden), hidden);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    drawViewportScene(false);
    glStencilFunc(GL_EQUAL, static_cast<GLint>(m_stencilMarks), m_stencilMarks);
    glStencilMask(kHiddenFaceBit);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
}

void PvGsOpenGLVectorizer::setUpRenderMode()
{
    const PvGiRenderMode mode = view().mode();
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    if (mode <= PvGiRenderMode::Optimized2d) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_NORMALIZE);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return;
    }

    if (blendsTranslucentColors(mode)) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (drawsEdgesOverFaces(mode)) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(PvGsOpenGLPlayback::kFaceOffsetFactor, PvGsOpenGLPlayback::kFaceOffsetUnits);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (mode >= PvGiRenderMode::FlatShaded) {
        setUpHeadlight();
        const auto* const device = pvCast<ExGsOpenGLVectorizeDevice>(view().device());
        if (device && device->discardBackFaces) {
            // Faces turn counter-clockwise towards the viewer, unless the device mirrors the picture. The streams
            // cull the faces of the shells that have an outside.
            glFrontFace(isMirrored() ? GL_CW : GL_CCW);
            glCullFace(GL_BACK);
        }
    }
}

/// Whether the device's axes make a mirror image of the view's: the turn of every face is then reversed.
bool PvGsOpenGLVectorizer::isMirrored() const
{
    const PvGeMatrix3d toClip = eyeToClipMatrix();
    const PvGeVector3d x(toClip(0, 0), toClip(1, 0), 0.0);
    const PvGeVector3d y(toClip(0, 1), toClip(1, 1), 0.0);
    return x.crossProduct(y).z < 0.0;
}

/// A light from over the viewer's left shoulder, which moves with the eye, until the scene's lights come.
void PvGsOpenGLVectorizer::setUpHeadlight()
{
    glEnable(GL_NORMALIZE);
    m_lights.setUpHeadlight();
}

ExGsOpenGLVectorizeDevice* PvGsOpenGLVectorizer::openGLDevice() const
{
    return pvCast<ExGsOpenGLVectorizeDevice>(view().device());
}

PvOpenGLLightContext PvGsOpenGLVectorizer::lightContext() const
{
    return {.palette = view().device()->logicalPalette(),
            .worldToEye = modelToView().modelToEyeMatrix(),
            .eyeScale = m_eyeScale};
}

void PvGsOpenGLVectorizer::addSceneLight(const PvOpenGLLight& light)
{
    if (!m_isFrameSetUp || !m_playback.isShaded())
        return;
    // What waits to be drawn was lit by the lights before.
    playScratch();
    loadEyeSpace();
    m_reader.finish();
    m_lights.addSceneLight(light);
}

void PvGsOpenGLVectorizer::addDistantLight(const PvGiDistantLightTraitsData& light)
{
    if (m_isFrameSetUp)
        addSceneLight(pvOpenGLLightOf(light, lightContext()));
}

void PvGsOpenGLVectorizer::addPointLight(const PvGiPointLightTraitsData& light)
{
    if (m_isFrameSetUp)
        addSceneLight(pvOpenGLLightOf(light, lightContext()));
}

void PvGsOpenGLVectorizer::addSpotLight(const PvGiSpotLightTraitsData& light)
{
    if (m_isFrameSetUp)
        addSceneLight(pvOpenGLLightOf(light, lightContext()));
}

void PvGsOpenGLVectorizer::setRenderType(int renderType)
{
    PvGsBaseMaterialVectorizer::setRenderType(renderType);
    constexpr int kLastTransientKind = 3;
    constexpr int kFirstOverlayKind = 2;
    if (!m_isFrameSetUp || view().mode() == PvGiRenderMode::Optimized2d || renderType > kLastTransientKind)
        return;
    playScratch();
    m_reader.finish();
    const bool isOverlay = renderType >= kFirstOverlayKind;
    if (isOverlay)
        glDisable(GL_DEPTH_TEST);
    else
        glEnable(GL_DEPTH_TEST);
    if (m_playback.isShaded())
        m_lights.useSceneLights(!isOverlay);
}

PvSmartPtr<PvGiMaterialItem> PvGsOpenGLVectorizer::createMaterialItem(PvGiMaterialItem* previous, PvDbStub* materialId,
                                                                      const PvGiMaterialTraitsData& traits)
{
    PvSmartPtr<PvGiMaterialItem> item(previous);
    if (!item)
        item = pvCreate<PvGiMaterialItem>();
    item->setCachedData(nullptr);
    item->removeDiffuseTexture();
    // What has no material of its own is drawn as the headlight's set-up leaves it.
    if (!materialId)
        return item;
    auto data = pvCreate<PvOpenGLMaterialDataContainer>();
    data->record = pvOpenGLMaterialRecordOf(traits);
    if (traits.channels.has(PvGiMaterialChannel::Diffuse))
        loadDiffuseTexture(*item, traits, data->record);
    item->setCachedData(data);
    return item;
}

void PvGsOpenGLVectorizer::loadDiffuseTexture(PvGiMaterialItem& item, const PvGiMaterialTraitsData& traits,
                                              PvOpenGLMaterialRecord& record)
{
    ExGsOpenGLVectorizeDevice* const device = openGLDevice();
    if (!device)
        return;
    const PvSmartPtr<PvGiMaterialTextureEntry>& entry = item.createDiffuseTexture();
    const PvGiTextureDeviceRecord deviceRecord{.device = device};
    bool loaded = false;
    {
        // The manager that every view of the device shares takes no locks of its own.
        const PvMutexAuxLock textures(device->textureLock());
        loaded = entry->loadMaterialMap(deviceRecord, *PvGiOpenGLMaterialTextureData::classDescriptor(), &context(),
                                        traits.diffuseMap, &device->materialTextureManager());
    }
    if (!loaded) {
        item.removeDiffuseTexture();
        return;
    }
    const PvGiMapper& mapper = effectiveTraits().mapper ? *effectiveTraits().mapper : traits.diffuseMap.mapper;
    pvAddTextureToMaterialRecord(record, traits.diffuseMap.blendFactor, mapper);
    if (record.replacesColorsByTexture())
        return;
    // The weaker texture shows through its alpha; a copy of its own, since the manager shares the texels by map.
    const auto& shared = *pvStrictCast<PvGiOpenGLMaterialTextureData>(entry->textureData().get());
    auto blended = pvCreate<PvGiOpenGLMaterialTextureData>();
    PvArray<std::uint32_t> texels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    shared.textureData(texels, width, height);
    blended->setTexels({texels, width, height}, device->textureLimits());
    blended->setOpacity(record.textureBlend);
    entry->setTextureData(blended);
}

PvGiRenderMode PvGsOpenGLVectorizer::renderMode() const
{
    return m_isDrawingScene ? PvGiRenderMode::Optimized2d : PvGsBaseMaterialVectorizer::renderMode();
}

void PvGsOpenGLVectorizer::displayViewportScene()
{
    drawViewportScene(true);
}

void PvGsOpenGLVectorizer::drawViewportScene(bool isFirstTime)
{
    if (!m_isFrameSetUp || view().mode() == PvGiRenderMode::Optimized2d) {
        if (view().updateViewportProperties())
            displayViewportProperties(directRenderOutput(), kPvGsAllProperties.without(PvGsPropertiesKind::Background));
        return;
    }
    // Behind all that follows, unlit, and whatever the traits say of filling.
    playScratch();
    m_reader.finish();
    const bool depthTested = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    PvGiSubEntityTraits& traits = subEntityTraits();
    const PvGiFillType fill = traits.fillType();
    traits.setFillType(PvGiFillType::Always);
    // The geometry and the player take the mode in which they fill and light from the vectorizer.
    const auto drawFlat = [&](bool on) {
        m_isDrawingScene = on;
        setUpGeometry();
        m_geometry.setDrawContext(this);
    };
    drawFlat(true);
    m_hasDrawnBackgroundImage = false;
    const PvScopeExit restore([&] {
        playScratch();
        m_reader.finish();
        drawFlat(false);
        subEntityTraits().setFillType(fill);
        onTraitsModified();
        if (depthTested)
            glEnable(GL_DEPTH_TEST);
    });
    onTraitsModified();
    if (!isFirstTime) {
        displayViewportProperties(directRenderOutput(), {PvGsPropertiesKind::Viewport, PvGsPropertiesKind::Background});
        return;
    }
    PvGsBaseMaterialVectorizer::displayViewportScene();
    ExGsOpenGLVectorizeDevice* const device = openGLDevice();
    if (!m_hasDrawnBackgroundImage && device)
        device->dropBackgroundTexturesOf(view());
}

void PvGsOpenGLVectorizer::outputImage(std::span<const PvGePoint3d, 4> corners, const PvGiRasterImage& image,
                                       const ImageParams& params)
{
    ExGsOpenGLVectorizeDevice* const device = openGLDevice();
    if (!m_isFrameSetUp || !device)
        return;
    const PvOpenGLBackgroundTextures::Key key{.background = params.drawable ? params.drawable->id() : nullptr,
                                              .image = &image,
                                              .type = params.drawable ? params.drawable->drawableType()
                                                                      : PvGiDrawableType::ImageBackground};
    const std::uint32_t texture = device->backgroundTexturesOf(view()).textureFor(key, image, device->textureLimits());
    if (texture == 0)
        return;
    m_hasDrawnBackgroundImage = true;
    playScratch();
    loadEyeSpace();
    m_reader.finish();

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    // Tiles repeat the image; a single image is not smeared beyond its edge.
    const GLint wrap = params.uvCoordinates ? GL_REPEAT : GL_CLAMP;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    constexpr std::array<PvGePoint2d, 4> kWhole{PvGePoint2d(0, 0), PvGePoint2d(1, 0), PvGePoint2d(1, 1),
                                                PvGePoint2d(0, 1)};
    const PvGePoint2d* const uv = params.uvCoordinates ? params.uvCoordinates : kWhole.data();
    glColor3ub(255, 255, 255);
    glBegin(GL_QUADS);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        glTexCoord2d(uv[i].x, uv[i].y);
        glVertex3d(corners[i].x * m_eyeScale, corners[i].y * m_eyeScale, corners[i].z * m_eyeScale);
    }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    m_reader.forgetColor();
}

/// Linear fog whose ends lie so far beyond the scene's depth that it blends every point of it alike: by the fade
/// percentage towards the background.
void PvGsOpenGLVectorizer::applyFog(bool on)
{
    if (on == m_isFogOn)
        return;
    m_reader.finish();
    m_isFogOn = on;
    if (!on) {
        glDisable(GL_FOG);
        return;
    }
    constexpr double kFarthest = 1e20;
    constexpr double kSpread = 255.0;
    const std::optional<PvGsDepthRange> depth = view().sceneDepth();
    // In OpenGL's eye space, where fog measures its distances.
    double nearZ = depth ? std::clamp(depth->farZ * m_eyeScale, -kFarthest, kFarthest) : 0.0;
    double farZ = depth ? std::clamp(depth->nearZ * m_eyeScale, -kFarthest, kFarthest) : 0.0;
    if (nearZ > farZ)
        std::swap(nearZ, farZ);
    // A scene without depth still fades: the ends must not meet.
    const double range = farZ > nearZ ? farZ - nearZ : 1.0;
    const double faded = std::clamp(context().fadePercentage(), 0, 100) / 100.0;
    const auto limited = [&](double z) { return static_cast<GLfloat>(std::clamp(z, -kFarthest, kFarthest)); };
    glFogf(GL_FOG_START, limited(nearZ - faded * range * kSpread));
    glFogf(GL_FOG_END, limited(farZ + (1.0 - faded) * range * kSpread));
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const PvColorRef background = view().device()->getBackgroundColor();
    const GLfloat color[] = {static_cast<GLfloat>(background & 0xFF) / 255.0F,
                             static_cast<GLfloat>(background >> 8 & 0xFF) / 255.0F,
                             static_cast<GLfloat>(background >> 16 & 0xFF) / 255.0F, 1.0F};
    glFogfv(GL_FOG_COLOR, color);
    glEnable(GL_FOG);
}

/// The diffuse map of the current material is laid on the faces by the mapper.
void PvGsOpenGLVectorizer::setUpTextureMapping()
{
    const PvGiMaterialItem* const item = currentMaterialItem().get();
    const auto* const data = item ? pvCast<const PvOpenGLMaterialDataContainer>(item->cachedData().get()) : nullptr;
    const bool isTextured = data && data->record.hasTexture() && item->haveDiffuseTexture();
    const PvSmartPtr<PvGiMapperItem>& mapper = isTextured ? mapperItem(true) : nullptr;
    if (!mapper || !mapper->entry()) {
        m_geometry.setTextureMapping(nullptr, {});
        return;
    }
    m_geometry.setTextureMapping(mapper->entry().get(), modelToView().modelToEyeMatrix().inverse());
}

/// The pen takes the item up: it goes into each metafile before the first primitive drawn in it.
void PvGsOpenGLVectorizer::applyMaterialItem(PvGiMaterialItem*, PvDbStub*) {}

void PvGsOpenGLVectorizer::display(bool update)
{
    if (!m_isFrameSetUp)
        prepareDisplay();
    if (m_isFrameSetUp) {
        PvGsBaseMaterialVectorizer::display(update);
        playScratch();
        if (view().mode() == PvGiRenderMode::HiddenLine)
            showBackgroundOnHiddenFaces();
    }
}

std::optional<std::pair<PvGiPixelOffsets, PvGiPixelOffsets>> PvGsOpenGLVectorizer::pixelOffsetsInDrawingOrder() const
{
    if (!isDeviceInPixels())
        return std::nullopt;
    // OpenGL lights the pixels whose middles its primitives cover, and the player lights a thin chain that spans less
    // than a pixel each way in the pixel of its middle.
    return std::pair(PvGiPixelOffsets::Whole, PvGiPixelOffsets::Whole);
}

void PvGsOpenGLVectorizer::spreadInkOf(PvGiLastInkGrid& grid) const
{
    grid.edgeTolerance = kInkEdgeTolerance;
    grid.inkReach = mayMoveLineEnds() ? kLineEndReach + kInkEdgeTolerance : 0.0;
    grid.edgeMargin = kCutEdgePixels;
}

bool PvGsOpenGLVectorizer::mayMoveLineEnds() const
{
    // Only the flat mode plots with the patterns of plot styles (penOfTraits); highlighting dashes lines in any.
    const bool mayPlotPatterns =
        view().mode() == PvGiRenderMode::Optimized2d && context().plotStyleType() != PvGiContext::PlotStyleType::None;
    return mayPlotPatterns || isHighlighted() || currentHighlightBranch();
}

std::optional<PvGeMatrix3d> PvGsOpenGLVectorizer::eyeToPixels() const
{
    const PvGsDevice* const device = view().device();
    if (!device || device->width() <= 0 || device->height() <= 0)
        return std::nullopt;
    return pvDeviceToFramebufferMatrix(device->deviceRect(), device->width(), device->height()) *
           view().eyeToScreenMatrix();
}

PvGeMatrix3d PvGsOpenGLVectorizer::eyeToClipMatrix() const
{
    PvGeMatrix3d toClip = deviceToClipMatrix(view().device()->deviceRect());
    // The screen's depth runs from 0 nearest to 1 farthest, OpenGL's from -1 to 1: what lies outside is cut.
    toClip(2, 2) = 2.0;
    toClip(2, 3) = -1.0;
    return toClip * view().eyeToScreenMatrix();
}

void PvGsOpenGLVectorizer::ownerDrawDc(const PvGiPlacedSelfDrawable& placed)
{
    // A selection asks where things lie: nothing paints for it.
    if (isExtentsPass() || isMeasuring() || selectionTarget() || !beginPrimitive())
        return;
    onTraitsModified();
    const PvGsDevice& device = *view().device();
    const PvGsView& gsView = view();
    const PvOwnerDrawnFrame frame{
        .modelToEye = modelToView().modelToEyeMatrix(),
        .eyeToPixels = pvDeviceToFramebufferMatrix(device.deviceRect(), device.width(), device.height()) *
                       gsView.eyeToScreenMatrix(),
        .viewField = {{-gsView.fieldWidth() / 2, -gsView.fieldHeight() / 2},
                      {gsView.fieldWidth() / 2, gsView.fieldHeight() / 2}},
        .pictureWidth = device.width(),
        .pictureHeight = device.height(),
        .clipsToField = !m_isRecordingForLater,
        .clipsToPicture = !m_isRecordingForLater};
    // What a recording holds of an object too large to record whole is what shows of it now.
    if (pvOwnerDrawDcViaGdiBitmap(placed, frame, *this, eyeConnector().destGeometry()))
        noteDependency({PvGiViewDependency::ViewportCorners, PvGiViewDependency::CameraTarget});
}

void PvGsOpenGLVectorizer::rasterImageDc(const PvGiPlacedImage& image)
{
    if (!isHighlighted())
        return drawRasterImage(image);
    setHighlighted(false);
    onTraitsModified();
    const PvScopeExit restore([&] {
        setHighlighted(true);
        onTraitsModified();
    });
    drawRasterImage(image);
}

namespace {

/// Draws as a text's lines, whatever the stages before the geometry make of the text.
template <class Draw>
void drawnAsText(PvGsOpenGLGeometry& geometry, Draw draw)
{
    const bool outer = geometry.isDrawingTextLines();
    geometry.setDrawingText(true);
    const PvScopeExit restore([&] { geometry.setDrawingText(outer); });
    draw();
}

} // namespace

void PvGsOpenGLVectorizer::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                                PvStringView characters, bool raw, const PvGiTextStyle& style)
{
    drawnAsText(m_geometry,
                [&] { PvGsBaseMaterialVectorizer::text(position, normal, direction, characters, raw, style); });
}

void PvGsOpenGLVectorizer::text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
                                double height, double widthFactor, double obliquingAngle, PvStringView characters)
{
    drawnAsText(m_geometry, [&] {
        PvGsBaseMaterialVectorizer::text(position, normal, direction, height, widthFactor, obliquingAngle, characters);
    });
}

void PvGsOpenGLVectorizer::drawRasterImage(const PvGiPlacedImage& image)
{
    const std::optional<PvGeExtents2d> window = imageWindowInView(image);
    if (!window)
        return PvGsBaseMaterialVectorizer::rasterImageDc(image);
    const PvGeVector2d shown = window->maxPoint() - window->minPoint();
    if (!(shown.x > 0.0 && shown.y > 0.0))
        return; // Wholly outside the view.
    // What is laid of the image is what shows of it now.
    noteDependency({PvGiViewDependency::ViewportCorners, PvGiViewDependency::CameraTarget});
    const double width = image.image->widthInPixels();
    const double height = image.image->heightInPixels();
    // From fractions of the image, upwards, to its pixels' centres, downwards.
    const PvGeExtents2d pixels(
        {window->minPoint().x * width - kHalfPixel, height - kHalfPixel - window->maxPoint().y * height},
        {window->maxPoint().x * width - kHalfPixel, height - kHalfPixel - window->minPoint().y * height});
    PvArray<PvGePoint2d> corners;
    pvGiAppendImageBoundary(image, corners);
    PvArray<PvGePoint2d> boundary = pvgeCutLoopByBox(corners, pixels);
    constexpr std::size_t kLeastCorners = 3;
    if (boundary.size() < kLeastCorners)
        return;
    // As the boundary of a placement runs, which the face reverses.
    std::reverse(boundary.begin(), boundary.end());
    PvGiPlacedImage inView = image;
    inView.boundary = boundary;
    m_geometry.setImageWindow(window);
    const PvScopeExit wholeAgain([&] { m_geometry.setImageWindow(std::nullopt); });
    PvGsBaseMaterialVectorizer::rasterImageDc(inView);
}

std::optional<PvGeExtents2d> PvGsOpenGLVectorizer::imageWindowInView(const PvGiPlacedImage& image) const
{
    if (isExtentsPass() || isMeasuring() || selectionTarget() || view().isPerspective() || !view().device() ||
        !image.image)
        return std::nullopt;
    const PvGsDevice& device = *view().device();
    const PvGsView& gsView = view();
    const PvGeMatrix3d modelToEye = modelToView().modelToEyeMatrix();
    const PvGeMatrix3d eyeToPixels =
        pvDeviceToFramebufferMatrix(device.deviceRect(), device.width(), device.height()) * gsView.eyeToScreenMatrix();
    const PvGeVector3d across = modelToEye * (image.u * image.image->widthInPixels());
    const PvGeVector3d up = modelToEye * (image.v * image.image->heightInPixels());
    const auto pixelsAlong = [&](const PvGeVector3d& side) {
        const PvGeVector3d inPixels = eyeToPixels * side;
        return std::hypot(inPixels.x, inPixels.y);
    };
    const double spanned = std::max(pixelsAlong(across), pixelsAlong(up));
    const double turn = across.x * up.y - across.y * up.x;
    if (!(spanned > kMostPixelsAcrossAnImage) || !std::isfinite(spanned) || !std::isfinite(turn) || turn == 0.0)
        return std::nullopt;

    // The fractions of the image under the corners of the field, widened by the margin, as the view looks at it.
    const PvGePoint3d origin = modelToEye * image.origin;
    const double halfWidth = gsView.fieldWidth() * (0.5 + kImageWindowMargin);
    const double halfHeight = gsView.fieldHeight() * (0.5 + kImageWindowMargin);
    PvGePoint2d least(1.0, 1.0);
    PvGePoint2d most(0.0, 0.0);
    for (const double x : {-halfWidth, halfWidth}) {
        for (const double y : {-halfHeight, halfHeight}) {
            const double dx = x - origin.x;
            const double dy = y - origin.y;
            const PvGePoint2d fraction((dx * up.y - dy * up.x) / turn, (across.x * dy - across.y * dx) / turn);
            least = {std::min(least.x, fraction.x), std::min(least.y, fraction.y)};
            most = {std::max(most.x, fraction.x), std::max(most.y, fraction.y)};
        }
    }
    const PvGePoint2d from(std::clamp(least.x, 0.0, 1.0), std::clamp(least.y, 0.0, 1.0));
    const PvGePoint2d to(std::clamp(most.x, 0.0, 1.0), std::clamp(most.y, 0.0, 1.0));
    return PvGeExtents2d(from, {std::max(from.x, to.x), std::max(from.y, to.y)});
}

void PvGsOpenGLVectorizer::onTraitsModified()
{
    PvGsBaseMaterialVectorizer::onTraitsModified();
    if (isMeasuring() || isExtentsPass())
        return;
    m_geometry.setPen(penOfTraits());
    setUpTextureMapping();
    // Played as it fills, so that a large drawing is not held twice.
    if (m_isFrameSetUp && m_scratch->size() > kLargestScratch)
        playScratch();
}

/// In the modes that draw edges over faces, faces lie a little behind the edges drawn on them, and so behind the edges
/// of any face drawn before them in their plane: a fill that its drawable asks for, a solid's, a hatch's or a wide
/// polyline's without a thickness, covers them as a mask does, as the flat mode and the other devices draw it, so that
/// of two fills that overlap the later one shows whole over the outline of the earlier one. What comes after it shows
/// over it. The shaded modes without edges put faces at their own depth, where a later fill covers what lies in its
/// plane already, and a mask's depth would lie behind it.
bool PvGsOpenGLVectorizer::coversAsAPlanFill(const PvGiSubEntityTraitsData& traits) const
{
    return drawsEdgesOverFaces(view().mode()) && isFillAsked() && traits.thickness == 0.0 &&
           !traits.drawFlags.has(PvGiDrawFlag::TrueTypeFill);
}

PvOpenGLPen PvGsOpenGLVectorizer::penOfTraits()
{
    const PvGiSubEntityTraitsData& traits = effectiveTraits();
    const PvPsPlotStyleData style = effectivePlotStyle();
    const bool isFlat = view().mode() == PvGiRenderMode::Optimized2d;
    const auto alpha =
        static_cast<std::uint8_t>(blendsTranslucentColors(view().mode()) ? traits.transparency.alpha() : kOpaque);

    const PvGsLineweights& weights = view().lineweights();
    const double pixels =
        style.lineweight >= 0.0 ? weights.millimetresToPixels(style.lineweight) : weights.toPixels(traits.lineWeight);
    const PvGiContext::LineweightStyle drawingStyle = context().lineweightStyle();
    PvOpenGLPen pen{.rgba = rgbaOf(style.color, alpha),
                    .widthInPixels = PvGsLineweights::penWidth(pixels),
                    .lineStyle = {styleOf(-1, drawingStyle.endStyle), styleOf(-1, drawingStyle.joinStyle)}};
    pen.isHighlighted = isHighlighted();
    // The item of no material keeps nothing: the default material is in force at the start of every metafile.
    const PvGiMaterialItem* const material = currentMaterialItem().get();
    pen.material = material && material->cachedData() ? material : nullptr;
    pen.isTextFill = traits.drawFlags.has(PvGiDrawFlag::TrueTypeFill);
    pen.isMask = traits.drawFlags.has(PvGiDrawFlag::Mask) || coversAsAPlanFill(traits);
    // Hidden faces are opaque, whatever they say, but for the live section's plane and what it cuts away, which show
    // the cut behind them in every mode, as translucent as the section makes them; the modes that blend colours
    // blend the others.
    const bool hidesFaces = view().mode() == PvGiRenderMode::HiddenLine;
    if (!blendsTranslucentColors(view().mode()) || (hidesFaces && isDrawingSeeThroughSection()))
        pen.transparency = static_cast<std::uint8_t>(kOpaque - traits.transparency.alpha());
    // Only the flat mode plots with the patterns and line ends of plot styles; the faces of TrueType text are filled
    // as they come.
    if (isFlat) {
        pen.linePattern = patternOf(style.linetype, kLinePatterns);
        if (!pen.isTextFill)
            pen.fillPattern = patternOf(style.fillStyle - PvPsPlotStyleData::kSolidFill, kFillPatterns);
        pen.lineStyle = {styleOf(style.endStyle, drawingStyle.endStyle),
                         styleOf(style.joinStyle, drawingStyle.joinStyle)};
    }
    return pen;
}
