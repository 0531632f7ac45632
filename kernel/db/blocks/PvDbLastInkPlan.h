/// Which of the entities that a block nests, down through the blocks of its references, a picture that shows only the
/// last ink of each pixel would show: of copies spread over the picture, those that later ones draw over are left out,
/// so that a fan of nested references costs what its pixels show, not the number of its copies.
#pragma once

#include "kernel/db/blocks/PvDbBlockReach.h"
#include "kernel/gi/PvGiWorldDraw.h"

#include <cstdint>
#include <memory>
#include <vector>

class PvDbLastInkPlan
{
public:
    /// What the draw of a block does with each of its entities, on the thread that draws it: while the block draws an
    /// entity that the plan looks into, a block that the entity draws takes the plan's part for it. A block that is
    /// given no part plans for itself where that pays.
    class Walk
    {
    public:
        Walk(PvDbBlockReach* reach, PvGiWorldDraw& draw);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        /// Whether the entity at `order` would show nothing that later ones do not draw over.
        bool leavesOut(std::size_t order) const;
        /// Around the draw of the entity at `order`.
        void enter(std::size_t order);
        void leave();

    private:
        std::unique_ptr<PvDbLastInkPlan> m_own;
        const PvDbLastInkPlan* m_plan = nullptr;
        std::int32_t m_node = -1;
        /// Of a draw that the plan keeps as the set of its entities left out, by their order, in place of a node.
        std::uint32_t m_leftOut = 0;
        const PvDbLastInkPlan* m_outerPlan;
        std::int32_t m_outerNext;
        const PvDbBlockReach* m_outerBlock;
    };

private:
    /// Of an entity: drawn as the picture would draw it without a plan, left out, drawn with all that it nests and
    /// no plan for a block beneath, or else the node that plans for the block that it draws.
    static constexpr std::int32_t kDrawn = -1;
    static constexpr std::int32_t kLeftOut = -2;
    static constexpr std::int32_t kUnplanned = -3;
    /// Or, for the draw of a block of at most kMostSetEntities entities that plans for none of the blocks beneath and
    /// leaves out some entities, the set of those as bits by their order, taken from this: a node for each such copy
    /// of a fan's last block would take more memory than the copies that it leaves out.
    static constexpr std::int32_t kNoneLeftOut = -4;
    static constexpr std::size_t kMostSetEntities = 27;

    struct Node {
        const PvDbBlockReach* reach;
        std::uint32_t firstEntry;
        std::uint32_t entries;
    };

    class Builder;

    /// Where it leaves out enough to pay for itself: for a block whose draw draws far more entities than it covers
    /// pixels, outside one pixel.
    static std::unique_ptr<PvDbLastInkPlan> of(PvDbBlockReach& reach, PvGiWorldDraw& draw);

    std::vector<Node> m_nodes;
    std::vector<std::int32_t> m_entries;
};
