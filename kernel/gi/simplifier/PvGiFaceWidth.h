/// How wide and how long a face looks on the screen, to find the fills that would cover no pixel's centre.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"

#include <cstdint>
#include <span>

/// The loops of one face as they are seen along Z, measured by the rectangle that has their area and their
/// perimeter: its shorter side is the width of a band or of a ring, the side of a square, and the radius of a disc
/// (a shape rounder than a square has no such rectangle, and counts as the square of its perimeter). The first loop
/// is the outer one; those after it are holes. A bow tie's area is that of its two halves, which turn opposite ways.
class PvGiFaceWidth
{
public:
    /// The corners index the vertices; one beyond them throws InvalidIndex.
    void addLoop(std::span<const std::int32_t> corners, std::span<const PvGePoint3d> vertices);
    /// 0 for a face without area; not a number where a corner is not.
    double width() const;
    /// The longer side of that rectangle: half the perimeter less the width.
    double length() const { return m_perimeter / 2.0 - width(); }

private:
    double m_area = 0.0;
    double m_perimeter = 0.0;
    bool m_hasOuterLoop = false;
};

/// Whether the loop is a quadrilateral two of whose opposite sides cross, seen along Z: a bow tie, which goes round
/// its halves opposite ways. The corners index the vertices; one beyond them throws InvalidIndex.
bool pvGiIsBowTie(std::span<const std::int32_t> corners, std::span<const PvGePoint3d> vertices);
