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
    /// How faces are drawn: lit in the shaded modes, and in the background colour, hiding what lies behind them, in
    /// the hidden-line mode. `background` is 0xAABBGGRR.
    void setRenderMode(PvGiRenderMode mode, std::uint32_t background);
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

    /// What a run of one glBegin holds. Faces and the outlines of wide lines differ in their state.
    enum class Run { Points, Lines, Outlines, Faces };

    /// Opens a run of that kind, unless one is open, and sends the colour of its primitives.
    void batch(Run run);
    void sendColor(std::uint32_t rgba);
    std::uint32_t colorOf(Run run) const;
    bool isShaded() const;
    void drawThinPolyline(std::span<const PvGePoint3d> points);
    void drawWidePolyline(std::span<const PvGePoint3d> points);
    void drawDot(const PvGePoint3d& center, double radius);
    void drawPoint(const PvGePoint3d& point);

    PvOpenGLPen m_pen;
    PvGiRenderMode m_renderMode = PvGiRenderMode::Optimized2d;
    std::uint32_t m_faceBackground = 0xFF000000;
    /// The colour last sent, if any.
    std::optional<std::uint32_t> m_sentColor;
    double m_pixelSize = 1.0;
    std::uint32_t m_largestTexture = 1;
    std::uint32_t m_background = 0xFFFFFF;
    /// The texture of the image being drawn, or 0.
    std::uint32_t m_texture = 0;
    /// The open run, or none.
    std::optional<Run> m_run;
};
