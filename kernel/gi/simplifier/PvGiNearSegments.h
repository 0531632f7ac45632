/// Whether points lie within a distance of any of a set of segments, seen along Z, such as the outline of a shell.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvArray.h"

#include <cstdint>

/// The distance from the point to the nearest point of the segment, seen along Z.
double pvGiDistanceToSegmentSeenAlongZ(const PvGePoint3d& point, const PvGePoint3d& from, const PvGePoint3d& to);

/// The segments are entered in the squares of a grid that they pass through, so that a question looks at the segments
/// of the nine squares around its point alone. A square is twice the distance across, or larger where the segments are
/// so long that they would pass through more than about a million squares. Segments that pass through more than a
/// few dozen squares of twice the distance are entered in a grid of their own, whose squares grow with their length
/// alone: a few long segments, such as those of a loop far off, would otherwise grow the squares of all, and crowd
/// thousands of short ones into the squares about each question.
class PvGiNearSegments
{
public:
    /// For points closer than `reach` to a segment: none is, where it is not above 0.
    explicit PvGiNearSegments(double reach) : m_reach(reach) {}

    /// Segments with a corner that is not finite, or too far apart to measure, are passed over.
    void add(const PvGePoint3d& from, const PvGePoint3d& to);
    /// The first question indexes the segments added: segments added after it are not found. False for a point that is
    /// not finite.
    bool isNear(const PvGePoint3d& point);

private:
    struct Segment {
        PvGePoint3d from, to;
    };
    struct Entry {
        std::uint64_t square = 0;
        std::int32_t segment = 0;
        auto operator<=>(const Entry&) const = default;
    };
    /// The squares of one side that some of the segments pass through.
    struct Grid {
        double side = 0.0;
        PvArray<Entry> entries;
    };

    void index();
    /// Enters the segments that are long, or those that are not, whose lengths add up to `length`.
    void enter(Grid& grid, bool areLong, double length);
    bool isLong(const Segment& segment) const;
    bool isNearIn(const Grid& grid, const PvGePoint3d& point) const;
    /// The squares are counted from the first corner of the first segment, so that segments far from the origin keep
    /// their digits; counts beyond 32 bits are clamped, which only puts more segments in the squares at the edge.
    static std::int64_t squareAlong(double offset, double side);
    static std::uint64_t squareKey(std::int64_t across, std::int64_t up);

    PvArray<Segment> m_segments;
    Grid m_short;
    Grid m_long;
    PvGePoint3d m_origin;
    double m_reach = 0.0;
    bool m_isIndexed = false;
};
