#include "kernel/modeler/render/wrRenderBrep.h"

#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/surfaces/PvGeSurface.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/modeler/acis/AcisAttributes.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/modeler/brep/PvBrEntity.h"
#include "kernel/modeler/brep/PvBrTraverser.h"
#include "kernel/modeler/render/wrEdgePcurves.h"
#include "kernel/modeler/render/wrFaceMesher.h"
#include "kernel/modeler/render/wrFaceRegion.h"
#include "kernel/modeler/render/wrModelTransformScope.h"
#include "kernel/modeler/render/wrRenderCache.h"
#include "kernel/modeler/render/wrSurface.h"
#include "kernel/modeler/render/wrSurfaceFactory.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <map>

namespace {

/// The sampler's own default deviation, relative to the curve's size.
constexpr double kDefaultDeviation = 0.0;

const PvGePoint3d* vertexPoint(const ACIS::Vertex* vertex)
{
    const ACIS::Point* point = vertex ? vertex->point() : nullptr;
    return point ? &point->position() : nullptr;
}

/// A face's own colour: a true colour or an index colour of its attributes, the true colour first; by layer and by
/// block leave the entity's colour.
PvCmEntityColor colorOf(const ACIS::Face& face)
{
    constexpr int kFirstColor = 1, kLastColor = 255;
    const auto isOwnIndex = [](int index) { return index >= kFirstColor && index <= kLastColor; };
    if (const std::optional<std::uint32_t> word = face.trueColor()) {
        try {
            PvCmEntityColor color;
            color.setColor(*word);
            if (color.isByColor() || (color.isByAci() && isOwnIndex(color.colorIndex())))
                return color;
        } catch (const PvError&) {
            // A damaged word gives way to the index.
        }
    }
    const std::optional<std::uint16_t> index = face.colorIndex();
    return index && isOwnIndex(*index) ? PvCmEntityColor::fromIndex(*index) : PvCmEntityColor::none();
}

/// How the face's material map lies on it: its projection, one tiling for both directions, its automatic transform
/// and its matrix, row by row. Null for a face without one.
std::shared_ptr<const PvGiMapper> mapperOf(const ACIS::Face& face)
{
    const ACIS::Adesk_MaterialMapper* attribute = face.materialMapper();
    if (!attribute)
        return nullptr;
    const ACIS::MaterialMapper& filed = attribute->mapper();
    auto mapper = std::make_shared<PvGiMapper>();
    mapper->projection = static_cast<PvGiMapper::Projection>(filed.settings[0]);
    mapper->uTiling = mapper->vTiling = static_cast<PvGiMapper::Tiling>(filed.settings[1]);
    mapper->autoTransform = static_cast<PvGiMapper::AutoTransform>(filed.settings[2]);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            mapper->transform(row, column) = filed.matrix[std::size_t(4 * row + column)];
    return mapper;
}

} // namespace

namespace {

/// Each coedge of the face with the placement of its edge's points through its curve in parameters; false when some
/// coedge has none that fits its edge.
bool placeCoedges(const PvBrBrep& brep, const ACIS::Face& face, const PvGeSurface& surface,
                  std::map<const ACIS::Coedge*, wrPcurvePlacement>& placements)
{
    for (const ACIS::Loop* loop : face.loops()) {
        for (const ACIS::Coedge* coedge : loop->coedges()) {
            const ACIS::Edge* edge = coedge->edge();
            if (!edge)
                continue;
            std::unique_ptr<PvGeCurve2d> pcurve = pvBrCoedgeUvCurve(*coedge);
            if (!pcurve)
                return false;
            PvBrEdge brepEdge;
            if (brepEdge.setFromSubentityPath(brep, {{}, {PvDbSubentType::Edge, edge->edgeNumber()}}) != PvBrResult::Ok)
                return false;
            std::optional<wrPcurvePlacement> placement =
                wrPcurvePlacement::of(brepEdge, brepEdge.getCurve(), std::move(pcurve), surface);
            if (!placement)
                return false;
            placements.emplace(coedge, std::move(*placement));
        }
    }
    return true;
}

} // namespace

wrFaceTable::wrFaceTable(const ACIS::File& model, const PvBrBrep& brep, const wrMeshSettings& settings)
{
    for (const ACIS::Face* face : model.faces()) {
        m_indices.try_emplace(face, m_entries.size());
        Entry& entry = m_entries.emplace_back(Entry{face, wrShadingSurfaceOf(brep, *face, settings), {}});
        if (entry.surface && !placeCoedges(brep, *face, entry.surface->geSurface(), entry.pcurves))
            entry.pcurves.clear();
    }
}

wrFaceTable::~wrFaceTable() = default;

std::optional<std::size_t> wrFaceTable::findFace(const ACIS::Face& face) const
{
    const auto found = m_indices.find(&face);
    return found == m_indices.end() ? std::nullopt : std::optional(found->second);
}

namespace {

/// Grid steps at most this small set no limit.
constexpr double kNoStep = 1e-10;
/// How near in its parameter a point lies to a side of the surface that is one point, to lie on it.
constexpr double kOnPole = 1e-6;
/// Parameters of an edge's curve this close, relative to their size, are one: the chord between them is not halved.
constexpr double kSameParameter = 1e-12;

/// A face of an edge, as the edge is sampled for it: where its surface puts each sample, and how long a chord may be
/// in its parameters.
class FaceOfEdge
{
public:
    /// With a placement, the points take their parameters from the coedge's curve in parameters.
    FaceOfEdge(std::size_t index, const ACIS::Face& face, wrSurface& surface, const ACIS::Coedge* coedge,
               const wrPcurvePlacement* placement)
        : m_index(index), m_face(face), m_surface(surface), m_coedge(coedge), m_placement(placement)
    {
        const wrIsolineRequest shading;
        m_steps = {surface.gridStepU(true, shading), surface.gridStepV(true, shading)};
        const PvGeSurface& ge = surface.geSurface();
        const PvGeSurfaceEnvelope envelope = ge.getEnvelope();
        const std::array<PvGeInterval, 2> ranges{envelope.u, envelope.v};
        const std::array<bool, 2> closed{ge.isClosedInU(), ge.isClosedInV()};
        const std::array<double, 2> jumps{surface.seamJumpU(), surface.seamJumpV()};
        constexpr std::array<std::array<int, 2>, 2> kSides{{{kWrSideUMin, kWrSideUMax}, {kWrSideVMin, kWrSideVMax}}};
        for (std::size_t axis = 0; axis < 2; ++axis) {
            const bool bounded = ranges[axis].isBoundedBelow() && ranges[axis].isBoundedAbove();
            m_periods[axis] = closed[axis] && bounded ? ranges[axis].length() : 0.0;
            m_jumps[axis] = jumps[axis];
            m_bounds[axis] = {ranges[axis].lowerBound(), ranges[axis].upperBound()};
            for (std::size_t end = 0; end < 2; ++end)
                m_poles[axis][end] = surface.isSingularSide(kSides[axis][end]);
        }
    }

    std::size_t index() const { return m_index; }
    const ACIS::Face& face() const { return m_face; }
    /// The coedge whose curve in parameters places the points; null where the surface does.
    const ACIS::Coedge* placingCoedge() const { return m_placement ? m_coedge : nullptr; }
    bool isFlat() const { return !(m_steps[0] > kNoStep) && !(m_steps[1] > kNoStep); }
    /// Where the surface puts the point; not finite where it cannot.
    PvGePoint2d uvOf(const PvGePoint3d& point) const
    {
        if (m_placement)
            return m_placement->uvAt(point).value_or(PvGePoint2d(kWrHuge, kWrHuge));
        const PvGePoint2d uv = m_surface.paramOf(point);
        return uv.x != -kWrHuge && std::isfinite(uv.x) && std::isfinite(uv.y) ? uv : PvGePoint2d(kWrHuge, kWrHuge);
    }
    /// Whether the chord between two samples is longer than a step of the face's grid, in either parameter. Across a
    /// seam it runs to the copy of its end nearest its start. At a pole the other parameter takes any value, and the
    /// chord is measured by the parameter that reaches the pole alone.
    bool isTooLong(const PvGePoint2d& a, const PvGePoint2d& b) const
    {
        if (!(std::isfinite(a.x) && std::isfinite(b.x)) || a.x == kWrHuge || b.x == kWrHuge)
            return false;
        std::array<bool, 2> tooLong{};
        for (std::size_t axis = 0; axis < 2; ++axis) {
            double delta = b[int(axis)] - a[int(axis)];
            if (m_periods[axis] > 0 && std::fabs(delta) > m_jumps[axis])
                delta -= std::round(delta / m_periods[axis]) * m_periods[axis];
            tooLong[axis] = m_steps[axis] > kNoStep && std::fabs(delta) > m_steps[axis];
        }
        for (std::size_t axis = 0; axis < 2; ++axis) {
            if (tooLong[1 - axis] && !tooLong[axis] && (isOnPole(axis, a) || isOnPole(axis, b)))
                return false;
        }
        return tooLong[0] || tooLong[1];
    }

private:
    bool isOnPole(std::size_t axis, const PvGePoint2d& uv) const
    {
        for (std::size_t end = 0; end < 2; ++end) {
            if (m_poles[axis][end] && std::fabs(uv[int(axis)] - m_bounds[axis][end]) <= kOnPole)
                return true;
        }
        return false;
    }

    std::size_t m_index;
    const ACIS::Face& m_face;
    wrSurface& m_surface;
    const ACIS::Coedge* m_coedge;
    const wrPcurvePlacement* m_placement;
    std::array<double, 2> m_steps{};
    std::array<double, 2> m_periods{};
    std::array<double, 2> m_jumps{};
    std::array<std::array<double, 2>, 2> m_bounds{};
    std::array<std::array<bool, 2>, 2> m_poles{};
};

} // namespace

wrEdgeSampler::wrEdgeSampler(const ACIS::File& model, const wrFaceTable* faces, const wrMeshSettings& settings)
{
    std::map<const ACIS::Vertex*, std::int32_t> vertexNumbers;
    const auto vertexNumber = [&](const ACIS::Vertex* vertex) -> std::optional<std::int32_t> {
        const PvGePoint3d* point = vertexPoint(vertex);
        if (!point)
            return std::nullopt;
        const auto [entry, added] = vertexNumbers.try_emplace(vertex, 0);
        if (added)
            entry->second = pointOf(*point);
        return entry->second;
    };
    for (const ACIS::Edge* edge : model.edges()) {
        const std::optional<std::int32_t> start = vertexNumber(edge->startVertex());
        const std::optional<std::int32_t> end = vertexNumber(edge->endVertex());
        wrSampledEdge& record = m_edges[edge];
        const std::unique_ptr<PvGeCurve3d> curve = edge->geCurve();
        const bool isSpline = curve && curve->isKindOf(PvGeEntityKind::kNurbCurve3d);
        if (curve && !dynamic_cast<const PvGeLineSeg3d*>(curve.get())) {
            try {
                sampleEdge(*edge, *curve, start, end, faces, settings, record);
            } catch (const PvError&) {
                m_failedEdges = true;
                record = {};
            }
        }
        if (record.indices.size() < 2) {
            record = {};
            if (start)
                record.indices.push_back(*start);
            if (end && (record.indices.empty() || *end != record.indices.back()))
                record.indices.push_back(*end);
        }
        record.isSpline = isSpline;
        if (faces && record.faces.empty())
            placeEnds(*edge, *faces, record);
    }
}

void wrEdgeSampler::sampleEdge(const ACIS::Edge& edge, const PvGeCurve3d& curve, std::optional<std::int32_t> start,
                               std::optional<std::int32_t> end, const wrFaceTable* faces,
                               const wrMeshSettings& settings, wrSampledEdge& record)
{
    // One use for each coedge that places the points through its curve in parameters, where a face that meets itself
    // along the edge, at its seam, has two; one for each face whose surface places them.
    std::vector<FaceOfEdge> uses;
    if (faces) {
        for (const ACIS::Coedge* coedge : edge.partnerCoedges()) {
            const ACIS::Face* face = coedge->loop() ? coedge->loop()->face() : nullptr;
            const std::optional<std::size_t> index = face ? faces->findFace(*face) : std::nullopt;
            if (!index || !(*faces)[*index].surface)
                continue;
            const auto& pcurves = (*faces)[*index].pcurves;
            const auto placed = pcurves.find(coedge);
            const wrPcurvePlacement* placement = placed == pcurves.end() ? nullptr : &placed->second;
            if (!placement && std::ranges::any_of(uses, [&](const FaceOfEdge& use) { return use.index() == *index; }))
                continue;
            uses.emplace_back(*index, *face, *(*faces)[*index].surface, coedge, placement);
        }
    }
    const PvGeInterval range = curve.getInterval();
    const double from = range.lowerBound(), to = range.upperBound();
    std::vector<PvGePoint3d> points;
    const bool allFlat = std::ranges::all_of(uses, &FaceOfEdge::isFlat);
    const int count =
        allFlat ? static_cast<int>(std::min<std::uint32_t>(settings.edgeSampleCount, kMaxSamples)) : kEvenSamples;
    if (count == 0) {
        // As many as keep the chords near the curve, the curve's own count.
        PvArray<PvGePoint3d> own;
        PvArray<double> params;
        curve.getSamplePoints(range, kDefaultDeviation, own, &params);
        if (own.size() >= 2) {
            const std::size_t step = std::max<std::size_t>(1, own.size() / kMaxSamples);
            for (std::size_t i = 0; i + 1 < own.size(); i += step) {
                points.push_back(own[i]);
                record.parameters.push_back(params[i]);
            }
            points.push_back(own.back());
            record.parameters.push_back(params.back());
        }
    } else {
        const int even = std::max(count, kEvenSamples);
        for (int k = 0; k < even; ++k) {
            const double t = k == 0 ? from : k == even - 1 ? to : from + (to - from) * k / (even - 1);
            record.parameters.push_back(t);
            points.push_back(curve.evalPoint(t));
        }
    }
    if (points.size() < 2)
        return;
    // The ends are the vertices themselves, which the edges that meet there share.
    if (start)
        points.front() = m_points[std::size_t(*start)];
    if (end)
        points.back() = m_points[std::size_t(*end)];
    for (const FaceOfEdge& use : uses) {
        wrSampledEdge::FaceSamples& samples =
            record.faces.emplace_back(wrSampledEdge::FaceSamples{use.index(), &use.face(), use.placingCoedge(), {}});
        for (const PvGePoint3d& point : points)
            samples.uv.push_back(use.uvOf(point));
    }
    // Halve each chord that is too long for a face, until none is or the edge has all the points that it may.
    std::vector<PvGePoint2d> uvs(uses.size());
    // How often each chord, from the sample of its index, was halved.
    std::vector<int> halvings(points.size(), 0);
    for (std::size_t i = 0; i + 1 < points.size() && points.size() < kMaxSamples;) {
        const double a = record.parameters[i], b = record.parameters[i + 1];
        bool tooLong = false;
        if (halvings[i] >= kMostHalvings) {
            ++i;
            continue;
        }
        for (std::size_t f = 0; f < uses.size() && !tooLong; ++f)
            tooLong = uses[f].isTooLong(record.faces[f].uv[i], record.faces[f].uv[i + 1]);
        if (!tooLong || std::fabs(b - a) <= kSameParameter * std::max({1.0, std::fabs(a), std::fabs(b)})) {
            ++i;
            continue;
        }
        const double middle = (a + b) / 2;
        const PvGePoint3d point = curve.evalPoint(middle);
        bool placed = true;
        for (std::size_t f = 0; f < uses.size() && placed; ++f) {
            uvs[f] = uses[f].uvOf(point);
            placed = uvs[f].x != kWrHuge;
        }
        // A point that some face cannot place would leave that face's loop without it.
        if (!placed) {
            ++i;
            continue;
        }
        const auto at = static_cast<std::ptrdiff_t>(i + 1);
        points.insert(points.begin() + at, point);
        halvings.insert(halvings.begin() + at, ++halvings[i]);
        record.parameters.insert(record.parameters.begin() + at, middle);
        for (std::size_t f = 0; f < uses.size(); ++f)
            record.faces[f].uv.insert(record.faces[f].uv.begin() + at, uvs[f]);
    }
    record.indices.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0 && start)
            record.indices.push_back(*start);
        else if (i + 1 == points.size() && end)
            record.indices.push_back(*end);
        else
            record.indices.push_back(pointOf(points[i]));
    }
}

void wrEdgeSampler::placeEnds(const ACIS::Edge& edge, const wrFaceTable& faces, wrSampledEdge& record) const
{
    for (const ACIS::Coedge* coedge : edge.partnerCoedges()) {
        const ACIS::Face* face = coedge->loop() ? coedge->loop()->face() : nullptr;
        const std::optional<std::size_t> index = face ? faces.findFace(*face) : std::nullopt;
        if (!index)
            continue;
        const auto placed = faces[*index].pcurves.find(coedge);
        if (placed == faces[*index].pcurves.end())
            continue;
        wrSampledEdge::FaceSamples& samples =
            record.faces.emplace_back(wrSampledEdge::FaceSamples{*index, face, coedge, {}});
        for (const std::int32_t point : record.indices)
            samples.uv.push_back(
                placed->second.uvAt(m_points[std::size_t(point)]).value_or(PvGePoint2d(kWrHuge, kWrHuge)));
    }
}

std::int32_t wrEdgeSampler::pointOf(const PvGePoint3d& point)
{
    m_points.push_back(point);
    return static_cast<std::int32_t>(m_points.size() - 1);
}

const PvGePoint3d* wrEdgeSampler::chordCornerNear(const Chord& chord, const PvGePoint3d& point) const
{
    const PvGePoint3d& start = m_points[std::size_t(chord[0])];
    const PvGePoint3d& end = m_points[std::size_t(chord[1])];
    const double reach = kSameCorner * start.distanceTo(end);
    // A cut a rounding from an end of the chord, as a seam through the edge's vertex makes, is that end.
    for (const PvGePoint3d* corner : {&start, &end}) {
        if (corner->distanceTo(point) <= reach)
            return corner;
    }
    for (const PvGePoint3d& corner : chordCorners(chord)) {
        if (corner.distanceTo(point) <= reach)
            return &corner;
    }
    return nullptr;
}

void wrEdgeSampler::addChordCorner(const Chord& chord, const PvGePoint3d& corner)
{
    if (!chordCornerNear(chord, corner))
        m_chordCorners[ordered(chord)].push_back(corner);
}

std::span<const PvGePoint3d> wrEdgeSampler::chordCorners(const Chord& chord) const
{
    const auto found = m_chordCorners.find(ordered(chord));
    return found == m_chordCorners.end() ? std::span<const PvGePoint3d>() : std::span(found->second);
}

const wrSampledEdge* wrEdgeSampler::recordOf(const ACIS::Edge& edge) const
{
    const auto found = m_edges.find(&edge);
    return found == m_edges.end() ? nullptr : &found->second;
}

const std::vector<PvGePoint2d>* wrSampledEdge::uvOf(const ACIS::Face& face, const ACIS::Coedge& coedge) const
{
    for (const FaceSamples& samples : faces) {
        if (samples.owner == &face && (!samples.coedge || samples.coedge == &coedge))
            return &samples.uv;
    }
    return nullptr;
}

const std::vector<std::int32_t>* wrEdgeSampler::samplesOf(const ACIS::Edge& edge) const
{
    const wrSampledEdge* record = recordOf(edge);
    return record ? &record->indices : nullptr;
}

std::unique_ptr<wrFaceRegion> wrFaceRegionOf(const ACIS::Face& face, const PvGeSurface& surface,
                                             const wrEdgeSampler& edges, const PvBrBrep* pcurvesOf)
{
    std::map<const ACIS::Coedge*, wrPcurvePlacement> placements;
    if (pcurvesOf && !placeCoedges(*pcurvesOf, face, surface, placements))
        placements.clear();
    auto region = std::make_unique<wrFaceRegion>(surface, face.isReversed() ? -1.0 : 1.0, edges.points());
    std::vector<std::int32_t> loop;
    std::vector<std::optional<PvGePoint2d>> uvs;
    for (const ACIS::Loop* faceLoop : face.loops()) {
        loop.clear();
        uvs.clear();
        // Whether the loop's first and its latest edge are splines, where two edges meet at a vertex that their curves
        // in parameters put a little apart: the other edge's, which is exact, is kept.
        bool firstIsSpline = false, lastIsSpline = false;
        for (const ACIS::Coedge* coedge : faceLoop->coedges()) {
            const wrSampledEdge* record = coedge->edge() ? edges.recordOf(*coedge->edge()) : nullptr;
            if (!record || record->indices.empty())
                continue;
            const std::vector<std::int32_t>& samples = record->indices;
            const auto placed = placements.find(coedge);
            const wrPcurvePlacement* placement = placed == placements.end() ? nullptr : &placed->second;
            // Where the sampler placed the points on this face's surface, for the face's grid.
            const std::vector<PvGePoint2d>* sampled = record->uvOf(face, *coedge);
            const auto uvOf = [&](std::size_t k) -> std::optional<PvGePoint2d> {
                if (placement)
                    return placement->uvAt(edges.points()[static_cast<std::size_t>(samples[k])]);
                if (sampled && (*sampled)[k].x != kWrHuge)
                    return (*sampled)[k];
                return std::nullopt;
            };
            const std::size_t count = samples.size();
            for (std::size_t n = 0; n < count; ++n) {
                const std::size_t k = coedge->isReversed() ? count - 1 - n : n;
                if (!loop.empty() && loop.back() == samples[k]) {
                    // The exact edge's place, where it has one.
                    const std::optional<PvGePoint2d> exact =
                        n == 0 && lastIsSpline && !record->isSpline ? uvOf(k) : std::nullopt;
                    if (exact)
                        uvs.back() = exact;
                    continue;
                }
                if (loop.empty())
                    firstIsSpline = record->isSpline;
                loop.push_back(samples[k]);
                uvs.push_back(uvOf(k));
            }
            lastIsSpline = record->isSpline;
        }
        if (loop.size() > 1 && loop.front() == loop.back()) {
            if (firstIsSpline && !lastIsSpline && uvs.back())
                uvs.front() = uvs.back();
            loop.pop_back();
            uvs.pop_back();
        }
        if (!loop.empty())
            region->addLoop(loop, uvs);
    }
    region->close();
    return region;
}

std::unique_ptr<wrSurface> wrSurfaceOfFace(const PvBrBrep& brep, const ACIS::Face& face)
{
    PvBrFace brepFace;
    if (brepFace.setFromSubentityPath(brep, {{}, {PvDbSubentType::Face, face.faceNumber()}}) != PvBrResult::Ok)
        return nullptr;
    std::unique_ptr<wrSurface> surface = wrCreateSurface(brepFace);
    if (surface)
        surface->faceAgreesWithSurface = brepFace.agreesWithSurface();
    return surface;
}

std::unique_ptr<wrSurface> wrShadingSurfaceOf(const PvBrBrep& brep, const ACIS::Face& face,
                                              const wrMeshSettings& settings)
{
    std::unique_ptr<wrSurface> surface = wrSurfaceOfFace(brep, face);
    if (surface)
        surface->meshSettings = &settings;
    return surface;
}

bool wrRenderBrep::drawFromCache(PvGiCommonDraw* drawer)
{
    if (!m_cache)
        return false;
    if (m_cache->serves(m_settings)) {
        if (drawer)
            m_cache->draw(*drawer);
        return true;
    }
    m_cache->clear();
    return false;
}

wrFaceWalk wrWalkFaces(const ACIS::File& model, const wrEdgeSampler& edges, const PvGiCommonDraw* drawer,
                       const std::function<void(const ACIS::Face&, const wrFaceRegion&)>& visit,
                       const PvBrBrep* pcurvesOf)
{
    wrFaceWalk walk{!edges.hasFailedEdges(), false};
    for (const ACIS::Face* face : model.faces()) {
        if (drawer && drawer->regenAbort()) {
            walk.aborted = true;
            break;
        }
        try {
            const std::unique_ptr<PvGeSurface> surface = face->surface() ? face->surface()->librarySurface() : nullptr;
            if (!surface)
                throw wrFaceError("the face has no surface");
            visit(*face, *wrFaceRegionOf(*face, *surface, edges, pcurvesOf));
        } catch (const wrFaceError&) {
            walk.allFaces = false;
        } catch (const PvError&) {
            walk.allFaces = false;
        }
    }
    return walk;
}

namespace {

/// A face on its way to its mesh: its area and the mesher that cuts it.
struct FaceToMesh {
    const ACIS::Face* face;
    std::unique_ptr<PvGeSurface> surface;
    std::unique_ptr<wrFaceRegion> region;
    std::unique_ptr<wrFaceMesher> mesher;
};

} // namespace

bool wrRenderBrep::draw(const ACIS::File& model, PvGiCommonDraw* drawer)
{
    if (drawFromCache(drawer))
        return true;
    const PvGeMatrix3d placement = wrModelTransformScope::placementOf(model);
    const wrModelTransformScope placed(placement, drawer ? &drawer->rawGeometry() : nullptr);
    const PvBrBrep brep(model);
    const wrFaceTable table(model, brep, m_settings);
    wrEdgeSampler edges(model, &table, m_settings);
    // Every face cuts its area first and hands the sampler the corners that it places on its edges, so that each face
    // then meshes with the corners of all faces of its edges.
    std::vector<FaceToMesh> faces;
    wrFaceWalk walk{!edges.hasFailedEdges(), false};
    const auto leaveOut = [&](FaceToMesh& face) {
        face.mesher.reset();
        walk.allFaces = false;
    };
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (drawer && drawer->regenAbort()) {
            walk.aborted = true;
            break;
        }
        const ACIS::Face* face = table[index].face;
        FaceToMesh& next = faces.emplace_back(FaceToMesh{face, nullptr, nullptr, nullptr});
        try {
            next.surface = face->surface() ? face->surface()->librarySurface() : nullptr;
            if (!next.surface)
                throw wrFaceError("the face has no surface");
            next.region = wrFaceRegionOf(*face, *next.surface, edges);
            next.mesher = std::make_unique<wrFaceMesher>(*next.region, m_settings, table[index].surface.get());
            next.mesher->shareEdgeCorners(edges);
        } catch (const wrFaceError&) {
            leaveOut(next);
        } catch (const PvError&) {
            leaveOut(next);
        }
    }
    wrEdgeSidesDrawn sidesDrawn;
    for (FaceToMesh& face : faces) {
        if (!face.mesher)
            continue;
        if (drawer && drawer->regenAbort()) {
            walk.aborted = true;
            break;
        }
        try {
            wrRenderCacheElement element = face.mesher->mesh(&edges);
            if (element.triangles.empty())
                continue;
            element.selectionMarker = wrFaceMarker(face.face->faceNumber());
            element.color = colorOf(*face.face);
            element.materialHandle = face.face->materialHandle();
            element.mapper = mapperOf(*face.face);
            sidesDrawn.markSidesDrawnBefore(element);
            if (drawer)
                element.draw(*drawer);
            if (m_cache)
                m_cache->append(std::move(element));
        } catch (const wrFaceError&) {
            leaveOut(face);
        } catch (const PvError&) {
            leaveOut(face);
        }
    }
    // A fill that lost a face would pass for whole with the next draw: only a finished one, or one that the drawer
    // stopped, is kept.
    if (m_cache && (walk.allFaces || walk.aborted))
        m_cache->stamp(m_settings, placement);
    return walk.allFaces;
}
