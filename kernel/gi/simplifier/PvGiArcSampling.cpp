#include "kernel/gi/simplifier/PvGiArcSampling.h"

#include "kernel/geometry/curves/PvGeConics.h"

#include <cmath>

namespace {

/// A chord's deviation may exceed the one asked for by this share before its arc counts as sampled too coarsely.
constexpr double kDeviationSlack = 1.01;
/// Halving a step this often takes it below what a double resolves of any angle.
constexpr int kDeepestHalving = 64;

/// How far an arc of this radius strays from the chord across `angle` of it.
double sagitta(double radius, double angle)
{
    const double sine = std::sin(angle / 4);
    return 2 * radius * sine * sine;
}

/// Whether the segment, seen along Z, meets the box widened by `reach` (Liang and Barsky).
bool meets(const PvGePoint3d& from, const PvGePoint3d& to, const PvGeExtents2d& box, double reach)
{
    double first = 0.0;
    double last = 1.0;
    const auto cut = [&](double start, double along, double low, double high) {
        if (along == 0.0)
            return start >= low && start <= high;
        double atLow = (low - start) / along;
        double atHigh = (high - start) / along;
        if (atLow > atHigh)
            std::swap(atLow, atHigh);
        first = std::max(first, atLow);
        last = std::min(last, atHigh);
        return first <= last;
    };
    return cut(from.x, to.x - from.x, box.minPoint().x - reach, box.maxPoint().x + reach) &&
           cut(from.y, to.y - from.y, box.minPoint().y - reach, box.maxPoint().y + reach);
}

} // namespace

double pvGiLongestRadius(const PvGeEllipArc3d& arc)
{
    const double majorSqrd = arc.majorVector().lengthSqrd();
    const double minorSqrd = arc.minorVector().lengthSqrd();
    const double obliqueness = arc.majorVector().dotProduct(arc.minorVector());
    return std::sqrt((majorSqrd + minorSqrd) / 2 + std::hypot((majorSqrd - minorSqrd) / 2, obliqueness));
}

void pvGiAppendArcSamples(const PvGeEllipArc3d& arc, double from, double to, double deviation,
                          const std::optional<PvGeExtents2d>& window, PvArray<PvGePoint3d>& points)
{
    const double radius = pvGiLongestRadius(arc);
    const PvGeArcSteps steps = PvGeArcSteps::within(from, to, arc.majorRadius(), deviation);
    const bool isCoarse = steps.count > 0 && sagitta(radius, steps.step) > deviation * kDeviationSlack;
    if (!window || !isCoarse || !std::isfinite(radius) || !(deviation > 0)) {
        arc.appendSamplePoints(from, to, deviation, points);
        return;
    }
    // The arc's own steps are bounded in number: where what they stand for may show, each is halved until its chord
    // keeps within the deviation.
    const auto sample = [&](auto& self, double start, const PvGePoint3d& first, double end, const PvGePoint3d& last,
                            int depth) -> void {
        const double stray = sagitta(radius, end - start);
        if (stray <= deviation || depth == kDeepestHalving || !meets(first, last, *window, stray)) {
            points.push_back(last);
            return;
        }
        const double middle = start + (end - start) / 2;
        const PvGePoint3d halfway = arc.evalPoint(middle);
        self(self, start, first, middle, halfway, depth + 1);
        self(self, middle, halfway, end, last, depth + 1);
    };
    PvGePoint3d previous = arc.evalPoint(steps.from);
    points.push_back(previous);
    for (int i = 1; i <= steps.count; ++i) {
        const double start = steps.from + steps.step * (i - 1);
        const double end = i == steps.count ? steps.to : steps.from + steps.step * i;
        const PvGePoint3d next = arc.evalPoint(end);
        sample(sample, start, previous, end, next, 0);
        previous = next;
    }
}
