#include "kernel/geometry/polygons/PvGePolygonClipping.h"

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/runtime/PvError.h"

#include <polyclipping/clipper.hpp>

#include <map>

namespace {

PvGeExtents2d finiteExtents(std::span<const PvGeRing> rings)
{
    PvGeExtents2d box;
    for (const PvGeRing& ring : rings) {
        if (!std::all_of(ring.begin(), ring.end(), [](const PvGePoint2d& point) { return point.isFinite(); }))
            throw PvError(PvResult::InvalidInput);
        box.addPoints(ring);
    }
    return box;
}

/// The integer grid on which Clipper works, laid over a box. It remembers which point fell on which node.
class Grid
{
public:
    explicit Grid(const PvGeExtents2d& box) : m_center(box.minPoint() / 2 + box.maxPoint().asVector() / 2)
    {
        const PvGeVector2d reach = box.maxPoint() - m_center;
        std::frexp(std::max(reach.x, reach.y), &m_exponent);
        m_exponent -= kBits;
    }

    ClipperLib::Paths toPaths(std::span<const PvGeRing> rings)
    {
        ClipperLib::Paths paths;
        for (const PvGeRing& ring : rings) {
            ClipperLib::Path& path = paths.emplace_back();
            path.reserve(ring.size());
            for (const PvGePoint2d& point : ring) {
                const Node node{toSteps(point.x - m_center.x), toSteps(point.y - m_center.y)};
                path.emplace_back(node.first, node.second);
                m_originals.emplace(node, point);
            }
        }
        return paths;
    }

    PvGeRing toRing(const ClipperLib::Path& path) const
    {
        PvGeRing ring;
        ring.reserve(path.size());
        for (const ClipperLib::IntPoint& node : path) {
            const auto original = m_originals.find({node.X, node.Y});
            ring.push_back(original != m_originals.end() ? original->second
                                                         : m_center + PvGeVector2d(toLength(node.X), toLength(node.Y)));
        }
        return ring;
    }

private:
    using Node = std::pair<ClipperLib::cInt, ClipperLib::cInt>;

    /// Clipper computes crossings in doubles, so a grid finer than their mantissa would gain nothing.
    static constexpr int kBits = 48;

    ClipperLib::cInt toSteps(double length) const { return std::llround(std::ldexp(length, -m_exponent)); }
    double toLength(ClipperLib::cInt steps) const { return std::ldexp(static_cast<double>(steps), m_exponent); }

    PvGePoint2d m_center;
    int m_exponent = 0; ///< One step of the grid is 2 to this power.
    std::map<Node, PvGePoint2d> m_originals;
};

} // namespace

PvArray<PvGeRing> pvgeClipPolygons(std::span<const PvGeRing> subject, std::span<const PvGeRing> clip,
                                   PvGeClipOperation operation)
{
    const bool intersecting = operation == PvGeClipOperation::Intersection;
    PvGeExtents2d box = finiteExtents(subject);
    const PvGeExtents2d clipBox = finiteExtents(clip);
    if (intersecting && box.isDisjoint(clipBox))
        return {};
    box.addExt(clipBox);

    Grid grid(box);
    ClipperLib::Clipper clipper(ClipperLib::ioPreserveCollinear);
    const bool hasSubject = clipper.AddPaths(grid.toPaths(subject), ClipperLib::ptSubject, true);
    const bool hasClip = clipper.AddPaths(grid.toPaths(clip), ClipperLib::ptClip, true);
    if (!hasSubject && !hasClip)
        return {};

    ClipperLib::Paths paths;
    if (!clipper.Execute(intersecting ? ClipperLib::ctIntersection : ClipperLib::ctXor, paths, ClipperLib::pftEvenOdd))
        throw PvError(PvResult::DegenerateGeometry);

    PvArray<PvGeRing> rings;
    for (const ClipperLib::Path& path : paths)
        rings.push_back(grid.toRing(path));
    return rings;
}
