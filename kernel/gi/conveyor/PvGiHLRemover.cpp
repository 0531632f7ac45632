#include "kernel/gi/conveyor/PvGiHLRemover.h"

#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"

#include <algorithm>
#include <cmath>

namespace {

/// Of a parameter along a segment, and between equal depths when nothing has been measured.
constexpr double kParameterTolerance = 1e-9;
/// Of coordinates, relative to the largest one of the scene.
constexpr double kRelativeTolerance = 1e-9;
/// A triangle no wider across its longest side, seen along z, than this share of how far its corners lie from the eye's
/// axis is seen edge-on, and hides nothing. Eye space has the size of the drawing, a trillionth of a unit as well as a
/// trillion units.
constexpr double kFlatTriangle = 1e-10;
constexpr PvSiSettings kIndexSettings{.planar = false, .maxDepth = 30, .maxNodeEntries = 30, .tolerance = 1e-10};
/// A side of a triangle that a segment crosses at an angle whose sine is this or less, seen along z, runs along it:
/// where they would cross is lost to rounding, and follows from the other two sides.
constexpr double kParallelSine = 1e-9;
/// The length of the probe that tests a segment seen end-on, in xy tolerances.
constexpr double kProbeLength = 3.0;
constexpr std::size_t kScratchCapacity = 100;

} // namespace

class PvGiHLRemover::Triangle final : public PvSiEntity
{
public:
    Triangle(const PvGePoint3d& a, const PvGePoint3d& b, const PvGePoint3d& c) : corners{a, b, c}
    {
        for (const PvGePoint3d& corner : corners)
            box.addPoint(corner);
    }

    std::optional<PvGeExtents3d> extents() const override { return box; }
    /// The depth by which candidates are ordered: that of the corner nearest the viewer.
    double nearestZ(bool isZInverted) const { return isZInverted ? box.minPoint().z : box.maxPoint().z; }

    /// Whether the triangle, of a mask, hides a segment of the polyline of that order that lies in its plane, as
    /// where nothing is drawn in depth: one drawn before the mask.
    bool masks(std::size_t order) const { return order < masksPolylinesBefore; }

    std::array<PvGePoint3d, 3> corners;
    PvGeExtents3d box;
    /// Of a mask, how many polylines were collected before it; else 0.
    std::size_t masksPolylinesBefore = 0;
};

/// Meets the triangles that may cover a segment: those that overlap its box in xy and do not lie wholly behind it.
class PvGiHLRemover::SegmentBox final : public PvSiShape
{
public:
    SegmentBox(const PvGePoint3d& first, const PvGePoint3d& second, bool isZInverted) : m_isZInverted(isZInverted)
    {
        m_box.addPoint(first);
        m_box.addPoint(second);
    }

    bool contains(const PvGeExtents3d&, bool, const PvGeTolerance&) const override { return false; }
    bool intersects(const PvGeExtents3d& box, bool, const PvGeTolerance& tol) const override
    {
        const double t = tol.equalPoint;
        const PvGePoint3d& min = box.minPoint();
        const PvGePoint3d& max = box.maxPoint();
        const PvGePoint3d& ownMin = m_box.minPoint();
        const PvGePoint3d& ownMax = m_box.maxPoint();
        if (min.x - t > ownMax.x || max.x + t < ownMin.x || min.y - t > ownMax.y || max.y + t < ownMin.y)
            return false;
        return m_isZInverted ? !(min.z - t > ownMax.z) : !(max.z + t < ownMin.z);
    }

private:
    PvGeExtents3d m_box;
    bool m_isZInverted;
};

/// Keeps the candidates nearest first, so that a segment that is wholly hidden is found so as soon as may be.
class PvGiHLRemover::CandidateCollector final : public PvSiVisitor
{
public:
    CandidateCollector(std::vector<const Triangle*>& candidates, bool isZInverted)
        : m_candidates(candidates), m_isZInverted(isZInverted)
    {}

    void visit(PvSiEntity& entity, bool) override
    {
        const auto* triangle = static_cast<const Triangle*>(&entity);
        const double key = keyOf(*triangle);
        const auto place = std::find_if(m_candidates.begin(), m_candidates.end(),
                                        [&](const Triangle* other) { return !(keyOf(*other) > key); });
        m_candidates.insert(place, triangle);
    }

private:
    /// Descending order puts the nearest first, whichever way z runs.
    double keyOf(const Triangle& triangle) const
    {
        const double z = triangle.nearestZ(m_isZInverted);
        return m_isZInverted ? -z : z;
    }

    std::vector<const Triangle*>& m_candidates;
    bool m_isZInverted;
};

PvGiHLRemover::PvGiHLRemover() : m_xyTolerance(kParameterTolerance), m_zTolerance(kParameterTolerance)
{
    resetIndex();
}

PvGiHLRemover::~PvGiHLRemover() = default;

void PvGiHLRemover::resetIndex()
{
    m_index = std::make_unique<PvSiSpatialIndex>(kIndexSettings);
    m_triangleExtents.reset();
}

void PvGiHLRemover::enable(bool on)
{
    m_isEnabled = on;
    relinkSources();
}

void PvGiHLRemover::followPictureOf(const PvGiGeometrySimplifier& geometry)
{
    setPixelSize(geometry.pixelSize());
    m_samplingWindow = geometry.samplingWindow();
}

void PvGiHLRemover::insertBetween(PvGiConveyorOutput& source, PvGiConveyorGeometry& destination,
                                  PvGiConveyorContext& context, const PvGiDeviation& deviation)
{
    setDrawContext(&context);
    setDeviation(deviation);
    setDestGeometry(destination);
    addSourceNode(source);
    enable(true);
}

void PvGiHLRemover::drawVisible(PvGiConveyorOutput& source)
{
    if (!m_isEnabled)
        return;
    process();
    enable(false);
    removeSourceNode(source);
    source.setDestGeometry(destGeometry());
}

void PvGiHLRemover::clearResults()
{
    m_polylines.clear();
    m_triangles.clear();
}

const PvGiHLRemover::Traits& PvGiHLRemover::traitsRecord()
{
    Traits key;
    if (PvGiConveyorContext* const context = drawContext()) {
        const PvGiPathNode* const path = context->currentPath();
        key.marker = path ? path->selectionMarker() : 0;
        const PvGiSubEntityTraitsData& traits = context->effectiveTraits();
        key.color = traits.color;
        key.lineWeight = traits.lineWeight;
        key.transparency = traits.transparency;
    }
    const auto place = std::lower_bound(m_traits.begin(), m_traits.end(), key,
                                        [](const auto& record, const Traits& k) { return record->key() < k.key(); });
    if (place != m_traits.end() && (*place)->key() == key.key())
        return **place;
    return **m_traits.insert(place, std::make_unique<Traits>(key));
}

void PvGiHLRemover::outputPolyline(std::span<const PvGePoint3d> points)
{
    if (points.empty())
        return;
    PolylineRecord& record = m_polylines.emplace_back();
    record.order = m_polylines.size() - 1;
    record.traits = &traitsRecord();
    record.isPoint = points.size() == 1;
    record.points.assign(points.begin(), points.end());
}

/// Whichever way its plane turns about the line of sight: one edge-on to the eye that lies along neither axis of the
/// view has a box of some width and height.
bool PvGiHLRemover::isSeenEdgeOn(const Triangle& triangle)
{
    const PvGePoint3d& min = triangle.box.minPoint();
    const PvGePoint3d& max = triangle.box.maxPoint();
    const double reach = std::max({std::abs(min.x), std::abs(min.y), std::abs(max.x), std::abs(max.y)});
    const auto& [a, b, c] = triangle.corners;
    const PvGeVector2d sides[] = {{b.x - a.x, b.y - a.y}, {c.x - b.x, c.y - b.y}, {a.x - c.x, a.y - c.y}};
    const double longest = std::max({sides[0].length(), sides[1].length(), sides[2].length()});
    const double twiceTheArea = std::abs(sides[0].x * sides[1].y - sides[0].y * sides[1].x);
    return !(twiceTheArea > kFlatTriangle * reach * longest);
}

void PvGiHLRemover::outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d*)
{
    if (!m_facesHide)
        return;
    const std::span<const PvGePoint3d> vertices = vertexList();
    for (const std::int32_t corner : corners)
        if (corner < 0 || std::size_t(corner) >= vertices.size())
            pvThrowError(PvResult::InvalidIndex);
    Triangle candidate(vertices[std::size_t(corners[0])], vertices[std::size_t(corners[1])],
                       vertices[std::size_t(corners[2])]);
    if (isSeenEdgeOn(candidate))
        return;
    PvGiConveyorContext* const context = drawContext();
    if (context && context->effectiveTraits().drawFlags.has(PvGiDrawFlag::Mask))
        candidate.masksPolylinesBefore = m_polylines.size();
    Triangle& triangle = m_triangles.emplace_back(std::move(candidate));
    m_index->insert(triangle);
    if (m_triangleExtents)
        m_triangleExtents->addExt(triangle.box);
    else
        m_triangleExtents = triangle.box;
}

void PvGiHLRemover::computeTolerances()
{
    if (!m_triangleExtents) {
        m_xyTolerance = m_zTolerance = kParameterTolerance;
        return;
    }
    const PvGePoint3d& min = m_triangleExtents->minPoint();
    const PvGePoint3d& max = m_triangleExtents->maxPoint();
    m_xyTolerance = kRelativeTolerance * std::max({std::abs(min.x), std::abs(min.y), std::abs(max.x), std::abs(max.y)});
    // Of the scene's size too: one at depth 0 would have no tolerance at all, and a line on a face would be hidden by
    // it; and a fixed one would swamp the depth of a scene a trillionth of a unit deep, in front of which nothing
    // hides.
    const PvGeVector3d size = max - min;
    const double reach = std::max({std::abs(min.z), std::abs(max.z), size.x, size.y, size.z});
    m_zTolerance = reach > 0 ? kRelativeTolerance * reach : kParameterTolerance;
}

void PvGiHLRemover::process()
{
    computeTolerances();
    WorkContext work;
    work.candidates.reserve(kScratchCapacity);
    work.visible.reserve(kScratchCapacity);
    work.hidden.reserve(kScratchCapacity);
    for (PolylineRecord& record : m_polylines) {
        if (drawContext() && drawContext()->regenAbort())
            break;
        if (!record.points.empty())
            processPolyline(record, work);
    }
    if (isConnected()) {
        emitVisible();
        clearResults();
    }
    resetIndex();
}

void PvGiHLRemover::emitVisible()
{
    PvGiConveyorContext* const context = drawContext();
    if (context)
        context->subEntityTraits().setFillType(PvGiFillType::Never);
    for (const PolylineRecord& record : m_polylines) {
        if (record.visible.empty())
            continue;
        if (context) {
            PvGiSubEntityTraits& traits = context->subEntityTraits();
            traits.setLineWeight(record.traits->lineWeight);
            traits.setTrueColor(record.traits->color);
            traits.setTransparency(record.traits->transparency);
            context->onTraitsModified();
        }
        // A device draws every point, where a line of no length may show no pixel.
        const std::size_t drawn = record.isPoint ? 1 : 2;
        for (std::size_t i = 0; i + 1 < record.visible.size(); i += 2)
            destGeometry().polylineProc(std::span(record.visible).subspan(i, drawn));
    }
}

void PvGiHLRemover::processPolyline(PolylineRecord& record, WorkContext& work)
{
    // A point is a segment of no length, from the point to itself.
    const std::size_t segments = record.isPoint ? 1 : record.points.size() - 1;
    work.order = record.order;
    work.visible.clear();
    work.visible.reserve(2 * segments);
    work.hidden.clear();
    if (m_keepsHidden)
        work.hidden.reserve(2 * segments);

    for (std::size_t i = 0; i < segments; ++i) {
        const PvGePoint3d& first = record.points[i];
        const PvGePoint3d& second = record.points[record.isPoint ? i : i + 1];
        work.candidates.clear();
        CandidateCollector collector(work.candidates, m_isZInverted);
        m_index->query(SegmentBox(first, second, m_isZInverted), collector);
        processSegment(first, second, work);
    }

    record.visible.insert(record.visible.end(), work.visible.begin(), work.visible.end());
    if (m_keepsHidden)
        record.points.assign(work.hidden.begin(), work.hidden.end());
    else
        PvArray<PvGePoint3d>().swap(record.points);
}

void PvGiHLRemover::processSegment(const PvGePoint3d& first, const PvGePoint3d& second, WorkContext& work) const
{
    if (work.candidates.empty()) {
        work.visible.insert(work.visible.end(), {first, second});
        return;
    }
    const PvGeVector3d direction = second - first;
    if (std::abs(direction.x) <= m_xyTolerance && std::abs(direction.y) <= m_xyTolerance) {
        if (!isPointHidden(first, second, work))
            work.visible.insert(work.visible.end(), {first, second});
        return;
    }

    work.hiddenIntervals.clear();
    work.edgeIntervals.clear();
    bool isStillVisible = true;
    bool collectsHidden = m_keepsHidden;
    for (const Triangle* triangle : work.candidates) {
        Interval interval{};
        bool alongEdge = false;
        switch (
            hiddenInterval(first, direction, work.order, *triangle, interval, collectsHidden ? &alongEdge : nullptr)) {
        case Cover::Full:
            if (collectsHidden && alongEdge) {
                collectsHidden = false;
            } else if (collectsHidden) {
                work.hiddenIntervals.assign(1, {0.0, 1.0});
            }
            isStillVisible = false;
            break;
        case Cover::Part:
            if (collectsHidden && alongEdge) {
                merge(work.edgeIntervals, interval);
                if (covers(work.edgeIntervals)) {
                    collectsHidden = false;
                    isStillVisible = false;
                }
                break;
            }
            if (isStillVisible) {
                merge(work.hiddenIntervals, interval);
                if (covers(work.hiddenIntervals))
                    isStillVisible = false;
            }
            break;
        case Cover::None: break;
        }
        if (!isStillVisible && !collectsHidden)
            return;
    }

    const bool isWhollyVisible = isStillVisible && emitPieces(work.hiddenIntervals, first, second, work.visible);
    if (collectsHidden && !isWhollyVisible) {
        Intervals hidden = complement(work.hiddenIntervals, 0.0, 1.0);
        // A piece on a triangle's edge is drawn by the edge's own polyline, if at all.
        for (const Interval& onEdge : work.edgeIntervals)
            merge(hidden, onEdge);
        emitPieces(hidden, first, second, work.hidden);
    }
}

/// A segment seen end-on is a point, at the depth of its end nearer the viewer.
bool PvGiHLRemover::isPointHidden(const PvGePoint3d& first, const PvGePoint3d& second, const WorkContext& work) const
{
    const double rise = second.z - first.z;
    const bool secondIsNearer = m_isZInverted ? rise < 0.0 : rise >= 0.0;
    const PvGePoint3d probe(first.x, first.y, secondIsNearer ? second.z : first.z);
    const PvGeVector3d along(kProbeLength * m_xyTolerance, 0.0, 0.0);
    constexpr double e = kParameterTolerance;
    for (const Triangle* triangle : work.candidates) {
        Interval interval{};
        const Cover cover = hiddenInterval(probe, along, work.order, *triangle, interval, nullptr);
        if (cover == Cover::Full || (cover == Cover::Part && interval.begin - e < 0.0 && 0.0 < interval.end + e))
            return true;
    }
    return false;
}

PvGiHLRemover::Cover PvGiHLRemover::hiddenInterval(const PvGePoint3d& from, const PvGeVector3d& direction,
                                                   std::size_t order, const Triangle& triangle, Interval& interval,
                                                   bool* alongEdge) const
{
    constexpr double e = kParameterTolerance;
    struct Hit {
        double t;
        double u;
        int edge;
    };
    std::array<Hit, 3> hits{};
    std::size_t hitCount = 0;
    for (int k = 0; k < 3; ++k) {
        const PvGePoint3d& base = triangle.corners[std::size_t(k)];
        const PvGeVector3d edge = triangle.corners[std::size_t((k + 1) % 3)] - base;
        const double den = edge.x * direction.y - direction.x * edge.y;
        if (!(std::abs(den) > kParallelSine * std::hypot(edge.x, edge.y) * std::hypot(direction.x, direction.y)))
            continue;
        const double wx = base.x - from.x;
        const double wy = base.y - from.y;
        const double t = (wy * edge.x - wx * edge.y) / den;
        const double u = (wy * direction.x - wx * direction.y) / den;
        if (-e < u && u < 1.0 + e)
            hits[hitCount++] = {t, u, k};
    }
    if (hitCount < 2)
        return Cover::None;

    // Hits come in edge order, so on equal parameters the earlier edge wins.
    const Hit* entry = &hits[0];
    const Hit* exit = &hits[0];
    for (std::size_t i = 1; i < hitCount; ++i) {
        if (hits[i].t < entry->t)
            entry = &hits[i];
        if (hits[i].t > exit->t)
            exit = &hits[i];
    }
    double tMin = entry->t;
    double tMax = exit->t;
    if (std::abs(tMin - tMax) <= e || tMax < e || tMin > 1.0 - e)
        return Cover::None;

    const auto triangleZ = [&](const Hit& hit) {
        const PvGePoint3d& base = triangle.corners[std::size_t(hit.edge)];
        return base.z + hit.u * (triangle.corners[std::size_t((hit.edge + 1) % 3)].z - base.z);
    };
    const double segmentZ0 = from.z + tMin * direction.z;
    const double segmentZ1 = from.z + tMax * direction.z;
    const double triangleZ0 = triangleZ(*entry);
    const double triangleZ1 = triangleZ(*exit);
    const double d0 = segmentZ0 - triangleZ0;
    const double d1 = segmentZ1 - triangleZ1;
    const double zt = m_zTolerance;

    if ((d0 > zt && d1 < -zt) || (d0 < -zt && d1 > zt)) {
        const double crossing = tMin + d0 / (d0 - d1) * (tMax - tMin);
        const bool behindAtEntry = m_isZInverted ? d0 > 0.0 : d0 < 0.0;
        (behindAtEntry ? tMax : tMin) = crossing;
    } else {
        const double segmentMean = (segmentZ0 + segmentZ1) / 2;
        const double triangleMean = (triangleZ0 + triangleZ1) / 2;
        const bool liesInPlane = std::abs(segmentMean - triangleMean) <= zt;
        const bool isInFront = m_isZInverted ? segmentMean < triangleMean + zt : triangleMean - zt < segmentMean;
        if (isInFront && !(liesInPlane && triangle.masks(order)))
            return Cover::None;
    }
    if (tMin > 1.0 || tMax < 0.0)
        return Cover::None;

    if (alongEdge) {
        const auto near = [](double value, double target) { return std::abs(value - target) <= e; };
        *alongEdge = (near(entry->u, 0.0) && near(exit->u, 1.0)) || (near(entry->u, 1.0) && near(exit->u, 0.0));
    }
    if (tMin <= 0.0 && tMax >= 1.0)
        return Cover::Full;
    interval = {tMin, tMax};
    return Cover::Part;
}

bool PvGiHLRemover::covers(const Intervals& intervals) const
{
    constexpr double e = kParameterTolerance;
    return !intervals.empty() && intervals.front().begin - e < 0.0 && intervals.front().end + e > 1.0;
}

void PvGiHLRemover::merge(Intervals& intervals, Interval added) const
{
    constexpr double e = kParameterTolerance;
    const auto at = std::find_if(intervals.begin(), intervals.end(),
                                 [&](const Interval& each) { return !(each.end < added.begin - e); });
    if (at == intervals.end() || added.end + e < at->begin) {
        intervals.insert(at, added);
        return;
    }
    at->begin = std::min(at->begin, added.begin);
    if (added.end <= at->end)
        return;
    auto next = at + 1;
    while (next != intervals.end() && next->begin < added.end + e) {
        at->end = std::max(at->end, next->end);
        ++next;
    }
    intervals.erase(at + 1, next);
    at->end = std::max(at->end, added.end);
}

PvGiHLRemover::Intervals PvGiHLRemover::complement(const Intervals& intervals, double from, double to) const
{
    constexpr double e = kParameterTolerance;
    auto at =
        std::find_if(intervals.begin(), intervals.end(), [&](const Interval& each) { return !(each.end < from - e); });
    if (at == intervals.end() || at->begin >= to)
        return {{from, to}};
    Intervals gaps;
    double held = from;
    if (at->begin < from + e)
        held = (at++)->end;
    for (; at != intervals.end() && to > held + e; ++at) {
        gaps.push_back({held, at->begin});
        held = at->end;
    }
    if (to > held + e)
        gaps.push_back({held, to});
    return gaps;
}

bool PvGiHLRemover::emitPieces(const Intervals& covered, const PvGePoint3d& first, const PvGePoint3d& second,
                               PvArray<PvGePoint3d>& out) const
{
    constexpr double e = kParameterTolerance;
    if (covered.empty()) {
        out.insert(out.end(), {first, second});
        return true;
    }
    const PvGeVector3d direction = second - first;
    const auto at = [&](double t) { return first + direction * t; };
    if (covered.front().begin > e)
        out.insert(out.end(), {first, at(covered.front().begin)});
    for (std::size_t i = 0; i + 1 < covered.size(); ++i)
        out.insert(out.end(), {at(covered[i].end), at(covered[i + 1].begin)});
    if (covered.back().end < 1.0 - e)
        out.insert(out.end(), {at(covered.back().end), second});
    return false;
}
