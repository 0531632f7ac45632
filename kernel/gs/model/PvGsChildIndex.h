/// The children of a container by where they lie, so that a view looks only at those that it may show.
#pragma once

#include "kernel/gi/spatial/PvSiSpatialIndex.h"
#include "kernel/gs/culling/PvGsCullingVolume.h"
#include "kernel/runtime/PvArray.h"

#include <unordered_map>

class PvGsEntityNode;

/// Each child stands in the tree with the box that it may draw in, in any view, which is kept until the child says
/// that it has moved; a child that cannot tell meets every question. A box that has only shrunk still holds what
/// the child draws, so only a child that grew or lost its box needs to be placed again.
class PvGsChildIndex
{
public:
    PvGsChildIndex();
    PvGsChildIndex(const PvGsChildIndex&) = delete;
    PvGsChildIndex& operator=(const PvGsChildIndex&) = delete;

    /// In drawing order. The next question places them.
    void reset(std::span<PvGsEntityNode* const> children);
    /// The child's box may have changed since it was placed: it is placed again before the next question.
    void noteMoved(std::size_t order);
    void noteMoved(const PvGsEntityNode& child);

    /// The places in drawing order of the children whose boxes meet the volume, in that order. A volume that holds
    /// every child's box gets them all without the tree, which is then placed only when a question needs it.
    const PvArray<std::size_t>& meeting(const PvGsCullingVolume& volume);

private:
    struct Entry final : PvSiEntity {
        PvGsEntityNode* node = nullptr;
        /// The box under which the tree holds the entry.
        std::optional<PvGeExtents3d> box;

        std::optional<PvGeExtents3d> extents() const override { return box; }
    };

    void placeMoved();
    void build();
    /// Whether the volume holds the box of every child that has one.
    bool holdsAll(const PvGsCullingVolume& volume) const;
    void putInDrawingOrder();

    PvSiSpatialIndex m_tree;
    /// Sized once for each list, since the tree holds their addresses.
    std::vector<Entry> m_entries;
    std::unordered_map<const PvGsEntityNode*, std::size_t> m_orderOf;
    PvArray<std::size_t> m_moved;
    bool m_isBuilt = false;
    PvArray<std::size_t> m_found;
    std::vector<bool> m_isFound;
};
