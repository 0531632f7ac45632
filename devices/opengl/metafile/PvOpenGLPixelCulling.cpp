#include "devices/opengl/metafile/PvOpenGLPixelCulling.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr std::size_t kFloatsPerVertex = 3;
constexpr std::size_t kCornersPerTriangle = 3;
/// The distance from a pixel's corner to its middle, in pixels.
constexpr double kHalfPixel = 0.5;
/// Pixels farther from the picture's corner than this are not told apart.
constexpr double kFarthestPixel = 1 << 30;
/// Spreads the pixels of neighbouring columns over the remembered ones.
constexpr std::uint32_t kSpreadOfRows = 31;

/// A floor that costs no call, for values within kFarthestPixel.
double floorOfNear(double value)
{
    const auto whole = static_cast<double>(static_cast<std::int64_t>(value));
    return whole > value ? whole - 1 : whole;
}

/// Whether three places on the picture lie on one line, as those of a face seen edge-on do: such a triangle covers
/// no pixel. Renderers need not agree on it, and the one that OpenGL draws with lit the row of pixels that one lay
/// along and lost the triangles drawn with it. Written so that a place that is no number keeps the triangle.
bool liesOnOneLine(const double* a, const double* b, const double* c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) == (b[1] - a[1]) * (c[0] - a[0]);
}

} // namespace

void PvOpenGLPixelCulling::setEyeToPixels(const std::optional<PvGeMatrix3d>& eyeToPixels)
{
    m_eyeToPixels = eyeToPixels;
    setPlacement(m_streamToEye);
}

void PvOpenGLPixelCulling::setPlacement(const PvGeMatrix3d& streamToEye)
{
    m_streamToEye = streamToEye;
    m_isDepthOfStreamDepth = streamToEye(2, 0) == 0 && streamToEye(2, 1) == 0;
    m_toPixels = m_eyeToPixels ? ToPixels::of(*m_eyeToPixels, streamToEye) : std::nullopt;
}

bool PvOpenGLPixelCulling::placeVertices(std::span<const float> vertices)
{
    const ToPixels& map = *m_toPixels;
    const std::size_t count = vertices.size() / kFloatsPerVertex;
    m_onPicture.resize(2 * count);
    std::array<float, kFloatsPerVertex> farthest{};
    bool isNear = true;
    for (std::size_t vertex = 0; vertex < count; ++vertex) {
        const float* const v = vertices.data() + vertex * kFloatsPerVertex;
        for (std::size_t axis = 0; axis < kFloatsPerVertex; ++axis)
            farthest[axis] = std::max(farthest[axis], std::abs(v[axis]));
        for (std::size_t row = 0; row < 2; ++row) {
            const auto& to = map.rows[row];
            const double onPicture = to[0] * v[0] + to[1] * v[1] + to[2] * v[2] + to[3];
            m_onPicture[2 * vertex + row] = onPicture;
            // Written so that a place that is no number is not near.
            isNear &= std::abs(onPicture) < kFarthestPixel;
        }
    }
    if (!isNear)
        return false;
    double magnitude = 0;
    for (const auto& size : map.magnitudes)
        magnitude =
            std::max(magnitude, size[0] * farthest[0] + size[1] * farthest[1] + size[2] * farthest[2] + size[3]);
    m_tolerance = kLeastMisplacement + kFloatLoss * magnitude;
    return true;
}

bool PvOpenGLPixelCulling::judgesWithinPixels() const
{
    // Within half a pixel of every place, every triangle holds a middle and no point is clear within its pixel.
    return m_tolerance < kHalfPixel;
}

std::optional<std::span<const std::uint32_t>>
PvOpenGLPixelCulling::trianglesCoveringPixels(std::span<const float> vertices, std::span<const std::uint32_t> indices)
{
    if (!m_toPixels || !placeVertices(vertices))
        return std::nullopt;
    const bool judgesMiddles = judgesWithinPixels();
    const std::size_t corners = indices.empty() ? vertices.size() / kFloatsPerVertex : indices.size();
    const auto cornerAt = [&](std::size_t corner) {
        return indices.empty() ? static_cast<std::uint32_t>(corner) : indices[corner];
    };
    // The last middle at or below the top of the box, reached from it, lies below its bottom.
    const double tolerance = m_tolerance;
    const auto coversNoMiddle = [tolerance](double low, double high) {
        return floorOfNear(high + tolerance - kHalfPixel) + kHalfPixel < low - tolerance;
    };
    m_keptIndices.clear();
    bool leftOut = false;
    for (std::size_t first = 0; first + kCornersPerTriangle <= corners; first += kCornersPerTriangle) {
        const std::array<std::uint32_t, 3> triangle = {cornerAt(first), cornerAt(first + 1), cornerAt(first + 2)};
        const double* const a = &m_onPicture[2 * std::size_t{triangle[0]}];
        const double* const b = &m_onPicture[2 * std::size_t{triangle[1]}];
        const double* const c = &m_onPicture[2 * std::size_t{triangle[2]}];
        const auto [lowX, highX] = std::minmax({a[0], b[0], c[0]});
        const auto [lowY, highY] = std::minmax({a[1], b[1], c[1]});
        if (liesOnOneLine(a, b, c) || (judgesMiddles && (coversNoMiddle(lowX, highX) || coversNoMiddle(lowY, highY)))) {
            leftOut = true;
            continue;
        }
        m_keptIndices.insert(m_keptIndices.end(), triangle.begin(), triangle.end());
    }
    if (!leftOut)
        return std::nullopt;
    return m_keptIndices;
}

std::optional<std::span<const float>> PvOpenGLPixelCulling::pointsLightingPixels(std::span<const float> vertices,
                                                                                 bool isDepthTested)
{
    if (!m_toPixels || (isDepthTested && !m_isDepthOfStreamDepth) || !placeVertices(vertices) || !judgesWithinPixels())
        return std::nullopt;
    // What was remembered for the draws before is of another generation, and the first generation of all is none.
    if (++m_generation == 0) {
        m_litPixels.fill({});
        m_generation = 1;
    }
    const double tolerance = m_tolerance;
    const auto isClearWithin = [tolerance](double at, double pixel) {
        return at - pixel > tolerance && pixel + 1 - at > tolerance;
    };
    m_keptPoints.clear();
    bool leftOut = false;
    const std::size_t count = vertices.size() / kFloatsPerVertex;
    for (std::size_t point = 0; point < count; ++point) {
        const float* const v = vertices.data() + point * kFloatsPerVertex;
        const double x = m_onPicture[2 * point], y = m_onPicture[2 * point + 1];
        const double pixelX = floorOfNear(x), pixelY = floorOfNear(y);
        if (isClearWithin(x, pixelX) && isClearWithin(y, pixelY)) {
            const LitPixel lit{.x = static_cast<std::int32_t>(pixelX),
                               .y = static_cast<std::int32_t>(pixelY),
                               .depth = std::bit_cast<std::uint32_t>(v[2]),
                               .generation = m_generation};
            LitPixel& held =
                m_litPixels[(static_cast<std::uint32_t>(lit.x) * kSpreadOfRows + static_cast<std::uint32_t>(lit.y)) %
                            m_litPixels.size()];
            if (held == lit) {
                leftOut = true;
                continue;
            }
            held = lit;
        }
        m_keptPoints.insert(m_keptPoints.end(), v, v + kFloatsPerVertex);
    }
    if (!leftOut)
        return std::nullopt;
    return m_keptPoints;
}
