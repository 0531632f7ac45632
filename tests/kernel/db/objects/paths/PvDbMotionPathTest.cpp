#include "kernel/db/objects/paths/PvDbMotionPath.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/geometry/curves/PvGeCircArc3d.h"
#include "kernel/geometry/curves/PvGeLineSeg3d.h"
#include "kernel/geometry/curves/PvGePolyline3d.h"
#include "tests/kernel/db/ObjectFields.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

class PathDxf : public testing::Test, public TestDatabase
{
protected:
    template <class T>
    PvSmartPtr<T> read(const std::string& groups)
    {
        const auto path = add<T>().template safeOpenObject<T>(PvDbOpenMode::Write);
        const std::string name = PvString(T::classDescriptor()->name()).toUtf8();
        const std::string dxfName = PvString(T::classDescriptor()->dxfName()).toUtf8();
        PvDbAsciiDxfFiler filer(dxfText("0|" + dxfName + "|5|" + path->handle().toString().toUtf8() + "|100|" + name +
                                        "|" + groups + "0|EOF"));
        filer.setDatabase(database.get());
        filer.nextItem();
        path->dxfIn(filer);
        return path;
    }

    std::string handleOf(PvDbObjectId id) { return id.getHandle().toString().toUtf8(); }
};

TEST_F(PathDxf, AMotionPathTakesItsGroupsInAnyOrderAfterTheVersion)
{
    const PvDbObjectId a = add();
    const PvDbObjectId b = add();
    const PvDbObjectId c = add();
    const auto path = read<PvDbMotionPath>("90|1|290|1|340|" + handleOf(a) + "|90|12|340|" + handleOf(b) +
                                           "|90|13|340|" + handleOf(c) + "|90|99|");
    EXPECT_EQ(path->path().objectId1, a);
    EXPECT_EQ(path->path().objectId2, b);
    EXPECT_EQ(path->path().objectId3, c);
    EXPECT_EQ(path->path().intValue1, 12);
    EXPECT_EQ(path->path().intValue2, 13) << "later groups are passed over";
    EXPECT_TRUE(path->path().flag);

    const auto fresh = add<PvDbMotionPath>().safeOpenObject<PvDbMotionPath>();
    const std::vector<std::string> groups = dxfGroupsOf(*fresh);
    const auto subclass = std::find(groups.begin(), groups.end(), "100=AcDbMotionPath");
    EXPECT_EQ(std::vector(subclass + 1, groups.end()),
              (std::vector<std::string>{"90=1", "340=0", "340=0", "340=0", "90=30", "90=30", "290=0"}));
}

TEST_F(PathDxf, DataOfAnotherVersionStaysAProxy)
{
    EXPECT_EQ(errorOf([&] { read<PvDbPointPath>("90|2|10|1|20|2|30|3|"); }), PvResult::MakeMeProxy);
    EXPECT_EQ(errorOf([&] { read<PvDbMotionPath>("290|1|90|1|"); }), PvResult::MakeMeProxy);
    const PvDbObjectId first = add();
    const PvDbObjectId second = add();
    const auto curve = read<PvDbCurvePath>("90|1|340|" + handleOf(first) + "|340|" + handleOf(second) + "|");
    EXPECT_EQ(curve->entityId(), second) << "the last 340 stays";
}

TEST_F(PathDxf, APathFollowsItsCurveOrStaysAtItsPoint)
{
    const auto curvePath = add<PvDbCurvePath>().safeOpenObject<PvDbCurvePath>(PvDbOpenMode::Write);
    EXPECT_EQ(curvePath->getGeometry(), nullptr) << "no entity";

    const auto polyline = pvCreate<PvDbPolyline>();
    for (const PvGePoint2d& point : {PvGePoint2d(0, 0), PvGePoint2d(4, 0), PvGePoint2d(4, 3)})
        polyline->addVertexAt(polyline->numVerts(), point);
    polyline->setClosed(true);
    curvePath->setEntityId(database->addPvDbObject(polyline.get()));
    const auto outline = curvePath->getGeometry();
    const auto* chain = dynamic_cast<const PvGePolyline3d*>(outline.get());
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->numFitPoints(), 4);
    EXPECT_EQ(chain->fitPointAt(3), PvGePoint3d(0, 0, 0)) << "closed: back to the first";

    const auto circle = pvCreate<PvDbCircle>();
    circle->setCenter({1, 2, 3});
    circle->setRadius(5);
    curvePath->setEntityId(database->addPvDbObject(circle.get()));
    const auto round = curvePath->getGeometry();
    const auto* arc = dynamic_cast<const PvGeCircArc3d*>(round.get());
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->center(), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(arc->radius(), 5.0);

    curvePath->setEntityId(database->addPvDbObject(pvCreate<PvDbText>().get()));
    EXPECT_EQ(curvePath->getGeometry(), nullptr) << "a text is no curve";

    const auto pointPath = add<PvDbPointPath>().safeOpenObject<PvDbPointPath>(PvDbOpenMode::Write);
    pointPath->setPoint({1, 2, 3});
    const auto stay = pointPath->getGeometry();
    const auto* segment = dynamic_cast<const PvGeLineSeg3d*>(stay.get());
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->startPoint(), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(segment->endPoint(), PvGePoint3d(1, 2, 3));
}

} // namespace
