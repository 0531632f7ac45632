/// How OpenGL places the vertices of a stream on the pixels of its window in a parallel view, and how far the floats
/// that it multiplies them in may misplace them there: as the culling of faces and the faces that thin lines cover
/// judge it.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"

#include <array>
#include <cmath>
#include <optional>

/// How far a vertex may move on the picture, in pixels, however near the origin it lies: renderers snap vertices to
/// a fraction of a pixel (a 256th in the one this system meets), and place them from the middle of the framebuffer in
/// floats, which resolve a 4096th of a pixel across the largest one, 16,384 pixels a side.
inline constexpr double kLeastMisplacement = 1.0 / 64 + 1.0 / 256;
/// What floats lose in multiplying a vertex by the model-view and projection matrices, as a part of the magnitudes
/// summed: 16 times the rounding of one float, with room for every product, sum and rounded matrix entry.
inline constexpr double kFloatLoss = 1.0 / (1 << 20);

/// The first `Rows` rows of the affine map from a stream to the window, and the same of the absolute values of the
/// matrices that OpenGL multiplies, which bounds what their floats lose.
template <int Rows>
struct PvOpenGLAffineRows {
    std::array<std::array<double, 4>, Rows> rows;
    std::array<std::array<double, 4>, Rows> magnitudes;

    /// The map from the eye to the window after the one from the stream to the eye: none where that is no affine
    /// map, as in a perspective.
    static std::optional<PvOpenGLAffineRows> of(const PvGeMatrix3d& eyeToWindow, const PvGeMatrix3d& streamToEye)
    {
        const PvGeMatrix3d toWindow = eyeToWindow * streamToEye;
        if (toWindow(3, 0) != 0 || toWindow(3, 1) != 0 || toWindow(3, 2) != 0 || toWindow(3, 3) != 1)
            return std::nullopt;
        PvOpenGLAffineRows map;
        for (int row = 0; row < Rows; ++row) {
            for (int column = 0; column < 4; ++column) {
                map.rows[row][column] = toWindow(row, column);
                double magnitude = 0;
                for (int k = 0; k < 4; ++k)
                    magnitude += std::abs(eyeToWindow(row, k)) * std::abs(streamToEye(k, column));
                map.magnitudes[row][column] = magnitude;
            }
        }
        return map;
    }
};
