#include "kernel/db/entities/surfaces/PvDbPolylineAcis.h"

#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"
#include "kernel/db/entities/solids/PvDbAcisData.h"
#include "kernel/db/entities/solids/PvModelerGeometry.h"
#include "kernel/db/entities/surfaces/PvDbCreationEntity.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/runtime/PvNumbers.h"
#include "kernel/runtime/PvString.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <unordered_map>

namespace {

/// The page size of the stream that the model's text is loaded from.
constexpr std::size_t kSatPageSize = 2048;
/// Coordinates are written in fixed point with this many digits after the point.
constexpr int kCoordinateDigits = 17;
/// Records of the opening (body, lump, shell, wire), and those of each straight edge's block.
constexpr int kOpeningRecords = 4;
constexpr int kRecordsPerPoint = 5;
/// Curves whose ends lie this close meet.
constexpr PvGeTolerance kChainTolerance{1e-8};
/// The knot tolerance of a spline rebuilt from a NURBS edge.
constexpr double kSplineKnotTolerance = 1e-9;
/// The points that stand for an elliptical arc when the plane of a lightweight polyline is found.
constexpr int kArcPlaneSamples = 5;

constexpr std::u16string_view kHeaderTail = u"12 ACIS 4.00 NT 24 %ls\n1 9.9999999999999995e-007 1e-010 \n";
constexpr std::u16string_view kStraightDate = u"Thu Sep 27 10:12:43 2007";
constexpr std::u16string_view kSplineDate = u"Thu Sep 27 15:01:47 2007";
constexpr std::u16string_view kEndOfData = u"End-of-ACIS-data #\n";

/// Written in place of the writer's name in the product line: any text of that length serves.
constexpr std::size_t kProductIdLength = 33;
static_assert(kPvAcisProductId.size() == kProductIdLength);

PvString coordinate(double value)
{
    return pvDoubleToString(value, 'f', kCoordinateDigits, PvTrailingZeros::Keep);
}

/// The three coordinates, each as a separate argument of the record formats.
struct Coordinates {
    explicit Coordinates(const PvGePoint3d& point)
        : x(coordinate(point.x)), y(coordinate(point.y)), z(coordinate(point.z))
    {}
    explicit Coordinates(const PvGeVector3d& vector) : Coordinates(PvGePoint3d::kOrigin + vector) {}
    PvString x, y, z;
};

/// The opening line, the product line and the units line.
PvString header(int recordCount, std::u16string_view date)
{
    return pvFormat(u"400 %d 1 0 \n", recordCount) +
           pvFormat(u"%d %ls ", static_cast<int>(kProductIdLength), pvUtf8ToWide(kPvAcisProductId)) +
           pvFormat(kHeaderTail, date);
}

PvArray<PvGePoint3d> positionsOf(const PvDb3dPolyline& polyline, PvDbVertexType type)
{
    PvArray<PvGePoint3d> points;
    for (const auto& vertex : polyline.vertices()) {
        if (vertex->vertexType() == type)
            points.push_back(vertex->position());
    }
    return points;
}

PvString straightEdgeText(PvArray<PvGePoint3d> points, bool closed)
{
    if (closed && points.size() > 1 && !points.back().isEqualTo(points.front()))
        points.push_back(points.front());
    const int count = static_cast<int>(points.size());
    PvString text = header(kRecordsPerPoint * count + 1, kStraightDate);
    text += u"-0 body $-1 $1 $-1 $-1 #\n"
            u"-1 lump $-1 $-1 $2 $0 #\n"
            u"-2 shell $-1 $-1 $-1 $-1 $3 $1 #\n"
            u"-3 wire $-1 $-1 $7 $2 $-1 out #\n";
    for (int i = 0; i + 1 < count; ++i) {
        const int j = kOpeningRecords + kRecordsPerPoint * i;
        const Coordinates at(points[i]);
        const Coordinates direction(points[i + 1] - points[i]);
        const int next = i + 2 < count ? j + 8 : j + 3;
        const int previous = i > 0 ? j - 2 : j + 3;
        text += pvFormat(u"-%d point $-1 %ls %ls %ls #\n", j, at.x, at.y, at.z);
        text += pvFormat(u"-%d vertex $-1 $%d $%d #\n", j + 1, j + 2, j);
        text += pvFormat(u"-%d edge $-1 $%d $%d $%d $%d forward #\n", j + 2, j + 1, j + 6, j + 3, j + 4);
        text += pvFormat(u"-%d coedge $-1 $%d $%d $-1 $%d forward $3 $-1 #\n", j + 3, next, previous, j + 2);
        text += pvFormat(u"-%d straight-curve $-1 %ls %ls %ls %ls %ls %ls I I #\n", j + 4, at.x, at.y, at.z,
                         direction.x, direction.y, direction.z);
    }
    const int j = kOpeningRecords + kRecordsPerPoint * (count - 1);
    const Coordinates last(points.back());
    text += pvFormat(u"-%d point $-1 %ls %ls %ls #\n", j, last.x, last.y, last.z);
    text += pvFormat(u"-%d vertex $-1 $%d $%d #\n", j + 1, j - 3, j);
    text += kEndOfData;
    return text;
}

PvString splineEdgeText(const PvArray<PvGePoint3d>& points, int degree)
{
    const int knotCount = static_cast<int>(points.size()) - degree + 1;
    PvString text = header(11, kSplineDate);
    text += u"-0 body $-1 $1 $-1 $-1 #\n"
            u"-1 lump $-1 $-1 $2 $0 #\n"
            u"-2 shell $-1 $-1 $-1 $-1 $3 $1 #\n"
            u"-3 wire $-1 $-1 $4 $2 $-1 out #\n"
            u"-4 coedge $-1 $4 $4 $-1 $5 forward $3 $-1 #\n"
            u"-5 edge $-1 $6 $7 $4 $8 forward #\n"
            u"-6 vertex $-1 $5 $9 #\n"
            u"-7 vertex $-1 $5 $10 #\n";
    text += pvFormat(u"-8 intcurve-curve $-1 forward { exactcur nubs %d open %d \n", degree, knotCount);
    // The distinct knots 0 to k - 1: the end ones of multiplicity d, the others single.
    text += pvFormat(u"0 %d", degree);
    for (int i = 1; i <= knotCount - 2; ++i)
        text += pvFormat(u" %d 1", i);
    text += pvFormat(u" %d %d\n", knotCount - 1, degree);
    for (const PvGePoint3d& point : points) {
        const Coordinates at(point);
        text += pvFormat(u"%ls %ls %ls\n", at.x, at.y, at.z);
    }
    text += u"0 \nnull_surface \nnull_surface \nnullbs \nnullbs \nI I \n0 \n";
    // The discontinuities of the derivatives: at every inner knot, in the highest one the degree has.
    PvString inner = pvFormat(u"%d ", knotCount - 2);
    for (int i = 1; i <= knotCount - 2; ++i)
        inner += pvFormat(u"%d ", i);
    text += degree == 3 ? u"0\n" + inner + u"\n" : inner + u"\n0\n";
    const Coordinates first(points.front());
    const Coordinates last(points.back());
    text += u"\nF 1 F 0 } I I #\n";
    text += pvFormat(u"-9 point $-1 %ls %ls %ls #\n", first.x, first.y, first.z);
    text += pvFormat(u"-10 point $-1 %ls %ls %ls #\n", last.x, last.y, last.z);
    text += kEndOfData;
    return text;
}

constexpr int kQuadraticDegree = 2;
constexpr int kCubicDegree = 3;

PvGePoint3d startOf(const PvGeCurve3d& curve)
{
    return curve.evalPoint(curve.getInterval().lowerBound());
}

PvGePoint3d endOf(const PvGeCurve3d& curve)
{
    return curve.evalPoint(curve.getInterval().upperBound());
}

bool meet(const PvGePoint3d& a, const PvGePoint3d& b)
{
    return a.isEqualTo(b, kChainTolerance);
}

PvDbEntityPtr splineFrom(const PvGeNurbCurve3d& curve)
{
    const PvGeNurbDefinition& definition = curve.getDefinitionData();
    auto spline = pvCreate<PvDbSpline>();
    spline->setNurbsData(definition.degree, definition.isRational(), curve.isClosed(), curve.isPeriodic().has_value(),
                         definition.controlPoints, definition.knots.values(), definition.weights,
                         PvDbSpline::kDefaultTolerance, kSplineKnotTolerance);
    return spline;
}

bool isLineSegment(const PvGeCurve3d& curve)
{
    return curve.type() == PvGeEntityKind::kLineSeg3d;
}

PvDbEntityPtr polyline3dFrom(const PolylineFromSATBuilder::Segments& segments)
{
    auto polyline = pvCreate<PvDb3dPolyline>();
    const auto& curves = segments.curves();
    for (const auto& curve : curves) {
        if (isLineSegment(*curve))
            polyline->appendVertexAt(startOf(*curve));
    }
    if (!curves.empty() && isLineSegment(*curves.back()))
        polyline->appendVertexAt(endOf(*curves.back()));
    polyline->setClosed(segments.isClosed());
    return polyline;
}

/// The plane of the points; where they have none, the one through the first and the last point that differs from
/// it, with a normal across the line between them.
PvGeVector3d planeNormalOf(const PvArray<PvGePoint3d>& points)
{
    if (const std::optional<PvGePlane> plane = pvgeCalculatePlane(points))
        return plane->normal();
    for (std::size_t i = points.size(); i-- > 1;) {
        if (!points[i].isEqualTo(points.front()))
            return (points[i] - points.front()).perpVector().normal();
    }
    return PvGeVector3d::kZAxis;
}

PvDbEntityPtr lightweightPolylineFrom(const PolylineFromSATBuilder::Segments& segments)
{
    const auto& curves = segments.curves();
    PvArray<PvGePoint3d> points;
    for (const auto& curve : curves) {
        if (isLineSegment(*curve)) {
            points.push_back(startOf(*curve));
        } else if (curve->type() == PvGeEntityKind::kEllipArc3d) {
            const PvGeInterval range = curve->getInterval();
            for (int k = 0; k < kArcPlaneSamples; ++k)
                points.push_back(curve->evalPoint(range.lowerBound() + range.length() * k / (kArcPlaneSamples - 1)));
        }
    }
    auto polyline = pvCreate<PvDbPolyline>();
    if (curves.empty())
        return polyline;
    const PvGeVector3d normal = planeNormalOf(points);
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    const auto mapped = [&](const PvGePoint3d& point) { return toPlane * point; };
    const auto flat = [](const PvGePoint3d& point) { return PvGePoint2d{point.x, point.y}; };
    polyline->setNormal(normal);
    for (const auto& curve : curves) {
        if (isLineSegment(*curve)) {
            polyline->addVertexAt(polyline->numVerts(), flat(mapped(startOf(*curve))));
        } else if (curve->type() == PvGeEntityKind::kEllipArc3d) {
            const auto& arc = static_cast<const PvGeEllipArc3d&>(*curve);
            const double bulge = std::tan((arc.endAng() - arc.startAng()) / 4);
            polyline->addVertexAt(polyline->numVerts(), flat(mapped(arc.startPoint())),
                                  arc.normal().isCodirectionalTo(normal) ? bulge : -bulge);
        }
    }
    polyline->addVertexAt(polyline->numVerts(), flat(mapped(endOf(*curves.back()))));
    polyline->setElevation(mapped(startOf(*curves.front())).z);
    polyline->setClosed(segments.isClosed());
    return polyline;
}

/// The points where curves end, each end that lies within the chain tolerance of a point already met taken as that
/// point, found through a grid of cells twice as wide as the tolerance, so that the points an end meets lie in its
/// own cell or the next, and each end looks at a few points only.
class EndPointIndex
{
public:
    std::size_t pointOf(const PvGePoint3d& point)
    {
        const Cell cell = cellOf(point);
        std::size_t found = m_points.size();
        for (double dx = -1; dx <= 1; ++dx) {
            for (double dy = -1; dy <= 1; ++dy) {
                for (double dz = -1; dz <= 1; ++dz) {
                    const auto near = m_cells.find(Cell{cell.x + dx, cell.y + dy, cell.z + dz});
                    if (near == m_cells.end())
                        continue;
                    for (const std::size_t index : near->second) {
                        if (index < found && meet(m_points[index], point))
                            found = index;
                    }
                }
            }
        }
        if (found == m_points.size()) {
            m_points.push_back(point);
            m_cells[cell].push_back(found);
        }
        return found;
    }

    std::size_t size() const { return m_points.size(); }

private:
    /// A cell's whole coordinates, kept as doubles so that far points cannot overflow them.
    struct Cell {
        double x, y, z;
        bool operator==(const Cell&) const = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& cell) const
        {
            constexpr std::size_t kMix = 0x9E3779B97F4A7C15ull;
            const std::hash<double> hash;
            return (hash(cell.x) * kMix ^ hash(cell.y)) * kMix ^ hash(cell.z);
        }
    };

    static constexpr double kCellSize = 2 * kChainTolerance.equalPoint;

    static double cellCoordinate(double value)
    {
        // Adding zero makes a negative zero positive, so that both hash alike.
        return std::floor(value / kCellSize) + 0.0;
    }
    static Cell cellOf(const PvGePoint3d& point)
    {
        return {cellCoordinate(point.x), cellCoordinate(point.y), cellCoordinate(point.z)};
    }

    PvArray<PvGePoint3d> m_points;
    std::unordered_map<Cell, PvArray<std::size_t>, CellHash> m_cells;
};

/// The points where a curve starts and ends, as numbered by an EndPointIndex.
struct CurveEnds {
    std::size_t start = 0;
    std::size_t end = 0;
};

} // namespace

std::optional<std::string> pvDbPolylineSatText(const PvDb3dPolyline& polyline)
{
    const PvDb3dPolyline::Type type = polyline.polyType();
    if (type == PvDb3dPolyline::Type::Simple) {
        PvArray<PvGePoint3d> points = positionsOf(polyline, PvDbVertexType::Simple);
        if (points.empty())
            return std::nullopt;
        return pvWideToUtf8(straightEdgeText(std::move(points), polyline.isClosed()));
    }
    const int degree = type == PvDb3dPolyline::Type::QuadraticSpline ? kQuadraticDegree : kCubicDegree;
    const PvArray<PvGePoint3d> points = positionsOf(polyline, PvDbVertexType::SplineControl);
    // A B-spline needs one control point more than its degree.
    if (static_cast<int>(points.size()) <= degree)
        return std::nullopt;
    return pvWideToUtf8(splineEdgeText(points, degree));
}

PvResult polylineToAcis(const PvDb3dPolyline& polyline, PvModelerGeometry& model)
{
    const std::optional<std::string> text = pvDbPolylineSatText(polyline);
    if (!text)
        return PvResult::InvalidInput;
    PvMemoryStream stream(kSatPageSize);
    stream.putBytes(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
    stream.rewind();
    return model.in(&stream, nullptr, true);
}

PvDbEntityPtr polylineFromAcis(PvModelerGeometry& model, std::int32_t code)
{
    PolylineFromSATBuilder builder;
    model.worldDraw(builder, PvModelerDrawMode::kEdges, nullptr);
    PolylineFromSATBuilder::Segments& segments = builder.segments();
    segments.chain();
    if (!segments.isChained())
        return nullptr;
    if (segments.nurbsCount() != 0) {
        for (const auto& curve : segments.curves()) {
            if (curve->type() == PvGeEntityKind::kNurbCurve3d)
                return splineFrom(static_cast<const PvGeNurbCurve3d&>(*curve));
        }
    }
    if (code == PvDbCreationCode::k2dPolyline)
        return lightweightPolylineFrom(segments);
    return polyline3dFrom(segments);
}

void PolylineFromSATBuilder::Segments::add(std::unique_ptr<PvGeCurve3d> curve)
{
    switch (curve->type()) {
    case PvGeEntityKind::kLineSeg3d: ++m_lineCount; break;
    case PvGeEntityKind::kEllipArc3d: ++m_arcCount; break;
    case PvGeEntityKind::kNurbCurve3d: ++m_nurbsCount; break;
    default: break;
    }
    m_curves.push_back(std::move(curve));
}

void PolylineFromSATBuilder::Segments::chain()
{
    const std::size_t count = m_curves.size();
    if (count < 2)
        return;
    EndPointIndex points;
    PvArray<CurveEnds> ends(count);
    for (std::size_t j = 0; j < count; ++j) {
        ends[j].start = points.pointOf(startOf(*m_curves[j]));
        ends[j].end = points.pointOf(endOf(*m_curves[j]));
    }
    // The curves with an end at each point, in collection order. The curves not yet in the chain keep that order
    // among themselves, so the first fitting one is the first unplaced curve at the chain's start or end point.
    PvArray<PvArray<std::size_t>> curvesAt(points.size());
    for (std::size_t j = 0; j < count; ++j) {
        curvesAt[ends[j].start].push_back(j);
        if (ends[j].end != ends[j].start)
            curvesAt[ends[j].end].push_back(j);
    }
    PvArray<std::size_t> scanned(points.size(), 0);
    PvArray<bool> placed(count, false);
    const auto firstUnplacedAt = [&](std::size_t point) {
        const PvArray<std::size_t>& atPoint = curvesAt[point];
        std::size_t& next = scanned[point];
        while (next < atPoint.size() && placed[atPoint[next]])
            ++next;
        return next < atPoint.size() ? atPoint[next] : count;
    };
    std::size_t firstUnplaced = 0;
    const auto nextUnplaced = [&] {
        while (placed[firstUnplaced])
            ++firstUnplaced;
        return firstUnplaced;
    };

    // The chain grows at both ends. Each step takes the first curve that fits, reversed where it must be; one put
    // before the chain also takes the next curve after the chain as it stands, as does a step that finds none.
    std::deque<std::size_t> order{0};
    placed[0] = true;
    const auto place = [&](std::size_t j, bool reversed, bool atFront) {
        if (reversed) {
            m_curves[j]->reverseParam();
            std::swap(ends[j].start, ends[j].end);
        }
        placed[j] = true;
        if (atFront)
            order.push_front(j);
        else
            order.push_back(j);
    };
    while (order.size() < count) {
        const std::size_t chainStart = ends[order.front()].start;
        const std::size_t chainEnd = ends[order.back()].end;
        const std::size_t j = std::min(firstUnplacedAt(chainEnd), firstUnplacedAt(chainStart));
        if (j == count) {
            place(nextUnplaced(), false, false);
        } else if (ends[j].start == chainEnd || ends[j].end == chainEnd) {
            place(j, ends[j].start != chainEnd, false);
        } else {
            place(j, ends[j].end != chainStart, true);
            if (order.size() < count)
                place(nextUnplaced(), false, false);
        }
    }
    PvArray<std::unique_ptr<PvGeCurve3d>> chained;
    chained.reserve(count);
    for (const std::size_t j : order)
        chained.push_back(std::move(m_curves[j]));
    m_curves = std::move(chained);
}

bool PolylineFromSATBuilder::Segments::isChained() const
{
    for (std::size_t i = 1; i < m_curves.size(); ++i) {
        if (!meet(endOf(*m_curves[i - 1]), startOf(*m_curves[i])))
            return false;
    }
    return true;
}

bool PolylineFromSATBuilder::Segments::isClosed() const
{
    return !m_curves.empty() && meet(startOf(*m_curves.front()), endOf(*m_curves.back()));
}

void PolylineFromSATBuilder::take(std::unique_ptr<PvGeCurve3d> curve)
{
    if (!m_transforms.empty())
        curve->transformBy(m_transforms.back());
    m_segments.add(std::move(curve));
}

void PolylineFromSATBuilder::polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker)
{
    for (std::size_t i = 1; i < points.size(); ++i)
        take(std::make_unique<PvGeLineSeg3d>(points[i - 1], points[i]));
}

void PolylineFromSATBuilder::ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d>, PvGiArcType)
{
    take(std::make_unique<PvGeEllipArc3d>(arc));
}

void PolylineFromSATBuilder::nurbs(const PvGeNurbCurve3d& curve)
{
    take(std::make_unique<PvGeNurbCurve3d>(curve));
}

void PolylineFromSATBuilder::pushModelTransform(const PvGeMatrix3d& transform)
{
    m_transforms.push_back(getModelToWorldTransform() * transform);
}

void PolylineFromSATBuilder::popModelTransform()
{
    if (!m_transforms.empty())
        m_transforms.pop_back();
}

PvGeMatrix3d PolylineFromSATBuilder::getModelToWorldTransform() const
{
    return m_transforms.empty() ? PvGeMatrix3d() : m_transforms.back();
}
