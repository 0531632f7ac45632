#include "kernel/db/entities/polylines/PvDbPlanarPath.h"

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGeTolerance.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/traits/PvGiFillTypeScope.h"
#include "kernel/runtime/PvError.h"

#include <optional>

namespace {

/// A stored width below zero stands for the constant width.
constexpr double kConstantWidth = -1.0;

bool saysSomething(const PvGiPolyline::Widths& widths)
{
    return widths.start >= 0 || widths.end >= 0;
}

/// The bulge and the widths of the last of `count` vertices, where they say something: the lists then reach that
/// vertex, those before it taking none.
void keepBulgeAndWidths(PvDbPlanarVertices& vertices, std::size_t count, double bulge,
                        const PvGiPolyline::Widths& pointWidths)
{
    if (bulge != 0) {
        vertices.bulges.resize(count, 0.0);
        vertices.bulges.back() = bulge;
    }
    if (saysSomething(pointWidths)) {
        vertices.widths.resize(count, {kConstantWidth, kConstantWidth});
        vertices.widths.back() = pointWidths;
    }
}

} // namespace

void PvDbPlanarVertices::clear()
{
    points.clear();
    bulges.clear();
    widths.clear();
}

void PvDbPlanarVertices::append(const PvGePoint2d& point, double bulge, const PvGiPolyline::Widths& pointWidths)
{
    points.push_back(point);
    if (bulge != 0 || saysSomething(pointWidths))
        keepBulgeAndWidths(*this, points.size(), bulge, pointWidths);
}

/// As `append` of each vertex, with the room for the points made once.
void PvDbPlanarVertices::assign(const PvGiPolyline& source)
{
    const std::size_t count = source.vertexCount();
    clear();
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        points.push_back(source.pointAt(i));
        const double bulge = source.bulgeAt(i);
        const PvGiPolyline::Widths pointWidths = source.widthsAt(i);
        if (bulge != 0 || saysSomething(pointWidths)) [[unlikely]]
            keepBulgeAndWidths(*this, i + 1, bulge, pointWidths);
    }
}

bool PvDbPlanarVertices::hasBulges() const
{
    return std::any_of(bulges.begin(), bulges.end(), [](double bulge) { return bulge != 0; });
}

void PvDbPlanarPath::checkIndex(std::size_t index) const
{
    if (index >= m_vertices.points.size())
        throw PvError(PvResult::InvalidIndex);
}

double PvDbPlanarPath::bulgeAt(std::size_t segment) const
{
    checkIndex(segment);
    return segment < m_vertices.bulges.size() ? m_vertices.bulges[segment] : 0.0;
}

PvGiPolyline::Widths PvDbPlanarPath::widthsAt(std::size_t segment) const
{
    checkIndex(segment);
    if (segment >= m_vertices.widths.size())
        return {m_form.constantWidth, m_form.constantWidth};
    const Widths stored = m_vertices.widths[segment];
    return {stored.start >= 0 ? stored.start : m_form.constantWidth,
            stored.end >= 0 ? stored.end : m_form.constantWidth};
}

bool PvDbPlanarPath::hasWidth() const
{
    if (m_form.constantWidth > 0)
        return true;
    return std::any_of(m_vertices.widths.begin(), m_vertices.widths.end(),
                       [](const Widths& widths) { return widths.start > 0 || widths.end > 0; });
}

PvArray<PvDbSegment> PvDbPlanarPath::segments() const
{
    PvArray<PvDbSegment> result;
    const std::size_t count = vertexCount();
    if (count == 1) {
        const PvGePoint3d only = point3dAt(0);
        result.push_back({only, only, 0.0, m_form.normal});
        return result;
    }
    result.reserve(segmentCount());
    for (std::size_t i = 0; i < segmentCount(); ++i)
        result.push_back({point3dAt(i), point3dAt(i + 1 < count ? i + 1 : 0), bulgeAt(i), m_form.normal});
    return result;
}

/// A wide polyline with a thickness is a box of faces round each segment, like a solid's: where the view draws faces
/// as faces, filled or not, it hides what lies behind it even while FILLMODE is off.
void PvDbPlanarPath::draw(PvGiWorldDraw& draw, bool fills)
{
    if (vertexCount() == 0)
        return;
    m_fillsWideSegments = fills;
    std::optional<PvGiFillTypeScope> fill;
    const bool isWide = hasWidth();
    const bool facesHide = isWide && !fills && pvIsNonZero(m_form.thickness) && pvGiDrawsFacesAsFaces(draw.regenType());
    if (isWide && !facesHide)
        fill.emplace(draw.subEntityTraits(), fills ? PvGiFillType::Always : PvGiFillType::Never);
    draw.geometry().pline(*this);
}

std::optional<PvDbPlanarTransform> PvDbPlanarTransform::of(const PvGeMatrix3d& matrix, const PvGeVector3d& normal)
{
    constexpr double kShapeTolerance = 1e-9;
    const PvGeMatrix3d toWorld = PvGeMatrix3d::planeToWorld(normal);
    const PvGeVector3d xAxis = matrix * toWorld.getCsXAxis();
    const PvGeVector3d yAxis = matrix * toWorld.getCsYAxis();
    const PvGeVector3d across = xAxis.crossProduct(yAxis);
    if (across.isZeroLength())
        return std::nullopt;

    PvDbPlanarTransform transform;
    transform.scale = xAxis.length();
    const double tolerance = kShapeTolerance * transform.scale;
    transform.keepsShapes = pvEqual(transform.scale, yAxis.length(), tolerance) &&
                            pvIsZero(xAxis.dotProduct(yAxis), tolerance * transform.scale);
    const PvGeVector3d rise = matrix * normal;
    transform.normal = across.normal();
    transform.flips = transform.normal.dotProduct(rise) < 0;
    if (transform.flips)
        transform.normal = -transform.normal;
    transform.rise = rise.dotProduct(transform.normal);
    transform.toNewPlane = PvGeMatrix3d::worldToPlane(transform.normal) * matrix * toWorld;
    return transform;
}
