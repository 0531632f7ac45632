/// Whether points lie within a distance of any of a set of segments, seen along Z, such as the outline of a shell.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvArray.h"

#include <cstdint>

/// The distance from the point to the nearest point of the segment, seen along Z.
double pvGiDistanceToSegmentSeenAlongZ(const PvGePoint3d& point, const PvGePoint3d& from, const PvGePoint3d& to);

/// The segments are entered in the squares of a grid that they pass through, so that a question looks at the segments
/// of the nine squares around its point alone. A square is twice the distance across, or larger where the segments are
/// so long that they would pass through more than about a million squares.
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
    void index();

    struct Segment {
        PvGePoint3d from, to;
    };
    struct Entry {
        std::uint64_t square = 0;
        std::int32_t segment = 0;
        auto operator<=>(const Entry&) const = default;
    };
    /// The squares are counted from the first corner of the first segment, so that segments far from the origin keep
    /// their digits; counts beyond 32 bits are clamped, which only puts more segments in the squares at the edge.
    std::int64_t squareAlong(double offset) const;
    static std::uint64_t squareKey(std::int64_t across, std::int64_t up);

    PvArray<Segment> m_segments;
    PvArray<Entry> m_entries;
    PvGePoint3d m_origin;
    double m_side = 0.0;
    double m_reach = 0.0;
    bool m_isIndexed = false;
};
