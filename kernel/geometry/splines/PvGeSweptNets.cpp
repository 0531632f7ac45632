#include "kernel/geometry/splines/PvGeSweptNets.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeMatrix3d.h"

#include <cmath>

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
