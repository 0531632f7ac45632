#include "kernel/geometry/curves/PvGePolyline2d.h"

#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"

namespace {

/// One segment of a polyline, addressed by the polyline's parameter.
class Segment
{
public:
    Segment(const PvGePoint2d& start, const PvGePoint2d& end, double bulge, double startParam)
        : m_chord(start, end), m_startParam(startParam)
    {
        if (pvIsNonZero(bulge))
            m_arc.emplace(start, end, bulge);
        m_length = m_arc ? std::abs(m_arc->sweep()) * m_arc->radius() : start.distanceTo(end);
    }

    double startParam() const { return m_startParam; }
    double endParam() const { return m_startParam + m_length; }
    PvGePoint2d pointAt(double param) const { return curve().evalPoint(toOwn(param)); }

    std::optional<double> paramIfOn(const PvGePoint2d& point, const PvGeTolerance& tol) const
    {
        if (!curve().isOn(point, tol))
            return std::nullopt;
        // An arc would put a point a hair before its start a whole turn on.
        if (point.isEqualTo(m_chord.startPoint(), tol))
            return m_startParam;
        return fromOwn(curve().getInterval().clamp(curve().paramOf(point)));
    }

    double bulgeBetween(double fromParam, double toParam) const
    {
        return m_arc ? std::tan(m_arc->sweep() * (toParam - fromParam) / m_length / 4) : 0;
    }

    void appendSamples(double fromParam, double toParam, double deviation, PvArray<PvGePoint2d>& points,
                       PvArray<double>* params) const
    {
        const std::size_t firstNew = params ? params->size() : 0;
        curve().appendSamplePoints(toOwn(fromParam), toOwn(toParam), deviation, points, params);
        for (std::size_t i = firstNew; params && i < params->size(); ++i)
            (*params)[i] = fromOwn((*params)[i]);
    }

private:
    const PvGeCurve2d& curve() const { return m_arc ? static_cast<const PvGeCurve2d&>(*m_arc) : m_chord; }
    double lengthPerOwnParam() const { return m_arc ? m_arc->radius() : m_length; }
    double toOwn(double param) const { return (param - m_startParam) / lengthPerOwnParam(); }
    double fromOwn(double ownParam) const { return m_startParam + ownParam * lengthPerOwnParam(); }

    PvGeLineSeg2d m_chord;
    std::optional<PvGeCircArc2d> m_arc;
    double m_startParam;
    double m_length;
};

/// Hands out the segments in order. Those between coincident vertices have no points of their own and are passed over.
class SegmentWalk
{
public:
    explicit SegmentWalk(const PvGePolyline2d& polyline) : SegmentWalk(polyline, polyline.isClosed()) {}
    SegmentWalk(const PvGePolyline2d& polyline, bool withClosingSegment)
        : m_polyline(polyline), m_count(polyline.vertices().size())
    {
        if (m_count > 0 && !withClosingSegment)
            --m_count;
    }

    std::optional<Segment> next()
    {
        const PvArray<PvGePoint2d>& vertices = m_polyline.vertices();
        while (m_index < m_count) {
            const std::size_t index = m_index++;
            const PvGePoint2d& end = vertices[m_index % vertices.size()];
            if (vertices[index] == end)
                continue;
            const Segment segment(vertices[index], end, m_polyline.bulgeAt(index), m_walked);
            m_walked = segment.endParam();
            return segment;
        }
        return std::nullopt;
    }

    /// Walks to the end, and tells the length of all the segments.
    double finish()
    {
        while (next()) {
        }
        return m_walked;
    }

private:
    const PvGePolyline2d& m_polyline;
    std::size_t m_count;
    std::size_t m_index = 0;
    double m_walked = 0;
};

/// Calls `visit(segment, from, to)` for each segment's share of a parameter range.
template <class Visit>
void forEachShare(const PvGePolyline2d& polyline, double fromParam, double toParam, Visit visit)
{
    SegmentWalk walk(polyline);
    while (const auto segment = walk.next()) {
        const double from = std::max(fromParam, segment->startParam());
        const double to = std::min(toParam, segment->endParam());
        if (from < to)
            visit(*segment, from, to);
        if (segment->endParam() >= toParam)
            break;
    }
}

std::optional<double> findParam(const PvGePolyline2d& polyline, const PvGePoint2d& point, const PvGeTolerance& tol)
{
    SegmentWalk walk(polyline);
    while (const auto segment = walk.next()) {
        if (const auto param = segment->paramIfOn(point, tol))
            return param;
    }
    return std::nullopt;
}

std::optional<PvGePoint2d> findPoint(SegmentWalk& walk, double param)
{
    while (const auto segment = walk.next()) {
        if (param <= segment->endParam())
            return segment->pointAt(param);
    }
    return std::nullopt;
}

/// Of the figure that the polyline makes with the way back to its first vertex.
double enclosedArea(const PvGePolyline2d& polyline)
{
    const PvArray<PvGePoint2d>& vertices = polyline.vertices();
    double sum = 0;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const PvGePoint2d& start = vertices[i];
        const PvGePoint2d& end = vertices[(i + 1) % vertices.size()];
        sum += (start - vertices[0]).crossProduct(end - vertices[0]) / 2;
        if (start != end && pvIsNonZero(polyline.bulgeAt(i)))
            sum += PvGeCircArc2d(start, end, polyline.bulgeAt(i)).area(0, 0).value();
    }
    return std::abs(sum);
}

} // namespace

PvGePolyline2d::PvGePolyline2d(std::span<const PvGePoint2d> vertices, std::span<const double> bulges)
    : m_vertices(vertices), m_bulges(bulges)
{}

PvGePolyline2d::PvGePolyline2d(const PvGeCurve2d& curve, double deviation)
{
    if (!curve.getInterval().isBounded())
        pvgeReportError(PvResult::InvalidInput);
    curve.getSamplePoints(curve.getInterval(), deviation, m_vertices);
}

bool PvGePolyline2d::hasBulges() const
{
    return std::any_of(m_bulges.begin(), m_bulges.end(), [](double bulge) { return pvIsNonZero(bulge); });
}

void PvGePolyline2d::setFitPointAt(int index, const PvGePoint2d& point)
{
    if (index < 0 || index >= numFitPoints())
        return pvgeReportError(PvResult::InvalidInput);
    m_vertices[index] = point;
}

double PvGePolyline2d::endParam() const
{
    return SegmentWalk(*this, false).finish();
}

std::optional<PvGePolyline2d> PvGePolyline2d::subPolyline(double fromParam, double toParam) const
{
    if (fromParam < 0 || fromParam > toParam || fromParam >= getInterval().upperBound() - kPvEpsilon)
        return std::nullopt;
    PvGePolyline2d piece;
    piece.m_vertices.push_back(evalPoint(fromParam));
    forEachShare(*this, fromParam, toParam, [&piece](const Segment& segment, double from, double to) {
        piece.m_vertices.push_back(segment.pointAt(to));
        piece.m_bulges.push_back(segment.bulgeBetween(from, to));
    });
    if (!piece.hasBulges())
        piece.m_bulges.clear();
    return piece;
}

std::unique_ptr<PvGeEntity2d> PvGePolyline2d::copy() const
{
    return std::make_unique<PvGePolyline2d>(*this);
}

bool PvGePolyline2d::isEqualTo(const PvGeEntity2d& other, const PvGeTolerance& tol) const
{
    if (other.type() != type())
        return false;
    const auto& that = static_cast<const PvGePolyline2d&>(other);
    return std::equal(m_bulges.begin(), m_bulges.end(), that.m_bulges.begin(), that.m_bulges.end(),
                      [&](double a, double b) { return pvEqual(a, b, tol.equalPoint); }) &&
           std::equal(m_vertices.begin(), m_vertices.end(), that.m_vertices.begin(), that.m_vertices.end(),
                      [&](const PvGePoint2d& a, const PvGePoint2d& b) { return a.isEqualTo(b, tol); });
}

bool PvGePolyline2d::isOn(const PvGePoint2d& point, const PvGeTolerance& tol) const
{
    return isAtAnEnd(point, tol) || findParam(*this, point, tol);
}

PvGePolyline2d& PvGePolyline2d::transformBy(const PvGeMatrix2d& matrix)
{
    for (PvGePoint2d& vertex : m_vertices)
        vertex = matrix * vertex;
    if (matrix.det() < 0) {
        for (double& bulge : m_bulges)
            bulge = -bulge;
    }
    return *this;
}

PvGeInterval PvGePolyline2d::getInterval() const
{
    return {0, SegmentWalk(*this).finish()};
}

PvGePoint2d PvGePolyline2d::evalPoint(double param) const
{
    if (param < 0 || !std::isfinite(param)) {
        pvgeReportError(PvResult::InvalidInput);
        return startPoint();
    }
    SegmentWalk walk(*this);
    if (const auto point = findPoint(walk, param))
        return *point;

    const double total = walk.finish();
    if (total > 0 && isClosed())
        return evalPoint(std::fmod(param, total));
    if (pvIsNonZero(param - total))
        pvgeReportError(PvResult::InvalidInput);
    return endPoint();
}

std::optional<PvGePoint2d> PvGePolyline2d::hasStartPoint() const
{
    return m_vertices.empty() ? std::nullopt : std::optional(startPoint());
}

std::optional<PvGePoint2d> PvGePolyline2d::hasEndPoint() const
{
    return m_vertices.empty() ? std::nullopt : std::optional(endPoint());
}

bool PvGePolyline2d::isClosed(const PvGeTolerance& tol) const
{
    return m_vertices.empty() || startPoint().isEqualTo(endPoint(), tol);
}

double PvGePolyline2d::paramOf(const PvGePoint2d& point, const PvGeTolerance& tol) const
{
    if (const auto param = findParam(*this, point, tol))
        return *param;
    if (point != endPoint())
        pvgeReportError(PvResult::InvalidInput);
    return getInterval().upperBound();
}

std::optional<PvGeLine2d> PvGePolyline2d::isLinear(const PvGeTolerance& tol) const
{
    const PvGeLine2d line(startPoint(), endPoint());
    const auto isOnLine = [&](const PvGePoint2d& vertex) { return line.isOnSupportingLine(vertex, tol); };
    if (hasBulges() || !std::all_of(m_vertices.begin(), m_vertices.end(), isOnLine))
        return std::nullopt;
    return line;
}

std::optional<double> PvGePolyline2d::area(double startParam, double endParam, const PvGeTolerance&) const
{
    if (startParam == endParam || (startParam == 0 && endParam == getInterval().upperBound()))
        return enclosedArea(*this);
    const auto piece = subPolyline(startParam, endParam);
    return piece ? std::optional(enclosedArea(*piece)) : std::nullopt;
}

void PvGePolyline2d::appendSamplePoints(double fromParam, double toParam, double deviation,
                                        PvArray<PvGePoint2d>& points, PvArray<double>* params) const
{
    if (!checkFinite(fromParam, toParam))
        return;
    if (fromParam == toParam) {
        fromParam = 0;
        toParam = getInterval().upperBound();
    }
    forEachShare(*this, fromParam, toParam, [&](const Segment& segment, double from, double to) {
        segment.appendSamples(from, to, deviation, points, params);
    });
}
