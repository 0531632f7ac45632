#include "kernel/gi/simplifier/PvGiArcSampling.h"

#include "kernel/geometry/PvGeBoxCrossing.h"
#include "kernel/geometry/curves/PvGeConics.h"

#include <cmath>

namespace {

/// A chord's deviation may exceed the one asked for by this share before its arc counts as sampled too coarsely.
constexpr double kDeviationSlack = 1.01;
/// In perspective, an arc none of which lies nearer to the eye than this share of its centre's distance is sampled
/// with the deviation asked at its centre.
constexpr double kDepthsAlike = 2;
/// Halving a step this often takes it below what a double resolves of any angle.
constexpr int kDeepestHalving = 64;
/// In perspective, an arc whose depth varies by no more than this share of the focal length lies across the eye's
/// axis: the projection scales all of it alike.
constexpr double kFlatAcrossTheAxis = 1e-9;

/// How far an arc of this radius strays from the chord across `angle` of it.
double sagitta(double radius, double angle)
{
    const double sine = std::sin(angle / 4);
    return 2 * radius * sine * sine;
}

/// Whether steps of an arc whose longest radius is `radius` stray from it by more than `deviation`.
bool isCoarse(const PvGeArcSteps& steps, double radius, double deviation)
{
    return steps.count > 0 && sagitta(radius, steps.step) > deviation * kDeviationSlack;
}

/// The depth of the arc's centre in the window's eye space, and how far the arc reaches from it in depth.
std::pair<double, double> depthsOf(const PvGeEllipArc3d& arc, const PvGiSamplingWindow& window)
{
    if (!window.fromSampled)
        return {arc.center().z, std::abs(arc.majorVector().z) + std::abs(arc.minorVector().z)};
    const PvGeMatrix3d& toEye = *window.fromSampled;
    return {(toEye * arc.center()).z,
            std::abs((toEye * arc.majorVector()).z) + std::abs((toEye * arc.minorVector()).z)};
}

/// Through a window that shrinks towards the eye, the deviation asked at the arc's centre as it stands in the target's
/// plane, from which the view foreshortens it by each depth's scale.
double deviationInTargetPlane(double centreDepth, double deviation, const PvGiSamplingWindow& window)
{
    return deviation / std::max(std::abs(window.scaleAt(centreDepth)), PvGiSamplingWindow::kNearestScale);
}

/// At most how much longer the map makes any length: the root of the squares of its axes.
double mostStretchOf(const PvGeMatrix3d& map)
{
    return std::sqrt(map.getCsXAxis().lengthSqrd() + map.getCsYAxis().lengthSqrd() + map.getCsZAxis().lengthSqrd());
}

/// How a chord of an arc sampled for a window fits it: within the deviation, beyond it where the window cannot show it,
/// or beyond it where it may show.
enum class ChordFit { WithinDeviation, Unseen, TooCoarse };

/// Whether the segment, seen along Z, meets the box widened by `reach`.
bool meets(const PvGePoint3d& from, const PvGePoint3d& to, const PvGeExtents2d& box, double reach)
{
    return pvGeCrossBox(from, to - from, box.minPoint().x - reach, box.minPoint().y - reach, box.maxPoint().x + reach,
                        box.maxPoint().y + reach, 0.0, 1.0)
        .has_value();
}

} // namespace

double pvGiLongestRadius(const PvGeEllipArc3d& arc)
{
    const double majorSqrd = arc.majorVector().lengthSqrd();
    const double minorSqrd = arc.minorVector().lengthSqrd();
    const double obliqueness = arc.majorVector().dotProduct(arc.minorVector());
    return std::sqrt((majorSqrd + minorSqrd) / 2 + std::hypot((majorSqrd - minorSqrd) / 2, obliqueness));
}

std::optional<PvGiSamplingWindow> PvGiSamplingWindow::forArc(const PvGeEllipArc3d& arc) const
{
    if (!focalLength)
        return PvGiSamplingWindow{.inTargetPlane = inTargetPlane, .fromSampled = fromSampled};
    const auto [middle, halfSpan] = depthsOf(arc, *this);
    if (!isFlatAcrossTheAxis(halfSpan))
        return *this;
    const std::optional<PvGeExtents2d> flat = forDepths(middle, halfSpan);
    return flat ? std::optional(PvGiSamplingWindow{.inTargetPlane = *flat, .fromSampled = fromSampled}) : std::nullopt;
}

std::optional<PvGeExtents2d> PvGiSamplingWindow::forDepths(double middle, double halfSpan) const
{
    if (!focalLength)
        return inTargetPlane;
    // The eye projects the plane at depth z onto the target's from the eye's axis, shrinking it by 1 - z / focal.
    const double scale = scaleAt(middle);
    if (!isFlatAcrossTheAxis(halfSpan) || !(scale >= kNearestScale))
        return std::nullopt;
    const PvGePoint2d& low = inTargetPlane.minPoint();
    const PvGePoint2d& high = inTargetPlane.maxPoint();
    return PvGeExtents2d(PvGePoint2d(low.x * scale, low.y * scale), PvGePoint2d(high.x * scale, high.y * scale));
}

bool PvGiSamplingWindow::isFlatAcrossTheAxis(double halfSpan) const
{
    return !focalLength || halfSpan <= kFlatAcrossTheAxis * *focalLength;
}

bool pvGiIsSampledCoarsely(const PvGeEllipArc3d& arc, double from, double to, double deviation)
{
    return isCoarse(PvGeArcSteps::within(from, to, arc.majorRadius(), deviation), pvGiLongestRadius(arc), deviation);
}

bool pvGiOutgrowsItsSampling(const PvGeEllipArc3d& arc, double from, double to, double deviation)
{
    return isCoarse(PvGeArcSteps::within(from, to, arc.majorRadius(), deviation), arc.majorRadius(), deviation);
}

double pvGiFinestArcDeviation(const PvGeEllipArc3d& arc, double deviation,
                              const std::optional<PvGiSamplingWindow>& inArcsSpace)
{
    if (!inArcsSpace || !inArcsSpace->focalLength)
        return deviation;
    const auto [middle, halfSpan] = depthsOf(arc, *inArcsSpace);
    const double atCentre = std::max(std::abs(inArcsSpace->scaleAt(middle)), PvGiSamplingWindow::kNearestScale);
    const double nearest = std::max(inArcsSpace->scaleAt(middle + halfSpan), PvGiSamplingWindow::kNearestScale);
    // Where the arc reaches no nearer to the eye than half the distance of its centre, the deviation there stands for
    // all of it, as it always has.
    return nearest * kDepthsAlike < atCentre ? deviation / atCentre * nearest : deviation;
}

double pvGiWholeArcDeviation(const PvGeEllipArc3d& arc, double deviation)
{
    const double longest = pvGiLongestRadius(arc);
    return longest > arc.majorRadius() ? deviation * arc.majorRadius() / longest : deviation;
}

bool pvGiAppendArcSamples(const PvGeEllipArc3d& arc, double from, double to, double deviation,
                          const std::optional<PvGiSamplingWindow>& window, PvArray<PvGePoint3d>& points)
{
    const double radius = pvGiLongestRadius(arc);
    const PvGeArcSteps steps = PvGeArcSteps::within(from, to, arc.majorRadius(), deviation);
    if (!window || !isCoarse(steps, radius, pvGiFinestArcDeviation(arc, deviation, window)) || !std::isfinite(radius) ||
        !(deviation > 0)) {
        arc.appendSamplePoints(from, to, deviation, points);
        return false;
    }
    const PvGeExtents2d& box = window->inTargetPlane;
    // A chord of the arc's own space is one in the window's, where it strays by at most the map's stretch.
    const PvGeMatrix3d* const toEye = window->fromSampled ? &*window->fromSampled : nullptr;
    const double stretch = toEye ? mostStretchOf(*toEye) : 1.0;
    const auto inEye = [toEye](const PvGePoint3d& point) { return toEye ? *toEye * point : point; };
    const double inTargetPlane =
        window->focalLength ? deviationInTargetPlane(depthsOf(arc, *window).first, deviation, *window) : deviation;
    // How a chord that strays by `stray` from the arc fits the view.
    const auto fitOf = [&](const PvGePoint3d& first, const PvGePoint3d& last, double stray) {
        if (!window->focalLength) {
            if (stray <= deviation)
                return ChordFit::WithinDeviation;
            return meets(inEye(first), inEye(last), box, stray * stretch) ? ChordFit::TooCoarse : ChordFit::Unseen;
        }
        const PvGePoint3d firstInEye = inEye(first);
        const PvGePoint3d lastInEye = inEye(last);
        const double firstScale = window->scaleAt(firstInEye.z);
        const double lastScale = window->scaleAt(lastInEye.z);
        // The arc strays from its chord in depth too: its scales reach this far beyond those of the chord's ends, and
        // an arc whose chord lies behind the eye may bulge out in front of it.
        const double strayOfScale = stray * stretch / *window->focalLength;
        if (!(std::max(firstScale, lastScale) + strayOfScale >= PvGiSamplingWindow::kNearestScale))
            return ChordFit::Unseen;
        const double nearest = std::max(std::min(firstScale, lastScale), PvGiSamplingWindow::kNearestScale);
        if (stray <= inTargetPlane * nearest)
            return ChordFit::WithinDeviation;
        // One that passes by the eye, or may, may show anywhere.
        if (!(std::min(firstScale, lastScale) - strayOfScale >= PvGiSamplingWindow::kNearestScale))
            return ChordFit::TooCoarse;
        const auto seen = [](const PvGePoint3d& point, double scale) {
            return PvGePoint3d(point.x / scale, point.y / scale, 0);
        };
        return meets(seen(firstInEye, firstScale), seen(lastInEye, lastScale), box, stray * stretch / nearest)
                   ? ChordFit::TooCoarse
                   : ChordFit::Unseen;
    };
    // The arc's own steps are bounded in number: where what they stand for may show, each is halved until its chord
    // keeps within the deviation.
    bool followsWindow = false;
    const auto sample = [&](auto& self, double start, const PvGePoint3d& first, double end, const PvGePoint3d& last,
                            int depth) -> void {
        const ChordFit fit =
            depth == kDeepestHalving ? ChordFit::WithinDeviation : fitOf(first, last, sagitta(radius, end - start));
        if (fit != ChordFit::TooCoarse) {
            followsWindow = followsWindow || fit == ChordFit::Unseen;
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
    return followsWindow;
}
