/// The end of a software bitmap view's conveyor: polylines, points and triangles, scan-converted into the surface in
/// the pen of the current traits.
#pragma once

#include "devices/bitmap/PvGsBitmapSurface.h"
#include "devices/opengl/PvOpenGLTexelMemo.h"
#include "devices/win32/PvGuardBox.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

/// How lines are drawn until the traits change.
struct PvGsBitmapPen {
    PvGsBitmapColor color = pvBitmapColor(0, 0, 0);
    int widthInPixels = 1;
    /// Round (2) ends and joins draw wide lines as bands with round dots; the others through the outline client.
    int capStyle = 2;
    int joinStyle = 2;
    /// A point of a lineweight above one pixel is a round dot.
    bool widePoints = true;
};

/// Geometry arrives in eye space and is taken to the picture, in pixels from its lower left corner, by one matrix.
/// A pixel is drawn where its centre is covered, as OpenGL draws.
class PvGsBitmapGeometry final : public PvGiGeometrySimplifier
{
public:
    /// Until then it draws into an empty surface, which takes no pixel.
    void setSurface(PvGsBitmapSurface& surface) { m_surface = &surface; }

    void setEyeToPixels(const PvGeMatrix3d& matrix)
    {
        m_eyeToPixels = matrix;
        setPixelSize(pixelSizeOf(matrix));
    }
    void setPen(const PvGsBitmapPen& pen) { m_pen = pen; }
    /// What fading an image blends towards, and the lighter colour of an image of two colours.
    void setBackground(PvGsBitmapColor color) { m_background = color; }
    /// The device's logical palette, for the indexed colours of the traits. Held, not owned.
    void setPalette(std::span<const PvColorRef> palette) { m_palette = palette; }
    const PvGsBitmapPen& pen() const { return m_pen; }

    /// In the flat mode a filled mesh shows its edges over its faces too, unless its vertices carry colours.
    void meshProc(const PvGiMesh& mesh) override;
    /// A translucent lightweight polyline without a thickness is one stroke, and its fill one face of the surface: the
    /// pieces into which the simplifier cuts its wide segments, a shell for each, meet where they lie, and blend once
    /// where rounding their corners to pixels overlaps them by a pixel, as the triangles of one shell do.
    void plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform = nullptr, std::size_t firstSegment = 0,
                   std::size_t segmentCount = 0) override;

protected:
    /// The surface, and a margin about it, in eye space.
    std::optional<PvGiSamplingWindow> samplingWindow() const override
    {
        const std::optional<PvGeExtents2d> picture =
            pvPictureInEye(m_eyeToPixels, m_surface->width(), m_surface->height());
        return picture ? std::optional(PvGiSamplingWindow{.inTargetPlane = *picture}) : std::nullopt;
    }
    void outputPolyline(std::span<const PvGePoint3d> points) override;
    void outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal) override;
    /// The triangles of a shell's faces, of a mesh's cells and of an image each fill one face of the surface, which
    /// blends each pixel once: a hatch comes as a shell of the triangles that fill it.
    void drawShellFaces(const PvGiShell& shell) override;
    void drawMeshFaces(const PvGiMesh& mesh) override;
    /// The image's area is filled from its pixels, at the nearest one.
    void beginRasterImage(const PvGiPlacedImage& image) override;
    void endRasterImage() override;

private:
    PvGePoint3d toPixels(const PvGePoint3d& eye) const { return m_eyeToPixels * eye; }
    void drawPoint(const PvGePoint3d& point);
    /// A polyline already in pixels, within the surface's guard.
    void drawPixelPolyline(std::span<const PvGePoint3d> inPixels);
    /// A line one pixel wide, its ends in pixels.
    void drawThinLine(const PvGePoint3d& from, const PvGePoint3d& to);
    /// A triangle already in pixels, within the guard of faces; shaded from the colours of its corners, if given.
    void fillPixelTriangle(const std::array<PvGePoint3d, 3>& points, const std::array<PvGsBitmapColor, 3>* colors);

    PvGsBitmapSurface m_empty;
    PvGsBitmapSurface* m_surface = &m_empty;
    PvGeMatrix3d m_eyeToPixels;
    PvGsBitmapPen m_pen;
    PvGsBitmapColor m_background = pvBitmapColor(255, 255, 255);
    std::span<const PvColorRef> m_palette;
    PvOpenGLTexelMemo m_texelMemo;
    /// Those of the image being drawn.
    std::shared_ptr<const PvOpenGLTexels> m_texels;
    /// What the guard keeps of the triangle being filled.
    PvArray<PvGuardCutCorner> m_cutCorners;
};
