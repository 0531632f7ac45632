#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include "kernel/gi/PvGiClipBoundary.h"
#include "kernel/gi/traits/PvGiLinetypeTraits.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/gi/TestDrawables.h"
#include "tests/kernel/gs/RecordingDevice.h"

#include <gmock/gmock.h>

namespace {

using testing::DoubleNear;
using testing::Pointwise;
using Kind = RecordedPrimitive::Kind;
using Points = std::vector<PvGePoint3d>;

/// Keeps what the kernel warns of.
struct WarningServices : PvRxSystemServices {
    std::vector<PvString> warnings;
    void warning(PvStringView text) override { warnings.emplace_back(text); }
};

/// A linetype record, as a database's would be.
struct TestLinetype : TestDrawable {
    PvGiLinetype linetype;

    explicit TestLinetype(const std::vector<double>& lengths)
    {
        for (const double length : lengths)
            linetype.dashes().push_back({.length = length});
    }

    PvGiAttributes doSetAttributes(PvGiDrawableTraits* target) const override
    {
        if (auto* traits = pvGiTraitsCast<PvGiLinetypeTraits>(target))
            traits->linetype = linetype;
        return {};
    }
};

class PvGsBaseVectorizerTest : public testing::Test
{
protected:
    PvGsBaseVectorizerTest()
    {
        pvRuntimeInitialize(services);
        device->setUserGiContext(&context);
    }
    ~PvGsBaseVectorizerTest() override
    {
        device.reset();
        pvRuntimeUninitialize();
    }

    /// Held by reference, as the view holds it.
    static PvSmartPtr<TestDrawable> drawable(TestDrawable::Draw draw)
    {
        return pvCreate<TestDrawable>(std::move(draw));
    }

    static PvSmartPtr<TestDrawable> line(double from, double to, PvGiSubEntityTraitsData traits = {})
    {
        PvSmartPtr<TestDrawable> line = drawable([=](PvGiWorldDraw& draw) {
            draw.geometry().polyline(Points{{from, 0, 0}, {to, 0, 0}});
        });
        line->traits = traits;
        return line;
    }

    /// Both ends of each polyline that was drawn, along X.
    std::vector<double> drawnEnds() const
    {
        std::vector<double> ends;
        for (const RecordedPrimitive& piece : view.drawn.primitives) {
            if (piece.kind == Kind::Polyline)
                ends.insert(ends.end(), {piece.points.front().x, piece.points.back().x});
        }
        return ends;
    }

    WarningServices services;
    TestContext context;
    PvSmartPtr<RecordingDevice> device = pvCreate<RecordingDevice>();
    RecordingView& view = device->addTopView();
};

TEST_F(PvGsBaseVectorizerTest, DrawsEveryDrawableOfAViewWithoutAModel)
{
    for (const bool hasMetafiles : {false, true}) {
        SCOPED_TRACE(hasMetafiles);
        device->hasMetafiles = hasMetafiles;
        view.drawn.primitives.clear();
        view.invalidate();

        PvGiSubEntityTraitsData red;
        red.color = PvCmEntityColor::fromIndex(1);
        view.eraseAll();
        view.add(*line(0, 10, red));
        view.add(*drawable([](PvGiWorldDraw& draw) { draw.geometry().circle({1, 2, 0}, 3, PvGeVector3d::kZAxis); }));
        device->update();

        ASSERT_THAT(view.drawn.kinds(), testing::ElementsAre(Kind::Polyline, Kind::Circle));
        EXPECT_EQ(view.drawn.primitives[0].points, Points({{0, 0, 0}, {10, 0, 0}}));
        EXPECT_EQ(view.drawn.primitives[0].traits.color, red.color);
        EXPECT_EQ(view.drawn.primitives[1].points, Points({{1, 2, 0}}));
        EXPECT_TRUE(device->isValid());
    }
}

TEST_F(PvGsBaseVectorizerTest, MeasuresTheViewWithoutDrawingOnTheDeviceOrItsEndlessLines)
{
    EXPECT_FALSE(view.viewExtents()) << "nothing to measure";

    view.add(*line(-3, 5));
    view.add(*drawable([](PvGiWorldDraw& draw) {
        draw.geometry().circle({1, 2, 0}, 3, PvGeVector3d::kZAxis);
        draw.geometry().xline({0, 0, 0}, {1, 1, 0});
        draw.geometry().ray({0, 0, 0}, {-1, 0, 0});
    }));
    const std::optional<PvGeBoundBlock3d> extents = view.viewExtents();
    ASSERT_TRUE(extents);
    EXPECT_EQ(extents->minPoint(), PvGePoint3d(-3, -1, 0));
    EXPECT_EQ(extents->maxPoint(), PvGePoint3d(5, 5, 0));
    EXPECT_TRUE(view.drawn.primitives.empty());

    device->update();
    EXPECT_THAT(view.drawn.kinds(), testing::ElementsAre(Kind::Polyline, Kind::Circle, Kind::Polyline, Kind::Polyline))
        << "endless lines are drawn across the view";
}

TEST_F(PvGsBaseVectorizerTest, ADrawableThatFailsIsReportedOnceAndTheRestIsDrawn)
{
    view.add(*drawable([](PvGiWorldDraw&) { pvThrowError(PvResult::InvalidInput); }));
    view.add(*drawable([](PvGiWorldDraw&) { throw 42; }));
    view.add(*line(0, 1));

    device->update();
    view.invalidate();
    device->update();

    EXPECT_EQ(drawnEnds(), std::vector<double>({0, 1, 0, 1}));
    EXPECT_TRUE(device->isValid()) << "the picture is complete but for what failed";
    ASSERT_EQ(view.errors.size(), 4u);
    EXPECT_EQ(view.errors[1], u"Unknown error");
    EXPECT_EQ(services.warnings.size(), 2u) << "each failure is told to the host once";
}

TEST_F(PvGsBaseVectorizerTest, DashesLinesByTheirLinetypeAndTheScaleAndBoundaryOfTheirBlock)
{
    // The records outlive the view, which opens them as it draws.
    static TestLinetype dashed({2, -1});
    static TestDrawable byLayer({}, PvGiAttribute::ByLayer);
    static TestDrawable layer;
    layer.layerTraits.linetype = dashed.id();

    PvGiSubEntityTraitsData direct;
    direct.lineType = dashed.id();
    PvGiSubEntityTraitsData throughLayer;
    throughLayer.lineType = byLayer.id();
    throughLayer.layer = layer.id();
    PvGiSubEntityTraitsData halfScale = direct;
    halfScale.lineTypeScale = 0.5;

    const PvSmartPtr<TestDrawable> inner = line(0, 5, direct);
    const struct {
        PvSmartPtr<TestDrawable> drawable;
        std::vector<double> ends;
    } cases[] = {
        {line(0, 10, direct), {0, 1.5, 2.5, 4.5, 5.5, 7.5, 8.5, 10}},
        {line(0, 10, halfScale), {0, 1, 1.5, 2.5, 3, 4, 4.5, 5.5, 6, 7, 7.5, 8.5, 9, 10}},
        {line(0, 10, throughLayer), {0, 1.5, 2.5, 4.5, 5.5, 7.5, 8.5, 10}},
        {drawable([&](PvGiWorldDraw& draw) {
             draw.geometry().pushModelTransform(PvGeMatrix3d::scaling(2.0));
             draw.geometry().draw(*inner);
             draw.geometry().popModelTransform();
         }),
         {0, 4, 6, 10}},
        // A reference that gives only its x and y scales keeps a z scale of 1, which stretches no line of its plane.
        {drawable([&](PvGiWorldDraw& draw) {
             draw.geometry().pushModelTransform(PvGeMatrix3d::scaling(PvGeScale3d{0.5, 0.5, 1.0}));
             draw.geometry().draw(*inner);
             draw.geometry().popModelTransform();
         }),
         {0, 1, 1.5, 2.5}},
        {drawable([&](PvGiWorldDraw& draw) {
             draw.geometry().pushClipBoundary({.points = {{0, -1}, {5, 1}}});
             draw.geometry().draw(*line(0, 10, direct));
             draw.geometry().popClipBoundary();
         }),
         {0, 1.5, 2.5, 4.5}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        view.eraseAll();
        view.drawn.primitives.clear();
        view.add(*test.drawable);
        view.invalidate();
        device->update();
        EXPECT_THAT(drawnEnds(), Pointwise(DoubleNear(1e-9), test.ends));
    }
}

/// A pattern is too fine to see where the screen shows it so along its line, the line stretched by its block and by the
/// view: the block's stretch of its plane alone drew the line along z of a block scaled 0.01, 0.01, 1 solid, though
/// its dashes keep the length that they have at scale 1, and cut the line along z of one scaled 1, 1, 0.01 into 334
/// pieces a fiftieth of a pixel long. A line or a circle that the view shows end on is drawn whole as well.
TEST_F(PvGsBaseVectorizerTest, JudgesAPatternTooFineToSeeByWhatTheScreenShowsOfItAlongItsLine)
{
    // Three pixels a pattern at scale 1, where the view shows a line whole; a tenth of a pixel is too fine.
    static TestLinetype dashed({2, -1});
    PvGiSubEntityTraitsData traits;
    traits.lineType = dashed.id();
    const auto segment = [&](const PvGePoint3d& end) {
        PvSmartPtr<TestDrawable> segment = drawable([=](PvGiWorldDraw& draw) {
            draw.geometry().polyline(Points{{0, 0, 0}, end});
        });
        segment->traits = traits;
        return segment;
    };
    const auto scaled = [&](const PvGeScale3d& scale, PvSmartPtr<TestDrawable> inner) {
        return drawable([=](PvGiWorldDraw& draw) {
            draw.geometry().pushModelTransform(PvGeMatrix3d::scaling(scale));
            draw.geometry().draw(*inner);
            draw.geometry().popModelTransform();
        });
    };
    PvSmartPtr<TestDrawable> edgeOnCircle = drawable([](PvGiWorldDraw& draw) {
        draw.geometry().circle({0, 0, 0}, 500, PvGeVector3d::kXAxis);
    });
    edgeOnCircle->traits = traits;

    const struct {
        const char* name;
        PvSmartPtr<TestDrawable> drawable;
        std::size_t pieces;
    } cases[] = {
        {"along z, its block scaled 0.01, 0.01, 1", scaled({0.01, 0.01, 1}, segment({0, 0, 10})), 4},
        {"along z, its block scaled -0.01, 0.01, -1", scaled({-0.01, 0.01, -1}, segment({0, 0, 10})), 4},
        {"along z, its block scaled 1, 1, 100 in one scaled 0.01",
         scaled({0.01, 0.01, 0.01}, scaled({1, 1, 100}, segment({0, 0, 10}))), 4},
        {"slanting, its block scaled 0.01, 0.01, 1", scaled({0.01, 0.01, 1}, segment({10, 0, 10})), 5},
        {"along x, its block scaled 1, 1, 0.01", scaled({1, 1, 0.01}, segment({10, 0, 0})), 4},
        {"along z, its block scaled 1, 1, 0.01", scaled({1, 1, 0.01}, segment({0, 0, 1000})), 1},
        {"a circle across z, its block scaled 1, 1, 0.01", scaled({1, 1, 0.01}, edgeOnCircle), 1},
        {"running away from the viewer", segment({0.1, 100, 0}), 1},
    };
    // From the side: the view's x is the world's, its y the world's z.
    view.setView({0, -1, 0}, {}, PvGeVector3d::kZAxis, 100, 100);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        view.eraseAll();
        view.drawn.primitives.clear();
        view.add(*test.drawable);
        view.invalidate();
        device->update();
        EXPECT_EQ(view.drawn.primitives.size(), test.pieces);
    }
}

TEST_F(PvGsBaseVectorizerTest, APlotStyleOfAColourComesBackWithItsColourAndScreensIt)
{
    struct PlottingContext : TestContext {
        PlotStyleType plotStyleType() const override { return PlotStyleType::ByColor; }
        PvPsPlotStyleData plotStyleOfColor(int colorIndex) const override
        {
            PvPsPlotStyleData style;
            style.screening = static_cast<std::int16_t>(colorIndex * 10);
            return style;
        }
    };
    // The device keeps its context until the fixture ends, after this function.
    const PvSmartPtr<PlottingContext> plotting = pvCreate<PlottingContext>();
    device->setUserGiContext(plotting.get());

    view.add(*drawable([](PvGiWorldDraw& draw) {
        const Points line{{0, 0, 0}, {1, 0, 0}};
        for (const PvCmEntityColor color :
             {PvCmEntityColor::fromIndex(3), PvCmEntityColor(10, 20, 30), PvCmEntityColor::fromIndex(3),
              PvCmEntityColor::fromIndex(5), PvCmEntityColor(0, 0, 0)}) {
            draw.subEntityTraits().setTrueColor(color);
            draw.geometry().polyline(line);
        }
    }));
    device->update();

    std::vector<int> screenings;
    for (const PvPsPlotStyleData& style : view.plotStyles)
        screenings.push_back(style.screening);
    EXPECT_EQ(screenings, std::vector({30, 100, 30, 50, 100}));

    // Index 3 is green, screened to 30 percent over the black background; black on black plots white.
    ASSERT_EQ(view.plotStyles.size(), 5u);
    EXPECT_EQ(view.plotStyles[0].color, PvCmEntityColor(0, 77, 0));
    EXPECT_EQ(view.plotStyles[4].color, PvCmEntityColor(255, 255, 255));
}

} // namespace
