#include "kernel/geometry/splines/PvGeNurbNet.h"

#include "kernel/geometry/splines/PvGeSplineBasis.h"

namespace {

/// Where the derivative taken `inU` times by u and `inV` times by v stands in a list by order.
int partialIndex(int inU, int inV)
{
    return (inU + inV) * (inU + inV + 1) / 2 + inV;
}

double binomial(int n, int k)
{
    double value = 1;
    for (int i = 1; i <= k; ++i)
        value = value * (n - i + 1) / i;
    return value;
}

/// Leibniz's rule on (weighted surface) = weight * surface, given all lower derivatives of both.
PvGeVector3d rationalPartial(int inU, int inV, std::span<const PvGeWeightedPoint> weighted,
                             std::span<const PvGeVector3d> lower)
{
    PvGeVector3d partial = weighted[partialIndex(inU, inV)].scaled;
    for (int i = 0; i <= inU; ++i)
        for (int j = i == 0 ? 1 : 0; j <= inV; ++j)
            partial -= lower[partialIndex(inU - i, inV - j)] *
                       (binomial(inU, i) * binomial(inV, j) * weighted[partialIndex(i, j)].weight);
    return weighted[0].weight == 0 ? partial : partial / weighted[0].weight;
}

} // namespace

bool PvGeNurbNet::isValid() const
{
    return pvgeIsSplineBasis(u.knots, u.degree, u.count) && pvgeIsSplineBasis(v.knots, v.degree, v.count) &&
           controlPoints.size() == std::size_t(u.count) * v.count && pvgeAreControlPoints(controlPoints, weights);
}

PvGeWeightedPoint PvGeNurbNet::weightedPoint(int i, int j) const
{
    const int index = controlPointIndex(i, j);
    const double weight = isRational() ? weights[index] : 1;
    return {controlPoints[index].asVector() * weight, weight};
}

PvArray<PvGeVector3d> PvGeNurbNet::evaluate(const PvGePoint2d& param, int order) const
{
    const PvGeSplineBasis alongU(u.knots.values(), u.degree, param.x, order);
    const PvGeSplineBasis alongV(v.knots.values(), v.degree, param.y, order);
    PvArray<PvGeWeightedPoint> weighted;
    PvArray<PvGeVector3d> partials;
    for (int total = 0; total <= order; ++total) {
        for (int inV = 0; inV <= total; ++inV) {
            PvGeWeightedPoint& sum = weighted.emplace_back();
            for (int i = 0; i <= u.degree; ++i)
                for (int j = 0; j <= v.degree; ++j)
                    sum.add(weightedPoint(alongU.firstIndex() + i, alongV.firstIndex() + j),
                            alongU(i, total - inV) * alongV(j, inV));
            partials.push_back(isRational() ? rationalPartial(total - inV, inV, weighted, partials) : sum.scaled);
        }
    }
    return partials;
}

PvGeNurbDefinition PvGeNurbNet::isoCurveAlongU(double atV) const
{
    const PvGeSplineBasis across(v.knots.values(), v.degree, atV);
    PvGeNurbDefinition curve{.degree = u.degree, .knots = u.knots};
    for (int i = 0; i < u.count; ++i) {
        PvGeWeightedPoint sum;
        for (int j = 0; j <= v.degree; ++j)
            sum.add(weightedPoint(i, across.firstIndex() + j), across(j));
        curve.appendWeightedPoint(sum, isRational());
    }
    return curve;
}

PvGeNurbNet PvGeNurbNet::transposed() const
{
    PvGeNurbNet net{.u = v, .v = u};
    for (int j = 0; j < v.count; ++j) {
        for (int i = 0; i < u.count; ++i) {
            net.controlPoints.push_back(controlPoints[controlPointIndex(i, j)]);
            if (isRational())
                net.weights.push_back(weights[controlPointIndex(i, j)]);
        }
    }
    return net;
}
