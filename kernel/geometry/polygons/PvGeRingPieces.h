/// Cuts a set of rings into pieces of few corners each, so that a sweep over each piece costs little however the
/// rings wind: a sweep that keeps its edges in a list pays for each corner with the edges beside it.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/runtime/PvArray.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

/// The rings are given as corners, indices of a list of points to which each cut appends the points where it crosses
/// an edge. A cut runs along a line of constant X or Y between corners, never through one; where it passes inside the
/// rings by the even-odd rule it becomes an edge of the pieces on both sides, so that the insides of the pieces, each
/// by the even-odd rule, tile the inside of the rings.
class PvGeRingPieces
{
public:
    using Corners = std::vector<std::int32_t>;
    using Piece = std::vector<Corners>;

    /// `sources` gives for each point the point of the rings whose attributes it takes; a point that a cut makes takes
    /// those of the nearer of the points that the ends of the edge it cuts take theirs from.
    PvGeRingPieces(PvArray<PvGePoint2d>& points, PvArray<std::int32_t>& sources);

    /// The pieces, each of at most `mostCorners` corners or of corners that no line between them parts. Nothing when
    /// the cuts would make more than `mostMade` points.
    std::optional<std::vector<Piece>> cut(Piece whole, std::size_t mostCorners, std::size_t mostMade);

    /// Whether the straight edge between two points runs along a cut, and so bounds a piece but not the rings. Points
    /// added to the list by others lie on no cut.
    bool isAlongACut(std::int32_t a, std::int32_t b) const;

private:
    struct Line {
        int axis;     ///< 0 for a line of constant X, 1 for one of constant Y.
        double level; ///< That X or Y.
    };

    std::optional<Line> chooseLine(const Piece& piece) const;
    std::array<Piece, 2> cutAlong(const Piece& piece, const Line& line);
    std::int32_t addCrossing(std::int32_t from, std::int32_t to, const Line& line);
    std::array<int, 2> cutsOf(std::int32_t point) const;

    PvArray<PvGePoint2d>& m_points;
    PvArray<std::int32_t>& m_sources;
    int m_lines = 0;
    /// The first point that a cut made, and for each from it on the numbers of the cuts on which it lies, or -1.
    std::int32_t m_firstMade;
    std::vector<std::array<int, 2>> m_cutsOfMade;
};
