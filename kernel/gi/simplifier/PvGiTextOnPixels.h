/// How a text lies on the pixels of a device as it plays, which decides whether it is drawn as its characters or in
/// place of them.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <cmath>

class PvGiConveyorGeometry;

/// What a text is drawn as where it plays.
enum class PvGiTextShown {
    Characters,
    /// The pixels that its box reaches into: a point at each corner of the box.
    BoxPixels,
    /// Its box, filled.
    Box,
};

/// A text's box where the text plays: its sides along and across the lines, and the text's up axis (as long as its
/// size), in pixels of the device, seen along the Z axis of the space in which they lie.
class PvGiTextOnPixels
{
public:
    /// Below this many pixels the box and the size of a text are less than its pixels can show.
    static constexpr double kShownPixels = 1.0;

    PvGiTextOnPixels(const PvGeVector3d& along, const PvGeVector3d& up, const PvGeVector3d& size)
        : m_along(along), m_up(up), m_size(size)
    {}

    /// Less than a pixel high, in a box less than a pixel across and up: it shows as no more than the pixels that its
    /// box reaches into, which the points at its corners light, on every device, at a sliver of the cost of its
    /// characters, whose ink lights those pixels or some of them. The decision follows how far the text and its box
    /// reach across the pixels where it plays, not where they lie against them, so that a recording decides alike
    /// wherever a placement moves it.
    bool isBelowAPixel() const
    {
        return lengthOf(m_size) < kShownPixels && std::abs(m_along.x) + std::abs(m_up.x) < kShownPixels &&
               std::abs(m_along.y) + std::abs(m_up.y) < kShownPixels;
    }
    /// How high its lines show: the side of its box across them, which runs along the lines of a vertical text.
    double lineHeight(bool isVertical) const { return lengthOf(isVertical ? m_along : m_up); }

private:
    static double lengthOf(const PvGeVector3d& vector) { return std::hypot(vector.x, vector.y); }

    PvGeVector3d m_along;
    PvGeVector3d m_up;
    PvGeVector3d m_size;
};

/// The points at the corners of the box from `corner` along its sides `along` and `up`, in the geometry's space.
void pvGiDrawBoxPixels(PvGiConveyorGeometry& geometry, const PvGePoint3d& corner, const PvGeVector3d& along,
                       const PvGeVector3d& up);
