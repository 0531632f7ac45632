/// How a text lies on the pixels of a device as it plays, which decides whether it is drawn as its characters or in
/// place of them.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

class PvGiConveyorGeometry;

/// What a text is drawn as where it plays.
enum class PvGiTextShown {
    Characters,
    /// The pixels that its box reaches into: a point at each corner of the box.
    BoxPixels,
    /// Its box, filled.
    Box,
};

/// A text's box where the text plays: how far it reaches across and up the pixels of the device, how long its sides
/// along and across the lines show, and how long the text's up axis (as long as its size) shows, in pixels, seen along
/// the Z axis of the space in which they lie.
class PvGiTextOnPixels
{
public:
    /// Below this many pixels the box and the size of a text are less than its pixels can show.
    static constexpr double kShownPixels = 1.0;

    /// By the box's sides along and across the lines, and the text's up axis, in pixels, as a parallel view shows
    /// them wherever the box lies.
    PvGiTextOnPixels(const PvGeVector3d& along, const PvGeVector3d& up, const PvGeVector3d& size)
        : m_across(std::abs(along.x) + std::abs(up.x)), m_upwards(std::abs(along.y) + std::abs(up.y)),
          m_along(lengthOf(along)), m_up(lengthOf(up)), m_size(lengthOf(size))
    {}

    /// The box from `corner` along its sides `along` and `up`, and the text's up axis `size` from its `position`, as
    /// `toPixels` takes the points of their space onto the pixels, which a perspective view shrinks towards the eye:
    /// each side shows as the longer of its two edges. None where `toPixels` has no place for a point, as for one by
    /// or behind the eye.
    template <class ToPixels>
    static std::optional<PvGiTextOnPixels> projected(const PvGePoint3d& corner, const PvGeVector3d& along,
                                                     const PvGeVector3d& up, const PvGePoint3d& position,
                                                     const PvGeVector3d& size, const ToPixels& toPixels)
    {
        const std::array<std::optional<PvGePoint3d>, 6> shown{
            toPixels(corner),      toPixels(corner + along), toPixels(corner + along + up),
            toPixels(corner + up), toPixels(position),       toPixels(position + size)};
        if (std::ranges::any_of(shown, [](const std::optional<PvGePoint3d>& point) { return !point; }))
            return std::nullopt;
        const auto side = [&](std::size_t from, std::size_t to) { return lengthOf(*shown[to] - *shown[from]); };
        double left = shown[0]->x, right = left, bottom = shown[0]->y, top = bottom;
        for (std::size_t i = 1; i < 4; ++i) {
            left = std::min(left, shown[i]->x);
            right = std::max(right, shown[i]->x);
            bottom = std::min(bottom, shown[i]->y);
            top = std::max(top, shown[i]->y);
        }
        return PvGiTextOnPixels(right - left, top - bottom, std::max(side(0, 1), side(3, 2)),
                                std::max(side(0, 3), side(1, 2)), side(4, 5));
    }

    /// Less than a pixel high, in a box less than a pixel across and up: it shows as no more than the pixels that its
    /// box reaches into, which the points at its corners light, on every device, at a sliver of the cost of its
    /// characters, whose ink lights those pixels or some of them. The decision follows how far the text and its box
    /// reach across the pixels where it plays, not where they lie against them, so that a recording decides alike
    /// wherever a placement moves it.
    bool isBelowAPixel() const { return m_size < kShownPixels && m_across < kShownPixels && m_upwards < kShownPixels; }
    /// How high its lines show: the side of its box across them, which runs along the lines of a vertical text.
    double lineHeight(bool isVertical) const { return isVertical ? m_along : m_up; }

private:
    PvGiTextOnPixels(double across, double upwards, double along, double up, double size)
        : m_across(across), m_upwards(upwards), m_along(along), m_up(up), m_size(size)
    {}
    static double lengthOf(const PvGeVector3d& vector) { return std::hypot(vector.x, vector.y); }

    double m_across;
    double m_upwards;
    double m_along;
    double m_up;
    double m_size;
};

/// The points at the corners of the box from `corner` along its sides `along` and `up`, in the geometry's space.
void pvGiDrawBoxPixels(PvGiConveyorGeometry& geometry, const PvGePoint3d& corner, const PvGeVector3d& along,
                       const PvGeVector3d& up);
