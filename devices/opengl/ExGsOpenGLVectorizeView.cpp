#include "devices/opengl/ExGsOpenGLVectorizeView.h"

#include "devices/opengl/PvOpenGL.h"
#include "kernel/gs/PvGsDevice.h"

#include <cmath>

PV_DEFINE_CLASS(ExGsOpenGLVectorizeView);

namespace {

constexpr std::uint32_t kOpaque = 0xFF;
/// Textures of images are kept below this on a side, whatever the implementation would take: 64 MB at most.
constexpr std::uint32_t kLargestTexture = 4096;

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

} // namespace

std::unique_ptr<PvGsBaseVectorizer> ExGsOpenGLVectorizeView::createVectorizer()
{
    return std::make_unique<PvGsOpenGLVectorizer>(*this);
}

PvGsOpenGLVectorizer::PvGsOpenGLVectorizer(PvGsView& view) : PvGsBaseVectorizer(view) {}

PvGsOpenGLVectorizer::~PvGsOpenGLVectorizer() = default;

void PvGsOpenGLVectorizer::beginViewVectorization()
{
    PvGsBaseVectorizer::beginViewVectorization();
    output().setDestGeometry(m_geometry);
    m_geometry.setDrawContext(this);
    m_geometry.setDeviation(eyeDeviation());
    m_isFrameSetUp = false;
}

void PvGsOpenGLVectorizer::endViewVectorization()
{
    if (m_isFrameSetUp) {
        m_geometry.endBatch();
        glDisable(GL_SCISSOR_TEST);
        m_isFrameSetUp = false;
    }
    output().disconnect();
    PvGsBaseVectorizer::endViewVectorization();
}

void PvGsOpenGLVectorizer::prepareDisplay()
{
    PvGsBaseVectorizer::prepareDisplay();
    if (isExtentsPass() || !view().device())
        return;
    const std::optional<std::array<int, 4>> box = scissorBox();
    if (!box)
        return;

    glScissor((*box)[0], (*box)[1], (*box)[2], (*box)[3]);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(1.0F);
    glPointSize(1.0F);

    glMatrixMode(GL_PROJECTION);
    const PvGeMatrix3d projection = eyeToClipMatrix();
    glLoadTransposeMatrixd(&projection.entry[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const PvGeVector2d pixelsPerUnit = view().getNumPixelsInUnitSquare(view().target(), false);
    const double pixels = std::max(std::abs(pixelsPerUnit.x), std::abs(pixelsPerUnit.y));
    m_geometry.setPixelSize(pixels > 0.0 ? 1.0 / pixels : 1.0);
    GLint largestTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largestTexture);
    m_geometry.setTextureLimits(std::min(static_cast<std::uint32_t>(std::max(largestTexture, 1)), kLargestTexture),
                                pvSwapRedAndBlue(view().device()->getBackgroundColor()));
    m_isFrameSetUp = true;
}

void PvGsOpenGLVectorizer::display(bool update)
{
    if (!m_isFrameSetUp)
        prepareDisplay();
    if (m_isFrameSetUp)
        PvGsBaseVectorizer::display(update);
    m_geometry.endBatch();
}

std::optional<std::array<int, 4>> PvGsOpenGLVectorizer::scissorBox() const
{
    const PvGsDevice& device = *view().device();
    const PvGsDCRect& rect = device.deviceRect();
    const int width = device.width();
    const int height = device.height();
    if (width <= 0 || height <= 0)
        return std::nullopt;

    // Framebuffer pixels run from the device rectangle's first corner.
    const PvGsDCRectDouble corners = view().viewportDeviceCorners();
    const auto toPixels = [](double at, double from, double to, int size) {
        return (at - from) / (to - from) * size;
    };
    const double x0 = toPixels(corners.min.x, rect.min.x, rect.max.x, width);
    const double x1 = toPixels(corners.max.x, rect.min.x, rect.max.x, width);
    const double y0 = toPixels(corners.min.y, rect.min.y, rect.max.y, height);
    const double y1 = toPixels(corners.max.y, rect.min.y, rect.max.y, height);
    const int left = std::clamp(static_cast<int>(std::lround(std::min(x0, x1))), 0, width);
    const int right = std::clamp(static_cast<int>(std::lround(std::max(x0, x1))), 0, width);
    const int bottom = std::clamp(static_cast<int>(std::lround(std::min(y0, y1))), 0, height);
    const int top = std::clamp(static_cast<int>(std::lround(std::max(y0, y1))), 0, height);
    if (right <= left || top <= bottom)
        return std::nullopt;
    return std::array{left, bottom, right - left, top - bottom};
}

PvGeMatrix3d PvGsOpenGLVectorizer::eyeToClipMatrix() const
{
    PvGeMatrix3d matrix = deviceToClipMatrix(view().device()->deviceRect()) * view().eyeToScreenMatrix();
    // Without a depth buffer everything lies in one plane, which nothing clips.
    for (int column = 0; column < 4; ++column)
        matrix(2, column) = 0.0;
    return matrix;
}

void PvGsOpenGLVectorizer::onTraitsModified()
{
    PvGsBaseVectorizer::onTraitsModified();
    if (isMeasuring() || isExtentsPass())
        return;
    m_geometry.setPen(penOfTraits());
}

PvOpenGLPen PvGsOpenGLVectorizer::penOfTraits()
{
    const PvGiSubEntityTraitsData& traits = effectiveTraits();
    const PvPsPlotStyleData style = effectivePlotStyle();
    const bool isFlat = view().mode() == PvGiRenderMode::Optimized2d;
    const auto alpha = static_cast<std::uint8_t>(isFlat ? traits.transparency.alpha() : kOpaque);

    const PvGsLineweights& weights = view().lineweights();
    const double pixels = style.lineweight >= 0.0 ? weights.millimetresToPixels(style.lineweight)
                                                  : weights.toPixels(traits.lineWeight);
    return {.rgba = rgbaOf(style.color, alpha), .widthInPixels = std::max(1, static_cast<int>(std::lround(pixels)))};
}
