/// Which faces filled to hide what lies behind them, as in the hidden-line mode, the thin lines drawn after them cover
/// wholly: a face smaller than a pixel that may cover the middle of one pixel alone, where a chain of its edges,
/// smaller than a pixel too, lights that pixel nearer than the face, which OpenGL offsets behind the edges drawn on it.
/// Such a face changes no pixel. Each face of a mesh of them came between the lines of its edges and those of the
/// face before it, and cost a draw of its own and one of those lines.
#pragma once

#include "devices/opengl/metafile/PvOpenGLAffineRows.h"
#include "kernel/geometry/PvGeMatrix3d.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

/// A fragment of a face that the depth test keeps leaves a pixel as it found it where a fragment nearer than it falls
/// there later, with depth tested and written and nothing blended: whatever lies between, that one or one nearer
/// still takes the pixel, its colour and its depth, as it would without the face. Works where the stream's
/// coordinates fall on the pixels alike at every depth, as in a parallel view; off in a perspective one, and where no
/// window is given.
class PvOpenGLCoveredFaces
{
public:
    /// From the eye space of the view to the pixels of its framebuffer, which cover a unit square each from the lower
    /// left, and to the depth of OpenGL's window, 0 nearest and 1 farthest, which the depth test compares: none turns
    /// it off.
    void setEyeToWindow(const std::optional<PvGeMatrix3d>& eyeToWindow);
    /// What takes the vertices that follow to the eye space of the view, as OpenGL's model-view matrix does.
    void setPlacement(const PvGeMatrix3d& streamToEye);
    bool isOn() const { return m_toWindow.has_value(); }

    /// The one pixel whose middle a face may cover, and a depth nearer than each fragment that it may leave there.
    struct Cover {
        std::int64_t x = 0;
        std::int64_t y = 0;
        double depth = 0.0;
    };
    /// Of the triangles of `vertices` that `indices` pick, three to a triangle, or where it is empty every three
    /// vertices in turn, where OpenGL offsets them by `offsetFactor` times their slope in depth: none where they may
    /// cover the middles of more pixels than one, or lie where floats do not place them within a pixel.
    std::optional<Cover> coverOf(std::span<const float> vertices, std::span<const std::uint32_t> indices,
                                 double offsetFactor) const;
    /// Whether a thin segment, as two vertices, that lights the pixel of its first alone, as the run lights the pixel
    /// of a chain smaller than a pixel, lights the pixel of the cover nearer than its depth.
    bool covers(const float* segment, const Cover& cover) const;

private:
    struct Placed {
        std::array<double, 3> at;
        /// How far floats may misplace it on the picture, in pixels, and in depth.
        double misplacement;
        double depthLoss;
    };
    std::optional<Placed> place(const float* vertex) const;

    /// The affine map from the stream to pixel x and y and to depth.
    using ToWindow = PvOpenGLAffineRows<3>;
    std::optional<PvGeMatrix3d> m_eyeToWindow;
    PvGeMatrix3d m_streamToEye;
    std::optional<ToWindow> m_toWindow;
};
