#include "kernel/gs/model/PvGsViewQueryVolume.h"

#include "kernel/gs/PvGsView.h"

namespace {

/// The planes of the view's clipping, at their distances from the target along the eye vector; in perspective the
/// front one no farther than the eye. False when the front plane lies at or behind the back one: the view then shows
/// nothing, and the volume is left as it was.
bool addDepthRange(PvGsCullingVolume& volume, const PvGsView& view, double margin)
{
    const PvGeVector3d towardsEye = view.eyeVector();
    std::optional<double> front = view.isFrontClipped() ? std::optional(view.frontClip()) : std::nullopt;
    if (view.isPerspective())
        front = std::min(front.value_or(view.focalLength()), view.focalLength());
    const std::optional<double> back = view.isBackClipped() ? std::optional(view.backClip()) : std::nullopt;
    if (view.clipsAllDepth())
        return false;
    if (front)
        volume.addPlane(view.target() + towardsEye * (*front + margin), -towardsEye);
    if (back)
        volume.addPlane(view.target() + towardsEye * (*back - margin), towardsEye);
    return true;
}

/// The view's part of the device, as whole pixels from its lower to its upper corner.
PvGeExtents2d viewportPixels(const PvGsView& view)
{
    const PvGsDCRectDouble corners = view.viewportDeviceCorners();
    PvGeExtents2d pixels;
    pixels.comparingSet(corners.min, corners.max);
    return pixels;
}

/// The rectangle around the points, within the view's part of the device; none when they lie beside it.
std::optional<PvGeExtents2d> pointsRectangle(const PvGsView& view, std::span<const PvGsDCPoint> devicePoints)
{
    PvGeExtents2d around;
    for (const PvGsDCPoint& point : devicePoints)
        around.addPoint({double(point.x), double(point.y)});
    const PvGeExtents2d viewport = viewportPixels(view);
    const PvGePoint2d min(std::max(around.minPoint().x, viewport.minPoint().x),
                          std::max(around.minPoint().y, viewport.minPoint().y));
    const PvGePoint2d max(std::min(around.maxPoint().x, viewport.maxPoint().x),
                          std::min(around.maxPoint().y, viewport.maxPoint().y));
    if (devicePoints.empty() || min.x > max.x || min.y > max.y)
        return std::nullopt;
    return PvGeExtents2d(min, max);
}

} // namespace

std::optional<PvGsCullingVolume> pvGsViewQueryVolume(const PvGsView& view, std::span<const PvGsDCPoint> devicePoints)
{
    std::optional<PvGeExtents2d> rectangle = pointsRectangle(view, devicePoints);
    if (!rectangle)
        return std::nullopt;
    // A pixel more on each side, so that what lies on the rectangle's edge pixels is found.
    rectangle->expandBy({1.0, 1.0});
    rectangle->expandBy({-1.0, -1.0});

    // The rectangle's corners on the target's plane, in the world.
    const PvGeMatrix3d& eyeToWorld = view.eyeToWorldMatrix();
    const auto onTargetPlane = [&](double x, double y) { return eyeToWorld * view.deviceToEye({x, y}); };
    const PvGePoint2d& low = rectangle->minPoint();
    const PvGePoint2d& high = rectangle->maxPoint();
    const std::array<PvGePoint3d, 4> corners{onTargetPlane(low.x, low.y), onTargetPlane(high.x, low.y),
                                             onTargetPlane(high.x, high.y), onTargetPlane(low.x, high.y)};
    PvGePoint3d middle = PvGePoint3d::kOrigin;
    for (const PvGePoint3d& corner : corners)
        middle += corner.asVector() / 4.0;

    const PvGeVector3d towardsEye = view.eyeVector();
    PvGsCullingVolume volume;
    if (!view.isPerspective()) {
        const PvGeVector3d across = corners[1] - corners[0];
        const PvGeVector3d upwards = corners[3] - corners[0];
        volume = PvGsCullingVolume::ortho({middle, -towardsEye, upwards}, across.length(), upwards.length());
    } else {
        if (!(view.focalLength() > 0.0))
            return std::nullopt;
        // Each side is the plane through the eye and an edge of the rectangle.
        const PvGePoint3d eye = view.target() + towardsEye * view.focalLength();
        for (std::size_t side = 0; side < corners.size(); ++side) {
            const PvGePoint3d& from = corners[side];
            PvGeVector3d inward = (corners[(side + 1) % corners.size()] - from).crossProduct(from - eye);
            if (inward.dotProduct(middle - from) < 0.0)
                inward = -inward;
            volume.addPlane(from, inward);
        }
    }
    if (!addDepthRange(volume, view, 0.0))
        return std::nullopt;
    return volume;
}

std::optional<PvGsCullingVolume> pvGsViewQueryVolume(const PvGsView& view, double margin)
{
    const PvGeExtents2d corners = view.viewportEyeCorners();
    const PvGeVector2d field = corners.maxPoint() - corners.minPoint();
    if (!(field.x > 0.0 && field.y > 0.0) || !(margin >= 0.0))
        return std::nullopt;
    PvGsCullingVolume::Pose pose{view.target(), -view.eyeVector(), view.upVector()};
    PvGsCullingVolume volume;
    if (view.isPerspective()) {
        const double focalLength = view.focalLength();
        if (!(focalLength > 0.0))
            return std::nullopt;
        pose.position += view.eyeVector() * focalLength;
        volume = PvGsCullingVolume::frustum(pose, field.x + 2 * margin, field.y + 2 * margin, focalLength);
    } else {
        volume = PvGsCullingVolume::ortho(pose, field.x + 2 * margin, field.y + 2 * margin);
    }
    if (!addDepthRange(volume, view, margin))
        return PvGsCullingVolume::nothing();
    return volume;
}
