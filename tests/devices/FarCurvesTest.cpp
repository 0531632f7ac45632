// Curves far larger than the view, seen close on their rims, drawn by each device as it stands and from a cache.

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gs/model/PvGsModel.h"
#include "tests/devices/OffscreenPicture.h"

#include <cmath>
#include <functional>

namespace {

using Device = OffscreenPicture::Device;

constexpr double kRadius = 5000;
constexpr int kSide = 200;
/// The view's field, a ten-thousandth of the curve's radius: its coarse chords, each tens of units long, stray there
/// by tens of pixels.
constexpr double kField = 1;
/// The rim point at the view's middle: at an angle of 1 from the X axis.
const PvGePoint2d kRim(kRadius* std::cos(1.0), kRadius* std::sin(1.0));

/// Within the view's deviation and the pixel that a line lights about it.
constexpr double kMostPixelsOff = 2;

struct FarCurve {
    const char* name;
    std::function<void(PvGiGeometry&)> draw;
};

/// Each is the circle of the radius about the origin, or draws along it.
const FarCurve kFarCurves[] = {
    {"a rational spline",
     [](PvGiGeometry& geometry) {
         geometry.nurbs(
             PvGeNurbCurve3d(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, kRadius, kRadius)));
     }},
    {"a polyline of two half circles",
     [](PvGiGeometry& geometry) {
         TestPolyline polyline;
         polyline.vertices = {{{kRadius, 0}, 1.0}, {{-kRadius, 0}, 1.0}};
         polyline.closed = true;
         geometry.pline(polyline);
     }},
    {"an ellipse as round as a circle",
     [](PvGiGeometry& geometry) {
         geometry.ellipArc(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, kRadius, kRadius));
     }},
};

class FarCurveSeenClose : public testing::TestWithParam<Device>
{};

/// The most pixels by which a column's ink lies off the circle, over every column; a column with no ink counts as the
/// whole picture off.
double mostPixelsOff(const OffscreenPicture& picture)
{
    double worst = 0;
    for (int x = 0; x < kSide; ++x) {
        const double worldX = kRim.x + (x + 0.5 - kSide / 2.0) * kField / kSide;
        const double onCircle =
            kSide / 2.0 + (std::sqrt(kRadius * kRadius - worldX * worldX) - kRim.y) * kSide / kField;
        double nearest = kSide;
        for (int y = 0; y < kSide; ++y)
            if (picture.pixel(x, y) != kBlack)
                nearest = std::min(nearest, std::abs(y + 0.5 - onCircle));
        worst = std::max(worst, nearest);
    }
    return worst;
}

/// In parallel projection and in perspective from an eye on the curve's axis ten units above the middle of the view,
/// which frames the field of the parallel view in the curve's plane.
TEST_P(FarCurveSeenClose, LandsWhereItsEquationPutsIt)
{
    for (const FarCurve& curve : kFarCurves) {
        for (const auto& [cached, projection] : {std::pair{false, PvGsProjection::Parallel},
                                                 {true, PvGsProjection::Parallel},
                                                 {false, PvGsProjection::Perspective},
                                                 {true, PvGsProjection::Perspective}}) {
            SCOPED_TRACE(testing::Message() << curve.name << (cached ? ", cached" : "")
                                            << (projection == PvGsProjection::Perspective ? ", in perspective" : ""));
            OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
            const PvSmartPtr<PvGsModel> cache = cached ? picture.gsDevice().createModel() : nullptr;
            picture.add(
                [&curve](PvGiWorldDraw& draw) {
                    setPen(draw, kWhite);
                    curve.draw(draw.geometry());
                },
                cache.get());
            const PvGePoint3d middle(kRim.x, kRim.y, 0);
            constexpr double kEyeHeight = 10;
            picture.view().setView(middle + PvGeVector3d::kZAxis * kEyeHeight, middle, PvGeVector3d::kYAxis, kField,
                                   kField, projection);
            picture.render();
            EXPECT_LE(mostPixelsOff(picture), kMostPixelsOff);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FarCurveSeenClose, testing::Values(Device::OpenGL, Device::Software, Device::GDI),
                         deviceName);

} // namespace
