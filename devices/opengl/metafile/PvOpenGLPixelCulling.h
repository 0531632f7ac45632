/// Leaves out of a draw the primitives that would change no pixel: triangles that cover no pixel's middle, or whose
/// corners lie on one line on the picture, which OpenGL fills no fragment of, and points on a pixel that a point before
/// them in the same draw lit alike. Glyphs of text far smaller than a pixel are drawn as thousands of such triangles
/// and points.
#pragma once

#include "devices/opengl/metafile/PvOpenGLAffineRows.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvArray.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

/// Works where the stream's coordinates fall on the pixels alike at every depth, as in a parallel view; off in a
/// perspective one, and where no pixel grid is given. A primitive is left out only where it lies clear of the edges and
/// middles of pixels by more than floats may place it, in OpenGL's pipeline as here, so that OpenGL would draw it
/// exactly as judged.
class PvOpenGLPixelCulling
{
public:
    /// From the eye space of the view to the pixels of its framebuffer, which cover a unit square each from the lower
    /// left; none turns the culling off.
    void setEyeToPixels(const std::optional<PvGeMatrix3d>& eyeToPixels);
    /// What takes the vertices that follow to the eye space of the view, as OpenGL's model-view matrix does.
    void setPlacement(const PvGeMatrix3d& streamToEye);
    bool isOn() const { return m_toPixels.has_value(); }

    /// The triangles of `vertices` that may cover a pixel's middle, as indices into them: those that `indices` pick,
    /// three to a triangle, or where it is empty every three vertices in turn. Those whose corners lie on one line on
    /// the picture, as a face seen edge-on does, cover none. None when every one may: they are to be drawn as given.
    std::optional<std::span<const std::uint32_t>> trianglesCoveringPixels(std::span<const float> vertices,
                                                                          std::span<const std::uint32_t> indices);
    /// The points of `vertices` without those that fall on a pixel which a point before them lit at the same depth,
    /// for a draw in one colour whose fragments take nothing from where they fall, as blending and textures do. None
    /// when every one is to be drawn: among them where `isDepthTested` and the placement gives points of one depth in
    /// the stream different depths in the eye, which a depth test tells apart.
    std::optional<std::span<const float>> pointsLightingPixels(std::span<const float> vertices, bool isDepthTested);

private:
    /// Where each vertex falls on the picture, and by how much floats may misplace them there, the same each way.
    /// Answers false where one is no number or lies beyond the pixels told apart: then nothing is left out.
    bool placeVertices(std::span<const float> vertices);
    /// Whether the places are told within their pixels: floats misplace them by less than half a pixel.
    bool judgesWithinPixels() const;

    /// The affine map from the stream to pixel x and y.
    using ToPixels = PvOpenGLAffineRows<2>;

    std::optional<PvGeMatrix3d> m_eyeToPixels;
    PvGeMatrix3d m_streamToEye;
    std::optional<ToPixels> m_toPixels;
    /// Whether the eye's depth of a vertex follows from its depth in the stream alone.
    bool m_isDepthOfStreamDepth = true;
    PvArray<double> m_onPicture;
    double m_tolerance = 0.0;
    PvArray<std::uint32_t> m_keptIndices;
    PvArray<float> m_keptPoints;
    /// A pixel that a point lit, at the depth of the point, in the draw of that generation.
    struct LitPixel {
        std::int32_t x = 0, y = 0;
        std::uint32_t depth = 0;
        std::uint32_t generation = 0;
        bool operator==(const LitPixel&) const = default;
    };
    /// The pixels of the points drawn last, each in the place that its column and row give.
    std::array<LitPixel, 256> m_litPixels{};
    std::uint32_t m_generation = 0;
};
