/// What a hatch keeps of its last evaluation, so that drawing, counting and exploding it do not cut its pattern
/// again: the strokes of its pattern and the triangles of its fill, in the hatch's plane about its drawn origin (the
/// plane's origin, or the middle of a hatch far from it), made for one deviation.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

/// The pattern's strokes in the hatch's plane: stroke i runs from starts[i] to ends[i].
struct PvHatchStrokes {
    PvArray<PvGePoint2d> starts;
    PvArray<PvGePoint2d> ends;
    /// Of strokes made for a window alone, each one's number among the whole pattern's strokes, from 0; empty where
    /// stroke i is the whole pattern's stroke i, or where the strokes were made without the whole pattern's numbers.
    PvArray<std::size_t> numbers;
};

/// Strokes as the cache hands them out: never changed once made, so that a draw or a lookup that holds them keeps
/// them whole while another thread's draw makes the cache's next. Null where none were made.
using PvSharedHatchStrokes = std::shared_ptr<const PvHatchStrokes>;

/// A fill as triangles in the hatch's plane; a gradient's carries a colour at each vertex.
struct PvHatchShell {
    PvArray<PvGePoint3d> vertices;
    PvArray<std::int32_t> faceList;
    /// For each edge of each triangle, from each corner to the next: whether it lies on a loop. Only those are the
    /// fill's edges, which a view that removes hidden lines draws; the others only cut the area into triangles.
    PvArray<PvGiVisibility> edgeVisibility;
    PvArray<PvCmEntityColor> colors;
};

/// The visibility of a triangle's edges in a fill: those on a loop are seen.
inline std::array<PvGiVisibility, 3> pvHatchEdgeVisibility(const PvGeTriangle& triangle)
{
    std::array<PvGiVisibility, 3> edges{};
    for (std::size_t k = 0; k < edges.size(); ++k)
        edges[k] = triangle.onBoundary[k] ? PvGiVisibility::Visible : PvGiVisibility::Invisible;
    return edges;
}

/// What a view's fineness makes of a pattern: lines closer together than it can show are filled as they would show,
/// or, where the view draws fills as faces, stroked as few as cover the area so; and dashes along a line closer than
/// it can show are drawn as the line whole.
struct PvHatchFineness {
    bool fills = false;
    bool strokesCovering = false;
    /// How many of the pattern's lines are drawn whole: those whose dashes repeat most often, so that the count tells
    /// which lines they are, where a view that joins the dashes of some lines differs from one that joins more.
    std::size_t linesJoined = 0;

    bool operator==(const PvHatchFineness&) const = default;
};

class PvDbHatchScaleContextData;

struct PvHatchCache {
    /// The deviation of a cache that nothing has been made for.
    static constexpr double kNoDeviation = 1e10;

    /// The strokes of the hatch's own pattern; an annotation scale's data keeps its own.
    PvSharedHatchStrokes strokes;
    /// Shared with the draws that are using it, so that a change of the hatch cannot pull it from under them.
    std::shared_ptr<const PvHatchShell> fillShell;
    double deviation = kNoDeviation;
    /// The window, in the plane about the drawn origin, that the loops were cut for, and whether any was cut for it: a
    /// loop far larger than the window is cut within the deviation only where it may reach it.
    std::optional<PvGeExtents2d> window;
    bool followsWindow = false;
    /// The whole pattern has more strokes than the hatch may have, at this deviation and sight.
    bool wholeOverLimit = false;
    /// The window, in the plane about the drawn origin, that the strokes, or the fill in their place, were made for
    /// alone, where the whole pattern has more strokes than the hatch may have or the window shows little of it: they
    /// serve only draws through the same window. Without one where the whole pattern has too many, they serve only
    /// draws without a window.
    std::optional<PvGeExtents2d> strokeWindow;
    /// The annotation scale's data whose strokes the fill and the fineness were last made with, or null for the
    /// hatch's own: another's were made for its own pattern, and its strokes perhaps at another deviation.
    const PvDbHatchScaleContextData* madeFor = nullptr;
    bool strokesValid = false;
    /// The pattern could not be stroked, and the hatch is filled in its place.
    bool fillInsteadOfPattern = false;
    /// What the deviation that the strokes or the fill were made for made of the pattern.
    PvHatchFineness fineness;
    /// The loops cross too often to be filled, which they do at any deviation: each draw tells the host, which shows
    /// it once for the hatch, so that the draw first in drawing order tells it whichever thread made the fill.
    bool isTangled = false;

    /// What any change of the hatch's loops, style, pattern or gradient does; the deviation stays.
    void invalidate()
    {
        strokes.reset();
        fillShell.reset();
        strokesValid = false;
        wholeOverLimit = false;
        strokeWindow.reset();
    }

    /// Views whose deviations were worked out along different paths from the same scale differ in their last bits.
    static constexpr double kDeviationNoise = 8 * std::numeric_limits<double>::epsilon();

    /// Whether what was made serves a draw at this deviation, and through this window where the loops followed one:
    /// only one made for the same deviation does, up to the noise of the arithmetic that gave the view its deviation. A
    /// finer one cuts curved loops at other points, where strokes end elsewhere and a fill has other edges, and the
    /// picture must not depend on which draw came first, as it would where draws on threads come in any order. What
    /// was made without a window serves no draw through one: the loops of a hatch far larger than the window were
    /// then cut into their own bounded number of chords, which may lie far from them where the window shows them.
    bool serves(double drawDeviation, const std::optional<PvGeExtents2d>& drawWindow = std::nullopt) const
    {
        const bool servesWindow = drawWindow == window || (window && !followsWindow);
        return deviation != kNoDeviation && servesWindow &&
               std::abs(drawDeviation - deviation) <=
                   kDeviationNoise * std::max(std::abs(drawDeviation), std::abs(deviation));
    }
};
