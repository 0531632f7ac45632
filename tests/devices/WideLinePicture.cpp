#include "tests/devices/WideLinePicture.h"

#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiClipBoundary.h"

namespace {

/// A lineweight of 1.00 mm, which the view's scale makes as many pixels wide as the scene asks.
constexpr PvLineWeight kWeight = PvLineWeight::W100;
constexpr double kHundredthsOfWeight = 100.0;

/// The drawing's ends and joins of wide lines.
struct StyledContext final : TestContext {
    LineweightStyle style;
    LineweightStyle lineweightStyle() const override { return style; }
};

} // namespace

std::vector<std::uint32_t> wideLinePixels(OffscreenPicture::Device device, const WideLineScene& scene,
                                          const WideLineDraw& draw)
{
    StyledContext context;
    context.style.endStyle = static_cast<int>(scene.style.cap);
    context.style.joinStyle = static_cast<int>(scene.style.join);
    OffscreenPicture picture(kWideLinePictureSide, kWideLinePictureSide, false, {}, &context, device);
    picture.view().setLineweightToDcScale(scene.width / kHundredthsOfWeight);
    if (scene.inViewport)
        picture.view().setViewport({0.113, 0.071}, {0.917, 0.884});
    picture.add([&](PvGiWorldDraw& worldDraw) {
        setPen(worldDraw, kWhite, kWeight);
        const PvGePoint3d middle = picture.at(kWideLinePictureSide / 2.0, kWideLinePictureSide / 2.0);
        const PvGeMatrix3d placement = scene.mirrored
                                           ? PvGeMatrix3d::rotation(0.5236, PvGeVector3d::kZAxis, middle) *
                                                 PvGeMatrix3d::mirroring(PvGePlane(middle, PvGeVector3d::kXAxis))
                                           : PvGeMatrix3d();
        const PvGiTransformScope placed(worldDraw.geometry(), placement);
        const bool clipped = scene.clip && !scene.clip->points.empty();
        if (clipped) {
            PvArray<PvGePoint2d> points;
            for (const PvGePoint2d& point : scene.clip->points)
                points.push_back(picture.at(point.x, point.y).convert2d());
            worldDraw.geometry().pushClipBoundary({.points = std::move(points)});
        }
        draw(worldDraw.geometry(), picture);
        if (clipped)
            worldDraw.geometry().popClipBoundary();
    });
    picture.render();
    return picture.pixels();
}
