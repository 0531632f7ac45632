#include "kernel/db/entities/hatch/PvDbHatchLoop.h"

#include "kernel/db/entities/hatch/PvHatchXDataFiler.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeExtents2d.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/simplifier/PvGiArcSampling.h"
#include "kernel/gi/simplifier/PvGiSplineSampling.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

/// The edge codes of both formats.
enum class EdgeCode : std::uint8_t { Line = 1, CircularArc = 2, EllipticArc = 3, Spline = 4, Other = 255 };

constexpr double kBulgeTolerance = 1e-10;
constexpr double kKnotTolerance = 1e-9;
constexpr int kLoopPrecision = 16;

/// Spline edges keep their fit data from this version on, except in extended data, which never hold them.
bool hasFitData(const PvDbFiler& filer)
{
    return filer.version() >= DwgVersion::R2010Beta && !dynamic_cast<const PvHatchXDataFiler*>(&filer);
}

/// What a broken edge throws while it is built; such an edge is left out and the loop goes on.
bool isBrokenEdge(const PvError& error)
{
    const PvResult code = error.code();
    return code == PvResult::InvalidInput || code == PvResult::GeneralModelingFailure ||
           code == PvResult::DegenerateGeometry;
}

/// The arc from the angles of a file: from the x axis, in the arc's own turning sense.
PvGeCircArc2d arcFrom(const PvGePoint2d& center, double radius, double startAngle, double endAngle,
                      bool counterClockwise)
{
    if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(startAngle) || !std::isfinite(endAngle))
        throw PvError(PvResult::InvalidInput);
    while (endAngle < startAngle)
        endAngle += kPvTwoPi;
    return PvGeCircArc2d(center, radius, startAngle, endAngle, PvGeVector2d::kXAxis, !counterClockwise);
}

/// `majorVector` reaches from the centre to the end of the major axis. The angles are ellipse parameters. A negative
/// ratio, which some writers file, measures the minor radius the other way along the minor axis: the point at each
/// parameter is the same as with the minor axis turned round and the ratio's size.
PvGeEllipArc2d ellipseFrom(const PvGePoint2d& center, const PvGeVector2d& majorVector, double ratio, double startParam,
                           double endParam, bool counterClockwise)
{
    const double majorRadius = majorVector.length();
    if (!(majorRadius > 0) || ratio == 0 || !std::isfinite(majorRadius) || !std::isfinite(ratio) ||
        !std::isfinite(startParam) || !std::isfinite(endParam))
        throw PvError(PvResult::InvalidInput);
    const PvGeVector2d major = majorVector / majorRadius;
    const bool minorTurnsLeft = counterClockwise == (ratio > 0);
    const PvGeVector2d minor = minorTurnsLeft ? PvGeVector2d(-major.y, major.x) : PvGeVector2d(major.y, -major.x);
    while (endParam < startParam)
        endParam += kPvTwoPi;
    return PvGeEllipArc2d(center, major, minor, majorRadius, majorRadius * std::abs(ratio), startParam, endParam);
}

struct SplineData {
    int degree = 0;
    bool rational = false;
    bool periodic = false;
    PvArray<double> knots;
    PvArray<PvGePoint2d> controlPoints;
    PvArray<double> weights;
    PvArray<PvGePoint2d> fitPoints;
    PvGeVector2d startTangent, endTangent;

    /// The definition holds; the fit data, if any, are kept beside it, as the file gave them.
    PvGeNurbCurve2d curve() const
    {
        if (degree < 1 || controlPoints.size() < 2 || knots.size() != controlPoints.size() + degree + 1)
            throw PvError(PvResult::InvalidInput);
        PvGeNurbDefinition definition{.degree = degree, .knots = PvGeKnotVector(knots, kKnotTolerance)};
        for (const PvGePoint2d& point : controlPoints)
            definition.controlPoints.push_back(PvGePoint3d(point));
        if (rational)
            definition.weights = weights;
        PvGeNurbCurve2d spline;
        if (fitPoints.empty())
            spline.set(std::move(definition), periodic);
        else
            spline.setDefinitionAndFitData(std::move(definition), fitData(), periodic);
        // Weights that sum to zero along the edge send it off to infinity: no outline to fill.
        if (spline.getDefinitionData().hasPole())
            throw PvError(PvResult::GeneralModelingFailure);
        return spline;
    }

    /// A zero tangent is none: the curve has no curvature at that end.
    PvGeFitData fitData() const
    {
        PvGeFitData fit;
        for (const PvGePoint2d& point : fitPoints)
            fit.points.push_back(PvGePoint3d(point));
        if (!startTangent.isZeroLength())
            fit.startTangent = PvGeVector3d(startTangent);
        if (!endTangent.isZeroLength())
            fit.endTangent = PvGeVector3d(endTangent);
        return fit;
    }
};

SplineData splineOf(const PvGeNurbCurve2d& spline)
{
    SplineData data;
    data.degree = spline.degree();
    data.rational = spline.isRational();
    data.periodic = spline.isPeriodic().has_value();
    for (int i = 0; i < spline.numKnots(); ++i)
        data.knots.push_back(spline.knotAt(i));
    for (int i = 0; i < spline.numControlPoints(); ++i) {
        data.controlPoints.push_back(spline.controlPointAt(i));
        data.weights.push_back(data.rational ? spline.weightAt(i) : 1.0);
    }
    const PvGeFitData& fit = spline.getFitData();
    for (const PvGePoint3d& point : fit.points)
        data.fitPoints.push_back(point.convert2d());
    data.startTangent = fit.startTangent.value_or(PvGeVector3d()).convert2d();
    data.endTangent = fit.endTangent.value_or(PvGeVector3d()).convert2d();
    return data;
}

EdgeCode codeOf(const PvDbHatchEdge& edge)
{
    return static_cast<EdgeCode>(edge.index() + 1);
}

/// Ellipse edges of DXF files give polar angles where DWG gives parameters. Under a negative ratio the angles grow
/// as the parameters fall, and the parameter of an angle is the negated one of the ratio's size.
double dxfAngleToParam(double angle, double ratio)
{
    return ratio < 0 ? -pvEllipseAngleToParam(angle, -ratio) : pvEllipseAngleToParam(angle, ratio);
}

/// A group that writers may leave out: its value if the next group has the code, else the default.
template <class Read>
auto optionalGroup(PvDbDxfFiler& filer, int code, decltype(std::declval<Read>()()) fallback, Read read)
{
    return filer.nextIs(code) ? read() : fallback;
}

double optionalDouble(PvDbDxfFiler& filer, int code, double fallback = 0.0)
{
    return optionalGroup(filer, code, fallback, [&] { return filer.readDouble(); });
}

double optionalAngle(PvDbDxfFiler& filer, int code)
{
    return optionalGroup(filer, code, 0.0, [&] { return filer.readAngle(); });
}

PvGePoint2d optionalPoint(PvDbDxfFiler& filer, int code)
{
    return optionalGroup(filer, code, PvGePoint2d(), [&] { return filer.readPoint2d(); });
}

std::int32_t optionalInt(PvDbDxfFiler& filer, int code, std::int32_t fallback = 0)
{
    return optionalGroup(filer, code, fallback, [&] { return filer.readInt32(); });
}

/// A count: at least 0, and at most what the object's groups can hold.
std::size_t optionalCount(PvDbDxfFiler& filer, int code)
{
    return filer.nextIs(code) ? filer.readCount() : 0;
}

SplineData readDxfSpline(PvDbDxfFiler& filer)
{
    SplineData data;
    data.degree = optionalInt(filer, 94);
    data.rational = optionalInt(filer, 73) != 0;
    data.periodic = optionalInt(filer, 74) != 0;
    const std::size_t knotCount = optionalCount(filer, 95);
    const std::size_t controlCount = optionalCount(filer, 96);
    data.knots.reserve(knotCount);
    for (std::size_t i = 0; i < knotCount && filer.nextIs(40); ++i)
        data.knots.push_back(filer.readDouble());
    data.controlPoints.reserve(controlCount);
    for (std::size_t i = 0; i < controlCount && filer.nextIs(10); ++i) {
        data.controlPoints.push_back(filer.readPoint2d());
        data.weights.push_back(data.rational ? optionalDouble(filer, 42, 1.0) : 1.0);
    }
    // Before that version a group 97 here is the loop's count of source entities.
    if (hasFitData(filer) && filer.peekItem() == 97) {
        filer.nextItem();
        const std::size_t fitCount = filer.readCount();
        for (std::size_t i = 0; i < fitCount && filer.nextIs(11); ++i)
            data.fitPoints.push_back(filer.readPoint2d());
        if (fitCount > 0) {
            data.startTangent = optionalPoint(filer, 12).asVector();
            data.endTangent = optionalPoint(filer, 13).asVector();
        }
    }
    return data;
}

PvDbHatchEdge dxfEdgeGeometry(PvDbDxfFiler& filer, EdgeCode code)
{
    switch (code) {
    case EdgeCode::Line: {
        const PvGePoint2d start = optionalPoint(filer, 10);
        const PvGePoint2d end = optionalPoint(filer, 11);
        return PvGeLineSeg2d(start, end);
    }
    case EdgeCode::CircularArc: {
        const PvGePoint2d center = optionalPoint(filer, 10);
        const double radius = optionalDouble(filer, 40);
        const double start = optionalAngle(filer, 50);
        const double end = optionalAngle(filer, 51);
        return arcFrom(center, radius, start, end, optionalInt(filer, 73, 1) != 0);
    }
    case EdgeCode::EllipticArc: {
        const PvGePoint2d center = optionalPoint(filer, 10);
        const PvGeVector2d major = optionalPoint(filer, 11).asVector();
        const double ratio = optionalDouble(filer, 40);
        const double startAngle = optionalAngle(filer, 50);
        const double endAngle = optionalAngle(filer, 51);
        const double start = dxfAngleToParam(startAngle, ratio);
        // Where parameters fall as angles grow, a whole turn of angles would end where it starts.
        const bool isWhole = ratio < 0 && pvEqual(std::abs(endAngle - startAngle), kPvTwoPi);
        const double end = isWhole ? start + kPvTwoPi : dxfAngleToParam(endAngle, ratio);
        return ellipseFrom(center, major, ratio, start, end, optionalInt(filer, 73, 1) != 0);
    }
    case EdgeCode::Spline: return readDxfSpline(filer).curve();
    default: throw PvError(PvResult::InvalidGroupCode);
    }
}

PvDbHatchEdge readDwgEdgeGeometry(PvDbDwgFiler& filer, EdgeCode code)
{
    switch (code) {
    case EdgeCode::Line: {
        const PvGePoint2d start = filer.readPoint2d();
        const PvGePoint2d end = filer.readPoint2d();
        return PvGeLineSeg2d(start, end);
    }
    case EdgeCode::CircularArc: {
        const PvGePoint2d center = filer.readPoint2d();
        const double radius = filer.readDouble();
        const double start = filer.readDouble();
        const double end = filer.readDouble();
        return arcFrom(center, radius, start, end, filer.readBool());
    }
    case EdgeCode::EllipticArc: {
        const PvGePoint2d center = filer.readPoint2d();
        const PvGeVector2d major = filer.readVector2d();
        const double ratio = filer.readDouble();
        const double start = filer.readDouble();
        const double end = filer.readDouble();
        return ellipseFrom(center, major, ratio, start, end, filer.readBool());
    }
    default: {
        SplineData data;
        data.degree = filer.readInt32();
        data.rational = filer.readBool();
        data.periodic = filer.readBool();
        const std::size_t knotCount = filer.readCount(PvMinBits::Double);
        const std::size_t controlCount = filer.readCount(PvMinBits::Point2d + (data.rational ? PvMinBits::Double : 0));
        data.knots.reserve(knotCount);
        for (std::size_t i = 0; i < knotCount; ++i)
            data.knots.push_back(filer.readDouble());
        data.controlPoints.reserve(controlCount);
        for (std::size_t i = 0; i < controlCount; ++i) {
            data.controlPoints.push_back(filer.readPoint2d());
            data.weights.push_back(data.rational ? filer.readDouble() : 1.0);
        }
        if (hasFitData(filer)) {
            const std::size_t fitCount = filer.readCount(PvMinBits::Point2d);
            if (fitCount > 0) {
                data.fitPoints.reserve(fitCount);
                for (std::size_t i = 0; i < fitCount; ++i)
                    data.fitPoints.push_back(filer.readPoint2d());
                data.startTangent = filer.readVector2d();
                data.endTangent = filer.readVector2d();
            }
        }
        return data.curve();
    }
    }
}

/// Extended data keep a spline's degree as a 16-bit number, where DWG files have 32 bits.
void writeSplineDegree(PvDbDwgFiler& filer, int degree)
{
    if (dynamic_cast<PvHatchXDataFiler*>(&filer))
        filer.writeInt16(static_cast<std::int16_t>(degree));
    else
        filer.writeInt32(degree);
}

bool isKnownEdge(std::uint8_t code)
{
    return code >= static_cast<std::uint8_t>(EdgeCode::Line) && code <= static_cast<std::uint8_t>(EdgeCode::Spline);
}

/// Adds what `read` builds, leaving out an edge whose geometry is broken.
template <class Read>
void appendEdge(PvArray<PvDbHatchEdge>& edges, Read read)
{
    try {
        edges.push_back(read());
    } catch (const PvError& error) {
        if (!isBrokenEdge(error))
            throw;
    }
}

template <class Curve>
void appendSamples(const Curve& curve, double deviation, PvArray<PvGePoint2d>& points)
{
    PvArray<PvGePoint2d> samples;
    const PvGeInterval range = curve.getInterval();
    curve.getSamplePoints(range.lowerBound(), range.upperBound(), deviation, samples);
    points.append(samples);
}

/// The points of an arc whose chords stay within `deviation` of it where it may reach `window`. An arc whose own
/// sampling, bounded in number of chords, keeps within the deviation is sampled so, as without a window; one far
/// larger than the window, whose own chords may stray from it by more than the window is wide, is cut finer only
/// where it may show. Answers whether it was.
template <class Arc>
bool appendArcSamples(const Arc& arc, double deviation, const std::optional<PvGeExtents2d>& window,
                      PvArray<PvGePoint2d>& points)
{
    if (!window || !window->isValidExtents()) {
        appendSamples(arc, deviation, points);
        return false;
    }
    const PvGeEllipArc2d ellipse(arc);
    const auto inSpace = [](const PvGeVector2d& v) { return PvGeVector3d(v.x, v.y, 0); };
    const PvGeEllipArc3d inPlane(PvGePoint3d(ellipse.center().x, ellipse.center().y, 0), inSpace(ellipse.majorAxis()),
                                 inSpace(ellipse.minorAxis()), ellipse.majorRadius(), ellipse.minorRadius(),
                                 ellipse.startAng(), ellipse.endAng());
    const double from = inPlane.startAng();
    const double to = inPlane.endAng();
    if (!pvGiIsSampledCoarsely(inPlane, from, to, deviation)) {
        appendSamples(arc, deviation, points);
        return false;
    }
    PvArray<PvGePoint3d> samples;
    const bool follows = pvGiAppendArcSamples(inPlane, from, to, pvGiWholeArcDeviation(inPlane, deviation),
                                              PvGiSamplingWindow{.inTargetPlane = *window}, samples);
    for (const PvGePoint3d& sample : samples)
        points.push_back(sample.convert2d());
    return follows;
}

/// The same of a spline edge: one whose own sampling keeps to a share of its size coarser than the deviation is cut
/// that finely only where it may reach the window.
bool appendSplineSamples(const PvGeNurbCurve2d& curve, double deviation, const std::optional<PvGeExtents2d>& window,
                         PvArray<PvGePoint2d>& points)
{
    const PvGeNurbDefinition& definition = curve.getDefinitionData();
    if (!window || !window->isValidExtents() || definition.isEmpty()) {
        appendSamples(curve, deviation, points);
        return false;
    }
    const PvGiSamplingWindow inPlane{.inTargetPlane = *window};
    const PvGiSplineDeviations deviations = pvGiSplineDeviations(definition.controlPoints, deviation);
    if (!deviations.mayRefine() || !pvGiSplineDeviationInWindow(definition.controlPoints, deviations, inPlane)) {
        appendSamples(curve, deviation, points);
        return false;
    }
    const PvGeInterval range = curve.getInterval();
    PvArray<PvGePoint3d> samples;
    const bool follows = pvGiAppendSplineSamples(PvGeNurbCurve3d(definition), range.lowerBound(), range.upperBound(),
                                                 deviations, inPlane, samples);
    for (const PvGePoint3d& sample : samples)
        points.push_back(sample.convert2d());
    return follows;
}

void appendEdgePieces(std::span<const PvGePoint2d> points, PvArray<PvGeEdge2d>& edges)
{
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (!points[i].coincidesInItsDigits(points[i - 1]))
            edges.push_back({points[i - 1], points[i]});
    }
}

} // namespace

void PvDbHatchLoop::dropRepeatedLastVertex()
{
    if (isClosed && vertices.size() > 1 && vertices.back().coincidesInItsDigits(vertices.front())) {
        vertices.pop_back();
        if (bulges.size() > vertices.size())
            bulges.pop_back();
    }
}

namespace {

/// Points of a loop closer than this, relative to its size, meet.
constexpr double kChainTolerance = 1e-6;

struct EdgeEnds {
    PvGePoint2d start;
    PvGePoint2d end;
};

EdgeEnds endsOf(const PvDbHatchEdge& edge)
{
    return std::visit(
        [](const auto& curve) {
            const PvGeInterval range = curve.getInterval();
            return EdgeEnds{curve.evalPoint(range.lowerBound()), curve.evalPoint(range.upperBound())};
        },
        edge);
}

/// Of the size of the box round the points, and no finer than the rounding of their coordinates: a loop a
/// hundred-billionth across has all its ends within a millionth of a unit, and the ends of one far from the origin
/// differ by the rounding of their digits.
PvGeTolerance chainTolerance(std::span<const EdgeEnds> ends)
{
    PvGeExtents2d box;
    for (const EdgeEnds& edge : ends) {
        box.addPoint(edge.start);
        box.addPoint(edge.end);
    }
    const PvGeVector2d size = box.maxPoint() - box.minPoint();
    const double magnitude = std::max({std::abs(box.minPoint().x), std::abs(box.minPoint().y),
                                       std::abs(box.maxPoint().x), std::abs(box.maxPoint().y)});
    return PvGeTolerance(std::max(kChainTolerance * (size.x + size.y), pvRoundingTolerance(magnitude)));
}

} // namespace

void PvDbHatchLoop::makeClosedChain()
{
    // A polyline loop closes by its nature.
    if (isPolyline())
        return;
    if (edges.empty())
        throw PvError(PvResult::InvalidInput);
    PvArray<EdgeEnds> ends;
    ends.reserve(edges.size());
    for (const PvDbHatchEdge& edge : edges)
        ends.push_back(endsOf(edge));
    const PvGeTolerance tol = chainTolerance(ends);
    PvGePoint2d current = ends[0].end;
    for (std::size_t next = 1; next < edges.size(); ++next) {
        std::size_t found = next;
        bool reversed = false;
        for (; found < edges.size(); ++found) {
            if (ends[found].start.isEqualTo(current, tol))
                break;
            if (ends[found].end.isEqualTo(current, tol)) {
                reversed = true;
                break;
            }
        }
        if (found == edges.size())
            throw PvError(PvResult::InvalidInput);
        if (reversed) {
            std::visit([](auto& curve) { curve.reverseParam(); }, edges[found]);
            std::swap(ends[found].start, ends[found].end);
        }
        std::swap(edges[found], edges[next]);
        std::swap(ends[found], ends[next]);
        current = ends[next].end;
    }
    if (!current.isEqualTo(ends[0].start, tol))
        throw PvError(PvResult::InvalidInput);
}

void PvDbHatchLoop::transformBy(const PvGeMatrix2d& matrix, bool keepPolyline)
{
    const bool keepsShapes = matrix.isUniScaledOrtho();
    if (isPolyline()) {
        if (keepPolyline)
            return;
        const bool bulged =
            std::ranges::any_of(bulges, [](double bulge) { return std::abs(bulge) >= kBulgeTolerance; });
        if (!bulged || keepsShapes) {
            for (PvGePoint2d& vertex : vertices)
                vertex.transformBy(matrix);
            // A mirror turns every arc the other way.
            if (matrix.getCsXAxis().crossProduct(matrix.getCsYAxis()) < 0) {
                for (double& bulge : bulges)
                    bulge = -bulge;
            }
            return;
        }
        convertPolylineToEdges();
    }
    for (PvDbHatchEdge& edge : edges) {
        if (const auto* arc = std::get_if<PvGeCircArc2d>(&edge); arc && !keepsShapes)
            edge = PvGeEllipArc2d(*arc);
        std::visit([&](auto& curve) { curve.transformBy(matrix); }, edge);
    }
}

void PvDbHatchLoop::convertPolylineToEdges()
{
    const std::size_t count = vertices.size();
    edges.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const PvGePoint2d& start = vertices[i];
        const PvGePoint2d& end = vertices[(i + 1) % count];
        const double bulge = i < bulges.size() ? bulges[i] : 0.0;
        const std::optional<PvGeCircArc2d> arc =
            std::abs(bulge) < kBulgeTolerance ? std::nullopt : PvGeCircArc2d::fromBulge(start, end, bulge);
        if (arc)
            edges.push_back(*arc);
        else
            edges.push_back(PvGeLineSeg2d(start, end));
    }
    vertices.clear();
    bulges.clear();
    type.clear(PvHatchLoopType::kPolyline);
}

bool PvDbHatchLoop::isClosedCurveBridgeLoop(double tolerance) const
{
    constexpr std::size_t kEdges = 3;
    if (isPolyline() || edges.size() != kEdges)
        return false;
    const auto isLine = [](const PvDbHatchEdge& edge) { return std::holds_alternative<PvGeLineSeg2d>(edge); };
    const auto isClosedCurve = [&](const PvDbHatchEdge& edge) {
        if (const auto* arc = std::get_if<PvGeCircArc2d>(&edge))
            return std::abs(std::abs(arc->sweep()) - 2 * std::numbers::pi) * arc->radius() <= tolerance;
        return std::visit(
            [&](const auto& curve) { return curve.startPoint().isEqualTo(curve.endPoint(), PvGeTolerance(tolerance)); },
            edge);
    };
    for (std::size_t k = 0; k < kEdges; ++k) {
        if (!isLine(edges[k]) && isClosedCurve(edges[k]) && isLine(edges[(k + 1) % kEdges]) &&
            isLine(edges[(k + 2) % kEdges]))
            return true;
    }
    return false;
}

PvGeHatchLoop PvDbHatchLoop::tessellated(double deviation, const std::optional<PvGeExtents2d>& window,
                                         bool* followsWindow) const
{
    PvGeHatchLoop loop{.type = type, .edges = {}};
    PvArray<PvGePoint2d> points;
    bool follows = false;
    const auto appendArc = [&](const auto& arc) {
        follows = appendArcSamples(arc, deviation, window, points) || follows;
    };
    if (isPolyline()) {
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const PvGePoint2d& start = vertices[i];
            const PvGePoint2d& end = vertices[(i + 1) % vertices.size()];
            const double bulge = i < bulges.size() ? bulges[i] : 0.0;
            points.clear();
            const std::optional<PvGeCircArc2d> arc =
                std::abs(bulge) > kBulgeTolerance ? PvGeCircArc2d::fromBulge(start, end, bulge) : std::nullopt;
            if (arc) {
                appendArc(*arc);
            } else {
                points.push_back(start);
                points.push_back(end);
            }
            appendEdgePieces(points, loop.edges);
        }
    } else {
        for (const PvDbHatchEdge& edge : edges) {
            points.clear();
            std::visit(
                [&](const auto& curve) {
                    using Curve = std::decay_t<decltype(curve)>;
                    if constexpr (std::is_same_v<Curve, PvGeLineSeg2d>) {
                        points.push_back(curve.startPoint());
                        points.push_back(curve.endPoint());
                    } else if constexpr (std::is_same_v<Curve, PvGeCircArc2d> ||
                                         std::is_same_v<Curve, PvGeEllipArc2d>) {
                        appendArc(curve);
                    } else {
                        follows = appendSplineSamples(curve, deviation, window, points) || follows;
                    }
                },
                edge);
            appendEdgePieces(points, loop.edges);
        }
    }
    if (followsWindow)
        *followsWindow = follows;
    return loop;
}

void PvDbHatchLoop::readDwg(PvDbDwgFiler& filer)
{
    type = PvFlags<PvHatchLoopType>::fromBits(filer.readUInt32());
    vertices.clear();
    bulges.clear();
    edges.clear();
    if (isPolyline())
        readDwgPolyline(filer);
    else
        readDwgEdges(filer);
}

void PvDbHatchLoop::readDwgEdges(PvDbDwgFiler& filer)
{
    const std::size_t count = filer.readCount(PvMinBits::Byte);
    edges.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        readDwgEdge(filer, filer.readUInt8());
}

void PvDbHatchLoop::readDwgPolyline(PvDbDwgFiler& filer)
{
    const bool hasBulges = filer.readBool();
    isClosed = filer.readBool();
    const std::size_t count = filer.readCount(PvMinBits::Point2d + (hasBulges ? PvMinBits::Double : 0));
    vertices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        vertices.push_back(filer.readPoint2d());
        if (hasBulges)
            bulges.push_back(filer.readDouble());
    }
    dropRepeatedLastVertex();
}

void PvDbHatchLoop::readDwgEdge(PvDbDwgFiler& filer, std::uint8_t code)
{
    if (isKnownEdge(code))
        appendEdge(edges, [&] { return readDwgEdgeGeometry(filer, static_cast<EdgeCode>(code)); });
}

void PvDbHatchLoop::writeDwg(PvDbDwgFiler& filer) const
{
    filer.writeUInt32(type.bits());
    if (isPolyline())
        writeDwgPolyline(filer);
    else
        writeDwgEdges(filer);
}

void PvDbHatchLoop::writeDwgPolyline(PvDbDwgFiler& filer) const
{
    const bool hasBulges = std::ranges::any_of(bulges, [](double b) { return std::abs(b) > kBulgeTolerance; });
    filer.writeBool(hasBulges);
    filer.writeBool(isClosed);
    filer.writeInt32(static_cast<std::int32_t>(vertices.size()));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        filer.writePoint2d(vertices[i]);
        if (hasBulges)
            filer.writeDouble(i < bulges.size() ? bulges[i] : 0.0);
    }
}

void PvDbHatchLoop::writeDwgEdges(PvDbDwgFiler& filer) const
{
    filer.writeInt32(static_cast<std::int32_t>(edges.size()));
    for (const PvDbHatchEdge& edge : edges) {
        filer.writeUInt8(static_cast<std::uint8_t>(codeOf(edge)));
        writeDwgEdge(filer, edge);
    }
}

void PvDbHatchLoop::writeDwgEdge(PvDbDwgFiler& filer, const PvDbHatchEdge& edge)
{
    std::visit(
        [&](const auto& curve) {
            using Curve = std::decay_t<decltype(curve)>;
            if constexpr (std::is_same_v<Curve, PvGeLineSeg2d>) {
                filer.writePoint2d(curve.startPoint());
                filer.writePoint2d(curve.endPoint());
            } else if constexpr (std::is_same_v<Curve, PvGeCircArc2d>) {
                filer.writePoint2d(curve.center());
                filer.writeDouble(curve.radius());
                filer.writeDouble(curve.xAxisStartAng());
                filer.writeDouble(curve.xAxisEndAng());
                filer.writeBool(!curve.isClockWise());
            } else if constexpr (std::is_same_v<Curve, PvGeEllipArc2d>) {
                filer.writePoint2d(curve.center());
                filer.writeVector2d(curve.majorVector());
                filer.writeDouble(curve.minorRadius() / curve.majorRadius());
                filer.writeDouble(curve.startAng());
                filer.writeDouble(curve.endAng());
                filer.writeBool(!curve.isClockWise());
            } else {
                const SplineData data = splineOf(curve);
                writeSplineDegree(filer, data.degree);
                filer.writeBool(data.rational);
                filer.writeBool(data.periodic);
                filer.writeInt32(static_cast<std::int32_t>(data.knots.size()));
                filer.writeInt32(static_cast<std::int32_t>(data.controlPoints.size()));
                for (const double knot : data.knots)
                    filer.writeDouble(knot);
                for (std::size_t i = 0; i < data.controlPoints.size(); ++i) {
                    filer.writePoint2d(data.controlPoints[i]);
                    if (data.rational)
                        filer.writeDouble(data.weights[i]);
                }
                if (hasFitData(filer)) {
                    filer.writeInt32(static_cast<std::int32_t>(data.fitPoints.size()));
                    if (!data.fitPoints.empty()) {
                        for (const PvGePoint2d& point : data.fitPoints)
                            filer.writePoint2d(point);
                        filer.writeVector2d(data.startTangent);
                        filer.writeVector2d(data.endTangent);
                    }
                }
            }
        },
        edge);
}

void PvDbHatchLoop::readDxf(PvDbDxfFiler& filer)
{
    type = PvFlags<PvHatchLoopType>::fromBits(filer.readUInt32());
    vertices.clear();
    bulges.clear();
    edges.clear();
    sourceIds.clear();
    if (isPolyline())
        readDxfPolyline(filer);
    else
        readDxfEdges(filer);
    const std::size_t idCount = optionalCount(filer, 97);
    sourceIds.reserve(idCount);
    for (std::size_t i = 0; i < idCount && filer.nextIs(330); ++i) {
        if (const PvDbObjectId id = filer.readObjectId(); !id.isNull())
            sourceIds.push_back(id);
    }
}

void PvDbHatchLoop::readDxfPolyline(PvDbDxfFiler& filer)
{
    const bool hasBulges = optionalInt(filer, 72) == 1;
    // A writer that leaves the flag out means a closed loop, as every hatch loop is drawn.
    isClosed = optionalInt(filer, 73, 1) != 0;
    const std::size_t count = optionalCount(filer, 93);
    vertices.reserve(count);
    for (std::size_t i = 0; i < count && filer.nextIs(10); ++i) {
        vertices.push_back(filer.readPoint2d());
        if (hasBulges)
            bulges.push_back(optionalDouble(filer, 42));
    }
    dropRepeatedLastVertex();
}

void PvDbHatchLoop::readDxfEdges(PvDbDxfFiler& filer)
{
    const std::size_t count = optionalCount(filer, 93);
    edges.reserve(count);
    for (std::size_t i = 0; i < count && filer.nextIs(72); ++i)
        readDxfEdge(filer, filer.readInt16());
}

void PvDbHatchLoop::readDxfEdge(PvDbDxfFiler& filer, std::int16_t code)
{
    appendEdge(edges, [&] { return dxfEdgeGeometry(filer, static_cast<EdgeCode>(code)); });
}

void PvDbHatchLoop::writeDxf(PvDbDxfFiler& filer) const
{
    filer.writeInt32(92, static_cast<std::int32_t>(type.bits()));
    if (isPolyline())
        writeDxfPolyline(filer);
    else
        writeDxfEdges(filer);
    writeDxfSourceIds(filer);
}

void PvDbHatchLoop::writeDxfPolyline(PvDbDxfFiler& filer) const
{
    const bool hasBulges = std::ranges::any_of(bulges, [](double b) { return std::abs(b) > kBulgeTolerance; });
    filer.writeInt16(72, hasBulges);
    filer.writeInt16(73, isClosed);
    filer.writeInt32(93, static_cast<std::int32_t>(vertices.size()));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        filer.writePoint2d(10, vertices[i], kLoopPrecision);
        if (hasBulges)
            filer.writeDouble(42, i < bulges.size() ? bulges[i] : 0.0, kLoopPrecision);
    }
}

void PvDbHatchLoop::writeDxfEdges(PvDbDxfFiler& filer) const
{
    filer.writeInt32(93, static_cast<std::int32_t>(edges.size()));
    for (const PvDbHatchEdge& edge : edges) {
        filer.writeInt16(72, static_cast<std::int16_t>(codeOf(edge)));
        std::visit(
            [&](const auto& curve) {
                using Curve = std::decay_t<decltype(curve)>;
                if constexpr (std::is_same_v<Curve, PvGeLineSeg2d>) {
                    filer.writePoint2d(10, curve.startPoint(), kLoopPrecision);
                    filer.writePoint2d(11, curve.endPoint(), kLoopPrecision);
                } else if constexpr (std::is_same_v<Curve, PvGeCircArc2d>) {
                    filer.writePoint2d(10, curve.center(), kLoopPrecision);
                    filer.writeDouble(40, curve.radius(), kLoopPrecision);
                    filer.writeAngle(50, curve.xAxisStartAng(), kLoopPrecision);
                    filer.writeAngle(51, curve.xAxisEndAng(), kLoopPrecision);
                    filer.writeInt16(73, !curve.isClockWise());
                } else if constexpr (std::is_same_v<Curve, PvGeEllipArc2d>) {
                    const double ratio = curve.minorRadius() / curve.majorRadius();
                    filer.writePoint2d(10, curve.center(), kLoopPrecision);
                    filer.writePoint2d(11, PvGePoint2d() + curve.majorVector(), kLoopPrecision);
                    filer.writeDouble(40, ratio, kLoopPrecision);
                    filer.writeAngle(50, pvEllipseParamToAngle(curve.startAng(), ratio), kLoopPrecision);
                    filer.writeAngle(51, pvEllipseParamToAngle(curve.endAng(), ratio), kLoopPrecision);
                    filer.writeInt16(73, !curve.isClockWise());
                } else {
                    const SplineData data = splineOf(curve);
                    filer.writeInt32(94, data.degree);
                    filer.writeInt16(73, data.rational);
                    filer.writeInt16(74, data.periodic);
                    filer.writeInt32(95, static_cast<std::int32_t>(data.knots.size()));
                    filer.writeInt32(96, static_cast<std::int32_t>(data.controlPoints.size()));
                    for (const double knot : data.knots)
                        filer.writeDouble(40, knot, kLoopPrecision);
                    for (std::size_t i = 0; i < data.controlPoints.size(); ++i) {
                        filer.writePoint2d(10, data.controlPoints[i], kLoopPrecision);
                        if (data.rational)
                            filer.writeDouble(42, data.weights[i], kLoopPrecision);
                    }
                    if (hasFitData(filer)) {
                        filer.writeInt32(97, static_cast<std::int32_t>(data.fitPoints.size()));
                        if (!data.fitPoints.empty()) {
                            for (const PvGePoint2d& point : data.fitPoints)
                                filer.writePoint2d(11, point, kLoopPrecision);
                            filer.writePoint2d(12, PvGePoint2d() + data.startTangent, kLoopPrecision);
                            filer.writePoint2d(13, PvGePoint2d() + data.endTangent, kLoopPrecision);
                        }
                    }
                }
            },
            edge);
    }
}

void PvDbHatchLoop::writeDxfSourceIds(PvDbDxfFiler& filer) const
{
    filer.writeInt32(97, static_cast<std::int32_t>(sourceIds.size()));
    for (const PvDbObjectId id : sourceIds)
        filer.writeObjectId(330, id);
}
