// The handlers of geometry: each record becomes entities of the current segment.

#include "import/dwf/w3d/W3dHandlers.h"
#include "import/dwf/w3d/W3dModelImport.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/polygons/PvGePlaneFit.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace W3dGeometry;

/// A polygon of fewer points is also filled, as a solid.
constexpr std::size_t kMostSolidCorners = 4;
/// A face of more corners, or with holes, is cut into triangles; a face record holds this many.
constexpr std::size_t kMostFaceCorners = 4;
constexpr double kKnotTolerance = 1e-9;
constexpr double kControlPointTolerance = 1e-10;
/// Text encodings whose characters are 16-bit units.
constexpr std::uint8_t kUnicodeEncodings[] = {4, 5};

double normalizedAngle(double angle)
{
    angle = std::fmod(angle, 2 * std::numbers::pi);
    return angle < 0 ? angle + 2 * std::numbers::pi : angle;
}

} // namespace

void PV_TK_Line::execute(std::uint8_t)
{
    const auto line = pvCreate<PvDbLine>(points[0], points[1]);
    m_import.addEntityToSegment(*line, kLines);
}

void PV_TK_Polypoint::execute(std::uint8_t opcode)
{
    const auto polyline = pvCreate<PvDb3dPolyline>();
    for (const PvGePoint3d& point : points)
        polyline->appendVertexAt(point);
    m_import.addEntityToSegment(*polyline, kLines);
    if (opcode != W3dOpcode::kPolygon || points.size() > kMostSolidCorners)
        return;
    const auto solid = pvCreate<PvDbSolid>();
    for (std::size_t i = 0; i < points.size(); ++i)
        solid->setPointAt(i, points[i]);
    m_import.addEntityToSegment(*solid, kFaces);
}

void PV_TK_Circle::execute(std::uint8_t opcode)
{
    const std::optional<PvGeCircArc3d> arc = PvGeCircArc3d::throughPoints(start, middle, this->end);
    if (!arc) {
        const auto line = pvCreate<PvDbLine>(start, this->end);
        return m_import.addEntityToSegment(*line, kLines);
    }
    if (opcode == W3dOpcode::kCircle) {
        const auto circle = pvCreate<PvDbCircle>();
        circle->setCenter(arc->center());
        circle->setNormal(arc->normal());
        circle->setRadius(arc->radius());
        return m_import.addEntityToSegment(*circle, kLines);
    }
    if (opcode != W3dOpcode::kCircularArc)
        return;
    // The arc's angles count from the X axis of its normal's plane; the curve starts at its reference vector.
    const PvGeVector3d reference = PvGeMatrix3d::worldToPlane(arc->normal()) * arc->refVec();
    const double startAngle = std::atan2(reference.y, reference.x);
    const double sweep = arc->endAng() - arc->startAng();
    const auto entity = pvCreate<PvDbArc>();
    entity->setCenter(arc->center());
    entity->setNormal(arc->normal());
    entity->setRadius(arc->radius());
    entity->setStartAngle(normalizedAngle(startAngle));
    entity->setEndAngle(normalizedAngle(startAngle) + sweep);
    m_import.addEntityToSegment(*entity, kLines);
}

void PV_TK_Ellipse::execute(std::uint8_t opcode)
{
    const PvGeVector3d across = major.crossProduct(minor);
    if (across.length() == 0)
        throw PvError(PvResult::InvalidInput, u"its axes are parallel");
    const PvGeVector3d normal = across.normal();
    const double ratio = std::min(1.0, minor.length() / major.length());
    const auto ellipse = pvCreate<PvDbEllipse>();
    ellipse->set(centre, normal, major, ratio, limits[0] * 2 * std::numbers::pi, limits[1] * 2 * std::numbers::pi);
    m_import.addEntityToSegment(*ellipse, kLines);
    if (opcode != W3dOpcode::kEllipse)
        return;
    const auto hatch = pvCreate<PvDbHatch>();
    hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"SOLID");
    hatch->setNormal(normal);
    hatch->setAssociative(true);
    const PvDbObjectId boundary[] = {ellipse->objectId()};
    hatch->appendLoop(PvHatchLoopType::kOutermost, boundary);
    m_import.addEntityToSegment(*hatch, kFaces);
}

void PV_TK_NURBS_Curve::execute(std::uint8_t)
{
    if (points.empty())
        throw PvError(PvResult::InvalidInput, u"it has no control points");
    const std::size_t knotCount = points.size() + degree + 1;
    PvArray<double> knotValues = knots;
    if (knotValues.empty()) {
        // A curve that gives no knots has uniform ones.
        knotValues.reserve(knotCount);
        for (std::size_t i = 0; i < knotCount; ++i)
            knotValues.push_back(static_cast<double>(i) / static_cast<double>(knotCount - 1));
    }
    const bool rational = options & kHasWeights;
    const auto spline = pvCreate<PvDbSpline>();
    spline->setNurbsData(degree, rational, false, false, points, knotValues, rational ? weights : PvArray<double>(),
                         kControlPointTolerance, kKnotTolerance);
    m_import.addEntityToSegment(*spline, kLines);
}

void PV_TK_Text::execute(std::uint8_t)
{
    const auto text = pvCreate<PvDbText>();
    if (const double size = m_import.current().textSize; size != 0)
        text->setHeight(size);
    text->setPosition(position);
    if (std::ranges::find(kUnicodeEncodings, encoding) != std::end(kUnicodeEncodings)) {
        std::u16string wide(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<char16_t>(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
        text->setTextString(PvString(std::move(wide)));
    } else {
        text->setTextString(pvNarrowToWide(PvCodePageIndex::Current, bytes));
    }
    m_import.addEntityToSegment(*text, kText);
}

namespace {

/// One face of a shell: its outer loop and its holes, as indices into the shell's points.
struct ShellFace {
    std::span<const std::int32_t> outer;
    std::vector<std::span<const std::int32_t>> holes;
    bool followedByHole = false;
};

/// The faces of a shell's face list, each index checked against the points. Throws InvalidInput for a count that
/// runs past the list or an index past the points: the shell is then not made.
std::vector<ShellFace> facesOf(std::span<const std::int32_t> list, std::size_t pointCount)
{
    const auto take = [&](std::size_t at, std::int64_t count) {
        if (count < 0 || static_cast<std::uint64_t>(count) > list.size() - at)
            throw PvError(PvResult::InvalidInput,
                          pvFormat(u"its face list runs past its end at entry %llu", static_cast<std::uint64_t>(at)));
        const std::span<const std::int32_t> indices = list.subspan(at, static_cast<std::size_t>(count));
        for (const std::int32_t index : indices)
            if (index < 0 || static_cast<std::size_t>(index) >= pointCount)
                throw PvError(PvResult::InvalidInput, pvFormat(u"its face index %d is past its %llu points", index,
                                                               static_cast<std::uint64_t>(pointCount)));
        return indices;
    };
    // A hole's entry is its count negated; the smallest 32-bit value, which has no negation, is an empty hole.
    const auto holeSize = [](std::int32_t entry) {
        return entry == std::numeric_limits<std::int32_t>::min() ? 0 : -static_cast<std::int64_t>(entry);
    };

    std::vector<ShellFace> faces;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::int32_t entry = list[at++];
        if (entry <= 0) {
            // A hole with no face before it: its indices are stepped over.
            at += take(at, holeSize(entry)).size();
            continue;
        }
        ShellFace face;
        face.outer = take(at, entry);
        at += face.outer.size();
        while (at < list.size() && list[at] <= 0) {
            face.followedByHole = true;
            const std::int32_t hole = list[at++];
            face.holes.push_back(take(at, holeSize(hole)));
            at += face.holes.back().size();
        }
        faces.push_back(std::move(face));
    }
    return faces;
}

/// The shell's points laid into the plane that they face as one polygon, for cutting faces into triangles.
PvArray<PvGePoint2d> flattened(std::span<const PvGePoint3d> points)
{
    const PvGeVector3d normal = pvComputePolygonNormal(points);
    const PvGeMatrix3d toPlane = normal.length() > 0 ? PvGeMatrix3d::worldToPlane(normal) : PvGeMatrix3d::kIdentity;
    PvArray<PvGePoint2d> flat;
    flat.reserve(points.size());
    for (const PvGePoint3d& point : points) {
        const PvGePoint3d p = toPlane * point;
        flat.push_back({p.x, p.y});
    }
    return flat;
}

using Corners = std::vector<std::int32_t>;

/// Adds the triangles of a face with more corners than a face record holds, or with holes. False, having added none,
/// for a face that crosses itself too often to be cut.
bool triangulate(const ShellFace& face, std::span<const PvGePoint2d> flat, std::vector<Corners>& records)
{
    std::vector<std::int32_t> ringIndices;
    PvArray<PvGeRing> rings;
    const auto addRing = [&](std::span<const std::int32_t> loop) {
        PvGeRing ring;
        ring.reserve(loop.size());
        for (const std::int32_t index : loop) {
            ring.push_back(flat[static_cast<std::size_t>(index)]);
            ringIndices.push_back(index);
        }
        rings.push_back(std::move(ring));
    };
    addRing(face.outer);
    for (const std::span<const std::int32_t> hole : face.holes)
        addRing(hole);
    const PvGeTriangulation triangulation = pvgeTriangulateRings(rings);
    for (const PvGeTriangle& triangle : triangulation.triangles) {
        Corners corners;
        for (const std::int32_t corner : triangle.corners) {
            const auto source = static_cast<std::size_t>(triangulation.sources[static_cast<std::size_t>(corner)]);
            corners.push_back(ringIndices[source]);
        }
        records.push_back(std::move(corners));
    }
    return triangulation.isComplete;
}

/// Meshes of at most `most` vertices for the face records: a shell that fits keeps all its points in order, a larger
/// one gives each mesh the points of its faces, in the order the faces use them.
class MeshSplitter
{
public:
    MeshSplitter(std::span<const PvGePoint3d> points, std::size_t most) : m_points(points), m_most(most)
    {
        if (points.size() <= most) {
            startMesh();
            for (std::size_t i = 0; i < points.size(); ++i)
                m_mesh->appendVertexAt(points[i]);
            m_identity = true;
        } else {
            m_local.assign(points.size(), -1);
        }
    }

    void add(const Corners& corners)
    {
        if (!m_identity) {
            std::size_t fresh = 0;
            for (const std::int32_t index : corners)
                fresh += m_local[static_cast<std::size_t>(index)] < 0 ? 1 : 0;
            if (!m_mesh || m_used.size() + fresh > m_most)
                startMesh();
        }
        const auto face = pvCreate<PvDbFaceRecord>();
        for (std::size_t i = 0; i < corners.size(); ++i)
            face->setVertexAt(i, static_cast<std::int16_t>(vertexNumber(corners[i])));
        m_mesh->appendFaceRecord(face.get());
    }

    std::vector<PvSmartPtr<PvDbPolyFaceMesh>> take()
    {
        if (!m_mesh)
            startMesh();
        return std::move(m_meshes);
    }

private:
    void startMesh()
    {
        for (const std::int32_t index : m_used)
            m_local[static_cast<std::size_t>(index)] = -1;
        m_used.clear();
        m_meshes.push_back(pvCreate<PvDbPolyFaceMesh>());
        m_mesh = m_meshes.back().get();
    }

    /// 1-based.
    std::int32_t vertexNumber(std::int32_t index)
    {
        if (m_identity)
            return index + 1;
        std::int32_t& local = m_local[static_cast<std::size_t>(index)];
        if (local < 0) {
            local = static_cast<std::int32_t>(m_used.size());
            m_used.push_back(index);
            m_mesh->appendVertexAt(m_points[static_cast<std::size_t>(index)]);
        }
        return local + 1;
    }

    std::span<const PvGePoint3d> m_points;
    std::size_t m_most;
    bool m_identity = false;
    std::vector<std::int32_t> m_local;
    std::vector<std::int32_t> m_used;
    std::vector<PvSmartPtr<PvDbPolyFaceMesh>> m_meshes;
    PvDbPolyFaceMesh* m_mesh = nullptr;
};

} // namespace

void PV_TK_Shell::execute(std::uint8_t)
{
    const std::vector<ShellFace> shellFaces = facesOf(faces, points.size());
    std::vector<Corners> records;
    PvArray<PvGePoint2d> flat;
    for (const ShellFace& face : shellFaces) {
        if (face.outer.size() <= kMostFaceCorners && !face.followedByHole) {
            records.emplace_back(face.outer.begin(), face.outer.end());
            continue;
        }
        if (flat.empty())
            flat = flattened(points);
        if (!triangulate(face, flat, records))
            m_import.noteTangledFace();
    }
    MeshSplitter splitter(points, kMostMeshVertices);
    for (const Corners& corners : records)
        splitter.add(corners);
    for (const PvSmartPtr<PvDbPolyFaceMesh>& mesh : splitter.take())
        m_import.addEntityToSegment(*mesh, kFaces);
}
