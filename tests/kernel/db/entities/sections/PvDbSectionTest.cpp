#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <gtest/gtest.h>

namespace {

const std::vector<PvGePoint3d> kFourPoints = {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}};

class PvDbSectionTest : public testing::Test, public TestDrawing
{
protected:
    PvSmartPtr<PvDbSection> add(std::vector<PvGePoint3d> points = {}, std::size_t sectionLine = 0)
    {
        const auto section = pvCreate<PvDbSection>();
        modelSpace()->appendEntity(section);
        section->setVerticalDirection(PvGeVector3d::kZAxis);
        section->setVertices(std::move(points), sectionLine);
        return section;
    }
};

} // namespace

TEST_F(PvDbSectionTest, ANewSectionIsAnEmptyForwardPlane)
{
    const auto section = pvCreate<PvDbSection>();
    EXPECT_EQ(section->state(), PvDbSection::State::Plane);
    EXPECT_EQ(section->indicatorTransparency(), 70);
    EXPECT_EQ(section->indicatorColor().colorIndex(), 9);
    EXPECT_FALSE(section->isLive());
    EXPECT_EQ(section->vertexCount(), 0u);
    EXPECT_TRUE(section->planeNormal().isZeroLength());
}

TEST_F(PvDbSectionTest, TheNormalIsTheVerticalAcrossTheFirstSegment)
{
    const auto section = add({{0, 0, 0}, {10, 0, 0}}, 2);
    EXPECT_EQ(section->planeNormal(), PvGeVector3d(0, 1, 0));
    readDxf(*section,
            "100|AcDbEntity|8|0|100|AcDbSection|90|1|91|1|10|0|20|0|30|1|92|2|11|0|21|0|31|0|11|10|21|0|31|0");
    EXPECT_TRUE(section->isLive());
    EXPECT_EQ(section->planeNormal(), PvGeVector3d(0, -1, 0)); // flag 4 off: backwards
    const auto upright = add({{0, 0, 0}, {0, 0, 5}}, 2);
    EXPECT_TRUE(upright->planeNormal().isZeroLength());
}

TEST_F(PvDbSectionTest, APlaneCountsItsSectionLineAndOthersEveryPoint)
{
    const auto section = add(kFourPoints, 2);
    EXPECT_EQ(section->vertexCount(), 2u);
    EXPECT_FALSE(section->vertexAt(2));
    section->setState(PvDbSection::State::Boundary);
    EXPECT_EQ(section->vertexCount(), 4u);
    EXPECT_EQ(section->vertexAt(3), kFourPoints[3]);
}

TEST_F(PvDbSectionTest, DwgAndDxfKeepTheSectionLineAndTheBackLine)
{
    const auto section = add(kFourPoints, 2);
    section->setState(PvDbSection::State::Volume);
    section->setHeights(3, 1);
    const auto copy = add();
    copyThroughDwg(*section, *copy, DwgVersion::R2013);
    copy->setState(PvDbSection::State::Plane);
    EXPECT_EQ(copy->vertexCount(), 2u);
    copy->setState(PvDbSection::State::Volume);
    EXPECT_EQ(copy->vertexCount(), 4u);
    EXPECT_EQ(copy->vertexAt(3), kFourPoints[3]);

    const auto fromDxf = add();
    readDxf(*fromDxf, "100|AcDbEntity|8|0|100|AcDbSection|90|4|91|5|10|0|20|0|30|1|92|2|11|0|21|0|31|0|11|10|21|0|"
                      "31|0|93|2|12|10|22|5|32|0|12|0|22|5|32|0");
    EXPECT_TRUE(fromDxf->isLive());
    EXPECT_EQ(fromDxf->planeNormal(), PvGeVector3d(0, 1, 0));
    EXPECT_EQ(fromDxf->vertexCount(), 4u);
    EXPECT_EQ(fromDxf->vertexAt(2), kFourPoints[2]);
}

/// A count of section-line points beyond the points that follow is taken as the points there are.
TEST_F(PvDbSectionTest, ASectionLineCountBeyondItsPointsIsCut)
{
    const auto section = add();
    readDxf(*section, "100|AcDbEntity|8|0|100|AcDbSection|90|1|10|0|20|0|30|1|92|2147483647|11|0|21|0|31|0|"
                      "11|10|21|0|31|0|93|2147483647");
    EXPECT_EQ(section->vertexCount(), 2u);
    EXPECT_FALSE(section->vertexAt(2));
}

TEST_F(PvDbSectionTest, AVolumeNumbersEachOfItsSegments)
{
    const auto section = add(kFourPoints, 2);
    section->setState(PvDbSection::State::Volume);
    std::vector<PvGiMarker> markers;
    for (const RecordedPrimitive& primitive : recordDrawing(database.get(), *section)) {
        if (primitive.kind == RecordedPrimitive::Kind::Polyline)
            markers.push_back(primitive.selectionMarker);
    }
    // The section line, two back-line segments and the closing one under the last marker, then the top, the bottom
    // and two verticals.
    const std::vector<PvGiMarker> expected = {2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(markers, expected);
}

TEST_F(PvDbSectionTest, ASingularMatrixChangesNothing)
{
    const auto section = add(kFourPoints, 2);
    pvDbNewRegApp(*database, u"POINTS");
    section->setXData(PvResBufChain().append(1001, u"POINTS").append(1011, PvGePoint3d(5, 5, 0)).head());
    const auto xDataPoint = [&] { return section->xData(u"POINTS")->next()->getPoint3d(); };

    EXPECT_EQ(section->transformBy(PvGeMatrix3d::scaling(0)), PvResult::Ok);
    EXPECT_EQ(section->vertexAt(1), kFourPoints[1]);
    EXPECT_EQ(xDataPoint(), PvGePoint3d(5, 5, 0));
    EXPECT_EQ(section->transformBy(PvGeMatrix3d::translation({0, 0, 2})), PvResult::Ok);
    EXPECT_EQ(section->vertexAt(1), PvGePoint3d(10, 0, 2));
    EXPECT_EQ(xDataPoint(), PvGePoint3d(5, 5, 2));
}

/// A boundary is closed around its points and a volume stands on its last two: without them it cannot be drawn.
TEST_F(PvDbSectionTest, ABoundaryWithoutPointsOrAVolumeOfOneCannotBeDrawn)
{
    const struct {
        PvDbSection::State state;
        std::vector<PvGePoint3d> points;
        bool isDrawn;
    } cases[] = {
        {PvDbSection::State::Plane, {}, true},
        {PvDbSection::State::Boundary, {}, false},
        {PvDbSection::State::Volume, {}, false},
        {PvDbSection::State::Boundary, {{1, 2, 0}}, true},
        {PvDbSection::State::Volume, {{1, 2, 0}}, false},
        {PvDbSection::State::Volume, {{1, 2, 0}, {3, 2, 0}}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(test.state) << " with " << test.points.size());
        const auto section = add(test.points, 0);
        section->setState(test.state);
        if (test.isDrawn) {
            EXPECT_NO_THROW(recordDrawing(database.get(), *section));
        } else {
            try {
                recordDrawing(database.get(), *section);
                ADD_FAILURE() << "drawn";
            } catch (const PvError& error) {
                EXPECT_EQ(error.code(), PvResult::InvalidIndex);
            }
        }
    }
}

/// Without a layout that says otherwise, the plane shows as a translucent quad in the indicator colour.
TEST_F(PvDbSectionTest, APlaneDrawsItsIndicatorAndItsLine)
{
    const auto section = add({{0, 0, 0}, {10, 0, 0}}, 2);
    const std::vector<RecordedPrimitive> primitives = recordDrawing(database.get(), *section);
    ASSERT_EQ(primitives.size(), 2u);
    EXPECT_EQ(primitives[0].kind, RecordedPrimitive::Kind::Shell);
    EXPECT_EQ(primitives[0].selectionMarker, 1);
    EXPECT_EQ(primitives[0].points[0], PvGePoint3d(0, 0, 5));
    EXPECT_EQ(primitives[0].points[2], PvGePoint3d(10, 0, -5));
    EXPECT_EQ(primitives[0].traits.transparency, PvCmTransparency::fromOpacity(0.3));
    EXPECT_EQ(primitives[1].kind, RecordedPrimitive::Kind::Polyline);
    EXPECT_EQ(primitives[1].selectionMarker, 2);
}
