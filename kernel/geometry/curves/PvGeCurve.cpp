#include "kernel/geometry/curves/PvGeCurve.h"

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGePolyline2d.h"
#include "kernel/geometry/curves/PvGePolyline3d.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr double kFinestDeviation = 1e-15;
constexpr int kMaxHalvings = 21;

/// Where a chord is held against the curve. The odd fractions catch an S that crosses its chord in the middle.
constexpr double kProbeFractions[] = {0.5, 0.6897362819287, 0.3102637180713};

template <class Point>
Point closestPointOfChord(const Point& start, const Point& end, const Point& point, const PvGeTolerance& tol)
{
    const auto chord = end - start;
    if (chord.isZeroLength(tol))
        return start;
    return pvLerp(start, end, std::clamp((point - start).dotProduct(chord) / chord.lengthSqrd(), 0.0, 1.0));
}

/// Samples just the piece: on a closed curve, its two ends could not be told apart afterwards.
template <class Polyline, class Curve>
std::optional<double> areaOfApproximation(const Curve& curve, double startParam, double endParam,
                                          const PvGeTolerance& tol)
{
    if (startParam == endParam)
        return Polyline(curve, tol.equalPoint).area(0, 0, tol);
    PvArray<typename Curve::Point> points;
    curve.getSamplePoints(startParam, endParam, tol.equalPoint, points);
    return Polyline(points).area(0, 0, tol);
}

} // namespace

template <class Space>
void PvGeCurve<Space>::reportMissing(std::u16string_view operation) const
{
    std::u16string method = Space::kDimension == 2 ? u"PvGeCurve2d::" : u"PvGeCurve3d::";
    this->reportNotImplemented(method.append(operation));
}

template <class Space>
bool PvGeCurve<Space>::setInterval(const PvGeInterval&)
{
    reportMissing(u"setInterval");
    return false;
}

template <class Space>
void PvGeCurve<Space>::reverseParam()
{
    reportMissing(u"reverseParam");
}

template <class Space>
auto PvGeCurve<Space>::getSplitCurves(double) const -> Pieces
{
    reportMissing(u"getSplitCurves");
    return {};
}

template <class Space>
auto PvGeCurve<Space>::evalPoint(double, std::span<Vector>) const -> Point
{
    reportMissing(u"evalPoint");
    return {};
}

template <class Space>
std::optional<double> PvGeCurve<Space>::isPeriodic() const
{
    reportMissing(u"isPeriodic");
    return std::nullopt;
}

template <class Space>
double PvGeCurve<Space>::paramOf(const Point&, const PvGeTolerance&) const
{
    reportMissing(u"paramOf");
    return 0;
}

template <class Space>
auto PvGeCurve<Space>::firstDerivativeAt(double param) const -> Vector
{
    Vector derivative;
    evalPoint(param, {&derivative, 1});
    return derivative;
}

template <class Space>
auto PvGeCurve<Space>::hasStartPoint() const -> std::optional<Point>
{
    const PvGeInterval interval = getInterval();
    if (!interval.isBoundedBelow())
        return std::nullopt;
    return evalPoint(interval.lowerBound());
}

template <class Space>
auto PvGeCurve<Space>::hasEndPoint() const -> std::optional<Point>
{
    const PvGeInterval interval = getInterval();
    if (!interval.isBoundedAbove())
        return std::nullopt;
    return evalPoint(interval.upperBound());
}

template <class Space>
bool PvGeCurve<Space>::isClosed(const PvGeTolerance& tol) const
{
    const auto start = hasStartPoint();
    const auto end = hasEndPoint();
    return start && end && start->isEqualTo(*end, tol);
}

template <class Space>
bool PvGeCurve<Space>::isAtAnEnd(const Point& point, const PvGeTolerance& tol) const
{
    const auto isAt = [&](const std::optional<Point>& end) { return end && end->isEqualTo(point, tol); };
    return isAt(hasStartPoint()) || isAt(hasEndPoint());
}

template <class Space>
bool PvGeCurve<Space>::isOnParam(double param, const PvGeTolerance&) const
{
    return getInterval().contains(param);
}

template <class Space>
std::optional<double> PvGeCurve<Space>::paramIfOn(const Point& point, const PvGeTolerance& tol) const
{
    const double param = paramOf(point);
    if (isAtAnEnd(point, tol) || (isOnParam(param, tol) && evalPoint(param).isEqualTo(point, tol)))
        return param;
    return std::nullopt;
}

template <class Space>
bool PvGeCurve<Space>::isOn(const Point& point, const PvGeTolerance& tol) const
{
    return paramIfOn(point, tol).has_value();
}

template <class Space>
auto PvGeCurve<Space>::closestPointTo(const Point& point, const PvGeTolerance& tol) const -> Point
{
    const PvGeInterval interval = getInterval();
    PvArray<Point> samples;
    getSamplePoints(interval, tol.equalPoint, samples);
    if (samples.empty()) {
        pvgeReportError(interval.isBounded() ? PvResult::DegenerateGeometry : PvResult::NotImplementedYet);
        return {};
    }

    Point best = samples.front();
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const Point candidate = closestPointOfChord(samples[i - 1], samples[i], point, tol);
        if ((candidate - point).lengthSqrd() < (best - point).lengthSqrd())
            best = candidate;
    }
    return best;
}

template <class Space>
double PvGeCurve<Space>::distanceTo(const Point& point, const PvGeTolerance& tol) const
{
    return point.distanceTo(closestPointTo(point, tol));
}

template <class Space>
double PvGeCurve<Space>::length(double tol) const
{
    const PvGeInterval interval = getInterval();
    if (!interval.isBounded())
        reportMissing(u"length");
    return length(interval.lowerBound(), interval.upperBound(), tol);
}

template <class Space>
double PvGeCurve<Space>::length(double fromParam, double toParam, double) const
{
    PvArray<Point> samples;
    getSamplePoints(fromParam, toParam, 0, samples);
    double sum = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        sum += samples[i].distanceTo(samples[i - 1]);
    return sum;
}

template <class Space>
double PvGeCurve<Space>::paramAtLength(double datumParam, double length, bool forward, double tol) const
{
    const PvGeInterval interval = getInterval();
    const double limit = forward ? interval.upperBound() : interval.lowerBound();
    PvArray<Point> samples;
    PvArray<double> params;
    // Some kinds take an empty range for the whole curve, so it is never asked for.
    if (forward && datumParam < limit) {
        getSamplePoints(datumParam, limit, tol, samples, &params);
    } else if (!forward && datumParam > limit) {
        getSamplePoints(limit, datumParam, 0, samples, &params);
        std::reverse(samples.begin(), samples.end());
        std::reverse(params.begin(), params.end());
    }

    double walked = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double chord = samples[i].distanceTo(samples[i - 1]);
        if (chord > 0 && walked + chord > length)
            return params[i - 1] + (params[i] - params[i - 1]) * (length - walked) / chord;
        walked += chord;
    }
    if (!forward && length > walked + tol)
        pvgeReportError(PvResult::InvalidInput);
    return limit;
}

template <class Space>
bool PvGeCurve<Space>::checkFinite(double fromParam, double toParam)
{
    if (std::isfinite(toParam - fromParam))
        return true;
    pvgeReportError(PvResult::InvalidInput);
    return false;
}

template <class Space>
void PvGeCurve<Space>::appendBisections(const Sample& from, const Sample& to, double deviation, int maxHalvings,
                                        PvArray<Point>& points, PvArray<double>* params) const
{
    // Each halving of a chord; `strays` tells whether a point lies beyond the deviation from the chord's.
    const auto bisect = [&](const auto& self, const Sample& first, const Sample& last, int halvings,
                            const auto& strays) -> void {
        if (halvings == 0)
            return;
        // The first probe is halfway, where the chord is halved: its point serves again where its parameter is the
        // same.
        static_assert(kProbeFractions[0] == 0.5);
        std::optional<Sample> halfway;
        // Written so that a curve that evaluates to NaN counts as flat: halving would not mend it.
        const auto straysAt = [&](double fraction) {
            const double param = first.param + (last.param - first.param) * fraction;
            const Point onCurve = evalPoint(param);
            if (!halfway)
                halfway = Sample{param, onCurve};
            return strays(onCurve - pvLerp(first.point, last.point, fraction));
        };
        if (std::none_of(std::begin(kProbeFractions), std::end(kProbeFractions), straysAt))
            return;

        const double middleParam = (first.param + last.param) / 2;
        const bool isHalfway =
            std::bit_cast<std::uint64_t>(halfway->param) == std::bit_cast<std::uint64_t>(middleParam);
        const Sample middle = isHalfway ? *halfway : sampleAt(middleParam);
        self(self, first, middle, halvings - 1, strays);
        appendSample(middle, points, params);
        self(self, middle, last, halvings - 1, strays);
    };
    // In squares where the deviation's square keeps its digits, and by length where it does not, as that of a curve
    // 1e-150 across does not: none of its points would stray from its chord. The test is chosen once for every probe.
    if (pvSquareKeepsItsDigits(deviation)) {
        const double squared = deviation * deviation;
        bisect(bisect, from, to, maxHalvings, [squared](const auto& off) { return off.lengthSqrd() > squared; });
    } else {
        bisect(bisect, from, to, maxHalvings, [deviation](const auto& off) { return off.isLongerThan(deviation); });
    }
}

template <class Space>
void PvGeCurve<Space>::appendSamplePoints(double fromParam, double toParam, double deviation, PvArray<Point>& points,
                                          PvArray<double>* params) const
{
    if (!checkFinite(fromParam, toParam))
        return;
    const Sample start = sampleAt(fromParam);
    const Sample end = sampleAt(toParam);
    appendSample(start, points, params);
    appendBisections(start, end, deviation == 0 ? kFinestDeviation : deviation, kMaxHalvings, points, params);
    appendSample(end, points, params);
}

template <class Space>
void PvGeCurve<Space>::clearSamples(PvArray<Point>& points, PvArray<double>* params)
{
    points.clear();
    if (params)
        params->clear();
}

template <class Space>
void PvGeCurve<Space>::getSamplePoints(double fromParam, double toParam, double deviation, PvArray<Point>& points,
                                       PvArray<double>* params) const
{
    clearSamples(points, params);
    appendSamplePoints(fromParam, toParam, deviation, points, params);
}

template <class Space>
void PvGeCurve<Space>::getSamplePoints(const PvGeInterval& range, double deviation, PvArray<Point>& points,
                                       PvArray<double>* params) const
{
    clearSamples(points, params);
    if (range.isBounded())
        appendSamplePoints(range.lowerBound(), range.upperBound(), deviation, points, params);
}

template <class Space>
void PvGeCurve<Space>::getSamplePoints(int count, PvArray<Point>& points, PvArray<double>* params) const
{
    clearSamples(points, params);
    const PvGeInterval interval = getInterval();
    if (!interval.isBounded() || count <= 0)
        return;

    const auto append = [&](double param) { appendSample(evalPoint(param), param, points, params); };
    append(interval.lowerBound());
    for (int i = 1; i < count - 1; ++i)
        append(interval.lowerBound() + interval.length() * i / (count - 1));
    if (count > 1 && !isClosed())
        append(interval.upperBound());
}

template class PvGeCurve<PvGeSpace2d>;
template class PvGeCurve<PvGeSpace3d>;

std::optional<PvGeLine2d> PvGeCurve2d::isLinear(const PvGeTolerance& tol) const
{
    return PvGePolyline2d(*this, tol.equalPoint).isLinear(tol);
}

std::optional<double> PvGeCurve2d::area(double startParam, double endParam, const PvGeTolerance& tol) const
{
    return areaOfApproximation<PvGePolyline2d>(*this, startParam, endParam, tol);
}

std::optional<PvGePlane> PvGeCurve3d::isPlanar(const PvGeTolerance& tol) const
{
    return PvGePolyline3d(*this, tol.equalPoint).isPlanar(tol);
}

std::optional<PvGeLine3d> PvGeCurve3d::isLinear(const PvGeTolerance& tol) const
{
    return PvGePolyline3d(*this, tol.equalPoint).isLinear(tol);
}

std::optional<PvGePlane> PvGeCurve3d::isCoplanarWith(const PvGeCurve3d& other, const PvGeTolerance& tol) const
{
    const auto plane = isPlanar(tol);
    const auto otherPlane = plane ? other.isPlanar(tol) : std::nullopt;
    return otherPlane && plane->isCoplanarTo(*otherPlane, tol) ? plane : std::nullopt;
}

std::optional<double> PvGeCurve3d::area(double startParam, double endParam, const PvGeTolerance& tol) const
{
    return areaOfApproximation<PvGePolyline3d>(*this, startParam, endParam, tol);
}

PvGeBoundBlock3d PvGeCurve3d::orthoBoundBlock() const
{
    return PvGePolyline3d(*this, 0).orthoBoundBlock();
}
