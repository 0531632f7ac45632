#include "kernel/geometry/curves/PvGeEllipArc3d.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/gi/conveyor/PvGiConveyorEmbranchment.h"
#include "kernel/gi/conveyor/PvGiXform.h"
#include "kernel/gi/simplifier/PvGiSplineSampling.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gtest/gtest.h>

namespace {

TEST(PvGiConveyorNode, SourcesFollowANodeAsItBecomesActiveAndIdle)
{
    PvGiConveyorOutput entry;
    PvGiConveyorConnector connector;
    PvGiConveyorEmbranchment branch;
    RecordingGeometry first, second;
    connector.addSourceNode(entry);
    branch.addSourceNode(connector);
    EXPECT_FALSE(entry.isConnected());

    branch.setDestGeometry(first);
    EXPECT_EQ(&entry.destGeometry(), &first);
    {
        const PvGiRedirectScope listening(branch.secondOutput(), second);
        entry.destGeometry().circleProc({}, 2, PvGeVector3d::kZAxis);
        EXPECT_EQ(first.only().radius, 2);
        EXPECT_EQ(second.only().radius, 2);

        const PvGiRedirectScope muted(branch, PvGiEmptyGeometry::instance());
        EXPECT_EQ(&entry.destGeometry(), &second);
    }
    EXPECT_EQ(&entry.destGeometry(), &first);

    connector.removeSourceNode(entry);
    branch.removeSourceNode(entry);
    branch.removeSourceNode(connector);
    branch.setDestGeometry(second);
    EXPECT_FALSE(connector.isConnected());
    EXPECT_EQ(&entry.destGeometry(), &first) << "a connector leaves a removed source as it is";
}

TEST(PvGiConveyorNode, ASourceListedTwiceLeavesItsFirstEntryWhenRemovedOnce)
{
    PvGiXform node;
    RecordingGeometry device;
    PvGiConveyorOutput entry;
    node.addSourceNode(entry);
    node.addSourceNode(entry);
    entry.destGeometry().circleProc({}, 1, PvGeVector3d::kZAxis);
    EXPECT_TRUE(device.primitives.empty()) << "a node without a destination drops what reaches it";

    node.setDestGeometry(device);
    EXPECT_EQ(&entry.destGeometry(), &device) << "an idle node links its sources past itself";
    node.removeSourceNode(entry);
    EXPECT_FALSE(entry.isConnected()) << "the output leads nowhere, though a second entry remains";
    node.setTransform(PvGeMatrix3d::translation({1, 0, 0}));
    EXPECT_EQ(&entry.destGeometry(), static_cast<PvGiConveyorGeometry*>(&node)) << "the second entry follows";
}

TEST(PvGiConveyorConnector, ASourceAddedLaterDrawsIntoTheDestinationAlreadySet)
{
    PvGiConveyorConnector connector;
    RecordingGeometry device;
    connector.setDestGeometry(device);
    PvGiConveyorOutput first, second;
    connector.addSourceNode(first);
    connector.addSourceNode(second);
    EXPECT_EQ(&first.destGeometry(), &device);
    EXPECT_EQ(&second.destGeometry(), &device);
}

TEST(PvGiConveyorEmbranchment, MeasuresATextForBothDestinations)
{
    TestContext context;
    PvGiBaseVectorizer vectorizer;
    PvGiConveyorEmbranchment branch;
    RecordingGeometry first, second;
    vectorizer.setGiContext(&context);
    branch.setDrawContext(&vectorizer);
    branch.addSourceNode(vectorizer.output());
    branch.setDestGeometry(first);
    branch.secondOutput().setDestGeometry(second);

    vectorizer.text({}, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, u"abc", true, {});
    vectorizer.text({}, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, u"", true, {});
    for (const RecordingGeometry* recorder : {&first, &second}) {
        ASSERT_EQ(recorder->primitives.size(), 2u);
        EXPECT_EQ(recorder->primitives[0].extents, PvGeExtents3d({0, 0, 0}, {3, 1, 0}));
        EXPECT_FALSE(recorder->primitives[1].extents);
    }
}

/// Shows what arrives through a window, as a device that samples splines for its view does.
struct ViewSamplingGeometry : RecordingGeometry {
    std::optional<PvGiSamplingWindow> window;
    std::optional<PvGiSamplingWindow> splineSamplingWindow() const override { return window; }
};

/// While it samples splines for both, it samples each once, where the view of the first destination shows it, and
/// gives both the same samples: a circle of a radius of 5,000 that a window a unit across shows on its rim keeps
/// within the deviation asked there, 0.01, where its whole asks for a hundred-thousandth of its size, 0.1; without
/// the window, or for a small circle, the samples are those of the whole.
TEST(PvGiConveyorEmbranchment, SamplesASplineOnceForBothWhereTheViewOfTheFirstDestinationShowsIt)
{
    TestContext context;
    PvGiBaseVectorizer vectorizer;
    vectorizer.setGiContext(&context);
    vectorizer.setDrawContextFlags(PvGiDrawContextFlag::BranchNurbsAsPolylines);
    PvGiConveyorEmbranchment branch;
    branch.setDrawContext(&vectorizer);
    constexpr double kAsked = 0.01;
    branch.setDeviation(PvGiDeviationTable{kAsked, kAsked, kAsked, kAsked, kAsked});
    branch.addSourceNode(vectorizer.output());
    const auto circle = [](double radius) {
        return PvGeNurbCurve3d(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, radius, radius));
    };
    const PvGiSamplingWindow onTheRim{.inTargetPlane = PvGeExtents2d({4999.5, -0.5}, {5000.5, 0.5})};
    /// The most that a chord that reaches the window strays from the circle: its sagitta at its middle.
    const auto strayInWindow = [&](const std::vector<PvGePoint3d>& points, double radius) {
        double most = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            PvGeExtents2d chord;
            chord.addPoint(points[i - 1].convert2d());
            chord.addPoint(points[i].convert2d());
            if (chord.isDisjoint(onTheRim.inTargetPlane))
                continue;
            const PvGePoint3d middle = points[i - 1] + (points[i] - points[i - 1]) / 2;
            most = std::max(most, radius - middle.asVector().length());
        }
        return most;
    };
    struct Case {
        double radius;
        bool hasWindow;
        bool isCutFinely;
    };
    for (const Case& c : {Case{5000, true, true}, Case{5000, false, false}, Case{1, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.radius << (c.hasWindow ? ", through the window" : ""));
        ViewSamplingGeometry first;
        if (c.hasWindow)
            first.window = onTheRim;
        RecordingGeometry second;
        branch.setDestGeometry(first);
        branch.secondOutput().setDestGeometry(second);
        vectorizer.nurbs(circle(c.radius));
        ASSERT_EQ(first.kinds(), std::vector{RecordedPrimitive::Kind::Polyline});
        ASSERT_EQ(second.kinds(), std::vector{RecordedPrimitive::Kind::Polyline});
        EXPECT_EQ(first.only().points, second.only().points);
        EXPECT_EQ(second.only().points.front(), second.only().points.back());
        if (c.isCutFinely) {
            EXPECT_LE(strayInWindow(first.only().points, c.radius), kAsked);
        } else if (c.radius > 1) {
            EXPECT_GT(strayInWindow(first.only().points, c.radius), 2 * kAsked);
        }
    }
}

} // namespace
