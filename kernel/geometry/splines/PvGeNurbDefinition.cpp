#include "kernel/geometry/splines/PvGeNurbDefinition.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/splines/PvGeSplineBasis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

/// Inserts the value until the curve passes through a control point there.
void saturateKnot(PvGeNurbDefinition& curve, double value)
{
    const auto equal = std::equal_range(curve.knots.values().begin(), curve.knots.values().end(), value);
    for (auto multiplicity = equal.second - equal.first; multiplicity < curve.degree; ++multiplicity)
        curve.insertKnot(value);
}

/// A polynomial on an interval in Bernstein form: its value runs between its first and last coefficient, within
/// their hull.
using BernsteinCoefficients = std::array<double, kPvGeMaxSplineDegree + 1>;

/// The weights' sum over one knot span that is not empty, in Bernstein form. Coefficient j is the blossom of the sum
/// at the span's start taken degree - j times and its end taken j times, which de Boor's algorithm evaluates with one
/// argument a step.
BernsteinCoefficients spanWeightsInBernsteinForm(const PvGeNurbDefinition& curve, int span)
{
    const std::span<const double> knots = curve.knots.values();
    const int degree = curve.degree;
    const int first = span - degree;
    BernsteinCoefficients bernstein{};
    for (int j = 0; j <= degree; ++j) {
        BernsteinCoefficients sums{};
        std::copy_n(curve.weights.begin() + first, degree + 1, sums.begin());
        for (int step = 1; step <= degree; ++step) {
            const double at = step <= degree - j ? knots[span] : knots[span + 1];
            for (int i = degree; i >= step; --i) {
                const double from = knots[first + i];
                const double share = (at - from) / (knots[first + i + degree + 1 - step] - from);
                sums[i] = (1 - share) * sums[i - 1] + share * sums[i];
            }
        }
        bernstein[j] = sums[degree];
    }
    return bernstein;
}

/// A sum that comes closer to zero than this share of the largest weight is taken to reach it: the curve there lies
/// that many times farther out than its control points, and the sum's last digits decide its sign.
constexpr double kPoleWeightShare = 0x1p-40;
/// Halvings of a span whose coefficients leave its sign open. The coefficients approach the sum's values as the square
/// of the width, so that a sum clear of zero by the share above is settled long before.
constexpr int kMaxHalvings = 60;

/// Whether the polynomial of the `count` coefficients keeps farther than `margin` from zero over its interval, with
/// one sign. Where its coefficients leave that open and its ends do not, the interval is halved (de Casteljau) until
/// they settle it.
bool keepsClearOfZero(const BernsteinCoefficients& coefficients, int count, double margin, int halvings = 0)
{
    const auto [lowest, highest] = std::minmax_element(coefficients.begin(), coefficients.begin() + count);
    if (*lowest > margin || *highest < -margin)
        return true;
    const double first = coefficients[0];
    const double last = coefficients[count - 1];
    const bool endsClear = (first > margin && last > margin) || (first < -margin && last < -margin);
    if (!endsClear || halvings == kMaxHalvings)
        return false;

    BernsteinCoefficients left{};
    BernsteinCoefficients right = coefficients;
    for (int level = 0; level < count; ++level) {
        left[level] = right[0];
        for (int i = 0; i < count - 1 - level; ++i)
            right[i] = (right[i] + right[i + 1]) / 2;
    }
    // Each place of `right` keeps the last value of the level that stopped short of it: the right half's coefficients.
    return keepsClearOfZero(left, count, margin, halvings + 1) && keepsClearOfZero(right, count, margin, halvings + 1);
}

} // namespace

bool pvgeIsSplineBasis(const PvGeKnotVector& knots, int degree, int count)
{
    return degree >= 1 && degree <= kPvGeMaxSplineDegree && count > degree && knots.length() - degree - 1 == count &&
           knots.isOrdered();
}

bool pvgeAreControlPoints(std::span<const PvGePoint3d> points, std::span<const double> weights)
{
    return (weights.empty() || weights.size() == points.size()) &&
           std::all_of(points.begin(), points.end(), [](const PvGePoint3d& point) { return point.isFinite(); }) &&
           std::all_of(weights.begin(), weights.end(), [](double weight) { return std::isfinite(weight); });
}

bool PvGeNurbDefinition::isValid() const
{
    return pvgeIsSplineBasis(knots, degree, numControlPoints()) && pvgeAreControlPoints(controlPoints, weights);
}

bool PvGeNurbDefinition::isClamped() const
{
    return pvEqual(knots.first(), startParam()) && pvEqual(knots.last(), endParam());
}

bool PvGeNurbDefinition::hasPole() const
{
    const auto sharesSign = [](auto first, auto last) {
        const auto [lightest, heaviest] = std::minmax_element(first, last);
        return *lightest > 0 || *heaviest < 0;
    };
    if (!isRational() || sharesSign(weights.begin(), weights.end()))
        return false;
    const auto heaviest =
        std::max_element(weights.begin(), weights.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
    const double margin = kPoleWeightShare * std::abs(*heaviest);
    for (int span = degree; span < numControlPoints(); ++span) {
        const auto spanWeights = weights.begin() + (span - degree);
        if (knots[span] < knots[span + 1] && !sharesSign(spanWeights, spanWeights + degree + 1) &&
            !keepsClearOfZero(spanWeightsInBernsteinForm(*this, span), degree + 1, margin))
            return true;
    }
    return false;
}

PvGeWeightedPoint PvGeNurbDefinition::weightedPoint(int index) const
{
    const double weight = isRational() ? weights[index] : 1;
    return {controlPoints[index].asVector() * weight, weight};
}

void PvGeNurbDefinition::appendWeightedPoint(const PvGeWeightedPoint& point, bool rational)
{
    controlPoints.push_back(point.cartesian());
    if (rational)
        weights.push_back(point.weight);
}

/// With A the weighted curve and w the weight, C = A / w, and Leibniz's rule on A = w C gives C's derivatives in turn.
/// The sums run over the span's control points as seen from the first of them, which moves the curve and none of its
/// derivatives: a curve far from the origin keeps the digits of its own size, not those of its distance.
PvGePoint3d PvGeNurbDefinition::evaluate(double param, std::span<PvGeVector3d> derivatives) const
{
    if (derivatives.empty())
        return pointAt(param);
    const int count = static_cast<int>(derivatives.size());
    const PvGeSplineBasis basis(knots.values(), degree, param, count);
    const PvGePoint3d& origin = controlPoints[basis.firstIndex()];
    const auto weightedDerivative = [&](int order) {
        PvGeWeightedPoint sum;
        for (int i = 0; i <= degree; ++i) {
            const int index = basis.firstIndex() + i;
            const double weight = isRational() ? weights[index] : 1;
            sum.add({(controlPoints[index] - origin) * weight, weight}, basis(i, order));
        }
        return sum;
    };

    const PvGeWeightedPoint value = weightedDerivative(0);
    const PvGeVector3d fromOrigin = value.cartesian().asVector();
    std::array<double, kPvGeMaxSplineDegree + 1> weightDerivatives;
    for (int order = 1; order <= count; ++order) {
        PvGeWeightedPoint derivative = weightedDerivative(order);
        if (isRational() && value.weight != 0) {
            if (order <= degree)
                weightDerivatives[order] = derivative.weight;
            double binomial = 1;
            for (int i = 1; i <= std::min(order, degree); ++i) {
                binomial = binomial * (order - i + 1) / i;
                const PvGeVector3d& lower = i == order ? fromOrigin : derivatives[order - i - 1];
                derivative.scaled -= lower * (binomial * weightDerivatives[i]);
            }
            derivative.scaled /= value.weight;
        }
        derivatives[order - 1] = derivative.scaled;
    }
    return origin + fromOrigin;
}

/// The sum of the weighted control points by the values of their functions, from the first of them, as evaluate takes
/// it for derivatives.
PvGePoint3d PvGeNurbDefinition::pointAt(double param) const
{
    std::array<double, kPvGeMaxSplineDegree + 1> values;
    const int span = pvgeSplineValues(knots.values(), degree, param, values);
    if (span < degree || span >= numControlPoints() || (isRational() && span >= std::ssize(weights)))
        pvThrowError(PvResult::InvalidIndex);
    const std::span<const PvGePoint3d> points = std::span(controlPoints).subspan(span - degree, degree + 1);
    const PvGePoint3d& origin = points[0];
    PvGeWeightedPoint sum;
    if (isRational()) {
        const std::span<const double> pointWeights = std::span(weights).subspan(span - degree, degree + 1);
        for (int i = 0; i <= degree; ++i)
            sum.add({(points[i] - origin) * pointWeights[i], pointWeights[i]}, values[i]);
    } else {
        for (int i = 0; i <= degree; ++i)
            sum.add({points[i] - origin, 1}, values[i]);
    }
    return origin + sum.cartesian().asVector();
}

PvGeVector3d PvGeNurbDefinition::firstDerivativeAt(double param) const
{
    PvGeVector3d derivative;
    evaluate(param, {&derivative, 1});
    return derivative;
}

/// Boehm's algorithm: the `degree` points that the span's knots govern slide along the control polygon.
void PvGeNurbDefinition::insertKnot(double value)
{
    const int span = findKnotSpan(value, knots.values(), degree);
    controlPoints.insert(controlPoints.begin() + span, PvGePoint3d(controlPoints[span]));
    if (isRational())
        weights.insert(weights.begin() + span, double{weights[span]});

    for (int i = span; i > span - degree; --i) {
        const double width = knots[i + degree] - knots[i];
        const double share = width > 0 ? (value - knots[i]) / width : 0;
        PvGeWeightedPoint blend;
        blend.add(weightedPoint(i - 1), 1 - share);
        blend.add(weightedPoint(i), share);
        controlPoints[i] = blend.cartesian();
        if (isRational())
            weights[i] = blend.weight;
    }
    knots.insert(value);
}

PvGeNurbDefinition PvGeNurbDefinition::part(double from, double to) const
{
    PvGeNurbDefinition whole = *this;
    saturateKnot(whole, from);
    saturateKnot(whole, to);

    const std::span<const double> all = whole.knots.values();
    const int firstInner = static_cast<int>(std::upper_bound(all.begin(), all.end(), from) - all.begin());
    const int endInner = static_cast<int>(std::lower_bound(all.begin(), all.end(), to) - all.begin());

    PvGeNurbDefinition piece{.degree = degree};
    piece.knots.append(from, degree + 1);
    for (int i = firstInner; i < endInner; ++i)
        piece.knots.append(all[i]);
    piece.knots.append(to, degree + 1);
    for (int i = firstInner - degree - 1; i < endInner; ++i) {
        piece.controlPoints.push_back(whole.controlPoints[i]);
        if (isRational())
            piece.weights.push_back(whole.weights[i]);
    }
    return piece;
}

void PvGeNurbDefinition::reverse()
{
    knots.reverse();
    std::reverse(controlPoints.begin(), controlPoints.end());
    std::reverse(weights.begin(), weights.end());
}

void PvGeNurbDefinition::transformBy(const PvGeMatrix3d& matrix)
{
    const PvGeVector3d perspective(matrix(3, 0), matrix(3, 1), matrix(3, 2));
    // A perspective divides each point by a depth of its own, so a polynomial curve seen through one is rational.
    if (!isRational() && matrix.isPerspective(PvGeGlobals::zeroTolerance))
        weights = PvArray<double>(controlPoints.size(), 1.0);
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] *= perspective.dotProduct(controlPoints[i].asVector()) + matrix(3, 3);
    for (PvGePoint3d& point : controlPoints)
        point = matrix * point;
}
