#include "kernel/modeler/render/wrRenderCache.h"

#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"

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

void wrRenderCacheElement::drawShell(PvGiGeometry& geometry) const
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
    edges.visibility = edgeVisibility;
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
    drawShell(draw.rawGeometry());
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
