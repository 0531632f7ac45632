#include "kernel/db/blocks/PvDbLastInkPlan.h"

#include "kernel/gi/traits/PvGiSubEntityTraits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

// The plan walks the copies backwards, the last drawn first, and keeps for each pixel the looks of the copies drawn
// later that lie within it. A copy each of whose pixels is so taken for its own look is left out: it is drawn over.
//
// A device that draws in the order given shows in each pixel the last ink drawn in it, and what lies within one of its
// pixels lights that pixel alone, wherever in it it lies. It may put the pixels of some kinds of primitive on squares
// half a unit off the whole numbers of its coordinates, along either axis: a copy takes a pixel only where it lies
// within one pixel of each grid that the device uses, and is drawn over only where each pixel that it reaches on each
// of them is taken. A device that lights the pixels where a thin line ends from where the line crosses the middles of
// their columns or rows reaches that far beyond a copy's box: as far as any point of the box lies from those middles,
// where a line may end anywhere in it, and for a line entity as far as its own ends do, along its slope.
//
// Copies of one look, by the looks of the references that lead to them, draw alike wherever they lie: where they draw
// nothing, the copy left out drew nothing either; where they draw, they light each pixel that they lie within. A copy
// that lies within one pixel takes it also for the looks of the copies that it nests, each of which it draws there
// at least once, the last of those alike.

namespace {

struct Cursor {
    const PvDbLastInkPlan* plan = nullptr;
    std::int32_t next = -1;
    /// Where `next` is a set of entities left out: the block whose draw it is of.
    const PvDbBlockReach* block = nullptr;
};

thread_local Cursor t_cursor;

/// Drawn no later than this deep into the blocks, a copy is planned for.
constexpr int kDeepestPlanned = 128;
/// A plan pays where a draw draws more entities than this for each pixel that it covers, and more than a few.
constexpr std::uint64_t kEntitiesPerPixel = 4;
constexpr std::uint64_t kFewEntities = 4096;
/// What a device may light beyond the view's edge, where it rounds what it cuts there.
constexpr double kEdgePixels = 1.0;
/// The pixels that the plan keeps reach this far beyond the view, so that all beyond them is hidden.
constexpr int kWindowMargin = 2;
/// At most so many looks of copies down through the blocks are told apart; copies of further looks take the pixels
/// of none, and are drawn over only where they lie beyond the view.
constexpr std::uint32_t kMostLooks = 4096;
constexpr std::uint32_t kNoLook = std::numeric_limits<std::uint32_t>::max();
/// The pixels taken for all looks together take at most this much memory.
constexpr std::size_t kMostTakenBytes = std::size_t{32} << 20;
/// The nodes and entries of a plan take at most this much memory. A plan keeps a node only for a draw of a block
/// beneath which it leaves something out; a fan whose copies it cannot tell apart by pixels, each of which leaves out
/// a little, would keep one for each of its copies, where the plan no longer pays: it is given up.
constexpr std::size_t kMostPlanBytes = std::size_t{64} << 20;
/// The grids on which a device may put its pixels: offsets along x and along y.
constexpr std::array<std::array<double, 2>, 4> kGrids = {{{0.0, 0.0}, {0.5, 0.0}, {0.0, 0.5}, {0.5, 0.5}}};
constexpr double kHalf = 0.5;

bool hasOffset(PvGiPixelOffsets offsets, double offset)
{
    const PvGiPixelOffsets bit = offset == 0 ? PvGiPixelOffsets::Whole : PvGiPixelOffsets::Half;
    return (std::uint8_t(offsets) & std::uint8_t(bit)) != 0;
}

/// Whether [low, high] lies within one pixel of each grid whose offset along its axis is among `offsets`.
bool liesInOnePixel(double low, double high, PvGiPixelOffsets offsets)
{
    return (!hasOffset(offsets, 0) || std::floor(low) == std::floor(high)) &&
           (!hasOffset(offsets, kHalf) || std::floor(low + kHalf) == std::floor(high + kHalf));
}

} // namespace

class PvDbLastInkPlan::Builder
{
public:
    Builder(PvDbLastInkPlan& plan, const PvGiLastInkGrid& grid) : m_plan(plan), m_grid(grid)
    {
        for (std::size_t g = 0; g < kGrids.size(); ++g)
            m_isGridUsed[g] = hasOffset(grid.alongX, kGrids[g][0]) && hasOffset(grid.alongY, kGrids[g][1]);
        m_base = {int(std::floor(grid.viewMin.x)) - kWindowMargin, int(std::floor(grid.viewMin.y)) - kWindowMargin};
        m_width = int(std::ceil(grid.viewMax.x)) + kWindowMargin - m_base[0] + 1;
        m_height = int(std::ceil(grid.viewMax.y)) + kWindowMargin - m_base[1] + 1;
    }

    /// The node of the plan for a draw of the block under `toDevice`, which copies of `look` draw; kLeftOut where
    /// it leaves out every entity, and kUnplanned where it leaves out none, down through the blocks, or the plan is
    /// given up.
    std::int32_t planFor(const PvDbBlockReach& reach, const PvGeMatrix3d& toDevice, std::uint32_t look, int depth)
    {
        const std::span<const PvDbBlockReach::Part> parts = reach.parts();
        const auto node = std::int32_t(m_plan.m_nodes.size());
        const auto first = std::uint32_t(m_plan.m_entries.size());
        if (m_isGivenUp || (m_plan.m_nodes.size() + 1) * sizeof(Node) + (first + parts.size()) * sizeof(std::int32_t) >
                               kMostPlanBytes) {
            m_isGivenUp = true;
            return kUnplanned;
        }
        m_plan.m_nodes.push_back({&reach, first, std::uint32_t(parts.size())});
        m_plan.m_entries.resize(first + parts.size(), kDrawn);
        bool drawsAny = false;
        bool leavesOutAny = false;
        for (std::size_t order = parts.size(); order-- > 0;) {
            const PvDbBlockReach::Part& part = parts[order];
            std::int32_t entry = kDrawn;
            if (part.box.isValidExtents()) {
                const std::uint32_t partLook = lookOf(look, part.look);
                const PvGeExtents3d box = m_grid.onDevice(part.box, toDevice);
                const PvGeExtents3d lit = reachOf(part, box, toDevice);
                if (isDrawnOver(partLook, lit)) {
                    entry = kLeftOut;
                } else if (m_grid.showsNearestInk) {
                    // No copy draws over another: only what lies beyond the view is left out, which nothing that lies
                    // within it nests.
                    if (part.nested && !liesWithinView(lit)) {
                        if (depth < kDeepestPlanned)
                            entry = planFor(*part.nested, toDevice * reach.placementOf(part), partLook, depth + 1);
                        else
                            leavesOutAny = true;
                    }
                } else {
                    // Within one pixel the copy takes it after what it nests has taken its own.
                    const bool isInOnePixel = liesInOnePixel(box);
                    if (part.nested && !(isInOnePixel && drawsItsLastOnly(box))) {
                        // Deeper, the block plans for itself as it is drawn.
                        if (depth < kDeepestPlanned)
                            entry = planFor(*part.nested, toDevice * reach.placementOf(part), partLook, depth + 1);
                        else
                            leavesOutAny = true;
                    }
                    if (isInOnePixel)
                        takePixel(partLook, box, part.nested);
                }
            }
            if (m_isGivenUp)
                return kUnplanned;
            m_plan.m_entries[first + order] = entry;
            drawsAny = drawsAny || entry != kLeftOut;
            leavesOutAny = leavesOutAny || entry == kLeftOut || entry >= 0 || entry <= kNoneLeftOut;
        }
        if (drawsAny && leavesOutAny)
            return depth > 0 ? asSetLeftOut(node) : node;
        // The nodes of what this draw nests follow its own, and are of no more use: it leaves out all or nothing.
        m_plan.m_nodes.resize(std::size_t(node));
        m_plan.m_entries.resize(first);
        return drawsAny ? kUnplanned : kLeftOut;
    }

private:
    /// The node, or where it can be kept as the set of its entities left out, that set, and the node no more.
    std::int32_t asSetLeftOut(std::int32_t node)
    {
        const Node& kept = m_plan.m_nodes[std::size_t(node)];
        if (std::size_t(node) + 1 != m_plan.m_nodes.size() || kept.entries > kMostSetEntities)
            return node;
        std::uint32_t leftOut = 0;
        for (std::uint32_t order = 0; order < kept.entries; ++order) {
            const std::int32_t entry = m_plan.m_entries[kept.firstEntry + order];
            if (entry != kDrawn && entry != kLeftOut)
                return node;
            if (entry == kLeftOut)
                leftOut |= std::uint32_t{1} << order;
        }
        if (leftOut == 0)
            return node;
        m_plan.m_entries.resize(kept.firstEntry);
        m_plan.m_nodes.pop_back();
        return kNoneLeftOut - std::int32_t(leftOut);
    }

    /// The pixels of the window on one grid that copies of one look take.
    using Taken = std::array<std::vector<bool>, kGrids.size()>;

    /// Of a copy of `part` in a block that copies of `look` draw.
    std::uint32_t lookOf(std::uint32_t look, std::uint32_t part)
    {
        if (look == kNoLook)
            return kNoLook;
        const auto [known, isNew] = m_looks.try_emplace((std::uint64_t{look} << 32) | part, 0);
        if (isNew) {
            if (m_takenFor.size() >= kMostLooks) {
                m_looks.erase(known);
                return kNoLook;
            }
            known->second = std::uint32_t(m_takenFor.size());
            m_takenFor.emplace_back();
        }
        return known->second + 1;
    }

    /// The pixels taken for a look, made as it first takes one; null where there may be no more.
    Taken* takenFor(std::uint32_t look, bool isMade)
    {
        if (look == kNoLook || look == 0)
            return nullptr;
        std::unique_ptr<Taken>& taken = m_takenFor[look - 1];
        const std::size_t pixels = std::size_t(m_width) * std::size_t(m_height);
        const std::size_t bytes = std::size_t(std::count(m_isGridUsed.begin(), m_isGridUsed.end(), true)) * pixels / 8;
        if (!taken && isMade && m_takenBytes + bytes <= kMostTakenBytes) {
            taken = std::make_unique<Taken>();
            for (std::size_t g = 0; g < kGrids.size(); ++g)
                (*taken)[g].assign(m_isGridUsed[g] ? pixels : 0, false);
            m_takenBytes += bytes;
        }
        return taken.get();
    }

    /// Whether a pixel `p` of a grid offset by `offset` lies so far beyond the view that nothing in it shows.
    static bool isHidden(int p, double offset, double viewMin, double viewMax)
    {
        return p + 1 - offset <= viewMin - kEdgePixels || p - offset >= viewMax + kEdgePixels;
    }

    /// Whether every pixel that the box reaches on each grid is taken for the look or hidden.
    bool isDrawnOver(std::uint32_t look, const PvGeExtents3d& box)
    {
        const Taken* const taken = takenFor(look, false);
        for (std::size_t g = 0; g < kGrids.size(); ++g) {
            if (!m_isGridUsed[g])
                continue;
            const auto [dx, dy] = kGrids[g];
            const int x0 = std::max(pixelOf(box.minPoint().x, dx), m_base[0]);
            const int x1 = std::min(pixelOf(box.maxPoint().x, dx), m_base[0] + m_width - 1);
            const int y0 = std::max(pixelOf(box.minPoint().y, dy), m_base[1]);
            const int y1 = std::min(pixelOf(box.maxPoint().y, dy), m_base[1] + m_height - 1);
            for (int y = y0; y <= y1; ++y) {
                if (isHidden(y, dy, m_grid.viewMin.y, m_grid.viewMax.y))
                    continue;
                for (int x = x0; x <= x1; ++x) {
                    if (isHidden(x, dx, m_grid.viewMin.x, m_grid.viewMax.x))
                        continue;
                    if (!taken || !(*taken)[g][index(x, y)])
                        return false;
                }
            }
        }
        return true;
    }

    /// The box on the device that a part placed by `toDevice`, within `box` there, may light pixels within.
    PvGeExtents3d reachOf(const PvDbBlockReach::Part& part, const PvGeExtents3d& box,
                          const PvGeMatrix3d& toDevice) const
    {
        const std::optional<std::array<PvGePoint3d, 2>> segment = PvDbBlockReach::segmentOf(part);
        if (!segment)
            return m_grid.reachOf(box);
        return m_grid.reachOfSegment(box, toDevice * (*segment)[0], toDevice * (*segment)[1]);
    }

    /// Whether every pixel that the box reaches on each grid shows in the view.
    bool liesWithinView(const PvGeExtents3d& box) const
    {
        for (std::size_t g = 0; g < kGrids.size(); ++g) {
            if (!m_isGridUsed[g])
                continue;
            const auto [dx, dy] = kGrids[g];
            if (isHidden(pixelOf(box.minPoint().x, dx), dx, m_grid.viewMin.x, m_grid.viewMax.x) ||
                isHidden(pixelOf(box.maxPoint().x, dx), dx, m_grid.viewMin.x, m_grid.viewMax.x) ||
                isHidden(pixelOf(box.minPoint().y, dy), dy, m_grid.viewMin.y, m_grid.viewMax.y) ||
                isHidden(pixelOf(box.maxPoint().y, dy), dy, m_grid.viewMin.y, m_grid.viewMax.y))
                return false;
        }
        return true;
    }

    /// Whether the box lies within the view, as far within its edge as the device lights what lies there, and within
    /// one pixel of every grid.
    bool liesInOnePixel(const PvGeExtents3d& box) const
    {
        const PvGePoint3d& low = box.minPoint();
        const PvGePoint3d& high = box.maxPoint();
        const double margin = m_grid.edgeMargin;
        return m_grid.viewMin.x + margin <= low.x && high.x + margin <= m_grid.viewMax.x &&
               m_grid.viewMin.y + margin <= low.y && high.y + margin <= m_grid.viewMax.y &&
               ::liesInOnePixel(low.x, high.x, m_grid.alongX) && ::liesInOnePixel(low.y, high.y, m_grid.alongY);
    }

    /// Whether a block within the box draws, of the copies alike that it nests, only the last, as the geometry's
    /// showsLastInkOnly says: where all that it may light lies within half a pixel each way, a pixel or more within
    /// the view. Of a block whose copies may light the pixels beside it, the plan tells which show.
    bool drawsItsLastOnly(const PvGeExtents3d& box) const
    {
        const PvGeExtents3d ink = m_grid.reachOf(box);
        const PvGePoint3d& low = ink.minPoint();
        const PvGePoint3d& high = ink.maxPoint();
        return m_grid.viewMin.x + kEdgePixels <= low.x && high.x + kEdgePixels <= m_grid.viewMax.x &&
               m_grid.viewMin.y + kEdgePixels <= low.y && high.y + kEdgePixels <= m_grid.viewMax.y &&
               ::liesInOnePixel(low.x, high.x, PvGiPixelOffsets::WholeAndHalf) &&
               ::liesInOnePixel(low.y, high.y, PvGiPixelOffsets::WholeAndHalf);
    }

    /// Takes the pixel that the box lies within for the look and for every look of a copy that the entity draws, down
    /// through the blocks of `nested`: each is drawn there, and a copy of it drawn before is drawn over. A block that
    /// lies within one pixel still draws each look of copy that it nests once, the last of those alike, or one drawn
    /// later takes the pixel for that look.
    void takePixel(std::uint32_t look, const PvGeExtents3d& box, const PvDbBlockReach* nested)
    {
        std::array<std::size_t, kGrids.size()> pixels{};
        for (std::size_t g = 0; g < kGrids.size(); ++g)
            pixels[g] = index(pixelOf(box.minPoint().x, kGrids[g][0]), pixelOf(box.minPoint().y, kGrids[g][1]));
        take(look, pixels, nested, 0);
    }

    void take(std::uint32_t look, const std::array<std::size_t, kGrids.size()>& pixels, const PvDbBlockReach* nested,
              int depth)
    {
        Taken* const taken = takenFor(look, true);
        if (!taken)
            return;
        bool isNew = false;
        for (std::size_t g = 0; g < kGrids.size(); ++g) {
            if (m_isGridUsed[g] && !(*taken)[g][pixels[g]]) {
                (*taken)[g][pixels[g]] = true;
                isNew = true;
            }
        }
        // Where the look has the pixel already, so have the looks that it draws.
        if (!isNew || !nested || depth >= kDeepestPlanned)
            return;
        for (const PvDbBlockReach::Part& part : nested->parts()) {
            if (part.box.isValidExtents())
                take(lookOf(look, part.look), pixels, part.nested, depth + 1);
        }
    }

    static int pixelOf(double at, double offset)
    {
        constexpr double kFar = 1e9;
        return int(std::floor(std::clamp(at + offset, -kFar, kFar)));
    }
    std::size_t index(int x, int y) const
    {
        return std::size_t(y - m_base[1]) * std::size_t(m_width) + std::size_t(x - m_base[0]);
    }

    PvDbLastInkPlan& m_plan;
    const PvGiLastInkGrid& m_grid;
    std::array<bool, kGrids.size()> m_isGridUsed{};
    std::array<int, 2> m_base;
    int m_width;
    int m_height;
    std::unordered_map<std::uint64_t, std::uint32_t> m_looks;
    std::vector<std::unique_ptr<Taken>> m_takenFor;
    std::size_t m_takenBytes = 0;
    bool m_isGivenUp = false;
};

std::unique_ptr<PvDbLastInkPlan> PvDbLastInkPlan::of(PvDbBlockReach& reach, PvGiWorldDraw& draw)
{
    if (!reach.nestsReferences() || !reach.isOpaque() ||
        draw.subEntityTraits().transparency().alpha() != PvCmTransparency::kOpaqueAlpha)
        return nullptr;
    const std::optional<PvGeExtents3d>& box = reach.box();
    const std::optional<PvGiLastInkGrid> grid = box ? draw.geometry().lastInkGrid() : std::nullopt;
    if (!grid)
        return nullptr;
    const PvGeExtents3d placed = grid->onDevice(*box, grid->modelToDevice);
    const PvGePoint3d& low = placed.minPoint();
    const PvGePoint3d& high = placed.maxPoint();
    const double width = std::min(high.x, grid->viewMax.x) - std::max(low.x, grid->viewMin.x);
    const double height = std::min(high.y, grid->viewMax.y) - std::max(low.y, grid->viewMin.y);
    if (width < 0 || height < 0 ||
        (liesInOnePixel(low.x, high.x, grid->alongX) && liesInOnePixel(low.y, high.y, grid->alongY)))
        return nullptr;
    const double pixels = (width + 1) * (height + 1);
    // Where the pixels show the nearest ink, the plan walks only what reaches beyond the view, and pays for itself.
    if (grid->showsNearestInk
            ? placed.minPoint().x >= grid->viewMin.x && placed.maxPoint().x <= grid->viewMax.x &&
                  placed.minPoint().y >= grid->viewMin.y && placed.maxPoint().y <= grid->viewMax.y
            : double(reach.drawnEntities()) < double(kEntitiesPerPixel) * pixels + double(kFewEntities))
        return nullptr;
    auto plan = std::make_unique<PvDbLastInkPlan>();
    // A plan that leaves nothing out, or is given up, keeps no node; one that leaves out all keeps its first.
    switch (Builder(*plan, *grid).planFor(reach, grid->modelToDevice, 0, 0)) {
    case kUnplanned:
        plan->m_nodes.clear();
        plan->m_entries.clear();
        break;
    case kLeftOut:
        plan->m_nodes = {{&reach, 0, std::uint32_t(reach.parts().size())}};
        plan->m_entries.assign(reach.parts().size(), kLeftOut);
        break;
    default: break;
    }
    return plan;
}

PvDbLastInkPlan::Walk::Walk(PvDbBlockReach* reach, PvGiWorldDraw& draw)
    : m_outerPlan(t_cursor.plan), m_outerNext(t_cursor.next), m_outerBlock(t_cursor.block)
{
    // Where a plan found nothing to leave out, none for a block beneath would: the block draws without one.
    bool isUnplanned = t_cursor.next == kUnplanned;
    if (!isUnplanned && t_cursor.plan && t_cursor.next <= kNoneLeftOut && t_cursor.block == reach) {
        m_leftOut = std::uint32_t(kNoneLeftOut - t_cursor.next);
    } else if (!isUnplanned && t_cursor.plan && t_cursor.next >= 0 &&
               t_cursor.plan->m_nodes[std::size_t(t_cursor.next)].reach == reach) {
        m_plan = t_cursor.plan;
        m_node = t_cursor.next;
    } else if (!isUnplanned && reach && (m_own = PvDbLastInkPlan::of(*reach, draw))) {
        isUnplanned = m_own->m_nodes.empty();
        m_plan = isUnplanned ? nullptr : m_own.get();
        m_node = 0;
    }
    t_cursor = {m_plan, isUnplanned ? kUnplanned : kDrawn};
}

PvDbLastInkPlan::Walk::~Walk()
{
    t_cursor = {m_outerPlan, m_outerNext, m_outerBlock};
}

bool PvDbLastInkPlan::Walk::leavesOut(std::size_t order) const
{
    if (m_leftOut)
        return order < kMostSetEntities && ((m_leftOut >> order) & 1) != 0;
    if (!m_plan)
        return false;
    const Node& node = m_plan->m_nodes[std::size_t(m_node)];
    return order < node.entries && m_plan->m_entries[node.firstEntry + order] == kLeftOut;
}

void PvDbLastInkPlan::Walk::enter(std::size_t order)
{
    if (!m_plan)
        return;
    const Node& node = m_plan->m_nodes[std::size_t(m_node)];
    const std::int32_t entry = order < node.entries ? m_plan->m_entries[node.firstEntry + order] : kDrawn;
    t_cursor.next = entry == kLeftOut ? kDrawn : entry;
    t_cursor.block = entry <= kNoneLeftOut ? node.reach->parts()[order].nested : nullptr;
}

void PvDbLastInkPlan::Walk::leave()
{
    t_cursor.next = kDrawn;
    t_cursor.block = nullptr;
}
