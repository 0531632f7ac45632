#include "kernel/gi/conveyor/PvGiConveyorEmbranchment.h"
#include "kernel/gi/conveyor/PvGiXform.h"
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

} // namespace
