#include "devices/opengl/PvGsOpenGLGeometry.h"

#include "devices/opengl/PvOpenGL.h"
#include "devices/opengl/PvOpenGLTexels.h"
#include "devices/win32/PvExExtendedLineWeightStyleClient.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <cmath>

namespace {

/// The width from which lines are outlined rather than drawn by OpenGL, whose wide lines have square ends.
constexpr int kLeastOutlinedWidth = 2;
/// A disc of a wide line's width has this many edges for each pixel of its width, within these limits.
constexpr int kLeastDiscEdges = 8;
constexpr int kMostDiscEdges = 64;

/// An image is sampled at no more than this many texels for each pixel that it covers.
constexpr double kTexelsPerPixel = 2.0;
constexpr std::uint32_t kLeastTextureSide = 64;

using Join = PvExExtendedLineWeightStyleClient::JoinStyle;
using Cap = PvExExtendedLineWeightStyleClient::CapStyle;

} // namespace

/// Fills the pieces of a wide line as triangles of the open run.
class PvGsOpenGLGeometry::WideLineOutliner final : public PvExExtendedLineWeightStyleClient
{
public:
    WideLineOutliner(PvGsOpenGLGeometry& output, double width)
        : PvExExtendedLineWeightStyleClient(width, Join::Round, Cap::Round), m_output(output)
    {}

private:
    bool outputPolygon(std::span<const PvGePoint3d> points) override
    {
        for (std::size_t i = 2; i < points.size(); ++i) {
            glVertex3dv(&points[0].x);
            glVertex3dv(&points[i - 1].x);
            glVertex3dv(&points[i].x);
        }
        return true;
    }

    bool outputRoundDot(const PvGePoint3d& center, const PvGeVector3d&, double radius) override
    {
        m_output.drawDot(center, radius);
        return true;
    }

    PvGsOpenGLGeometry& m_output;
};

void PvGsOpenGLGeometry::setRenderMode(PvGiRenderMode mode, std::uint32_t background)
{
    endBatch();
    m_renderMode = mode;
    m_faceBackground = background | 0xFF000000;
}

bool PvGsOpenGLGeometry::isShaded() const
{
    return m_renderMode >= PvGiRenderMode::FlatShaded && m_renderMode <= PvGiRenderMode::GouraudShadedWithWireframe;
}

/// Faces hide in the background colour, but for those of an image, which its texture colours.
std::uint32_t PvGsOpenGLGeometry::colorOf(Run run) const
{
    const bool hides = run == Run::Faces && m_renderMode == PvGiRenderMode::HiddenLine && !m_texture;
    return hides ? m_faceBackground : m_pen.rgba;
}

void PvGsOpenGLGeometry::setPen(const PvOpenGLPen& pen)
{
    m_pen = pen;
    if (m_run)
        sendColor(colorOf(*m_run));
}

void PvGsOpenGLGeometry::batch(Run run)
{
    // Where faces are drawn as lines are, they share their runs.
    if (run == Run::Faces && !isShaded() && m_renderMode != PvGiRenderMode::HiddenLine)
        run = Run::Outlines;
    if (m_run == run)
        return;

    endBatch();
    if (isShaded()) {
        if (run == Run::Faces)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
    }
    static constexpr GLenum kModes[] = {GL_POINTS, GL_LINES, GL_TRIANGLES, GL_TRIANGLES};
    glBegin(kModes[static_cast<std::size_t>(run)]);
    m_run = run;
    sendColor(colorOf(run));
}

void PvGsOpenGLGeometry::endBatch()
{
    if (!m_run)
        return;
    glEnd();
    m_run.reset();
}

void PvGsOpenGLGeometry::sendColor(std::uint32_t rgba)
{
    if (m_sentColor == rgba)
        return;
    glColor4ub(static_cast<GLubyte>(rgba), static_cast<GLubyte>(rgba >> 8), static_cast<GLubyte>(rgba >> 16),
               static_cast<GLubyte>(rgba >> 24));
    m_sentColor = rgba;
}

void PvGsOpenGLGeometry::outputPolyline(std::span<const PvGePoint3d> points)
{
    if (points.empty())
        return;
    const bool isPoint = points.size() == 1 || (points.size() == 2 && points[0].isEqualTo(points[1]));
    if (m_pen.widthInPixels >= kLeastOutlinedWidth) {
        if (isPoint)
            drawDot(points[0], m_pen.widthInPixels * m_pixelSize / 2.0);
        else
            drawWidePolyline(points);
    } else if (isPoint) {
        drawPoint(points[0]);
    } else {
        drawThinPolyline(points);
    }
}

void PvGsOpenGLGeometry::drawThinPolyline(std::span<const PvGePoint3d> points)
{
    batch(Run::Lines);
    for (std::size_t i = 1; i < points.size(); ++i) {
        glVertex3dv(&points[i - 1].x);
        glVertex3dv(&points[i].x);
    }
}

void PvGsOpenGLGeometry::drawPoint(const PvGePoint3d& point)
{
    batch(Run::Points);
    glVertex3dv(&point.x);
}

void PvGsOpenGLGeometry::drawWidePolyline(std::span<const PvGePoint3d> points)
{
    batch(Run::Outlines);
    WideLineOutliner outliner(*this, m_pen.widthInPixels * m_pixelSize);
    outliner.generate(points);
}

/// As triangles of the open run, so that a dot costs no call of its own.
void PvGsOpenGLGeometry::drawDot(const PvGePoint3d& center, double radius)
{
    batch(Run::Outlines);
    const int edges = std::clamp(m_pen.widthInPixels * 2, kLeastDiscEdges, kMostDiscEdges);
    const double step = kPvTwoPi / edges;
    PvGePoint3d previous = center + PvGeVector3d(radius, 0.0, 0.0);
    for (int i = 1; i <= edges; ++i) {
        const PvGePoint3d next = center + PvGeVector3d(radius * std::cos(i * step), radius * std::sin(i * step), 0.0);
        glVertex3dv(&center.x);
        glVertex3dv(&previous.x);
        glVertex3dv(&next.x);
        previous = next;
    }
}

void PvGsOpenGLGeometry::outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d*)
{
    batch(Run::Faces);
    const PvGePoint3d* points[3];
    for (std::size_t i = 0; i < 3; ++i)
        points[i] = &pvGiEntry(vertexList(), static_cast<std::size_t>(corners[i]));
    if (isShaded()) {
        // Two-sided lighting turns the normal to the side that is seen, which it tells by the turn of the corners:
        // so the normal must follow that turn, whichever way the face's own one points.
        const PvGeVector3d normal = (*points[1] - *points[0]).crossProduct(*points[2] - *points[0]);
        glNormal3dv(&normal.x);
    }
    for (const PvGePoint3d* point : points)
        glVertex3dv(&point->x);
}

void PvGsOpenGLGeometry::setTextureLimits(std::uint32_t largestSide, std::uint32_t backgroundRgb)
{
    m_largestTexture = std::max(largestSide, 1U);
    m_background = backgroundRgb;
}

void PvGsOpenGLGeometry::beginRasterImage(const PvGiPlacedImage& image)
{
    endBatch();
    const PvGeVector3d normal = image.u.crossProduct(image.v);
    const double width = image.image->widthInPixels();
    const double height = image.image->heightInPixels();
    if (normal.isZeroLength() || width <= 0.0 || height <= 0.0)
        return;

    // No more texels than the image covers pixels, about: a larger texture would only be sampled more sparsely.
    const double coveredPixels = std::max(image.u.length() * width, image.v.length() * height) / m_pixelSize;
    const auto wanted = static_cast<std::uint32_t>(std::min(
        std::ceil(coveredPixels * kTexelsPerPixel), static_cast<double>(m_largestTexture)));
    const PvOpenGLTexels texels = pvOpenGLTexelsOf(
        image, {.largestSide = std::max(wanted, std::min(kLeastTextureSide, m_largestTexture)),
                .foreground = (m_pen.rgba & 0xFF) << 16 | (m_pen.rgba & 0xFF00) | (m_pen.rgba >> 16 & 0xFF),
                .background = m_background});
    if (texels.rgba.empty())
        return;

    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(texels.width), static_cast<GLsizei>(texels.height),
                 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.rgba.data());
    const bool isBitonal = image.image->bitsPerPixel() == 1;
    const GLint filter = isBitonal ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (texels.hasAlpha) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, isBitonal ? 0.5F : 0.0F);
    }

    // Texture coordinates from eye space: the image's own frame, in fractions of its width and height.
    const PvGeMatrix3d toImage =
        PvGeMatrix3d::coordSystem(image.origin, image.u * width, image.v * height, normal.normal()).inverse();
    const double sPlane[4] = {toImage(0, 0), toImage(0, 1), toImage(0, 2), toImage(0, 3)};
    const double tPlane[4] = {toImage(1, 0), toImage(1, 1), toImage(1, 2), toImage(1, 3)};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGendv(GL_S, GL_OBJECT_PLANE, sPlane);
    glTexGendv(GL_T, GL_OBJECT_PLANE, tPlane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_2D);
}

void PvGsOpenGLGeometry::endRasterImage()
{
    endBatch();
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
