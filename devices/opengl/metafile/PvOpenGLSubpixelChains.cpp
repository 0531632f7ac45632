#include "devices/opengl/metafile/PvOpenGLSubpixelChains.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

/// The distance from a pixel's corner to its middle, in pixels.
constexpr double kHalfPixel = 0.5;
/// How far thin lines are moved down and to the left, in pixels: far less than a picture shows, and more than floats
/// lose across the largest framebuffer.
constexpr double kLineNudge = 1.0 / 256;
/// A map of pixels whose determinant is this small or smaller squeezes the picture into a line.
constexpr double kLeastDeterminant = 1e-300;

PvGePoint3d pointAt(const float* vertex)
{
    return {vertex[0], vertex[1], vertex[2]};
}

} // namespace

void PvOpenGLSubpixelChains::setEyeToPixels(const std::optional<PvGeMatrix3d>& eyeToPixels)
{
    m_eyeToPixels = eyeToPixels;
    updateToPixels();
}

void PvOpenGLSubpixelChains::setPlacement(const PvGeMatrix3d& streamToEye)
{
    m_streamToEye = streamToEye;
    updateToPixels();
}

void PvOpenGLSubpixelChains::updateToPixels()
{
    m_chain.reset();
    m_toPixels.reset();
    if (!m_eyeToPixels)
        return;
    const PvGeMatrix3d& e = *m_eyeToPixels;
    const bool isFlat = e(3, 0) == 0 && e(3, 1) == 0 && e(3, 2) == 0 && e(3, 3) == 1 && e(0, 2) == 0 && e(1, 2) == 0;
    const double determinant = e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0);
    if (!isFlat || !(std::abs(determinant) > kLeastDeterminant))
        return;
    const std::optional<PvGeMatrix3d> eyeToStream = m_streamToEye.tryInverse();
    if (!eyeToStream)
        return;
    ToPixels& map = m_toPixels.emplace();
    map.eyeToStream = *eyeToStream;
    map.eyeToPixels = {{{e(0, 0), e(0, 1), e(0, 3)}, {e(1, 0), e(1, 1), e(1, 3)}}};
    map.pixelsToEye = {
        {{e(1, 1) / determinant, -e(0, 1) / determinant}, {-e(1, 0) / determinant, e(0, 0) / determinant}}};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column)
            map.streamToPixels[row][column] =
                e(row, 0) * m_streamToEye(0, column) + e(row, 1) * m_streamToEye(1, column);
    }
    for (int row = 0; row < 2; ++row)
        map.streamToPixelsOffset[row] = e(row, 0) * m_streamToEye(0, 3) + e(row, 1) * m_streamToEye(1, 3) + e(row, 3);
    const auto& [backX, backY] = map.pixelsToEye;
    map.streamPerPixelX = PvGeVector3d(backX[0], backY[0], 0.0).transformBy(map.eyeToStream);
    map.streamPerPixelY = PvGeVector3d(backX[1], backY[1], 0.0).transformBy(map.eyeToStream);
    map.lineNudge = -kLineNudge * (map.streamPerPixelX + map.streamPerPixelY);
}

std::optional<PvOpenGLSubpixelChains::Segment> PvOpenGLSubpixelChains::close()
{
    const std::optional<Chain> chain = std::exchange(m_chain, std::nullopt);
    if (!chain || !m_toPixels)
        return std::nullopt;
    const ToPixels& map = *m_toPixels;
    // The box's extent on the picture each way, which holds the chain's, however the box is turned.
    bool isWithinAPixel = true;
    for (const auto& row : map.streamToPixels) {
        double extent = 0;
        for (int axis = 0; axis < 3; ++axis)
            extent += std::abs(row[axis]) * (double{chain->high[axis]} - chain->low[axis]);
        isWithinAPixel = isWithinAPixel && extent < 1;
    }
    const PvGePoint3d lit =
        isWithinAPixel ? pointAt(chain->low.data()) + (pointAt(chain->high.data()) - pointAt(chain->low.data())) / 2
                       : pointAt(chain->last.data());
    const auto& [toX, toY] = map.streamToPixels;
    const double x = toX[0] * lit.x + toX[1] * lit.y + toX[2] * lit.z + map.streamToPixelsOffset[0];
    const double y = toY[0] * lit.x + toY[1] * lit.y + toY[2] * lit.z + map.streamToPixelsOffset[1];
    const PvGePoint3d from = lit + map.streamPerPixelX * (std::floor(x) + kHalfPixel - x) +
                             map.streamPerPixelY * (std::floor(y) + kHalfPixel - y);
    const PvGePoint3d to = from + map.streamPerPixelX;
    Segment segment{{static_cast<float>(from.x), static_cast<float>(from.y), static_cast<float>(from.z),
                     static_cast<float>(to.x), static_cast<float>(to.y), static_cast<float>(to.z)},
                    chain->color};
    if (!std::ranges::all_of(segment.vertices, [](float value) { return std::isfinite(value); }))
        return std::nullopt;
    return segment;
}
