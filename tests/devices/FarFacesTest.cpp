// Faces far larger than the view, seen close, drawn by each device as it stands, in parallel projection and in
// perspective.

#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <functional>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kSide = 40;
/// A hundred-billionth of the side of the square, which is as large as a fill of a hatch 1e8 across.
constexpr double kField = 1e-3;
constexpr double kHalf = 5e7;

struct FarFace {
    const char* name;
    std::function<void(PvGiGeometry&)> draw;
};

/// Each covers the square from (-kHalf, -kHalf) to (kHalf, kHalf).
const FarFace kFarFaces[] = {
    {"a polygon",
     [](PvGiGeometry& geometry) {
         const std::array<PvGePoint3d, 4> corners{
             {{-kHalf, -kHalf, 0}, {kHalf, -kHalf, 0}, {kHalf, kHalf, 0}, {-kHalf, kHalf, 0}}};
         geometry.polygon(corners);
     }},
    {"a shell of two triangles cut along a diagonal",
     [](PvGiGeometry& geometry) {
         const std::array<PvGePoint3d, 4> corners{
             {{-kHalf, -kHalf, 0}, {kHalf, -kHalf, 0}, {kHalf, kHalf, 0}, {-kHalf, kHalf, 0}}};
         const std::array<std::int32_t, 8> faces{3, 0, 1, 2, 3, 0, 2, 3};
         geometry.shell({.vertices = corners, .faceList = faces});
     }},
    {"a shaded shell, its corners white",
     [](PvGiGeometry& geometry) {
         const std::array<PvGePoint3d, 4> corners{
             {{-kHalf, -kHalf, 0}, {kHalf, -kHalf, 0}, {kHalf, kHalf, 0}, {-kHalf, kHalf, 0}}};
         const std::array<std::int32_t, 8> faces{3, 0, 1, 2, 3, 0, 2, 3};
         const std::array<PvCmEntityColor, 4> white{
             {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}};
         const PvGiVertexAttributes colors{.trueColors = white};
         geometry.shell({.vertices = corners, .faceList = faces, .vertexData = &colors});
     }},
};

class FarFaceSeenClose : public testing::TestWithParam<Device>
{};

/// Seen on the diagonal through the middle of the square and off it, in parallel projection and in perspective from an
/// eye one unit above the view's middle, every pixel is the face's.
TEST_P(FarFaceSeenClose, FillsTheWholeView)
{
    for (const FarFace& face : kFarFaces) {
        for (const auto& [middle, projection] :
             {std::pair{PvGePoint3d(0, 0, 0), PvGsProjection::Parallel},
              {PvGePoint3d(0.66 * kHalf, 0.4 * kHalf, 0), PvGsProjection::Parallel},
              {PvGePoint3d(0, 0, 0), PvGsProjection::Perspective},
              {PvGePoint3d(0.66 * kHalf, 0.4 * kHalf, 0), PvGsProjection::Perspective}}) {
            SCOPED_TRACE(testing::Message() << face.name << ", seen at " << middle.x << ", " << middle.y
                                            << (projection == PvGsProjection::Perspective ? ", in perspective" : ""));
            OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
            picture.add([&face](PvGiWorldDraw& draw) {
                setPen(draw, kWhite, PvLineWeight::W000, true);
                face.draw(draw.geometry());
            });
            picture.view().setView(middle + PvGeVector3d::kZAxis, middle, PvGeVector3d::kYAxis, kField, kField,
                                   projection);
            picture.render();
            int white = 0;
            for (int y = 0; y < kSide; ++y)
                white += picture.countInRow(y, kWhite);
            EXPECT_EQ(white, kSide * kSide);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FarFaceSeenClose, testing::Values(Device::OpenGL, Device::Software, Device::GDI),
                         deviceName);

} // namespace
