#include "kernel/geometry/polygons/PvGeHatchBoundary.h"

#include "kernel/geometry/polygons/PvGeRingNesting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

/// The points of edges that follow on from each other.
using Chain = std::vector<PvGePoint2d>;

bool boundsArea(const PvGeHatchLoop& loop)
{
    using enum PvHatchLoopType;
    return !loop.type.has(kDuplicate) && !(loop.type.has(kTextbox) && loop.type.has(kTextIsland));
}

std::vector<Chain> chainsOf(std::span<const PvGeEdge2d> edges, const PvGeTolerance& tol)
{
    std::vector<Chain> chains;
    for (const PvGeEdge2d& edge : edges) {
        if (!edge.start.isFinite() || !edge.end.isFinite())
            continue;
        if (chains.empty() || !chains.back().back().isEqualTo(edge.start, tol))
            chains.push_back({edge.start});
        chains.back().push_back(edge.end);
    }
    return chains;
}

/// The ends of a loop's chains in a tree of boxes, each cut in two at the middle end along its longer side, so that the
/// end nearest a point is found among the few boxes near it however the ends are spread. Each box counts its ends not
/// yet taken, so that taken ones cost nothing. Ends that lie alike far from many tips, as on a circle round the tips,
/// could still make each search walk many boxes: the searches of a loop walk at most `kMostStepsPerEnd` boxes and ends
/// for each end, and once they have, the chains left are closed on their own.
class ChainEnds
{
public:
    explicit ChainEnds(std::span<const Chain> chains)
        : m_boxOfEnd(2 * chains.size()), m_isTaken(chains.size(), false), m_placeOf(2 * chains.size()),
          m_stepsLeft(kMostStepsPerEnd * 2 * chains.size() + kLeastSteps)
    {
        m_ends.reserve(2 * chains.size());
        for (std::size_t chain = 0; chain < chains.size(); ++chain) {
            m_ends.push_back({chains[chain].front(), chain, false});
            m_ends.push_back({chains[chain].back(), chain, true});
        }
        if (!m_ends.empty())
            build(0, m_ends.size(), kNoBox);
        for (std::size_t place = 0; place < m_ends.size(); ++place)
            m_placeOf[2 * m_ends[place].chain + (m_ends[place].isBack ? 1 : 0)] = place;
    }

    void take(std::size_t chain)
    {
        m_isTaken[chain] = true;
        for (const std::size_t end : {2 * chain, 2 * chain + 1}) {
            for (std::size_t box = m_boxOfEnd[m_placeOf[end]]; box != kNoBox; box = m_boxes[box].parent)
                --m_boxes[box].live;
        }
    }
    bool isTaken(std::size_t chain) const { return m_isTaken[chain]; }

    /// The chain not yet taken with an end nearer to `tip` than the square root of `least`, the first of them when
    /// several are as near, and whether its back is the nearer end; its front when both are as near.
    std::optional<std::pair<std::size_t, bool>> nearest(const PvGePoint2d& tip, double least)
    {
        std::optional<std::pair<std::size_t, bool>> found;
        const auto isBetter = [&](double distance, const End& end) {
            if (distance != least)
                return distance < least;
            return found && std::pair(end.chain, end.isBack) < *found;
        };
        m_toVisit.assign({0});
        while (!m_toVisit.empty() && !m_ends.empty()) {
            const Box& box = m_boxes[m_toVisit.back()];
            m_toVisit.pop_back();
            if (m_stepsLeft == 0)
                return std::nullopt;
            --m_stepsLeft;
            // A box as far as the nearest end so far may still hold an end as near of a chain that comes first.
            if (box.live == 0 || distanceSquared(box, tip) > least)
                continue;
            if (box.children[0] == kNoBox) {
                for (std::size_t place = box.first; place < box.last && m_stepsLeft > 0; ++place, --m_stepsLeft) {
                    const End& end = m_ends[place];
                    const double distance = (end.at - tip).lengthSqrd();
                    if (!m_isTaken[end.chain] && isBetter(distance, end)) {
                        least = distance;
                        found = {end.chain, end.isBack};
                    }
                }
                continue;
            }
            // The nearer child is searched first, so that the farther one is more often passed over.
            const std::array<std::size_t, 2> children = box.children;
            const bool isSecondNearer =
                distanceSquared(m_boxes[children[1]], tip) < distanceSquared(m_boxes[children[0]], tip);
            m_toVisit.push_back(children[isSecondNearer ? 0 : 1]);
            m_toVisit.push_back(children[isSecondNearer ? 1 : 0]);
        }
        return found;
    }

private:
    static constexpr std::size_t kNoBox = static_cast<std::size_t>(-1);
    static constexpr std::size_t kMostInALeaf = 8;
    static constexpr std::size_t kMostStepsPerEnd = 256;
    static constexpr std::size_t kLeastSteps = std::size_t(1) << 16;

    struct End {
        PvGePoint2d at;
        std::size_t chain;
        bool isBack;
    };
    struct Box {
        PvGePoint2d low, high;
        std::size_t first, last;
        std::size_t live;
        std::size_t parent;
        std::array<std::size_t, 2> children{kNoBox, kNoBox};
    };

    static double distanceSquared(const Box& box, const PvGePoint2d& point)
    {
        const double dx = std::max({box.low.x - point.x, 0.0, point.x - box.high.x});
        const double dy = std::max({box.low.y - point.y, 0.0, point.y - box.high.y});
        return dx * dx + dy * dy;
    }

    std::size_t build(std::size_t first, std::size_t last, std::size_t parent)
    {
        const std::size_t index = m_boxes.size();
        Box box{m_ends[first].at, m_ends[first].at, first, last, last - first, parent};
        for (std::size_t place = first; place < last; ++place) {
            const PvGePoint2d& at = m_ends[place].at;
            box.low = {std::min(box.low.x, at.x), std::min(box.low.y, at.y)};
            box.high = {std::max(box.high.x, at.x), std::max(box.high.y, at.y)};
        }
        m_boxes.push_back(box);
        if (last - first <= kMostInALeaf) {
            std::fill(m_boxOfEnd.begin() + static_cast<std::ptrdiff_t>(first),
                      m_boxOfEnd.begin() + static_cast<std::ptrdiff_t>(last), index);
            return index;
        }
        const int axis = box.high.x - box.low.x >= box.high.y - box.low.y ? 0 : 1;
        const std::size_t middle = first + (last - first) / 2;
        std::nth_element(m_ends.begin() + static_cast<std::ptrdiff_t>(first),
                         m_ends.begin() + static_cast<std::ptrdiff_t>(middle),
                         m_ends.begin() + static_cast<std::ptrdiff_t>(last),
                         [axis](const End& a, const End& b) { return a.at[axis] < b.at[axis]; });
        const std::size_t below = build(first, middle, index);
        const std::size_t above = build(middle, last, index);
        m_boxes[index].children = {below, above};
        return index;
    }

    std::vector<End> m_ends;
    std::vector<Box> m_boxes;
    std::vector<std::size_t> m_boxOfEnd;
    std::vector<bool> m_isTaken;
    /// For the front and the back of each chain, its place among the ends.
    std::vector<std::size_t> m_placeOf;
    std::vector<std::size_t> m_toVisit;
    std::size_t m_stepsLeft;
};

/// Appends to the ring, while one is nearer to its end than its own start, the chain whose end is nearest.
void extendByNearest(PvGeRing& ring, std::vector<Chain>& chains, ChainEnds& ends)
{
    while (true) {
        const PvGePoint2d tip = ring.back();
        const std::optional<std::pair<std::size_t, bool>> nearest =
            ends.nearest(tip, (ring.front() - tip).lengthSqrd());
        if (!nearest)
            return;
        Chain& chain = chains[nearest->first];
        ends.take(nearest->first);
        if (nearest->second)
            std::reverse(chain.begin(), chain.end());
        ring.insert(ring.end(), chain.begin() + (chain.front() == tip ? 1 : 0), chain.end());
    }
}

void appendRings(const PvGeHatchLoop& loop, const PvGeTolerance& tol, PvArray<PvGeRing>& rings)
{
    std::vector<Chain> chains = chainsOf(loop.edges, tol);
    ChainEnds ends(chains);
    for (std::size_t first = 0; first < chains.size(); ++first) {
        if (ends.isTaken(first))
            continue;
        ends.take(first);
        PvGeRing ring(chains[first].begin(), chains[first].end());
        extendByNearest(ring, chains, ends);
        if (ring.back().isEqualTo(ring.front(), tol))
            ring.pop_back();
        if (ring.size() >= 3)
            rings.push_back(std::move(ring));
    }
}

} // namespace

PvArray<PvGeRing> pvgeHatchRings(std::span<const PvGeHatchLoop> loops, PvHatchStyle style, const PvGeTolerance& tol)
{
    PvArray<PvGeRing> rings;
    for (const PvGeHatchLoop& loop : loops) {
        if (boundsArea(loop))
            appendRings(loop, tol, rings);
    }
    if (style != PvHatchStyle::kOuter && style != PvHatchStyle::kIgnore)
        return rings;

    // The nesting is measured, because not every writer sets the kExternal and kOutermost flags.
    const int deepest = style == PvHatchStyle::kOuter ? 1 : 0;
    const PvArray<PvGeRingNesting> nesting = pvgeNestRings(rings, tol);
    PvArray<PvGeRing> kept;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (nesting[i].depth <= deepest)
            kept.push_back(std::move(rings[i]));
    }
    return kept;
}
