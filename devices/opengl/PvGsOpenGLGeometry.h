/// The end of an OpenGL view's conveyor: polylines, filled triangles and points, in the pen of the current traits.
#pragma once

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

/// The pen in which geometry is drawn until it changes.
struct PvOpenGLPen {
    /// Red in the low byte, alpha in the high one.
    std::uint32_t rgba = 0xFF000000;
    /// Lines at least 2 pixels wide are outlined with round caps and joins; thinner ones are drawn 1 pixel wide.
    int widthInPixels = 1;

    bool operator==(const PvOpenGLPen&) const = default;
};

/// Geometry arrives in eye space, in which the view's projection is loaded. Runs of one kind of primitive share one
/// glBegin, so that a drawing costs few calls; endBatch closes the run before any other OpenGL call.
class PvGsOpenGLGeometry final : public PvGiGeometrySimplifier
{
public:
    /// Eye units across one pixel: wide lines are outlined in eye space.
    void setPixelSize(double eyeUnitsPerPixel) { m_pixelSize = eyeUnitsPerPixel; }
    /// The largest texture that the context takes, and the colour that images fade towards.
    void setTextureLimits(std::uint32_t largestSide, std::uint32_t backgroundRgb);
    void setPen(const PvOpenGLPen& pen);
    const PvOpenGLPen& pen() const { return m_pen; }
    void endBatch();

protected:
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    void outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal) override;
    /// The image's boundary is then filled in white, which the texture colours.
    void beginRasterImage(const PvGiPlacedImage& image) override;
    void endRasterImage() override;

private:
    class WideLineOutliner;

    /// Opens a run of that OpenGL primitive, unless one is open.
    void batch(unsigned mode);
    void sendColor();
    void drawThinPolyline(std::span<const PvGePoint3d> points);
    void drawWidePolyline(std::span<const PvGePoint3d> points);
    void drawDot(const PvGePoint3d& center, double radius);
    void drawPoint(const PvGePoint3d& point);

    PvOpenGLPen m_pen;
    bool m_isColorSent = false;
    double m_pixelSize = 1.0;
    std::uint32_t m_largestTexture = 1;
    std::uint32_t m_background = 0xFFFFFF;
    /// The texture of the image being drawn, or 0.
    std::uint32_t m_texture = 0;
    /// The mode of the open run, or none.
    std::optional<unsigned> m_batchMode;
};
