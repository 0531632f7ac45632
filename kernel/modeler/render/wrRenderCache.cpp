#include "kernel/modeler/render/wrRenderCache.h"

#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"

#include <algorithm>

namespace {

/// Sets an element's own colour, material and mapper on the traits, and its selection marker, and puts back what
/// the traits held. A material handle that the drawing does not know leaves the entity's material.
class ElementTraitsScope
{
public:
    ElementTraitsScope(PvGiCommonDraw& draw, const wrRenderCacheElement& element)
        : m_traits(draw.subEntityTraits()), m_color(m_traits.trueColor()), m_material(m_traits.material())
    {
        if (const PvGiMapper* mapper = m_traits.mapper())
            m_mapper = *mapper;
        if (element.color.colorMethod() != PvCmEntityColor::Method::None)
            m_traits.setTrueColor(element.color);
        if (element.materialHandle) {
            if (PvDbStub* material = draw.context().handleToId(*element.materialHandle))
                m_traits.setMaterial(material);
        }
        if (element.mapper)
            m_traits.setMapper(element.mapper.get());
        m_traits.setSelectionMarker(element.selectionMarker);
    }
    ~ElementTraitsScope()
    {
        m_traits.setTrueColor(m_color);
        m_traits.setMaterial(m_material);
        m_traits.setMapper(m_mapper ? &*m_mapper : nullptr);
    }
    ElementTraitsScope(const ElementTraitsScope&) = delete;
    ElementTraitsScope& operator=(const ElementTraitsScope&) = delete;

private:
    PvGiSubEntityTraits& m_traits;
    PvCmEntityColor m_color;
    PvDbStub* m_material;
    std::optional<PvGiMapper> m_mapper;
};

} // namespace

void wrRenderCacheElement::computeTriangleNormals()
{
    triangleNormals.clear();
    triangleNormals.reserve(triangleCount());
    for (std::size_t t = 0; t < triangleCount(); ++t) {
        const PvGePoint3d& a = vertices[static_cast<std::size_t>(triangles[3 * t])];
        const PvGePoint3d& b = vertices[static_cast<std::size_t>(triangles[3 * t + 1])];
        const PvGePoint3d& c = vertices[static_cast<std::size_t>(triangles[3 * t + 2])];
        const PvGeVector3d across = (b - a).crossProduct(c - a);
        const double length = across.length();
        triangleNormals.push_back(length > 0 ? across * (1 / length) : PvGeVector3d::kZero);
    }
}

void wrRenderCacheElement::drawShell(PvGiGeometry& geometry, std::span<const PvGiVisibility> visibility) const
{
    const std::size_t count = triangleCount();
    PvArray<std::int32_t> faceList;
    faceList.reserve(4 * count);
    for (std::size_t t = 0; t < count; ++t)
        faceList.insert(faceList.end(), {3, triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]});
    PvArray<PvGeVector3d> faceNormals;
    if (vertexNormals.empty() && triangleNormals.size() == 1)
        faceNormals.assign(count, triangleNormals.front());
    PvGiEdgeAttributes edges;
    edges.visibility = visibility;
    PvGiFaceAttributes faces;
    PvGiVertexAttributes corners;
    PvGiShell shell{vertices, faceList, &edges};
    if (!vertexNormals.empty()) {
        corners.normals = vertexNormals;
        corners.orientation = PvGiOrientation::CounterClockwise;
        shell.vertexData = &corners;
    } else {
        faces.normals = faceNormals.empty() ? std::span<const PvGeVector3d>(triangleNormals) : faceNormals;
        shell.faceData = &faces;
    }
    geometry.shell(shell);
}

void wrRenderCacheElement::draw(PvGiCommonDraw& draw) const
{
    const ElementTraitsScope traits(draw, *this);
    // A hidden-line view moves each side on an edge nearer by as much as the facet of its own face beside it comes
    // nearer, so that the face does not hide it: there both faces of an edge draw it, since the other face may come
    // nearer than the one that would draw it alone, and hide it at some pixels.
    const bool isHiddenLine = draw.regenType() == PvGiRegenType::HideOrShade;
    const bool leavesSidesDrawnBefore = !isHiddenLine && !sidesDrawnBefore.empty();
    // A flat face has no sides between facets that turn.
    if (neighbours.empty() && !leavesSidesDrawnBefore)
        return drawShell(draw.rawGeometry(), edgeVisibility);
    // The sides between the facets of a curved face show only where they outline it, whether or not the drawing asks
    // for silhouettes; a hidden-line view in a drawing that asks for none also shows the lines between the rows and
    // columns of its facets, as a wireframe shows its isolines, and leaves the diagonals of its cells, which the
    // triangles add, to the outline.
    const bool showsLinesBetweenFacets =
        isHiddenLine && !draw.context().displaySilhouettes() && !facetLineSides.empty();
    PvArray<PvGiVisibility> visibility = edgeVisibility;
    for (std::size_t corner = 0; corner < visibility.size(); ++corner) {
        if (leavesSidesDrawnBefore && sidesDrawnBefore[corner])
            visibility[corner] = PvGiVisibility::Invisible;
        else if (showsLinesBetweenFacets && facetLineSides[corner])
            visibility[corner] = isFacetLineDrawnFrom(corner) ? PvGiVisibility::Visible : PvGiVisibility::Invisible;
        else if (visibility[corner] == PvGiVisibility::Silhouette)
            visibility[corner] = PvGiVisibility::FacetSide;
    }
    drawShell(draw.rawGeometry(), visibility);
}

/// A line between two facets is drawn once, from the facet of the lower number, so that a translucent one blends as
/// its isoline does in a wireframe.
bool wrRenderCacheElement::isFacetLineDrawnFrom(std::size_t corner) const
{
    const std::int32_t across = neighbours[corner];
    const std::size_t triangle = corner / 3;
    if (across < 0 || std::size_t(across) > triangle)
        return true;
    for (std::size_t side = 3 * std::size_t(across); side < 3 * std::size_t(across) + 3; ++side) {
        if (neighbours[side] == std::int32_t(triangle) && facetLineSides[side])
            return false;
    }
    return true;
}

void wrEdgeSidesDrawn::markSidesDrawnBefore(wrRenderCacheElement& element)
{
    for (std::size_t corner = 0; corner < element.edgeVisibility.size(); ++corner) {
        if (element.edgeVisibility[corner] != PvGiVisibility::Visible)
            continue;
        const std::size_t next = corner / 3 * 3 + (corner + 1) % 3;
        const PvGePoint3d& a = element.vertices[std::size_t(element.triangles[corner])];
        const PvGePoint3d& b = element.vertices[std::size_t(element.triangles[next])];
        // Named, as std::minmax gives references to its arguments.
        const std::array from{a.x, a.y, a.z}, to{b.x, b.y, b.z};
        const auto [low, high] = std::minmax(from, to);
        if (m_sides.insert({low[0], low[1], low[2], high[0], high[1], high[2]}).second)
            continue;
        element.sidesDrawnBefore.resize(element.edgeVisibility.size());
        element.sidesDrawnBefore[corner] = true;
    }
}

namespace {

/// A facet whose normal has less than this along the line of sight is seen edge-on.
constexpr double kEdgeOn = 1e-8;

enum class Facing { Towards, Away, EdgeOn };

Facing facingOf(const PvGeVector3d& normal, const PvGeVector3d& sight)
{
    const double along = normal.dotProduct(sight);
    return along > kEdgeOn ? Facing::Away : along < -kEdgeOn ? Facing::Towards : Facing::EdgeOn;
}

/// An edge outlines where one facet turns towards the viewer and the other away, or one is seen edge-on and the
/// other from behind.
bool isOutline(Facing a, Facing b)
{
    if (a == Facing::EdgeOn || b == Facing::EdgeOn)
        return a == Facing::Away || b == Facing::Away;
    return a != b;
}

} // namespace

void wrRenderCacheElement::drawSilhouettes(PvGiCommonDraw& draw, const PvGeVector3d& sight) const
{
    if (neighbours.size() != triangles.size() || triangleNormals.size() != triangleCount())
        return;
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    const PvCmEntityColor saved = traits.trueColor();
    if (color.colorMethod() != PvCmEntityColor::Method::None)
        traits.setTrueColor(color);
    traits.setSelectionMarker(selectionMarker);
    for (std::size_t corner = 0; corner < triangles.size(); ++corner) {
        const std::int32_t across = neighbours[corner];
        const std::size_t triangle = corner / 3;
        // Each edge between two facets once, from the facet of the lower number.
        if (edgeVisibility[corner] != PvGiVisibility::Silhouette || across < 0 || std::size_t(across) < triangle)
            continue;
        const PvGeVector3d& a = triangleNormals[triangle];
        const PvGeVector3d& b = triangleNormals[std::size_t(across)];
        if (a.isZeroLength() || b.isZeroLength() || !isOutline(facingOf(a, sight), facingOf(b, sight)))
            continue;
        const std::size_t next = triangle * 3 + (corner + 1) % 3;
        const std::array line{vertices[std::size_t(triangles[corner])], vertices[std::size_t(triangles[next])]};
        draw.rawGeometry().polyline(line);
    }
    traits.setTrueColor(saved);
}

void wrRenderCache::drawSilhouettes(PvGiViewportDraw& draw) const
{
    PvGiGeometry& geometry = draw.rawGeometry();
    const bool placed = !m_transform.isIdentity();
    if (placed)
        geometry.pushModelTransform(m_transform);
    // From the camera towards its target, in the meshes' coordinates.
    PvGeVector3d sight = draw.viewport().cameraTarget() - draw.viewport().cameraPosition();
    sight.transformBy(geometry.getWorldToModelTransform());
    for (const wrRenderCacheElement& element : m_elements)
        element.drawSilhouettes(draw, sight);
    if (placed)
        geometry.popModelTransform();
}

void wrRenderCache::clear()
{
    m_elements.clear();
    m_transform = PvGeMatrix3d();
    m_complete = false;
}

void wrRenderCache::stamp(const wrMeshSettings& settings, const PvGeMatrix3d& transform)
{
    m_settings = settings;
    m_transform = transform;
    m_complete = true;
}

bool wrRenderCache::serves(const wrMeshSettings& settings) const
{
    return m_complete && !m_elements.empty() && m_settings.matches(settings);
}

void wrRenderCache::draw(PvGiCommonDraw& draw) const
{
    PvGiGeometry& geometry = draw.rawGeometry();
    const bool placed = !m_transform.isIdentity();
    if (placed)
        geometry.pushModelTransform(m_transform);
    for (const wrRenderCacheElement& element : m_elements)
        element.draw(draw);
    if (placed)
        geometry.popModelTransform();
}
