#include "kernel/gi/conveyor/PvGiConveyorEmbranchment.h"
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
