#include "devices/opengl/PvGsOpenGLGeometry.h"

#include "devices/opengl/PvOpenGL.h"
#include "devices/win32/PvExExtendedLineWeightStyleClient.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <cmath>

namespace {

/// The width from which lines are outlined rather than drawn by OpenGL, whose wide lines have square ends.
constexpr int kLeastOutlinedWidth = 2;
/// A disc of a wide line's width has this many edges for each pixel of its width, within these limits.
constexpr int kLeastDiscEdges = 8;
constexpr int kMostDiscEdges = 64;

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

void PvGsOpenGLGeometry::setPen(const PvOpenGLPen& pen)
{
    if (pen.rgba != m_pen.rgba)
        m_isColorSent = false;
    m_pen = pen;
}

void PvGsOpenGLGeometry::batch(unsigned mode)
{
    if (m_batchMode != mode) {
        endBatch();
        glBegin(mode);
        m_batchMode = mode;
    }
    sendColor();
}

void PvGsOpenGLGeometry::endBatch()
{
    if (!m_batchMode)
        return;
    glEnd();
    m_batchMode.reset();
}

void PvGsOpenGLGeometry::sendColor()
{
    if (m_isColorSent)
        return;
    glColor4ub(static_cast<GLubyte>(m_pen.rgba), static_cast<GLubyte>(m_pen.rgba >> 8),
               static_cast<GLubyte>(m_pen.rgba >> 16), static_cast<GLubyte>(m_pen.rgba >> 24));
    m_isColorSent = true;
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
    batch(GL_LINES);
    for (std::size_t i = 1; i < points.size(); ++i) {
        glVertex3dv(&points[i - 1].x);
        glVertex3dv(&points[i].x);
    }
}

void PvGsOpenGLGeometry::drawPoint(const PvGePoint3d& point)
{
    batch(GL_POINTS);
    glVertex3dv(&point.x);
}

void PvGsOpenGLGeometry::drawWidePolyline(std::span<const PvGePoint3d> points)
{
    batch(GL_TRIANGLES);
    WideLineOutliner outliner(*this, m_pen.widthInPixels * m_pixelSize);
    outliner.generate(points);
}

/// As triangles of the open run, so that a dot costs no call of its own.
void PvGsOpenGLGeometry::drawDot(const PvGePoint3d& center, double radius)
{
    batch(GL_TRIANGLES);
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
    batch(GL_TRIANGLES);
    for (const std::int32_t corner : corners)
        glVertex3dv(&pvGiEntry(vertexList(), static_cast<std::size_t>(corner)).x);
}
