// A scene of depth as each device draws it in each render mode: opaque and translucent lines and faces, a raised
// face, a shell whose edges between its faces have visibility 2, and an overlay, in a drawing that asks for
// silhouettes and in one that does not.

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/runtime/PvVariant.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <cstdlib>
#include <string>

namespace {

using Device = OffscreenPicture::Device;
using Mode = PvGiRenderMode;

constexpr std::uint32_t kDarkBlue = 0x000080;
constexpr std::uint8_t kHalf = 128;
/// The transient kind of an overlay, which a view of depth draws over everything else.
constexpr int kOverlayKind = 2;

struct Drawing final : TestContext {
    bool asksForSilhouettes = false;
    bool displaySilhouettes() const override { return asksForSilhouettes; }
};

/// The pen of setPen with a transparency of its own: the traits keep what the drawable before set.
void setOwnPen(PvGiCommonDraw& draw, std::uint32_t rgb, bool filled = false, std::uint8_t alpha = 0xFF)
{
    setPen(draw, rgb, PvLineWeight::W000, filled);
    draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(alpha));
}

/// The point x pixels across and y up from the picture's lower left corner, z units in front of its plane.
PvGePoint3d placed(const OffscreenPicture& picture, const PvGePoint3d& point)
{
    return picture.at(point.x, point.y) + PvGeVector3d(0, 0, point.z);
}

void addLine(OffscreenPicture& picture, std::uint32_t rgb, std::uint8_t alpha, PvGePoint3d from, PvGePoint3d to,
             PvGsModel* model = nullptr)
{
    from = placed(picture, from);
    to = placed(picture, to);
    picture.add(
        [=](PvGiWorldDraw& draw) {
            setOwnPen(draw, rgb, false, alpha);
            const std::array line{from, to};
            draw.geometry().polyline(line);
        },
        model);
}

void addFace(OffscreenPicture& picture, std::uint32_t rgb, std::uint8_t alpha, std::array<PvGePoint3d, 4> corners)
{
    for (PvGePoint3d& corner : corners)
        corner = placed(picture, corner);
    picture.add([=](PvGiWorldDraw& draw) {
        setOwnPen(draw, rgb, true, alpha);
        draw.geometry().polygon(corners);
    });
}

/// A square of two dark blue triangles with green edges, its diagonal of visibility 2, as proxy graphics carry them.
void addShellWithSilhouetteEdge(OffscreenPicture& picture)
{
    const std::array<PvGePoint3d, 4> square{placed(picture, {55.5, 5.5, 2}), placed(picture, {75.5, 5.5, 2}),
                                            placed(picture, {75.5, 25.5, 2}), placed(picture, {55.5, 25.5, 2})};
    picture.add([square](PvGiWorldDraw& draw) {
        setOwnPen(draw, kGreen, true);
        const std::int32_t faces[] = {3, 0, 1, 2, 3, 0, 2, 3};
        using enum PvGiVisibility;
        const PvGiVisibility visibility[] = {Visible, Visible, Silhouette, Silhouette, Visible, Visible};
        const PvCmEntityColor green = PvCmEntityColor::fromRgb(kGreen);
        const PvCmEntityColor edgeColors[] = {green, green, green, green, green, green};
        const PvCmEntityColor dark = PvCmEntityColor::fromRgb(kDarkBlue);
        const PvCmEntityColor faceColors[] = {dark, dark};
        const PvGiEdgeAttributes edges{.trueColors = edgeColors, .visibility = visibility};
        const PvGiFaceAttributes faceData{.trueColors = faceColors};
        draw.geometry().shell({.vertices = square, .faceList = faces, .edgeData = &edges, .faceData = &faceData});
    });
}

/// In this order: an opaque red line behind a raised opaque blue face, which the face follows; a translucent white
/// line beside the face; an overlay's translucent white line behind the face; an opaque red line behind the face
/// again, after the overlay; the shell; an opaque red line behind a translucent white face, which follows it. The
/// view looks down the z axis at 80 by 70 pixels.
void drawScene(OffscreenPicture& picture)
{
    addLine(picture, kRed, 0xFF, {0, 20.5, -5}, {52, 20.5, -5});
    addFace(picture, kBlue, 0xFF, {PvGePoint3d(10, 10, 0), {50, 10, 1}, {50, 50, 1}, {10, 50, 0}});
    addLine(picture, kWhite, kHalf, {0, 60.5, 0}, {50, 60.5, 0});
    const PvSmartPtr<PvGsModel> overlay = picture.gsDevice().createModel();
    pvStrictCast<PvGsBaseModel>(overlay)->setTransientKind(kOverlayKind);
    addLine(picture, kWhite, kHalf, {5, 40.5, -5}, {50, 40.5, -5}, overlay.get());
    addLine(picture, kRed, 0xFF, {5, 30.5, -5}, {50, 30.5, -5});
    addShellWithSilhouetteEdge(picture);
    addLine(picture, kRed, 0xFF, {52, 45.5, -5}, {78, 45.5, -5});
    addFace(picture, kWhite, kHalf, {PvGePoint3d(55, 35, 0), {75, 35, 0}, {75, 55, 0}, {55, 55, 0}});
    picture.render();
}

/// What a pixel of a line or edge shows, against one beside it where the line is not.
struct Outcome {
    enum Kind {
        /// The colour itself.
        Drawn,
        /// Half of the colour over what lies beside.
        Blended,
        /// What lies beside: something hides the line, or it is not drawn.
        Hidden,
        /// The colour on some pixels along the line and not on others: a translucent face screens it.
        Screened,
    } kind;
    std::uint32_t rgb = 0;
};

bool isAbout(std::uint32_t drawn, std::uint32_t expected)
{
    constexpr int kTolerance = 2;
    for (const int shift : {0, 8, 16})
        if (std::abs(int(drawn >> shift & 0xFF) - int(expected >> shift & 0xFF)) > kTolerance)
            return false;
    return true;
}

std::uint32_t halfOver(std::uint32_t rgb, std::uint32_t beneath)
{
    std::uint32_t blend = 0;
    for (const int shift : {0, 8, 16})
        blend |= ((rgb >> shift & 0xFF) + (beneath >> shift & 0xFF)) / 2 << shift;
    return blend;
}

struct Probe {
    int x, y;
    int besideX, besideY;
};

bool meets(const OffscreenPicture& picture, const Probe& at, const Outcome& outcome)
{
    const std::uint32_t on = picture.pixel(at.x, at.y), beside = picture.pixel(at.besideX, at.besideY);
    switch (outcome.kind) {
    case Outcome::Drawn: return isAbout(on, outcome.rgb);
    case Outcome::Blended: return isAbout(on, halfOver(outcome.rgb, beside));
    case Outcome::Hidden: return on == beside;
    case Outcome::Screened: {
        int shown = 0;
        constexpr int kAlong = 4;
        for (int dx = 0; dx < kAlong; ++dx)
            shown += picture.pixel(at.x + dx, at.y) == outcome.rgb ? 1 : 0;
        return shown > 0 && shown < kAlong;
    }
    }
    return false;
}

/// The columns of a row: the mode that the view keeps, and for the hidden-line mode whether the drawing asks for
/// silhouettes.
enum Column { Flat, Wire, Hide, HideOutlined, Shade, ShadeWithEdges, kColumns };

Column columnOf(Mode kept, bool asksForSilhouettes)
{
    switch (kept) {
    case Mode::Optimized2d: return Flat;
    case Mode::Wireframe: return Wire;
    case Mode::HiddenLine: return asksForSilhouettes ? HideOutlined : Hide;
    case Mode::FlatShaded:
    case Mode::GouraudShaded: return Shade;
    default: return ShadeWithEdges;
    }
}

constexpr Outcome drawn(std::uint32_t rgb)
{
    return {Outcome::Drawn, rgb};
}
constexpr Outcome blended(std::uint32_t rgb)
{
    return {Outcome::Blended, rgb};
}
constexpr Outcome kHidden{Outcome::Hidden};
constexpr Outcome screened(std::uint32_t rgb)
{
    return {Outcome::Screened, rgb};
}

/// OpenGL draws every mode; the other devices keep the flat, wireframe and hidden-line modes only, drawing the
/// shaded ones as wireframes, and remove hidden lines in software, overlays too. OpenGL's shaded modes blend no
/// line, and screen a translucent face.
struct Row {
    const char* name;
    Probe probe;
    std::array<Outcome, kColumns> onOpenGL;
    std::array<Outcome, HideOutlined + 1> inSoftware;
};

const Row kRows[] = {
    {"translucent line",
     {25, 60, 25, 64},
     {blended(kWhite), blended(kWhite), blended(kWhite), blended(kWhite), drawn(kWhite), drawn(kWhite)},
     {blended(kWhite), blended(kWhite), blended(kWhite), blended(kWhite)}},
    {"opaque line behind the raised face",
     {30, 20, 30, 17},
     {kHidden, drawn(kRed), kHidden, kHidden, kHidden, kHidden},
     {kHidden, drawn(kRed), kHidden, kHidden}},
    {"opaque line behind the face after an overlay",
     {30, 30, 30, 33},
     {drawn(kRed), drawn(kRed), kHidden, kHidden, kHidden, kHidden},
     {drawn(kRed), drawn(kRed), kHidden, kHidden}},
    {"overlay's translucent line behind the face",
     {30, 40, 30, 37},
     {blended(kWhite), blended(kWhite), blended(kWhite), blended(kWhite), drawn(kWhite), drawn(kWhite)},
     {blended(kWhite), blended(kWhite), kHidden, kHidden}},
    {"edge of visibility 2",
     {65, 15, 70, 10},
     {kHidden, drawn(kGreen), drawn(kGreen), kHidden, kHidden, drawn(kGreen)},
     {kHidden, drawn(kGreen), drawn(kGreen), kHidden}},
    {"opaque line behind the translucent face",
     {63, 45, 65, 50},
     {drawn(halfOver(kWhite, kRed)), drawn(kRed), kHidden, kHidden, screened(kRed), screened(kRed)},
     {drawn(halfOver(kWhite, kRed)), drawn(kRed), kHidden, kHidden}},
};

class SceneDepth : public testing::TestWithParam<Device>
{};

/// Each line of the scene, in every render mode, whether the drawing asks for silhouettes or not, as the table says;
/// so too far from the origin, and on a device whose Y axis points down.
TEST_P(SceneDepth, EachModeShowsTheScenesLinesAsTheTableSays)
{
    const Device device = GetParam();
    const struct {
        const char* name;
        PvGePoint3d origin;
        bool yDown;
    } placements[] = {{"at the origin", {}, false}, {"far off", {1e7, -1e7, 1e6}, false}, {"Y down", {}, true}};
    for (const auto& [placement, origin, yDown] : placements) {
        SCOPED_TRACE(placement);
        for (const bool asksForSilhouettes : {false, true}) {
            for (const Mode mode :
                 {Mode::Optimized2d, Mode::Wireframe, Mode::HiddenLine, Mode::FlatShaded, Mode::GouraudShaded,
                  Mode::FlatShadedWithWireframe, Mode::GouraudShadedWithWireframe}) {
                Drawing drawing;
                drawing.asksForSilhouettes = asksForSilhouettes;
                OffscreenPicture picture(80, 70, yDown, origin, &drawing, device);
                if (device != Device::OpenGL)
                    picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR", pvCreate<PvRxVariant>(true));
                picture.view().setMode(mode);
                drawScene(picture);
                const Column column = columnOf(picture.view().mode(), asksForSilhouettes);
                for (const Row& row : kRows) {
                    const Outcome& outcome =
                        device == Device::OpenGL ? row.onOpenGL[column] : row.inSoftware.at(column);
                    EXPECT_TRUE(meets(picture, row.probe, outcome))
                        << row.name << " in mode " << int(mode) << (asksForSilhouettes ? " with silhouettes" : "")
                        << ": " << std::hex << picture.pixel(row.probe.x, row.probe.y) << " beside "
                        << picture.pixel(row.probe.besideX, row.probe.besideY);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachDevice, SceneDepth, testing::Values(Device::OpenGL, Device::GDI, Device::Software),
                         deviceName);

} // namespace
