// What a view that removes hidden lines or shades shows of a small solid, where the drawing reaches far along the line
// of sight beside what the view shows.

#include "kernel/gs/model/PvGsModel.h"
#include "kernel/runtime/PvVariant.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <cmath>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kSide = 100;
/// The eye looks at the origin from along this direction.
const PvGeVector3d kToEye = PvGeVector3d(1, 1, 1).normal();
/// Across the picture, square to the line of sight.
const PvGeVector3d kAcross = PvGeVector3d(1, -1, 0).normal();

/// A cube of side 2 about the origin, its faces white and turned counter-clockwise seen from outside.
void drawCube(PvGiWorldDraw& draw)
{
    setPen(draw, kWhite, PvLineWeight::W000, true);
    std::array<PvGePoint3d, 8> corners;
    for (int bits = 0; bits < 8; ++bits)
        corners[std::size_t(bits)] = {bits & 1 ? 1.0 : -1.0, bits & 2 ? 1.0 : -1.0, bits & 4 ? 1.0 : -1.0};
    constexpr std::int32_t kFaces[] = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                                       4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
    draw.geometry().shell({.vertices = corners, .faceList = kFaces});
}

/// A red line a third of a unit behind the cube's farthest corner, across the middle of the picture, which the cube
/// covers from end to end.
void drawLineBehind(PvGiWorldDraw& draw)
{
    setPen(draw, kRed);
    const PvGePoint3d middle = PvGePoint3d::kOrigin - kToEye * (std::sqrt(3.0) + 1.0 / 3.0);
    const std::array<PvGePoint3d, 2> ends{middle - kAcross * 0.8, middle + kAcross * 0.8};
    draw.geometry().polyline(ends);
}

struct DeepScene {
    const char* name;
    /// How far along the line of sight the far line lies, from the target: towards the eye where positive.
    double depth;
};

/// As deep as a drawing whose parts lie a billion units apart.
const DeepScene kScenes[] = {{"NoFarLine", 0.0}, {"FarBehind", -1e9}, {"FarBefore", 1e9}};

struct DeepSceneCase {
    Device device;
    PvGiRenderMode mode;
    bool cached;
};

std::string caseName(const testing::TestParamInfo<DeepSceneCase>& info)
{
    constexpr const char* kModes[] = {"Optimized2d",
                                      "Wireframe",
                                      "HiddenLine",
                                      "FlatShaded",
                                      "GouraudShaded",
                                      "FlatShadedWithWireframe",
                                      "GouraudShadedWithWireframe"};
    const DeepSceneCase& c = info.param;
    return deviceName({c.device, info.index}) + kModes[static_cast<int>(c.mode)] + (c.cached ? "Cached" : "");
}

class DeepSceneBeside : public testing::TestWithParam<DeepSceneCase>
{};

/// A green line a hundred thousand field widths beside the view.
void drawFarLine(PvGiWorldDraw& draw, double depth)
{
    setPen(draw, kGreen);
    const PvGePoint3d far = PvGePoint3d::kOrigin + kToEye * depth + kAcross * 1e6;
    draw.geometry().polyline(std::array{far, far + kAcross});
}

/// A line a hundred thousand field widths beside the view, a billion units before or behind the cube, takes no depth
/// from what the view shows: the cube hides the line behind it as it does in a drawing without the far line, whether
/// the three are drawn apart or by one drawable, which the cache records as one. OpenGL fitted the whole drawing's
/// depth into its depth buffer, in steps of a hundred units, and the line showed through.
TEST_P(DeepSceneBeside, HidesWhatLiesCloseBehindASmallSolid)
{
    const DeepSceneCase& c = GetParam();
    for (const DeepScene& scene : kScenes) {
        for (const bool together : {false, true}) {
            SCOPED_TRACE(testing::Message() << scene.name << (together ? ", drawn by one drawable" : ""));
            OffscreenPicture picture(kSide, kSide, false, {}, nullptr, c.device);
            if (c.device != Device::OpenGL)
                picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR", pvCreate<PvRxVariant>(true));
            picture.view().setMode(c.mode);
            const PvSmartPtr<PvGsModel> cache = c.cached ? picture.gsDevice().createModel() : nullptr;
            const auto drawFar = [&scene](PvGiWorldDraw& draw) {
                if (scene.depth != 0.0)
                    drawFarLine(draw, scene.depth);
            };
            if (together) {
                picture.add(
                    [&](PvGiWorldDraw& draw) {
                        drawCube(draw);
                        drawLineBehind(draw);
                        drawFar(draw);
                    },
                    cache.get());
            } else {
                picture.add(drawCube, cache.get());
                picture.add(drawLineBehind, cache.get());
                picture.add(drawFar, cache.get());
            }
            picture.view().setView(PvGePoint3d::kOrigin + kToEye * 10.0, PvGePoint3d::kOrigin, PvGeVector3d::kZAxis, 4,
                                   4, PvGsProjection::Parallel);
            picture.render();
            int red = 0;
            for (int y = 0; y < kSide; ++y)
                red += picture.countInRow(y, kRed);
            EXPECT_EQ(red, 0);
        }
    }
}

/// In perspective, a red line a thousandth of a unit inside the cube under a face that the eye sees, seven units off:
/// a 24-bit depth buffer tells the two apart only if its near plane lies about a unit before the cube, not at the eye.
/// A line a hundred thousand field widths beside the view and a billion units behind the eye, which the view does not
/// show, changes nothing of how much of the red line shows in a shaded view, drawn apart or by one drawable. The depth
/// of the whole drawing passed the eye, the near plane went to a sixteen-thousandth of the lens's length before it, the
/// buffer told depths at the cube apart by five thousandths, and 7 red pixels showed where 1 shows without the far
/// line.
TEST(DeepSceneInPerspective, AFarLineBesideTheViewLeavesWhatLiesJustBehindAFaceAsItWas)
{
    constexpr double kJustInside = 1e-3;
    const auto drawLineJustInside = [](PvGiWorldDraw& draw) {
        setPen(draw, kRed);
        draw.geometry().polyline(
            std::array{PvGePoint3d(1 - kJustInside, -0.5, -0.5), PvGePoint3d(1 - kJustInside, 0.5, 0.5)});
    };
    for (const PvGiRenderMode mode : {PvGiRenderMode::FlatShaded, PvGiRenderMode::GouraudShaded}) {
        for (const bool cached : {false, true}) {
            for (const bool together : {false, true}) {
                SCOPED_TRACE(testing::Message() << static_cast<int>(mode) << (cached ? ", cached" : "")
                                                << (together ? ", drawn by one drawable" : ""));
                const auto redShown = [&](bool withFarLine) {
                    OffscreenPicture picture(kSide, kSide, false, {}, nullptr, Device::OpenGL);
                    picture.view().setMode(mode);
                    const PvSmartPtr<PvGsModel> cache = cached ? picture.gsDevice().createModel() : nullptr;
                    const auto drawFar = [&](PvGiWorldDraw& draw) {
                        if (withFarLine)
                            drawFarLine(draw, 1e9);
                    };
                    if (together) {
                        picture.add(
                            [&](PvGiWorldDraw& draw) {
                                drawCube(draw);
                                drawLineJustInside(draw);
                                drawFar(draw);
                            },
                            cache.get());
                    } else {
                        picture.add(drawCube, cache.get());
                        picture.add(drawLineJustInside, cache.get());
                        picture.add(drawFar, cache.get());
                    }
                    picture.view().setView(PvGePoint3d::kOrigin + kToEye * 10.0, PvGePoint3d::kOrigin,
                                           PvGeVector3d::kZAxis, 4, 4, PvGsProjection::Perspective);
                    picture.render();
                    int red = 0;
                    for (int y = 0; y < kSide; ++y)
                        red += picture.countInRow(y, kRed);
                    return red;
                };
                const int alone = redShown(false);
                EXPECT_LE(alone, 1);
                EXPECT_EQ(redShown(true), alone);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeepSceneBeside,
    testing::Values(DeepSceneCase{Device::OpenGL, PvGiRenderMode::HiddenLine, false},
                    DeepSceneCase{Device::OpenGL, PvGiRenderMode::HiddenLine, true},
                    DeepSceneCase{Device::OpenGL, PvGiRenderMode::FlatShaded, false},
                    DeepSceneCase{Device::OpenGL, PvGiRenderMode::FlatShaded, true},
                    DeepSceneCase{Device::OpenGL, PvGiRenderMode::GouraudShaded, false},
                    DeepSceneCase{Device::OpenGL, PvGiRenderMode::FlatShadedWithWireframe, false},
                    DeepSceneCase{Device::OpenGL, PvGiRenderMode::GouraudShadedWithWireframe, false},
                    DeepSceneCase{Device::OpenGL, PvGiRenderMode::GouraudShadedWithWireframe, true},
                    DeepSceneCase{Device::Software, PvGiRenderMode::HiddenLine, false},
                    DeepSceneCase{Device::GDI, PvGiRenderMode::HiddenLine, false}),
    caseName);

} // namespace
