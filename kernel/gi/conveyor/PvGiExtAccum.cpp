#include "kernel/gi/conveyor/PvGiExtAccum.h"

#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiSweptArc.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/simplifier/PvGiImageFrame.h"
#include "kernel/gi/simplifier/PvGiMeshGrid.h"
#include "kernel/gi/simplifier/PvGiPlineShape.h"
#include "kernel/runtime/threads/PvMutexAux.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

PvGeExtents3d boxOf(std::span<const PvGePoint3d> points)
{
    PvGeExtents3d box;
    box.addPoints(points);
    return box;
}

template <class Arc>
PvGeExtents3d boxOf(const Arc& arc, PvGiArcType type)
{
    PvGeExtents3d box = arc.getGeomExtents();
    if (type == PvGiArcType::Sector)
        box.addPoint(arc.center());
    return box;
}

PvGeExtents3d boxOfVisibleEdges(const PvGiMesh& mesh, const PvGiMeshGrid& grid)
{
    PvGeExtents3d box;
    const auto addEdge = [&](std::size_t edge, std::int32_t from, std::int32_t to) {
        if (!pvGiIsHidden(mesh.edgeData->visibility, edge))
            box.addPoints(std::array{mesh.vertices[from], mesh.vertices[to]});
    };
    for (std::int32_t row = 0; row < grid.rows; ++row) {
        for (std::int32_t column = 0; column < grid.columns; ++column) {
            const std::int32_t vertex = grid.vertex(row, column);
            if (column + 1 < grid.columns)
                addEdge(grid.rowEdge(row, column), vertex, grid.vertex(row, column + 1));
            if (row + 1 < grid.rows)
                addEdge(grid.columnEdge(row, column), vertex, grid.vertex(row + 1, column));
        }
    }
    return box;
}

PvGeExtents3d boxOfVisibleCells(const PvGiMesh& mesh, const PvGiMeshGrid& grid)
{
    PvGeExtents3d box;
    grid.forEachCell([&](std::int32_t row, std::int32_t column) {
        if (!pvGiIsHidden(mesh.faceData->visibility, grid.cell(row, column))) {
            for (const std::int32_t corner : grid.corners(row, column))
                box.addPoint(mesh.vertices[corner]);
        }
        return true;
    });
    return box;
}

/// The bytes of a key before its knots, control points and weights: five numbers, a flag, the degree and three counts.
constexpr std::size_t kSplineKeyHead = 5 * sizeof(double) + sizeof(bool) + sizeof(int) + 3 * sizeof(std::size_t);

/// Writes into `key` the bytes of everything that a spline's samples at its own deviation depend on: its range,
/// whether it closes, its definition. Two splines with the same bytes have the same box, to the last bit. The caller's
/// buffer keeps its room from one spline to the next.
void writeSplineKey(const PvGeNurbCurve3d& curve, std::string& key)
{
    const PvGeNurbDefinition& definition = curve.getDefinitionData();
    key.clear();
    key.reserve(kSplineKeyHead + sizeof(double) * (definition.knots.values().size() +
                                                   3 * definition.controlPoints.size() + definition.weights.size()));
    const auto append = [&key](const void* bytes, std::size_t size) {
        key.append(static_cast<const char*>(bytes), size);
    };
    const auto appendCount = [&append](std::size_t count) { append(&count, sizeof count); };
    const PvGeTolerance& closing = curve.getFitData().tolerance;
    const std::array numbers{curve.startParam(), curve.endParam(), curve.isPeriodic().value_or(0), closing.equalVector,
                             closing.equalPoint};
    append(numbers.data(), sizeof numbers);
    const bool isPeriodic = curve.isPeriodic().has_value();
    append(&isPeriodic, sizeof isPeriodic);
    append(&definition.degree, sizeof definition.degree);
    const std::span<const double> knots = definition.knots.values();
    appendCount(knots.size());
    append(knots.data(), knots.size_bytes());
    appendCount(definition.controlPoints.size());
    static_assert(sizeof(PvGePoint3d) == 3 * sizeof(double), "a point's bytes are its coordinates alone");
    append(definition.controlPoints.data(), definition.controlPoints.size() * sizeof(PvGePoint3d));
    appendCount(definition.weights.size());
    append(definition.weights.data(), definition.weights.size() * sizeof(double));
}

/// Finds a key by its bytes, without making a string of them.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
};

/// The boxes of the splines measured lately, for every accumulator of the process. Each view, each layout and each
/// measuring pass before a fit draws the same splines of a space again through the same transforms, and the fine
/// sampling of a spline costs far more than the bytes that name it. Full, it starts again empty. It is locked only
/// while several threads are in the kernel.
class SplineBoxes
{
public:
    std::optional<PvGeExtents3d> find(std::string_view key)
    {
        const PvMutexAuxLock lock(m_lock);
        const auto found = m_boxes.find(key);
        return found == m_boxes.end() ? std::nullopt : std::optional(found->second);
    }

    void keep(std::string_view key, const PvGeExtents3d& box)
    {
        if (key.size() > kMostBytes / kFewestKept)
            return;
        const PvMutexAuxLock lock(m_lock);
        if (m_bytes + key.size() > kMostBytes) {
            m_boxes.clear();
            m_bytes = 0;
        }
        if (m_boxes.emplace(std::string(key), box).second)
            m_bytes += key.size();
    }

private:
    /// Some ten thousand splines of a few dozen control points; a batch holds no more than this across its drawings.
    static constexpr std::size_t kMostBytes = std::size_t(8) << 20;
    /// A spline so large that fewer than this many would fill the room is measured each time, as it was.
    static constexpr std::size_t kFewestKept = 64;
    PvMutexAux m_lock;
    std::unordered_map<std::string, PvGeExtents3d, KeyHash, std::equal_to<>> m_boxes;
    std::size_t m_bytes = 0;
};

SplineBoxes& splineBoxes()
{
    static SplineBoxes boxes;
    return boxes;
}

} // namespace

PvGeExtents3d pvGiTextExtentsBox(const PvGiText& text, PvGiContext& context)
{
    const PvGiTextStyle& style = *text.style;
    const PvGiTextExtents box =
        context.textExtentsBox(style, text.characters, PvGiTextFlags().set(PvGiTextFlag::Raw, text.raw));
    const PvFont* const font = style.isShxFont() || box.min == box.max ? nullptr : style.font();
    if (!font)
        return {box.min, box.max};

    PvGeExtents3d cell;
    cell.comparingSet({0, font->getUnderlinePos(style.textSize()), box.min.z},
                      {box.endPosition.x, font->getOverlinePos(style.textSize()), box.max.z});
    return cell;
}

std::optional<PvGeExtents3d> pvGiTextRoom(const PvGiText& text, PvGiContext& context)
{
    PvGeExtents3d box;
    if (text.extents && text.extents->isValidExtents())
        box = *text.extents;
    else if (text.style)
        box = pvGiTextExtentsBox(text, context);
    if (!box.isValidExtents() || box.minPoint() == box.maxPoint())
        return std::nullopt;
    return box;
}

std::optional<PvGeExtents3d> PvGiExtAccum::getExtents() const
{
    return m_extents.isValidExtents() ? std::optional(m_extents) : std::nullopt;
}

void PvGiExtAccum::add(PvGeExtents3d box, const PvGeVector3d* extrusion)
{
    if (extrusion)
        box.expandBy(*extrusion);
    addExtents(box);
}

void PvGiExtAccum::addExtents(const PvGeExtents3d& extents)
{
    addExtents(extents, PvGeExtents3d());
}

void PvGiExtAccum::addExtents(const PvGeExtents3d& extents, const PvGeExtents3d& world)
{
    if (!isWithinCoordinateLimit(extents))
        return;
    m_extents.addExt(extents);
    addWorldExtents(extents, world);
    if (m_depthWindow)
        addDepthOf(extents);
    m_parts.add(extents);
}

void PvGiExtAccum::addExtents(const PvGeExtents3d& extents, const PvGeExtents3d& world,
                              std::span<const PvGeExtents3d> parts)
{
    if (parts.empty())
        return addExtents(extents, world);
    if (!isWithinCoordinateLimit(extents))
        return;
    m_extents.addExt(extents);
    addWorldExtents(extents, world);
    for (const PvGeExtents3d& part : parts) {
        if (m_depthWindow)
            addDepthOf(part);
        m_parts.add(part);
    }
}

void PvGiExtAccum::addWorldExtents(const PvGeExtents3d& extents, const PvGeExtents3d& world)
{
    if (m_toWorldBox && world.isValidExtents()) {
        m_worldExtents.addExt(world);
    } else if (m_toWorldBox && extents.isValidExtents()) {
        PvGeExtents3d placed = extents;
        placed.transformBy(*m_toWorldBox);
        m_worldExtents.addExt(placed);
    }
}

std::optional<PvGeExtents3d> PvGiExtAccum::worldExtents() const
{
    if (!m_toWorldBox || !m_worldExtents.isValidExtents())
        return std::nullopt;
    return m_worldExtents;
}

void PvGiExtAccum::keepParts(std::size_t most)
{
    m_parts.keepAtMost(most);
}

void PvGiExtAccum::measureDepthAcross(const std::optional<PvGiDepthWindow>& window)
{
    m_depthWindow = window;
    m_depthAcross.reset();
}

void PvGiExtAccum::addDepthAcrossWindow(const std::optional<PvGiEyeDepth>& depth)
{
    m_depthAcross = pvGiJoinedDepth(m_depthAcross, depth);
}

void PvGiExtAccum::addDepthOf(const PvGeExtents3d& box)
{
    addDepthAcrossWindow(pvGiDepthAcross(box, *m_depthWindow));
}

bool PvGiExtAccum::isWithinCoordinateLimit(const PvGeExtents3d& extents) const
{
    if (m_measuredToWorld) {
        if (!extents.isValidExtents())
            return false;
        PvGeExtents3d world = extents;
        world.transformBy(*m_measuredToWorld);
        return world.isWithinCoordinateLimit();
    }
    if (m_worldOrigin.x == 0 && m_worldOrigin.y == 0 && m_worldOrigin.z == 0)
        return extents.isWithinCoordinateLimit();
    return extents.isValidExtents() &&
           PvGeExtents3d(extents.minPoint() + m_worldOrigin.asVector(), extents.maxPoint() + m_worldOrigin.asVector())
               .isWithinCoordinateLimit();
}

void PvGiExtAccum::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d* extrusion,
                                PvGiMarker)
{
    add(boxOf(points), extrusion);
}

void PvGiExtAccum::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d* extrusion)
{
    add(boxOf(points), extrusion);
}

void PvGiExtAccum::plineProc(const PvGiPolyline& polyline, const PvGeMatrix3d* transform, std::size_t firstSegment,
                             std::size_t segmentCount)
{
    if (polyline.vertexCount() < 2)
        return PvGiGeometrySimplifier::plineProc(polyline, transform, firstSegment, segmentCount);

    const PvGiPlineShape shape(polyline, transform);
    const std::size_t end = shape.rangeEnd(firstSegment, segmentCount);
    PvGeExtents3d box;
    for (std::size_t segment = firstSegment; segment < end; ++segment) {
        const PvGiPolyline::SegmentType type = polyline.segmentType(segment);
        if (type == PvGiPolyline::SegmentType::Arc && shape.isWide(segment)) {
            box.addExt(shape.wideArcExtents(segment));
        } else if (type == PvGiPolyline::SegmentType::Arc) {
            box.addExt(shape.arcOf(segment).getGeomExtents());
        } else if (type == PvGiPolyline::SegmentType::Line && shape.isWide(segment)) {
            box.addPoints(shape.lineOutline(segment));
        } else {
            box.addPoints(std::array{shape.startOf(segment), shape.endOf(segment)});
        }
    }
    add(box, shape.extrusion());
}

void PvGiExtAccum::nurbsProc(const PvGeNurbCurve3d& curve)
{
    if (curve.isEmpty())
        return;
    writeSplineKey(curve, m_splineKey);
    std::optional<PvGeExtents3d> box = splineBoxes().find(m_splineKey);
    if (!box) {
        // A deviation of 0 is the curve's own default, a small part of its size.
        const auto samples = borrowPoints();
        curve.getSamplePoints(curve.startParam(), curve.endParam(), 0, *samples);
        box = boxOf(*samples);
        splineBoxes().keep(m_splineKey, *box);
    }
    add(*box, nullptr);
}

void PvGiExtAccum::circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                              const PvGeVector3d* extrusion)
{
    add(PvGeCircArc3d::circleExtents(center, normal.normal(), radius), extrusion);
}

void PvGiExtAccum::circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                              const PvGeVector3d* extrusion)
{
    std::optional<PvGeCircArc3d> circle = PvGeCircArc3d::throughPoints(first, second, third);
    add(circle ? circle->setAngles(0, kPvTwoPi).getGeomExtents() : boxOf(std::array{first, second, third}), extrusion);
}

void PvGiExtAccum::circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                                   const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type,
                                   const PvGeVector3d* extrusion)
{
    add(boxOf(pvGiSweptArc(center, radius, normal, startVector, sweepAngle), type), extrusion);
}

void PvGiExtAccum::circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                                   PvGiArcType type, const PvGeVector3d* extrusion)
{
    const std::optional<PvGeCircArc3d> arc = PvGeCircArc3d::throughPoints(start, through, end);
    add(arc ? boxOf(*arc, type) : boxOf(std::array{start, through, end}), extrusion);
}

void PvGiExtAccum::ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type,
                                const PvGeVector3d* extrusion)
{
    PvGeExtents3d box = boxOf(arc, type);
    box.addPoints(endPoints);
    add(box, extrusion);
}

void PvGiExtAccum::meshProc(const PvGiMesh& mesh)
{
    const PvGiMeshGrid grid(mesh);
    const bool isIn2d = simplifierRenderMode() == PvGiRenderMode::Optimized2d;
    if (isIn2d && mesh.edgeData && !mesh.edgeData->visibility.empty())
        addExtents(boxOfVisibleEdges(mesh, grid));
    else if (!isIn2d && mesh.faceData && !mesh.faceData->visibility.empty())
        addExtents(boxOfVisibleCells(mesh, grid));
    else
        addExtents(boxOf(mesh.vertices.first(grid.vertexCount())));
}

void PvGiExtAccum::shellProc(const PvGiShell& shell)
{
    if (shell.vertices.empty())
        return;
    PvGeExtents3d box(shell.vertices.front(), shell.vertices.front());
    for (PvGiFaceListReader loops(shell.faceList); const auto loop = loops.nextLoop();) {
        if (loop->isHole)
            continue;
        for (const std::int32_t corner : loop->corners)
            box.addPoint(pvGiEntry(shell.vertices, corner));
    }
    addExtents(box);
}

/// The extrusion is a vector of the space that the text is placed in, as every primitive's is, so it widens the box
/// once the box is placed there, for a measured text, a text of a given box and a shape alike. Widened in the text's
/// own units, before placing, the extrusion would be lost to the placing's zero Z axis.
template <class Glyphs>
void PvGiExtAccum::addGlyphBox(PvGeExtents3d box, const Glyphs& glyphs)
{
    if (box.minPoint() == box.maxPoint())
        return;
    box.transformBy(PvGeMatrix3d::coordSystem(glyphs.position, glyphs.u, glyphs.v, {}));
    add(box, glyphs.extrusion);
}

void PvGiExtAccum::textProc(const PvGiText& text)
{
    if (const std::optional<PvGeExtents3d> room = pvGiTextRoom(text, giContext()))
        addGlyphBox(*room, text);
}

void PvGiExtAccum::shapeProc(const PvGiShape& shape)
{
    if (!shape.style)
        return;
    const PvGiTextExtents box = giContext().shapeExtentsBox(*shape.style, shape.number);
    addGlyphBox({box.min, box.max}, shape);
}

void PvGiExtAccum::rasterImageProc(const PvGiPlacedImage& image)
{
    if (!image.image)
        return;
    const auto corners = borrowFlatPoints();
    pvGiAppendImageBoundary(image, *corners);
    const PvGeMatrix3d toModel = pvGiPixelsToModel(image);
    PvGeExtents3d box;
    for (const PvGePoint2d& corner : *corners)
        box.addPoint(toModel * PvGePoint3d(corner));
    addExtents(box);
}

void PvGiExtAccum::setExtentsProc(const PvGeExtents3d& extents, bool)
{
    addExtents(extents);
}

std::optional<PvGiEyeDepth> pvGiDepthAcross(const PvGeExtents3d& box, const PvGiDepthWindow& window)
{
    if (!box.isValidExtents())
        return std::nullopt;
    PvGeExtents3d inEye = box;
    inEye.transformBy(window.toEye);
    PvGeExtents2d across = window.across;
    if (const std::optional<double> focal = window.focalLength) {
        // The perspective shows at a depth z what lies within the window grown by (focal - z) / focal about the line
        // of sight through its middle, and nothing at the eye or behind it.
        const double farZ = inEye.minPoint().z;
        if (!(farZ < *focal))
            return std::nullopt;
        const double growth = (*focal - farZ) / *focal;
        const PvGePoint2d middle = across.center();
        across = PvGeExtents2d(middle + (across.minPoint() - middle) * growth,
                               middle + (across.maxPoint() - middle) * growth);
    }
    const bool meets = inEye.minPoint().x <= across.maxPoint().x && inEye.maxPoint().x >= across.minPoint().x &&
                       inEye.minPoint().y <= across.maxPoint().y && inEye.maxPoint().y >= across.minPoint().y;
    if (!meets)
        return std::nullopt;
    return PvGiEyeDepth{.farZ = inEye.minPoint().z, .nearZ = inEye.maxPoint().z};
}

std::optional<PvGiEyeDepth> pvGiJoinedDepth(const std::optional<PvGiEyeDepth>& one,
                                            const std::optional<PvGiEyeDepth>& other)
{
    if (!one || !other)
        return one ? one : other;
    return PvGiEyeDepth{.farZ = std::min(one->farZ, other->farZ), .nearZ = std::max(one->nearZ, other->nearZ)};
}
