#include "kernel/gi/spatial/PvSiSpatialIndex.h"

#include <algorithm>
#include <limits>

namespace {

/// What setMaxDepth and setMaxNodeEntries keep, as the byte that each limit is.
constexpr int kLargestLimit = std::numeric_limits<std::uint8_t>::max();

/// Locks the index for the scope when the index asks for it, and while several threads run.
class OptionalLock
{
public:
    OptionalLock(PvMutexAux& mutex, bool isWanted)
    {
        if (isWanted)
            m_lock.emplace(mutex);
    }

private:
    std::optional<PvMutexAuxLock> m_lock;
};

std::optional<PvGeExtents3d> usableExtents(const PvSiEntity& entity)
{
    constexpr double kLimit = 1e10;
    constexpr PvGeExtents3d kLimits({-kLimit, -kLimit, -kLimit}, {kLimit, kLimit, kLimit});
    const std::optional<PvGeExtents3d> box = entity.extents();
    return box && box->isValidExtents() && kLimits.contains(*box) ? box : std::nullopt;
}

PvGeExtents3d flattened(const PvGeExtents3d& box)
{
    return {PvGePoint3d(box.minPoint().convert2d()), PvGePoint3d(box.maxPoint().convert2d())};
}

} // namespace

bool PvSiBox::contains(const PvGeExtents3d& box, bool planar, const PvGeTolerance& tol) const
{
    return planar ? flattened(m_box).contains(flattened(box), tol) : m_box.contains(box, tol);
}

bool PvSiBox::intersects(const PvGeExtents3d& box, bool planar, const PvGeTolerance& tol) const
{
    return planar ? !flattened(m_box).isDisjoint(flattened(box), tol) : !m_box.isDisjoint(box, tol);
}

PvSiSpatialIndex::Cell PvSiSpatialIndex::half(const Cell& cell, int side) const
{
    PvGePoint3d min = cell.box.minPoint();
    PvGePoint3d max = cell.box.maxPoint();
    (side == kLower ? max : min)[cell.axis] = cell.box.center()[cell.axis];
    return {{min, max}, (cell.axis + 1) % axisCount(), cell.depth + 1};
}

PvSiSpatialIndex::Side PvSiSpatialIndex::sideOf(const PvGeExtents3d& box, const Cell& cell) const
{
    const double middle = cell.box.center()[cell.axis];
    if (box.minPoint()[cell.axis] > middle + m_effectiveTolerance)
        return kUpper;
    return box.maxPoint()[cell.axis] < middle - m_effectiveTolerance ? kLower : kStraddles;
}

void PvSiSpatialIndex::updateTolerance()
{
    const PvGeExtents3d& cube = m_rootCell.box;
    if (!cube.isValidExtents()) {
        m_effectiveTolerance = m_settings.tolerance;
        return;
    }
    const PvGePoint3d& min = cube.minPoint();
    const PvGePoint3d& max = cube.maxPoint();
    const double largest = std::max({std::abs(min.x), std::abs(min.y), std::abs(min.z), max.x, max.y, max.z});
    m_effectiveTolerance = m_settings.tolerance * largest;
}

void PvSiSpatialIndex::setMaxDepth(int depth)
{
    m_settings.maxDepth = std::clamp(depth, 0, kLargestLimit);
}

void PvSiSpatialIndex::setMaxNodeEntries(std::size_t count)
{
    m_settings.maxNodeEntries = std::min<std::size_t>(count, kLargestLimit);
}

PvSiSpatialIndex::Tolerance PvSiSpatialIndex::tolerance()
{
    bringUpToDate();
    return {m_settings.tolerance, m_effectiveTolerance};
}

void PvSiSpatialIndex::clear()
{
    const OptionalLock lock(m_lock, m_settings.locksModifications);
    m_root = {};
    m_rootCell = {};
    m_pending.clear();
    m_unplaced.clear();
    m_effectiveTolerance = 0;
}

void PvSiSpatialIndex::insert(PvSiEntity& entity)
{
    const OptionalLock lock(m_lock, m_settings.locksModifications);
    const std::optional<PvGeExtents3d> box = usableExtents(entity);
    if (!box) {
        m_unplaced.push_back(&entity);
    } else if (m_root.isEmpty()) {
        m_pending.push_back({&entity, *box});
        m_rootCell.box.addExt(*box);
    } else {
        while (!PvSiBox(m_rootCell.box).contains(*box, m_settings.planar, PvGeGlobals::zeroTolerance))
            growTowards(*box);
        insertBelow(m_root, m_rootCell, {&entity, *box});
    }
}

void PvSiSpatialIndex::bringUpToDate()
{
    const OptionalLock lock(m_lock, m_settings.locksQueries);
    if (m_pending.empty())
        return;
    makeCubic();
    updateTolerance();
    for (const Entry& entry : std::exchange(m_pending, {}))
        insertBelow(m_root, m_rootCell, entry);
}

/// Even a single point gets a cube with a size, which doubling can grow.
void PvSiSpatialIndex::makeCubic()
{
    const PvGeVector3d sides = m_rootCell.box.diagonal();
    const double longest = std::max({sides.x, sides.y, m_settings.planar ? 0 : sides.z});
    const double side = longest > m_settings.tolerance ? longest : 1;
    m_rootCell.box.addPoint(m_rootCell.box.minPoint() + PvGeVector3d(side, side, m_settings.planar ? 0 : side));
}

/// The old root becomes one half of the new one.
void PvSiSpatialIndex::growTowards(const PvGeExtents3d& box)
{
    const int axis = m_rootCell.axis = (m_rootCell.axis + axisCount() - 1) % axisCount();
    const bool upwards = box.maxPoint()[axis] > m_rootCell.box.maxPoint()[axis];
    PvGeVector3d step;
    step[axis] = m_rootCell.box.diagonal()[axis];
    m_rootCell.box.expandBy(upwards ? step : -step);

    auto children = std::make_unique<std::array<Node, 2>>();
    (*children)[upwards ? kLower : kUpper] = std::move(m_root);
    m_root = {{}, std::move(children)};
    updateTolerance();
}

void PvSiSpatialIndex::insertBelow(Node& node, const Cell& cell, const Entry& entry)
{
    if (!node.children && node.entries.size() >= m_settings.maxNodeEntries && cell.depth < m_settings.maxDepth) {
        node.children = std::make_unique<std::array<Node, 2>>();
        for (const Entry& resident : std::exchange(node.entries, {}))
            insertBelow(node, cell, resident);
    }
    const Side side = node.children ? sideOf(entry.box, cell) : kStraddles;
    if (side == kStraddles)
        node.entries.push_back(entry);
    else
        insertBelow((*node.children)[side], half(cell, side), entry);
}

bool PvSiSpatialIndex::remove(PvSiEntity& entity)
{
    const OptionalLock lock(m_lock, m_settings.locksModifications);
    bringUpToDate();
    const std::optional<PvGeExtents3d> box = usableExtents(entity);
    const bool found = (box && removeBelow(m_root, m_rootCell, entity, &*box)) || std::erase(m_unplaced, &entity) > 0 ||
                       removeBelow(m_root, m_rootCell, entity, nullptr);
    collapseRoot();
    return found;
}

/// Without a box it looks everywhere.
bool PvSiSpatialIndex::removeBelow(Node& node, const Cell& cell, const PvSiEntity& entity, const PvGeExtents3d* box)
{
    const Side side = box && node.children ? sideOf(*box, cell) : kStraddles;
    if (side == kStraddles && std::erase_if(node.entries, [&](const Entry& entry) { return entry.entity == &entity; }))
        return true;
    if (!node.children)
        return false;
    std::array<Node, 2>& children = *node.children;
    for (const Side child : {kLower, kUpper}) {
        if ((side == child || side == kStraddles) && removeBelow(children[child], half(cell, child), entity, box)) {
            if (children[kLower].isEmpty() && children[kUpper].isEmpty())
                node.children.reset();
            return true;
        }
    }
    return false;
}

void PvSiSpatialIndex::collapseRoot()
{
    while (m_root.entries.empty() && m_root.children) {
        std::array<Node, 2>& children = *m_root.children;
        const Side kept = children[kLower].isEmpty() ? kUpper : kLower;
        if (kept == kLower && !children[kUpper].isEmpty())
            return;
        m_rootCell = half(m_rootCell, kept);
        m_rootCell.depth = 0;
        m_root = Node(std::move(children[kept]));
        updateTolerance();
    }
    if (m_root.isEmpty())
        m_rootCell = {};
}

void PvSiSpatialIndex::query(const PvSiShape& shape, PvSiVisitor& visitor)
{
    bringUpToDate();
    queryBelow(m_root, m_rootCell, shape, visitor);
    for (PvSiEntity* entity : m_unplaced)
        visitor.visit(*entity, false);
}

void PvSiSpatialIndex::queryBelow(const Node& node, const Cell& cell, const PvSiShape& shape,
                                  PvSiVisitor& visitor) const
{
    const PvGeTolerance tol(m_settings.tolerance);
    if (node.isEmpty() || !shape.intersects(cell.box, m_settings.planar, tol))
        return;
    if (shape.contains(cell.box, m_settings.planar, tol))
        return visitAll(node, visitor);
    for (const Entry& entry : node.entries)
        if (shape.intersects(entry.box, m_settings.planar, tol))
            visitor.visit(*entry.entity, false);
    if (node.children)
        for (const Side side : {kLower, kUpper})
            queryBelow((*node.children)[side], half(cell, side), shape, visitor);
}

void PvSiSpatialIndex::visitAll(const Node& node, PvSiVisitor& visitor)
{
    for (const Entry& entry : node.entries)
        visitor.visit(*entry.entity, true);
    if (node.children)
        for (const Node& child : *node.children)
            visitAll(child, visitor);
}

std::optional<PvGeExtents3d> PvSiSpatialIndex::extents()
{
    bringUpToDate();
    return m_root.isEmpty() ? std::nullopt : std::optional(m_rootCell.box);
}
