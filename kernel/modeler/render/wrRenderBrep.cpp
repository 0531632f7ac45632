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

wrEdgeSampler::wrEdgeSampler(const ACIS::File& model)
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
        std::vector<std::int32_t>& samples = m_samples[edge];
        const std::unique_ptr<PvGeCurve3d> curve = edge->geCurve();
        PvArray<PvGePoint3d> points;
        if (curve && !dynamic_cast<const PvGeLineSeg3d*>(curve.get())) {
            try {
                curve->getSamplePoints(curve->getInterval(), kDefaultDeviation, points);
            } catch (const PvError&) {
                m_failedEdges = true;
                points.clear();
            }
        }
        if (points.size() < 2) {
            if (start)
                samples.push_back(*start);
            if (end && (samples.empty() || *end != samples.back()))
                samples.push_back(*end);
            continue;
        }
        // The ends are the vertices themselves, which the edges that meet there share.
        const std::size_t step = std::max<std::size_t>(1, points.size() / kMaxSamples);
        samples.push_back(start ? *start : pointOf(points.front()));
        for (std::size_t i = step; i + 1 < points.size(); i += step)
            samples.push_back(pointOf(points[i]));
        samples.push_back(end ? *end : pointOf(points.back()));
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

const std::vector<std::int32_t>* wrEdgeSampler::samplesOf(const ACIS::Edge& edge) const
{
    const auto found = m_samples.find(&edge);
    return found == m_samples.end() ? nullptr : &found->second;
}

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
            PvBrEdge brepEdge;
            if (brepEdge.setFromSubentityPath(brep, {{}, {PvDbSubentType::Edge, edge->edgeNumber()}}) != PvBrResult::Ok)
                return false;
            std::optional<wrPcurvePlacement> placement =
                wrPcurvePlacement::of(brepEdge, brepEdge.getCurve(), pvBrCoedgeUvCurve(*coedge), surface);
            if (!placement)
                return false;
            placements.emplace(coedge, std::move(*placement));
        }
    }
    return true;
}

} // namespace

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
        for (const ACIS::Coedge* coedge : faceLoop->coedges()) {
            const std::vector<std::int32_t>* samples = coedge->edge() ? edges.samplesOf(*coedge->edge()) : nullptr;
            if (!samples || samples->empty())
                continue;
            const auto placed = placements.find(coedge);
            const wrPcurvePlacement* placement = placed == placements.end() ? nullptr : &placed->second;
            const auto append = [&](auto first, auto last) {
                for (auto at = first; at != last; ++at) {
                    if (!loop.empty() && loop.back() == *at)
                        continue;
                    loop.push_back(*at);
                    uvs.push_back(placement ? placement->uvAt(edges.points()[static_cast<std::size_t>(*at)])
                                            : std::nullopt);
                }
            };
            if (coedge->isReversed())
                append(samples->rbegin(), samples->rend());
            else
                append(samples->begin(), samples->end());
        }
        if (loop.size() > 1 && loop.front() == loop.back()) {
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
    std::unique_ptr<wrSurface> wrapper;
    std::unique_ptr<wrFaceMesher> mesher;
};

} // namespace

bool wrRenderBrep::draw(const ACIS::File& model, PvGiCommonDraw* drawer)
{
    if (drawFromCache(drawer))
        return true;
    const PvGeMatrix3d placement = wrModelTransformScope::placementOf(model);
    const wrModelTransformScope placed(placement, drawer ? &drawer->rawGeometry() : nullptr);
    wrEdgeSampler edges(model);
    const PvBrBrep brep(model);
    // Every face cuts its area first and hands the sampler the corners that it places on its edges, so that each face
    // then meshes with the corners of all faces of its edges.
    std::vector<FaceToMesh> faces;
    wrFaceWalk walk{!edges.hasFailedEdges(), false};
    const auto leaveOut = [&](FaceToMesh& face) {
        face.mesher.reset();
        walk.allFaces = false;
    };
    for (const ACIS::Face* face : model.faces()) {
        if (drawer && drawer->regenAbort()) {
            walk.aborted = true;
            break;
        }
        FaceToMesh& next = faces.emplace_back(FaceToMesh{face, nullptr, nullptr, nullptr, nullptr});
        try {
            next.surface = face->surface() ? face->surface()->librarySurface() : nullptr;
            if (!next.surface)
                throw wrFaceError("the face has no surface");
            next.region = wrFaceRegionOf(*face, *next.surface, edges);
            next.wrapper = wrShadingSurfaceOf(brep, *face, m_settings);
            next.mesher = std::make_unique<wrFaceMesher>(*next.region, m_settings, next.wrapper.get());
            next.mesher->shareEdgeCorners(edges);
        } catch (const wrFaceError&) {
            leaveOut(next);
        } catch (const PvError&) {
            leaveOut(next);
        }
    }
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
