#include "kernel/db/entities/hatch/PvDbMPolygon.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTolerance = 1e-10;
constexpr PvGePoint2d kSquare[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

/// The outlines that an MPolygon draws after its fill.
class OutlineRecord : public PvGiNullDraw
{
public:
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
    {
        outlines.emplace_back(points.begin(), points.end());
    }

    std::vector<std::vector<PvGePoint3d>> outlines;
};

struct MPolygonDrawing : testing::Test {
    MPolygonDrawing() { drawing.database->initialize(); }

    PvDbMPolygonPtr polygon() const
    {
        const auto entity = pvCreate<PvDbMPolygon>();
        drawing.database->getModelSpaceId()
            .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
            ->appendEntity(entity);
        return entity;
    }

    TestDatabase drawing;
};

TEST_F(MPolygonDrawing, ACircleBecomesTwoHalfCircles)
{
    const auto entity = polygon();
    const auto circle = pvCreate<PvDbCircle>();
    circle->setCenter({1, 1, 0});
    circle->setRadius(2);
    ASSERT_EQ(entity->appendLoopFrom(*circle, false, kTolerance), PvResult::Ok);
    PvArray<PvGePoint2d> vertices;
    PvArray<double> bulges;
    ASSERT_EQ(entity->getLoopAt(0, vertices, bulges), PvResult::Ok);
    EXPECT_EQ(vertices, (PvArray<PvGePoint2d>{{3, 1}, {-1, 1}}));
    EXPECT_EQ(bulges, (PvArray<double>{1, 1}));
}

TEST_F(MPolygonDrawing, LoopEditingChecksIndexesAndCanRefuseCrossings)
{
    const auto entity = polygon();
    ASSERT_EQ(entity->appendLoop(kSquare, {}, true, kTolerance), PvResult::Ok);
    // Touching the square at one corner counts as crossing it.
    constexpr PvGePoint2d kTouching[] = {{10, 10}, {20, 10}, {20, 20}};
    EXPECT_EQ(entity->appendLoop(kTouching, {}, true, kTolerance), PvResult::AmbiguousInput);
    EXPECT_EQ(entity->numLoops(), 1u);
    EXPECT_EQ(entity->appendLoop(kTouching, {}, false, kTolerance), PvResult::Ok);
    constexpr PvGePoint2d kInside[] = {{2, 2}, {4, 2}, {3, 4}};
    EXPECT_EQ(entity->insertLoopAt(3, kInside, {}, true, kTolerance), PvResult::InvalidIndex);
    EXPECT_EQ(entity->insertLoopAt(2, kInside, {}, true, kTolerance), PvResult::Ok)
        << "at the loop count, and inside the square without meeting it";
    EXPECT_EQ(entity->removeLoopAt(3), PvResult::InvalidIndex);
    EXPECT_EQ(entity->removeLoopAt(-1), PvResult::InvalidIndex);
    PvArray<PvGePoint2d> vertices;
    PvArray<double> bulges{7.0};
    EXPECT_EQ(entity->getLoopAt(3, vertices, bulges), PvResult::InvalidInput);
    EXPECT_EQ(entity->getLoopAt(2, vertices, bulges), PvResult::Ok);
    EXPECT_EQ(bulges, PvArray<double>{7.0}) << "a loop without bulges leaves them";
    EXPECT_EQ(thrownResult([&] { entity->getLoopAt(-1, vertices, bulges); }), PvResult::InvalidIndex);
}

/// The MPolygon of a DXF file.
struct MPolygonDxf : DxfLoad {
    PvDbMPolygonPtr load(const std::string& groups)
    {
        const std::string file = newerFile("0|SECTION|2|ENTITIES|0|MPOLYGON|8|0|100|AcDbEntity|100|AcDbMPolygon|70|1|" +
                                           groups + "|0|ENDSEC|");
        if (DxfLoad::load(file) != PvResult::Ok)
            return nullptr;
        for (const auto& entity : database->getModelSpaceId().openObject<PvDbBlockTableRecord>()->entities()) {
            if (const auto polygon = pvCast<PvDbMPolygon>(entity))
                return polygon;
        }
        return nullptr;
    }
};

TEST(PvDbMPolygonDxf, LoopsTakeTheirGroupsOnlyWhereTheyStand)
{
    const struct {
        const char* what;
        std::string groups;
        PvArray<PvGePoint2d> vertices;
        std::size_t bulges;
    } cases[] = {
        {"a repeated first vertex is dropped",
         "91|1|92|2|73|0|72|1|93|3|10|0|20|0|42|0.5|10|5|20|0|42|0|10|0|20|0|42|0",
         {{0, 0}, {5, 0}},
         2},
        {"a different last vertex is kept",
         "91|1|92|2|73|0|72|0|93|3|10|0|20|0|10|5|20|0|10|5|20|5",
         {{0, 0}, {5, 0}, {5, 5}},
         0},
        {"a count beyond the vertices",
         "91|1|92|2|73|0|72|0|93|1000000|10|0|20|0|10|5|20|0|10|5|20|5|11|1|21|1",
         {{0, 0}, {5, 0}, {5, 5}},
         0},
        {"groups out of place are no vertices", "91|1|92|2|72|0|71|1|93|2|10|1|20|1|10|2|20|2", {}, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        MPolygonDxf dxf;
        const auto polygon = dxf.load(test.groups);
        ASSERT_TRUE(polygon);
        ASSERT_EQ(polygon->numLoops(), 1u);
        PvArray<PvGePoint2d> vertices;
        PvArray<double> bulges;
        polygon->getLoopAt(0, vertices, bulges);
        EXPECT_EQ(vertices, test.vertices);
        EXPECT_EQ(bulges.size(), test.bulges);
    }
}

TEST(PvDbMPolygonDxf, ASolidFillHasNoPatternGroupsAndOldVersionsNoGradient)
{
    MPolygonDxf dxf;
    const auto polygon = dxf.load("2|SOLID|71|1|91|1|92|2|73|0|72|0|93|3|10|0|20|0|10|5|20|0|10|5|20|5|99|7");
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->numPatternDefinitions(), 0u);
    const auto groupsFor = [&](DwgVersion version) {
        PvBagFiler filer(dxf.database.get());
        filer.setVersion(version);
        polygon->dxfOut(filer);
        return groupsIn(filer.head());
    };
    const auto hasCode = [](const std::vector<std::string>& groups, const std::string& code) {
        return std::ranges::any_of(groups, [&](const std::string& group) { return group.starts_with(code + "="); });
    };
    const std::vector<std::string> current = groupsFor(DwgVersion::Current);
    for (const char* code : {"52", "41", "77", "78"})
        EXPECT_FALSE(hasCode(current, code)) << code;
    EXPECT_TRUE(hasCode(current, "450"));
    EXPECT_NE(std::ranges::find(current, "99=0"), current.end()) << "99 is passed over on reading";
    const std::vector<std::string> old = groupsFor(DwgVersion::R2000);
    EXPECT_FALSE(hasCode(old, "63"));
    EXPECT_FALSE(hasCode(old, "450"));
}

TEST(PvDbMPolygonDxf, TheOffsetMovesOutlinesAndExplodedPolylinesButNotTheFill)
{
    MPolygonDxf dxf;
    const auto polygon = dxf.load("2|SOLID|71|1|91|1|92|2|73|0|72|0|93|3|10|0|20|0|10|5|20|0|10|5|20|5|11|1|21|2");
    ASSERT_TRUE(polygon);
    OutlineRecord record;
    EXPECT_TRUE(polygon->worldDraw(record));
    ASSERT_EQ(record.outlines.size(), 1u);
    EXPECT_EQ(record.outlines[0], (std::vector<PvGePoint3d>{{1, 2, 0}, {6, 2, 0}, {6, 7, 0}, {1, 2, 0}}));

    PvDbEntityPtrArray pieces;
    ASSERT_EQ(polygon->explode(pieces), PvResult::Ok);
    ASSERT_EQ(pieces.size(), 1u);
    const auto polyline = pvCast<PvDbPolyline>(pieces[0]);
    ASSERT_TRUE(polyline);
    EXPECT_TRUE(polyline->isClosed());
    EXPECT_EQ(polyline->getPointAt(2), PvGePoint2d(6, 7));
}

} // namespace

// A pattern of one line each unit across a square 100 units wide has 100 strokes: within the drawing's limit of 500,
// beyond one of 50, and within any when none is asked for.
TEST_F(MPolygonDrawing, EvaluatingTheHatchStrokesItsPatternWithinTheDrawingsLimitOrWithout)
{
    const auto entity = polygon();
    constexpr PvGePoint2d kWide[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    ASSERT_EQ(entity->appendLoop(kWide, {}, false, kTolerance), PvResult::Ok);
    entity->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER");
    entity->setPatternSpace(1.0);

    const struct {
        std::int32_t drawingLimit;
        bool limited;
        PvResult answer;
        std::size_t strokes;
    } cases[] = {
        {500, true, PvResult::Ok, 100},
        {50, true, PvResult::HatchIsTooDense, 0},
        {50, false, PvResult::Ok, 100},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.drawingLimit << (test.limited ? " limited" : " unlimited"));
        drawing.host.setMAXHATCHDENSITY(test.drawingLimit);
        EXPECT_EQ(entity->evaluateHatch(test.limited), test.answer);
        EXPECT_EQ(entity->hatch()->strokeCount(), test.strokes);
    }
}
