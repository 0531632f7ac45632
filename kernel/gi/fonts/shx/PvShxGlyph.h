/// One character of a shape font as its program draws it, in the font's units.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector2d.h"

#include <cstdint>
#include <span>
#include <vector>

struct PvShxGlyph {
    /// An arc by its ends and a point between them.
    struct Arc {
        PvGePoint2d start, through, end;
    };
    struct Circle {
        PvGePoint2d center;
        double radius = 0.0;
    };

    bool valid = false;
    /// Where the program leaves the pen, from the origin.
    PvGeVector2d advance;
    PvGeExtents2d box;
    /// Runs of points, each a polyline, one after the other; `contourEnds` holds where each ends.
    std::vector<PvGePoint3d> points;
    std::vector<std::uint32_t> contourEnds;
    std::vector<Arc> arcs;
    std::vector<Circle> circles;

    bool isEmpty() const { return points.empty() && arcs.empty() && circles.empty(); }
    void clear()
    {
        valid = false;
        points.clear();
        contourEnds.clear();
        arcs.clear();
        circles.clear();
    }
    std::span<const PvGePoint3d> contour(std::size_t index) const
    {
        const std::size_t start = index == 0 ? 0 : contourEnds[index - 1];
        return std::span(points).subspan(start, contourEnds[index] - start);
    }
};
