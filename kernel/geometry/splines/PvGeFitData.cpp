#include "kernel/geometry/splines/PvGeFitData.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/splines/PvGeSplineBasis.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCubic = 3;

/// The points to interpolate, at parameters that rise strictly.
struct Nodes {
    PvArray<PvGePoint3d> points;
    PvArray<double> params;
    /// The power of two that the params are the fit data's multiplied by: chords of 1e-150 or less, whose second
    /// derivatives overflow, are solved for scaled up. Tangents stay in the fit data's parameter.
    double scale = 1;

    int count() const { return static_cast<int>(points.size()); }
};

/// One equation of a tridiagonal system.
template <class Value>
struct BandRow {
    double below, diagonal, above;
    Value right;
};

/// The Thomas algorithm. Interpolation matrices need no pivoting.
template <class Value>
PvArray<Value> solveTridiagonal(PvArray<BandRow<Value>> rows)
{
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const double factor = rows[r].below / rows[r - 1].diagonal;
        rows[r].diagonal -= factor * rows[r - 1].above;
        rows[r].right -= rows[r - 1].right * factor;
    }
    PvArray<Value> solution(rows.size());
    Value next{};
    for (std::size_t r = rows.size(); r-- > 0;)
        solution[r] = next = (rows[r].right - next * rows[r].above) / rows[r].diagonal;
    return solution;
}

/// Solves a system whose first and last rows wrap around. The last unknown is set aside, the others are solved for in
/// terms of it, and the last row then gives it.
PvArray<PvGeVector3d> solveCyclic(PvArray<BandRow<PvGeVector3d>> rows)
{
    const BandRow<PvGeVector3d> closing = rows.back();
    rows.pop_back();
    PvArray<BandRow<double>> coupling;
    for (const BandRow<PvGeVector3d>& row : rows)
        coupling.push_back({row.below, row.diagonal, row.above, 0});
    coupling.front().right += rows.front().below;
    coupling.back().right += rows.back().above;

    PvArray<PvGeVector3d> solution = solveTridiagonal(std::move(rows));
    const PvArray<double> share = solveTridiagonal(std::move(coupling));
    const PvGeVector3d last = (closing.right - solution.back() * closing.below - solution.front() * closing.above) /
                              (closing.diagonal - share.back() * closing.below - share.front() * closing.above);
    for (std::size_t i = 0; i < solution.size(); ++i)
        solution[i] -= last * share[i];
    solution.push_back(last);
    return solution;
}

/// The parameter of a point after the first; nothing when the parameterization gives none.
std::optional<double> paramOfPoint(const PvGeFitData& fit, int index, double previous)
{
    const double chord = fit.points[index].distanceTo(fit.points[index - 1]);
    switch (fit.parameterization) {
    case FitKnotParameterization::kFitChord: return previous + chord;
    case FitKnotParameterization::kFitSqrtChord: return previous + std::sqrt(chord);
    case FitKnotParameterization::kFitUniform: return index;
    case FitKnotParameterization::kFitCustom: return fit.customKnots[index + kCubic];
    default: return std::nullopt;
    }
}

/// The step of parameter by which a fit point must follow the last one kept: the default tolerance, in proportion less
/// where all the steps add up to less than 1, as the chords of fit points a hundred-billionth apart do.
double leastStep(const PvGeFitData& fit)
{
    double previous = fit.parameterization == FitKnotParameterization::kFitCustom ? fit.customKnots[kCubic] : 0;
    const double first = previous;
    for (int i = 1; i < static_cast<int>(fit.points.size()); ++i) {
        const std::optional<double> param = paramOfPoint(fit, i, previous);
        if (!param || !std::isfinite(*param))
            return kPvEpsilon;
        previous = std::max(previous, *param);
    }
    return kPvEpsilon * std::min(1.0, previous - first);
}

Nodes nodesOf(const PvGeFitData& fit)
{
    const int count = static_cast<int>(fit.points.size());
    const bool custom = fit.parameterization == FitKnotParameterization::kFitCustom;
    if (count == 0 || (custom && fit.customKnots.length() != count + 2 * kCubic))
        return {};

    Nodes nodes{{fit.points.front()}, {custom ? fit.customKnots[kCubic] : 0}};
    const double apart = leastStep(fit);
    for (int i = 1; i < count; ++i) {
        const std::optional<double> param = paramOfPoint(fit, i, nodes.params.back());
        if (param && std::isfinite(*param) && *param - nodes.params.back() > apart) {
            nodes.points.push_back(fit.points[i]);
            nodes.params.push_back(*param);
        }
    }
    nodes.scale = pvScaleForProducts(std::max(std::abs(nodes.params.front()), std::abs(nodes.params.back())));
    if (nodes.scale != 1)
        std::ranges::for_each(nodes.params, [&](double& param) { param *= nodes.scale; });
    return nodes;
}

/// At a simple knot only the first three functions of its span are not zero.
BandRow<PvGeVector3d> passingThrough(const PvGeKnotVector& knots, double param, const PvGePoint3d& point)
{
    const PvGeSplineBasis basis(knots.values(), kCubic, param);
    return {basis(0), basis(1), basis(2), point.asVector()};
}

/// The second derivative at an end is zero; only three functions, from `first` on, have one there.
BandRow<PvGeVector3d> withoutCurvature(const PvGeKnotVector& knots, double param, int first)
{
    const PvGeSplineBasis basis(knots.values(), kCubic, param, 2);
    return {basis(first, 2), basis(first + 1, 2), basis(first + 2, 2), {}};
}

PvGeNurbDefinition interpolateOpen(const Nodes& nodes, const std::optional<PvGeVector3d>& startTangent,
                                   const std::optional<PvGeVector3d>& endTangent)
{
    const PvArray<double>& t = nodes.params;
    const int last = nodes.count() - 1;
    PvGeNurbDefinition curve{.degree = kCubic};
    for (int i = 0; i <= last; ++i)
        curve.knots.append(t[i], i == 0 || i == last ? kCubic + 1 : 1);

    using Row = BandRow<PvGeVector3d>;
    PvArray<Row> rows{Row{0, 1, 0, nodes.points.front().asVector()}};
    rows.push_back(startTangent ? Row{-1, 1, 0, *startTangent * ((t[1] - t[0]) / nodes.scale / kCubic)}
                                : withoutCurvature(curve.knots, t[0], 0));
    for (int i = 1; i < last; ++i)
        rows.push_back(passingThrough(curve.knots, t[i], nodes.points[i]));
    rows.push_back(endTangent ? Row{0, -1, 1, *endTangent * ((t[last] - t[last - 1]) / nodes.scale / kCubic)}
                              : withoutCurvature(curve.knots, t[last], 1));
    rows.push_back({0, 1, 0, nodes.points.back().asVector()});

    for (const PvGeVector3d& point : solveTridiagonal(std::move(rows)))
        curve.controlPoints.push_back(PvGePoint3d::kOrigin + point);
    return curve;
}

/// A closed curve must not collapse onto its seam, however large the tolerance.
double allowedShift(const Nodes& nodes, double tolerance)
{
    constexpr double kShareOfReach = 0.9;
    if (nodes.points.front() != nodes.points.back())
        return tolerance;
    double reach = 0;
    for (const PvGePoint3d& point : nodes.points)
        reach = std::max(reach, point.distanceTo(nodes.points.front()));
    return std::min(tolerance, kShareOfReach * reach);
}

/// Moves each inner point, by at most the tolerance, towards the single cubic that has the exact curve's ends.
PvGeFitData relaxed(const PvGeFitData& fit, const Nodes& nodes, const PvGeNurbDefinition& exact)
{
    const double start = exact.startParam();
    const double end = exact.endParam();
    // In the fit data's parameter, which the exact curve's is scaled from.
    const PvGeVector3d startTangent = fit.startTangent.value_or(exact.firstDerivativeAt(start) * nodes.scale);
    const PvGeVector3d endTangent = fit.endTangent.value_or(exact.firstDerivativeAt(end) * nodes.scale);
    const PvGeNurbDefinition single = interpolateOpen(
        {{nodes.points.front(), nodes.points.back()}, {start, end}, nodes.scale}, startTangent, endTangent);

    PvGeFitData moved{.points = nodes.points, .startTangent = startTangent, .endTangent = endTangent};
    if (fit.parameterization != FitKnotParameterization::kFitCustom)
        moved.parameterization = fit.parameterization;
    const double limit = allowedShift(nodes, fit.tolerance.equalPoint);
    for (int i = 1; i < nodes.count() - 1; ++i) {
        const PvGeVector3d shift = single.evaluate(nodes.params[i]) - nodes.points[i];
        moved.points[i] += shift.length() <= limit ? shift : shift * (limit / shift.length());
    }
    return moved;
}

} // namespace

PvGeNurbDefinition PvGeFitData::interpolate() const
{
    const Nodes nodes = nodesOf(*this);
    if (nodes.count() < 2)
        return {};
    PvGeNurbDefinition exact = interpolateOpen(nodes, startTangent, endTangent);
    if (tolerance.equalPoint > kPvEpsilon && nodes.count() > 2)
        return relaxed(*this, nodes, exact).interpolate();
    return exact;
}

PvGeNurbDefinition PvGeFitData::interpolatePeriodic() const
{
    const Nodes nodes = nodesOf(*this);
    const int spans = nodes.count() - 1;
    if (spans < 2)
        return {};

    PvGeNurbDefinition curve{.degree = kCubic};
    const double period = nodes.params.back() - nodes.params.front();
    for (int i = -kCubic; i <= spans + kCubic; ++i) {
        const int wrapped = (i % spans + spans) % spans;
        curve.knots.append(nodes.params[wrapped] + period * ((i - wrapped) / spans));
    }

    PvArray<BandRow<PvGeVector3d>> rows;
    for (int i = 0; i < spans; ++i)
        rows.push_back(passingThrough(curve.knots, nodes.params[i], nodes.points[i]));
    // Row i has control point i + 1 on its diagonal.
    const PvArray<PvGeVector3d> solution = solveCyclic(std::move(rows));
    for (int i = 0; i < spans + kCubic; ++i)
        curve.controlPoints.push_back(PvGePoint3d::kOrigin + solution[(i + spans - 1) % spans]);
    return curve;
}

void PvGeFitData::reverse()
{
    std::reverse(points.begin(), points.end());
    customKnots.reverse();
    std::swap(startTangent, endTangent);
    for (std::optional<PvGeVector3d>* tangent : {&startTangent, &endTangent})
        if (*tangent)
            (*tangent)->negate();
}

/// Where the parameter grows with the chords, a derivative by it grows less than the curve does.
void PvGeFitData::transformBy(const PvGeMatrix3d& matrix)
{
    const double scale = matrix.scale();
    const double paramScale = parameterization == FitKnotParameterization::kFitChord       ? scale
                              : parameterization == FitKnotParameterization::kFitSqrtChord ? std::sqrt(scale)
                                                                                           : 1;
    for (PvGePoint3d& point : points)
        point = matrix * point;
    for (std::optional<PvGeVector3d>* tangent : {&startTangent, &endTangent})
        if (*tangent && paramScale > 0)
            *tangent = matrix * **tangent / paramScale;
}
