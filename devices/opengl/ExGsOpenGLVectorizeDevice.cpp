#include "devices/opengl/ExGsOpenGLVectorizeDevice.h"

#include "devices/opengl/ExGsOpenGLVectorizeView.h"
#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLFramebuffer.h"
#include "devices/opengl/PvOpenGLTexturePool.h"
#include "devices/win32/GsDIBSection.h"
#include "devices/win32/PvFramebufferBox.h"
#include "kernel/gi/materials/PvGiMaterialTextureManager.h"
#include "kernel/runtime/PvError.h"
#include "platform/PvOffscreenGLContext.h"

#include <bit>
#include <cmath>

PV_DEFINE_CLASS(ExGsOpenGLVectorizeDevice);

namespace {

/// What a device leaves with the context for the next one: the buffers that it drew into, which serve the pictures
/// that they fit, and the textures of images that lost their users, which serve those of their shapes.
struct LeftWithContext final : PvOffscreenGLContext::Keepsake {
    std::unique_ptr<PvOpenGLFramebuffer> framebuffer;
    std::unique_ptr<PvOpenGLTexturePool> textures;
};

/// What the context's last user left with it, or new buffers and an empty pool. What another kind of user left waits
/// on for that one.
std::unique_ptr<LeftWithContext> takeWhatWasLeft(PvOffscreenGLContext& context)
{
    std::unique_ptr<PvOffscreenGLContext::Keepsake> left = context.takeKeepsake();
    if (auto* const found = dynamic_cast<LeftWithContext*>(left.get())) {
        static_cast<void>(left.release());
        std::unique_ptr<LeftWithContext> taken(found);
        taken->framebuffer->forgetPicture();
        return taken;
    }
    if (left)
        context.leaveKeepsake(std::move(left));
    auto made = std::make_unique<LeftWithContext>();
    made->framebuffer = std::make_unique<PvOpenGLFramebuffer>();
    made->textures = std::make_unique<PvOpenGLTexturePool>();
    return made;
}

constexpr int kTrueColorDepth = 24;
constexpr int kTrueColorWithAlphaDepth = 32;
constexpr double kLargestSpacedMagnitude = 1e18;
constexpr int kFloatMantissaBits = 24;
constexpr int kLargestSpacingExponent = 31;

const ExGsOpenGLVectorizeDevice& device(const PvCommonDeviceProps& props)
{
    return static_cast<const ExGsOpenGLVectorizeDevice&>(props);
}

const PvDevicePropertyDesc kOpenGLProperties[] = {
    pvBoolProperty<ExGsOpenGLVectorizeDevice, &ExGsOpenGLVectorizeDevice::discardBackFaces>(u"DiscardBackFaces"),
    {u"RegenCoef", [](const PvCommonDeviceProps& props) { return PvVariant(device(props).regenCoef()); },
     [](PvCommonDeviceProps&, const PvVariant& value) { value.getDouble(); }},
    pvBoolProperty<ExGsOpenGLVectorizeDevice, &ExGsOpenGLVectorizeDevice::clearScreen>(u"ClearScreen"),
};

/// The distance between neighbouring single-precision numbers at the magnitude of x.
double floatSpacing(double x)
{
    const auto magnitude =
        static_cast<std::uint64_t>(std::abs(std::clamp(x, -kLargestSpacedMagnitude, kLargestSpacedMagnitude)));
    const int bits = static_cast<int>(std::bit_width(magnitude));
    return std::ldexp(1.0, std::min(bits - kFloatMantissaBits, kLargestSpacingExponent));
}

double matrixSpacing(const PvGeMatrix3d& matrix)
{
    return std::max({floatSpacing(matrix(0, 3)), floatSpacing(matrix(1, 3)), floatSpacing(matrix(2, 3))});
}

} // namespace

ExGsOpenGLVectorizeDevice::ExGsOpenGLVectorizeDevice() = default;

ExGsOpenGLVectorizeDevice::~ExGsOpenGLVectorizeDevice()
{
    releaseDeviceContext();
}

const PvDevicePropertyList& ExGsOpenGLVectorizeDevice::descriptorDictionary() const
{
    static const PvDevicePropertyList list(&ExGsWin32Device::descriptorDictionary(), kOpenGLProperties);
    return list;
}

PvSmartPtr<PvGsView> ExGsOpenGLVectorizeDevice::createViewObject()
{
    return pvCreate<ExGsOpenGLVectorizeView>();
}

void ExGsOpenGLVectorizeDevice::createDeviceContext()
{
    releaseDeviceContext();
    std::string reason;
    m_context = PvOffscreenGLContext::create(reason);
    if (!m_context)
        throw PvError(PvResult::ExtendedError, PvString::fromUtf8(reason));
    std::unique_ptr<LeftWithContext> left = takeWhatWasLeft(*m_context);
    m_framebuffer = std::move(left->framebuffer);
    m_texturePool = std::move(left->textures);
    m_rasterTextures.setTexturePool(m_texturePool.get());
    // No window: a single buffer is all there is.
    isDoubleBufferEnabled = false;
    needsPalette = colorDepth < kLeastTrueColorDepth;
    createWindowsPalette(logicalPalette());
}

void ExGsOpenGLVectorizeDevice::copyToDC(const CopyRequest& request)
{
    constexpr std::size_t kBgraBytes = 4;
    GsDIBSection& target = request.target;
    const int depth = static_cast<int>(target.bitsPerPixel());
    if (depth != kTrueColorDepth && depth != kTrueColorWithAlphaDepth)
        pvThrowError(PvResult::InvalidInput);
    if (!m_context || !m_framebuffer || !m_hasFrame)
        return;
    const int sourceWidth = m_framebuffer->width();
    const int sourceHeight = m_framebuffer->height();
    const int targetWidth = static_cast<int>(target.widthInPixels());
    const int targetHeight = static_cast<int>(target.heightInPixels());
    // The part of the request that lies within both pictures, as offsets into the request.
    const int left = std::max({0, -request.sourceX, -request.targetX});
    const int right = std::min({request.width, sourceWidth - request.sourceX, targetWidth - request.targetX});
    const int top = std::max({0, -request.sourceY, -request.targetY});
    const int bottom = std::min({request.height, sourceHeight - request.sourceY, targetHeight - request.targetY});
    if (left >= right || top >= bottom)
        return;

    const PvOffscreenGLContext::CurrentScope current(*m_context);
    if (!current.isCurrent())
        throw PvError(PvResult::ExtendedError, u"The offscreen OpenGL context could not be made current");
    const int width = right - left;
    // OpenGL's rows run up from the bottom of the picture.
    const PvBinaryData bgra =
        m_framebuffer->readBgra(request.sourceX + left, sourceHeight - (request.sourceY + bottom), width, bottom - top);
    const std::size_t bytesPerPixel = static_cast<std::size_t>(depth) / 8;
    for (int row = 0; row < bottom - top; ++row) {
        const int targetY = request.targetY + bottom - 1 - row;
        const std::span<std::uint8_t> line = target.scanLine(static_cast<std::uint32_t>(targetHeight - 1 - targetY));
        const std::uint8_t* from = bgra.data() + static_cast<std::size_t>(row) * width * kBgraBytes;
        std::uint8_t* to = line.data() + static_cast<std::size_t>(request.targetX + left) * bytesPerPixel;
        for (int x = 0; x < width; ++x, from += kBgraBytes, to += bytesPerPixel)
            std::copy_n(from, bytesPerPixel, to);
    }
}

bool ExGsOpenGLVectorizeDevice::isContextCurrent() const
{
    return m_context && m_context->isCurrent();
}

std::unique_ptr<PvOffscreenGLContext::CurrentScope> ExGsOpenGLVectorizeDevice::makeContextCurrent() const
{
    if (!m_context || m_context->isCurrent())
        return nullptr;
    return std::make_unique<PvOffscreenGLContext::CurrentScope>(*m_context);
}

void ExGsOpenGLVectorizeDevice::releaseDeviceContext()
{
    ExGsWin32Device::releaseDeviceContext();
    if (!m_context) {
        m_rasterTextures.release(false);
        return;
    }
    {
        const PvOffscreenGLContext::CurrentScope current(*m_context);
        if (current.isCurrent()) {
            deleteMaterialTextures();
            for (auto& [view, textures] : m_backgroundTextures)
                textures.clear();
            m_framebuffer->letGo();
        }
        m_rasterTextures.release(current.isCurrent());
    }
    // Those not given back, where the context could not be made current, die with it.
    m_backgroundTextures.clear();
    m_rasterTextures.setTexturePool(nullptr);
    m_materialTextures.clear();
    // Not current, the context frees them as it goes.
    auto left = std::make_unique<LeftWithContext>();
    left->framebuffer = std::move(m_framebuffer);
    left->textures = std::move(m_texturePool);
    m_context->leaveKeepsake(std::move(left));
    m_context.reset();
    m_hasFrame = false;
}

namespace {

void requireCurrent(const PvOffscreenGLContext::CurrentScope& current)
{
    if (!current.isCurrent())
        throw PvError(PvResult::ExtendedError, u"The offscreen OpenGL context could not be made current");
}

} // namespace

void ExGsOpenGLVectorizeDevice::refuseUnrenderableSize()
{
    if (width() <= 0 || height() <= 0)
        pvThrowError(PvResult::InvalidInput);
    if (!m_context)
        createDeviceContext();
    const PvOffscreenGLContext::CurrentScope current(*m_context);
    requireCurrent(current);
    PvOpenGLFramebuffer::refuseUnrenderable(width(), height());
}

std::optional<PvGsDCRect> ExGsOpenGLVectorizeDevice::update()
{
    if (width() <= 0 || height() <= 0)
        pvThrowError(PvResult::InvalidInput);
    if (m_hasFrame && isValid() && !isWhollyInvalid() && invalidRects().empty())
        return PvGsDCRect::null();
    if (!m_context)
        createDeviceContext();

    const PvOffscreenGLContext::CurrentScope current(*m_context);
    requireCurrent(current);
    const bool drawsPart = canDrawPartOfFrame();
    // Until the frame is drawn to its end: a frame that an error interrupts is drawn whole the next time.
    m_hasFrame = false;
    m_framebuffer->bind(width(), height());
    m_rasterTextures.deleteUnusedTextures();
    learnTextureLimits();
    if (drawsPart)
        invalidateAreasOfInvalidViews();
    else
        invalidate();
    setOptions(Option::BlocksCache, blocksCache);
    setRegenerationFlags(decideRegeneration(userGiContext()));
    clearFrame();
    m_largestPlayedRecording = 0;
    std::optional<PvGsDCRect> updated = PvGsDevice::update();
    // What the frame drew from streams that it played once.
    m_rasterTextures.deleteUnusedTextures();
    glFinish();
    onFrameDrawn(*m_framebuffer);
    m_hasFrame = true;
    return updated;
}

void ExGsOpenGLVectorizeDevice::setUserGiContext(PvGiContext* context)
{
    PvGsDevice::setUserGiContext(context);
    if (context)
        setRegenerationFlags(decideRegeneration(*context));
}

bool ExGsOpenGLVectorizeDevice::canDrawPartOfFrame() const
{
    return supportPartialUpdate() && !isWhollyInvalid() && m_framebuffer->width() == width() &&
           m_framebuffer->height() == height();
}

void ExGsOpenGLVectorizeDevice::invalidateAreasOfInvalidViews()
{
    for (const PvSmartPtr<PvGsView>& view : views()) {
        if (view->isVisible() && view->intersectsDevice() && !view->isValid() && view->viewInvalidRects().empty())
            invalidate(view->viewportDeviceRect());
    }
}

/// The whole frame, or its invalid rectangles alone, to the background with alpha 0.
void ExGsOpenGLVectorizeDevice::clearFrame()
{
    glViewport(0, 0, width(), height());
    if (!clearScreen)
        return;
    const PvColorRef background = getBackgroundColor();
    constexpr float kByte = 255.0F;
    glClearColor(static_cast<float>(background & 0xFF) / kByte, static_cast<float>((background >> 8) & 0xFF) / kByte,
                 static_cast<float>((background >> 16) & 0xFF) / kByte, 0.0F);
    glClearDepth(1.0);
    glClearStencil(0);
    glStencilMask(~GLuint{0});
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    constexpr GLbitfield kEveryBuffer = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    if (isWhollyInvalid() || invalidRects().empty()) {
        glDisable(GL_SCISSOR_TEST);
        glClear(kEveryBuffer);
        return;
    }
    glEnable(GL_SCISSOR_TEST);
    for (const PvGsDCRect& rect : invalidRects()) {
        if (const std::optional<PvFramebufferBox> box =
                pvFramebufferBox(deviceRect(), width(), height(), PvGsDCRectDouble::from(rect))) {
            glScissor(box->left, box->bottom, box->width, box->height);
            glClear(kEveryBuffer);
        }
    }
    glDisable(GL_SCISSOR_TEST);
}

double ExGsOpenGLVectorizeDevice::regenCoef() const
{
    double coefficient = 0.0;
    for (const PvSmartPtr<PvGsView>& view : views())
        coefficient = std::max(coefficient, matrixSpacing(view->worldToDeviceMatrix()));
    return coefficient;
}

void ExGsOpenGLVectorizeDevice::learnTextureLimits()
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    m_textureLimits = {.nonPowerOfTwo = m_extensions.isAvailable(PvOpenGLExtension::TextureNonPowerOfTwo),
                       .bgra = m_extensions.isAvailable(PvOpenGLExtension::Bgra),
                       .largestSide = static_cast<std::uint32_t>(std::max(largest, 1))};
}

PvGiMaterialTextureManager& ExGsOpenGLVectorizeDevice::materialTextureManager()
{
    const PvMutexAuxLock textures(m_textureLock);
    if (!m_textureManager)
        m_textureManager = pvCreate<PvGiMaterialTextureManager>();
    return *m_textureManager;
}

void ExGsOpenGLVectorizeDevice::bindMaterialTexture(const PvGiOpenGLMaterialTextureData& texels)
{
    if (texels.stipple()) {
        texels.bindTexture();
        return;
    }
    const auto [found, isNew] = m_materialTextures.try_emplace(&texels);
    MaterialTexture& texture = found->second;
    if (isNew) {
        texture.texels = PvSmartPtr<const PvGiOpenGLMaterialTextureData>(&texels);
        texture.shape = {.width = texels.width(), .height = texels.height()};
        GLuint name = m_texturePool ? m_texturePool->take(texture.shape) : 0;
        if (name == 0)
            glGenTextures(1, &name);
        texture.name = name;
        glBindTexture(GL_TEXTURE_2D, name);
        texels.bindTexture();
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture.name);
}

PvOpenGLBackgroundTextures& ExGsOpenGLVectorizeDevice::backgroundTexturesOf(const PvGsView& view)
{
    return m_backgroundTextures.try_emplace(&view, m_texturePool.get()).first->second;
}

void ExGsOpenGLVectorizeDevice::dropBackgroundTexturesOf(const PvGsView& view)
{
    const auto found = m_backgroundTextures.find(&view);
    if (found == m_backgroundTextures.end())
        return;
    if (m_context) {
        const PvOffscreenGLContext::CurrentScope current(*m_context);
        if (current.isCurrent())
            found->second.clear();
    }
    m_backgroundTextures.erase(found);
}

/// Or keeps them in the pool, for the textures of their shapes that follow.
void ExGsOpenGLVectorizeDevice::deleteMaterialTextures()
{
    glBindTexture(GL_TEXTURE_2D, 0);
    for (const auto& [texels, texture] : m_materialTextures) {
        if (m_texturePool) {
            m_texturePool->keep(texture.name, texture.shape);
        } else {
            const GLuint name = texture.name;
            glDeleteTextures(1, &name);
        }
    }
    m_materialTextures.clear();
}
