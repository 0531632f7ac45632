#include "devices/opengl/PvOpenGLFramebuffer.h"

#include "devices/opengl/PvOpenGL.h"
#include "devices/win32/GsDIBSection.h"
#include "kernel/runtime/PvError.h"
#include "platform/PvPlatformMemory.h"

namespace {

constexpr int kTrueColorDepth = 24;
constexpr int kTrueColorWithAlphaDepth = 32;
constexpr std::uint64_t kColorBytesPerPixel = 4;        // GL_RGBA8
constexpr std::uint64_t kDepthStencilBytesPerPixel = 4; // GL_DEPTH24_STENCIL8
/// The buffers are made in whole steps of this many pixels each way, and the picture lies at their lower left: the
/// pictures of a batch, of one width or height and the other set by each layout's paper, take buffers of one size,
/// which the memory of the buffers that the last picture freed holds whole. Buffers of each picture's own size cut
/// that memory up, and the process's heap grew by them from layout to layout.
constexpr std::int32_t kStorageStep = 256;
/// Buffers of up to this many times the steps that a picture needs serve it: the layouts of a batch, of one width or
/// height and the other set by each layout's paper, upright and across, take those of the largest of them in turn.
constexpr std::int64_t kMostSpareShare = 2;
/// The buffers of a larger framebuffer are freed once its picture is drawn rather than kept for the next: those of a
/// picture of 2,048 by 2,048 pixels.
constexpr std::uint64_t kBytesPerPixel = kColorBytesPerPixel + kDepthStencilBytesPerPixel;
constexpr std::uint64_t kMostKeptBytes = std::uint64_t{2048} * 2048 * kBytesPerPixel;

std::int32_t largestRenderableSide()
{
    GLint renderbuffer = 0;
    GLint viewport[2] = {};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return std::min({renderbuffer, viewport[0], viewport[1]});
}

} // namespace

PvOpenGLFramebuffer::~PvOpenGLFramebuffer()
{
    release();
}

void PvOpenGLFramebuffer::bind(std::int32_t width, std::int32_t height)
{
    refuseUnrenderable(width, height);
    const std::int32_t largest = largestRenderableSide();
    const auto stored = [largest](std::int32_t side) {
        return std::min((side + kStorageStep - 1) / kStorageStep * kStorageStep, largest);
    };
    const auto area = [](std::int32_t across, std::int32_t up) { return std::int64_t{across} * up; };
    const std::int32_t neededWidth = stored(width);
    const std::int32_t neededHeight = stored(height);
    const std::int64_t mostArea = kMostSpareShare * area(neededWidth, neededHeight);
    if (m_framebuffer && m_storedWidth >= neededWidth && m_storedHeight >= neededHeight &&
        area(m_storedWidth, m_storedHeight) <= mostArea) {
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        m_width = width;
        m_height = height;
        return;
    }
    // Buffers that take the last picture's too serve the pictures of both shapes in turn, where they would be kept.
    const std::int32_t bothWidth = std::max(neededWidth, m_storedWidth);
    const std::int32_t bothHeight = std::max(neededHeight, m_storedHeight);
    const bool servesBoth = area(bothWidth, bothHeight) <= mostArea &&
                            std::uint64_t(area(bothWidth, bothHeight)) * kBytesPerPixel <= kMostKeptBytes;
    release();
    const std::int32_t storedWidth = servesBoth ? bothWidth : neededWidth;
    const std::int32_t storedHeight = servesBoth ? bothHeight : neededHeight;
    requireMemoryFor(storedWidth, storedHeight, pvAvailableMemory());

    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glGenRenderbuffers(1, &m_colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, storedWidth, storedHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    glGenRenderbuffers(1, &m_depthStencilBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencilBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, storedWidth, storedHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        throw PvError(PvResult::ExtendedError,
                      pvFormat(u"OpenGL could not make a framebuffer of %d by %d pixels (status 0x%04X)", storedWidth,
                               storedHeight, static_cast<unsigned>(status)));
    }
    m_width = width;
    m_height = height;
    m_storedWidth = storedWidth;
    m_storedHeight = storedHeight;
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
}

void PvOpenGLFramebuffer::refuseUnrenderable(std::int32_t width, std::int32_t height)
{
    const std::int32_t largest = largestRenderableSide();
    if (width <= 0 || height <= 0 || width > largest || height > largest) {
        throw PvError(PvResult::InvalidInput,
                      pvFormat(u"A picture of %d by %d pixels is larger than the %d by %d that OpenGL can render",
                               width, height, largest, largest));
    }
}

void PvOpenGLFramebuffer::requireMemoryFor(std::int32_t width, std::int32_t height,
                                           std::optional<std::uint64_t> available)
{
    const std::uint64_t pixels = std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0));
    pvRequirePictureMemory(pixels * kBytesPerPixel, available);
}

void PvOpenGLFramebuffer::release()
{
    if (!m_framebuffer)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &m_depthStencilBuffer);
    glDeleteRenderbuffers(1, &m_colorBuffer);
    glDeleteFramebuffers(1, &m_framebuffer);
    m_framebuffer = m_colorBuffer = m_depthStencilBuffer = 0;
    m_width = m_height = m_storedWidth = m_storedHeight = 0;
}

void PvOpenGLFramebuffer::letGo()
{
    const std::uint64_t bytes = std::uint64_t(m_storedWidth) * std::uint64_t(m_storedHeight) * kBytesPerPixel;
    if (bytes > kMostKeptBytes)
        return release();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void PvOpenGLFramebuffer::readInto(GsDIBSection& section) const
{
    if (static_cast<std::int32_t>(section.widthInPixels()) != m_width ||
        static_cast<std::int32_t>(section.heightInPixels()) != m_height)
        pvThrowError(PvResult::InvalidInput);

    const int depth = static_cast<int>(section.bitsPerPixel());
    if (depth != kTrueColorDepth && depth != kTrueColorWithAlphaDepth)
        return section.setPixelsFromBgra(readBgra());
    glPixelStorei(GL_PACK_ALIGNMENT, static_cast<GLint>(GsDIBSection::kRowAlignment));
    glReadPixels(0, 0, m_width, m_height, depth == kTrueColorDepth ? GL_BGR : GL_BGRA, GL_UNSIGNED_BYTE,
                 section.bits().data());
}

PvBinaryData PvOpenGLFramebuffer::readBgra() const
{
    return readBgra(0, 0, m_width, m_height);
}

PvBinaryData PvOpenGLFramebuffer::readBgra(std::int32_t left, std::int32_t bottom, std::int32_t width,
                                           std::int32_t height) const
{
    constexpr std::size_t kBgraBytes = 4;
    if (left < 0 || bottom < 0 || width < 0 || height < 0 || left + width > m_width || bottom + height > m_height)
        pvThrowError(PvResult::InvalidInput);
    PvBinaryData pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kBgraBytes);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(left, bottom, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
