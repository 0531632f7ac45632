#include "kernel/gs/culling/PvGsCullingVolume.h"

#include "kernel/gs/PvGsCamera.h"
#include "kernel/runtime/PvArray.h"

namespace {

/// The unit vectors from the middle of the field towards its four sides, each with the distance to that side.
std::array<std::pair<PvGeVector3d, double>, 4> sidesOf(const PvGsCullingVolume::Pose& pose, double width, double height)
{
    const PvGeVector3d up = pose.up.normal();
    const PvGeVector3d right = pose.direction.crossProduct(up).normal();
    return {{{right, width / 2}, {-right, width / 2}, {up, height / 2}, {-up, height / 2}}};
}

/// Below this a field's side or a plane's normal has no length.
constexpr double kNoLength = 1e-100;
/// Normals whose product is below this are at right angles.
constexpr double kRightAngle = 1e-10;
constexpr std::size_t kSidePlanes = 4;

/// How far a point lies beyond the planes that it is outside of, where those meet at right angles; a point beyond
/// two sides of a prism is that far from its edge, not from either side.
std::optional<double> distanceBeyond(std::span<const std::pair<PvGeVector3d, double>> outside)
{
    double squared = 0;
    for (auto it = outside.begin(); it != outside.end(); ++it) {
        for (auto other = std::next(it); other != outside.end(); ++other)
            if (std::abs(it->first.dotProduct(other->first)) > kRightAngle)
                return std::nullopt;
        squared += it->second * it->second;
    }
    return std::sqrt(squared);
}

} // namespace

void PvGsCullingVolume::addPlane(const PvGePoint3d& origin, PvGeVector3d inward)
{
    if (m_count < m_planes.size() && inward.normalizeGetLength() > 0)
        m_planes[m_count++] = {origin, inward};
}

PvGsCullingVolume PvGsCullingVolume::nothing()
{
    PvGsCullingVolume volume;
    volume.m_holdsNothing = true;
    return volume;
}

PvGsCullingVolume PvGsCullingVolume::ortho(const Pose& pose, double width, double height)
{
    PvGsCullingVolume volume;
    volume.m_type = Type::Ortho;
    for (const auto& [outward, distance] : sidesOf(pose, width, height))
        volume.addPlane(pose.position + outward * distance, -outward);
    return volume;
}

PvGsCullingVolume PvGsCullingVolume::frustum(const Pose& pose, double width, double height, double nearDistance,
                                             std::optional<double> farDistance)
{
    constexpr std::size_t kSidesOnly = kSidePlanes, kAll = kSidePlanes + 2;
    return frustumOfField(pose, width, height, farDistance ? kAll : kSidesOnly, nearDistance, farDistance.value_or(0));
}

PvGsCullingVolume PvGsCullingVolume::frustum(const Pose& pose, double angleAcross,
                                             std::variant<FieldAngle, FieldAspect> second, std::size_t planeCount,
                                             double nearDistance, double farDistance)
{
    const double width = 2 * nearDistance * std::tan(angleAcross / 2);
    const double height = std::holds_alternative<FieldAngle>(second)
                              ? 2 * nearDistance * std::tan(std::get<FieldAngle>(second).upright / 2)
                              : width / std::get<FieldAspect>(second).widthOverHeight;
    return frustumOfField(pose, width, height, planeCount, nearDistance, farDistance);
}

PvGsCullingVolume PvGsCullingVolume::frustumByAspect(const Pose& pose, double uprightAngle, double aspect,
                                                     std::size_t planeCount, double nearDistance, double farDistance)
{
    const double height = 2 * nearDistance * std::tan(uprightAngle / 2);
    return frustumOfField(pose, aspect * height, height, planeCount, nearDistance, farDistance);
}

/// The planes go bottom, right, top, left, near, far. A side plane holds the position and an edge of the field at the
/// near distance, and an edge of no length leaves its plane out.
PvGsCullingVolume PvGsCullingVolume::frustumOfField(const Pose& pose, double width, double height,
                                                    std::size_t planeCount, double nearDistance, double farDistance)
{
    const PvGeVector3d ahead = pose.direction.normal();
    const PvGeVector3d up = pose.up.normal();
    const PvGeVector3d right = ahead.crossProduct(up).normal();
    const struct {
        PvGeVector3d outward;
        double distance, edgeLength;
    } sides[kSidePlanes] = {
        {-up, height / 2, width}, {right, width / 2, height}, {up, height / 2, width}, {-right, width / 2, height}};
    const std::array<std::pair<PvGePoint3d, PvGeVector3d>, 2> ends = {{
        {pose.position + ahead * nearDistance, ahead},
        {pose.position + ahead * farDistance, -ahead},
    }};

    const double cornerDistance = std::hypot(nearDistance, width / 2, height / 2);

    PvGsCullingVolume volume;
    planeCount = std::min(planeCount, volume.m_planes.size());
    for (std::size_t i = 0; i < planeCount; ++i) {
        if (i >= kSidePlanes) {
            volume.addPlane(ends[i - kSidePlanes].first, ends[i - kSidePlanes].second);
            continue;
        }
        const auto& side = sides[i];
        if (std::abs(side.edgeLength) > kNoLength && cornerDistance > kNoLength)
            volume.addPlane(pose.position, ahead * side.distance - side.outward * nearDistance);
    }
    return volume;
}

PvGsCullingVolume PvGsCullingVolume::of(const PvGsCamera& camera)
{
    Pose pose{camera.target(), -camera.eyeVector(), camera.upVector()};
    if (!camera.isPerspective())
        return ortho(pose, camera.fieldWidth(), camera.fieldHeight());
    pose.position += camera.eyeVector() * camera.focalLength();
    return frustum(pose, camera.fieldWidth(), camera.fieldHeight(), camera.focalLength());
}

template <class Reach>
PvGsCullingVolume::Relation PvGsCullingVolume::relationOf(const PvGePoint3d& center, Reach reachAlong) const
{
    if (m_holdsNothing)
        return Relation::Outside;
    Relation relation = Relation::Inside;
    for (const Plane& plane : std::span(m_planes).first(m_count)) {
        const double depth = (center - plane.origin).dotProduct(plane.inward);
        const double reach = reachAlong(plane.inward);
        if (depth < -reach)
            return Relation::Outside;
        if (depth < reach)
            relation = Relation::Intersects;
    }
    return relation;
}

PvGsCullingVolume::Relation PvGsCullingVolume::intersectWith(const PvGeExtents3d& box) const
{
    return relationOf(box.center(), [half = box.diagonal() / 2](const PvGeVector3d& axis) {
        return std::abs(half.x * axis.x) + std::abs(half.y * axis.y) + std::abs(half.z * axis.z);
    });
}

PvGsCullingVolume::Relation PvGsCullingVolume::intersectWith(const PvGeBoundBlock3d& block) const
{
    return relationOf(block.extents().center(), [&block](const PvGeVector3d& axis) {
        double reach = 0;
        for (const PvGeVector3d& side : block.sides())
            reach += std::abs(side.dotProduct(axis)) / 2;
        return reach;
    });
}

PvGsCullingVolume::Relation PvGsCullingVolume::intersectWith(const PvGsCullingSphere& sphere) const
{
    const Relation relation = relationOf(sphere.center, [&sphere](const PvGeVector3d&) { return sphere.radius; });
    if (relation != Relation::Intersects || m_type != Type::Ortho)
        return relation;
    PvArray<std::pair<PvGeVector3d, double>> outside;
    for (const Plane& plane : std::span(m_planes).first(m_count))
        if (const double depth = (sphere.center - plane.origin).dotProduct(plane.inward); depth < 0)
            outside.emplace_back(plane.inward, -depth);
    const std::optional<double> distance = distanceBeyond(outside);
    return distance && *distance > sphere.radius ? Relation::Outside : relation;
}

/// Normals go by the inverse transpose.
void PvGsCullingVolume::transformBy(const PvGeMatrix3d& matrix)
{
    const PvGsCullingVolume before = std::exchange(*this, {});
    m_type = before.m_type;
    m_holdsNothing = before.m_holdsNothing;
    std::optional<PvGeMatrix3d> forNormals = matrix.tryInverse();
    if (!forNormals)
        return;
    forNormals->transposeIt();
    for (const Plane& plane : std::span(before.m_planes).first(before.m_count))
        addPlane(matrix * plane.origin, *forNormals * plane.inward);
}

const PvGsCullingVolume* pvGsTransformQueryShape(const PvGsCullingVolume* shape,
                                                 std::optional<PvGsCullingVolume>& holder, const PvGeMatrix3d& matrix)
{
    if (!shape)
        return nullptr;
    holder = *shape;
    holder->transformBy(matrix);
    return &*holder;
}
