// The simplifier's state, its fill decision, and polylines and polygons.

#include "kernel/gi/simplifier/PvGiGeometrySimplifier.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/gi/simplifier/PvGiFaceWidth.h"
#include "kernel/gi/simplifier/PvGiTraitsGuards.h"
#include "kernel/runtime/PvScopedValue.h"

#include <cmath>
#include <numeric>

namespace {

constexpr PvGiSubEntityTraitsData kDefaultTraits;
/// A thickness that leans from the line of sight by this share of its length or less is seen end on, as long as its
/// far end lies within this share of a pixel of its near one: a thickness a million times a pixel long would otherwise
/// lose sides that stand pixels apart.
constexpr double kEndOnLean = 1e-6;
constexpr double kEndOnPixels = 0.25;

/// Whether there is an extrusion: one of any length but 0, as a thickness of any size but 0 is one.
bool extrudes(const PvGeVector3d* extrusion)
{
    return extrusion && !extrusion->isZeroLength(PvGeGlobals::zeroTolerance);
}

/// Hands the array's entry to the setter, and tells whether there is such an array.
template <class T, class Set>
bool setFrom(std::span<const T> entries, std::size_t index, Set set)
{
    if (!entries.empty())
        set(pvGiEntry(entries, index));
    return !entries.empty();
}

template <class Attributes>
bool setMarker(PvGiSubEntityTraits& traits, const Attributes& attributes, std::size_t index)
{
    return setFrom(attributes.selectionMarkers, index, [&](PvGiMarker marker) { traits.setSelectionMarker(marker); });
}

template <class Attributes>
bool setColorAndLayer(PvGiSubEntityTraits& traits, const Attributes& attributes, std::size_t index, bool withLayer)
{
    bool any = setFrom(attributes.colors, index, [&](std::uint16_t color) { traits.setColor(color); });
    any |= setFrom(attributes.trueColors, index, [&](PvCmEntityColor color) { traits.setTrueColor(color); });
    any |= setFrom(attributes.layers, index, [&](PvDbStub* layer) {
        if (withLayer)
            traits.setLayer(layer);
    });
    return any;
}

bool setSurface(PvGiSubEntityTraits& traits, const PvGiFaceAttributes& faces, std::size_t face)
{
    bool any = setFrom(faces.materials, face, [&](PvDbStub* material) { traits.setMaterial(material); });
    any |= setFrom(faces.mappers, face, [&](const PvGiMapper& mapper) { traits.setMapper(&mapper); });
    any |= setFrom(faces.transparencies, face, [&](PvCmTransparency value) { traits.setTransparency(value); });
    return any;
}

} // namespace

void PvGiGeometrySimplifier::setDrawContext(PvGiConveyorContext* context)
{
    m_context = context;
    m_renderMode = context ? context->renderMode() : PvGiRenderMode::Optimized2d;
}

void PvGiGeometrySimplifier::setDeviation(const PvGiDeviationTable& table)
{
    m_deviationTable = table;
    m_deviationSource = nullptr;
}

double PvGiGeometrySimplifier::deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const
{
    if (m_deviationSource)
        return m_deviationSource->deviation(kind, near);
    return pvGiEntry<double>(m_deviationTable, static_cast<std::size_t>(kind));
}

double PvGiGeometrySimplifier::pixelSizeOf(const PvGeMatrix3d& toPixels)
{
    const double pixelsPerUnit = std::max(toPixels.getCsXAxis().length(), toPixels.getCsYAxis().length());
    return pixelsPerUnit > 0.0 ? 1.0 / pixelsPerUnit : 0.0;
}

PvGiContext& PvGiGeometrySimplifier::giContext() const
{
    return m_context ? m_context->context() : PvGiContext::dummy();
}

bool PvGiGeometrySimplifier::hasDrawContextFlags(PvGiDrawContextFlags flags) const
{
    return m_context && m_context->drawContextFlags().has(flags);
}

const PvGiSubEntityTraitsData& PvGiGeometrySimplifier::effectiveTraitsOrDefault() const
{
    return m_context ? m_context->effectiveTraits() : kDefaultTraits;
}

bool PvGiGeometrySimplifier::isAborted() const
{
    return m_context && m_context->regenAbort();
}

PvGiGeometrySimplifier::FillMode PvGiGeometrySimplifier::resolveFillMode() const
{
    using enum PvGiRenderMode;
    if (m_renderMode == BoundingBox)
        return {.edges = true};

    const PvGiSubEntityTraitsData& traits = effectiveTraitsOrDefault();
    const bool filled = traits.fillType == PvGiFillType::Always;
    if (traits.drawFlags.has(PvGiDrawFlag::SecondaryColorFill))
        return {.faces = filled, .edges = !filled, .inSecondaryColor = filled};
    if (traits.drawFlags.has(PvGiDrawFlag::TrueTypeFill))
        return {.faces = filled, .edges = !(filled && m_renderMode == Optimized2d)};

    const bool solid = traits.drawFlags.has(PvGiDrawFlag::SolidFill);
    switch (m_renderMode) {
    case Optimized2d: return {.faces = filled, .edges = !filled};
    case Wireframe: return {.faces = solid, .edges = !solid};
    case HiddenLine: return {.faces = filled && !solid, .edges = !solid};
    case FlatShaded:
    case GouraudShaded: return {.faces = filled || solid, .edges = !filled && !solid};
    case FlatShadedWithWireframe:
    case GouraudShadedWithWireframe: return {.faces = filled || solid, .edges = !solid};
    default: return {.edges = true};
    }
}

/// Where edges are drawn anyway they are the outline. Faces that are lit draw none: a line in the colour of their
/// traits would show as a seam where a shell turns away from the viewer.
bool PvGiGeometrySimplifier::drawsNarrowFacesAsLines() const
{
    if (m_pixelSize <= 0.0 || m_renderMode >= PvGiRenderMode::FlatShaded)
        return false;
    const FillMode mode = resolveFillMode();
    return mode.faces && !mode.edges && !mode.inSecondaryColor;
}

bool PvGiGeometrySimplifier::standsSidesEdgeOn(const PvGeVector3d& extrusion) const
{
    if (!(m_pixelSize > 0.0))
        return false;
    if (m_context) {
        const PvGiViewport& viewport = m_context->viewport();
        // A perspective that the device applies after the simplifier shows the sides beside the outline but straight
        // ahead.
        if (viewport.isPerspective())
            return false;
        // Asked for, the view's direction is noted as what the drawing followed: a device that records what leaves
        // the simplifier, sides left out, records again for a view or a block's placement that turns the thickness.
        viewport.viewDirection();
    }
    const double across = std::hypot(extrusion.x, extrusion.y);
    return across <= kEndOnLean * extrusion.length() && across <= kEndOnPixels * m_pixelSize;
}

/// A fill that is narrower than a pixel may cover no pixel's centre, or only some along its length; so may one no
/// longer than a pixel and a half either way: a square turned an eighth covers none about the corner of a pixel up to
/// √2 pixels a side.
PvGiGeometrySimplifier::FaceSize PvGiGeometrySimplifier::faceSizeOf(Indices face) const
{
    constexpr double kShortestCoveringLength = 1.5;
    const PvGiFaceWidth width = measure(face);
    if (width.width() < m_pixelSize)
        return FaceSize::Narrow;
    return width.length() < kShortestCoveringLength * m_pixelSize ? FaceSize::AboutAPixel : FaceSize::Wide;
}

double PvGiGeometrySimplifier::widthOf(Indices face) const
{
    return measure(face).width();
}

PvGiFaceWidth PvGiGeometrySimplifier::measure(Indices face) const
{
    PvGiFaceWidth width;
    for (PvGiFaceListReader loops(face); const auto loop = loops.nextLoop();)
        width.addLoop(loop->corners, vertexList());
    return width;
}

bool PvGiGeometrySimplifier::flushIfVisible(bool traitsWereSet)
{
    if (traitsWereSet && m_context->effectivelyVisible())
        m_context->onTraitsModified();
    return m_context->effectivelyVisible();
}

bool PvGiGeometrySimplifier::applyFaceAttributes(const PvGiFaceAttributes* attributes, std::size_t face)
{
    if (!attributes || !m_context)
        return true;
    PvGiSubEntityTraits& traits = m_context->subEntityTraits();
    bool any = setMarker(traits, *attributes, face);
    if (pvGiIsHidden(attributes->visibility, face))
        return false;
    any |= setColorAndLayer(traits, *attributes, face, m_renderMode != PvGiRenderMode::Wireframe);
    any |= setSurface(traits, *attributes, face);
    return flushIfVisible(any);
}

bool PvGiGeometrySimplifier::applyEdgeAttributes(const PvGiEdgeAttributes* attributes, std::size_t edge)
{
    if (!attributes || !m_context)
        return true;
    PvGiSubEntityTraits& traits = m_context->subEntityTraits();
    bool any = setMarker(traits, *attributes, edge);
    if (pvGiIsHidden(attributes->visibility, edge))
        return false;
    any |= setColorAndLayer(traits, *attributes, edge, true);
    any |= setFrom(attributes->linetypes, edge, [&](PvDbStub* linetype) { traits.setLineType(linetype); });
    return flushIfVisible(any);
}

/// Unlike applyFaceAttributes this hides no face: a hidden one only loses its fill.
void PvGiGeometrySimplifier::setSplitFaceTraits(const PvGiFaceAttributes& attributes, std::size_t face)
{
    PvGiSubEntityTraits& traits = m_context->subEntityTraits();
    bool any = setColorAndLayer(traits, attributes, face, true);
    any |= setMarker(traits, attributes, face);
    any |= setFrom(attributes.visibility, face, [&](PvGiVisibility visibility) {
        traits.setFillType(visibility == PvGiVisibility::Invisible ? PvGiFillType::Never : PvGiFillType::Always);
    });
    any |= setSurface(traits, attributes, face);
    if (any)
        m_context->onTraitsModified();
}

void PvGiGeometrySimplifier::gather(Indices indices, PvArray<PvGePoint3d>& points) const
{
    for (const std::int32_t index : indices)
        points.push_back(pvGiEntry(vertexList(), index));
}

void PvGiGeometrySimplifier::outputIndexedPolyline(Indices indices)
{
    const auto points = m_points.borrow();
    gather(indices, *points);
    outputPolyline(*points);
}

void PvGiGeometrySimplifier::outputEdge(std::int32_t from, std::int32_t to)
{
    outputIndexedPolyline(std::array{from, to});
}

void PvGiGeometrySimplifier::outputPolygon(std::span<const PvGePoint3d> points, const PvGeVector3d* normal)
{
    if (points.size() > 2)
        drawOneFace(points, normal);
    else
        outputPolyline(points);
}

void PvGiGeometrySimplifier::outputTriangle(std::span<const std::int32_t, 3> corners, const PvGeVector3d* normal)
{
    const auto at = [&](std::size_t corner) { return pvGiEntry(vertexList(), corners[corner]); };
    outputPolygon(std::array{at(0), at(1), at(2)}, normal);
}

void PvGiGeometrySimplifier::outputFace(Indices corners, Indices, const PvGeVector3d* normal)
{
    const auto points = m_points.borrow();
    gather(corners, *points);
    outputPolygon(*points, normal);
}

void PvGiGeometrySimplifier::drawOneFace(std::span<const PvGePoint3d> points, const PvGeVector3d* normal)
{
    const auto faceList = m_indices.borrow();
    faceList->resize(points.size() + 1, static_cast<std::int32_t>(points.size()));
    std::iota(faceList->begin() + 1, faceList->end(), 0);
    const PvGiFaceAttributes face{.normals = {normal, normal ? 1u : 0u}};
    shellProc({.vertices = points, .faceList = *faceList, .faceData = normal ? &face : nullptr});
}

void PvGiGeometrySimplifier::polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d*,
                                          const PvGeVector3d* extrusion, PvGiMarker baseMarker)
{
    // Seen along its thickness a line is itself.
    if (extrudes(extrusion) && !standsSidesEdgeOn(*extrusion))
        return drawBand(points, *extrusion);
    const PvScopedValue marker(m_baseMarker, baseMarker);
    outputPolyline(points);
}

void PvGiGeometrySimplifier::drawBand(std::span<const PvGePoint3d> points, const PvGeVector3d& extrusion)
{
    const auto vertices = m_points.borrow();
    for (const PvGePoint3d& point : points)
        vertices->insert(vertices->end(), {point, point + extrusion});
    meshProc({.rows = static_cast<std::int32_t>(points.size()), .columns = 2, .vertices = *vertices});
}

void PvGiGeometrySimplifier::polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal,
                                         const PvGeVector3d* extrusion)
{
    if (points.empty())
        return;
    if (extrudes(extrusion))
        return drawPrism(points, *extrusion);
    if (m_renderMode == PvGiRenderMode::HiddenLine || !resolveFillMode().inSecondaryColor)
        return outputPolygon(points, normal);

    const auto outline = m_points.borrow();
    outline->append(points);
    outline->push_back(points.front());
    pvGiDrawWithTraits(m_context, pvGiUseSecondaryColor, [&] { outputPolygon(points, normal); });
    outputPolyline(*outline);
}

/// Its two ends, the far one turned the other way round, and the sides between them. Where the sides stand edge on,
/// both ends go round as the figure does, over one another: its picture, to the pixel.
void PvGiGeometrySimplifier::drawPrism(std::span<const PvGePoint3d> points, const PvGeVector3d& extrusion)
{
    const auto vertices = m_points.borrow();
    for (const PvGePoint3d& point : points)
        vertices->push_back(point + extrusion);
    vertices->append(points);

    const auto count = static_cast<std::int32_t>(points.size());
    const bool showsSides = !standsSidesEdgeOn(extrusion);
    const auto faces = m_indices.borrow();
    faces->push_back(count);
    for (std::int32_t top = 0; top < count; ++top)
        faces->push_back(top);
    faces->push_back(count);
    for (std::int32_t corner = 0; corner < count; ++corner)
        faces->push_back(showsSides ? 2 * count - 1 - corner : count + corner);
    if (showsSides) {
        for (std::int32_t corner = 0; corner < count; ++corner) {
            const std::int32_t next = (corner + 1) % count;
            faces->insert(faces->end(), {4, next, corner, count + corner, count + next});
        }
    }
    shellProc({*vertices, *faces});
}
