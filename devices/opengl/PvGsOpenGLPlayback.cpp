#include "devices/opengl/PvGsOpenGLPlayback.h"

#include "devices/opengl/PvOpenGL.h"
#include "devices/win32/PvExExtendedLineWeightStyleClient.h"
#include "kernel/geometry/PvGeAngles.h"

#include <cmath>

namespace {

/// The width from which lines are outlined rather than drawn by OpenGL, whose wide lines have square ends and which
/// draws smooth ones a pixel too wide.
constexpr int kLeastOutlinedWidth = 2;
/// A disc has two edges for each pixel of its width, within these limits.
constexpr int kLeastDiscEdges = 8;
constexpr int kMostDiscEdges = 64;

using Join = PvExExtendedLineWeightStyleClient::JoinStyle;
using Cap = PvExExtendedLineWeightStyleClient::CapStyle;

} // namespace

/// Fills the pieces of a wide line as triangles.
class PvGsOpenGLPlayback::Outliner final : public PvExExtendedLineWeightStyleClient
{
public:
    Outliner(PvGsOpenGLPlayback& playback, double width)
        : PvExExtendedLineWeightStyleClient(width, Join::Round, Cap::Round), m_playback(playback)
    {}

private:
    bool outputPolygon(std::span<const PvGePoint3d> points) override
    {
        glBegin(GL_TRIANGLE_FAN);
        for (const PvGePoint3d& point : points)
            glVertex3dv(&point.x);
        glEnd();
        return true;
    }

    bool outputRoundDot(const PvGePoint3d& center, const PvGeVector3d&, double) override
    {
        m_playback.drawDot(center);
        return true;
    }

    PvGsOpenGLPlayback& m_playback;
};

void PvGsOpenGLPlayback::setFrame(double eyeUnitsPerPixel, PvGiRenderMode mode, std::uint32_t background)
{
    m_pixelSize = eyeUnitsPerPixel;
    m_mode = mode;
    m_background = background | 0xFF000000;
}

bool PvGsOpenGLPlayback::applyLineweight(std::int16_t pixels)
{
    m_widthInPixels = std::max<int>(pixels, 1);
    return m_widthInPixels >= kLeastOutlinedWidth;
}

void PvGsOpenGLPlayback::drawWidePolyline(std::span<const PvGePoint3d> points)
{
    Outliner outliner(*this, m_widthInPixels * m_pixelSize);
    outliner.generate(points);
}

void PvGsOpenGLPlayback::drawWidePoint(const PvGePoint3d& point)
{
    drawDot(point);
}

void PvGsOpenGLPlayback::drawDot(const PvGePoint3d& center)
{
    const double radius = m_widthInPixels * m_pixelSize / 2.0;
    const int edges = std::clamp(m_widthInPixels * 2, kLeastDiscEdges, kMostDiscEdges);
    const double step = kPvTwoPi / edges;
    glBegin(GL_TRIANGLE_FAN);
    glVertex3dv(&center.x);
    for (int i = 0; i <= edges; ++i)
        glVertex3d(center.x + radius * std::cos(i * step), center.y + radius * std::sin(i * step), center.z);
    glEnd();
}

/// Faces hide in the background colour in the hidden-line mode, but for those of an image, which its texture
/// colours.
std::uint32_t PvGsOpenGLPlayback::faceColor(std::uint32_t current) const
{
    return m_mode == PvGiRenderMode::HiddenLine && !m_texture ? m_background : current;
}

bool PvGsOpenGLPlayback::isShaded() const
{
    return m_mode >= PvGiRenderMode::FlatShaded && m_mode <= PvGiRenderMode::GouraudShadedWithWireframe;
}

void PvGsOpenGLPlayback::drawRaster(const PvOpenGLRasterHeader& header, std::span<const std::uint8_t> texels)
{
    endRaster();
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, header.width, header.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    const GLint filter = header.isBitonal ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (header.hasAlpha) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, header.isBitonal ? 0.5F : 0.0F);
    }
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGendv(GL_S, GL_OBJECT_PLANE, header.sPlane);
    glTexGendv(GL_T, GL_OBJECT_PLANE, header.tPlane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_2D);
}

void PvGsOpenGLPlayback::endRaster()
{
    if (!m_texture)
        return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_ALPHA_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &m_texture);
    m_texture = 0;
}
