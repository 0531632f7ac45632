#include "kernel/geometry/splines/PvGeBlendSurfaces.h"

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"

namespace {

constexpr int kCubic = 3;

PvGeTolerance ballTolerance(double radius)
{
    constexpr double kShareOfRadius = 1e-5;
    return PvGeTolerance(kShareOfRadius * std::abs(radius));
}

struct GridStep {
    int i, j;
};

/// From a control point to the first one in a direction that is somewhere else; zero when there is none.
PvGeVector3d towardsNeighbour(const PvGeNurbNet& net, int i, int j, GridStep step)
{
    const PvGePoint3d& from = net.controlPoints[net.controlPointIndex(i, j)];
    for (i += step.i, j += step.j; i >= 0 && i < net.u.count && j >= 0 && j < net.v.count; i += step.i, j += step.j)
        if (const PvGePoint3d& to = net.controlPoints[net.controlPointIndex(i, j)]; to != from)
            return to - from;
    return {};
}

PvGeVector3d summedQuadrantNormals(const PvGeNurbNet& net, int i, int j)
{
    PvGeVector3d sum;
    for (const GridStep step : {GridStep{1, 0}, {0, 1}, {-1, 0}, {0, -1}}) {
        PvGeVector3d normal =
            towardsNeighbour(net, i, j, step).crossProduct(towardsNeighbour(net, i, j, {-step.j, step.i}));
        if (normal.tryNormalize())
            sum += normal;
    }
    return sum;
}

/// Where the spine bends, and once more within the first and the last stretch, as a cubic needs.
PvArray<double> sectionParams(const PvGeCurve3d& spine, double radius)
{
    constexpr double kDeviationByRadius = 0.01;
    PvArray<PvGePoint3d> points;
    PvArray<double> sampled;
    spine.getSamplePoints(spine.getInterval(), kDeviationByRadius * std::abs(radius), points, &sampled);
    PvArray<double> params;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (i == 0 || points[i] != points[i - 1])
            params.push_back(sampled[i]);
    if (params.size() < 2)
        return {};
    params.insertAt(1, (params[0] + params[1]) / 2);
    params.insertAt(params.size() - 1, (params[params.size() - 2] + params.back()) / 2);
    return params;
}

PvGeNurbNet::Direction alongSpine(const PvArray<double>& params)
{
    PvGeNurbNet::Direction along{kCubic, static_cast<int>(params.size())};
    along.knots.append(params.front(), kCubic + 1);
    for (int i = 2; i < along.count - 2; ++i)
        along.knots.append(params[i]);
    along.knots.append(params.back(), kCubic + 1);
    return along;
}

} // namespace

bool offsetControlNet(PvGeNurbSurface& surface, double distance)
{
    const PvGeNurbNet& net = surface.getDefinition();
    PvGeNurbNet moved = net;
    for (int i = 0; i < net.u.count; ++i) {
        for (int j = 0; j < net.v.count; ++j) {
            PvGeVector3d normal = summedQuadrantNormals(net, i, j);
            if (!normal.tryNormalize())
                return false;
            moved.controlPoints[net.controlPointIndex(i, j)] += normal * distance;
        }
    }
    if (surface.isDefined())
        surface.set(std::move(moved));
    return surface.isDefined();
}

PvGeCircArc3d rollingBallSection(const PvGeSurface& a, const PvGeSurface& b, const PvGeCurve3d& spine, double param,
                                 double radius)
{
    constexpr double kLeastSweep = 0.001;
    const PvGePoint3d center = spine.evalPoint(param);
    const PvGePoint3d onA = a.project(center, ballTolerance(radius));
    const PvGePoint3d onB = b.project(center, ballTolerance(radius));
    PvGeVector3d normal = (onA - center).crossProduct(onB - center);
    if (!normal.tryNormalize())
        normal = spine.firstDerivativeAt(param);

    PvGeCircArc3d arc(center, normal, std::abs(radius));
    const double start = arc.paramOf(onA);
    const double sweep = (onA - center).angleTo(onB - center);
    const double margin = sweep < kLeastSweep ? kLeastSweep : 0;
    return arc.setAngles(start - margin, start + sweep + margin);
}

std::optional<PvGeNurbSurface> rollingBallBlendSurface(const PvGeCurve3d& spine, const PvGeSurface& a,
                                                       const PvGeSurface& b, double radius, bool spineAlongU)
{
    const PvArray<double> params = sectionParams(spine, radius);
    if (params.empty())
        return std::nullopt;
    PvArray<PvGeCircArc3d> sections;
    double widest = 0;
    for (const double param : params) {
        sections.push_back(rollingBallSection(a, b, spine, param, radius));
        widest = std::max(widest, sections.back().sweep());
    }

    const int spans = static_cast<int>(widest / kPvHalfPi) + 1;
    PvGeNurbNet net{.u = alongSpine(params)};
    for (const PvGeCircArc3d& section : sections) {
        const PvGeNurbDefinition across = PvGeNurbCurve3d(PvGeEllipArc3d(section), spans).getDefinitionData();
        if (net.isEmpty())
            net.v = {across.degree, across.numControlPoints(), across.knots};
        net.controlPoints.append(across.controlPoints);
        net.weights.append(across.weights);
    }
    net.v.knots.setRange(0, 1);
    return PvGeNurbSurface(spineAlongU ? net : net.transposed(), ballTolerance(radius));
}
