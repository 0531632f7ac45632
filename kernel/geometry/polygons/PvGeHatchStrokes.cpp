#include "kernel/geometry/polygons/PvGeHatchStrokes.h"

#include "kernel/geometry/PvGeBoxCrossing.h"
#include "kernel/geometry/polygons/PvGeRingSweep.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

/// The dashes and dots of one period of a pattern line.
struct DashCycle {
    struct Mark {
        double from, to;
    };

    explicit DashCycle(std::span<const double> dashes)
    {
        for (const double dash : dashes) {
            if (dash >= 0)
                marks.push_back({period, period + dash});
            period += std::abs(dash);
        }
    }

    std::vector<Mark> marks;
    double period = 0;
};

/// The lines of a family, as levels across their direction.
struct Family {
    explicit Family(const PvHatchPatternLine& line) : direction(PvGeVector2d::fromAngle(line.angle)), cycle(line.dashes)
    {
        const PvGeVector2d step = direction.crossProduct(line.offset) < 0 ? -line.offset : line.offset;
        spacing = std::abs(direction.crossProduct(step));
        shift = direction.dotProduct(step);
        baseLevel = direction.crossProduct(line.basePoint.asVector());
        basePosition = direction.dotProduct(line.basePoint.asVector());
    }

    bool isFinite() const { return std::isfinite(spacing + shift + baseLevel + basePosition + cycle.period); }

    /// How many lines it takes to cover the rings; infinite when the lines coincide.
    double linesAcross(std::span<const PvGeRing> rings) const
    {
        double low = HUGE_VAL, high = -HUGE_VAL;
        for (const PvGeRing& ring : rings) {
            for (const PvGePoint2d& corner : ring) {
                const double level = direction.crossProduct(corner.asVector());
                low = std::min(low, level);
                high = std::max(high, level);
            }
        }
        return high > low ? std::ceil((high - low) / spacing) : 0;
    }

    PvGeVector2d direction;
    DashCycle cycle;
    double spacing; ///< From one line to the next; not negative.
    double shift;   ///< How far the dashes of the next line are moved along it.
    double baseLevel, basePosition;
};

/// How the strokes of a window are found: by walking the lines that cross it alone, or the whole pattern, which
/// numbers them as the whole pattern does.
enum class Walk { kWindow, kWhole };

/// Each function answers false once the limit is used up.
class Stroker
{
public:
    Stroker(std::size_t limit, const PvGeNumberedHatchDashTaker& taker, const PvGeTolerance& tol,
            const std::optional<PvGeExtents2d>& window, Walk walk)
        : m_taker(taker), m_tol(tol), m_window(window), m_walksWhole(walk == Walk::kWhole), m_strokesLeft(limit),
          m_crossingsLeft(kCrossingsPerStroke * static_cast<double>(limit))
    {}

    /// Strokes one line in `keptEvery` of the family, counted from its base point, and, when that is more than one,
    /// the lines on either side of each corner of the rings.
    bool strokeFamily(const Family& family, std::span<const PvGeRing> rings, std::size_t keptEvery = 1)
    {
        PvGeRingSweep sweep(rings, family.direction, m_tol);
        const double lowest = sweep.lowestLevel(), extent = sweep.highestLevel() - lowest;
        const bool onlyGaps = family.cycle.marks.empty() && family.cycle.period > 0;
        if (extent == 0 || onlyGaps)
            return true;

        // Counting from the line next to the rings keeps the numbers small, wherever the base point is.
        const double firstRise = std::remainder(family.baseLevel - lowest, family.spacing);
        const double firstNumber = std::round((lowest + firstRise - family.baseLevel) / family.spacing);
        // Within a window, only the lines that cross it show, and only those are walked unless the whole is.
        const Span levels = windowLevels(family.direction);
        const double highestShown = std::min(extent, levels.high - lowest);
        const double firstShown = std::max(0.0, std::ceil((levels.low - lowest - firstRise) / family.spacing));
        const auto isShown = [&](double line) {
            return line >= firstShown && firstRise + line * family.spacing < highestShown;
        };
        const double highest = m_walksWhole ? extent : highestShown;
        const auto isAcross = [&](double line) { return firstRise + line * family.spacing < highest; };
        const double firstLine = m_walksWhole ? 0.0 : firstShown;
        const auto strokeNumbered = [&](double line) {
            const double level = lowest + firstRise + line * family.spacing;
            return strokeLine(sweep, level, family.cycle, family.basePosition + (firstNumber + line) * family.shift,
                              isShown(line));
        };
        if (keptEvery <= 1) {
            for (double line = firstLine; isAcross(line); ++line) {
                if (!strokeNumbered(line))
                    return false;
            }
            return true;
        }
        const double lines = std::ceil((extent - firstRise) / family.spacing);
        for (const double line : keptLines(family, rings, keptEvery, lowest + firstRise, firstNumber, lines)) {
            if (line >= firstLine && isAcross(line) && !strokeNumbered(line))
                return false;
        }
        return true;
    }

private:
    struct Span {
        double low, high;
    };
    static constexpr Span kEverywhere{-HUGE_VAL, HUGE_VAL};
    static constexpr Span kNowhere{HUGE_VAL, -HUGE_VAL};

    /// The levels of the lines that cross the window; all levels without one.
    Span windowLevels(const PvGeVector2d& direction) const
    {
        if (!m_window)
            return kEverywhere;
        Span levels = kNowhere;
        const PvGePoint2d low = m_window->minPoint(), high = m_window->maxPoint();
        for (const PvGePoint2d& corner : {low, PvGePoint2d(high.x, low.y), high, PvGePoint2d(low.x, high.y)}) {
            const double level = direction.crossProduct(corner.asVector());
            levels = {std::min(levels.low, level), std::max(levels.high, level)};
        }
        return levels;
    }

    /// The positions along the line at `level` that lie in the window; all positions without one. A point of the line
    /// is d t + p level, p the direction turned left.
    Span windowPositions(const PvGeVector2d& direction, double level) const
    {
        if (!m_window)
            return kEverywhere;
        const PvGeVector2d across = direction.perpVector() * level;
        const std::optional<PvGeBoxCrossing> crossing = pvGeCrossBox(
            PvGePoint3d(across.x, across.y, 0), PvGeVector3d(direction.x, direction.y, 0), m_window->minPoint().x,
            m_window->minPoint().y, m_window->maxPoint().x, m_window->maxPoint().y, -HUGE_VAL, HUGE_VAL);
        return crossing ? Span{crossing->first, crossing->last} : kNowhere;
    }

    /// Stretches that fall into gaps give no strokes, so the limit alone would not bound the work.
    static constexpr double kCrossingsPerStroke = 256;

    /// The numbers, from 0 at `firstLevel` up to `lines`, of the lines whose number from the base point, `firstNumber`
    /// at the first, is a multiple of `keptEvery`, and of those next to the ends of each edge that runs along the
    /// lines, in order, each once.
    static std::vector<double> keptLines(const Family& family, std::span<const PvGeRing> rings, std::size_t keptEvery,
                                         double firstLevel, double firstNumber, double lines)
    {
        const auto every = static_cast<double>(keptEvery);
        std::vector<double> kept;
        for (double line = std::fmod(every - std::fmod(firstNumber, every), every); line <= lines; line += every)
            kept.push_back(line);
        const auto lineAt = [&](const PvGePoint2d& corner) {
            return (family.direction.crossProduct(corner.asVector()) - firstLevel) / family.spacing;
        };
        for (const PvGeRing& ring : rings) {
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const PvGePoint2d& from = ring[i];
                const PvGePoint2d& to = ring[(i + 1) % ring.size()];
                if (!runsAlongTheLines(family, to - from, every))
                    continue;
                // The lines on either side of each end, and through it: as many for an edge whatever it crosses.
                for (const double end : {lineAt(from), lineAt(to)}) {
                    for (const double next :
                         {std::ceil(end) - 1, std::floor(end), std::ceil(end), std::floor(end) + 1}) {
                        if (next >= 0 && next <= lines)
                            kept.push_back(next);
                    }
                }
            }
        }
        std::ranges::sort(kept);
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        return kept;
    }

    /// Whether an edge crosses fewer lines than lie between two that are kept, and runs along them farther than that:
    /// the lines kept may then stop short of it along its length. A shorter edge, or one that crosses more lines, meets
    /// lines that are kept along it.
    static bool runsAlongTheLines(const Family& family, const PvGeVector2d& edge, double keptEvery)
    {
        const double step = keptEvery * family.spacing;
        return std::abs(family.direction.crossProduct(edge)) < step &&
               std::abs(family.direction.dotProduct(edge)) >= step;
    }

    /// Strokes the line at `level`, of which the window shows the part that it crosses where `lineShown`.
    bool strokeLine(PvGeRingSweep& sweep, double level, const DashCycle& cycle, double cycleStart, bool lineShown)
    {
        const std::span<const PvGeRingSweep::Crossing> crossings = sweep.crossingsAt(level);
        m_crossingsLeft -= static_cast<double>(crossings.size());
        if (m_crossingsLeft < 0)
            return false;

        const Span shown = lineShown ? windowPositions(sweep.direction(), level) : kNowhere;
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const double from = crossings[i].position;
            const double length = crossings[i + 1].position - from;
            if (length <= m_tol.equalPoint)
                continue;
            const bool stretchShown = crossings[i + 1].position >= shown.low && from <= shown.high;
            if (!stretchShown && !m_walksWhole)
                continue;
            const auto emit = [&](double start, double end, bool isShown) {
                return addStroke(sweep.pointAt(level, from + start), sweep.pointAt(level, from + end),
                                 stretchShown && isShown);
            };
            const Span shownAlong = stretchShown ? Span{shown.low - from, shown.high - from} : kNowhere;
            if (!(cycle.period > 0 ? strokeDashes(cycle, from - cycleStart, length, shownAlong, emit)
                                   : emit(0, length, true)))
                return false;
        }
        return true;
    }

    /// Emits the marks of a stretch that begins `phase` after the start of a period, as distances from its beginning,
    /// each whole, worked out as those of the whole stretch are, telling which reach into the part `shown` of it: only
    /// those, unless the whole is walked.
    template <class Emit>
    bool strokeDashes(const DashCycle& cycle, double phase, double length, Span shown, Emit emit) const
    {
        const Span walked = m_walksWhole ? kEverywhere : shown;
        phase = std::isfinite(phase) ? std::fmod(phase, cycle.period) : 0;
        if (phase < 0)
            phase += cycle.period;
        auto mark = std::partition_point(cycle.marks.begin(), cycle.marks.end(),
                                         [phase](const DashCycle::Mark& m) { return m.to < phase; });
        // From the period before the one where the walked part begins, which may hold a mark that reaches into it.
        double periods = walked.low > 0 ? std::max(0.0, std::floor((walked.low + phase) / cycle.period) - 1) : 0;
        if (periods > 0)
            mark = cycle.marks.begin();
        const double last = std::min(length, walked.high);
        for (;; ++periods, mark = cycle.marks.begin()) {
            const double periodStart = periods * cycle.period - phase;
            for (; mark != cycle.marks.end(); ++mark) {
                const double start = std::max(periodStart + mark->from, 0.0);
                const double end = std::min(periodStart + mark->to, length);
                if (start > last)
                    return true;
                // A dash that only touches the stretch must not show as a dot.
                const bool touches = end - start <= m_tol.equalPoint && mark->to - mark->from > 2 * m_tol.equalPoint &&
                                     (start == 0 || end == length);
                if (!touches && end >= walked.low && !emit(start, end, start <= shown.high && end >= shown.low))
                    return false;
            }
        }
    }

    /// Counts every stroke walked against the limit, and hands over those shown.
    bool addStroke(const PvGePoint2d& start, const PvGePoint2d& end, bool isShown)
    {
        if (m_strokesLeft == 0)
            return false;
        --m_strokesLeft;
        const std::size_t number = m_strokesWalked++;
        if (isShown)
            m_taker(start, end, number);
        return true;
    }

    const PvGeNumberedHatchDashTaker& m_taker;
    PvGeTolerance m_tol;
    std::optional<PvGeExtents2d> m_window;
    bool m_walksWhole;
    std::size_t m_strokesLeft;
    std::size_t m_strokesWalked = 0;
    double m_crossingsLeft;
};

} // namespace

namespace {

PvResult checkFamilies(std::span<const Family> families, std::span<const PvGeRing> rings, std::size_t limit)
{
    for (const Family& family : families) {
        if (!family.isFinite())
            return PvResult::InvalidInput;
        if (family.linesAcross(rings) > static_cast<double>(limit))
            return PvResult::HatchIsTooDense;
    }
    return PvResult::Ok;
}

} // namespace

PvResult pvgeCheckHatchPattern(std::span<const PvHatchPatternLine> pattern, std::span<const PvGeRing> rings,
                               std::size_t limit)
{
    const std::vector<Family> families(pattern.begin(), pattern.end());
    return checkFamilies(families, rings, limit);
}

double pvgeHatchLinesAcross(std::span<const PvHatchPatternLine> pattern, std::span<const PvGeRing> rings)
{
    double lines = 0;
    for (const PvHatchPatternLine& line : pattern)
        lines += Family(line).linesAcross(rings);
    return lines;
}

PvResult pvgeGenerateHatchStrokes(std::span<const PvHatchPatternLine> pattern, std::span<const PvGeRing> rings,
                                  std::size_t limit, const PvGeHatchDashTaker& taker, const PvGeTolerance& tol)
{
    return pvgeGenerateThinnedHatchStrokes(pattern, {}, rings, limit, taker, tol);
}

PvResult pvgeGenerateThinnedHatchStrokes(std::span<const PvHatchPatternLine> pattern,
                                         std::span<const std::size_t> keptEvery, std::span<const PvGeRing> rings,
                                         std::size_t limit, const PvGeHatchDashTaker& taker, const PvGeTolerance& tol)
{
    return pvgeGenerateHatchStrokesInWindow(pattern, keptEvery, rings, std::nullopt, limit, taker, tol);
}

namespace {

PvResult strokePattern(std::span<const PvHatchPatternLine> pattern, std::span<const std::size_t> keptEvery,
                       std::span<const PvGeRing> rings, const std::optional<PvGeExtents2d>& window, Walk walk,
                       std::size_t limit, const PvGeNumberedHatchDashTaker& taker, const PvGeTolerance& tol)
{
    const std::vector<Family> families(pattern.begin(), pattern.end());
    if (const PvResult refused = checkFamilies(families, rings, limit); refused != PvResult::Ok)
        return refused;

    Stroker stroker(limit, taker, tol, window, walk);
    for (std::size_t i = 0; i < families.size(); ++i) {
        if (!stroker.strokeFamily(families[i], rings, i < keptEvery.size() ? keptEvery[i] : 1))
            return PvResult::ExtendedError;
    }
    return PvResult::Ok;
}

} // namespace

PvResult pvgeGenerateHatchStrokesInWindow(std::span<const PvHatchPatternLine> pattern,
                                          std::span<const std::size_t> keptEvery, std::span<const PvGeRing> rings,
                                          const std::optional<PvGeExtents2d>& window, std::size_t limit,
                                          const PvGeHatchDashTaker& taker, const PvGeTolerance& tol)
{
    const PvGeNumberedHatchDashTaker unnumbered = [&](const PvGePoint2d& start, const PvGePoint2d& end, std::size_t) {
        taker(start, end);
    };
    return strokePattern(pattern, keptEvery, rings, window, Walk::kWindow, limit, unnumbered, tol);
}

PvResult pvgeGenerateNumberedHatchStrokesInWindow(std::span<const PvHatchPatternLine> pattern,
                                                  std::span<const std::size_t> keptEvery,
                                                  std::span<const PvGeRing> rings,
                                                  const std::optional<PvGeExtents2d>& window, std::size_t limit,
                                                  const PvGeNumberedHatchDashTaker& taker, const PvGeTolerance& tol)
{
    return strokePattern(pattern, keptEvery, rings, window, Walk::kWhole, limit, taker, tol);
}
