#include "kernel/geometry/splines/PvGeKnotForms.h"

#include "kernel/geometry/splines/PvGeSplineBasis.h"

namespace {

template <class T>
void repeatTailInFront(PvArray<T>& ring, int count)
{
    if (ring.empty())
        return;
    const PvArray<T> tail(ring.end() - count, ring.end());
    ring.insert(ring.begin(), tail.begin(), tail.end());
}

void unrollRing(PvGeNurbDefinition& curve)
{
    const int spans = curve.numControlPoints();
    const double period = curve.knots.last() - curve.knots.first();
    PvGeKnotVector knots;
    for (int i = spans - curve.degree; i < spans; ++i)
        knots.append(std::min(curve.knots[i] - period, curve.knots.first()));
    for (const double knot : curve.knots.values())
        knots.append(knot);
    for (int i = 1; i <= curve.degree; ++i)
        knots.append(std::max(curve.knots[i] + period, curve.knots.last()));

    curve.knots = std::move(knots);
    repeatTailInFront(curve.controlPoints, curve.degree);
    repeatTailInFront(curve.weights, curve.degree);
}

void expandKnotPerPoint(PvGeNurbDefinition& curve)
{
    PvGeKnotVector knots;
    knots.append(curve.knots.first(), curve.degree + 1);
    for (int i = curve.degree; i < curve.knots.length() - 1; ++i)
        knots.append(curve.knots[i]);
    knots.append(curve.knots.last(), curve.degree + 1);
    curve.knots = std::move(knots);
}

} // namespace

std::optional<PvGeNurbDefinition> pvgeClampedDefinition(PvGeNurbDefinition given, bool periodic)
{
    const int count = given.numControlPoints();
    if (given.degree < 1 || given.degree > std::min(count, kPvGeMaxSplineDegree) || !given.knots.isOrdered() ||
        !pvgeAreControlPoints(given.controlPoints, given.weights))
        return std::nullopt;

    if (periodic && given.knots.length() == count + 1)
        unrollRing(given);
    else if (given.knots.length() == count)
        expandKnotPerPoint(given);

    if (!given.isValid())
        return std::nullopt;
    if (given.isClamped() || given.startParam() == given.endParam())
        return given;
    return given.part(given.startParam(), given.endParam());
}
