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

/// Asks for the splines that a view showing part of them may cut more finely, as a device that samples them for its
/// view does.
struct ViewSamplingGeometry : RecordingGeometry {
    bool asks = true;
    bool samplesSplineForItsView(const PvGeNurbCurve3d&, const PvGiSplineDeviations&) const override { return asks; }
};

/// While it samples splines for both, one that the first destination samples for its view goes to it whole and to the
/// second as the samples that it would have had; a small one, and any where the first does not ask, goes to both as
/// samples.
TEST(PvGiConveyorEmbranchment, GivesAHugeSplineWholeToTheFirstDestinationThatSamplesItForItsView)
{
    TestContext context;
    PvGiBaseVectorizer vectorizer;
    vectorizer.setGiContext(&context);
    vectorizer.setDrawContextFlags(PvGiDrawContextFlag::BranchNurbsAsPolylines);
    PvGiConveyorEmbranchment branch;
    branch.setDrawContext(&vectorizer);
    branch.setDeviation(PvGiDeviationTable{0.01, 0.01, 0.01, 0.01, 0.01});
    branch.addSourceNode(vectorizer.output());
    const auto circle = [](double radius) {
        return PvGeNurbCurve3d(PvGeEllipArc3d({}, PvGeVector3d::kXAxis, PvGeVector3d::kYAxis, radius, radius));
    };
    using Kind = RecordedPrimitive::Kind;
    struct Case {
        double radius;
        bool asks;
        Kind first;
    };
    for (const Case& c :
         {Case{5000, true, Kind::Nurbs}, Case{5000, false, Kind::Polyline}, Case{1, true, Kind::Polyline}}) {
        SCOPED_TRACE(testing::Message() << c.radius << (c.asks ? ", asked" : ""));
        ViewSamplingGeometry first;
        first.asks = c.asks;
        RecordingGeometry second;
        branch.setDestGeometry(first);
        branch.secondOutput().setDestGeometry(second);
        vectorizer.nurbs(circle(c.radius));
        ASSERT_EQ(first.kinds(), std::vector{c.first});
        ASSERT_EQ(second.kinds(), std::vector{Kind::Polyline});
        if (c.first == Kind::Polyline)
            EXPECT_EQ(first.only().points, second.only().points);
        else
            EXPECT_EQ(first.only().samples.front(), circle(c.radius).startPoint());
        // The second holds the whole spline, within the deviation allowed for all of it.
        EXPECT_EQ(second.only().points.front(), second.only().points.back());
        EXPECT_GT(second.only().points.size(), 4u);
    }
}

} // namespace
