#include "kernel/geometry/curves/PvGePolyline3d.h"

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/curves/PvGeLine3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"

namespace {

/// The longest of the running sums of the corners' cross products, so that opposite turns cannot cancel it.
PvGeVector3d planeNormal(std::span<const PvGePoint3d> vertices)
{
    PvGeVector3d sum, longest;
    for (std::size_t i = 2; i < vertices.size(); ++i) {
        sum += (vertices[i - 1] - vertices[i - 2]).crossProduct(vertices[i] - vertices[i - 1]);
        if (sum.lengthSqrd() > longest.lengthSqrd())
            longest = sum;
    }
    return longest;
}

double polygonArea(std::span<const PvGePoint3d> vertices)
{
    return pvComputePolygonAreaVector(vertices).length() / 2;
}

} // namespace

PvGePolyline3d::PvGePolyline3d(const PvGeCurve3d& curve, double deviation)
{
    if (!curve.getInterval().isBounded())
        pvgeReportError(PvResult::InvalidInput);
    curve.getSamplePoints(curve.getInterval(), deviation, m_vertices);
    updateLengths();
}

void PvGePolyline3d::set(std::span<const PvGePoint3d> vertices)
{
    m_vertices.assign(vertices.begin(), vertices.end());
    updateLengths();
}

void PvGePolyline3d::updateLengths()
{
    m_params.assign(m_vertices.size(), 0);
    for (std::size_t i = 1; i < m_vertices.size(); ++i)
        m_params[i] = m_params[i - 1] + m_vertices[i].distanceTo(m_vertices[i - 1]);
}

void PvGePolyline3d::setFitPointAt(int index, const PvGePoint3d& point)
{
    if (index < 0 || index >= numFitPoints())
        pvgeReportError(PvResult::InvalidInput);
    m_vertices[index] = point;
    updateLengths();
}

bool PvGePolyline3d::checkParam(double param) const
{
    if (!m_vertices.empty() && param >= 0 && param <= totalLength() + kPvEpsilon)
        return true;
    pvgeReportError(PvResult::InvalidInput);
    return false;
}

PvGePolyline3d::Location PvGePolyline3d::pointAtParam(double param) const
{
    if (!checkParam(param))
        return {};
    const int end = static_cast<int>(std::lower_bound(m_params.begin() + 1, m_params.end(), param) - m_params.begin());
    if (end == numFitPoints())
        return {m_vertices.back(), std::max(end - 2, 0)};
    const int start = end - 1;
    const double length = m_params[end] - m_params[start];
    if (pvIsZero(length))
        return {m_vertices[start], start};
    return {pvLerp(m_vertices[start], m_vertices[end], (param - m_params[start]) / length), start};
}

std::unique_ptr<PvGeEntity3d> PvGePolyline3d::copy() const
{
    return std::make_unique<PvGePolyline3d>(*this);
}

bool PvGePolyline3d::isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol) const
{
    if (other.type() != type())
        return false;
    const auto& vertices = static_cast<const PvGePolyline3d&>(other).m_vertices;
    return std::equal(m_vertices.begin(), m_vertices.end(), vertices.begin(), vertices.end(),
                      [&](const PvGePoint3d& a, const PvGePoint3d& b) { return a.isEqualTo(b, tol); });
}

PvGePolyline3d& PvGePolyline3d::transformBy(const PvGeMatrix3d& matrix)
{
    for (PvGePoint3d& vertex : m_vertices)
        vertex.transformBy(matrix);
    updateLengths();
    return *this;
}

PvGeVector3d PvGePolyline3d::directionAt(double param) const
{
    // The segment that runs on from the parameter or, at the very end, the last one that has a length.
    const auto next = std::upper_bound(m_params.begin(), m_params.end(), param + kPvEpsilon);
    const auto end =
        next != m_params.end() ? next : std::lower_bound(m_params.begin(), m_params.end(), totalLength() - kPvEpsilon);
    const std::size_t index = end - m_params.begin();
    PvGeVector3d direction = index == 0 ? PvGeVector3d::kZero : m_vertices[index] - m_vertices[index - 1];
    direction.normalizeGetLength();
    return direction;
}

PvGePoint3d PvGePolyline3d::evalPoint(double param, std::span<PvGeVector3d> derivatives) const
{
    if (!checkParam(param))
        return {};
    for (std::size_t i = 0; i < derivatives.size(); ++i)
        derivatives[i] = i == 0 ? directionAt(param) : PvGeVector3d::kZero;
    return evalPoint(param);
}

std::optional<PvGePoint3d> PvGePolyline3d::hasStartPoint() const
{
    return m_vertices.empty() ? std::nullopt : std::optional(m_vertices.front());
}

std::optional<PvGePoint3d> PvGePolyline3d::hasEndPoint() const
{
    return m_vertices.empty() ? std::nullopt : std::optional(m_vertices.back());
}

double PvGePolyline3d::paramOf(const PvGePoint3d& point, const PvGeTolerance& tol) const
{
    const auto closestOfSegment = [&](std::size_t index) {
        return PvGeLineSeg3d(m_vertices[index], m_vertices[index + 1]).closestPointTo(point, tol);
    };
    std::size_t bestSegment = 0;
    PvGePoint3d best = closestOfSegment(0);
    for (std::size_t i = 1; i + 1 < m_vertices.size(); ++i) {
        const PvGePoint3d candidate = closestOfSegment(i);
        if ((candidate - point).lengthSqrd() < (best - point).lengthSqrd()) {
            best = candidate;
            bestSegment = i;
        }
    }
    return m_params[bestSegment] + best.distanceTo(m_vertices[bestSegment]);
}

double PvGePolyline3d::length(double fromParam, double toParam, double tol) const
{
    if (toParam + tol < fromParam)
        pvgeReportError(PvResult::InvalidInput);
    return toParam - fromParam;
}

double PvGePolyline3d::paramAtLength(double datumParam, double length, bool forward, double) const
{
    return forward ? datumParam + length : datumParam - length;
}

std::optional<double> PvGePolyline3d::area(double startParam, double endParam, const PvGeTolerance& tol) const
{
    if (!isPlanar(tol))
        return std::nullopt;
    if (startParam == endParam)
        return polygonArea(m_vertices);
    PvArray<PvGePoint3d> piece;
    if (checkParam(startParam) && checkParam(endParam))
        appendSamplePoints(startParam, endParam, 0, piece);
    return polygonArea(piece);
}

void PvGePolyline3d::appendSamplePoints(double fromParam, double toParam, double, PvArray<PvGePoint3d>& points,
                                        PvArray<double>* params) const
{
    if (!checkFinite(fromParam, toParam) || m_vertices.empty())
        return;
    fromParam = getInterval().clamp(fromParam);
    toParam = getInterval().clamp(toParam);
    appendSample(evalPoint(fromParam), fromParam, points, params);
    const std::size_t firstInner = std::upper_bound(m_params.begin(), m_params.end(), fromParam) - m_params.begin();
    for (std::size_t i = firstInner; i < m_params.size() && m_params[i] < toParam; ++i)
        appendSample(m_vertices[i], m_params[i], points, params);
    appendSample(toParam == totalLength() ? m_vertices.back() : evalPoint(toParam), toParam, points, params);
}

std::optional<PvGePlane> PvGePolyline3d::isPlanar(const PvGeTolerance& tol) const
{
    if (m_vertices.empty())
        return std::nullopt;
    const PvGePoint3d& first = m_vertices.front();
    if (PvGeVector3d normal = planeNormal(m_vertices); normal.tryNormalize(tol)) {
        const PvGePlane plane(first, normal);
        const auto isInPlane = [&](const PvGePoint3d& vertex) { return plane.isOn(vertex, tol); };
        return std::all_of(m_vertices.begin(), m_vertices.end(), isInPlane) ? std::optional(plane) : std::nullopt;
    }
    const auto isApart = [&](const PvGePoint3d& vertex) { return !vertex.isEqualTo(first, tol); };
    const auto apart = std::find_if(m_vertices.begin(), m_vertices.end(), isApart);
    return PvGePlane(first, apart == m_vertices.end() ? PvGeVector3d::kZAxis : (*apart - first).perpVector());
}

std::optional<PvGeLine3d> PvGePolyline3d::isLinear(const PvGeTolerance& tol) const
{
    const PvGeLine3d line(m_vertices.front(), m_vertices.back());
    const auto isOnLine = [&](const PvGePoint3d& vertex) { return line.isOnSupportingLine(vertex, tol); };
    return std::all_of(m_vertices.begin(), m_vertices.end(), isOnLine) ? std::optional(line) : std::nullopt;
}

PvGeBoundBlock3d PvGePolyline3d::orthoBoundBlock() const
{
    PvGeExtents3d box(m_vertices.front(), m_vertices.front());
    box.addPoints(m_vertices);
    return PvGeBoundBlock3d(box);
}
