#include "kernel/gi/simplifier/PvGiFaceWidth.h"

#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

constexpr std::size_t kQuadCorners = 4;

using Quad = std::array<PvGeVector2d, kQuadCorners>;

/// The corners of a quadrilateral seen along Z, from its first, so that one far from the origin loses no digits.
Quad flatQuad(std::span<const std::int32_t> corners, std::span<const PvGePoint3d> vertices)
{
    const PvGePoint3d& origin = pvGiEntry(vertices, corners.front());
    Quad quad;
    for (std::size_t i = 0; i < kQuadCorners; ++i) {
        const PvGeVector3d offset = pvGiEntry(vertices, corners[i]) - origin;
        quad[i] = {offset.x, offset.y};
    }
    return quad;
}

/// Where the side from corner `first` and the one from corner `first` + 2 cross, strictly within both.
std::optional<PvGeVector2d> crossingOfOppositeSides(const Quad& quad, std::size_t first)
{
    const PvGeVector2d& a = quad[first];
    const PvGeVector2d& b = quad[first + 1];
    const PvGeVector2d& c = quad[(first + 2) % kQuadCorners];
    const PvGeVector2d& d = quad[(first + 3) % kQuadCorners];
    const PvGeVector2d along = b - a, across = d - c;
    const double turn = along.crossProduct(across);
    if (!(turn != 0.0))
        return std::nullopt;
    const double s = (c - a).crossProduct(across) / turn;
    const double t = (c - a).crossProduct(along) / turn;
    if (!(s > 0.0 && s < 1.0 && t > 0.0 && t < 1.0))
        return std::nullopt;
    return a + along * s;
}

/// The halves of a bow tie: the triangles that its two sides that do not cross make with the crossing.
std::optional<double> bowTieArea(const Quad& quad)
{
    for (const std::size_t first : {0, 1}) {
        if (const std::optional<PvGeVector2d> crossing = crossingOfOppositeSides(quad, first)) {
            const auto half = [&](std::size_t from) {
                const PvGeVector2d& a = quad[from % kQuadCorners];
                const PvGeVector2d& b = quad[(from + 1) % kQuadCorners];
                return std::abs((b - a).crossProduct(*crossing - a)) / 2.0;
            };
            return half(first + 1) + half(first + 3);
        }
    }
    return std::nullopt;
}

} // namespace

bool pvGiIsBowTie(std::span<const std::int32_t> corners, std::span<const PvGePoint3d> vertices)
{
    if (corners.size() != kQuadCorners)
        return false;
    const Quad quad = flatQuad(corners, vertices);
    return crossingOfOppositeSides(quad, 0) || crossingOfOppositeSides(quad, 1);
}

void PvGiFaceWidth::addLoop(std::span<const std::int32_t> corners, std::span<const PvGePoint3d> vertices)
{
    if (corners.empty())
        return;
    // From the first corner, so that a face far from the origin loses no digits.
    const PvGePoint3d& origin = pvGiEntry(vertices, corners.front());
    const auto flat = [&](std::int32_t corner) {
        const PvGeVector3d offset = pvGiEntry(vertices, corner) - origin;
        return PvGeVector2d(offset.x, offset.y);
    };
    double twiceArea = 0.0;
    PvGeVector2d previous = flat(corners.back());
    for (const std::int32_t corner : corners) {
        const PvGeVector2d current = flat(corner);
        twiceArea += previous.crossProduct(current);
        m_perimeter += (current - previous).length();
        previous = current;
    }
    std::optional<double> area;
    if (corners.size() == kQuadCorners)
        area = bowTieArea(flatQuad(corners, vertices));
    if (!area)
        area = std::abs(twiceArea) / 2.0;
    m_area += m_hasOuterLoop ? -*area : *area;
    m_hasOuterLoop = true;
}

double PvGiFaceWidth::width() const
{
    if (m_perimeter == 0.0)
        return 0.0;
    // The sides are the roots of w² - (P / 2) w + A = 0, the shorter one written so that it keeps its digits
    // when it is far shorter than the other.
    const double area = std::max(m_area, 0.0);
    const double halfPerimeter = m_perimeter / 2.0;
    const double discriminant = std::max(halfPerimeter * halfPerimeter - 4.0 * area, 0.0);
    return 2.0 * area / (halfPerimeter + std::sqrt(discriminant));
}
