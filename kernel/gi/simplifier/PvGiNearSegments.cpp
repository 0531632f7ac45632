#include "kernel/gi/simplifier/PvGiNearSegments.h"

#include "kernel/geometry/PvGeVector2d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// About how many squares the segments of a grid may pass through before its squares grow: some 16 MB of entries at
/// most in each.
constexpr double kMostSquaresPassed = 1 << 20;
/// A segment that passes through more squares of twice the reach than this is long.
constexpr double kLongestShortSquares = 64;

bool isFinite(const PvGePoint3d& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

double lengthSeenAlongZ(const PvGePoint3d& from, const PvGePoint3d& to)
{
    return std::hypot(to.x - from.x, to.y - from.y);
}

} // namespace

double pvGiDistanceToSegmentSeenAlongZ(const PvGePoint3d& point, const PvGePoint3d& from, const PvGePoint3d& to)
{
    const PvGeVector2d along(to.x - from.x, to.y - from.y), offset(point.x - from.x, point.y - from.y);
    const double squared = along.dotProduct(along);
    const double share = squared > 0 ? std::clamp(offset.dotProduct(along) / squared, 0.0, 1.0) : 0.0;
    return (offset - along * share).length();
}

void PvGiNearSegments::add(const PvGePoint3d& from, const PvGePoint3d& to)
{
    if (isFinite(from) && isFinite(to) && std::isfinite(lengthSeenAlongZ(from, to)))
        m_segments.push_back({from, to});
}

/// Each segment enters the square of each of its samples, taken half a square apart at most: the point of a segment
/// nearest a point within the reach lies within a quarter of a square of a sample, which lies within three quarters
/// of a square of the point, and so in one of the nine squares around it.
void PvGiNearSegments::index()
{
    m_isIndexed = true;
    if (m_segments.empty() || !(m_reach > 0.0) || !std::isfinite(m_reach))
        return;
    m_origin = m_segments.front().from;
    double shortLength = 0.0;
    double longLength = 0.0;
    for (const Segment& segment : m_segments)
        (isLong(segment) ? longLength : shortLength) += lengthSeenAlongZ(segment.from, segment.to);
    enter(m_short, false, shortLength);
    enter(m_long, true, longLength);
}

void PvGiNearSegments::enter(Grid& grid, bool areLong, double length)
{
    // Segments so long that their lengths add up beyond a double all enter one square.
    grid.side = std::max(2.0 * m_reach, length / kMostSquaresPassed);
    const double spacing = grid.side / 2.0;
    for (std::size_t index = 0; index < m_segments.size(); ++index) {
        const Segment& segment = m_segments[index];
        if (isLong(segment) != areLong)
            continue;
        const auto samples = static_cast<std::int64_t>(std::ceil(lengthSeenAlongZ(segment.from, segment.to) / spacing));
        std::uint64_t last = 0;
        for (std::int64_t sample = 0; sample <= samples; ++sample) {
            const double share = samples > 0 ? static_cast<double>(sample) / static_cast<double>(samples) : 0.0;
            const std::uint64_t square = squareKey(
                squareAlong(segment.from.x - m_origin.x + (segment.to.x - segment.from.x) * share, grid.side),
                squareAlong(segment.from.y - m_origin.y + (segment.to.y - segment.from.y) * share, grid.side));
            if (sample > 0 && square == last)
                continue;
            grid.entries.push_back({square, static_cast<std::int32_t>(index)});
            last = square;
        }
    }
    std::sort(grid.entries.begin(), grid.entries.end());
    grid.entries.erase(std::unique(grid.entries.begin(), grid.entries.end()), grid.entries.end());
}

bool PvGiNearSegments::isLong(const Segment& segment) const
{
    return lengthSeenAlongZ(segment.from, segment.to) > kLongestShortSquares * 2.0 * m_reach;
}

bool PvGiNearSegments::isNear(const PvGePoint3d& point)
{
    if (!m_isIndexed)
        index();
    return isFinite(point) && (isNearIn(m_short, point) || isNearIn(m_long, point));
}

bool PvGiNearSegments::isNearIn(const Grid& grid, const PvGePoint3d& point) const
{
    if (grid.entries.empty())
        return false;
    const std::int64_t across = squareAlong(point.x - m_origin.x, grid.side);
    const std::int64_t up = squareAlong(point.y - m_origin.y, grid.side);
    for (std::int64_t x = across - 1; x <= across + 1; ++x) {
        for (std::int64_t y = up - 1; y <= up + 1; ++y) {
            const std::uint64_t square = squareKey(x, y);
            const auto first = std::lower_bound(grid.entries.begin(), grid.entries.end(), Entry{square, 0});
            for (auto entry = first; entry != grid.entries.end() && entry->square == square; ++entry) {
                const Segment& segment = m_segments[static_cast<std::size_t>(entry->segment)];
                if (pvGiDistanceToSegmentSeenAlongZ(point, segment.from, segment.to) < m_reach)
                    return true;
            }
        }
    }
    return false;
}

std::int64_t PvGiNearSegments::squareAlong(double offset, double side)
{
    constexpr auto kMost = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int64_t>(std::clamp(std::floor(offset / side), -kMost, kMost));
}

std::uint64_t PvGiNearSegments::squareKey(std::int64_t across, std::int64_t up)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(across)) << 32) | static_cast<std::uint32_t>(up);
}
