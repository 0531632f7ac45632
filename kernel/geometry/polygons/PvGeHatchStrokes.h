/// Strokes the area inside a set of rings with a hatch pattern.
#pragma once

#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/polygons/PvGeRing.h"
#include "kernel/geometry/polygons/PvHatchPatternLine.h"
#include "kernel/runtime/PvResult.h"

#include <functional>
#include <optional>

/// Receives the two ends of each stroke; those of a dot are the same.
using PvGeHatchDashTaker = std::function<void(const PvGePoint2d& start, const PvGePoint2d& end)>;
/// The same, with the stroke's number among all of the pattern's strokes, from 0.
using PvGeNumberedHatchDashTaker =
    std::function<void(const PvGePoint2d& start, const PvGePoint2d& end, std::size_t number)>;

/// What `pvgeGenerateHatchStrokes` answers before its first stroke: HatchIsTooDense when one family alone has more
/// than `limit` lines across the rings, InvalidInput when a number of the pattern is not finite, else Ok.
[[nodiscard]] PvResult pvgeCheckHatchPattern(std::span<const PvHatchPatternLine> pattern,
                                             std::span<const PvGeRing> rings, std::size_t limit);

/// How many lines of the pattern's families it takes to cover the rings, of all of them together; infinite where the
/// lines of one coincide.
[[nodiscard]] double pvgeHatchLinesAcross(std::span<const PvHatchPatternLine> pattern, std::span<const PvGeRing> rings);

/// Hands the taker every dash of the pattern that lies inside the rings by the even-odd rule, in time proportional to
/// their number. Besides Ok, it answers:
/// - HatchIsTooDense, before any stroke, when one family alone has more than `limit` lines across the rings;
/// - InvalidInput, before any stroke, when a number of the pattern is not finite;
/// - ExtendedError when it has handed over `limit` strokes and there are more, or when lines that are nearly all gaps
///   have taken as much work as that.
[[nodiscard]] PvResult pvgeGenerateHatchStrokes(std::span<const PvHatchPatternLine> pattern,
                                                std::span<const PvGeRing> rings, std::size_t limit,
                                                const PvGeHatchDashTaker& taker, const PvGeTolerance& tol = {});

/// The same, of a pattern whose lines lie closer together than they can be told apart: of family i, only one line in
/// `keptEvery[i]` (those numbered from its base point in steps of that many), and the lines on either side of each end
/// of an edge that runs along them farther than that step while it crosses fewer. Those cover the area up to its edges
/// as the whole family does, where the lines kept could stop as much as a step short of such an edge; a few lines an
/// edge, however many it crosses.
[[nodiscard]] PvResult pvgeGenerateThinnedHatchStrokes(std::span<const PvHatchPatternLine> pattern,
                                                       std::span<const std::size_t> keptEvery,
                                                       std::span<const PvGeRing> rings, std::size_t limit,
                                                       const PvGeHatchDashTaker& taker, const PvGeTolerance& tol = {});

/// The same, of the strokes that reach into `window` alone, where there is one: each whole, with the very ends that the
/// whole pattern gives it, so that what the window shows of them is drawn as that of the whole pattern is; of the lines
/// that cross it alone, and so in time and number of strokes bounded by what the window holds. The check of each
/// family's lines, and what it answers, is of the whole rings.
[[nodiscard]] PvResult pvgeGenerateHatchStrokesInWindow(std::span<const PvHatchPatternLine> pattern,
                                                        std::span<const std::size_t> keptEvery,
                                                        std::span<const PvGeRing> rings,
                                                        const std::optional<PvGeExtents2d>& window, std::size_t limit,
                                                        const PvGeHatchDashTaker& taker, const PvGeTolerance& tol = {});

/// The same strokes of `window`, each with the number that it has among those that `pvgeGenerateThinnedHatchStrokes`
/// hands over, by which it is named as a part of the whole pattern: the whole pattern is walked, within the same limit
/// and with the same answers, in time proportional to its strokes but in room to those of the window.
[[nodiscard]] PvResult
pvgeGenerateNumberedHatchStrokesInWindow(std::span<const PvHatchPatternLine> pattern,
                                         std::span<const std::size_t> keptEvery, std::span<const PvGeRing> rings,
                                         const std::optional<PvGeExtents2d>& window, std::size_t limit,
                                         const PvGeNumberedHatchDashTaker& taker, const PvGeTolerance& tol = {});
