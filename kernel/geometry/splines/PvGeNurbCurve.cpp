#include "kernel/geometry/splines/PvGeNurbCurve.h"

#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGePointOnCurve.h"
#include "kernel/geometry/splines/PvGeKnotForms.h"
#include "kernel/geometry/splines/PvGeSplineBasis.h"
#include "kernel/geometry/splines/PvGeSplineLibrary.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int kCubic = 3;

template <class Point>
PvArray<PvGePoint3d> toSpace(std::span<const Point> points)
{
    return PvArray<PvGePoint3d>(points.begin(), points.end());
}

PvGeVector3d controlBoxSides(const PvGeNurbDefinition& curve)
{
    PvGeExtents3d box;
    box.addPoints(curve.controlPoints);
    return box.diagonal();
}

/// How far along the end tangents the inner points of a closing piece lie, in multiples of them.
double closingReach(const PvGeLine3d& beforeStart, const PvGeLine3d& afterEnd)
{
    constexpr double kShareOfWayToCrossing = 0.64;
    constexpr double kReachWithoutCrossing = 4;
    const auto [onStart, onEnd] = beforeStart.getClosestPointTo(afterEnd);
    const double fromStart = onStart.parameter();
    const double fromEnd = onEnd.parameter();
    if (fromStart == 0 && fromEnd == 0)
        return 0;
    const double way = fromStart < 0 ? fromEnd : std::min(fromStart, fromEnd < 0 ? 1 : fromEnd);
    return way > 0 ? kShareOfWayToCrossing * way : kReachWithoutCrossing;
}

/// Where a control point goes that comes with a new knot. In an end span it depends on where the knot falls.
int placeOfNewControlPoint(const PvGeNurbDefinition& curve, double knot)
{
    const int span = findKnotSpan(knot, curve.knots.values(), curve.degree);
    const double third = (curve.knots[span + 1] - curve.knots[span]) / 3;
    if (span == curve.degree && third < knot - curve.startParam())
        return 2;
    const bool nearEnd = span == curve.numControlPoints() - 1 && third > curve.endParam() - knot;
    return span - curve.degree + (nearEnd ? 2 : 1);
}

} // namespace

template <class Space>
void PvGeNurbCurve<Space>::set(int degree, const PvGeKnotVector& knots, std::span<const Point> controlPoints,
                               std::span<const double> weights, bool periodic)
{
    set({degree, knots, toSpace(controlPoints), PvArray<double>(weights)}, periodic);
}

template <class Space>
void PvGeNurbCurve<Space>::set(PvGeNurbDefinition definition, bool periodic)
{
    std::optional<PvGeNurbDefinition> clamped = PvGeNurbDefinition();
    if (!definition.isEmpty())
        clamped = pvgeClampedDefinition(std::move(definition), periodic);
    if (!clamped)
        return pvgeReportError(PvResult::GeneralModelingFailure);

    m_awaitsInterpolation = false;
    dropFitData();
    setDefinition(std::move(*clamped), periodic);
}

template <class Space>
void PvGeNurbCurve<Space>::setDefinition(PvGeNurbDefinition definition, bool periodic)
{
    m_definition = std::move(definition);
    m_awaitsInterpolation = false;
    m_isInterpolation = false;
    m_interval.setUnbounded();
    if (periodic)
        makeClosed();
    m_periodic = periodic && !isEmpty();
}

template <class Space>
void PvGeNurbCurve<Space>::setDefinitionAndFitData(PvGeNurbDefinition definition, PvGeFitData fitData, bool periodic)
{
    set(std::move(definition), periodic);
    m_fit = std::move(fitData);
    m_awaitsInterpolation = m_definition.isEmpty();
}

template <class Space>
const PvGeNurbDefinition& PvGeNurbCurve<Space>::getDefinitionData() const
{
    if (m_awaitsInterpolation && !settleInterpolation())
        pvgeReportError(PvResult::DegenerateGeometry);
    return m_definition;
}

template <class Space>
bool PvGeNurbCurve<Space>::interpolateAhead() const
{
    return !m_awaitsInterpolation || settleInterpolation();
}

template <class Space>
bool PvGeNurbCurve<Space>::settleInterpolation() const
{
    m_awaitsInterpolation = false;
    m_definition = m_fit.interpolate();
    m_isInterpolation = true;
    if (m_definition.isEmpty() || m_definition.isValid())
        return true;
    m_definition = {};
    return false;
}

template <class Space>
PvGeFitData& PvGeNurbCurve<Space>::editFitData()
{
    setDefinition({}, false);
    m_awaitsInterpolation = true;
    return m_fit;
}

template <class Space>
PvGeNurbDefinition& PvGeNurbCurve<Space>::editDefinition()
{
    dropFitData();
    return m_definition;
}

template <class Space>
void PvGeNurbCurve<Space>::replaceDefinition(std::optional<PvGeNurbDefinition> definition)
{
    if (!definition || !definition->isValid())
        return pvgeReportError(PvResult::InvalidInput);
    m_definition = std::move(*definition);
    m_isInterpolation = false;
}

template <class Space>
auto PvGeNurbCurve<Space>::getFitPointAt(int index) const -> std::optional<Point>
{
    return isFitIndex(index) ? std::optional(fromSpace(m_fit.points[index])) : std::nullopt;
}

template <class Space>
void PvGeNurbCurve<Space>::setFitData(PvGeFitData fitData)
{
    if (fitData.parameterization == FitKnotParameterization::kFitCustom &&
        fitData.customKnots.values().size() != fitData.points.size() + 2 * kCubic)
        return pvgeReportError(PvResult::InvalidInput);
    editFitData() = std::move(fitData);
}

template <class Space>
void PvGeNurbCurve<Space>::setFitData(std::span<const Point> points, const Vector& startTangent,
                                      const Vector& endTangent, const PvGeTolerance& tol)
{
    editFitData().points = toSpace(points);
    m_fit.tolerance = tol;
    setFitTangents(startTangent, endTangent);
}

template <class Space>
bool PvGeNurbCurve<Space>::setFitPointAt(int index, const Point& point)
{
    if (isFitIndex(index))
        editFitData().points[index] = PvGePoint3d(point);
    return isFitIndex(index);
}

template <class Space>
bool PvGeNurbCurve<Space>::addFitPointAt(int index, const Point& point)
{
    if (index < 0 || index > numFitPoints())
        return false;
    const std::optional<Point> neighbour = getFitPointAt(std::min(index, numFitPoints() - 1));
    if (!neighbour || !neighbour->isEqualTo(point, m_fit.tolerance))
        editFitData().points.insertAt(index, PvGePoint3d(point));
    return true;
}

template <class Space>
bool PvGeNurbCurve<Space>::deleteFitPointAt(int index)
{
    if (!isFitIndex(index))
        return false;
    editFitData().points.removeAt(index);
    return true;
}

template <class Space>
bool PvGeNurbCurve<Space>::setFitTolerance(const PvGeTolerance& tol)
{
    if (hasFitData())
        editFitData().tolerance = tol;
    return hasFitData();
}

template <class Space>
bool PvGeNurbCurve<Space>::setFitTangents(const std::optional<Vector>& start, const std::optional<Vector>& end)
{
    if (!hasFitData())
        return false;
    editFitData().startTangent = std::optional<PvGeVector3d>(start);
    m_fit.endTangent = std::optional<PvGeVector3d>(end);
    return true;
}

template <class Space>
bool PvGeNurbCurve<Space>::setFitKnotParameterization(FitKnotParameterization parameterization)
{
    if (!hasFitData())
        return false;
    if (parameterization == FitKnotParameterization::kFitCustom)
        m_fit.customKnots = knots();
    editFitData().parameterization = parameterization;
    return true;
}

template <class Space>
bool PvGeNurbCurve<Space>::dropFitData()
{
    if (!hasFitData())
        return false;
    getDefinitionData();
    m_fit.points.clear();
    m_fit.startTangent = m_fit.endTangent = std::nullopt;
    return true;
}

template <class Space>
bool PvGeNurbCurve<Space>::buildFitData(FitKnotParameterization parameterization)
{
    if (isEmpty())
        return false;
    if (degree() > kCubic) {
        this->reportNotImplemented(u"PvGeNurbCurve3d::buildFitData");
        return false;
    }
    elevateDegree(kCubic - degree());
    const PvGeNurbDefinition& curve = editDefinition();
    for (int i = kCubic; i <= curve.numControlPoints(); ++i)
        m_fit.points.push_back(curve.evaluate(curve.knots[i]));

    const auto tangentAt = [&curve](double param) {
        const PvGeVector3d tangent = curve.firstDerivativeAt(param);
        return tangent.isZeroLength() ? std::nullopt : std::optional(tangent);
    };
    m_fit.startTangent = tangentAt(curve.startParam());
    m_fit.endTangent = tangentAt(curve.endParam());
    m_fit.parameterization = parameterization;
    m_fit.customKnots = curve.knots;
    return true;
}

template <class Space>
void PvGeNurbCurve<Space>::insertKnot(double value)
{
    if (isEmpty())
        return;
    if (!(m_definition.startParam() < value && value < m_definition.endParam()))
        return pvgeReportError(PvResult::InvalidInput);
    m_definition.insertKnot(value);
    m_isInterpolation = false;
}

template <class Space>
void PvGeNurbCurve<Space>::addKnot(double value)
{
    if (!knots().contains(value))
        insertKnot(value);
}

template <class Space>
void PvGeNurbCurve<Space>::elevateDegree(int plusDegree)
{
    if (isEmpty() || plusDegree == 0)
        return;
    if (plusDegree < 0 || plusDegree > kPvGeMaxSplineDegree - degree())
        return pvgeReportError(PvResult::InvalidInput);
    replaceDefinition(PvGeSplineLibrary::withDegree(m_definition, degree() + plusDegree));
}

template <class Space>
void PvGeNurbCurve<Space>::setKnotAt(int index, double value)
{
    editDefinition().knots[index] = value;
}

template <class Space>
void PvGeNurbCurve<Space>::setControlPointAt(int index, const Point& point)
{
    editDefinition().controlPoints[index] = PvGePoint3d(point);
}

template <class Space>
void PvGeNurbCurve<Space>::setWeightAt(int index, double weight)
{
    if (index < 0 || index >= numControlPoints())
        pvThrowError(PvResult::InvalidIndex);
    if (!isRational())
        makeRational();
    editDefinition().weights[index] = weight;
}

template <class Space>
void PvGeNurbCurve<Space>::makeRational(double weight)
{
    editDefinition().weights.assign(numControlPoints(), weight);
}

template <class Space>
bool PvGeNurbCurve<Space>::addControlPointAt(double newKnot, const Point& point, double weight)
{
    if (isEmpty() || !(knots().first() < newKnot && newKnot < knots().last()))
        return false;
    PvGeNurbDefinition curve = m_definition;
    const int place = placeOfNewControlPoint(curve, newKnot);
    curve.controlPoints.insertAt(place, PvGePoint3d(point));
    if (curve.isRational())
        curve.weights.insertAt(place, weight);
    curve.knots.insert(newKnot);
    set(std::move(curve), m_periodic);
    return true;
}

template <class Space>
bool PvGeNurbCurve<Space>::deleteControlPointAt(int index)
{
    if (index < 0 || index >= numControlPoints() || numControlPoints() == order())
        return false;
    PvGeNurbDefinition curve = m_definition;
    curve.knots.removeAt(index < 2 ? order() : std::min(index + order(), numControlPoints() - 1));
    curve.controlPoints.removeAt(index);
    if (curve.isRational())
        curve.weights.removeAt(index);
    set(std::move(curve), m_periodic);
    return true;
}

template <class Space>
void PvGeNurbCurve<Space>::joinWith(const PvGeNurbCurve& other)
{
    dropFitData();
    if (isEmpty() || other.isEmpty() || isClosed() || other.isClosed() || endPoint() != other.startPoint())
        return pvgeReportError(PvResult::InvalidInput);
    replaceDefinition(PvGeSplineLibrary::joined(m_definition, other.m_definition));
    m_interval.setUnbounded();
}

template <class Space>
void PvGeNurbCurve<Space>::hardTrimByParams(double newStart, double newEnd)
{
    dropFitData();
    if (isEmpty())
        return;
    const PvGeInterval range = knotRange();
    if (!range.contains(newStart) || !range.contains(newEnd))
        return pvgeReportError(PvResult::InvalidInput);
    if (pvEqual(newStart, newEnd))
        return setDefinition({}, false);

    const bool wasPeriodic = m_periodic;
    const auto [from, to] = std::minmax(newStart, newEnd);
    setDefinition(m_definition.part(range.clamp(from), range.clamp(to)), false);
    m_periodic = wasPeriodic && isClosed();
    if (newStart > newEnd)
        m_definition.reverse();
}

template <class Space>
void PvGeNurbCurve<Space>::makeClosed()
{
    if (isEmpty() || isClosed())
        return;
    if (numFitPoints() > 1)
        closeFitData();
    else
        closeDefinition();
    m_periodic = true;
}

template <class Space>
void PvGeNurbCurve<Space>::closeFitData()
{
    PvGeFitData& fit = editFitData();
    if (!fit.startTangent) {
        fit.startTangent = fit.points[1] - fit.points.back();
        fit.startTangent->tryNormalize();
    }
    fit.endTangent = fit.startTangent;
    fit.points.push_back(PvGePoint3d(fit.points.front()));
    if (fit.parameterization == FitKnotParameterization::kFitCustom)
        fit.parameterization = FitKnotParameterization::kFitChord;
    dropFitData();
}

template <class Space>
void PvGeNurbCurve<Space>::closeDefinition()
{
    elevateDegree(std::max(kCubic - degree(), 0));
    PvGeNurbDefinition& curve = editDefinition();
    const PvGeLine3d beforeStart(curve.controlPoints.front(), -curve.firstDerivativeAt(curve.startParam()));
    const PvGeLine3d afterEnd(curve.controlPoints.back(), curve.firstDerivativeAt(curve.endParam()));
    const bool hasTangents = !beforeStart.vector().isZeroLength() && !afterEnd.vector().isZeroLength();
    const double reach = hasTangents ? closingReach(beforeStart, afterEnd) : 0;
    const double newEnd = curve.knots.last() + beforeStart.pointOnLine().distanceTo(afterEnd.pointOnLine());

    curve.controlPoints.insert(curve.controlPoints.end(),
                               {afterEnd.evalPoint(reach), beforeStart.evalPoint(reach), beforeStart.pointOnLine()});
    if (curve.isRational()) {
        curve.weights.front() = curve.weights.back();
        curve.weights.resize(curve.controlPoints.size(), double{curve.weights.back()});
    }
    while (curve.knots.length() > curve.numControlPoints())
        curve.knots.removeAt(curve.knots.length() - 1);
    curve.knots.append(newEnd, curve.degree + 1);
    m_interval.setUnbounded();
}

template <class Space>
void PvGeNurbCurve<Space>::convertToPeriodic()
{
    if (numFitPoints() > 1) {
        PvGeFitData fit = m_fit;
        if (fit.points.front() != fit.points.back())
            fit.points.push_back(PvGePoint3d(fit.points.front()));
        fit.startTangent = fit.endTangent = std::nullopt;
        fit.tolerance = PvGeGlobals::zeroTolerance;
        PvGeNurbDefinition ring = fit.interpolatePeriodic();
        setDefinitionAndFitData(std::move(ring), std::move(fit), true);
    } else if (!isEmpty() && !isClosed()) {
        PvGeNurbDefinition ring = m_definition;
        ring.knots = {};
        for (int i = 0; i <= ring.numControlPoints(); ++i)
            ring.knots.append(i);
        set(std::move(ring), true);
    }
}

template <class Space>
auto PvGeNurbCurve<Space>::isDegenerate(const PvGeTolerance& tol) const -> std::optional<Point>
{
    if (isEmpty())
        return Point();
    return controlBoxSides(m_definition).length() <= tol.equalPoint ? std::optional(controlPointAt(0)) : std::nullopt;
}

template <class Space>
PvGeInterval PvGeNurbCurve<Space>::knotRange() const
{
    return isEmpty() ? PvGeInterval(0, 0) : PvGeInterval(m_definition.startParam(), m_definition.endParam());
}

template <class Space>
PvGeInterval PvGeNurbCurve<Space>::getInterval() const
{
    return m_interval.isBounded() ? m_interval : knotRange();
}

template <class Space>
bool PvGeNurbCurve<Space>::setInterval(const PvGeInterval& interval)
{
    const bool inside = knotRange().contains(interval.lowerBound()) && knotRange().contains(interval.upperBound());
    if (!interval.isBounded() || !(inside || isClosedWithin(m_fit.tolerance)))
        return false;
    m_interval = interval;
    return true;
}

template <class Space>
void PvGeNurbCurve<Space>::reverseParam()
{
    if (isEmpty())
        return;
    const double sum = knots().first() + knots().last();
    if (m_interval.isBounded())
        m_interval.set(sum - m_interval.upperBound(), sum - m_interval.lowerBound());
    m_definition.reverse();
    m_fit.reverse();
    m_isInterpolation = false;
}

template <class Space>
bool PvGeNurbCurve<Space>::isClosedWithin(const PvGeTolerance& tol) const
{
    return !isEmpty() &&
           (m_periodic || m_definition.controlPoints.front().isEqualTo(m_definition.controlPoints.back(), tol));
}

template <class Space>
double PvGeNurbCurve<Space>::normalizeParam(double param) const
{
    const PvGeInterval range = knotRange();
    if (range.upperBound() < range.lowerBound()) {
        pvgeReportError(PvResult::NotApplicable);
        return 0;
    }
    if (range.clamp(param) != param && range.length() > 0 && isClosedWithin(m_fit.tolerance))
        param += std::ceil((range.lowerBound() - param) / range.length()) * range.length();
    return range.clamp(param);
}

template <class Space>
auto PvGeNurbCurve<Space>::evalPoint(double param) const -> Point
{
    return isEmpty() ? Point() : fromSpace(m_definition.evaluate(normalizeParam(param)));
}

template <class Space>
auto PvGeNurbCurve<Space>::evalPoint(double param, std::span<Vector> derivatives) const -> Point
{
    PvArray<PvGeVector3d> inSpace(derivatives.size());
    const PvGePoint3d point = isEmpty() ? PvGePoint3d() : m_definition.evaluate(normalizeParam(param), inSpace);
    std::transform(inSpace.begin(), inSpace.end(), derivatives.begin(), fromSpace<PvGeVector3d>);
    return fromSpace(point);
}

template <class Space>
bool PvGeNurbCurve<Space>::isClosed(const PvGeTolerance& tol) const
{
    if (isEmpty())
        return false;
    if (!m_interval.isBounded() && hasFitData() && m_fit.points.front().isEqualTo(m_fit.points.back(), tol))
        return true;
    return startPoint().isEqualTo(endPoint(), tol);
}

template <class Space>
std::optional<double> PvGeNurbCurve<Space>::isPeriodic() const
{
    return m_periodic ? std::optional(getInterval().length()) : std::nullopt;
}

template <class Space>
double PvGeNurbCurve<Space>::paramOf(const Point& point, const PvGeTolerance& tol) const
{
    if (isEmpty())
        return 0;
    const auto local = PvGeSplineLibrary::localClosestPoint(m_definition, PvGePoint3d(point), tol.equalPoint);
    if (local && local->distance <= tol.equalPoint)
        return local->param;
    const PvArray<double> closest = PvGeSplineLibrary::closestPoints(m_definition, PvGePoint3d(point), tol.equalPoint);
    return !closest.empty() ? closest.front() : local ? local->param : startParam();
}

template <class Space>
bool PvGeNurbCurve<Space>::isOnParam(double param, const PvGeTolerance& tol) const
{
    return startParam() + tol.equalPoint < param && param < endParam() - tol.equalPoint;
}

template <class Space>
double PvGeNurbCurve<Space>::length(double fromParam, double toParam, double tol) const
{
    constexpr double kFinestTolerance = 1e-6;
    const std::unique_ptr<PvGeNurbCurve> piece = pvgeCopy(*this);
    piece->hardTrimByParams(fromParam, toParam);
    return piece->isEmpty() ? 0 : PvGeSplineLibrary::length(piece->m_definition, std::max(tol, kFinestTolerance));
}

template <class Space>
double PvGeNurbCurve<Space>::samplingDeviation(double asked) const
{
    constexpr double kDefaultBySize = 1e-3;
    constexpr double kFinestBySize = 1e-8;
    if (asked < 0)
        return -asked;
    // As with arcs, a deviation that is not a number asks for none in particular.
    if (std::isnan(asked))
        asked = 0;
    PvGeExtents3d box;
    box.addPoints(m_definition.controlPoints);
    const PvGeVector3d sides = box.diagonal();
    const double size = std::max({sides.x, sides.y, sides.z});
    return std::max({finestDeviationIn(box), size * (asked == 0 ? kDefaultBySize : kFinestBySize), asked});
}

template <class Space>
double PvGeNurbCurve<Space>::finestSamplingDeviation() const
{
    PvGeExtents3d box;
    box.addPoints(m_definition.controlPoints);
    return finestDeviationIn(box);
}

/// The finest deviation is of the curve's own size, where it is smaller than a unit: a spline a billionth across drew
/// as its control polygon. It is never finer than the rounding of the curve's digits.
template <class Space>
double PvGeNurbCurve<Space>::finestDeviationIn(const PvGeExtents3d& box)
{
    constexpr double kFinest = 5e-10;
    const PvGeVector3d sides = box.diagonal();
    const double size = std::max({sides.x, sides.y, sides.z});
    const double magnitude = std::max(box.minPoint().asVector().length(), box.maxPoint().asVector().length());
    return std::max(std::min(kFinest, kFinest * size), pvRoundingTolerance(magnitude));
}

/// Each knot span is halved by itself: a few probes of a long curve would miss a local bump and round off corners.
/// The more spans there are, the less deep each may go, which bounds the whole. A closed curve is gone round once at
/// most, since more would only repeat its points, and a huge range would otherwise be halved to the limit of depth.
/// Far from zero, the wrap of a backward range can round past its start: that too goes once round.
template <class Space>
void PvGeNurbCurve<Space>::appendSamplePoints(double fromParam, double toParam, double deviation,
                                              PvArray<Point>& points, PvArray<double>* params) const
{
    const double period = knotRange().length();
    if (!this->checkFinite(fromParam, toParam) || !(period > 0))
        return;
    // Knots closer than this are one; a knot vector of a small range, as a small curve's lengths make, keeps its own.
    const double knotGap = std::min(kPvEpsilon, kPvEpsilon * period);
    deviation = samplingDeviation(deviation);
    const bool closed = isClosedWithin(PvGeTolerance(deviation));
    if (closed && fromParam > toParam)
        toParam += std::ceil((fromParam - toParam) / period) * period;
    if (closed && (toParam < fromParam || toParam - fromParam > period))
        toParam = fromParam + period;

    constexpr int kHalvingsOfOneSpan = 21;
    const int halvings = std::max(kHalvingsOfOneSpan - int(std::bit_width(unsigned(numControlPoints() - order()))), 1);
    auto reached = this->sampleAt(fromParam);
    const auto advanceTo = [&](double param) {
        const auto next = this->sampleAt(param);
        this->appendBisections(reached, next, deviation, halvings, points, params);
        this->appendSample(next, points, params);
        reached = next;
    };
    this->appendSample(reached, points, params);
    const double firstLap = closed ? std::floor((fromParam - m_definition.startParam()) / period) * period : 0;
    // The knots are in order: a piece of a long curve looks up its first knot and stops after its last, at a cost
    // that its own knots set and not the whole curve's.
    const std::span<const double> values = knots().values();
    for (int lap = 0; lap < (closed ? 2 : 1); ++lap) {
        const auto paramOfKnot = [&](double knot) { return knot + firstLap + lap * period; };
        const auto passed = [&](double knot) { return !pvIsPositive(paramOfKnot(knot) - reached.param, knotGap); };
        for (auto knot = std::ranges::partition_point(values, passed); knot != values.end(); ++knot) {
            const double param = paramOfKnot(*knot);
            if (!pvIsPositive(toParam - param, knotGap))
                break;
            if (pvIsPositive(param - reached.param, knotGap))
                advanceTo(param);
        }
    }
    advanceTo(toParam);
}

template <class Space>
void PvGeNurbCurve<Space>::transformInSpace(const PvGeMatrix3d& matrix)
{
    getDefinitionData();
    if (matrix.isUniScaledOrtho() && !matrix.isPerspective())
        m_fit.transformBy(matrix);
    else
        dropFitData();
    m_definition.transformBy(matrix);
    // The knots stay as they were, where the interpolation would scale them with the points.
    m_isInterpolation = false;
}

template <class Space>
auto PvGeNurbCurve<Space>::chordIfLinear(const PvGeTolerance& tol) const -> std::optional<std::pair<Point, Point>>
{
    if (isEmpty() || isClosed())
        return std::nullopt;
    const PvGeLine3d chord{PvGePoint3d(startPoint()), PvGePoint3d(endPoint())};
    for (const PvGePoint3d& point : m_definition.controlPoints)
        if (!chord.isOn(point, tol))
            return std::nullopt;
    return std::pair(startPoint(), endPoint());
}

template <class Space>
std::pair<PvGeNurbDefinition, PvGeNurbDefinition> PvGeNurbCurve<Space>::splitDefinition(double param) const
{
    if (isEmpty())
        return {};
    const double start = m_definition.startParam();
    const double end = m_definition.endParam();
    if (pvEqual(param, start, PvGeKnotVector::kDefaultTolerance))
        return {{}, m_definition};
    if (pvEqual(param, end, PvGeKnotVector::kDefaultTolerance))
        return {m_definition, {}};
    if (start < param && param < end)
        return {m_definition.part(start, param), m_definition.part(param, end)};
    pvgeReportError(PvResult::InvalidInput);
    return {};
}

template class PvGeNurbCurve<PvGeSpace2d>;
template class PvGeNurbCurve<PvGeSpace3d>;
