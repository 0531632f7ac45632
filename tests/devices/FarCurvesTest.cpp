// Curves far larger than the view, seen close on their rims, drawn and filled by each device as it stands and from a
// cache.

#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gs/model/PvGsModel.h"
#include "tests/devices/OffscreenPicture.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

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

/// Draws the curve in white, cached or as it stands, seen from `eye` towards the rim point at the view's middle.
void render(OffscreenPicture& picture, const FarCurve& curve, bool cached, const PvGePoint3d& eye,
            const PvGeVector3d& up, PvGsProjection projection)
{
    const PvSmartPtr<PvGsModel> cache = cached ? picture.gsDevice().createModel() : nullptr;
    picture.add(
        [&curve](PvGiWorldDraw& draw) {
            setPen(draw, kWhite);
            curve.draw(draw.geometry());
        },
        cache.get());
    picture.view().setView(eye, PvGePoint3d(kRim.x, kRim.y, 0), up, kField, kField, projection);
    picture.render();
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
            const PvGePoint3d middle(kRim.x, kRim.y, 0);
            constexpr double kEyeHeight = 10;
            render(picture, curve, cached, middle + PvGeVector3d::kZAxis * kEyeHeight, PvGeVector3d::kYAxis,
                   projection);
            EXPECT_LE(mostPixelsOff(picture), kMostPixelsOff);
        }
    }
}

/// A perspective view of the circle's rim from an eye tilted off the circle's axis, in which the curve's depth varies.
struct TiltedEye {
    const char* name;
    /// From the rim point at the view's middle towards the eye.
    PvGeVector3d towardsEye;
    PvGeVector3d up;
};

/// The pixel at which a view from `eye` shows a world point, from the lower left corner of the picture: what lies in
/// front of the eye is divided by its own depth.
PvGePoint2d pixelOf(const PvGePoint3d& point, const PvGePoint3d& eye, const PvGePoint3d& target, const PvGeVector3d& up)
{
    const double focal = eye.distanceTo(target);
    const PvGeVector3d zAxis = (eye - target) / focal;
    const PvGeVector3d yAxis = (up - zAxis * up.dotProduct(zAxis)).normal();
    const PvGeVector3d xAxis = yAxis.crossProduct(zAxis);
    const PvGeVector3d offset = point - target;
    const double scale = 1.0 - offset.dotProduct(zAxis) / focal;
    return {kSide / 2.0 + offset.dotProduct(xAxis) / scale * kSide / kField,
            kSide / 2.0 + offset.dotProduct(yAxis) / scale * kSide / kField};
}

/// The most pixels by which ink lies off the circle as the view shows it, or the circle lies off ink where it shows.
/// The view's eye lies its focal length from the target, towards the eye that it was set up with.
double mostPixelsOffAsSeen(const OffscreenPicture& picture, const PvGePoint3d& setUpEye, const PvGePoint3d& target,
                           const PvGeVector3d& up)
{
    const PvGePoint3d eye = target + (setUpEye - target).normal() * picture.view().focalLength();
    // Points of the circle a fifth of a pixel apart or closer, wherever it shows.
    constexpr double kAngleStep = kField / kSide / kRadius / 5;
    constexpr double kAngleReach = 20 * kField / kRadius;
    std::vector<PvGePoint2d> seen;
    for (double angle = 1 - kAngleReach; angle <= 1 + kAngleReach; angle += kAngleStep) {
        const PvGePoint2d at =
            pixelOf(PvGePoint3d(kRadius * std::cos(angle), kRadius * std::sin(angle), 0), eye, target, up);
        if (at.x > -kSide && at.x < 2 * kSide && at.y > -kSide && at.y < 2 * kSide)
            seen.push_back(at);
    }
    std::vector<PvGePoint2d> ink;
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y)
            if (picture.pixel(x, y) != kBlack)
                ink.emplace_back(x + 0.5, y + 0.5);
    const auto nearest = [](const PvGePoint2d& from, const std::vector<PvGePoint2d>& to) {
        double least = kSide;
        for (const PvGePoint2d& point : to)
            least = std::min(least, from.distanceTo(point));
        return least;
    };
    double worst = 0;
    for (const PvGePoint2d& point : ink)
        worst = std::max(worst, nearest(point, seen));
    for (const PvGePoint2d& point : seen)
        if (point.x >= 0 && point.x <= kSide && point.y >= 0 && point.y <= kSide)
            worst = std::max(worst, nearest(point, ink));
    return worst;
}

/// Tilted off the circle's axis, across the curve or along it, its depth varies over the whole spline, and where the
/// view looks along it, over what shows too. Seen from just within the rim, looking out over it, the circle's centre
/// and most of it lie behind the eye, and so do both ends of the coarse chords that stand for what shows.
TEST_P(FarCurveSeenClose, LandsWhereItsEquationPutsItInPerspectiveWhereItsDepthVaries)
{
    const PvGeVector3d outwards(std::cos(1.0), std::sin(1.0), 0);
    const PvGeVector3d along(-std::sin(1.0), std::cos(1.0), 0);
    constexpr double kEyeDistance = 10;
    const TiltedEye eyes[] = {
        {"tilted across the curve", (PvGeVector3d::kZAxis + outwards).normal(),
         (outwards - PvGeVector3d::kZAxis).normal()},
        {"tilted along the curve", (PvGeVector3d::kZAxis + along).normal(), (PvGeVector3d::kZAxis - along).normal()},
        {"looking out over the rim from within", (PvGeVector3d::kZAxis * 0.2 - outwards).normal(),
         (PvGeVector3d::kZAxis + outwards * 0.2).normal()},
    };
    for (const FarCurve& curve : kFarCurves) {
        for (const TiltedEye& tilt : eyes) {
            for (const bool cached : {false, true}) {
                SCOPED_TRACE(testing::Message() << curve.name << ", " << tilt.name << (cached ? ", cached" : ""));
                OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
                const PvGePoint3d middle(kRim.x, kRim.y, 0);
                const PvGePoint3d eye = middle + tilt.towardsEye * kEyeDistance;
                render(picture, curve, cached, eye, tilt.up, PvGsProjection::Perspective);
                EXPECT_LE(mostPixelsOffAsSeen(picture, eye, middle, tilt.up), kMostPixelsOff);
            }
        }
    }
}

/// A circle a million units across, seen close on its rim in a parallel view from aside, where the view's transform
/// makes an ellipse of it: through the node cache, which samples it where the view shows it as it plays, as drawn as it
/// stands, where the cache kept the bounded number of chords of a closed ellipse and OpenGL drew none of them.
TEST_P(FarCurveSeenClose, SeenFromAsideThroughTheCacheLandsAsDrawnAsItStands)
{
    constexpr double kHugeRadius = 1e6;
    const PvGePoint3d middle = PvGePoint3d::kOrigin + PvGeVector3d(std::cos(1.0), std::sin(1.0), 0) * kHugeRadius;
    const PvGeVector3d towardsEye = PvGeVector3d(0.3, -0.5, 1).normal();
    const PvGeVector3d up = (PvGeVector3d::kYAxis - towardsEye * towardsEye.y).normal();
    std::vector<std::vector<bool>> inked;
    for (const bool cached : {false, true}) {
        OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
        const PvSmartPtr<PvGsModel> cache = cached ? picture.gsDevice().createModel() : nullptr;
        picture.add(
            [](PvGiWorldDraw& draw) {
                setPen(draw, kWhite);
                draw.geometry().circle(PvGePoint3d::kOrigin, kHugeRadius, PvGeVector3d::kZAxis);
            },
            cache.get());
        picture.view().setView(middle + towardsEye * 10, middle, up, kField, kField, PvGsProjection::Parallel);
        picture.render();
        std::vector<bool>& ink = inked.emplace_back(std::size_t{kSide} * kSide);
        for (int x = 0; x < kSide; ++x)
            for (int y = 0; y < kSide; ++y)
                ink[std::size_t(y) * kSide + x] = picture.pixel(x, y) != kBlack;
    }
    // Each pixel of ink of either picture lies by one of the other's.
    const auto strays = [&](const std::vector<bool>& from, const std::vector<bool>& to) {
        int count = 0;
        for (int x = 0; x < kSide; ++x) {
            for (int y = 0; y < kSide; ++y) {
                bool near = false;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        near = near || (x + dx >= 0 && x + dx < kSide && y + dy >= 0 && y + dy < kSide &&
                                        to[std::size_t(y + dy) * kSide + x + dx]);
                count += from[std::size_t(y) * kSide + x] && !near;
            }
        }
        return count;
    };
    EXPECT_GE(std::ranges::count(inked[0], true), kSide);
    EXPECT_EQ(strays(inked[0], inked[1]), 0);
    EXPECT_EQ(strays(inked[1], inked[0]), 0);
}

/// A closed curve far larger than the view, filled, about the origin: its rim crosses the view's middle at an angle
/// of 1 from the X axis.
struct FarFill {
    const char* name;
    std::function<void(PvGiGeometry&, double radius)> draw;
};

const FarFill kFarFills[] = {
    {"a circle", [](PvGiGeometry& geometry, double radius) { geometry.circle({}, radius, PvGeVector3d::kZAxis); }},
    {"an ellipse",
     [](PvGiGeometry& geometry, double radius) {
         geometry.ellipArc(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, radius, radius), {},
                           PvGiArcType::Chord);
     }},
    {"a sector",
     [](PvGiGeometry& geometry, double radius) {
         geometry.circularArc({}, radius, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, 2.0, PvGiArcType::Sector);
     }},
};

/// The view's field about the rim: a ten-millionth of the smallest radius and less, whose chords a bounded number
/// of them cuts stray by tens of units from it.
constexpr double kFillField = 100;
constexpr double kFarRadii[] = {1e7, 1e8, 1e9};

PvGePoint3d rimPointOf(double radius)
{
    return {radius * std::cos(1.0), radius * std::sin(1.0), 0};
}

/// Draws the curve in white, filled, cached or as it stands, seen from `towardsEye` of the rim point at the view's
/// middle, the eye's up as given.
std::unique_ptr<OffscreenPicture> drawFill(Device device, const std::function<void(PvGiGeometry&)>& draw, double radius,
                                           bool cached, PvGiRenderMode mode, const PvGeVector3d& towardsEye,
                                           const PvGeVector3d& up, bool filled = true)
{
    auto picture = std::make_unique<OffscreenPicture>(kSide, kSide, false, PvGePoint3d(), nullptr, device);
    const PvSmartPtr<PvGsModel> cache = cached ? picture->gsDevice().createModel() : nullptr;
    picture->add(
        [&](PvGiWorldDraw& world) {
            setPen(world, kWhite, PvLineWeight::W000, filled);
            draw(world.geometry());
        },
        cache.get());
    const PvGePoint3d middle = rimPointOf(radius);
    picture->view().setView(middle + towardsEye, middle, up, kFillField, kFillField);
    picture->view().setMode(mode);
    picture->render();
    return picture;
}

class FarFillSeenClose : public testing::TestWithParam<Device>
{};

/// In the flat mode the fill covers the centre's side of the rim; in the hidden-line mode the face takes the
/// background and its rim shows. The pixels more than kMostPixelsOff from the rim that show otherwise, and the
/// columns whose rim does not show, from above.
TEST_P(FarFillSeenClose, FillsWhereItsEquationPutsIt)
{
    for (const double radius : kFarRadii) {
        const PvGePoint3d middle = rimPointOf(radius);
        for (const FarFill& fill : kFarFills) {
            for (const PvGiRenderMode mode : {PvGiRenderMode::HiddenLine, PvGiRenderMode::Optimized2d}) {
                for (const bool cached : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << fill.name << " of radius " << radius << (cached ? ", cached" : "") << " in mode "
                                 << static_cast<int>(mode));
                    const auto picture = drawFill(
                        GetParam(), [&](PvGiGeometry& geometry) { fill.draw(geometry, radius); }, radius, cached, mode,
                        PvGeVector3d::kZAxis, PvGeVector3d::kYAxis);
                    const bool showsFill = mode == PvGiRenderMode::Optimized2d;
                    int wrong = 0;
                    for (int x = 0; x < kSide; ++x) {
                        const double worldX = middle.x + (x + 0.5 - kSide / 2.0) * kFillField / kSide;
                        const double onCircle =
                            kSide / 2.0 +
                            (std::sqrt(radius * radius - worldX * worldX) - middle.y) * kSide / kFillField;
                        bool rimShows = false;
                        for (int y = 0; y < kSide; ++y) {
                            const double off = y + 0.5 - onCircle;
                            const bool inked = picture->pixel(x, y) != kBlack;
                            rimShows = rimShows || (inked && std::abs(off) <= kMostPixelsOff);
                            if (inked != (showsFill && off < 0) && std::abs(off) > kMostPixelsOff)
                                ++wrong;
                        }
                        wrong += rimShows ? 0 : 1;
                    }
                    EXPECT_EQ(wrong, 0);
                }
            }
        }
    }
}

/// Whether every pixel that `one` inks lies within kMostPixelsOff of one that `other` inks.
bool inkLiesNear(const OffscreenPicture& one, const OffscreenPicture& other)
{
    constexpr int kReach = static_cast<int>(kMostPixelsOff);
    const auto inks = [&](int x, int y) {
        return x >= 0 && x < kSide && y >= 0 && y < kSide && other.pixel(x, y) != kBlack;
    };
    for (int x = 0; x < kSide; ++x) {
        for (int y = 0; y < kSide; ++y) {
            bool near = one.pixel(x, y) == kBlack;
            for (int dx = -kReach; dx <= kReach && !near; ++dx)
                for (int dy = -kReach; dy <= kReach && !near; ++dy)
                    near = inks(x + dx, y + dy);
            if (!near)
                return false;
        }
    }
    return true;
}

/// A circle about the origin far larger than the view, filled or not, or a band of a polyline of two half circles
/// along it, two units wide, which fills its width: each crosses the view's middle at an angle of 1 from the X
/// axis.
struct FarShape {
    const char* name;
    bool filled;
    std::function<void(PvGiGeometry&, double radius)> draw;
};

/// The band from `start` round to the point across the circle and back: the half that it draws first shows in the
/// view from (radius, 0), and not from (-radius, 0).
void drawWidePolyline(PvGiGeometry& geometry, const PvGePoint2d& start)
{
    constexpr TestPolyline::Widths kWidths{2, 2};
    TestPolyline polyline;
    polyline.vertices = {{start, 1.0, kWidths}, {PvGePoint2d(-start.x, -start.y), 1.0, kWidths}};
    polyline.closed = true;
    geometry.pline(polyline);
}

const FarShape kFarShapes[] = {
    {"a circle", false,
     [](PvGiGeometry& geometry, double radius) { geometry.circle({}, radius, PvGeVector3d::kZAxis); }},
    {"a filled circle", true,
     [](PvGiGeometry& geometry, double radius) { geometry.circle({}, radius, PvGeVector3d::kZAxis); }},
    {"a wide polyline", true,
     [](PvGiGeometry& geometry, double radius) {
         drawWidePolyline(geometry, {radius, 0});
     }},
    {"a wide polyline begun across the circle", true,
     [](PvGiGeometry& geometry, double radius) {
         drawWidePolyline(geometry, {-radius, 0});
     }},
};

/// Seen from above, and from aside, where the depth of the shape varies across the view, in every mode that draws
/// lines: as the device draws it without the cache, which the other tests hold to the equation.
TEST_P(FarFillSeenClose, DrawsAsItDoesWithoutTheCache)
{
    const struct {
        const char* name;
        PvGeVector3d towardsEye;
        PvGeVector3d up;
    } kEyes[] = {{"from above", PvGeVector3d::kZAxis, PvGeVector3d::kYAxis},
                 {"from aside", PvGeVector3d(0.3, -0.5, 1).normal(), PvGeVector3d::kZAxis}};
    for (const double radius : kFarRadii) {
        for (const FarShape& shape : kFarShapes) {
            for (const auto& [eyeName, towardsEye, up] : kEyes) {
                for (const PvGiRenderMode mode :
                     {PvGiRenderMode::Wireframe, PvGiRenderMode::HiddenLine, PvGiRenderMode::Optimized2d}) {
                    SCOPED_TRACE(testing::Message() << shape.name << " of radius " << radius << " seen " << eyeName
                                                    << " in mode " << static_cast<int>(mode));
                    const auto draw = [&](PvGiGeometry& geometry) { shape.draw(geometry, radius); };
                    const auto straight = drawFill(GetParam(), draw, radius, false, mode, towardsEye, up, shape.filled);
                    const auto cached = drawFill(GetParam(), draw, radius, true, mode, towardsEye, up, shape.filled);
                    int columnsInked = 0;
                    for (int x = 0; x < kSide; ++x)
                        columnsInked += straight->countInColumn(x, kBlack) < kSide ? 1 : 0;
                    EXPECT_GT(columnsInked, kSide / 2);
                    EXPECT_TRUE(inkLiesNear(*straight, *cached)) << "what the cache left out";
                    EXPECT_TRUE(inkLiesNear(*cached, *straight)) << "what the cache added";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FarCurveSeenClose, testing::Values(Device::OpenGL, Device::Software, Device::GDI),
                         deviceName);
INSTANTIATE_TEST_SUITE_P(Devices, FarFillSeenClose, testing::Values(Device::OpenGL, Device::Software, Device::GDI),
                         deviceName);

} // namespace
