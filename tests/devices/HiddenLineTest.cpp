// The hidden-line mode, as each device draws it.

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gs/model/PvGsModel.h"
#include "kernel/runtime/PvVariant.h"
#include "tests/devices/OffscreenPicture.h"

#include <array>
#include <cmath>

namespace {

using Device = OffscreenPicture::Device;

/// The corners of a cube of side 2 about the origin, numbered by their bits: 1 for x, 2 for y, 4 for z.
PvGePoint3d cubeCorner(int bits)
{
    return {bits & 1 ? 1.0 : -1.0, bits & 2 ? 1.0 : -1.0, bits & 4 ? 1.0 : -1.0};
}

/// Whether any pixel within one of the one that shows a world point has the colour.
bool isDrawnNear(const OffscreenPicture& picture, const PvGePoint3d& world, std::uint32_t rgb)
{
    const PvGePoint3d device = picture.view().worldToDeviceMatrix() * world;
    const int x = static_cast<int>(std::floor(device.x));
    const int y = static_cast<int>(std::floor(device.y));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (picture.pixel(x + dx, y + dy) == rgb)
                return true;
    return false;
}

struct HiddenLineCase {
    const char* name;
    Device device;
    /// The device's "EnableSoftwareHLR"; OpenGL hides by its depth buffer whatever it says.
    bool removesHiddenLines;
    bool hides;
};

const HiddenLineCase kCases[] = {
    {"Software", Device::Software, true, true}, {"SoftwareAsWireframe", Device::Software, false, false},
    {"GDI", Device::GDI, true, true},           {"GDIAsWireframe", Device::GDI, false, false},
    {"OpenGL", Device::OpenGL, false, true},
};

class HiddenLineMode : public testing::TestWithParam<HiddenLineCase>
{};

void expectBoxEdges(const HiddenLineCase& c, PvGsProjection projection);

/// Seen from (1, 1, 1), a cube shows the three edges at its nearest corner and the six of its outline, but not the
/// three at its farthest corner (0), which its faces hide. As wireframe it shows all twelve. So it is in a parallel
/// view and in a perspective one.
TEST_P(HiddenLineMode, ABoxSeenFromACornerLosesExactlyItsThreeHiddenEdges)
{
    for (const PvGsProjection projection : {PvGsProjection::Parallel, PvGsProjection::Perspective}) {
        SCOPED_TRACE(projection == PvGsProjection::Perspective ? "in perspective" : "parallel");
        expectBoxEdges(GetParam(), projection);
    }
}

void expectBoxEdges(const HiddenLineCase& c, PvGsProjection projection)
{
    OffscreenPicture picture(100, 100, false, {}, nullptr, c.device);
    if (c.device != Device::OpenGL)
        picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR", pvCreate<PvRxVariant>(c.removesHiddenLines));
    picture.view().setMode(PvGiRenderMode::HiddenLine);
    picture.add([](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, PvLineWeight::W000, true);
        std::array<PvGePoint3d, 8> corners;
        for (int bits = 0; bits < 8; ++bits)
            corners[std::size_t(bits)] = cubeCorner(bits);
        // Each face turns counter-clockwise seen from outside.
        constexpr std::int32_t kFaces[] = {4, 0, 2, 3, 1, 4, 4, 5, 7, 6, 4, 0, 1, 5, 4,
                                           4, 2, 6, 7, 3, 4, 0, 4, 6, 2, 4, 1, 3, 7, 5};
        draw.geometry().shell({.vertices = corners, .faceList = kFaces});
    });
    picture.view().setView({10, 10, 10}, PvGePoint3d::kOrigin, PvGeVector3d::kZAxis, 4, 4, projection);
    picture.render();

    int visible = 0;
    for (int a = 0; a < 8; ++a) {
        for (const int axis : {1, 2, 4}) {
            if (a & axis)
                continue;
            const PvGePoint3d middle = cubeCorner(a) + (cubeCorner(a | axis) - cubeCorner(a)) / 2;
            const bool isDrawn = isDrawnNear(picture, middle, kWhite);
            visible += isDrawn ? 1 : 0;
            if (a == 0) {
                EXPECT_EQ(isDrawn, !c.hides) << "the hidden edge along " << axis;
            }
        }
    }
    EXPECT_EQ(visible, c.hides ? 9 : 12);
}

/// A line partly behind a square shows only beside it; a line on the square, at its depth, shows whole. The square's
/// face itself is not drawn.
TEST_P(HiddenLineMode, AFaceHidesWhatLiesBehindItOnly)
{
    const HiddenLineCase& c = GetParam();
    OffscreenPicture picture(40, 40, false, {}, nullptr, c.device);
    if (c.device != Device::OpenGL)
        picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR", pvCreate<PvRxVariant>(c.removesHiddenLines));
    picture.view().setMode(PvGiRenderMode::HiddenLine);
    const auto addLine = [&picture](std::uint32_t rgb, double y, double z) {
        picture.add([&picture, rgb, y, z](PvGiWorldDraw& draw) {
            setPen(draw, rgb, PvLineWeight::W000);
            const std::array line{picture.at(0, y) + PvGeVector3d(0, 0, z), picture.at(40, y) + PvGeVector3d(0, 0, z)};
            draw.geometry().polyline(line);
        });
    };
    addLine(kRed, 20.5, -1.0);
    picture.add([&picture](PvGiWorldDraw& draw) {
        setPen(draw, kBlue, PvLineWeight::W000, true);
        const std::array square{picture.at(5, 5), picture.at(35, 5), picture.at(35, 35), picture.at(5, 35)};
        draw.geometry().polygon(square);
    });
    addLine(kGreen, 30.5, 0.0);
    picture.render();

    EXPECT_EQ(picture.pixel(2, 20), kRed);
    EXPECT_EQ(picture.pixel(20, 20) == kRed, !c.hides);
    EXPECT_EQ(picture.pixel(20, 30), kGreen);
    if (c.device != Device::OpenGL) {
        EXPECT_EQ(picture.pixel(20, 10), kBlack);
    }
}

/// Through the node cache, a view that removes hidden lines draws its drawables again for each picture: the second
/// picture hides what the first hid, and shows what it showed.
TEST_P(HiddenLineMode, AFaceHidesAsMuchInEveryPictureDrawnThroughTheCache)
{
    const HiddenLineCase& c = GetParam();
    OffscreenPicture picture(40, 40, false, {}, nullptr, c.device);
    const PvSmartPtr<PvGsModel> cache = picture.gsDevice().createModel();
    if (c.device != Device::OpenGL)
        picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR", pvCreate<PvRxVariant>(c.removesHiddenLines));
    picture.view().setMode(PvGiRenderMode::HiddenLine);
    picture.add(
        [&picture](PvGiWorldDraw& draw) {
            setPen(draw, kRed, PvLineWeight::W000);
            const std::array line{picture.at(0, 20.5) + PvGeVector3d(0, 0, -1),
                                  picture.at(40, 20.5) + PvGeVector3d(0, 0, -1)};
            draw.geometry().polyline(line);
        },
        cache.get());
    picture.add(
        [&picture](PvGiWorldDraw& draw) {
            setPen(draw, kBlue, PvLineWeight::W000, true);
            const std::array square{picture.at(5, 5), picture.at(35, 5), picture.at(35, 35), picture.at(5, 35)};
            draw.geometry().polygon(square);
        },
        cache.get());
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        picture.view().invalidate();
        picture.render();
        EXPECT_EQ(picture.pixel(2, 20), kRed);
        EXPECT_EQ(picture.pixel(20, 20) == kRed, !c.hides);
    }
}

/// Whether a pixel within one of the one that shows a world point has each channel of the colour, give or take a few.
bool isDrawnNearAbout(const OffscreenPicture& picture, const PvGePoint3d& world, std::uint32_t rgb)
{
    constexpr int kTolerance = 3;
    const PvGePoint3d device = picture.view().worldToDeviceMatrix() * world;
    const int x = static_cast<int>(std::floor(device.x));
    const int y = static_cast<int>(std::floor(device.y));
    const auto isAbout = [rgb](std::uint32_t drawn) {
        for (const int shift : {0, 8, 16})
            if (std::abs(int(drawn >> shift & 0xFF) - int(rgb >> shift & 0xFF)) > kTolerance)
                return false;
        return true;
    };
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (isAbout(picture.pixel(x + dx, y + dy)))
                return true;
    return false;
}

/// A face that is not flat, which is all it takes to draw a view with its hidden lines removed, leaves translucent
/// lines, thin and wide, as translucent as in a flat view: half white over black is grey, and pink over the opaque
/// red line that they cross, which stays red. So in a parallel view and in a perspective one. Behind the face, they
/// are hidden as opaque ones are.
TEST_P(HiddenLineMode, TranslucentLinesBlendBesideAFaceThatIsNotFlat)
{
    constexpr std::uint32_t kGrey = 0x808080;
    constexpr std::uint32_t kPink = 0xFF8080;
    const struct {
        const char* name;
        PvLineWeight weight;
    } lines[] = {{"thin", PvLineWeight::W000}, {"wide", PvLineWeight::W050}};
    const HiddenLineCase& c = GetParam();
    for (const PvGsProjection projection : {PvGsProjection::Parallel, PvGsProjection::Perspective}) {
        for (const auto& line : lines) {
            SCOPED_TRACE(std::string(line.name) +
                         (projection == PvGsProjection::Perspective ? ", in perspective" : ""));
            OffscreenPicture picture(100, 100, false, {}, nullptr, c.device);
            if (c.device != Device::OpenGL)
                picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR",
                                                       pvCreate<PvRxVariant>(c.removesHiddenLines));
            picture.view().setMode(PvGiRenderMode::HiddenLine);
            addLine(picture, kRed, PvLineWeight::W000, {0, -1.8, 0}, {0, 1.8, 0});
            picture.add([](PvGiWorldDraw& draw) {
                setPen(draw, kBlue, PvLineWeight::W000, true);
                const std::array face{PvGePoint3d(0.5, 0.5, 0.5), PvGePoint3d(1.8, 0.5, 0.5),
                                      PvGePoint3d(1.8, 1.8, 1.0), PvGePoint3d(0.5, 1.8, 0.5)};
                draw.geometry().polygon(face);
            });
            for (const double y : {-1.0, 1.0}) {
                picture.add([&line, y](PvGiWorldDraw& draw) {
                    setPen(draw, kWhite, line.weight);
                    draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(128));
                    const std::array points{PvGePoint3d(-1.8, y, 0), PvGePoint3d(1.8, y, 0)};
                    draw.geometry().polyline(points);
                });
            }
            picture.view().setView({0, 0, 10}, PvGePoint3d::kOrigin, PvGeVector3d::kYAxis, 4, 4, projection);
            picture.render();

            EXPECT_TRUE(isDrawnNearAbout(picture, {-1, -1, 0}, kGrey));
            EXPECT_TRUE(isDrawnNearAbout(picture, {0, -1, 0}, kPink));
            EXPECT_TRUE(isDrawnNearAbout(picture, {0, 0, 0}, kRed));
            EXPECT_TRUE(isDrawnNearAbout(picture, {-1, 1, 0}, kGrey));
            EXPECT_EQ(isDrawnNearAbout(picture, {1.2, 1, 0}, kGrey), !c.hides);
        }
    }
}

/// A faceted sphere: `rings` rows of `segments` quadrilaterals between its poles, each cut into two triangles whose
/// sides between facets are all outline candidates.
struct FacetedSphere {
    FacetedSphere(const PvGePoint3d& centre, double radius, int segments, int rings)
    {
        for (int ring = 0; ring <= rings; ++ring) {
            const double polar = kPvPi * ring / rings;
            for (int segment = 0; segment < segments; ++segment) {
                const double around = 2 * kPvPi * segment / segments;
                vertices.push_back(centre + radius * PvGeVector3d(std::sin(polar) * std::cos(around),
                                                                  std::sin(polar) * std::sin(around), std::cos(polar)));
            }
        }
        const auto at = [segments](int ring, int segment) { return ring * segments + segment % segments; };
        for (int ring = 0; ring < rings; ++ring) {
            for (int segment = 0; segment < segments; ++segment) {
                // Counter-clockwise seen from outside, which the ring below the one nearer +z lies on.
                faces.insert(faces.end(), {3, at(ring, segment), at(ring + 1, segment), at(ring + 1, segment + 1)});
                faces.insert(faces.end(), {3, at(ring, segment), at(ring + 1, segment + 1), at(ring, segment + 1)});
                visibility.insert(visibility.end(), 6, PvGiVisibility::Silhouette);
            }
        }
    }
    std::vector<PvGePoint3d> vertices;
    std::vector<std::int32_t> faces;
    std::vector<PvGiVisibility> visibility;
};

/// In a perspective view the eye sees a sphere's outline where the lines of sight from the eye touch it: on the circle
/// of the points whose radius is square to the line of sight to them. A sphere far off to the side of the view, seen
/// aslant, shows that outline whole where the drawing asks for silhouettes, on each device, and nothing within it.
TEST_P(HiddenLineMode, ASphereAsideInPerspectiveShowsTheOutlineThatTheEyeSees)
{
    const HiddenLineCase& c = GetParam();
    if (!c.hides)
        GTEST_SKIP() << "a wireframe shows every side between facets";
    struct Context : TestContext {
        bool displaySilhouettes() const override { return true; }
    } context;
    OffscreenPicture picture(100, 100, false, {}, &context, c.device);
    if (c.device != Device::OpenGL)
        picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR", pvCreate<PvRxVariant>(c.removesHiddenLines));
    picture.view().setMode(PvGiRenderMode::HiddenLine);
    const PvGePoint3d centre(1.3, 0.4, 0.0);
    constexpr double kRadius = 0.5;
    const FacetedSphere sphere(centre, kRadius, 72, 36);
    picture.add([&sphere](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, PvLineWeight::W000, true);
        const PvGiEdgeAttributes edges{.visibility = sphere.visibility};
        draw.geometry().shell({.vertices = sphere.vertices, .faceList = sphere.faces, .edgeData = &edges});
    });
    const PvGePoint3d eye(0, 0, 3);
    picture.view().setView(eye, PvGePoint3d::kOrigin, PvGeVector3d::kYAxis, 4, 4, PvGsProjection::Perspective);
    picture.render();

    // The circle of contact lies nearer the eye than the centre by r^2 / d, with a radius of r sqrt(1 - r^2 / d^2).
    const PvGeVector3d toEye = eye - centre;
    const double distance = toEye.length();
    const PvGeVector3d axis = toEye / distance;
    const PvGePoint3d middle = centre + axis * (kRadius * kRadius / distance);
    const double radius = kRadius * std::sqrt(1 - kRadius * kRadius / (distance * distance));
    const PvGeVector3d across = axis.perpVector().normal();
    const PvGeVector3d up = axis.crossProduct(across);
    constexpr int kSamples = 90;
    int shown = 0;
    for (int i = 0; i < kSamples; ++i) {
        const double angle = 2 * kPvPi * i / kSamples;
        shown += isDrawnNear(picture, middle + radius * (std::cos(angle) * across + std::sin(angle) * up), kWhite);
    }
    EXPECT_GE(shown, kSamples - 2) << "of the outline's " << kSamples << " samples";
    EXPECT_FALSE(isDrawnNear(picture, centre + axis * kRadius, kWhite)) << "the middle of the sphere";
}

INSTANTIATE_TEST_SUITE_P(Devices, HiddenLineMode, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// The devices that draw in software keep the hidden-line mode only with the remover; without it, and for the shaded
/// modes, their views are in wireframe.
TEST(SoftwareRenderModes, AViewKeepsOnlyTheModesItsDeviceDraws)
{
    using Mode = PvGiRenderMode;
    const struct {
        Mode set;
        bool removesHiddenLines;
        Mode kept;
    } cases[] = {
        {Mode::Optimized2d, false, Mode::Optimized2d}, {Mode::Wireframe, false, Mode::Wireframe},
        {Mode::HiddenLine, false, Mode::Wireframe},    {Mode::HiddenLine, true, Mode::HiddenLine},
        {Mode::FlatShaded, true, Mode::Wireframe},     {Mode::GouraudShadedWithWireframe, true, Mode::Wireframe},
    };
    for (const Device device : {Device::GDI, Device::Software}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(int(c.set)) + (c.removesHiddenLines ? " with the remover" : ""));
            OffscreenPicture picture(10, 10, false, {}, nullptr, device);
            picture.gsDevice().properties()->putAt(u"EnableSoftwareHLR", pvCreate<PvRxVariant>(c.removesHiddenLines));
            picture.view().setMode(c.set);
            EXPECT_EQ(picture.view().mode(), c.kept);
        }
    }
}

} // namespace
