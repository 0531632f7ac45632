#include "kernel/gi/materials/PvGiMapperItemEntry.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/simplifier/PvGiFaceList.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(PvGiMapperItemEntry);

namespace {

constexpr double kEpsilon = 1e-10;

bool isNearZero(double value)
{
    return -kEpsilon <= value && value <= kEpsilon;
}

/// Counter-clockwise from 0 at the +x direction, in turns.
double turnsAround(double x, double y)
{
    if (isNearZero(x) && isNearZero(y))
        return 0.5;
    return (std::atan2(-y, -x) + kPvPi) / kPvTwoPi;
}

} // namespace

/// The nine projections, and what each needs of the normals.
struct PvGiMapperItemEntry::Projection {
    PvGiMapper::Projection kind;
    bool needsNormals;
    bool ignoresVertexNormals;
    bool faceByFace;
    bool mendsSeam;

    static Projection of(PvGiMapper::Projection code)
    {
        using P = PvGiMapper::Projection;
        switch (code) {
        case P::Planar: return {P::Planar, false, false, false, false};
        case P::Cylinder: return {P::Cylinder, true, false, true, true};
        case P::Sphere: return {P::Sphere, false, false, true, true};
        case P::FacePlanar: return {P::FacePlanar, true, false, false, false};
        case P::FacePlanarIgnoringVertexNormals: return {P::FacePlanar, true, true, false, false};
        case P::MeasuredCylinder: return {P::MeasuredCylinder, false, false, false, false};
        case P::MeasuredCylinderWithPlanarCaps: return {P::MeasuredCylinderWithPlanarCaps, true, false, false, false};
        case P::MeasuredSphere: return {P::MeasuredSphere, false, false, false, false};
        default: return {P::Box, true, true, false, false};
        }
    }
};

/// Visits the vertices of a primitive with their normals: points in order, indices in order, the indices of one
/// triangle, or the corners of every face of a face list. Never allocates.
class PvGiMapperItemEntry::Walker
{
public:
    enum class Kind { Simple, Poly, Tri, Shell };

    /// `first` and `count` for Simple; `list` for the others.
    Walker(Kind kind, std::size_t first, std::size_t count, std::span<const std::int32_t> list = {})
        : m_kind(kind), m_first(first), m_count(count), m_list(list)
    {
        reset();
    }

    void setNormals(const PvGeVector3d* single, std::span<const PvGeVector3d> faces,
                    std::span<const PvGeVector3d> vertices)
    {
        m_single = single;
        m_faceNormals = faces;
        m_vertexNormals = vertices;
    }

    void reset()
    {
        m_position = 0;
        m_corner = 0;
        m_face = 0;
        if (m_kind == Kind::Shell) {
            m_position = 1;
            m_faceSize = m_list.empty() ? 0 : static_cast<std::size_t>(std::abs(m_list[0]));
            skipEmptyFaces();
        }
    }

    bool isDone() const { return m_position >= (m_kind == Kind::Simple ? m_count : m_list.size()); }

    void next()
    {
        ++m_position;
        switch (m_kind) {
        case Kind::Simple:
        case Kind::Poly: return;
        case Kind::Tri:
            if (++m_corner == 3) {
                m_corner = 0;
                ++m_face;
            }
            return;
        case Kind::Shell:
            if (++m_corner == m_faceSize) {
                ++m_face;
                if (m_position < m_list.size())
                    m_faceSize = static_cast<std::size_t>(std::abs(m_list[m_position++]));
                m_corner = 0;
                skipEmptyFaces();
            }
            return;
        }
    }

    std::size_t vertexIndex() const
    {
        if (m_kind == Kind::Simple)
            return m_first + m_position;
        const std::int32_t index = m_list[m_position];
        if (index < 0)
            throw PvError(PvResult::InvalidIndex);
        return static_cast<std::size_t>(index);
    }

    const PvGeVector3d* normal() const
    {
        if (!m_vertexNormals.empty())
            return &pvGiEntry(m_vertexNormals, vertexIndex());
        if ((m_kind == Kind::Tri || m_kind == Kind::Shell) && !m_faceNormals.empty())
            return &pvGiEntry(m_faceNormals, m_face);
        return m_single;
    }

    std::size_t vertexCount() const
    {
        if (m_kind == Kind::Simple)
            return m_count;
        if (m_kind != Kind::Shell)
            return m_list.size();
        std::size_t count = 0;
        for (std::size_t i = 0; i < m_list.size(); i += static_cast<std::size_t>(std::abs(m_list[i])) + 1)
            count += static_cast<std::size_t>(std::abs(m_list[i]));
        return count;
    }

private:
    void skipEmptyFaces()
    {
        while (m_faceSize == 0 && m_position < m_list.size()) {
            ++m_face;
            m_faceSize = static_cast<std::size_t>(std::abs(m_list[m_position++]));
        }
    }

    Kind m_kind;
    std::size_t m_first;
    std::size_t m_count;
    std::span<const std::int32_t> m_list;
    std::size_t m_position = 0;
    std::size_t m_corner = 0;
    std::size_t m_face = 0;
    std::size_t m_faceSize = 0;
    const PvGeVector3d* m_single = nullptr;
    std::span<const PvGeVector3d> m_faceNormals;
    std::span<const PvGeVector3d> m_vertexNormals;
};

namespace {

/// The slot of a vertex's coordinates; InvalidIndex for one that is not there.
PvGePoint2d& pvGiSlot(std::span<PvGePoint2d> coords, std::size_t index)
{
    if (index >= coords.size())
        throw PvError(PvResult::InvalidIndex);
    return coords[index];
}

/// Of the walker's vertices as a fan, towards the side from which they turn anticlockwise. Terms that turn the other
/// way are summed apart, so that a face which folds back still has the normal of its larger part.
PvGeVector3d fanNormal(PvGiMapperItemEntry::Walker& walker, std::span<const PvGePoint3d> points)
{
    PvGeVector3d along, against;
    walker.reset();
    if (walker.isDone())
        return {};
    const PvGePoint3d first = pvGiEntry(points, walker.vertexIndex());
    std::optional<PvGePoint3d> previous;
    for (walker.next(); !walker.isDone(); walker.next()) {
        const PvGePoint3d point = pvGiEntry(points, walker.vertexIndex());
        if (previous) {
            const PvGeVector3d term = (*previous - first).crossProduct(point - first);
            (term.dotProduct(along) >= 0 ? along : against) += term;
        }
        previous = point;
    }
    walker.reset();
    PvGeVector3d total = along + against;
    if (total.isZeroLength(PvGeTolerance(0, 0)))
        total = against;
    if (!total.isZeroLength(PvGeTolerance(0, 0)))
        total = total / total.length();
    return total;
}

} // namespace

void PvGiMapperItemEntry::setMapper(const PvGiMapper& mapper)
{
    setMapper(mapper, mapper);
    m_hasObjectMapper = false;
}

void PvGiMapperItemEntry::setMapper(const PvGiMapper& mapper, const PvGeMatrix3d& objectTransform)
{
    setMapper(mapper);
    setObjectTransform(objectTransform);
}

void PvGiMapperItemEntry::setMapper(const PvGiMapper& objectMapper, const PvGiMapper& materialMapper)
{
    using Projection = PvGiMapper::Projection;
    using Tiling = PvGiMapper::Tiling;
    using AutoTransform = PvGiMapper::AutoTransform;
    m_hasObjectMapper = true;
    const PvGiMapper material = materialMapper;
    if (&objectMapper != &m_mapper)
        m_mapper = objectMapper;
    if (m_mapper.autoTransform == AutoTransform::Inherit)
        m_mapper.autoTransform = material.autoTransform;
    m_input = m_mapper.transform.inverse();
    m_objectMapperTransform = m_mapper.transform;
    m_mapper.transform = material.transform;
    if (m_mapper.projection == Projection::Inherit)
        m_mapper.projection = material.projection;
    if (m_mapper.uTiling == Tiling::Inherit)
        m_mapper.uTiling = material.uTiling;
    if (m_mapper.vTiling == Tiling::Inherit)
        m_mapper.vTiling = material.vTiling;
    m_vertex.setToIdentity();
    invalidate();
}

void PvGiMapperItemEntry::setMapper(const PvGiMapper& objectMapper, const PvGiMapper& materialMapper,
                                    const PvGeMatrix3d& objectTransform)
{
    setMapper(objectMapper, materialMapper);
    setObjectTransform(objectTransform);
}

void PvGiMapperItemEntry::setInputTransform(const PvGeMatrix3d& transform)
{
    m_input = transform;
    invalidate();
}

void PvGiMapperItemEntry::setVertexTransform(const PvGeMatrix3d& transform)
{
    m_vertex = transform;
    invalidate();
}

void PvGiMapperItemEntry::setObjectExtents(const PvGeExtents3d& extents)
{
    const PvGeVector3d size = extents.maxPoint() - extents.minPoint();
    const auto side = [](double length) { return isNearZero(length) ? 1.0 : length; };
    PvGeScale3d scale;
    scale.sx = side(size.x);
    scale.sy = side(size.y);
    scale.sz = side(size.z);
    m_object = PvGeMatrix3d::translation(extents.minPoint().asVector()) * PvGeMatrix3d::scaling(scale);
}

void PvGiMapperItemEntry::setObjectPoints(std::span<const PvGePoint3d> points)
{
    PvGeExtents3d box;
    for (const PvGePoint3d& point : points)
        box.addPoint(point);
    setObjectExtents(box);
}

void PvGiMapperItemEntry::update()
{
    using AutoTransform = PvGiMapper::AutoTransform;
    m_output = m_mapper.transform;
    switch (m_mapper.autoTransform) {
    case AutoTransform::Inherit: m_output = m_object; break;
    case AutoTransform::Object:
        m_input = m_hasObjectMapper
                      ? (m_objectMapperTransform * PvGeMatrix3d::scaling(m_object.axisLengths())).inverse()
                      : m_object.inverse();
        break;
    case AutoTransform::Model: m_input = m_object.inverse(); break;
    default: break;
    }
    m_combined = m_input * m_vertex.inverse();
    m_isCombinedValid = true;
}

void PvGiMapperItemEntry::setInputOrigin(const PvGePoint3d& origin)
{
    m_input = PvGeMatrix3d::translation(origin.asVector()).inverse();
    invalidate();
}

void PvGiMapperItemEntry::setInputOriginFromPoints(std::span<const PvGePoint3d> points)
{
    if (points.empty()) {
        m_input.setToIdentity();
    } else {
        PvGePoint3d least = points.front();
        for (const PvGePoint3d& point : points) {
            least.x = std::min(least.x, point.x);
            least.y = std::min(least.y, point.y);
            least.z = std::min(least.z, point.z);
        }
        m_input = PvGeMatrix3d::translation(least.asVector()).inverse();
    }
    invalidate();
}

const PvGeMatrix3d& PvGiMapperItemEntry::combined()
{
    if (!m_isCombinedValid) {
        m_combined = m_input * m_vertex.inverse();
        m_isCombinedValid = true;
    }
    return m_combined;
}

void PvGiMapperItemEntry::copyFrom(const PvRxObject& source)
{
    const auto* other = pvCast<PvGiMapperItemEntry>(const_cast<PvRxObject*>(&source));
    if (!other)
        throw PvError(PvResult::NotApplicable);
    if (other == this)
        return;
    m_mapper = other->m_mapper;
    m_input = other->m_input;
    m_vertex = other->m_vertex;
    m_object = other->m_object;
    m_output = other->m_output;
    m_combined = other->m_combined;
    m_hasObjectMapper = other->m_hasObjectMapper;
    if (m_hasObjectMapper)
        m_objectMapperTransform = other->m_objectMapperTransform;
    m_isCombinedValid = other->m_isCombinedValid;
}

PvGePoint2d PvGiMapperItemEntry::project(const Projection& projection, const PvGePoint3d& p,
                                         const PvGeVector3d* normal) const
{
    using P = PvGiMapper::Projection;
    const PvGeVector3d n = normal ? *normal : PvGeVector3d();
    switch (projection.kind) {
    case P::Planar: return {p.x, p.y};
    case P::Cylinder:
        if (normal && isNearZero(n.x) && isNearZero(n.y))
            return {p.x, p.y}; // A cap.
        return {turnsAround(p.x, p.y), p.z};
    case P::Sphere: return {turnsAround(p.x, p.y), (kPvPi - std::atan2(std::hypot(p.x, p.y), p.z)) / kPvPi};
    case P::FacePlanar: {
        PvGeVector3d unit = n.length() > kEpsilon ? n / n.length() : PvGeVector3d::kZAxis;
        PvGeVector3d flat(unit.x, unit.y, 0);
        double turn = 0;
        if (flat.length() > kEpsilon) {
            flat = flat / flat.length();
            turn = flat.angleTo(-PvGeVector3d::kYAxis, PvGeVector3d::kZAxis);
            unit = PvGeMatrix3d::rotation(turn, PvGeVector3d::kZAxis) * unit;
        }
        const double tilt = unit.angleTo(PvGeVector3d::kZAxis, PvGeVector3d::kXAxis);
        const PvGePoint3d laid = PvGeMatrix3d::rotation(tilt, PvGeVector3d::kXAxis) *
                                 (PvGeMatrix3d::rotation(turn, PvGeVector3d::kZAxis) * p);
        return {laid.x, laid.y};
    }
    case P::MeasuredCylinderWithPlanarCaps:
        if (normal && n.isParallelTo(PvGeVector3d::kZAxis))
            return {p.x, p.y};
        [[fallthrough]];
    case P::MeasuredCylinder: {
        const double radius = std::hypot(p.x, p.y);
        const double angle = isNearZero(radius) ? 0.0 : PvGeVector3d(p.x, p.y, 0).angleTo(PvGeVector3d::kXAxis);
        return {radius * angle, p.z};
    }
    case P::MeasuredSphere: {
        const PvGePoint2d sphere = project(Projection::of(P::Sphere), p, normal);
        const double reach = kPvPi * p.asVector().length();
        return {reach * sphere.x, reach * sphere.y};
    }
    default: {
        // Box: the side that the normal faces most, ties going to x and then y.
        const double ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
        if (az > std::max(ax, ay))
            return n.z < 0 ? PvGePoint2d(1 - p.x, p.y) : PvGePoint2d(p.x, p.y);
        if (ax < ay)
            return n.y < 0 ? PvGePoint2d(p.x, p.z) : PvGePoint2d(1 - p.x, p.z);
        return n.x < 0 ? PvGePoint2d(1 - p.y, p.z) : PvGePoint2d(p.y, p.z);
    }
    }
}

void PvGiMapperItemEntry::store(PvGePoint2d& slot, const PvGePoint2d& uv) const
{
    const PvGePoint3d placed = m_output * PvGePoint3d(uv.x, uv.y, 0);
    slot = {placed.x, placed.y};
}

/// The vertex carried into the mapper's space, with its normal, and projected.
PvGePoint2d PvGiMapperItemEntry::projectCurrent(const Walker& walker, const Projection& projection,
                                                std::span<const PvGePoint3d> points, bool& isSide)
{
    const PvGeMatrix3d& toMapper = combined();
    const PvGeVector3d* given = walker.normal();
    std::optional<PvGeVector3d> normal;
    if (given)
        normal = toMapper * *given;
    isSide = !normal || !isNearZero(normal->x) || !isNearZero(normal->y);
    const PvGePoint3d point = toMapper * pvGiEntry(points, walker.vertexIndex());
    return project(projection, point, normal ? &*normal : nullptr);
}

void PvGiMapperItemEntry::mapPlain(Walker& walker, const Projection& projection, std::span<const PvGePoint3d> points,
                                   std::span<PvGePoint2d> coords)
{
    for (walker.reset(); !walker.isDone(); walker.next()) {
        bool isSide = false;
        const PvGePoint2d uv = projectCurrent(walker, projection, points, isSide);
        store(pvGiSlot(coords, walker.vertexIndex()), uv);
    }
}

/// A face whose u values run most of the way round has crossed the seam at u = 1, and its small values move past it.
void PvGiMapperItemEntry::mapAcrossSeam(Walker& walker, const Projection& projection,
                                        std::span<const PvGePoint3d> points, std::span<PvGePoint2d> coords)
{
    static constexpr double kLeastSeamSpan = 0.75;
    bool crossesSeam = false;
    double largest = 0.0, smallest = 1.0;
    for (walker.reset(); !walker.isDone(); walker.next()) {
        bool isSide = false;
        const PvGePoint2d uv = projectCurrent(walker, projection, points, isSide);
        pvGiSlot(coords, walker.vertexIndex()) = uv;
        // Cap vertices count only once the face has shown a side.
        if (crossesSeam || isSide) {
            crossesSeam = true;
            largest = std::max(largest, uv.x);
            smallest = std::min(smallest, uv.x);
        }
    }
    if (crossesSeam && largest - smallest < kLeastSeamSpan)
        crossesSeam = false;
    for (walker.reset(); !walker.isDone(); walker.next()) {
        PvGePoint2d& slot = pvGiSlot(coords, walker.vertexIndex());
        PvGePoint2d uv = slot;
        if (crossesSeam && uv.x < 0.5)
            uv.x += 1.0;
        store(slot, uv);
    }
}

void PvGiMapperItemEntry::mapPass(Walker& walker, const Projection& projection, std::span<const PvGePoint3d> points,
                                  std::span<PvGePoint2d> coords, const Normals& normals,
                                  std::span<const PvGeVector3d> faceNormals)
{
    const PvGeVector3d* single = normals.single;
    PvGeVector3d computed;
    if (projection.needsNormals && !single) {
        if (!faceNormals.empty()) {
            single = &faceNormals.front();
        } else if (!normals.vertices.empty()) {
            single = &pvGiEntry(normals.vertices, walker.vertexIndex());
        } else {
            computed = fanNormal(walker, points);
            single = &computed;
        }
    }
    walker.setNormals(single, faceNormals,
                      projection.ignoresVertexNormals ? std::span<const PvGeVector3d>() : normals.vertices);
    if (projection.mendsSeam)
        mapAcrossSeam(walker, projection, points, coords);
    else
        mapPlain(walker, projection, points, coords);
}

void PvGiMapperItemEntry::mapCoords(std::span<const PvGePoint3d> points, std::span<PvGePoint2d> coords,
                                    std::span<const std::int32_t> indices, PrimitiveKind kind, const Normals& normals)
{
    combined();
    const Projection projection = Projection::of(m_mapper.projection);
    const auto facesFrom = [&](std::size_t face) {
        return face < normals.faces.size() ? normals.faces.subspan(face) : std::span<const PvGeVector3d>();
    };
    using Kind = Walker::Kind;

    if (indices.empty()) {
        if (kind == PrimitiveKind::Triangles && projection.faceByFace) {
            for (std::size_t first = 0; first + 3 <= points.size(); first += 3) {
                Walker walker(Kind::Simple, first, 3);
                mapPass(walker, projection, points, coords, normals, facesFrom(first / 3));
            }
            return;
        }
        Walker walker(Kind::Simple, 0, points.size());
        return mapPass(walker, projection, points, coords, normals, normals.faces);
    }
    switch (kind) {
    case PrimitiveKind::Shell:
        if (projection.faceByFace) {
            std::size_t face = 0;
            for (std::size_t at = 0; at < indices.size(); ++face) {
                const auto size = static_cast<std::size_t>(std::abs(indices[at]));
                if (at + 1 + size > indices.size())
                    throw PvError(PvResult::InvalidIndex);
                Walker walker(Kind::Poly, 0, 0, indices.subspan(at + 1, size));
                mapPass(walker, projection, points, coords, normals, facesFrom(face));
                at += size + 1;
            }
            return;
        }
        {
            Walker walker(Kind::Shell, 0, 0, indices);
            return mapPass(walker, projection, points, coords, normals, normals.faces);
        }
    case PrimitiveKind::Triangles:
        if (projection.faceByFace) {
            for (std::size_t first = 0; first + 3 <= indices.size(); first += 3) {
                Walker walker(Kind::Tri, 0, 0, indices.subspan(first, 3));
                mapPass(walker, projection, points, coords, normals, facesFrom(first / 3));
            }
            return;
        }
        [[fallthrough]];
    case PrimitiveKind::Polygon: {
        Walker walker(Kind::Poly, 0, 0, indices);
        mapPass(walker, projection, points, coords, normals, normals.faces);
    }
    }
}

void PvGiMapperItemEntry::mapTriangle(std::span<const PvGePoint3d, 3> points, const PvGeVector3d& normal,
                                      std::span<PvGePoint2d, 3> coords)
{
    combined();
    const Projection projection = Projection::of(m_mapper.projection);
    Walker walker(Walker::Kind::Simple, 0, 3);
    walker.setNormals(&normal, {}, {});
    if (projection.mendsSeam)
        mapAcrossSeam(walker, projection, points, coords);
    else
        mapPlain(walker, projection, points, coords);
}

void PvGiMapperItemEntry::mapTriangle(std::span<const PvGePoint3d, 3> points, std::span<PvGePoint2d, 3> coords)
{
    std::fill(coords.begin(), coords.end(), PvGePoint2d());
    PvGeVector3d normal = (points[1] - points[0]).crossProduct(points[2] - points[0]);
    if (!normal.isZeroLength(PvGeTolerance(0, 0)))
        normal = normal / normal.length();
    mapTriangle(points, normal, coords);
}
