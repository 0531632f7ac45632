#include "kernel/geometry/polygons/PvGeRingPieces.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

/// A cut in the middle of so many corners that it parts a piece in two: deeper than this, pieces would hold a corner
/// or two each.
constexpr int kDeepestCut = 64;

/// Where a ring passes from one side of a cut to the other: a point that the cut made, and the place along the cut.
struct Passage {
    double along;
    std::int32_t point;
};

/// A stretch of a ring on one side of a cut, from the point where it comes over to the one where it goes back.
struct Stretch {
    std::vector<std::int32_t> corners;
    int side;
};

} // namespace

PvGeRingPieces::PvGeRingPieces(PvArray<PvGePoint2d>& points, PvArray<std::int32_t>& sources)
    : m_points(points), m_sources(sources), m_firstMade(static_cast<std::int32_t>(points.size()))
{}

std::optional<std::vector<PvGeRingPieces::Piece>> PvGeRingPieces::cut(Piece whole, std::size_t mostCorners,
                                                                      std::size_t mostMade)
{
    const auto cornersOf = [](const Piece& piece) {
        std::size_t count = 0;
        for (const Corners& ring : piece)
            count += ring.size();
        return count;
    };
    std::vector<Piece> done;
    std::vector<std::pair<Piece, int>> toCut;
    toCut.emplace_back(std::move(whole), 0);
    while (!toCut.empty()) {
        auto [piece, depth] = std::move(toCut.back());
        toCut.pop_back();
        const std::optional<Line> line =
            cornersOf(piece) > mostCorners && depth < kDeepestCut ? chooseLine(piece) : std::nullopt;
        if (!line) {
            done.push_back(std::move(piece));
            continue;
        }
        for (Piece& side : cutAlong(piece, *line)) {
            if (!side.empty())
                toCut.emplace_back(std::move(side), depth + 1);
        }
        if (m_cutsOfMade.size() > mostMade)
            return std::nullopt;
    }
    return done;
}

bool PvGeRingPieces::isAlongACut(std::int32_t a, std::int32_t b) const
{
    const std::array<int, 2> onA = cutsOf(a), onB = cutsOf(b);
    for (const int line : onA) {
        if (line >= 0 && (line == onB[0] || line == onB[1]))
            return true;
    }
    return false;
}

std::array<int, 2> PvGeRingPieces::cutsOf(std::int32_t point) const
{
    const std::int32_t made = point - m_firstMade;
    return made >= 0 && static_cast<std::size_t>(made) < m_cutsOfMade.size() ? m_cutsOfMade[made]
                                                                             : std::array<int, 2>{-1, -1};
}

/// Of the two lines, one of constant X and one of constant Y, that each part the corners about their middle, the one
/// that crosses fewer edges, unless it leaves less than a quarter of the corners on one side and the other does not.
/// A line lies half way between two corners, so that no corner is on it. Nothing when all the corners are at one point.
std::optional<PvGeRingPieces::Line> PvGeRingPieces::chooseLine(const Piece& piece) const
{
    struct Candidate {
        Line line;
        std::size_t fewerOnOneSide;
        std::size_t crossed;
    };
    std::optional<Candidate> best;
    std::vector<double> levels;
    for (const int axis : {0, 1}) {
        levels.clear();
        for (const Corners& ring : piece) {
            for (const std::int32_t corner : ring)
                levels.push_back(m_points[corner][axis]);
        }
        std::sort(levels.begin(), levels.end());
        // The widest gap between the levels of the middle half of the corners, so that the cut passes as far from
        // corners as it may, and no piece holds slivers thinner than it need, the one nearest the middle of those as
        // wide; else the gap nearest the middle.
        const std::size_t count = levels.size(), middle = count / 2;
        const auto isGap = [&](std::size_t i) {
            const double between = levels[i - 1] + (levels[i] - levels[i - 1]) / 2;
            return levels[i - 1] < between && between < levels[i];
        };
        std::optional<std::size_t> above;
        const std::size_t quarter = (count + 3) / 4;
        for (std::size_t i = std::max<std::size_t>(quarter, 1); i + quarter <= count && i < count; ++i) {
            const auto isWider = [&](std::size_t other) {
                const double width = levels[i] - levels[i - 1], otherWidth = levels[other] - levels[other - 1];
                const auto fromMiddle = [middle](std::size_t at) { return at > middle ? at - middle : middle - at; };
                return width > otherWidth || (width == otherWidth && fromMiddle(i) < fromMiddle(other));
            };
            if (isGap(i) && (!above || isWider(*above)))
                above = i;
        }
        for (std::size_t offset = 0; !above && offset <= count; ++offset) {
            for (const std::size_t i : {middle + offset, middle - std::min(offset, middle)}) {
                if (!above && i > 0 && i < count && isGap(i))
                    above = i;
            }
        }
        if (!above)
            continue;
        const Line line{axis, levels[*above - 1] + (levels[*above] - levels[*above - 1]) / 2};
        std::size_t crossed = 0;
        for (const Corners& ring : piece) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const bool here = m_points[ring[i]][axis] > line.level;
                crossed += here != (m_points[ring[(i + 1) % ring.size()]][axis] > line.level);
            }
        }
        const Candidate candidate{line, std::min(*above, count - *above), crossed};
        const auto isEven = [count](const Candidate& c) { return 4 * c.fewerOnOneSide >= count; };
        const bool isBetter =
            !best || (isEven(candidate) && !isEven(*best)) ||
            (isEven(candidate) == isEven(*best) &&
             (isEven(candidate) ? candidate.crossed < best->crossed : candidate.fewerOnOneSide > best->fewerOnOneSide));
        if (isBetter)
            best = candidate;
    }
    return best ? std::optional<Line>(best->line) : std::nullopt;
}

std::int32_t PvGeRingPieces::addCrossing(std::int32_t from, std::int32_t to, const Line& line)
{
    const PvGePoint2d &start = m_points[from], &end = m_points[to];
    const double fraction = (line.level - start[line.axis]) / (end[line.axis] - start[line.axis]);
    PvGePoint2d crossing = pvLerp(start, end, fraction);
    crossing[line.axis] = line.level;
    // An edge along an earlier cut stays on it where this one crosses it.
    std::array<int, 2> cuts{m_lines, -1};
    const std::array<int, 2> onTo = cutsOf(to);
    for (const int earlier : cutsOf(from)) {
        if (earlier >= 0 && (earlier == onTo[0] || earlier == onTo[1]))
            cuts[1] = earlier;
    }
    // The ends may themselves be points of earlier cuts: the nearer of the points of the rings that they stand for.
    const std::int32_t sourceOfFrom = m_sources[from], sourceOfTo = m_sources[to];
    const bool isNearerFrom = crossing.distanceTo(m_points[sourceOfFrom]) <= crossing.distanceTo(m_points[sourceOfTo]);
    m_points.push_back(crossing);
    m_sources.push_back(isNearerFrom ? sourceOfFrom : sourceOfTo);
    m_cutsOfMade.push_back(cuts);
    return static_cast<std::int32_t>(m_points.size() - 1);
}

/// The rings wholly on each side go to that side. The others are cut into stretches, each from a point where the ring
/// comes over the line to the next where it goes back. Along the line the rings' inside begins and ends at every
/// such point: between the first and second of them in order along the line, the third and fourth, and so on. Each of
/// those spans closes the stretches that meet it on both sides into rings of the pieces.
std::array<PvGeRingPieces::Piece, 2> PvGeRingPieces::cutAlong(const Piece& piece, const Line& line)
{
    const auto sideOf = [&](std::int32_t corner) { return m_points[corner][line.axis] > line.level ? 1 : 0; };
    std::array<Piece, 2> sides;
    std::vector<Stretch> stretches;
    std::vector<Passage> passages;
    for (const Corners& ring : piece) {
        const std::size_t count = ring.size();
        std::size_t start = 0;
        while (start < count && sideOf(ring[(start + count - 1) % count]) == sideOf(ring[start]))
            ++start;
        if (start == count) {
            sides[sideOf(ring.front())].push_back(ring);
            continue;
        }
        const std::int32_t first = addCrossing(ring[(start + count - 1) % count], ring[start], line);
        passages.push_back({m_points[first][1 - line.axis], first});
        Stretch stretch{{first}, sideOf(ring[start])};
        for (std::size_t k = 0; k < count; ++k) {
            const std::int32_t corner = ring[(start + k) % count], next = ring[(start + k + 1) % count];
            stretch.corners.push_back(corner);
            if (sideOf(next) == stretch.side)
                continue;
            const std::int32_t crossing = k + 1 == count ? first : addCrossing(corner, next, line);
            if (crossing != first)
                passages.push_back({m_points[crossing][1 - line.axis], crossing});
            stretch.corners.push_back(crossing);
            stretches.push_back(std::move(stretch));
            stretch = Stretch{{crossing}, sideOf(next)};
        }
    }
    ++m_lines;
    if (passages.empty())
        return sides;

    // The points of this cut were made one after another, so an offset from the first names each.
    const std::int32_t firstPassage =
        std::min_element(passages.begin(), passages.end(), [](const Passage& a, const Passage& b) {
            return a.point < b.point;
        })->point;
    std::sort(passages.begin(), passages.end(), [](const Passage& a, const Passage& b) {
        return std::tie(a.along, a.point) < std::tie(b.along, b.point);
    });
    std::vector<std::int32_t> partner(passages.size());
    for (std::size_t k = 0; k + 1 < passages.size(); k += 2) {
        partner[passages[k].point - firstPassage] = passages[k + 1].point;
        partner[passages[k + 1].point - firstPassage] = passages[k].point;
    }
    // On each side, each point of the cut begins or ends one stretch.
    std::array<std::vector<std::pair<std::size_t, bool>>, 2> stretchAt;
    for (auto& at : stretchAt)
        at.resize(passages.size());
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        const Stretch& stretch = stretches[s];
        stretchAt[stretch.side][stretch.corners.front() - firstPassage] = {s, true};
        stretchAt[stretch.side][stretch.corners.back() - firstPassage] = {s, false};
    }
    std::vector<bool> isTaken(stretches.size());
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        if (isTaken[s])
            continue;
        const int side = stretches[s].side;
        Corners ring;
        std::size_t at = s;
        bool forward = true;
        while (!isTaken[at]) {
            isTaken[at] = true;
            const std::vector<std::int32_t>& corners = stretches[at].corners;
            if (forward)
                ring.insert(ring.end(), corners.begin(), corners.end());
            else
                ring.insert(ring.end(), corners.rbegin(), corners.rend());
            std::tie(at, forward) = stretchAt[side][partner[ring.back() - firstPassage] - firstPassage];
        }
        sides[side].push_back(std::move(ring));
    }
    return sides;
}
