#include "kernel/geometry/polygons/PvGeHatchBoundary.h"

#include "kernel/geometry/PvGeGridCells.h"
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

/// The ends of a loop's chains by where they lie, on a grid over them all, so that the end nearest a point is found
/// among the chains near it, however many chains the loop has.
class ChainEnds
{
public:
    explicit ChainEnds(std::span<const Chain> chains)
        : m_chains(chains), m_isTaken(chains.size(), false), m_cells(boxOfEnds(chains), sideFor(chains.size())),
          m_members(m_cells.count(), chains.size(), [&](std::size_t chain, auto&& add) {
              add(m_cells.cellOf(chains[chain].front()));
              add(m_cells.cellOf(chains[chain].back()));
          })
    {}

    void take(std::size_t chain) { m_isTaken[chain] = true; }
    bool isTaken(std::size_t chain) const { return m_isTaken[chain]; }

    /// The chain not yet taken with an end nearer to `tip` than the square root of `least`, the first of them when
    /// several are as near, and whether its back is the nearer end. Cells are searched in square rings round the
    /// tip's cell until a ring lies farther off than the nearest end found.
    std::optional<std::pair<std::size_t, bool>> nearest(const PvGePoint2d& tip, double least) const
    {
        std::optional<std::pair<std::size_t, bool>> found;
        const auto consider = [&](std::size_t chain) {
            const Chain& ends = m_chains[chain];
            const double toFront = (ends.front() - tip).lengthSqrd(), toBack = (ends.back() - tip).lengthSqrd();
            const double distance = std::min(toFront, toBack);
            if (distance < least || (found && distance == least && chain < found->first)) {
                least = distance;
                found = {chain, toBack < toFront};
            }
        };
        const auto column = static_cast<std::ptrdiff_t>(m_cells.column(tip.x));
        const auto row = static_cast<std::ptrdiff_t>(m_cells.row(tip.y));
        const auto side = static_cast<std::ptrdiff_t>(m_cells.side());
        const auto visit = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
            if (x < 0 || y < 0 || x >= side || y >= side)
                return;
            for (const std::size_t chain :
                 m_members.in(m_cells.cellAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y)))) {
                if (!m_isTaken[chain])
                    consider(chain);
            }
        };
        // A cell of ring r lies at least r - 1 cells from the tip.
        const double step = std::min(m_cells.cellWidth(), m_cells.cellHeight());
        for (std::ptrdiff_t ring = 0; ring <= side; ++ring) {
            const double reach = static_cast<double>(ring - 1) * step;
            if (ring > 1 && reach * reach > least)
                break;
            for (std::ptrdiff_t x = column - ring; x <= column + ring; ++x) {
                visit(x, row - ring);
                if (ring > 0)
                    visit(x, row + ring);
            }
            for (std::ptrdiff_t y = row - ring + 1; y <= row + ring - 1; ++y) {
                visit(column - ring, y);
                if (ring > 0)
                    visit(column + ring, y);
            }
        }
        return found;
    }

private:
    static constexpr std::size_t kMostSide = 1024;

    static PvGeExtents2d boxOfEnds(std::span<const Chain> chains)
    {
        PvGeExtents2d box;
        for (const Chain& chain : chains)
            box.addPoints(std::array{chain.front(), chain.back()});
        return box;
    }
    static std::size_t sideFor(std::size_t chains)
    {
        const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(2 * chains))));
        return std::clamp<std::size_t>(side, 1, kMostSide);
    }

    std::span<const Chain> m_chains;
    std::vector<bool> m_isTaken;
    PvGeGridCells m_cells;
    PvGeCellMembers m_members;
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
