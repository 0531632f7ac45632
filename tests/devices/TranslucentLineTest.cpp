// Translucent wide lines, as each device draws them: one primitive blends each pixel that it covers once, where its
// pieces, joins and ends overlap as where they do not.

#include "devices/win32/PvExExtendedLineWeightStyleClient.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "tests/devices/OffscreenPicture.h"
#include "tests/devices/WideLineStyles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Device = OffscreenPicture::Device;

constexpr int kSide = 160;

/// The drawing's ends and joins of wide lines.
struct StyledContext final : TestContext {
    LineweightStyle style;
    LineweightStyle lineweightStyle() const override { return style; }
};

/// What a translucent white primitive over black left: the pixels that it lit, and those that blended more than once.
struct Coverage {
    int lit = 0;
    int overBlended = 0;
};

/// White at `alpha` over black is `alpha` once, and more for each blend again.
Coverage coverageOf(const OffscreenPicture& picture, int alpha)
{
    constexpr int kTolerance = 3;
    Coverage coverage;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int red = static_cast<int>(picture.pixel(x, y) >> 16);
            coverage.lit += red > 0;
            coverage.overBlended += red > alpha + kTolerance;
        }
    }
    return coverage;
}

using Shape = void (*)(PvGiWorldDraw& draw, const OffscreenPicture& picture);

struct ShapeCase {
    const char* name;
    Shape draw;
    /// Fewer pixels than this lit means the shape went missing.
    int leastLit;
    /// Whether it crosses itself away from its corners, where two dashes of a pattern would each blend.
    bool crossesItself = false;
};

const PvGeVector3d kNormal = PvGeVector3d::kZAxis;

const ShapeCase kShapes[] = {
    {"Circle",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture) {
         draw.geometry().circle(picture.at(80, 80), 50, kNormal);
     },
     3000},
    {"Arc",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture) {
         const PvGeVector3d start(1, 0, 0);
         draw.geometry().circularArc(picture.at(80, 80), 50, kNormal, start, 4.0);
     },
     1500},
    {"Zigzag",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture) {
         const std::array points{picture.at(20, 20), picture.at(50, 140), picture.at(80, 20), picture.at(110, 140),
                                 picture.at(140, 20)};
         draw.geometry().polyline(points);
     },
     3000},
    {"CrossesItself",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture) {
         const std::array points{picture.at(20, 20), picture.at(140, 140), picture.at(140, 20), picture.at(20, 140)};
         draw.geometry().polyline(points);
     },
     3000, true},
    {"MirroredAndTurned",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture) {
         // As a reference mirrored across its Y axis and turned by 30 degrees places it.
         const PvGePoint3d middle = picture.at(80, 80);
         const PvGeMatrix3d placement = PvGeMatrix3d::rotation(0.5236, kNormal, middle) *
                                        PvGeMatrix3d::mirroring(PvGePlane(middle, PvGeVector3d::kXAxis));
         const PvGiTransformScope placed(draw.geometry(), placement);
         const std::array points{picture.at(30, 40), picture.at(80, 130), picture.at(130, 40), picture.at(30, 90)};
         draw.geometry().polyline(points);
     },
     3000, true},
    {"ManyShortPieces",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture) {
         // A wave of pieces shorter than the line is wide.
         std::vector<PvGePoint3d> points;
         for (int i = 0; i <= 120; ++i)
             points.push_back(picture.at(20 + i, 80 + 30 * std::sin(i * 0.1)));
         draw.geometry().polyline(points);
     },
     2000},
    {"FarBeyondThePicture",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture) {
         draw.geometry().circle(picture.at(80, -1e6), 1e6 + 80, kNormal);
     },
     1500},
    {"LeavesThePictureAndComesBack",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture) {
         // It closes where it starts, and crosses itself, within the picture.
         const std::array points{picture.at(60, 60),  picture.at(60, -40), picture.at(100, -40),
                                 picture.at(100, 30), picture.at(40, 30),  picture.at(40, -20),
                                 picture.at(20, -20), picture.at(20, 60),  picture.at(60, 60)};
         draw.geometry().polyline(points);
     },
     200, true},
    {"LeavesFarBeyondThePictureAndComesBack",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture) {
         // As far as a view zoomed in on a large outline puts its other side; it closes and crosses itself here.
         const std::array points{picture.at(60, 60), picture.at(60, -1e6), picture.at(100, -1e6), picture.at(100, 30),
                                 picture.at(40, 30), picture.at(40, 90),   picture.at(60, 90),    picture.at(60, 60)};
         draw.geometry().polyline(points);
     },
     100, true},
    {"WithinAPixel",
     [](PvGiWorldDraw& draw, const OffscreenPicture& picture) {
         const std::array points{picture.at(80.1, 80.1), picture.at(80.3, 80.2), picture.at(80.2, 80.4),
                                 picture.at(80.4, 80.3)};
         draw.geometry().polyline(points);
     },
     50},
};

using Join = PvExExtendedLineWeightStyleClient::JoinStyle;
using Cap = PvExExtendedLineWeightStyleClient::CapStyle;

const WideLineStyle kStyles[] = {
    {Cap::Round, Join::Round},      {Cap::Butt, Join::Miter},  {Cap::Square, Join::Bevel},
    {Cap::Triangle, Join::Pointed}, {Cap::Round, Join::Miter}, {Cap::Butt, Join::Round},
};

class TranslucentWideLine : public testing::TestWithParam<Device>
{};

/// A translucent wide primitive blends each of its pixels once, of every shape, end and join, and at every
/// transparency; a thin one and an opaque one are unchanged by it.
TEST_P(TranslucentWideLine, BlendsEachPixelOnce)
{
    for (const ShapeCase& shape : kShapes) {
        for (const WideLineStyle& style : kStyles) {
            for (const int percent : {10, 50, 90}) {
                SCOPED_TRACE(testing::Message() << shape.name << " cap " << static_cast<int>(style.cap) << " join "
                                                << static_cast<int>(style.join) << " at " << percent << " %");
                StyledContext context;
                context.style.endStyle = static_cast<int>(style.cap);
                context.style.joinStyle = static_cast<int>(style.join);
                OffscreenPicture picture(kSide, kSide, false, {}, &context, GetParam());
                picture.view().setLineweightToDcScale(0.1);
                const int alpha = static_cast<int>(std::lround(255 * (100 - percent) / 100.0));
                picture.add([&](PvGiWorldDraw& draw) {
                    setPen(draw, kWhite, PvLineWeight::W211);
                    draw.subEntityTraits().setTransparency(
                        PvCmTransparency::fromAlpha(static_cast<std::uint8_t>(alpha)));
                    shape.draw(draw, picture);
                });
                picture.render();
                const Coverage coverage = coverageOf(picture, alpha);
                EXPECT_GE(coverage.lit, shape.leastLit);
                EXPECT_EQ(coverage.overBlended, 0) << "of " << coverage.lit;
            }
        }
    }
}

/// A translucent wide line that a plot style draws blends each of its pixels once, with the style's ends and joins
/// and where the dashes of its pattern overlap, as on the inner side of a curve. (The software device plots opaque.)
TEST_P(TranslucentWideLine, UnderAPlotStyleBlendsEachPixelOnce)
{
    if (GetParam() == Device::Software)
        GTEST_SKIP() << "a plot with plot styles draws opaque";
    constexpr std::int16_t kDashes = 5;
    const struct {
        std::int16_t cap;
        std::int16_t join;
    } kPlotStyles[] = {{0, 0},
                       {1, 1},
                       {2, 2},
                       {3, 3},
                       {0, 3},
                       {3, 0},
                       {PvPsPlotStyleData::kEntityEndStyle, PvPsPlotStyleData::kEntityJoinStyle}};
    for (const ShapeCase& shape : kShapes) {
        for (const std::int16_t linetype : {PvPsPlotStyleData::kEntityLinetype, kDashes}) {
            for (const auto& [cap, join] : kPlotStyles) {
                SCOPED_TRACE(testing::Message()
                             << shape.name << " linetype " << linetype << " cap " << cap << " join " << join);
                PlotStyleContext context;
                context.style.linetype = linetype;
                context.style.endStyle = cap;
                context.style.joinStyle = join;
                context.style.lineweight = 2.11;
                OffscreenPicture picture(kSide, kSide, false, {}, &context, GetParam());
                picture.view().setLineweightToDcScale(0.1);
                constexpr std::uint8_t kHalf = 128;
                picture.add([&](PvGiWorldDraw& draw) {
                    draw.subEntityTraits().setColor(1);
                    draw.subEntityTraits().setLineWeight(PvLineWeight::W211);
                    draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(kHalf));
                    shape.draw(draw, picture);
                });
                picture.render();
                const Coverage coverage = coverageOf(picture, kHalf);
                EXPECT_GE(coverage.lit, shape.leastLit / 2);
                EXPECT_EQ(coverage.overBlended, 0) << "of " << coverage.lit;
            }
        }
    }
}

/// A thin translucent polyline blends the pixel at each of its corners once, where one piece ends and the next starts.
TEST_P(TranslucentWideLine, ThinPolylineBlendsItsCornersOnce)
{
    OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
    constexpr std::uint8_t kHalf = 128;
    picture.add([&](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, PvLineWeight::W000);
        draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(kHalf));
        draw.geometry().circle(picture.at(80, 80), 30, kNormal);
    });
    picture.render();
    const Coverage coverage = coverageOf(picture, kHalf);
    EXPECT_GE(coverage.lit, 150);
    EXPECT_EQ(coverage.overBlended, 0) << "of " << coverage.lit;
}

/// A thin translucent line blends each of its pixels once, where it closes, crosses itself or turns back beside
/// itself, of every shape.
TEST_P(TranslucentWideLine, ThinLineBlendsEachPixelOnce)
{
    for (const ShapeCase& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
        constexpr std::uint8_t kHalf = 128;
        picture.add([&](PvGiWorldDraw& draw) {
            setPen(draw, kWhite, PvLineWeight::W000);
            draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(kHalf));
            shape.draw(draw, picture);
        });
        picture.render();
        const Coverage coverage = coverageOf(picture, kHalf);
        EXPECT_GE(coverage.lit, 1);
        EXPECT_EQ(coverage.overBlended, 0) << "of " << coverage.lit;
    }
}

/// Each dash of a thin translucent line blends each of its pixels once, where it turns a corner, closes a circle or
/// lies within a pixel, as every solid line does, seen from above, aslant and in perspective.
TEST_P(TranslucentWideLine, ThinLineBlendsEachPixelOnceInEveryView)
{
    static const DashedLinetype dashes;
    const PvGeVector3d kAslant(0.3, -0.4, 1.0);
    for (const ShapeCase& shape : kShapes) {
        for (const PvGsProjection projection : {PvGsProjection::Parallel, PvGsProjection::Perspective}) {
            for (const bool dashed : {false, true}) {
                if (dashed && shape.crossesItself)
                    continue;
                SCOPED_TRACE(testing::Message() << shape.name << (dashed ? " dashed" : " solid") << " projection "
                                                << static_cast<int>(projection));
                OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
                const PvGePoint3d middle = picture.at(80, 80);
                const double distance = projection == PvGsProjection::Parallel ? 1.0 : 200.0;
                picture.view().setView(middle + kAslant * distance, middle, PvGeVector3d::kYAxis, kSide * 1.2,
                                       kSide * 1.2, projection);
                constexpr std::uint8_t kHalf = 128;
                picture.add([&](PvGiWorldDraw& draw) {
                    setPen(draw, kWhite, PvLineWeight::W000);
                    draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(kHalf));
                    if (dashed)
                        draw.subEntityTraits().setLineType(dashes.id());
                    shape.draw(draw, picture);
                });
                picture.render();
                const Coverage coverage = coverageOf(picture, kHalf);
                EXPECT_GE(coverage.lit, 1);
                EXPECT_EQ(coverage.overBlended, 0) << "of " << coverage.lit;
            }
        }
    }
}

/// Two primitives are two blends where they overlap: the once is each primitive's own.
TEST_P(TranslucentWideLine, BlendsAgainWhereAnotherPrimitiveOverlaps)
{
    OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
    picture.view().setLineweightToDcScale(0.1);
    constexpr std::uint8_t kHalf = 128;
    picture.add([&](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, PvLineWeight::W211);
        draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(kHalf));
        const std::array across{picture.at(20, 80), picture.at(140, 80)};
        const std::array up{picture.at(80, 20), picture.at(80, 140)};
        draw.geometry().polyline(across);
        draw.geometry().polyline(up);
    });
    picture.render();
    EXPECT_NEAR(static_cast<int>(picture.pixel(40, 80) >> 16), kHalf, 3);
    EXPECT_NEAR(static_cast<int>(picture.pixel(80, 80) >> 16), kHalf + (255 - kHalf) * kHalf / 255, 3);
}

/// Each of many translucent wide lines drawn over one another blends there again, in every frame drawn: as much as
/// the one before left for it to blend, each rounded on its own.
TEST_P(TranslucentWideLine, EachOfManyOverlappingLinesBlendsAgainInEveryFrame)
{
    OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
    picture.view().setLineweightToDcScale(0.1);
    constexpr std::uint8_t kAlpha = 40;
    constexpr int kLines = 12;
    picture.add([&](PvGiWorldDraw& draw) {
        setPen(draw, kWhite, PvLineWeight::W211);
        draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(kAlpha));
        for (int i = 0; i < kLines; ++i) {
            const std::array bent{picture.at(20, 80 + i), picture.at(80, 60), picture.at(140, 80 - i)};
            draw.geometry().polyline(bent);
        }
    });
    double expected = 0;
    for (int i = 0; i < kLines; ++i)
        expected += (255 - expected) * kAlpha / 255;
    constexpr double kRounding = kLines / 2.0;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        picture.render();
        EXPECT_NEAR(static_cast<int>(picture.pixel(80, 61) >> 16), expected, kRounding);
    }
}

/// A wide polyline of a few points is joined at its corners as a long one is, opaque or not: a miter reaches out
/// beyond where the ends of two pieces would.
TEST_P(TranslucentWideLine, JoinsAShortPolylineAtItsCorners)
{
    for (const int alpha : {255, 128}) {
        SCOPED_TRACE(alpha);
        StyledContext context;
        context.style.endStyle = static_cast<int>(Cap::Butt);
        context.style.joinStyle = static_cast<int>(Join::Miter);
        OffscreenPicture picture(kSide, kSide, false, {}, &context, GetParam());
        picture.view().setLineweightToDcScale(0.1);
        picture.add([&](PvGiWorldDraw& draw) {
            setPen(draw, kWhite, PvLineWeight::W211);
            draw.subEntityTraits().setTransparency(PvCmTransparency::fromAlpha(static_cast<std::uint8_t>(alpha)));
            const std::array points{picture.at(40, 40), picture.at(80, 120), picture.at(120, 40)};
            draw.geometry().polyline(points);
        });
        picture.render();
        // The miter's tip lies 23 pixels over the corner; the pieces' ends reach 5 over it.
        EXPECT_NEAR(static_cast<int>(picture.pixel(80, 138) >> 16), alpha, 3);
        EXPECT_EQ(picture.pixel(80, 150), kBlack);
    }
}

/// A polyline of the given vertices, each point (x, y) in pixels of the picture, with its bulge and widths.
struct PolylineVertex {
    double x;
    double y;
    double bulge = 0.0;
    double startWidth = 0.0;
    double endWidth = 0.0;
};

/// Of the pixels of a polyline with widths, at most this many blend twice: ties along the cuts between its pieces.
constexpr int kTiesAlongCuts = 5;

struct WidePolylineCase {
    const char* name;
    std::vector<PolylineVertex> vertices;
    bool closed = false;
    /// Fewer pixels than this lit means the polyline went missing.
    int leastLit = 0;
};

const WidePolylineCase kWidePolylines[] = {
    {"EvenZigzag",
     {{20, 20, 0, 12, 12}, {50, 140, 0, 12, 12}, {80, 20, 0, 12, 12}, {110, 140, 0, 12, 12}, {140, 20}},
     false,
     3000},
    {"TaperedZigzag",
     {{20, 20, 0, 2, 16}, {50, 140, 0, 16, 4}, {80, 20, 0, 4, 20}, {110, 140, 0, 20, 1}, {140, 20}},
     false,
     2500},
    {"Arrow", {{20, 80, 0, 6, 6}, {110, 80, 0, 30, 0}, {140, 80}}, false, 800},
    {"ArrowAtACorner", {{20, 20, 0, 6, 6}, {100, 100, 0, 30, 0}, {100, 140}}, false, 800},
    {"SharpTurns",
     {{20, 20, 0, 10, 10}, {140, 30, 0, 10, 10}, {20, 40, 0, 10, 10}, {140, 50, 0, 10, 10}, {20, 60}},
     false,
     2000},
    {"ClosedSquare",
     {{30, 30, 0, 10, 10}, {130, 30, 0, 10, 10}, {130, 130, 0, 10, 10}, {30, 130, 0, 10, 10}},
     true,
     3000},
    {"TaperedClosedSquare",
     {{30, 30, 0, 4, 14}, {130, 30, 0, 14, 4}, {130, 130, 0, 4, 14}, {30, 130, 0, 14, 4}},
     true,
     3000},
    {"ArcsAndLines",
     {{20, 80, 0.6, 10, 10}, {60, 80, 0, 10, 10}, {100, 80, -0.6, 10, 16}, {140, 80, 0, 16, 4}, {140, 140}},
     false,
     1500},
    {"TaperedArcs", {{30, 80, 1, 2, 20}, {130, 80, 1, 20, 2}}, true, 3000},
    {"FarBeyondThePicture", {{80 - 1e6, 20, 0, 12, 12}, {80, 140, 0, 12, 12}, {80 + 1e6, 20}}, false, 1000},
    {"WithinAPixel",
     {{80.1, 80.1, 0, 0.4, 0.4}, {80.3, 80.2, 0, 0.4, 0.2}, {80.2, 80.4, 0, 0.2, 0.4}, {80.4, 80.3}},
     false,
     0},
};

/// A translucent polyline with widths blends each pixel of it once, where its segments meet, taper and turn, and
/// turned and mirrored as a reference places it; at every transparency. Where a segment's end lies over the next,
/// that one is cut along the other's edges: the corners of the pieces, rounded to pixels, may leave a few pixels
/// along the cuts to both, and a polyline within a pixel lights it for more than one segment. The software device,
/// which drew each segment's pieces as a face of its own, blended up to 11 pixels twice where they met at a turn.
TEST_P(TranslucentWideLine, PolylineWithWidthsBlendsEachPixelOnce)
{
    const PvGePoint3d middle(80, 80, 0);
    const struct {
        const char* name;
        PvGeMatrix3d placement;
    } kPlacements[] = {
        {"as drawn", PvGeMatrix3d::kIdentity},
        {"mirrored and turned", PvGeMatrix3d::rotation(0.5236, kNormal, middle) *
                                    PvGeMatrix3d::mirroring(PvGePlane(middle, PvGeVector3d::kXAxis))},
    };
    for (const WidePolylineCase& shape : kWidePolylines) {
        for (const auto& [placementName, placement] : kPlacements) {
            for (const int percent : {10, 50, 90}) {
                SCOPED_TRACE(testing::Message() << shape.name << " " << placementName << " at " << percent << " %");
                OffscreenPicture picture(kSide, kSide, false, {}, nullptr, GetParam());
                const int alpha = static_cast<int>(std::lround(255 * (100 - percent) / 100.0));
                picture.add([&](PvGiWorldDraw& draw) {
                    setPen(draw, kWhite, PvLineWeight::W000, true);
                    draw.subEntityTraits().setTransparency(
                        PvCmTransparency::fromAlpha(static_cast<std::uint8_t>(alpha)));
                    TestPolyline polyline;
                    for (const PolylineVertex& vertex : shape.vertices) {
                        polyline.vertices.push_back({.point = picture.at(vertex.x, vertex.y).convert2d(),
                                                     .bulge = vertex.bulge,
                                                     .widths = {vertex.startWidth, vertex.endWidth}});
                    }
                    polyline.closed = shape.closed;
                    const PvGiTransformScope placed(draw.geometry(), placement);
                    draw.geometry().pline(polyline);
                });
                picture.render();
                const Coverage coverage = coverageOf(picture, alpha);
                EXPECT_GE(coverage.lit, shape.leastLit);
                EXPECT_LE(coverage.overBlended, kTiesAlongCuts) << "of " << coverage.lit;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachDevice, TranslucentWideLine,
                         testing::Values(Device::OpenGL, Device::Software, Device::GDI), deviceName);

} // namespace
