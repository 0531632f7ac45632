#include "devices/opengl/metafile/PvOpenGLCoveredFaces.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kFloatsPerVertex = 3;
constexpr std::size_t kCornersPerTriangle = 3;
/// The distance from a pixel's corner to its middle, in pixels.
constexpr double kHalfPixel = 0.5;
/// How far apart in depth two fragments may be and still fall on one step of the depth buffer, which has 24 bits at
/// the least, as its steps round them.
constexpr double kLeastDepthLoss = 1.0 / (1 << 22);
/// Pixels farther from the picture's corner than this are not placed.
constexpr double kFarthestPixel = 1 << 30;
/// The share of a face's offset in depth that is counted: OpenGL takes the slope from the corners as it places them,
/// which floats may place a little apart from these.
constexpr double kCountedOffset = 0.875;
/// A triangle narrower than this each way, in pixels, has a slope that floats do not tell.
constexpr double kNarrowest = 1.0 / 16;

} // namespace

void PvOpenGLCoveredFaces::setEyeToWindow(const std::optional<PvGeMatrix3d>& eyeToWindow)
{
    m_eyeToWindow = eyeToWindow;
    setPlacement(m_streamToEye);
}

void PvOpenGLCoveredFaces::setPlacement(const PvGeMatrix3d& streamToEye)
{
    m_streamToEye = streamToEye;
    m_toWindow = m_eyeToWindow ? ToWindow::of(*m_eyeToWindow, streamToEye) : std::nullopt;
}

std::optional<PvOpenGLCoveredFaces::Placed> PvOpenGLCoveredFaces::place(const float* vertex) const
{
    const ToWindow& map = *m_toWindow;
    Placed placed{};
    std::array<double, 3> loss{};
    for (std::size_t row = 0; row < 3; ++row) {
        const auto& to = map.rows[row];
        const auto& size = map.magnitudes[row];
        placed.at[row] = to[0] * vertex[0] + to[1] * vertex[1] + to[2] * vertex[2] + to[3];
        loss[row] = kFloatLoss * (size[0] * std::abs(vertex[0]) + size[1] * std::abs(vertex[1]) +
                                  size[2] * std::abs(vertex[2]) + size[3]);
        // Written so that a place that is no number is not placed.
        if (!(std::abs(placed.at[row]) < kFarthestPixel))
            return std::nullopt;
    }
    placed.misplacement = kLeastMisplacement + std::max(loss[0], loss[1]);
    placed.depthLoss = kLeastDepthLoss + loss[2];
    // Beyond the depths that OpenGL keeps, it cuts what it draws.
    if (!(placed.misplacement < kHalfPixel && placed.at[2] - placed.depthLoss > 0 &&
          placed.at[2] + placed.depthLoss < 1))
        return std::nullopt;
    return placed;
}

std::optional<PvOpenGLCoveredFaces::Cover> PvOpenGLCoveredFaces::coverOf(std::span<const float> vertices,
                                                                         std::span<const std::uint32_t> indices,
                                                                         double offsetFactor) const
{
    if (!m_toWindow)
        return std::nullopt;
    const std::size_t corners = indices.empty() ? vertices.size() / kFloatsPerVertex : indices.size();
    std::optional<Cover> cover;
    for (std::size_t first = 0; first + kCornersPerTriangle <= corners; first += kCornersPerTriangle) {
        std::array<Placed, kCornersPerTriangle> triangle{};
        for (std::size_t corner = 0; corner < kCornersPerTriangle; ++corner) {
            const std::size_t index = indices.empty() ? first + corner : indices[first + corner];
            if ((index + 1) * kFloatsPerVertex > vertices.size())
                return std::nullopt;
            const std::optional<Placed> placed = place(vertices.data() + index * kFloatsPerVertex);
            if (!placed)
                return std::nullopt;
            triangle[corner] = *placed;
        }
        const auto& [a, b, c] = triangle;
        const double misplacement = std::max({a.misplacement, b.misplacement, c.misplacement});
        const double depthLoss = std::max({a.depthLoss, b.depthLoss, c.depthLoss});
        // The middles of pixels that it may cover, each way: one at most.
        std::array<std::int64_t, 2> pixel{};
        bool coversNone = false;
        for (std::size_t axis = 0; axis < 2; ++axis) {
            const auto [low, high] = std::minmax({a.at[axis], b.at[axis], c.at[axis]});
            if (high - low < kNarrowest)
                return std::nullopt;
            const double firstMiddle = std::ceil(low - misplacement - kHalfPixel);
            const double lastMiddle = std::floor(high + misplacement - kHalfPixel);
            if (lastMiddle > firstMiddle)
                return std::nullopt;
            coversNone = coversNone || lastMiddle < firstMiddle;
            pixel[axis] = static_cast<std::int64_t>(firstMiddle);
        }
        if (coversNone)
            continue;
        // OpenGL offsets the face by its slope in depth across the picture, the greater of x and y.
        const double abX = b.at[0] - a.at[0], abY = b.at[1] - a.at[1], abZ = b.at[2] - a.at[2];
        const double acX = c.at[0] - a.at[0], acY = c.at[1] - a.at[1], acZ = c.at[2] - a.at[2];
        const double area = abX * acY - acX * abY;
        if (!(std::abs(area) > 0))
            return std::nullopt;
        const double slopeX = std::abs((abZ * acY - acZ * abY) / area);
        const double slopeY = std::abs((acZ * abX - abZ * acX) / area);
        const double slope = std::max(slopeX, slopeY);
        // A fragment falls on a middle within the triangle as OpenGL places it, where its depth is no less than the
        // least of its corners' less what misplacing them moves it by.
        const double nearest = std::min({a.at[2], b.at[2], c.at[2]}) - (slopeX + slopeY) * misplacement - depthLoss +
                               kCountedOffset * offsetFactor * slope;
        if (!std::isfinite(nearest))
            return std::nullopt;
        if (cover && (cover->x != pixel[0] || cover->y != pixel[1]))
            return std::nullopt;
        if (!cover)
            cover = Cover{.x = pixel[0], .y = pixel[1], .depth = nearest};
        else
            cover->depth = std::min(cover->depth, nearest);
    }
    return cover;
}

bool PvOpenGLCoveredFaces::covers(const float* segment, const Cover& cover) const
{
    if (!m_toWindow)
        return false;
    const std::optional<Placed> start = place(segment);
    const std::optional<Placed> end = place(segment + kFloatsPerVertex);
    if (!start || !end)
        return false;
    // Its first vertex lies clear within the pixel.
    for (std::size_t axis = 0; axis < 2; ++axis) {
        const double pixel = axis == 0 ? double(cover.x) : double(cover.y);
        const double at = start->at[axis];
        if (!(at - pixel > start->misplacement && pixel + 1 - at > start->misplacement))
            return false;
    }
    // Its fragment there lies no farther than the farther of its ends, and as far again as they lie apart.
    const double farthest = std::max(start->at[2], end->at[2]) + std::abs(end->at[2] - start->at[2]) +
                            std::max(start->depthLoss, end->depthLoss);
    return farthest < cover.depth;
}
