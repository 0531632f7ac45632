#include "kernel/db/entities/solids/PvModelerGeometry.h"

#include "kernel/geometry/splines/PvGeNurbSurface.h"
#include "kernel/runtime/PvError.h"

namespace {

/// Closed means closed within this.
constexpr PvGeTolerance kClosedTolerance{1e-10};

enum class Direction { U, V };

const PvGeNurbNet::Direction& netDirection(const PvGeNurbSurface& surface, Direction direction)
{
    const PvGeNurbNet& net = surface.getDefinition();
    return direction == Direction::U ? net.u : net.v;
}

bool isPeriodic(const PvGeNurbSurface& surface, Direction direction)
{
    const PvGeNurbSurface::Properties properties = direction == Direction::U ? surface.propsInU() : surface.propsInV();
    return properties.has(PvGeNurbSurface::Property::Periodic);
}

/// A periodic direction repeats after its whole parameter range.
double periodOf(const PvGeNurbSurface& surface, Direction direction)
{
    if (!isPeriodic(surface, direction))
        return 0.0;
    const PvGeNurbNet::Direction& net = netDirection(surface, direction);
    return net.endParam() - net.startParam();
}

/// The surface's answer, or the error of `getNurbSurface` with nothing answered.
template <class Answer>
PvResult askSurface(PvModelerGeometry& model, Answer answer)
{
    PvGeNurbSurface surface;
    if (const PvResult result = model.getNurbSurface(surface); result != PvResult::Ok)
        return result;
    answer(surface);
    return PvResult::Ok;
}

} // namespace

PvResult PvModelerGeometry::numControlPointsInU(int& count)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { count = surface.getDefinition().u.count; });
}

PvResult PvModelerGeometry::numControlPointsInV(int& count)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { count = surface.getDefinition().v.count; });
}

PvResult PvModelerGeometry::numKnotsInU(int& count)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { count = surface.getDefinition().u.knots.length(); });
}

PvResult PvModelerGeometry::numKnotsInV(int& count)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { count = surface.getDefinition().v.knots.length(); });
}

PvResult PvModelerGeometry::degreeInU(int& degree)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { degree = surface.getDefinition().u.degree; });
}

PvResult PvModelerGeometry::degreeInV(int& degree)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { degree = surface.getDefinition().v.degree; });
}

PvResult PvModelerGeometry::isClosedInU(bool& closed)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { closed = surface.isClosedInU(kClosedTolerance); });
}

PvResult PvModelerGeometry::isClosedInV(bool& closed)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { closed = surface.isClosedInV(kClosedTolerance); });
}

PvResult PvModelerGeometry::getUKnots(PvGeKnotVector& knots)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { knots = surface.getDefinition().u.knots; });
}

PvResult PvModelerGeometry::getVKnots(PvGeKnotVector& knots)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { knots = surface.getDefinition().v.knots; });
}

PvResult PvModelerGeometry::isPeriodicInU(bool& periodic)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { periodic = isPeriodic(surface, Direction::U); });
}

PvResult PvModelerGeometry::isPeriodicInV(bool& periodic)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { periodic = isPeriodic(surface, Direction::V); });
}

PvResult PvModelerGeometry::getPeriodInU(double& period)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { period = periodOf(surface, Direction::U); });
}

PvResult PvModelerGeometry::getPeriodInV(double& period)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) { period = periodOf(surface, Direction::V); });
}

PvResult PvModelerGeometry::getControlPoints(int& countInU, int& countInV, PvArray<PvGePoint3d>& points)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) {
        const PvGeNurbNet& net = surface.getDefinition();
        countInU = net.u.count;
        countInV = net.v.count;
        points = net.controlPoints;
    });
}

PvResult PvModelerGeometry::getNurbSurfaceData(int& degreeInU, int& degreeInV, bool& rational, int& countInU,
                                               int& countInV, PvArray<PvGePoint3d>& points,
                                               PvArray<double>& /*weights*/, PvGeKnotVector& uKnots,
                                               PvGeKnotVector& vKnots)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) {
        const PvGeNurbNet& net = surface.getDefinition();
        degreeInU = net.u.degree;
        degreeInV = net.v.degree;
        rational = net.isRational();
        countInU = net.u.count;
        countInV = net.v.count;
        points = net.controlPoints;
        uKnots = net.u.knots;
        vKnots = net.v.knots;
    });
}

PvResult PvModelerGeometry::getControlPointAt(int uIndex, int vIndex, PvGePoint3d& point, double& weight,
                                              bool& closedInU)
{
    return askSurface(*this, [&](const PvGeNurbSurface& surface) {
        const PvGeNurbNet& net = surface.getDefinition();
        if (uIndex < 0 || uIndex >= net.u.count || vIndex < 0 || vIndex >= net.v.count)
            throw PvError(PvResult::InvalidIndex);
        const auto index = static_cast<std::size_t>(net.controlPointIndex(uIndex, vIndex));
        if (index >= net.controlPoints.size())
            throw PvError(PvResult::InvalidIndex);
        point = net.controlPoints[index];
        weight = index < net.weights.size() ? net.weights[index] : 0.0;
        closedInU = surface.isClosedInU(kClosedTolerance);
    });
}
