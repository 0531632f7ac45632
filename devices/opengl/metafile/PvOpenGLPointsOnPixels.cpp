#include "devices/opengl/metafile/PvOpenGLPointsOnPixels.h"

namespace {

constexpr std::size_t kFloatsPerVertex = 3;
/// The distance from a pixel's corner to its middle, in pixels.
constexpr double kHalfPixel = 0.5;
/// A map of the eye's x and y to the picture whose determinant is this small or smaller squeezes it into a line.
constexpr double kLeastDeterminant = 1e-300;

/// The middle of the pixel that holds the point of the eye, at its depth; nothing where no pixel shows it.
std::optional<PvGePoint3d> middleOfItsPixel(const PvGeMatrix3d& e, const PvGePoint3d& eye)
{
    const double divisor = e(3, 0) * eye.x + e(3, 1) * eye.y + e(3, 2) * eye.z + e(3, 3);
    if (!(divisor > 0 || divisor < 0))
        return std::nullopt;
    const double x = (e(0, 0) * eye.x + e(0, 1) * eye.y + e(0, 2) * eye.z + e(0, 3)) / divisor;
    const double y = (e(1, 0) * eye.x + e(1, 1) * eye.y + e(1, 2) * eye.z + e(1, 3)) / divisor;
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    const auto [column, row] = pvOpenGLPixelHolding(x, y);
    return pvOpenGLEyePointAtPixel(e, column + kHalfPixel, row + kHalfPixel, eye.z);
}

} // namespace

std::optional<PvGePoint3d> pvOpenGLEyePointAtPixel(const PvGeMatrix3d& e, double x, double y, double depth)
{
    // At one depth, pixel x times the divisor of the map is linear in the eye's x and y, and so is pixel y.
    const double a = e(0, 0) - x * e(3, 0), b = e(0, 1) - x * e(3, 1);
    const double c = e(1, 0) - y * e(3, 0), d = e(1, 1) - y * e(3, 1);
    const double p = x * (e(3, 2) * depth + e(3, 3)) - e(0, 2) * depth - e(0, 3);
    const double q = y * (e(3, 2) * depth + e(3, 3)) - e(1, 2) * depth - e(1, 3);
    const double determinant = a * d - b * c;
    if (!(std::abs(determinant) > kLeastDeterminant))
        return std::nullopt;
    return PvGePoint3d((p * d - b * q) / determinant, (a * q - p * c) / determinant, depth);
}

std::span<const float> PvOpenGLPointsOnPixels::inEye(std::span<const float> points)
{
    m_inEye.resize(points.size() / kFloatsPerVertex * kFloatsPerVertex);
    for (std::size_t at = 0; at < m_inEye.size(); at += kFloatsPerVertex) {
        const float* const point = points.data() + at;
        const PvGePoint3d eye = m_streamToEye * PvGePoint3d(point[0], point[1], point[2]);
        const std::optional<PvGePoint3d> middle = m_eyeToPixels ? middleOfItsPixel(*m_eyeToPixels, eye) : std::nullopt;
        const PvGePoint3d& drawn = middle && std::isfinite(middle->x) && std::isfinite(middle->y) ? *middle : eye;
        m_inEye[at] = static_cast<float>(drawn.x);
        m_inEye[at + 1] = static_cast<float>(drawn.y);
        m_inEye[at + 2] = static_cast<float>(drawn.z);
    }
    return m_inEye;
}
