/// Lights the pixels of thin lines that OpenGL leaves out, as it lights a pixel for a segment only where the segment
/// leaves the diamond inscribed in it: the pixels where a polyline starts and ends, which the other devices light, and
/// any pixel of a circle, a dash, a short line or the stroke of a glyph smaller than a pixel, which may light none.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// Follows the thin segments of a run as they come, in chains that join end to start in one colour, as a polyline's
/// do. A chain gains a segment from the middle of a pixel to the middle of the next one along, which lights that pixel
/// alone: for the pixel that holds its middle where it lies within a pixel each way, else for each of the pixels that
/// hold its first and last vertices and those of the vertices between where it turns as at a corner, which its own
/// segments may leave out. A pixel that it lit already stays as it was.
class PvOpenGLSubpixelChains
{
public:
    /// A pixel of the picture by its column and row, from the lower left.
    struct Pixel {
        double column, row;
        double middleX() const { return column + 0.5; }
        double middleY() const { return row + 0.5; }
        bool operator==(const Pixel&) const = default;
    };
    /// A segment, in the floats of a run's vertices, and its colour (0xAABBGGRR).
    struct Segment {
        std::array<float, 6> vertices;
        std::uint32_t color;
    };

    /// From the eye space of the view to the pixels of its framebuffer, which cover a unit square each from the lower
    /// left, as a parallel or a perspective view places them. Nothing turns the chains off. Forgets the chain in hand.
    void setEyeToPixels(const std::optional<PvGeMatrix3d>& eyeToPixels);
    /// What takes the segments that follow to the eye space of the view; one that has no inverse turns the chains off
    /// until the next. Forgets the chain in hand.
    void setPlacement(const PvGeMatrix3d& streamToEye);
    bool isOn() const { return m_toPixels || m_inPerspective; }
    /// Where the chains are on in a parallel view, what moves the stream's coordinates a small part of a pixel to the
    /// right and down. A perspective view moves each point by how far it lies, and has none.
    std::optional<PvGeVector3d> lineNudge() const
    {
        return m_toPixels ? std::optional(m_toPixels->lineNudge) : std::nullopt;
    }

    /// Whether a segment from `start` in that colour goes on with the chain in hand.
    bool continues(const float* start, std::uint32_t color) const
    {
        return m_chain && m_chain->color == color && start[0] == m_chain->last[0] && start[1] == m_chain->last[1] &&
               start[2] == m_chain->last[2];
    }
    /// Puts a segment that continues the chain in hand on it, by the segment's end: its start is the chain's last
    /// vertex, which the box holds already.
    void extend(const float* end)
    {
        Chain& chain = *m_chain;
        if (chain.areCornersNoted)
            noteCorner(chain.beforeLast.data(), chain.last.data(), end);
        for (int axis = 0; axis < 3; ++axis) {
            chain.low[axis] = std::min(chain.low[axis], end[axis]);
            chain.high[axis] = std::max(chain.high[axis], end[axis]);
            chain.beforeLast[axis] = chain.last[axis];
            chain.last[axis] = end[axis];
        }
        if (!chain.areCornersNoted)
            keepPending(end);
    }
    /// Begins a chain with the segment, in place of the one in hand.
    void begin(const float* start, const float* end, std::uint32_t color)
    {
        // Moved in from a value: clang does not take a nested type whose members have initialisers as default
        // constructible within the class that holds it.
        Chain& chain = m_chain.emplace(Chain{});
        chain.color = color;
        for (int axis = 0; axis < 3; ++axis) {
            chain.low[axis] = std::min(start[axis], end[axis]);
            chain.high[axis] = std::max(start[axis], end[axis]);
            chain.first[axis] = start[axis];
            chain.beforeLast[axis] = start[axis];
            chain.last[axis] = end[axis];
        }
        m_corners.clear();
        m_pending.clear();
        m_pending.push_back(chain.first);
        m_pending.push_back(chain.last);
    }
    /// Ends the chain in hand, and answers the segments that light its pixels, valid until the next chain begins.
    std::span<const Segment> close();
    /// For lines that OpenGL draws as strips, whose pattern runs on to their ends, where the chains are on: the middle
    /// of the pixel that holds the point, at its depth, where a strip that starts there lights that pixel.
    std::optional<std::array<float, 3>> middleOfPixelAt(const float* point) const;
    /// Moves `end` on along the segment from `from` to a little past the edge of the pixel that holds it: OpenGL then
    /// lights that pixel, which the segment leaves from its middle, and none beyond it.
    void reachPastPixel(const float* from, float* end) const;
    /// In a parallel view, moves the vertices of thin lines, three floats each, to where OpenGL places them: the
    /// nearest 256th of a pixel each way on the picture. OpenGL then takes them there however the floats of the
    /// stream and of its own placement round, and a line lights the same pixels whichever way it was recorded and
    /// placed. A vertex that repeats the one before it, as each segment of a chain starts where the last ended, takes
    /// its place again.
    void placeOnSubpixels(std::span<float> vertices);
    void forget()
    {
        m_chain.reset();
        m_corners.clear();
        m_pending.clear();
    }

private:
    /// The chain in hand: its box in the stream's coordinates, its first vertex, its last two and its colour, and
    /// whether its corners are noted as it goes on, which they are once it reaches beyond a pixel.
    struct Chain {
        std::array<float, 3> low, high, first, beforeLast, last;
        std::uint32_t color;
        bool areCornersNoted = false;
    };
    /// A pixel that a segment lights alone.
    struct LitPixel {
        Pixel pixel;
        Segment segment;
    };
    /// How the stream's coordinates fall on the pixels, where they do so alike at every depth.
    struct ToPixels {
        PvGeMatrix3d eyeToStream;
        /// From eye x and y to pixel x and y, by rows: the linear part, then the offset.
        std::array<std::array<double, 3>, 2> eyeToPixels;
        /// The inverse of its linear part.
        std::array<std::array<double, 2>, 2> pixelsToEye;
        /// The whole map from the stream to pixel x and y: its linear part by rows, and its offset.
        std::array<std::array<double, 3>, 2> streamToPixels;
        std::array<double, 2> streamToPixelsOffset;
        /// A pixel across and a pixel up on the picture, in the stream's coordinates.
        PvGeVector3d streamPerPixelX, streamPerPixelY;
        /// A small part of a pixel across and down, in the stream's coordinates.
        PvGeVector3d lineNudge;
    };

    /// How the stream's coordinates fall on the pixels where the depth changes where they fall, as in a perspective
    /// view: through the eye space, whose map to the pixels divides by its fourth row.
    struct InPerspective {
        PvGeMatrix3d eyeToPixels;
        PvGeMatrix3d streamToEye;
        PvGeMatrix3d eyeToStream;

        /// The point on the picture, and its depth in the eye space; nothing where it lies in the plane of the eye.
        std::optional<PvGePoint3d> onPicture(const PvGePoint3d& point) const;
        /// The point of the stream that falls on (x, y) of the picture at that depth of the eye.
        std::optional<PvGePoint3d> atPixel(double x, double y, double depth) const;
        bool liesWithinAPixel(const Chain& chain) const;
    };

    void updateToPixels();
    /// Where OpenGL draws a point of the picture of a thin line, which the run moves a little in a parallel view.
    PvGePoint3d asDrawn(const PvGePoint3d& onPicture) const;
    /// Where the point falls on the picture, in pixels from its lower left corner, with its depth there in a
    /// perspective view; nothing where no pixel shows it.
    std::optional<PvGePoint3d> onPicture(const PvGePoint3d& point) const;
    bool isWithinAPixel(const Chain& chain) const;
    /// The segment that lights the pixel which holds the point, which falls there on the picture.
    std::optional<Segment> lighting(const PvGePoint3d& point, const PvGePoint3d& onPicture, std::uint32_t color) const;
    /// Where the chain in hand goes from `before` through `corner` on to `end`, notes the pixel of the corner where
    /// neither the segment that ends there nor the one that leaves it lights that pixel.
    void noteCorner(const float* before, const float* corner, const float* end);
    /// Keeps the vertex that the chain in hand has reached while the chain may lie within a pixel, where it lights
    /// that pixel alone and its corners do not count: at each doubling of the vertices kept, a chain found to reach
    /// beyond a pixel has the corners of those noted, and the rest as it goes on.
    void keepPending(const float* vertex);
    /// Notes the corners of the vertices kept for the chain in hand, in order, and those that follow as they come.
    void noteCornersOfPending();
    /// Adds the segment that lights the pixel which holds the point, unless one of `lit` lights that pixel already.
    void light(std::vector<LitPixel>& lit, const PvGePoint3d& point, std::uint32_t color) const;

    std::optional<PvGeMatrix3d> m_eyeToPixels;
    PvGeMatrix3d m_streamToEye;
    std::optional<ToPixels> m_toPixels;
    std::optional<InPerspective> m_inPerspective;
    std::optional<Chain> m_chain;
    /// The pixels of the corners of the chain in hand that it lights, which those of its ends join as it closes, and
    /// the segments that it answers then: both kept, so that their room is not asked for again.
    std::vector<LitPixel> m_corners;
    std::vector<Segment> m_lit;
    /// The vertices of the chain in hand, from its first, while its corners wait to be noted.
    std::vector<std::array<float, 3>> m_pending;
    /// The last vertex placed on the subpixels, as given and as placed.
    struct PlacedVertex {
        std::array<float, 3> given, placed;
    };
    std::optional<PlacedVertex> m_lastPlaced;
};
