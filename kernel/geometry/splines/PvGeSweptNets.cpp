#include "kernel/geometry/splines/PvGeSweptNets.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGeTolerance.h"
#include "kernel/geometry/surfaces/PvGePlane.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kLinear = 1;
constexpr int kQuadratic = 2;
/// A revolution of more than a quarter turn per arc would bend its middle control points out too far to be exact.
constexpr double kMostTurnPerArc = kPvHalfPi;
/// How far a sweep may exceed a full turn through rounding.
constexpr double kTurnTolerance = 1e-10;

PvGeNurbNet::Direction directionOf(const PvGeNurbDefinition& curve)
{
    return {curve.degree, curve.numControlPoints(), curve.knots};
}

PvGeNurbNet::Direction linearDirection(double lower, double upper)
{
    return {kLinear, 2, PvGeKnotVector{lower, lower, upper, upper}};
}

double weightOf(const PvGeNurbDefinition& curve, int index)
{
    return curve.isRational() ? curve.weights[index] : 1.0;
}

/// Fills the points and weights of a net whose point (i, j) the callback gives, with its weight.
template <class PointAt>
void fillNet(PvGeNurbNet& net, bool rational, PointAt pointAt)
{
    const std::size_t count = std::size_t(net.u.count) * net.v.count;
    net.controlPoints.resize(count);
    net.weights.resize(rational ? count : 0);
    for (int i = 0; i < net.u.count; ++i)
        for (int j = 0; j < net.v.count; ++j) {
            const auto [point, weight] = pointAt(i, j);
            const int index = net.controlPointIndex(i, j);
            net.controlPoints[index] = point;
            if (rational)
                net.weights[index] = weight;
        }
}

struct WeightedCorner {
    PvGePoint3d point;
    double weight;
};

} // namespace

PvGeNurbNet pvgeExtrusionNet(const PvGeNurbDefinition& curve, const PvGeVector3d& from, const PvGeVector3d& to,
                             double lower, double upper, bool moveAlongU)
{
    PvGeNurbNet net;
    net.u = moveAlongU ? linearDirection(lower, upper) : directionOf(curve);
    net.v = moveAlongU ? directionOf(curve) : linearDirection(lower, upper);
    fillNet(net, curve.isRational(), [&](int i, int j) {
        const int along = moveAlongU ? j : i;
        const int end = moveAlongU ? i : j;
        return WeightedCorner{curve.controlPoints[along] + (end == 0 ? from : to), weightOf(curve, along)};
    });
    return net;
}

PvGeNurbNet pvgeSumNet(const PvGeNurbDefinition& a, const PvGeNurbDefinition& b, const PvGePoint3d& base)
{
    PvGeNurbNet net;
    net.u = directionOf(a);
    net.v = directionOf(b);
    // In homogeneous form the weights multiply: the sum of the two rational curves is then exact.
    fillNet(net, a.isRational() || b.isRational(), [&](int i, int j) {
        return WeightedCorner{a.controlPoints[i] + (b.controlPoints[j] - base), weightOf(a, i) * weightOf(b, j)};
    });
    return net;
}

std::optional<PvGeNurbNet> pvgeRevolutionNet(const PvGeNurbDefinition& profile, const PvGePoint3d& axisPoint,
                                             const PvGeVector3d& axis, double startAngle, double endAngle)
{
    const double sweep = endAngle - startAngle;
    if (!(sweep > 0) || sweep > kPvTwoPi + kTurnTolerance || axis.isZeroLength() || profile.isEmpty())
        return std::nullopt;
    const PvGeVector3d direction = axis.normal();
    const int arcs = std::max(1, static_cast<int>(std::ceil(sweep / kMostTurnPerArc - kTurnTolerance)));
    const double step = sweep / arcs;
    // The middle control point of an arc lies on the bisector, as far out as the tangents at its ends meet.
    const double middleWeight = std::cos(step / 2);

    PvGeNurbNet net;
    net.u = directionOf(profile);
    net.v = {kQuadratic, 2 * arcs + 1, {}};
    net.v.knots.append(startAngle, kQuadratic + 1);
    for (int arc = 1; arc < arcs; ++arc)
        net.v.knots.append(startAngle + arc * step, kQuadratic);
    net.v.knots.append(endAngle, kQuadratic + 1);

    fillNet(net, true, [&](int i, int j) {
        const PvGePoint3d& point = profile.controlPoints[i];
        const double weight = weightOf(profile, i);
        const PvGePoint3d turned = PvGeMatrix3d::rotation(startAngle + j * step / 2, direction, axisPoint) * point;
        if (j % 2 == 0)
            return WeightedCorner{turned, weight};
        const PvGePoint3d foot = axisPoint + direction * (turned - axisPoint).dotProduct(direction);
        return WeightedCorner{foot + (turned - foot) / middleWeight, weight * middleWeight};
    });
    return net;
}

namespace {

/// The spine with every interior knot repeated up to a multiple of its degree: its Bezier segments, the same curve.
PvGeNurbDefinition bezierSegments(PvGeNurbDefinition spine)
{
    const int degree = spine.degree;
    for (int at = degree + 1; at < spine.numControlPoints();) {
        const double knot = spine.knots[at];
        int multiplicity = spine.knots.multiplicityOf(knot);
        while (multiplicity % degree != 0) {
            spine.insertKnot(knot);
            ++multiplicity;
        }
        at += multiplicity;
    }
    return spine;
}

/// The plane that halves the turn of the control polygon at `point`; the plane square to it where it runs on
/// straight. Nothing where a leg has no length.
std::optional<PvGePlane> mitrePlane(const PvGePoint3d& previous, const PvGePoint3d& point, const PvGePoint3d& next)
{
    PvGeVector3d back = previous - point;
    PvGeVector3d ahead = next - point;
    if (back.isZeroLength() || ahead.isZeroLength())
        return std::nullopt;
    back.normalize();
    ahead.normalize();
    PvGeVector3d halving = back + ahead;
    if (halving.isZeroLength())
        return PvGePlane(point, back);
    halving.normalize();
    const PvGeVector3d across = ahead.crossProduct(back).normal();
    return PvGePlane(point, across, halving);
}

/// A point moved along the direction onto the plane; nothing for a direction along the plane.
std::optional<PvGePoint3d> projectedAlong(const PvGePoint3d& point, const PvGeVector3d& direction,
                                          const PvGePlane& plane)
{
    const PvGeVector3d normal = plane.normal();
    const double along = direction.dotProduct(normal);
    if (std::fabs(along) <= PvGeTolerance{}.equalVector)
        return std::nullopt;
    return point + direction * ((plane.pointOnPlane() - point).dotProduct(normal) / along);
}

/// Carries the first row of `rows` to the next ones over the control points from `first`, a step of `step` each:
/// each row is the last moved along the polygon's leg onto the mitre plane at the next point.
bool carryRows(const PvGeNurbDefinition& spine, int first, int step, std::vector<std::vector<PvGePoint3d>>& rows)
{
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const int at = first + step * static_cast<int>(row - 1);
        const PvGePoint3d& previous = spine.controlPoints[at - step];
        const PvGePoint3d& point = spine.controlPoints[at];
        const PvGePoint3d& next = spine.controlPoints[at + step];
        const std::optional<PvGePlane> plane = mitrePlane(previous, point, next);
        PvGeVector3d direction = point - previous;
        if (!plane || direction.isZeroLength())
            return false;
        direction.normalize();
        rows[row].resize(rows[row - 1].size());
        for (std::size_t s = 0; s < rows[row - 1].size(); ++s) {
            const std::optional<PvGePoint3d> carried = projectedAlong(rows[row - 1][s], direction, *plane);
            if (!carried)
                return false;
            rows[row][s] = *carried;
        }
    }
    return true;
}

/// The angle, from 0 to pi, that the spine's tangent turns through between two parameters.
double turnAngle(const PvGeNurbDefinition& spine, double from, double to)
{
    return spine.firstDerivativeAt(from).angleTo(spine.firstDerivativeAt(to));
}

} // namespace

std::optional<PvGeNurbNet> pvgePipeNet(const PvGeNurbDefinition& givenSpine, const PvGePipeSection& section)
{
    if (givenSpine.degree < kLinear || !givenSpine.isValid() || !givenSpine.isClamped())
        return std::nullopt;
    const PvGeNurbDefinition spine = bezierSegments(givenSpine);
    const int degree = spine.degree;
    const int rows = spine.numControlPoints();
    if ((rows - 1) % degree != 0)
        return std::nullopt;
    const int segments = (rows - 1) / degree;

    // A section at each end of each segment, in rows 0, degree, 2 degree and so on.
    std::vector<PvGeNurbDefinition> sections;
    sections.reserve(std::size_t(segments) + 1);
    for (int segment = 0; segment <= segments; ++segment) {
        std::optional<PvGeNurbDefinition> made = section(spine.knots[degree + segment * degree]);
        if (!made || made->isEmpty())
            return std::nullopt;
        const PvGeNurbDefinition& first = sections.empty() ? *made : sections.front();
        if (made->degree != first.degree || made->numControlPoints() != first.numControlPoints() ||
            !std::ranges::equal(made->knots.values(), first.knots.values()))
            return std::nullopt;
        sections.push_back(std::move(*made));
    }
    const PvGeNurbDefinition& first = sections.front();
    const int count = first.numControlPoints();
    PvGeNurbNet net;
    net.u = directionOf(first);
    net.v = directionOf(spine);
    net.controlPoints.resize(std::size_t(count) * rows);
    net.weights.resize(std::size_t(count) * rows);
    const auto set = [&](int s, int row, const PvGePoint3d& point, double weight) {
        net.controlPoints[net.controlPointIndex(s, row)] = point;
        net.weights[net.controlPointIndex(s, row)] = weight;
    };
    for (int segment = 0; segment <= segments; ++segment)
        for (int s = 0; s < count; ++s)
            set(s, segment * degree, sections[segment].controlPoints[s], weightOf(sections[segment], s));

    // The rows inside each segment: the first section carried forward and the last carried back, blended.
    const int order = degree + 1;
    if (order > 2) {
        for (int segment = 0; segment < segments; ++segment) {
            const int start = segment * degree;
            const PvGeNurbDefinition& from = sections[segment];
            const PvGeNurbDefinition& to = sections[segment + 1];
            std::vector<std::vector<PvGePoint3d>> forward(std::size_t(order - 1));
            std::vector<std::vector<PvGePoint3d>> backward(std::size_t(order - 1));
            forward.front().assign(from.controlPoints.begin(), from.controlPoints.end());
            backward.front().assign(to.controlPoints.begin(), to.controlPoints.end());
            if (!carryRows(spine, start + 1, 1, forward) || !carryRows(spine, start + degree - 1, -1, backward))
                return std::nullopt;
            // A quadratic segment's middle row is a conic's middle point: its weight takes the half turn's cosine.
            const double conic =
                degree == kQuadratic
                    ? std::cos(turnAngle(spine, spine.knots[degree + start], spine.knots[degree + start + degree]) / 2)
                    : 1.0;
            for (int j = 1; j < degree; ++j) {
                const double t = double(j) / degree;
                const std::vector<PvGePoint3d>& carriedForward = forward[std::size_t(j)];
                const std::vector<PvGePoint3d>& carriedBack = backward[std::size_t(degree - j)];
                for (int s = 0; s < count; ++s) {
                    const PvGePoint3d point = carriedForward[s] + (carriedBack[s] - carriedForward[s]) * t;
                    const double weight = ((1 - t) * weightOf(from, s) + t * weightOf(to, s)) * conic;
                    set(s, start + j, point, weight);
                }
            }
        }
    }
    if (!net.isValid())
        return std::nullopt;
    return net;
}
