#include "kernel/gs/model/PvGsChildIndex.h"

#include "kernel/gs/model/PvGsEntityNode.h"

#include <numeric>

namespace {

/// A tree deeper than this, or with fewer entries at a node before it splits, costs more to walk than it saves.
constexpr PvSiSettings kTreeSettings{
    .maxDepth = 30, .maxNodeEntries = 20, .tolerance = 1e-10, .locksModifications = true, .locksQueries = true};
/// With more moved children than this part of all, building the tree anew is quicker than moving each.
constexpr std::size_t kRebuildShare = 8;
/// With more children found than this part of all, marking each and reading the marks in order is quicker than
/// sorting what was found.
constexpr std::size_t kMarkingShare = 8;

/// Whether a box that the tree holds still holds what the child may draw now, and so may stay.
bool stillHolds(const std::optional<PvGeExtents3d>& placed, const std::optional<PvGeExtents3d>& now)
{
    if (!placed)
        return !now;
    return now && placed->contains(*now, PvGeGlobals::zeroTolerance);
}

/// Tells the culling volume's answer to the tree.
class VolumeShape final : public PvSiShape
{
public:
    explicit VolumeShape(const PvGsCullingVolume& volume) : m_volume(volume) {}

    bool contains(const PvGeExtents3d& box, bool, const PvGeTolerance&) const override
    {
        return m_volume.intersectWith(box) == PvGsCullingVolume::Relation::Inside;
    }
    bool intersects(const PvGeExtents3d& box, bool, const PvGeTolerance&) const override
    {
        return m_volume.intersectWith(box) != PvGsCullingVolume::Relation::Outside;
    }

private:
    const PvGsCullingVolume& m_volume;
};

/// Collects the places of what the tree finds.
template <class Entry>
class Collector final : public PvSiVisitor
{
public:
    Collector(const Entry* first, PvArray<std::size_t>& found) : m_first(first), m_found(found) {}

    void visit(PvSiEntity& entity, bool) override
    {
        m_found.push_back(static_cast<std::size_t>(static_cast<const Entry*>(&entity) - m_first));
    }

private:
    const Entry* m_first;
    PvArray<std::size_t>& m_found;
};

} // namespace

PvGsChildIndex::PvGsChildIndex() : m_tree(kTreeSettings) {}

void PvGsChildIndex::reset(std::span<PvGsEntityNode* const> children)
{
    m_entries.assign(children.size(), {});
    for (std::size_t order = 0; order < children.size(); ++order)
        m_entries[order].node = children[order];
    m_orderOf.clear();
    m_moved.clear();
    m_isBuilt = false;
}

void PvGsChildIndex::noteMoved(std::size_t order)
{
    if (!m_isBuilt || order >= m_entries.size())
        return;
    const Entry& entry = m_entries[order];
    if (!stillHolds(entry.box, entry.node->cullingExtents()))
        m_moved.push_back(order);
}

/// The places are looked up only for changes that the drawing tells of, so they are listed only then.
void PvGsChildIndex::noteMoved(const PvGsEntityNode& child)
{
    if (!m_isBuilt)
        return;
    if (m_orderOf.empty()) {
        m_orderOf.reserve(m_entries.size());
        for (std::size_t order = 0; order < m_entries.size(); ++order)
            m_orderOf.try_emplace(m_entries[order].node, order);
    }
    if (const auto found = m_orderOf.find(&child); found != m_orderOf.end())
        noteMoved(found->second);
}

const PvArray<std::size_t>& PvGsChildIndex::meeting(const PvGsCullingVolume& volume)
{
    m_found.clear();
    const bool needsBuild = !m_isBuilt || m_moved.size() > m_entries.size() / kRebuildShare;
    if (needsBuild && holdsAll(volume)) {
        // What a view of the whole finds; the tree would find the same, and costs more to build than to skip.
        m_isBuilt = false;
        m_moved.clear();
        m_found.resize(m_entries.size());
        std::iota(m_found.begin(), m_found.end(), std::size_t{0});
        return m_found;
    }
    if (needsBuild)
        build();
    else
        placeMoved();
    const VolumeShape shape(volume);
    Collector<Entry> collector(m_entries.data(), m_found);
    m_tree.query(shape, collector);
    putInDrawingOrder();
    return m_found;
}

void PvGsChildIndex::putInDrawingOrder()
{
    if (m_found.size() <= m_entries.size() / kMarkingShare) {
        std::sort(m_found.begin(), m_found.end());
        return;
    }
    m_isFound.assign(m_entries.size(), false);
    for (const std::size_t order : m_found)
        m_isFound[order] = true;
    m_found.clear();
    for (std::size_t order = 0; order < m_isFound.size(); ++order) {
        if (m_isFound[order])
            m_found.push_back(order);
    }
}

bool PvGsChildIndex::holdsAll(const PvGsCullingVolume& volume) const
{
    PvGeExtents3d all;
    for (const Entry& entry : m_entries) {
        if (const std::optional<PvGeExtents3d> box = entry.node->cullingExtents(); box && box->isValidExtents())
            all.addExt(*box);
    }
    return !all.isValidExtents() || volume.intersectWith(all) == PvGsCullingVolume::Relation::Inside;
}

void PvGsChildIndex::build()
{
    m_tree.clear();
    for (Entry& entry : m_entries) {
        entry.box = entry.node->cullingExtents();
        m_tree.insert(entry);
    }
    m_tree.bringUpToDate();
    m_moved.clear();
    m_isBuilt = true;
}

/// The tree finds an entry by the box that it holds it under, so that box goes only once the entry is out.
void PvGsChildIndex::placeMoved()
{
    std::sort(m_moved.begin(), m_moved.end());
    m_moved.erase(std::unique(m_moved.begin(), m_moved.end()), m_moved.end());
    for (const std::size_t order : m_moved) {
        Entry& entry = m_entries[order];
        m_tree.remove(entry);
        entry.box = entry.node->cullingExtents();
        m_tree.insert(entry);
    }
    m_moved.clear();
}
