// Shells and meshes whose faces and edges have colours of their own, as each device draws them.

#include "kernel/gs/model/PvGsModel.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>

namespace {

using Device = OffscreenPicture::Device;

struct FaceTraitsCase {
    const char* name;
    Device device;
    bool cached;
};

const FaceTraitsCase kCases[] = {
    {"OpenGL", Device::OpenGL, false},     {"OpenGLCached", Device::OpenGL, true},
    {"Software", Device::Software, false}, {"SoftwareCached", Device::Software, true},
    {"GDI", Device::GDI, false},           {"GDICached", Device::GDI, true},
};

class FaceTraits : public testing::TestWithParam<FaceTraitsCase>
{};

/// Two squares side by side, their edges on the pixels 2 and 17 up and across, and 22 and 37 across.
constexpr std::int32_t kTwoSquares[] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7};

std::array<PvGePoint3d, 8> twoSquares(const OffscreenPicture& picture)
{
    return {picture.at(2.5, 2.5),  picture.at(17.5, 2.5), picture.at(17.5, 17.5), picture.at(2.5, 17.5),
            picture.at(22.5, 2.5), picture.at(37.5, 2.5), picture.at(37.5, 17.5), picture.at(22.5, 17.5)};
}

/// The colours of a shell's faces or edges, or of a mesh's cells, hold for them alone: what the same drawable draws
/// after them has its own colour again. The second render plays what the first recorded, where the view caches.
TEST_P(FaceTraits, HoldOnlyForTheirOwnPrimitive)
{
    enum class Own { FaceColors, EdgeColors, MeshCellColors };
    for (const Own own : {Own::FaceColors, Own::EdgeColors, Own::MeshCellColors}) {
        SCOPED_TRACE(static_cast<int>(own));
        OffscreenPicture picture(40, 30, false, {}, nullptr, GetParam().device);
        const PvSmartPtr<PvGsModel> cache = GetParam().cached ? picture.gsDevice().createModel() : nullptr;
        picture.add(
            [&](PvGiWorldDraw& draw) {
                setPen(draw, kRed, PvLineWeight::W000, own != Own::EdgeColors);
                const auto corners = twoSquares(picture);
                const PvCmEntityColor colors[] = {PvCmEntityColor::fromRgb(kGreen), PvCmEntityColor::fromRgb(kBlue)};
                const PvCmEntityColor edgeColors[] = {colors[0], colors[0], colors[0], colors[0],
                                                      colors[1], colors[1], colors[1], colors[1]};
                if (own == Own::MeshCellColors) {
                    // One row of three cells.
                    const std::array grid{picture.at(2.5, 2.5),   picture.at(17.5, 2.5), picture.at(22.5, 2.5),
                                          picture.at(37.5, 2.5),  picture.at(2.5, 17.5), picture.at(17.5, 17.5),
                                          picture.at(22.5, 17.5), picture.at(37.5, 17.5)};
                    const PvCmEntityColor cells[] = {colors[0], colors[0], colors[1]};
                    const PvGiFaceAttributes faceData{.trueColors = cells};
                    draw.geometry().mesh({.rows = 2, .columns = 4, .vertices = grid, .faceData = &faceData});
                } else if (own == Own::FaceColors) {
                    const PvGiFaceAttributes faceData{.trueColors = colors};
                    draw.geometry().shell({.vertices = corners, .faceList = kTwoSquares, .faceData = &faceData});
                } else {
                    const PvGiEdgeAttributes edgeData{.trueColors = edgeColors};
                    draw.geometry().shell({.vertices = corners, .faceList = kTwoSquares, .edgeData = &edgeData});
                }
                const std::array line{picture.at(0, 24.5), picture.at(40, 24.5)};
                draw.geometry().polyline(line);
            },
            cache.get());
        picture.render();
        picture.render();

        EXPECT_EQ(picture.countInRow(24, kRed), 40) << "the line after the shell";
        if (own == Own::EdgeColors) {
            EXPECT_EQ(picture.pixel(2, 10), kGreen);
            EXPECT_EQ(picture.pixel(37, 10), kBlue);
        } else {
            EXPECT_EQ(picture.pixel(10, 10), kGreen);
            EXPECT_EQ(picture.pixel(30, 10), kBlue);
        }
    }
}

/// A face on one line covers nothing, and the faces beside it still cover theirs: a fill whose loop runs along its
/// top edge and back, a hair apart, comes as a square and a triangle along that edge, here on the middles of its
/// pixels; an upright face, seen edge-on from above, lies on that line too. The renderer that OpenGL draws with lit
/// that row and lost the rest of the square.
TEST_P(FaceTraits, AFaceOnOneLineLeavesTheFacesBesideItTheirPixels)
{
    for (const double height : {0.0, 3.0}) {
        SCOPED_TRACE(height);
        OffscreenPicture picture(40, 30, false, {}, nullptr, GetParam().device);
        const PvSmartPtr<PvGsModel> cache = GetParam().cached ? picture.gsDevice().createModel() : nullptr;
        picture.add(
            [&](PvGiWorldDraw& draw) {
                setPen(draw, kRed, PvLineWeight::W000, true);
                const std::array corners{picture.at(17.5, 2.5), picture.at(17.5, 17.5),
                                         picture.at(2.6, 17.5) + PvGeVector3d(0, 0, height), picture.at(2.4, 17.5),
                                         picture.at(2.6, 2.5)};
                constexpr std::int32_t kTriangles[] = {3, 1, 4, 0, 3, 4, 1, 3, 3, 3, 1, 2};
                draw.geometry().shell({.vertices = corners, .faceList = kTriangles});
            },
            cache.get());
        picture.render();
        picture.render();

        for (const auto& [x, y] : {std::pair{10, 10}, std::pair{5, 15}, std::pair{15, 5}})
            EXPECT_EQ(picture.pixel(x, y), kRed) << x << ", " << y;
        EXPECT_EQ(picture.pixel(30, 10), kBlack);
    }
}

/// A face of the foreground colour is ink that contrasts with the background, as a line of it is: black on a light
/// background, white on a dark one, in every mode, lit in the shaded modes as a face of that ink is. The face is a
/// solid's, filled in every mode (the software and GDI devices draw the shaded modes as wireframe).
TEST_P(FaceTraits, OfTheForegroundColourAreTheInkThatContrastsWithTheBackground)
{
    constexpr PvGiRenderMode kModes[] = {
        PvGiRenderMode::Optimized2d,
        PvGiRenderMode::Wireframe,
        PvGiRenderMode::FlatShaded,
        PvGiRenderMode::GouraudShaded,
        PvGiRenderMode::FlatShadedWithWireframe,
        PvGiRenderMode::GouraudShadedWithWireframe,
    };
    // A face lit square on takes the light of the scene's ambient and the headlight's sheen: black shows a few levels
    // above black.
    constexpr int kMostLitLevels = 0x20;
    // A background with a byte of 0x80 or more takes the palette of light backgrounds.
    const struct {
        std::uint32_t background;
        std::uint32_t ink;
    } kBackgrounds[] = {{kWhite, kBlack}, {0xC0C0C0, kBlack}, {0x008000, kBlack}, {kBlack, kWhite}, {0x00007F, kWhite}};
    for (const auto& [background, ink] : kBackgrounds) {
        for (const PvGiRenderMode mode : kModes) {
            SCOPED_TRACE(testing::Message() << std::hex << background << std::dec << ", mode " << int(mode));
            OffscreenPicture picture(40, 40, false, {}, nullptr, GetParam().device);
            const PvColorRef paper = pvColorRef(background >> 16, background >> 8 & 0xFF, background & 0xFF);
            std::array<PvColorRef, kPvPaletteSize> palette;
            std::ranges::copy(pvBackgroundPalette(paper), palette.begin());
            palette[0] = paper;
            picture.gsDevice().setLogicalPalette(palette);
            picture.gsDevice().setBackgroundColor(paper);
            picture.view().setMode(mode);
            const PvSmartPtr<PvGsModel> cache = GetParam().cached ? picture.gsDevice().createModel() : nullptr;
            picture.add(
                [&picture](PvGiWorldDraw& draw) {
                    draw.subEntityTraits().setColor(PvCmEntityColor::kAciForeground);
                    draw.subEntityTraits().setFillType(PvGiFillType::Always);
                    draw.subEntityTraits().setDrawFlags(PvGiDrawFlag::SolidFill);
                    const std::array square{picture.at(10, 10), picture.at(30, 10), picture.at(30, 30),
                                            picture.at(10, 30)};
                    const std::int32_t faces[] = {4, 0, 1, 2, 3};
                    draw.geometry().shell({.vertices = square, .faceList = faces});
                    draw.subEntityTraits().setDrawFlags({});
                    const std::array across{picture.at(0, 35.5), picture.at(40, 35.5)};
                    draw.geometry().polyline(across);
                },
                cache.get());
            picture.render();
            picture.render();

            EXPECT_EQ(picture.countInRow(35, ink), 40) << "the line";
            const bool isLit = GetParam().device == Device::OpenGL && pvGiIsShaded(mode);
            for (const auto& [x, y] : {std::pair{12, 12}, std::pair{20, 20}, std::pair{27, 27}}) {
                const std::uint32_t face = picture.pixel(x, y);
                for (const int shift : {0, 8, 16}) {
                    const int level = static_cast<int>(face >> shift & 0xFF), inkLevel = ink >> shift & 0xFF;
                    EXPECT_LE(std::abs(level - inkLevel), isLit ? kMostLitLevels : 0) << x << ", " << y;
                }
            }
            EXPECT_EQ(picture.pixel(5, 5), background);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachDevice, FaceTraits, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
