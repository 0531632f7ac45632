#include "kernel/gs/model/PvGsViewQueryVolume.h"

#include "kernel/gs/PvGsView.h"

namespace {

/// The planes of the view's clipping, at their distances from the target along the eye vector; in perspective the
/// front one no farther than the eye.
void addDepthRange(PvGsCullingVolume& volume, const PvGsView& view, double margin)
{
    const PvGeVector3d towardsEye = view.eyeVector();
    std::optional<double> front = view.isFrontClipped() ? std::optional(view.frontClip()) : std::nullopt;
    if (view.isPerspective())
        front = std::min(front.value_or(view.focalLength()), view.focalLength());
    if (front)
        volume.addPlane(view.target() + towardsEye * (*front + margin), -towardsEye);
    if (view.isBackClipped())
        volume.addPlane(view.target() + towardsEye * (view.backClip() - margin), towardsEye);
}

} // namespace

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
    addDepthRange(volume, view, margin);
    return volume;
}
