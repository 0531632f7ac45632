#include "kernel/gs/culling/PvGsCullingVolume.h"

#include "kernel/gs/PvGsCamera.h"

namespace {

/// The unit vectors from the middle of the field towards its four sides, each with the distance to that side.
std::array<std::pair<PvGeVector3d, double>, 4> sidesOf(const PvGsCullingVolume::Pose& pose, double width, double height)
{
    const PvGeVector3d up = pose.up.normal();
    const PvGeVector3d right = pose.direction.crossProduct(up).normal();
    return {{{right, width / 2}, {-right, width / 2}, {up, height / 2}, {-up, height / 2}}};
}

} // namespace

void PvGsCullingVolume::addPlane(const PvGePoint3d& origin, PvGeVector3d inward)
{
    if (m_count < m_planes.size() && inward.normalizeGetLength() > 0)
        m_planes[m_count++] = {origin, inward};
}

PvGsCullingVolume PvGsCullingVolume::ortho(const Pose& pose, double width, double height)
{
    PvGsCullingVolume volume;
    for (const auto& [outward, distance] : sidesOf(pose, width, height))
        volume.addPlane(pose.position + outward * distance, -outward);
    return volume;
}

PvGsCullingVolume PvGsCullingVolume::frustum(const Pose& pose, double width, double height, double nearDistance,
                                             std::optional<double> farDistance)
{
    const PvGeVector3d ahead = pose.direction.normal();
    PvGsCullingVolume volume;
    for (const auto& [outward, distance] : sidesOf(pose, width, height))
        volume.addPlane(pose.position, ahead * distance - outward * nearDistance);
    if (farDistance) {
        volume.addPlane(pose.position + ahead * nearDistance, ahead);
        volume.addPlane(pose.position + ahead * *farDistance, -ahead);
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
    return relationOf(sphere.center, [&sphere](const PvGeVector3d&) { return sphere.radius; });
}

/// Normals go by the inverse transpose.
void PvGsCullingVolume::transformBy(const PvGeMatrix3d& matrix)
{
    const PvGsCullingVolume before = std::exchange(*this, {});
    std::optional<PvGeMatrix3d> forNormals = matrix.tryInverse();
    if (!forNormals)
        return;
    forNormals->transposeIt();
    for (const Plane& plane : std::span(before.m_planes).first(before.m_count))
        addPlane(matrix * plane.origin, *forNormals * plane.inward);
}
