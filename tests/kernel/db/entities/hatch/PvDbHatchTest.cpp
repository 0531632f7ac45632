#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/entities/hatch/PvDbHatchGradient.h"
#include "kernel/db/entities/hatch/PvHatchXDataFiler.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/polygons/PvGeTriangulation.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"
#include "tests/kernel/db/audit/MendingAudit.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"
#include "tests/kernel/geometry/polygons/SampleRings.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <numbers>
#include <set>
#include <thread>

namespace {

/// What a hatch hands to the graphics: its strokes and the triangles of its fills.
class StrokeRecorder : public PvGiNullDraw
{
public:
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
    {
        ASSERT_EQ(points.size(), 2u);
        strokes.push_back({points[0], points[1]});
    }
    void shell(const PvGiShell& shell) override
    {
        triangles += shell.faceList.size() / 4;
        filled = fillType() == PvGiFillType::Always;
    }

    std::vector<std::pair<PvGePoint3d, PvGePoint3d>> strokes;
    std::size_t triangles = 0;
    bool filled = false;
};

/// A view that cuts curves to a deviation of its own.
class DeviationDraw : public PvGiNullDraw
{
public:
    explicit DeviationDraw(double deviation) : m_deviation(deviation) {}
    double deviation(PvGiDeviationKind, const PvGePoint3d&) const override { return m_deviation; }

private:
    double m_deviation;
};

constexpr PvGePoint2d kSquare[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

/// A hatch of horizontal lines one unit apart over the square from (0, 0) to (10, 10).
PvSmartPtr<PvDbHatch> stripedSquare()
{
    const auto hatch = pvCreate<PvDbHatch>();
    hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kSquare);
    const PvHatchPatternLine line{.angle = 0, .basePoint = {0, 0.5}, .offset = {0, 1}, .dashes = {}};
    hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", {&line, 1});
    return hatch;
}

PvSmartPtr<PvDbHatch> firstHatchOf(const PvDbDatabase& database)
{
    const auto space = database.getModelSpaceId().openObject<PvDbBlockTableRecord>();
    for (const auto& entity : space->entities()) {
        if (const auto hatch = pvCast<PvDbHatch>(entity))
            return hatch;
    }
    return nullptr;
}

struct HatchDxf : testing::Test, DxfLoad {};

} // namespace

TEST(PvDbHatch, LoopsAreInsertedAndReadByTheirKind)
{
    const auto hatch = pvCreate<PvDbHatch>();
    const PvFlags polyline = PvFlags(PvHatchLoopType::kPolyline);
    const PvGePoint2d closedTriangle[] = {{0, 0}, {4, 0}, {0, 4}, {0, 0}};
    const double bulges[] = {0, 0.5, 0, 0};
    hatch->appendLoop(polyline, kSquare);
    hatch->insertLoopAt(0, polyline, closedTriangle, bulges);
    hatch->insertLoopAt(2, polyline, kSquare);
    PvArray<PvDbHatchEdge> edges;
    edges.push_back(PvGeLineSeg2d(PvGePoint2d(0, 0), PvGePoint2d(1, 0)));
    hatch->appendLoop(PvHatchLoopType::kExternal, std::move(edges));
    ASSERT_EQ(hatch->numLoops(), 4u);

    std::span<const PvGePoint2d> vertices;
    std::span<const double> bulgesRead;
    hatch->getLoopAt(0, vertices, bulgesRead);
    EXPECT_EQ(vertices.size(), 3u);
    EXPECT_EQ(bulgesRead.size(), 4u);
    EXPECT_EQ(bulgesRead[1], 0.5);
    hatch->getLoopAt(1, vertices, bulgesRead);
    EXPECT_EQ(vertices.size(), 4u);
    std::span<const PvDbHatchEdge> edgesRead;
    hatch->getLoopAt(3, edgesRead);
    ASSERT_EQ(edgesRead.size(), 1u);
    EXPECT_EQ(edgesRead.data(), hatch->loopAt(3).edges.data());

    EXPECT_EQ(errorOf([&] { hatch->getLoopAt(0, edgesRead); }), PvResult::NotApplicable);
    EXPECT_EQ(errorOf([&] { hatch->getLoopAt(3, vertices, bulgesRead); }), PvResult::NotApplicable);
    EXPECT_EQ(errorOf([&] { hatch->getLoopAt(4, edgesRead); }), PvResult::InvalidIndex);
    EXPECT_EQ(errorOf([&] { (void)hatch->loopTypeAt(4); }), PvResult::InvalidIndex);
    EXPECT_EQ(errorOf([&] { hatch->insertLoopAt(5, polyline, kSquare); }), PvResult::InvalidIndex);
    EXPECT_EQ(errorOf([&] { hatch->insertLoopAt(0, PvHatchLoopType::kExternal, kSquare); }), PvResult::NotApplicable);
    EXPECT_EQ(errorOf([&] { hatch->insertLoopAt(0, polyline, {}); }), PvResult::InvalidIndex);
    EXPECT_EQ(errorOf([&] { hatch->removeLoopAt(4); }), PvResult::InvalidIndex);
    EXPECT_EQ(hatch->numLoops(), 4u);

    for (std::size_t left = 4; left > 0; --left)
        hatch->removeLoopAt(0);
    EXPECT_EQ(errorOf([&] { hatch->removeLoopAt(0); }), PvResult::NotApplicable);
    EXPECT_TRUE(hatch->isHatch());
    hatch->setHatchObjectType(PvDbHatch::HatchObjectType::kGradientObject);
    EXPECT_FALSE(hatch->isHatch());
}

/// Extended data keep a spline edge's degree as a 16-bit number, and no fit data.
TEST(PvDbHatchLoop, ExtendedDataKeepASplineDegreeAsAShortNumber)
{
    const PvGePoint2d controlPoints[] = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
    const PvGeNurbCurve2d spline(3, PvGeKnotVector{0, 0, 0, 0, 1, 1, 1, 1}, controlPoints);
    PvDbHatchLoop loop;
    loop.edges.push_back(spline);

    const PvResBufPtr start = PvResBuf::create(1001, u"APP");
    PvHatchXDataFiler xdata(start);
    loop.writeDwgEdges(xdata);
    std::vector<int> codes;
    for (const PvResBuf& item : PvResBufChain(start))
        codes.push_back(item.restype());
    // The application, the edge count, the degree, rational and periodic, the two counts, then 8 knots and 4 points
    // of two reals each, and nothing after them.
    ASSERT_EQ(codes.size(), 23u);
    EXPECT_EQ(std::vector(codes.begin(), codes.begin() + 7), (std::vector{1001, 1071, 1070, 1070, 1070, 1071, 1071}));
    EXPECT_EQ(start->next()->next()->getInt16(), 3);
}

TEST(PvDbHatch, StrokesItsPatternInsideItsLoops)
{
    RunningKernel kernel;
    const auto hatch = stripedSquare();
    StrokeRecorder draw;
    hatch->worldDraw(draw);
    ASSERT_EQ(draw.strokes.size(), 10u);
    for (const auto& [start, end] : draw.strokes) {
        EXPECT_NEAR(std::abs(end.x - start.x), 10.0, 1e-9);
        EXPECT_DOUBLE_EQ(start.y, end.y);
    }
    EXPECT_EQ(draw.triangles, 0u);
}

// Two families of ten lines each over the square: with a limit of 5 one family alone is too dense, and the hatch is
// left out; with 15 each family fits but not both, and the square is filled instead.
TEST(PvDbHatch, APatternTooDenseForTheLimitIsLeftOutOrFilled)
{
    const PvHatchPatternLine grid[] = {
        {.angle = 0, .basePoint = {0, 0.5}, .offset = {0, 1}, .dashes = {}},
        {.angle = std::numbers::pi / 2, .basePoint = {0.5, 0}, .offset = {1, 0}, .dashes = {}},
    };
    const struct {
        std::int32_t limit;
        PvResult answer;
        std::size_t triangles;
        bool warned;
    } cases[] = {
        {5, PvResult::HatchIsTooDense, 0, true},
        {15, PvResult::Ok, 2, false},
        {100, PvResult::Ok, 0, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.limit);
        TestDatabase drawing;
        drawing.host.setMAXHATCHDENSITY(test.limit);
        const auto hatch = stripedSquare();
        drawing.database->addPvDbObject(hatch.get());
        hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", grid);
        EXPECT_EQ(hatch->generateStrokes(PvDbHatch::strokeLimit(drawing.database.get())), test.answer);
        StrokeRecorder draw;
        hatch->worldDraw(draw);
        EXPECT_EQ(draw.strokes.size(), test.limit == 100 ? 20u : 0u);
        EXPECT_EQ(draw.triangles, test.triangles);
        EXPECT_EQ(draw.filled, test.triangles != 0);
        EXPECT_EQ(hatch->strokeCount(), draw.strokes.size());
        EXPECT_EQ(testing::Value(drawing.host.warnings, testing::Contains(testing::HasSubstr("Hatch is too dense"))),
                  test.warned);
    }
}

/// A solid fill of a spiral of 2,500 turns is cut into triangles. One whose loop crosses itself too often to be cut,
/// a star whose edges each cross all but their neighbours, fills nothing and tells the host so once, however often it
/// is drawn.
TEST(PvDbHatch, ASolidFillTooTangledToCutTellsTheHostOnce)
{
    for (const auto& [loop, isFilled] :
         {std::pair(squareSpiralRing(2'500), true), std::pair(starRing(kTooTangledStarCorners), false)}) {
        TestDatabase test;
        const auto hatch = pvCreate<PvDbHatch>();
        hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), loop);
        hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"SOLID");
        test.database->addPvDbObject(hatch.get());
        for (int draw = 0; draw < 2; ++draw) {
            StrokeRecorder recorder;
            hatch->worldDraw(recorder);
            EXPECT_EQ(recorder.triangles != 0, isFilled) << draw;
        }
        EXPECT_EQ(std::ranges::count_if(test.host.warnings,
                                        [](const std::string& text) {
                                            return text.find("crosses itself too often to be filled") !=
                                                   std::string::npos;
                                        }),
                  isFilled ? 0 : 1);
    }
}

TEST(PvDbHatch, IsStrokedOnceForEachChangeAndAgainForADrawAtAnotherDeviation)
{
    TestDatabase test;
    test.host.setMAXHATCHDENSITY(5);
    const auto hatch = stripedSquare();
    test.database->addPvDbObject(hatch.get());
    // Each stroking of this pattern, too dense for the limit, is reported.
    const auto strokings = [&] {
        return std::ranges::count_if(test.host.warnings, [](const std::string& text) {
            return text.find("Hatch is too dense") != std::string::npos;
        });
    };
    struct Step {
        double deviation;
        std::ptrdiff_t strokings;
    };
    // Views whose deviations differ only in their last bit, as scales worked out along other paths do, are one.
    const Step kSteps[] = {{0.1, 1},
                           {0.1, 1},
                           {0.5, 2},
                           {0.01, 3},
                           {0.2, 4},
                           {std::nextafter(0.2, 0.0), 4},
                           {0.2, 4},
                           {std::nextafter(0.2, 1.0), 4},
                           {std::nextafter(0.2, 0.0), 4}};
    for (const Step& step : kSteps) {
        DeviationDraw draw(step.deviation);
        hatch->worldDraw(draw);
        EXPECT_EQ(strokings(), step.strokings) << "at the deviation " << step.deviation;
    }
    EXPECT_EQ(hatch->strokeCount(), 0u);
    EXPECT_EQ(strokings(), 4);
    hatch->setPatternAngle(0.5);
    EXPECT_EQ(hatch->strokeCount(), 0u);
    EXPECT_EQ(hatch->strokeCount(), 0u);
    EXPECT_EQ(strokings(), 5);
}

TEST(PvDbHatch, ChangingItsLoopsOrItsPatternDropsTheStrokesItHad)
{
    TestDatabase test;
    const auto hatch = stripedSquare();
    test.database->addPvDbObject(hatch.get());
    EXPECT_EQ(hatch->strokeCount(), 10u);
    constexpr PvGePoint2d kIsland[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    hatch->appendLoop(PvHatchLoopType::kPolyline, kIsland);
    EXPECT_EQ(hatch->strokeCount(), 16u); // six lines cross the island and break in two
    hatch->setHatchStyle(PvHatchStyle::kIgnore);
    EXPECT_EQ(hatch->strokeCount(), 10u);
    hatch->removeLoopAt(1);
    hatch->setPatternSpace(2.0);
    StrokeRecorder draw;
    hatch->worldDraw(draw);
    EXPECT_EQ(draw.strokes.size(), hatch->strokeCount());
    EXPECT_EQ(hatch->strokeCount(), 5u); // lines at y = 2, 4, 6 and 8, and the one along the bottom edge
    hatch->transformBy(PvGeMatrix3d::scaling(2));
    EXPECT_EQ(hatch->strokeCount(), 5u);
    const PvDbEntityPtr last =
        hatch->subentPtr({.objectIds = {hatch->objectId()}, .subentId = {PvDbSubentType::Edge, 5}});
    ASSERT_TRUE(last);
    EXPECT_NEAR(pvStrictCast<PvDbLine>(last)->startPoint().distanceTo(pvStrictCast<PvDbLine>(last)->endPoint()), 20,
                1e-9);
}

TEST(PvDbHatch, AnIslandIsLeftBlank)
{
    RunningKernel kernel;
    const auto hatch = stripedSquare();
    constexpr PvGePoint2d kIsland[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    hatch->appendLoop(PvHatchLoopType::kPolyline, kIsland);
    StrokeRecorder draw;
    hatch->worldDraw(draw);
    double inked = 0;
    for (const auto& [start, end] : draw.strokes) {
        inked += start.distanceTo(end);
        EXPECT_FALSE(start.y > 2 && start.y < 8 && std::max(start.x, end.x) > 2 + 1e-9 &&
                     std::min(start.x, end.x) < 8 - 1e-9);
    }
    EXPECT_NEAR(inked, 10 * 10 - 6 * 6, 1e-9); // six lines cross the island, which takes 6 of their 10 units
}

TEST_F(HatchDxf, GroupsThatAWriterLeftOutDoNotDerailTheLoopsAfterThem)
{
    // The arc edge has no group 73, the first loop no count of source entities.
    const std::string hatch = "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|"
                              "70|1|71|0|91|2|"
                              "92|1|93|2|72|1|10|0|20|0|11|10|21|0|72|2|10|5|20|0|40|5|50|0|51|180|"
                              "92|1|93|1|72|1|10|1|20|1|11|2|21|2|97|0|"
                              "75|1|76|1|98|0|";
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + hatch + "0|ENDSEC|")), PvResult::Ok);
    const auto loaded = firstHatchOf(*database);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->numLoops(), 2u);
    ASSERT_EQ(loaded->loopAt(0).edges.size(), 2u);
    const auto& arc = std::get<PvGeCircArc2d>(loaded->loopAt(0).edges[1]);
    EXPECT_FALSE(arc.isClockWise());
    EXPECT_NEAR(arc.radius(), 5, 1e-12);
    EXPECT_EQ(loaded->loopAt(1).edges.size(), 1u);
    EXPECT_TRUE(loaded->isSolidFill());
    EXPECT_EQ(loaded->hatchStyle(), PvHatchStyle::kOuter);
}

TEST_F(HatchDxf, AGradientThatIsNotASolidFillIsMendedAndReported)
{
    const std::string hatch = "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|2|SOLID|70|0|71|0|91|1|"
                              "92|3|72|0|73|1|93|3|10|0|20|0|10|1|20|0|10|0|20|1|97|0|75|0|76|0|98|0|"
                              "450|1|451|0|452|0|453|2|463|0|63|5|463|1|63|2|470|LINEAR|";
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + hatch + "0|ENDSEC|", "9|$ACADVER|1|AC1018|")), PvResult::Ok);
    const auto loaded = firstHatchOf(*database);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isGradient());
    EXPECT_TRUE(loaded->isSolidFill());
    EXPECT_EQ(loaded->patternType(), PvDbHatch::HatchPatternType::kPreDefined);
    EXPECT_EQ(loaded->gradientColors().size(), 2u);
    EXPECT_THAT(host.warnings, testing::Contains(testing::HasSubstr("Hatch is gradient")));
}

TEST_F(HatchDxf, ARecoveredGradientThatIsNotASolidFillIsCountedAsFoundAndFixed)
{
    const std::string hatch = "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|2|SOLID|62|3|70|0|71|0|91|1|"
                              "92|3|72|0|73|1|93|3|10|0|20|0|10|1|20|0|10|0|20|1|97|0|75|0|76|1|98|0|"
                              "450|1|451|0|452|0|453|2|463|0|63|5|463|1|63|2|470|LINEAR|";
    MendingAudit audit;
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + hatch + "0|ENDSEC|", "9|$ACADVER|1|AC1018|"), &audit),
              PvResult::Ok);
    const auto loaded = firstHatchOf(*database);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isSolidFill());
    EXPECT_EQ(loaded->patternType(), PvDbHatch::HatchPatternType::kPreDefined);
    EXPECT_EQ(loaded->colorIndex(), 3); // a colour under the hatch's own marker is the entity's
    EXPECT_THAT(audit.values,
                testing::Contains("Gradient Hatch with solid flag false and/or pattern type not kPreDefined"));
    EXPECT_GE(audit.numErrors(), 1);
    EXPECT_EQ(audit.numErrors(), audit.numFixes());
    EXPECT_THAT(host.warnings, testing::Not(testing::Contains(testing::HasSubstr("Hatch is gradient"))));
}

TEST(PvDbHatch, ABagOfValuesNamingAPredefinedPatternGetsTheLinesOfThePattern)
{
    TestDatabase test;
    const PvHatchPatternLine own{.angle = 0, .basePoint = {0, 0}, .offset = {0, 2}, .dashes = {}};
    const auto hatch = stripedSquare();
    test.database->addPvDbObject(hatch.get());
    hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"ANSI31", {&own, 1});
    ASSERT_EQ(hatch->patternLines().size(), 1u);
    ASSERT_DOUBLE_EQ(hatch->patternLines()[0].angle, 0);

    PvBagFiler bag(test.database.get());
    hatch->dxfOut(bag);
    bag.nextItem();
    bag.readString();
    const auto copy = pvCreate<PvDbHatch>();
    test.database->addPvDbObject(copy.get());
    copy->dxfIn(bag);
    ASSERT_EQ(copy->patternLines().size(), 1u);
    EXPECT_NEAR(copy->patternLines()[0].angle, std::numbers::pi / 4, 1e-12); // ANSI31's, not the stored line
    EXPECT_NEAR(copy->patternLines()[0].offset.length(), 0.125, 1e-12);
}

TEST(PvDbHatchGradient, KindsAreNamedExactlyAndInvertedByTheirPrefix)
{
    bool inverted = false;
    EXPECT_EQ(PvDbHatchGradient::kindOf(u"INVLINEAR", &inverted), PvDbHatchGradient::Kind::kLinear);
    EXPECT_TRUE(inverted);
    EXPECT_EQ(PvDbHatchGradient::kindOf(u"CYLINDER", &inverted), PvDbHatchGradient::Kind::kCylinder);
    EXPECT_FALSE(inverted);
    EXPECT_EQ(PvDbHatchGradient::kindOf(u"linear"), PvDbHatchGradient::Kind::kNone);
}

TEST(PvDbHatchGradient, ALinearGradientRunsAcrossTheBoxAndStopsAtItsEdges)
{
    const PvCmColor colors[] = {PvCmColor::fromRGB(0, 0, 0), PvCmColor::fromRGB(200, 100, 0)};
    const auto gradient = PvDbHatchGradient::fromHatch(u"LINEAR", 0, 0, colors);
    ASSERT_TRUE(gradient);
    const PvGeExtents2d box({0, 0}, {10, 4});
    const struct {
        PvGePoint2d point;
        double value;
    } cases[] = {{{0, 2}, 0.0}, {{10, 2}, 1.0}, {{2.5, 0}, 0.25}, {{-5, 1}, 0.0}, {{20, 1}, 1.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(gradient->valueAt(box, c.point), c.value, 1e-12) << c.point.x;
    EXPECT_EQ(gradient->colorAt(box, {5, 2}), PvCmEntityColor(100, 50, 0));
    EXPECT_FALSE(PvDbHatchGradient::fromHatch(u"NOSUCH", 0, 0, colors));
}

namespace {

/// A square of side 10 as two triangles, and a third whose first two corners coincide.
PvGeTriangulation squareTriangles(bool withDegenerate)
{
    PvGeTriangulation triangles;
    triangles.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    triangles.triangles.push_back({.corners = {0, 1, 2}, .onBoundary = {true, true, false}});
    triangles.triangles.push_back({.corners = {0, 2, 3}, .onBoundary = {false, true, true}});
    if (withDegenerate)
        triangles.triangles.push_back({.corners = {1, 1, 3}, .onBoundary = {}});
    return triangles;
}

} // namespace

TEST(PvDbHatchGradient, ShadingCutsTrianglesWhereTheColourBendsDownToTheDeviation)
{
    const PvCmColor colors[] = {PvCmColor::fromRGB(0, 0, 0), PvCmColor::fromRGB(255, 255, 255)};
    const struct {
        PvStringView name;
        double deviation;
        bool cut;
    } cases[] = {
        {u"LINEAR", 0.1, false},
        {u"SPHERICAL", 0.1, true},
        {u"SPHERICAL", 20, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(PvString(test.name).toUtf8() + " " + std::to_string(test.deviation));
        const auto gradient = PvDbHatchGradient::fromHatch(test.name, 0, 0, colors);
        ASSERT_TRUE(gradient);
        const std::optional<PvHatchShell> shell = gradient->shade(squareTriangles(true), test.deviation, 1000000);
        ASSERT_TRUE(shell);
        EXPECT_EQ(shell->colors.size(), shell->vertices.size());
        const std::size_t triangles = shell->faceList.size() / 4;
        if (test.cut) {
            EXPECT_GT(shell->vertices.size(), 4u);
            EXPECT_GT(triangles, 2u);
        } else {
            EXPECT_EQ(shell->vertices.size(), 4u);
            // A linear gradient is left as it is; the others drop the triangle of no size.
            EXPECT_EQ(triangles, test.name == u"LINEAR" ? 3u : 2u);
        }
        for (std::size_t i = 0; test.name != u"LINEAR" && i < shell->faceList.size(); i += 4)
            EXPECT_NE(shell->faceList[i + 1], shell->faceList[i + 2]);
    }
    // Five face-list entries for each of the eight entries of the two triangles is more than a limit of 39.
    EXPECT_FALSE(PvDbHatchGradient::fromHatch(u"SPHERICAL", 0, 0, colors)->shade(squareTriangles(false), 0.1, 39));
    EXPECT_TRUE(PvDbHatchGradient::fromHatch(u"SPHERICAL", 0, 0, colors)->shade(squareTriangles(false), 0.1, 40));
}

TEST(PvDbHatch, UserDefinedLinesAreTheSpacingApartAcrossTheirAngle)
{
    TestDatabase test;
    const auto hatch = stripedSquare();
    test.database->addPvDbObject(hatch.get());
    hatch->setPatternScale(2);
    hatch->setPatternAngle(std::numbers::pi / 4);
    hatch->setPatternDouble(true);
    hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER");
    const auto lines = hatch->patternLines();
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const double angle = std::numbers::pi / 4 + i * std::numbers::pi / 2;
        EXPECT_NEAR(lines[i].angle, angle, 1e-12);
        EXPECT_NEAR(lines[i].offset.length(), 2, 1e-12);
        EXPECT_NEAR(lines[i].offset.dotProduct(PvGeVector2d(std::cos(angle), std::sin(angle))), 0, 1e-12);
        EXPECT_EQ(lines[i].basePoint, PvGePoint2d(0, 0));
    }
}

TEST(PvDbHatch, APatternBuiltAfreshFollowsTheUcsOfTheActiveViewport)
{
    TestDatabase test;
    test.database->initialize();
    {
        const auto table = test.database->getViewportTableId().safeOpenObject<PvDbViewportTable>();
        const auto active = table->getActiveViewportId().safeOpenObject<PvDbViewportTableRecord>(PvDbOpenMode::Write);
        active->setUcsPerViewport(true);
        const double turn = std::numbers::pi / 6;
        active->setUcs({{5, 1, 0}, {std::cos(turn), std::sin(turn), 0}, {-std::sin(turn), std::cos(turn), 0}});
    }
    const auto hatch = stripedSquare();
    test.database->addPvDbObject(hatch.get());
    hatch->setPatternAngle(std::numbers::pi / 4);
    const auto lines = hatch->patternLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(pvNormalizeAngle(lines[0].angle), std::numbers::pi / 6 + std::numbers::pi / 4, 1e-12);
    EXPECT_NEAR(lines[0].basePoint.x, 5, 1e-12) << "the pattern's origin is the UCS's";
    EXPECT_NEAR(lines[0].basePoint.y, 1, 1e-12);
}

TEST(PvDbHatch, GivesEachLineOfItsPatternBuildingThemWhenItHasNone)
{
    TestDatabase test;
    const auto hatch = pvCreate<PvDbHatch>();
    test.database->addPvDbObject(hatch.get());
    hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"ANSI31", {});
    ASSERT_TRUE(hatch->patternLines().empty());
    const PvHatchPatternLine built = hatch->getPatternDefinitionAt(0);
    EXPECT_NEAR(built.angle, std::numbers::pi / 4, 1e-12);
    EXPECT_NEAR(built.offset.length(), 0.125, 1e-12);
    EXPECT_EQ(errorOf([&] { (void)hatch->getPatternDefinitionAt(1); }), PvResult::InvalidIndex);

    const auto user = stripedSquare();
    test.database->addPvDbObject(user.get());
    user->setPatternSpace(3);
    EXPECT_NEAR(user->getPatternDefinitionAt(0).offset.length(), 3, 1e-12);
    EXPECT_DOUBLE_EQ(user->patternScale(), 3);
    user->setSolidFill(true);
    EXPECT_EQ(errorOf([&] { (void)user->getPatternDefinitionAt(0); }), PvResult::NotApplicable);
    EXPECT_EQ(errorOf([&] { user->setPatternSpace(1); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { user->setPatternScale(1); }), PvResult::NotApplicable);
}

TEST(PvDbHatch, APredefinedPatternIsBuiltFromItsNameWithoutTheIslandSuffix)
{
    TestDatabase test;
    const auto hatch = stripedSquare();
    test.database->addPvDbObject(hatch.get());
    hatch->setPatternScale(4);
    hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"ANSI31,_O");
    ASSERT_EQ(hatch->patternLines().size(), 1u);
    const PvHatchPatternLine& line = hatch->patternLines()[0];
    EXPECT_NEAR(line.angle, std::numbers::pi / 4, 1e-12);
    EXPECT_NEAR(line.offset.x, -0.5 * std::sqrt(0.5), 1e-12); // (0, 0.125) turned by 45 degrees, four times over
    EXPECT_NEAR(line.offset.y, 0.5 * std::sqrt(0.5), 1e-12);

    hatch->setPatternScale(0);
    hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"ANSI31");
    EXPECT_TRUE(hatch->patternLines().empty());
    EXPECT_THROW(stripedSquare()->setPattern(PvDbHatch::HatchPatternType::kPreDefined, u"ANSI31"), PvError);
}

TEST(PvDbHatch, APatternNameSetsTheIslandStyleAndASolidFillWhoseLoopsMustClose)
{
    TestDatabase test;
    const auto hatch = stripedSquare();
    test.database->addPvDbObject(hatch.get());
    using enum PvDbHatch::HatchPatternType;
    EXPECT_EQ(errorOf([&] { hatch->setPattern(kUserDefined, u"solid"); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { hatch->setPattern(kPreDefined, u"NO_SUCH"); }), PvResult::BadNameForHatchPattern);
    EXPECT_EQ(errorOf([&] { hatch->setPatternDouble(true); }), PvResult::InvalidInput);

    hatch->setPattern(kPreDefined, u"_Solid,_I");
    EXPECT_TRUE(hatch->isSolidFill());
    EXPECT_EQ(hatch->hatchStyle(), PvHatchStyle::kIgnore);
    EXPECT_EQ(hatch->patternName(), u"_Solid");
    EXPECT_EQ(errorOf([&] { hatch->setPatternAngle(1); }), PvResult::NotApplicable);

    // Becoming a fill, a hatch chains its edge loops; one that does not close leaves it a pattern.
    const auto open = stripedSquare();
    test.database->addPvDbObject(open.get());
    PvArray<PvDbHatchEdge> gap;
    gap.push_back(PvGeLineSeg2d(PvGePoint2d(0, 0), PvGePoint2d(1, 0)));
    gap.push_back(PvGeLineSeg2d(PvGePoint2d(1, 1), PvGePoint2d(0, 0)));
    open->appendLoop(PvHatchLoopType::kExternal, gap);
    EXPECT_EQ(errorOf([&] { open->setPattern(kPreDefined, u"SOLID"); }), PvResult::InvalidInput);
    EXPECT_FALSE(open->isSolidFill());
    open->removeLoopAt(1);
    open->appendLoop(PvFlags(PvHatchLoopType::kExternal) | PvFlags(PvHatchLoopType::kNotClosed), gap);
    open->setPattern(kPreDefined, u"SOLID");
    EXPECT_TRUE(open->isSolidFill());
}

TEST(PvDbHatch, AGradientTakesTwoColoursFromNoughtToOne)
{
    RunningKernel kernel;
    const auto hatch = stripedSquare();
    const PvCmColor colors[] = {PvCmColor(PvCmColor::Method::ByAci), PvCmColor(PvCmColor::Method::ByAci),
                                PvCmColor(PvCmColor::Method::ByAci)};
    constexpr double kEnds[] = {0.0, 1.0};
    constexpr double kShort[] = {0.0, 0.9};
    constexpr double kThree[] = {0.0, 0.5, 1.0};
    EXPECT_EQ(errorOf([&] { hatch->setGradientColors(std::span(colors, 2), kEnds); }), PvResult::NotApplicable);
    EXPECT_EQ(errorOf([&] { hatch->setGradientName(u"LINEAR"); }), PvResult::NotApplicable);
    hatch->setHatchObjectType(PvDbHatch::HatchObjectType::kGradientObject);
    EXPECT_TRUE(hatch->isSolidFill());
    EXPECT_EQ(hatch->patternName(), u"SOLID");
    EXPECT_EQ(errorOf([&] { hatch->setGradientColors(std::span(colors, 2), kShort); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { hatch->setGradientColors(colors, kThree); }), PvResult::NotImplementedYet);
    hatch->setGradientColors(std::span(colors, 2), kEnds);
    hatch->setGradientName(u"INVCYLINDER");
    hatch->setGradientAngle(0.5);
    EXPECT_EQ(hatch->gradientColors().size(), 2u);
    EXPECT_EQ(hatch->gradientName(), u"INVCYLINDER");
    EXPECT_DOUBLE_EQ(hatch->gradientAngle(), 0.5);
}

TEST(PvDbHatch, APatternThatNoneHasIsReportedOncePerDrawingAndName)
{
    TestDatabase test;
    const auto hatchOf = [&](PvStringView name) {
        const auto hatch = pvCreate<PvDbHatch>();
        hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kSquare);
        test.database->addPvDbObject(hatch.get());
        // As a file gives it: the name without lines.
        hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, name, {});
        return hatch;
    };
    const auto hatches = {hatchOf(u"NO_SUCH"), hatchOf(u"no_such,_O"), hatchOf(u"NOR_THIS")};
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& hatch : hatches) {
            StrokeRecorder draw;
            hatch->worldDraw(draw);
            EXPECT_TRUE(draw.strokes.empty());
        }
    }
    EXPECT_EQ(std::ranges::count_if(
                  test.host.warnings,
                  [](const std::string& text) { return text.find("Bad name for Hatch pattern") != std::string::npos; }),
              2);
}

TEST(PvDbHatch, ThreadsThatDrawHatchesOfAPatternThatNoneHasReportItOnce)
{
    // As when threads draw one drawing side by side: each its own hatches, the drawing's first warning of the pattern
    // made while they draw.
    constexpr int kThreads = 4;
    constexpr int kHatchesEach = 25;
    TestDatabase test;
    std::vector<std::vector<PvSmartPtr<PvDbHatch>>> hatches(kThreads);
    for (auto& own : hatches) {
        for (int i = 0; i < kHatchesEach; ++i) {
            const auto hatch = pvCreate<PvDbHatch>();
            hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kSquare);
            test.database->addPvDbObject(hatch.get());
            hatch->setPattern(PvDbHatch::HatchPatternType::kPreDefined, i % 2 ? u"no_such" : u"NO_SUCH,_O", {});
            own.push_back(hatch);
        }
    }
    const PvDbSharedReadingScope reading(*test.database);
    pvThreadsCounter().increase({}, 0);
    std::latch start(kThreads);
    std::atomic<int> drawnEmpty = 0;
    {
        std::vector<std::jthread> threads;
        for (const auto& own : hatches) {
            threads.emplace_back([&] {
                start.arrive_and_wait();
                for (const auto& hatch : own) {
                    StrokeRecorder draw;
                    hatch->worldDraw(draw);
                    drawnEmpty += draw.strokes.empty();
                }
            });
        }
    }
    pvThreadsCounter().decrease({});

    EXPECT_EQ(drawnEmpty, kThreads * kHatchesEach);
    EXPECT_EQ(std::ranges::count_if(
                  test.host.warnings,
                  [](const std::string& text) { return text.find("Bad name for Hatch pattern") != std::string::npos; }),
              1);
}

TEST_F(HatchDxf, AHatchWithoutStoredLinesDrawsItsPatternAtItsOriginOverItsBackground)
{
    const std::string hatch = "0|HATCH|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|2|NET|70|0|71|0|91|1|"
                              "92|3|72|0|73|1|93|4|10|0|20|0|10|1|20|0|10|1|20|1|10|0|20|1|97|0|75|0|76|1|"
                              "52|0|41|1|77|0|78|0|98|0|"
                              "1001|ACAD|1010|0.05|1020|0.0625|1030|0|"
                              "1001|HATCHBACKGROUNDCOLOR|1071|-1040187392|";
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + hatch + "0|ENDSEC|")), PvResult::Ok);
    const auto loaded = firstHatchOf(*database);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->patternLines().empty());
    EXPECT_EQ(loaded->patternOrigin(), PvGePoint2d(0.05, 0.0625));
    EXPECT_FALSE(loaded->backgroundColor().isNone());
    StrokeRecorder draw;
    loaded->worldDraw(draw);
    EXPECT_EQ(draw.triangles, 2u);
    // NET is two families of lines 0.125 apart; placed at the origin, the first of each lies 0.05 and 0.0625 in.
    ASSERT_EQ(draw.strokes.size(), 16u);
    std::set<double> across;
    for (const auto& [start, end] : draw.strokes)
        across.insert(std::round((start.y == end.y ? start.y : start.x) * 1e6) / 1e6);
    EXPECT_TRUE(across.contains(0.0625));
    EXPECT_TRUE(across.contains(0.05));
}

TEST(PvDbHatch, AnOutermostLoopTakesItsAreaAway)
{
    RunningKernel kernel;
    const auto edgesOf = [](std::initializer_list<PvGePoint2d> corners) {
        PvArray<PvDbHatchEdge> edges;
        const std::vector<PvGePoint2d> points(corners);
        for (std::size_t i = 0; i < points.size(); ++i)
            edges.push_back(PvGeLineSeg2d(points[i], points[(i + 1) % points.size()]));
        return edges;
    };
    struct Case {
        bool outermost;
        double area;
    };
    for (const Case c : {Case{true, 8}, Case{false, 12}}) {
        const auto hatch = pvCreate<PvDbHatch>();
        hatch->appendLoop(PvHatchLoopType::kExternal, edgesOf({{0, 0}, {5, 0}, {5, 2}, {0, 2}}));
        hatch->appendLoop(c.outermost ? PvFlags(PvHatchLoopType::kOutermost) : PvFlags<PvHatchLoopType>(),
                          edgesOf({{1, 1}, {1, 1.5}, {5, 1.5}, {5, 1}}));
        EXPECT_NEAR(*hatch->getArea(), c.area, 1e-12);
    }
    // Two vertices with a bulge of 1 make a circle of radius 1; a clockwise arc edge counts as much.
    const auto disc = pvCreate<PvDbHatch>();
    constexpr PvGePoint2d kDiameter[] = {{-1, 0}, {1, 0}};
    constexpr double kHalfCircles[] = {1, 1};
    disc->appendLoop(PvHatchLoopType::kPolyline, kDiameter, kHalfCircles);
    PvArray<PvDbHatchEdge> clockwise;
    clockwise.push_back(PvGeCircArc2d(PvGePoint2d(10, 0), 1, 0, 2 * std::numbers::pi, PvGeVector2d::kXAxis, true));
    disc->appendLoop(PvHatchLoopType::kExternal, clockwise);
    EXPECT_NEAR(*disc->getArea(), 2 * std::numbers::pi, 1e-9);
}

TEST(PvDbHatch, ExplodesIntoLinesOrSolids)
{
    TestDatabase test;
    const auto striped = stripedSquare();
    test.database->addPvDbObject(striped.get());
    PvDbEntityPtrArray lines;
    ASSERT_EQ(striped->explode(lines), PvResult::Ok);
    EXPECT_EQ(lines.size(), 10u);
    EXPECT_TRUE(std::ranges::all_of(lines, [](const auto& piece) { return piece->template isKindOf<PvDbLine>(); }));

    const auto solid = stripedSquare();
    test.database->addPvDbObject(solid.get());
    solid->setSolidFill(true);
    PvDbEntityPtrArray solids;
    ASSERT_EQ(solid->explode(solids), PvResult::Ok);
    EXPECT_GE(solids.size(), 1u);
    EXPECT_TRUE(std::ranges::all_of(solids, [](const auto& piece) { return piece->template isKindOf<PvDbSolid>(); }));
}

TEST(PvDbHatch, AStretchIsRefusedButAStretchedCopyTurnsItsArcsIntoEllipses)
{
    RunningKernel kernel;
    const auto hatch = pvCreate<PvDbHatch>();
    constexpr PvGePoint2d kDiameter[] = {{-1, 0}, {1, 0}};
    constexpr double kHalfCircles[] = {1, 1};
    hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), kDiameter,
                      kHalfCircles);
    PvArray<PvDbHatchEdge> circle;
    circle.push_back(PvGeCircArc2d(PvGePoint2d(10, 0), 1));
    hatch->appendLoop(PvHatchLoopType::kExternal, circle);
    const PvGeMatrix3d stretch = PvGeMatrix3d::scaling(PvGeScale3d(2, 1, 1));

    EXPECT_EQ(hatch->transformBy(stretch), PvResult::CannotTransformByNonUniformScalingMatrix);
    EXPECT_TRUE(hatch->loopAt(0).isPolyline());
    EXPECT_NEAR(*hatch->getArea(), 2 * std::numbers::pi, 1e-9);

    PvDbEntityPtr copy;
    ASSERT_EQ(hatch->getTransformedCopy(stretch, copy), PvResult::Ok);
    const auto stretched = pvCast<PvDbHatch>(copy);
    ASSERT_TRUE(stretched);
    const PvDbHatchLoop& bulged = stretched->loopAt(0);
    EXPECT_FALSE(bulged.isPolyline());
    ASSERT_EQ(bulged.edges.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<PvGeEllipArc2d>(bulged.edges[0]));
    ASSERT_TRUE(std::holds_alternative<PvGeEllipArc2d>(stretched->loopAt(1).edges[0]));
    EXPECT_NEAR(std::get<PvGeEllipArc2d>(stretched->loopAt(1).edges[0]).center().x, 20, 1e-12);
    // Stretching by 2 along x doubles every area.
    EXPECT_NEAR(*stretched->getArea(), 4 * std::numbers::pi, 1e-9);
}

TEST(PvDbHatch, ThePatternTurnsAndMirrorsWithTheHatchButAFillKeepsItsAngle)
{
    RunningKernel kernel;
    constexpr double kAngle = 0.3;
    struct Case {
        PvGeMatrix3d matrix;
        double angle;
    };
    const Case cases[] = {
        {PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kZAxis), kAngle + std::numbers::pi / 2},
        {PvGeMatrix3d::mirroring(PvGePlane(PvGePoint3d(), PvGeVector3d::kXAxis)), std::numbers::pi - kAngle},
        {PvGeMatrix3d::scaling(3), kAngle},
    };
    for (const Case& c : cases) {
        const auto hatch = stripedSquare();
        hatch->setPatternAngle(kAngle);
        ASSERT_EQ(hatch->transformBy(c.matrix), PvResult::Ok);
        EXPECT_NEAR(hatch->patternAngle(), c.angle, 1e-12);
        EXPECT_NEAR(hatch->patternScale(), c.matrix.scale(), 1e-12);

        const auto solid = stripedSquare();
        solid->setPatternAngle(kAngle);
        solid->setSolidFill(true);
        ASSERT_EQ(solid->transformBy(c.matrix), PvResult::Ok);
        EXPECT_NEAR(solid->patternAngle(), kAngle, 1e-12);
    }
}

TEST(PvDbHatch, EachStrokeIsAnEdgeNamedByItsMarker)
{
    TestDatabase test;
    const auto hatch = stripedSquare();
    hatch->setNormal(-PvGeVector3d::kZAxis);
    hatch->setElevation(2);
    test.database->addPvDbObject(hatch.get());
    StrokeRecorder draw;
    hatch->worldDraw(draw);
    ASSERT_EQ(hatch->strokeCount(), draw.strokes.size());

    PvArray<PvDbFullSubentPath> paths;
    constexpr auto kEdge = PvDbSubentType::Edge;
    EXPECT_EQ(hatch->getSubentPathsAtGsMarker(PvDbSubentType::Face, 3, {}, {}, paths), PvResult::WrongSubentityType);
    EXPECT_EQ(hatch->getSubentPathsAtGsMarker(kEdge, 0, {}, {}, paths), PvResult::InvalidIndex);
    EXPECT_EQ(hatch->getSubentPathsAtGsMarker(kEdge, 11, {}, {}, paths), PvResult::InvalidIndex);
    ASSERT_EQ(hatch->getSubentPathsAtGsMarker(kEdge, 3, {}, {}, paths), PvResult::Ok);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], (PvDbFullSubentPath{{hatch->objectId()}, {kEdge, 3}}));

    PvArray<PvGiMarker> markers;
    ASSERT_EQ(hatch->getGsMarkersAtSubentPath(paths[0], markers), PvResult::Ok);
    EXPECT_EQ(markers, PvArray<PvGiMarker>({3}));
    EXPECT_EQ(hatch->getGsMarkersAtSubentPath({{}, {PvDbSubentType::Face, 3}}, markers), PvResult::WrongSubentityType);
    EXPECT_EQ(hatch->getGsMarkersAtSubentPath({{}, {PvDbSubentType::Face, 0}}, markers), PvResult::InvalidIndex);

    // The part is the stroke where it was drawn, in the world.
    const auto line = pvCast<PvDbLine>(hatch->subentPtr(paths[0]));
    ASSERT_TRUE(line);
    const PvGeMatrix3d toWorld =
        PvGeMatrix3d::planeToWorld(-PvGeVector3d::kZAxis) * PvGeMatrix3d::translation({0, 0, 2});
    EXPECT_TRUE(line->startPoint().isEqualTo(toWorld * draw.strokes[2].first));
    EXPECT_TRUE(line->endPoint().isEqualTo(toWorld * draw.strokes[2].second));
    EXPECT_FALSE(hatch->subentPtr({{}, {kEdge, 11}}));

    hatch->setSolidFill(true);
    EXPECT_EQ(hatch->strokeCount(), 0u);
    EXPECT_EQ(hatch->getSubentPathsAtGsMarker(kEdge, 3, {}, {}, paths), PvResult::InvalidInput);
    EXPECT_EQ(hatch->getGsMarkersAtSubentPath(paths[0], markers), PvResult::InvalidInput);
    EXPECT_FALSE(hatch->subentPtr(paths[0]));
}

TEST_F(HatchDxf, AnAuditDropsRepeatedVerticesAndSourcesThatDoNotFollowTheHatch)
{
    // The loop names the line as its source, but the line does not know the hatch.
    const std::string entities = "0|LINE|5|A0|8|0|100|AcDbEntity|100|AcDbLine|10|0|20|0|30|0|11|10|21|0|31|0|"
                                 "0|HATCH|5|A1|8|0|100|AcDbEntity|100|AcDbHatch|10|0|20|0|30|0|2|SOLID|70|1|71|1|"
                                 "91|1|92|3|72|0|73|1|93|5|10|0|20|0|10|10|20|0|10|10|20|0|10|10|20|10|10|0|20|10|"
                                 "97|1|330|A0|75|0|76|1|98|0|";
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + entities + "0|ENDSEC|")), PvResult::Ok);
    ASSERT_TRUE(firstHatchOf(*database));
    const auto hatch = firstHatchOf(*database)->objectId().openObject<PvDbHatch>(PvDbOpenMode::Write);
    ASSERT_EQ(hatch->loopAt(0).sourceIds.size(), 1u);
    MendingAudit info;
    hatch->audit(info);
    EXPECT_THAT(info.values, testing::Contains(testing::HasSubstr("missing Hatch as reactor")));
    EXPECT_THAT(info.values, testing::Contains(testing::HasSubstr("invalid boundary data")));
    EXPECT_TRUE(hatch->loopAt(0).sourceIds.empty());
    EXPECT_FALSE(hatch->associative());
    EXPECT_EQ(hatch->loopAt(0).vertices.size(), 4u);
    EXPECT_FALSE(hatch->isErased());
}

namespace {

/// A drawing with a hatch in its model space, and the entities that are to bound it.
struct BoundedHatch : testing::Test {
    BoundedHatch() { test.database->initialize(); }

    template <class Entity>
    PvDbObjectId add(const PvSmartPtr<Entity>& entity)
    {
        return test.database->getModelSpaceId()
            .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
            ->appendEntity(entity);
    }
    PvDbObjectId addLine(PvGePoint3d start, PvGePoint3d end)
    {
        const auto line = pvCreate<PvDbLine>();
        line->setStartPoint(start);
        line->setEndPoint(end);
        return add(line);
    }
    PvDbObjectId addPolyline(std::initializer_list<PvGePoint2d> vertices, bool closed)
    {
        const auto polyline = pvCreate<PvDbPolyline>();
        std::size_t index = 0;
        for (const PvGePoint2d& vertex : vertices)
            polyline->addVertexAt(index++, vertex);
        polyline->setClosed(closed);
        return add(polyline);
    }

    TestDatabase test;
    PvSmartPtr<PvDbHatch> hatch = pvCreate<PvDbHatch>();
};

} // namespace

TEST_F(BoundedHatch, ALoopTakesTheCurvesOfTheEntitiesThatBoundIt)
{
    const auto circle = pvCreate<PvDbCircle>();
    circle->setCenter({5, 5, 0});
    circle->setRadius(2);
    const PvDbObjectId circleId = add(circle);
    const PvDbObjectId open = addPolyline({{0, 0}, {10, 0}, {10, 10}}, false);
    const PvDbObjectId closed = addPolyline({{0, 0}, {10, 0}, {10, 10}}, true);
    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&circleId, 1));
    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&open, 1));
    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&closed, 1));
    ASSERT_EQ(hatch->numLoops(), 3u);
    ASSERT_EQ(hatch->loopAt(0).edges.size(), 1u);
    const auto& arc = std::get<PvGeCircArc2d>(hatch->loopAt(0).edges[0]);
    EXPECT_EQ(arc.center(), PvGePoint2d(5, 5));
    EXPECT_NEAR(arc.radius(), 2, 1e-12);
    EXPECT_EQ(hatch->loopAt(1).edges.size(), 2u);
    EXPECT_EQ(hatch->loopAt(2).edges.size(), 3u);
    EXPECT_EQ(hatch->loopAt(2).sourceIds.size(), 1u);
    EXPECT_NEAR(*hatch->getArea(), 4 * std::numbers::pi + 50 + 50, 1e-9);
    EXPECT_THROW(hatch->appendLoop(PvHatchLoopType::kPolyline, std::span(&closed, 1)), PvError);
}

TEST_F(BoundedHatch, ANewAssociativeHatchFollowsItsSourcesFromItsFirstCloseUntilItIsNoLongerAssociative)
{
    const auto addCircle = [&] {
        const auto circle = pvCreate<PvDbCircle>();
        circle->setRadius(2);
        return add(circle);
    };
    const PvDbObjectId kept = addCircle();
    const PvDbObjectId erased = addCircle();
    const auto closedHatchOf = [&](PvDbObjectId source, bool eraseSource) {
        const auto made = pvCreate<PvDbHatch>();
        made->appendLoop(PvHatchLoopType::kExternal, std::span(&source, 1));
        if (eraseSource)
            source.safeOpenObject<PvDbObject>(PvDbOpenMode::Write)->erase();
        return add(made);
    };

    const PvDbObjectId following = closedHatchOf(kept, false);
    EXPECT_TRUE(kept.safeOpenObject<PvDbObject>()->hasPersistentReactor(following));
    const auto hatch = following.safeOpenObject<PvDbHatch>(PvDbOpenMode::Write);
    hatch->setAssociative(false);
    EXPECT_FALSE(kept.safeOpenObject<PvDbObject>()->hasPersistentReactor(following));
    EXPECT_TRUE(hatch->loopAt(0).sourceIds.empty());

    const auto orphan = closedHatchOf(erased, true).safeOpenObject<PvDbHatch>();
    EXPECT_FALSE(orphan->associative()) << "a source that is gone";
    EXPECT_TRUE(orphan->loopAt(0).sourceIds.empty());
}

TEST_F(BoundedHatch, ARoundEllipseGivesACircularArcAndAFlatOneAnEllipticArc)
{
    const auto round = pvCreate<PvDbEllipse>();
    round->set({5, 5, 0}, PvGeVector3d::kZAxis, {3, 0, 0}, 1.0, 0, std::numbers::pi);
    const auto flat = pvCreate<PvDbEllipse>();
    flat->set({5, 5, 0}, PvGeVector3d::kZAxis, {3, 0, 0}, 0.5);
    const PvDbObjectId ids[] = {add(round), add(flat)};
    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(ids, 1));
    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(ids + 1, 1));
    const auto* arc = std::get_if<PvGeCircArc2d>(&hatch->loopAt(0).edges[0]);
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->radius(), 3, 1e-12);
    EXPECT_FALSE(arc->isClockWise());
    EXPECT_TRUE(arc->startPoint().isEqualTo({8, 5}));
    EXPECT_TRUE(arc->endPoint().isEqualTo({2, 5}));
    EXPECT_TRUE(std::holds_alternative<PvGeEllipArc2d>(hatch->loopAt(1).edges[0]));
}

TEST_F(BoundedHatch, ATextOrAFrameGivesTheBoxAroundItAsATextBoxLoop)
{
    const auto text = pvCreate<PvDbMText>();
    text->setContents(u"NOTE");
    text->setTextHeight(1);
    text->setAttachment(PvDbMText::Attachment::MiddleCenter);
    text->setLocation({5, 5, 0});
    const PvDbObjectId textId = add(text);
    const auto frame = pvCreate<PvDbFcf>();
    frame->setText(u"A%%vB");
    frame->setLocation({20, 0, 0});
    const PvDbObjectId frameId = add(frame);

    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&textId, 1));
    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&frameId, 1));
    ASSERT_EQ(hatch->numLoops(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(hatch->loopTypeAt(i).has(PvHatchLoopType::kTextbox));
        EXPECT_EQ(hatch->loopAt(i).edges.size(), 4u);
    }
    // The text's box stands a quarter of its height outside it, centred on its location.
    const auto& top = std::get<PvGeLineSeg2d>(hatch->loopAt(0).edges[1]);
    EXPECT_NEAR(top.startPoint().distanceTo(top.endPoint()), text->actualWidth() + 0.5, 1e-9);
    EXPECT_NEAR((top.startPoint().x + top.endPoint().x) / 2, 5, 1e-9);
    EXPECT_NEAR(top.startPoint().y, 5 + text->actualHeight() / 2 + 0.25, 1e-9);
    const std::vector<PvGePoint3d> corners = frame->frameCorners();
    EXPECT_EQ(std::get<PvGeLineSeg2d>(hatch->loopAt(1).edges[0]).startPoint(), PvGePoint2d(corners[0].x, corners[0].y));
}

TEST_F(BoundedHatch, AnImageGivesTheParallelogramItSpans)
{
    const auto image = pvCreate<PvDbRasterImage>();
    ASSERT_TRUE(image->setOrientation({1, 1, 0}, {4, 0, 0}, {1, 2, 0}));
    const PvDbObjectId imageId = add(image);
    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&imageId, 1));
    const PvDbHatchLoop& loop = hatch->loopAt(0);
    ASSERT_EQ(loop.edges.size(), 4u);
    constexpr PvGePoint2d kCorners[] = {{1, 1}, {2, 3}, {6, 3}, {5, 1}};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(std::get<PvGeLineSeg2d>(loop.edges[i]).startPoint().isEqualTo(kCorners[i])) << "corner " << i;
}

TEST_F(BoundedHatch, ASingleLineTextGivesItsBoxAThirdOfItsHeightOutsideItAlsoWhenTurned)
{
    for (const double rotation : {0.0, std::numbers::pi / 2}) {
        const auto text = pvCreate<PvDbText>();
        text->setTextString(u"NOTE");
        text->setHeight(3);
        text->setPosition({5, 5, 0});
        text->setRotation(rotation);
        const PvDbObjectId textId = add(text);
        const auto loop = pvCreate<PvDbHatch>();
        loop->appendLoop(PvHatchLoopType::kExternal, std::span(&textId, 1));
        ASSERT_TRUE(loop->loopTypeAt(0).has(PvHatchLoopType::kTextbox));
        ASSERT_EQ(loop->loopAt(0).edges.size(), 4u);

        const std::array<PvGePoint3d, 4> bounds = text->getBoundingPoints();
        const double width = bounds[0].distanceTo(bounds[1]);
        const double height = bounds[0].distanceTo(bounds[2]);
        ASSERT_GT(width, 0);
        // Lower left to upper left, then along the top: both sides grown by a margin at each end.
        const auto& left = std::get<PvGeLineSeg2d>(loop->loopAt(0).edges[0]);
        const auto& top = std::get<PvGeLineSeg2d>(loop->loopAt(0).edges[1]);
        EXPECT_NEAR(left.startPoint().distanceTo(left.endPoint()), height + 2, 1e-9);
        EXPECT_NEAR(top.startPoint().distanceTo(top.endPoint()), width + 2, 1e-9);
        const PvGeVector2d along = top.endPoint() - top.startPoint();
        EXPECT_NEAR(std::atan2(along.y, along.x), rotation, 1e-9);
    }
}

TEST_F(BoundedHatch, ABlockReferenceGivesItsBlocksCurvesPlacedAndTheBoxesOfItsAttributes)
{
    auto block = addRecord(test.database->getBlockTableId(), u"Square")
                     .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    constexpr PvGePoint3d kCorners[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    for (std::size_t i = 0; i < 4; ++i)
        block->appendEntity(pvCreate<PvDbLine>(kCorners[i], kCorners[(i + 1) % 4]));
    // A text in the block gives its box where the reference places it; a definition of an attribute gives nothing.
    auto note = pvCreate<PvDbText>();
    note->setTextString(u"NOTE");
    note->setPosition({1, 2, 0});
    block->appendEntity(note);
    auto definition = pvCreate<PvDbAttributeDefinition>();
    definition->setTag(u"NAME");
    definition->setTextString(u"NAME");
    definition->setPosition({1, 3, 0});
    block->appendEntity(definition);
    const PvDbObjectId blockId = block->objectId();
    block.reset();

    auto reference = pvCreate<PvDbBlockReference>();
    reference->setBlockTableRecord(blockId);
    reference->setPosition({10, 0, 0});
    const PvDbObjectId referenceId = add(reference);
    auto attribute = pvCreate<PvDbAttribute>();
    attribute->setTag(u"NAME");
    attribute->setTextString(u"DOOR");
    attribute->setPosition({11, 1, 0});
    reference->appendAttribute(attribute.get());
    attribute.reset();
    reference.reset();

    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&referenceId, 1));
    const PvDbHatchLoop& loop = hatch->loopAt(0);
    ASSERT_EQ(loop.edges.size(), 12u); // the square, the box of the text, the box of the attribute
    EXPECT_EQ(std::get<PvGeLineSeg2d>(loop.edges[0]).startPoint(), PvGePoint2d(10, 0));
    EXPECT_FALSE(loop.type.has(PvHatchLoopType::kTextbox));

    // The text's box is the one that the text gives where the reference puts it.
    auto placedNote = pvCreate<PvDbText>();
    placedNote->setTextString(u"NOTE");
    placedNote->setPosition({11, 2, 0});
    const PvDbObjectId placedId = add(placedNote);
    placedNote.reset();
    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&placedId, 1));
    const PvDbHatchLoop& placed = hatch->loopAt(1);
    ASSERT_EQ(placed.edges.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::get<PvGeLineSeg2d>(hatch->loopAt(0).edges[4 + i])
                        .startPoint()
                        .isEqualTo(std::get<PvGeLineSeg2d>(placed.edges[i]).startPoint()))
            << "corner " << i;
    }
}

TEST_F(BoundedHatch, AnOldStylePolylineGivesNoEdgeBetweenRepeatedVertices)
{
    auto polyline = pvCreate<PvDb2dPolyline>();
    const PvDbObjectId id = add(polyline);
    for (const PvGePoint3d& point :
         {PvGePoint3d(0, 0, 0), PvGePoint3d(5, 0, 0), PvGePoint3d(5, 0, 0), PvGePoint3d(5, 5, 0)})
        polyline->appendVertexAt(point);
    polyline->setClosed(true);
    polyline.reset();
    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&id, 1));
    EXPECT_EQ(hatch->loopAt(0).edges.size(), 3u);
    EXPECT_NEAR(*hatch->getArea(), 12.5, 1e-9);

    const PvDbObjectId empty = add(pvCreate<PvDb2dPolyline>());
    EXPECT_EQ(errorOf([&] { hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&empty, 1)); }),
              PvResult::DegenerateGeometry);
}

namespace {

/// Counts what a hatch tells the watcher of its class.
class CountingHatchWatcher : public PvDbEvalWatcherPE
{
    PV_DECLARE_CLASS(CountingHatchWatcher, PvDbEvalWatcherPE);

    void modified(PvDbObject& watcher, const PvDbObject& changed) const override
    {
        ++calls;
        selfReports += &watcher == &changed;
    }

    mutable int calls = 0;
    mutable int selfReports = 0;
};
PV_DEFINE_CLASS(CountingHatchWatcher);

} // namespace

TEST_F(BoundedHatch, AnAssociativeHatchChangedWhileOpenTellsItsWatcherWhenItCloses)
{
    const auto watcher = pvCreate<CountingHatchWatcher>();
    PvDbHatch::classDescriptor()->addExtension(PvDbEvalWatcherPE::classDescriptor(), watcher);
    const PvDbObjectId sides[] = {addPolyline({{0, 0}, {10, 0}, {10, 10}}, true)};
    const PvDbObjectId id = [&] {
        const auto made = pvCreate<PvDbHatch>();
        made->appendLoop(PvHatchLoopType::kExternal, sides);
        return add(made);
    }();
    ASSERT_TRUE(sides[0].safeOpenObject<PvDbObject>()->hasPersistentReactor(id));
    const int afterCreation = watcher->calls;

    id.safeOpenObject<PvDbHatch>(PvDbOpenMode::Write)->setElevation(2);
    const int afterChange = watcher->calls;
    (void)id.safeOpenObject<PvDbHatch>(PvDbOpenMode::Write);
    const int afterUnchanged = watcher->calls;
    {
        const auto open = id.safeOpenObject<PvDbHatch>(PvDbOpenMode::Write);
        open->setAssociative(false);
        open->setElevation(3);
    }
    PvDbHatch::classDescriptor()->removeExtension(PvDbEvalWatcherPE::classDescriptor());

    EXPECT_EQ(afterCreation, 0) << "a new hatch becomes a reactor instead";
    EXPECT_EQ(afterChange, 1);
    EXPECT_EQ(watcher->selfReports, 1);
    EXPECT_EQ(afterUnchanged, 1) << "opened for write and left as it was";
    EXPECT_EQ(watcher->calls, 1) << "a hatch that follows nothing";
}

TEST_F(BoundedHatch, ACloneStaysAssociativeOnlyWhenItsSourcesAreClonedWithIt)
{
    const auto circle = pvCreate<PvDbCircle>();
    circle->setRadius(2);
    const PvDbObjectId circleId = add(circle);
    hatch->appendLoop(PvHatchLoopType::kExternal, std::span(&circleId, 1));
    const PvDbObjectId hatchId = add(hatch);
    hatch.reset();
    const PvDbObjectId space = test.database->getModelSpaceId();

    const auto cloneOf = [&](std::vector<PvDbObjectId> ids) {
        PvDbIdMapping mapping;
        pvDbDeepCloneObjects(*test.database, ids, space, mapping);
        return mapping.valueOf(hatchId).safeOpenObject<PvDbHatch>();
    };
    const auto alone = cloneOf({hatchId});
    EXPECT_FALSE(alone->associative());
    EXPECT_TRUE(alone->loopAt(0).sourceIds.empty());

    const auto together = cloneOf({circleId, hatchId});
    EXPECT_TRUE(together->associative());
    ASSERT_EQ(together->loopAt(0).sourceIds.size(), 1u);
    EXPECT_NE(together->loopAt(0).sourceIds[0], circleId) << "its own circle's clone";
}

TEST_F(BoundedHatch, AFillChainsItsEdgesHeadToTailAndRefusesEdgesThatDoNotClose)
{
    hatch->setSolidFill(true);
    const PvDbObjectId sides[] = {addLine({0, 0, 0}, {10, 0, 0}), addLine({10, 10, 0}, {0, 10, 0}),
                                  addLine({10, 10, 0}, {10, 0, 0}), addLine({0, 0, 0}, {0, 10, 0})};
    hatch->appendLoop(PvHatchLoopType::kExternal, sides);
    const PvDbHatchLoop& loop = hatch->loopAt(0);
    ASSERT_EQ(loop.edges.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& edge = std::get<PvGeLineSeg2d>(loop.edges[i]);
        const auto& next = std::get<PvGeLineSeg2d>(loop.edges[(i + 1) % 4]);
        EXPECT_EQ(edge.endPoint(), next.startPoint()) << i;
    }

    const PvDbObjectId open[] = {addLine({0, 0, 0}, {10, 0, 0}), addLine({10, 0, 0}, {10, 10, 0}),
                                 addLine({10, 10, 0}, {0, 9, 0})};
    EXPECT_EQ(errorOf([&] { hatch->appendLoop(PvHatchLoopType::kExternal, open); }), PvResult::InvalidInput);
    PvArray<PvDbHatchEdge> gap;
    gap.push_back(PvGeLineSeg2d(PvGePoint2d(0, 0), PvGePoint2d(1, 0)));
    gap.push_back(PvGeLineSeg2d(PvGePoint2d(1, 1), PvGePoint2d(0, 0)));
    EXPECT_EQ(errorOf([&] { hatch->appendLoop(PvHatchLoopType::kExternal, gap); }), PvResult::InvalidInput);
    EXPECT_EQ(hatch->numLoops(), 1u);
}

TEST_F(BoundedHatch, LinesInAnyOrderMakeALoopThatFills)
{
    const PvDbObjectId sides[] = {addLine({0, 0, 0}, {10, 0, 0}), addLine({10, 10, 0}, {10, 0, 0}),
                                  addLine({10, 10, 0}, {0, 10, 0}), addLine({0, 0, 0}, {0, 10, 0})};
    hatch->setAssociative(false);
    hatch->appendLoop(PvHatchLoopType::kExternal, sides);
    EXPECT_EQ(hatch->loopAt(0).edges.size(), 4u);
    EXPECT_TRUE(hatch->loopAt(0).sourceIds.empty());
    hatch->setSolidFill(true);
    StrokeRecorder draw;
    hatch->worldDraw(draw);
    EXPECT_EQ(draw.triangles, 2u);
}

namespace {

/// The little-endian bytes of a round-trip gradient record.
class RecordBytes
{
public:
    template <class T>
    RecordBytes& add(T value)
    {
        const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
        bytes.insert(bytes.end(), first, first + sizeof(T));
        return *this;
    }
    RecordBytes& addText(const std::string& text)
    {
        add<std::int32_t>(static_cast<std::int32_t>(text.size() + 1));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
    RecordBytes& addColor(double value, std::uint32_t color)
    {
        return add(value)
            .add<std::int32_t>(24)
            .add<std::int16_t>(1)
            .add<std::int16_t>(0)
            .add(color)
            .add<std::int32_t>(0)
            .add<std::int32_t>(0)
            .add<std::int32_t>(0);
    }
    PvBinaryData data() const { return PvBinaryData(bytes.begin(), bytes.end()); }

    std::vector<std::uint8_t> bytes;
};

PvResBufPtr gradientRecord(const std::string& name, bool cutShort = false)
{
    const std::uint32_t red = PvCmColor::fromRGB(255, 0, 0).color();
    const std::uint32_t blue = PvCmColor::fromRGB(0, 0, 255).color();
    RecordBytes block;
    const bool nameApart = name.size() >= 11;
    block.add<std::int32_t>(nameApart ? 88 : 0).add<std::int32_t>(nameApart ? 3 : 2).add<std::int32_t>(1);
    block.add<std::int32_t>(0).add(0.5).add(0.25).add<std::int32_t>(0).add(0.75).add<std::int32_t>(2);
    block.addColor(0.0, red).addColor(1.0, blue);
    if (!nameApart)
        block.addText(name);
    if (cutShort)
        block.bytes.resize(block.bytes.size() - 3);
    PvResBufChain chain;
    chain.append(102, PvString(u"Gradient1")).append(1004, block.data());
    if (nameApart) {
        RecordBytes names;
        names.add<std::int32_t>(static_cast<std::int32_t>(12 + name.size() + 1)).add<std::int32_t>(4).addText(name);
        chain.append(102, PvString(u"Gradient4")).append(1004, names.data());
    }
    return chain.head();
}

/// Converts the hatch from an older version, as the end of a load does with what it read.
void composeAsLoadedFrom(PvDbHatch& hatch, DwgVersion version)
{
    hatch.objectId().stub()->set(PvDbStub::Flag::Composed, false);
    hatch.composeForLoad({.format = PvDbFileType::Dwg, .version = version});
}

} // namespace

TEST(PvDbHatch, AGradientComesBackFromItsRoundTripRecordOfEitherForm)
{
    for (const std::string name : {"LINEAR", "HEMISPHERICAL"}) {
        SCOPED_TRACE(name);
        TestDatabase test;
        test.database->initialize();
        const auto hatch = stripedSquare();
        hatch->setSolidFill(true);
        test.database->addPvDbObject(hatch.get());
        hatch->createXrecord(u"ACAD_XREC_ROUNDTRIP")->setFromResBufChain(gradientRecord(name));
        composeAsLoadedFrom(*hatch, DwgVersion::R2000);
        EXPECT_TRUE(hatch->isGradient());
        EXPECT_EQ(hatch->gradientName(), PvString::fromUtf8(name));
        EXPECT_DOUBLE_EQ(hatch->gradientAngle(), 0.5);
        EXPECT_DOUBLE_EQ(hatch->gradientShift(), 0.25);
        EXPECT_DOUBLE_EQ(hatch->gradientTint(), 0.75);
        EXPECT_FALSE(hatch->isSingleColorGradient());
        ASSERT_EQ(hatch->gradientColors().size(), 2u);
        EXPECT_EQ(hatch->gradientColors()[1].blue(), 255);
        EXPECT_EQ(hatch->gradientValues()[1], 1.0);
        EXPECT_TRUE(hatch->extensionDictionary().isNull());
    }
}

TEST(PvDbHatch, SavedBefore2004AGradientKeepsItsRecordAndTakesItsFirstColour)
{
    const PvCmColor colors[] = {PvCmColor::fromRGB(255, 0, 0), PvCmColor::fromRGB(0, 0, 255)};
    constexpr double kEnds[] = {0.0, 1.0};
    const auto int32At = [](const PvBinaryData& bytes, std::size_t offset) {
        std::int32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, sizeof(value));
        return value;
    };
    const struct {
        std::string name;
        std::size_t dataBytes;
        std::int32_t sizeField;
        std::int32_t part;
        std::size_t nameBytes;
    } cases[] = {
        {"LINEAR", 123, 123, 2, 0},
        {"CYLINDERXX", 127, 127, 2, 0},
        {"HEMISPHERICAL", 112, 88, 3, 26},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestDatabase drawing;
        drawing.database->initialize();
        const auto hatch = stripedSquare();
        drawing.database->addPvDbObject(hatch.get());
        hatch->setHatchObjectType(PvDbHatch::HatchObjectType::kGradientObject);
        hatch->setGradientColors(colors, kEnds);
        hatch->setGradientName(PvString::fromUtf8(test.name));
        hatch->setGradientAngle(0.5);
        hatch->decomposeForSave({.format = PvDbFileType::Dwg, .version = DwgVersion::R2000});
        EXPECT_EQ(hatch->colorIndex(), 1) << "the first gradient colour, as the nearest index";

        const auto record = hatch->extensionDictionary().safeOpenObject<PvDbDictionary>()->getAt<PvDbXrecord>(
            u"ACAD_XREC_ROUNDTRIP", PvDbOpenMode::Read);
        ASSERT_TRUE(record);
        const PvResBufPtr chain = record->resBufChain();
        ASSERT_TRUE(chain && chain->next());
        EXPECT_EQ(chain->getString(), u"Gradient1");
        const PvBinaryData& data = chain->next()->getBinaryChunk();
        EXPECT_EQ(data.size(), test.dataBytes);
        EXPECT_EQ(int32At(data, 0), test.sizeField);
        EXPECT_EQ(int32At(data, 4), test.part);
        if (test.nameBytes != 0) {
            ASSERT_TRUE(chain->next()->next() && chain->next()->next()->next());
            const PvBinaryData& names = chain->next()->next()->next()->getBinaryChunk();
            EXPECT_EQ(names.size(), test.nameBytes);
            EXPECT_EQ(int32At(names, 0), static_cast<std::int32_t>(test.nameBytes));
            EXPECT_EQ(int32At(names, 4), 4);
        }

        const auto reloaded = stripedSquare();
        reloaded->setSolidFill(true);
        drawing.database->addPvDbObject(reloaded.get());
        reloaded->createXrecord(u"ACAD_XREC_ROUNDTRIP")->setFromResBufChain(chain);
        composeAsLoadedFrom(*reloaded, DwgVersion::R2000);
        EXPECT_TRUE(reloaded->isGradient());
        EXPECT_EQ(reloaded->gradientName(), PvString::fromUtf8(test.name));
        EXPECT_DOUBLE_EQ(reloaded->gradientAngle(), 0.5);
        ASSERT_EQ(reloaded->gradientColors().size(), 2u);
        EXPECT_EQ(reloaded->gradientColors()[1].blue(), 255);
    }

    TestDatabase drawing;
    drawing.database->initialize();
    const auto newer = stripedSquare();
    drawing.database->addPvDbObject(newer.get());
    newer->setHatchObjectType(PvDbHatch::HatchObjectType::kGradientObject);
    newer->setGradientColors(colors, kEnds);
    newer->setColorIndex(3);
    newer->decomposeForSave({.format = PvDbFileType::Dwg, .version = DwgVersion::R2004});
    EXPECT_TRUE(newer->extensionDictionary().isNull());
    EXPECT_EQ(newer->colorIndex(), 3);
}

TEST(PvDbHatch, ADamagedRoundTripRecordLeavesTheHatchAsItWas)
{
    TestDatabase test;
    test.database->initialize();
    const auto hatch = stripedSquare();
    hatch->setSolidFill(true);
    test.database->addPvDbObject(hatch.get());
    hatch->createXrecord(u"ACAD_XREC_ROUNDTRIP")->setFromResBufChain(gradientRecord("LINEAR", true));
    composeAsLoadedFrom(*hatch, DwgVersion::R2000);
    EXPECT_FALSE(hatch->isGradient());
    EXPECT_THAT(test.host.warnings, testing::Contains(testing::HasSubstr("Hatch is gradient")));
}

TEST(PvDbHatch, ASolidFillOfAnOldFileMarksTheLoopsThatRepeatAnother)
{
    struct Case {
        const char* name;
        std::vector<PvGePoint2d> second;
        bool isDuplicate;
    };
    const Case cases[] = {
        {"same order", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true},
        {"other way round", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true},
        {"other first corner", {{10, 10}, {0, 10}, {0, 0}, {10, 0}}, true},
        {"a corner apart", {{0, 0}, {10, 0}, {10, 10}, {0, 10 + 1e-9}}, false},
        {"fewer corners", {{0, 0}, {10, 0}, {10, 10}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2004}) {
            TestDatabase test;
            test.database->initialize();
            const auto hatch = stripedSquare();
            hatch->appendLoop(PvHatchLoopType::kPolyline, c.second);
            hatch->setSolidFill(true);
            test.database->addPvDbObject(hatch.get());
            composeAsLoadedFrom(*hatch, version);
            EXPECT_FALSE(hatch->loopTypeAt(0).has(PvHatchLoopType::kDuplicate));
            EXPECT_EQ(hatch->loopTypeAt(1).has(PvHatchLoopType::kDuplicate),
                      c.isDuplicate && version < DwgVersion::R2004);
        }
    }
}

namespace {

/// A file of R12, whose solid fill is a reference to its picture with the hatch's data in the reference's.
const std::string kOldSolidFill =
    "0|SECTION|2|HEADER|9|$ACADVER|1|AC1009|0|ENDSEC|"
    "0|SECTION|2|BLOCKS|0|BLOCK|8|0|2|*U1|70|1|10|0|20|0|30|0|"
    "0|SOLID|8|0|10|0|20|0|30|0|11|10|21|0|31|0|12|0|22|10|32|0|13|10|23|10|33|0|0|ENDBLK|8|0|0|ENDSEC|"
    "0|SECTION|2|ENTITIES|0|INSERT|8|0|2|*U1|10|5|20|0|30|0|"
    "1001|ACAD|1002|{|1000|R14_HATCH_DATA|1000|2A|1011|1|1021|0|1031|0|1011|0|1021|1|1031|0|1011|0|1021|0|1031|1|"
    "1040|0|1010|0|1020|0|1030|1|1000|SOLID|1070|1|1070|1|1071|1|"
    "1071|3|1070|0|1070|1|1071|4|1040|0|1040|0|1040|10|1040|0|1040|10|1040|10|1040|0|1040|10|1071|0|"
    "1070|0|1070|1|1071|0|1002|}|0|ENDSEC|0|EOF";

PvSmartPtr<PvStreamBuf> dxfFile(const std::string& barredLines)
{
    const std::string text = dxfText(barredLines);
    const auto file = pvCreate<PvMemoryStream>();
    file->putBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    file->rewind();
    return file;
}

} // namespace

TEST(PvDbHatch, AnOldFilesSolidFillKeptAsABlockReferenceBecomesAHatchAgain)
{
    TestDatabase test;
    pvDbReadFile(*test.database, dxfFile(kOldSolidFill));
    const auto hatch = firstHatchOf(*test.database);
    ASSERT_TRUE(hatch);
    EXPECT_TRUE(hatch->isSolidFill());
    ASSERT_EQ(hatch->numLoops(), 1u);
    ASSERT_EQ(hatch->loopAt(0).vertices.size(), 4u);
    // The data are in the block's coordinates, which the reference moves by 5 along x.
    EXPECT_EQ(hatch->loopAt(0).vertices[1], PvGePoint2d(15, 0));
    EXPECT_NEAR(*hatch->getArea(), 100, 1e-9);

    // A source named by its handle hears of its changes to the hatch, which took over the reference's id.
    std::string withSource = kOldSolidFill;
    withSource.replace(withSource.find("0|ENDSEC|"), 0, "9|$HANDSEED|5|100|");
    withSource.replace(withSource.find("0|INSERT|"), 0, "0|LINE|5|3F|8|0|10|0|20|0|30|0|11|10|21|0|31|0|");
    withSource.replace(withSource.find("1040|10|1071|0|"), 15, "1040|10|1071|1|1005|3F|");
    TestDatabase associative;
    pvDbReadFile(*associative.database, dxfFile(withSource));
    const auto followed = firstHatchOf(*associative.database);
    ASSERT_TRUE(followed);
    EXPECT_TRUE(followed->associative());
    ASSERT_EQ(followed->loopAt(0).sourceIds.size(), 1u);
    const auto line = followed->loopAt(0).sourceIds[0].safeOpenObject<PvDbLine>();
    EXPECT_TRUE(line->hasPersistentReactor(followed->objectId()));

    // Data that end too early leave the reference as it is.
    TestDatabase broken;
    pvDbReadFile(*broken.database, dxfFile(kOldSolidFill.substr(0, kOldSolidFill.find("1070|0|1070|1|1071|0|1002")) +
                                           "1002|}|0|ENDSEC|0|EOF"));
    EXPECT_FALSE(firstHatchOf(*broken.database));
}

namespace {

/// The codes of the items of a chain, and the texts of those that hold one.
std::vector<std::string> itemsOf(const PvResBufPtr& chain)
{
    std::vector<std::string> items;
    for (const PvResBuf& item : PvResBufChain(chain)) {
        const int code = item.restype();
        const bool hasText = code == 1000 || code == 1001 || code == 1002;
        items.push_back(std::to_string(code) + (hasText ? "|" + item.getString().toUtf8() : ""));
    }
    return items;
}

} // namespace

/// A pattern hatch keeps its name, scale and angle in a "HATCH" group, with what it follows and where it was seeded;
/// each object that it follows notes it in a group of its own, and no longer has it as its reactor.
TEST_F(BoundedHatch, SavedBeforeR14APatternBecomesAReferenceToItsPictureThatKeepsTheHatch)
{
    const PvDbObjectId square = addPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    const PvHatchPatternLine line{.angle = 0.5, .basePoint = {1, 2}, .offset = {0, 1}, .dashes = {0.5, -0.25}};
    // A hatch follows its sources from its first close on.
    const PvDbObjectId id = [&] {
        const auto made = pvCreate<PvDbHatch>();
        made->appendLoop(PvHatchLoopType::kExternal, std::span(&square, 1));
        const PvGePoint2d island[] = {{2, 2}, {4, 2}, {4, 4}};
        const double bulges[] = {0, 0.5, 0};
        made->appendLoop(PvFlags(PvHatchLoopType::kPolyline), island, bulges);
        made->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", {&line, 1});
        return add(made);
    }();
    const PvString handle = id.getHandle().toString();
    ASSERT_TRUE(square.safeOpenObject<PvDbObject>()->hasPersistentReactor(id));

    id.safeOpenObject<PvDbHatch>(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R13});
    const auto reference = id.openObject<PvDbBlockReference>();
    ASSERT_TRUE(reference);
    const auto block = reference->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>();
    EXPECT_TRUE(block->getName().startsWith(u"*X"));
    EXPECT_FALSE(block->newIterator().done()) << "the strokes of the pattern";

    const PvResBufPtr data = reference->xData(u"ACAD");
    const std::vector<std::string> items = itemsOf(data);
    const std::vector<std::string> head = {"1001|ACAD",
                                           "1000|HATCH",
                                           "1002|{",
                                           "1070",
                                           "1000|_USER",
                                           "1040",
                                           "1040",
                                           "1000|ASC_BOUNDS",
                                           "1070",
                                           "1070",
                                           "1070",
                                           "1005",
                                           "1070",
                                           "1070",
                                           "1000|ASC_SEEDPOINT",
                                           "1011",
                                           "1000|R14_HATCH_DATA",
                                           "1000|" + handle.toUtf8()};
    ASSERT_GT(items.size(), head.size());
    EXPECT_EQ(std::vector(items.begin(), items.begin() + std::ssize(head)), head);
    EXPECT_EQ(items.back(), "1002|}");

    const auto source = square.safeOpenObject<PvDbObject>();
    EXPECT_FALSE(source->hasPersistentReactor(id));
    EXPECT_EQ(itemsOf(source->xData(u"ACAD")),
              (std::vector<std::string>{"1001|ACAD", "1000|ASC_BOUNDS", "1002|{", "1070", "1005", "1002|}"}));

    // What a load of the old file does with the reference.
    const auto loaded = pvCreate<PvDbHatch>();
    ASSERT_TRUE(loaded->composeFromRoundTripXData(data, *reference));
    EXPECT_FALSE(loaded->isSolidFill());
    EXPECT_TRUE(loaded->associative());
    EXPECT_EQ(loaded->patternName(), u"_USER");
    ASSERT_EQ(loaded->patternLines().size(), 1u);
    EXPECT_EQ(loaded->patternLines()[0].dashes, line.dashes);
    EXPECT_EQ(loaded->patternLines()[0].basePoint, line.basePoint);
    ASSERT_EQ(loaded->numLoops(), 2u);
    EXPECT_EQ(loaded->loopAt(0).edges.size(), 4u);
    EXPECT_EQ(loaded->loopAt(0).sourceIds, PvArray<PvDbObjectId>{square});
    EXPECT_EQ(loaded->loopAt(1).vertices.size(), 3u);
    EXPECT_EQ(loaded->loopAt(1).bulges[1], 0.5);
}

/// A solid fill keeps its data between braces alone; without the round trip the reference keeps nothing, and from R14
/// on the hatch is saved as it is.
TEST_F(BoundedHatch, SavedBeforeR14ASolidFillKeepsItsDataBetweenBracesOnlyWithTheRoundTrip)
{
    const PvDbObjectId square = addPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    const auto solidHatch = [&] {
        const auto made = pvCreate<PvDbHatch>();
        made->appendLoop(PvHatchLoopType::kExternal, std::span(&square, 1));
        made->setSolidFill(true);
        return add(made);
    };
    const PvDbObjectId kept = solidHatch();
    kept.safeOpenObject<PvDbHatch>(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_TRUE(kept.openObject<PvDbHatch>());

    const PvDbObjectId id = solidHatch();
    id.safeOpenObject<PvDbHatch>(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dxf, DwgVersion::R12});
    const auto reference = id.openObject<PvDbBlockReference>();
    ASSERT_TRUE(reference);
    EXPECT_TRUE(reference->blockTableRecord().safeOpenObject<PvDbBlockTableRecord>()->getName().startsWith(u"*U"));
    const PvResBufPtr data = reference->xData(u"ACAD");
    const std::vector<std::string> items = itemsOf(data);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(std::vector(items.begin(), items.begin() + 3),
              (std::vector<std::string>{"1001|ACAD", "1002|{", "1000|R14_HATCH_DATA"}));
    EXPECT_EQ(items.back(), "1002|}");
    EXPECT_FALSE(square.safeOpenObject<PvDbObject>()->hasPersistentReactor(id));

    // The load gives the reference's id, which becomes the hatch's, back to the source as its reactor.
    const auto loaded = pvCreate<PvDbHatch>();
    ASSERT_TRUE(loaded->composeFromRoundTripXData(data, *reference));
    EXPECT_TRUE(loaded->isSolidFill());
    ASSERT_EQ(loaded->numLoops(), 1u);
    EXPECT_EQ(loaded->loopAt(0).sourceIds, PvArray<PvDbObjectId>{square});
    EXPECT_TRUE(square.safeOpenObject<PvDbObject>()->hasPersistentReactor(id));

    test.host.setSAVEROUNDTRIP(false);
    const PvDbObjectId plain = solidHatch();
    plain.safeOpenObject<PvDbHatch>(PvDbOpenMode::Write)->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R13});
    const auto bare = plain.openObject<PvDbBlockReference>();
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->xData(u"ACAD"));
}

namespace {

/// System services under which another program writes to each pattern file as soon as it is opened for reading, until
/// it is told to stop.
class PatternsWrittenMeanwhile : public PvRxSystemServices
{
public:
    PvSmartPtr<PvStreamBuf> createFile(PvStringView path, PvFileAccess access, PvFileCreation creation) override
    {
        PvSmartPtr<PvStreamBuf> file = PvRxSystemServices::createFile(path, access, creation);
        if (writes && PvString(path).endsWithNoCase(u".pat"))
            std::ofstream(PvString(path).toUtf8(), std::ios::app) << "\n";
        return file;
    }

    bool writes = true;
};

/// Finds the pattern files of one folder.
class PatternHost : public RecordingHost
{
public:
    PvString findFile(PvStringView name, const PvDbDatabase*, FindFileHint) override
    {
        const std::filesystem::path path = folder / PvString(name).toUtf8();
        return std::filesystem::exists(path) ? PvString::fromUtf8(path.string()) : PvString();
    }

    std::filesystem::path folder;
};

} // namespace

/// A pattern file that changes while a hatch is given its pattern leaves the hatch to build its lines when it is
/// drawn, rather than fail the edit, as an import that gives hatches patterns would; a drawing whose file still
/// changes then is told why, in the words of a drawing that changed while it was read. Once the file is left alone,
/// its lines are read.
TEST(PvDbHatch, APatternFileThatChangesWhileItIsReadLeavesTheLinesToTheDrawAndIsToldOf)
{
    PatternsWrittenMeanwhile services;
    pvDbInitialize(services);
    {
        const TemporaryFolder folder;
        const std::filesystem::path file = folder.write("MINE.pat", "*MINE, lines a unit apart\n0, 0,0, 0,1\n");
        PatternHost host;
        host.folder = folder.path();
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
        const auto hatch = stripedSquare();
        database->addPvDbObject(hatch.get());

        hatch->setPattern(PvDbHatch::HatchPatternType::kCustomDefined, u"MINE");
        EXPECT_TRUE(hatch->patternLines().empty());
        StrokeRecorder whileWritten;
        hatch->worldDraw(whileWritten);
        EXPECT_TRUE(whileWritten.strokes.empty());
        ASSERT_EQ(host.warnings.size(), 1u);
        EXPECT_THAT(host.warnings[0],
                    testing::StartsWith("The file \"" + file.string() + "\" was written to while it was read\n"));

        services.writes = false;
        const auto another = stripedSquare();
        database->addPvDbObject(another.get());
        another->setPattern(PvDbHatch::HatchPatternType::kCustomDefined, u"MINE");
        EXPECT_EQ(another->patternLines().size(), 1u);
        hatch->setPatternScale(2.0);
        EXPECT_EQ(hatch->patternLines().size(), 1u);
    }
    pvDbUninitialize();
}

namespace {

/// How many edges of a shaded fill it leaves open. An edge inside the fill must be used as often one way as the other,
/// between corners of the very same coordinates, or a device that rounds the corners of the triangles on its two sides
/// apart opens pinholes along it; an edge on a loop is used once. An edge between corners in one place has no length
/// to open.
int openEdgesOf(const PvHatchShell& shell)
{
    using Corner = std::pair<double, double>;
    struct Uses {
        int inside = 0;
        int onLoop = 0;
    };
    std::map<std::pair<Corner, Corner>, Uses> uses;
    for (std::size_t i = 0; i < shell.faceList.size(); i += 4) {
        std::array<Corner, 3> c;
        for (int k = 0; k < 3; ++k) {
            const PvGePoint3d& p = shell.vertices[shell.faceList[i + 1 + k]];
            c[k] = {p.x, p.y};
        }
        for (int k = 0; k < 3; ++k) {
            const Corner& from = c[k];
            const Corner& to = c[(k + 1) % 3];
            if (from == to)
                continue;
            Uses& edge = uses[std::minmax(from, to)];
            if (shell.edgeVisibility[i / 4 * 3 + k] == PvGiVisibility::Visible)
                ++edge.onLoop;
            else
                edge.inside += from < to ? 1 : -1;
        }
    }
    return static_cast<int>(std::ranges::count_if(
        uses, [](const auto& edge) { return edge.second.inside != 0 || edge.second.onLoop > 1; }));
}

PvGeRing circleRing(double radius, int corners)
{
    PvGeRing ring;
    for (int i = 0; i < corners; ++i) {
        const double angle = 2 * std::numbers::pi * i / corners;
        ring.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return ring;
}

/// The boundaries that gradients are shaded over in the tests, and how large each is.
struct ShadedBoundary {
    const char* name;
    std::vector<PvGeRing> rings;
    double size;
};

std::vector<ShadedBoundary> shadedBoundaries()
{
    const auto turned = [](PvGeRing ring) {
        for (PvGePoint2d& p : ring)
            p = {p.x * std::cos(0.5) - p.y * std::sin(0.5), p.x * std::sin(0.5) + p.y * std::cos(0.5)};
        return ring;
    };
    const auto mirrored = [](PvGeRing ring) {
        for (PvGePoint2d& p : ring)
            p.x = -p.x;
        return ring;
    };
    return {
        {"square", {squareRing(0, 10)}, 10},
        {"circle", {circleRing(5, 64)}, 10},
        {"thin sliver", {{{0, 0}, {10, 0}, {10, 0.01}, {0, 0.01}}}, 10},
        {"turned", {turned(squareRing(0, 10))}, 10},
        {"mirrored", {mirrored(squareRing(0, 10))}, 10},
        {"tiny", {squareRing(0, 1e-4)}, 1e-4},
        {"huge", {squareRing(-5e6, 5e6)}, 1e7},
        {"with islands", {squareRing(0, 10), squareRing(3, 7), squareRing(4, 6)}, 10},
        {"crossing", {squareRing(0, 10), squareRing(5, 15)}, 15},
        {"2,000 spikes", {spikedRing(5, 2000)}, 10},
    };
}

constexpr PvStringView kBentGradients[] = {u"SPHERICAL", u"INVSPHERICAL", u"HEMISPHERICAL", u"INVHEMISPHERICAL",
                                           u"CURVED",    u"INVCURVED",    u"CYLINDER",      u"INVCYLINDER"};

const PvCmColor kBlueToYellow[] = {PvCmColor::fromRGB(0, 0, 255), PvCmColor::fromRGB(255, 255, 0)};

} // namespace

/// However a gradient bends and whatever the boundary, each edge that the shading cuts is cut on both its sides, down
/// to the deviation or up to the shell's limit, slivers and all, and the sides of the cells that a fill of many
/// triangles is cut into too.
TEST(PvDbHatchGradient, ShadingCutsEachEdgeAlikeOnBothItsSides)
{
    for (const ShadedBoundary& boundary : shadedBoundaries()) {
        const PvGeTriangulation triangles = pvgeTriangulateRings(boundary.rings);
        ASSERT_FALSE(triangles.triangles.empty()) << boundary.name;
        const std::size_t fewest = 20 * triangles.triangles.size();
        for (const PvStringView name : kBentGradients) {
            for (const double angle : {0.0, 0.5}) {
                for (const auto& [pixels, limit] : {std::pair{200.0, std::size_t{1000000}}, {2000.0, 2 * fewest}}) {
                    SCOPED_TRACE(testing::Message() << boundary.name << " " << PvString(name).toUtf8() << " turned "
                                                    << angle << ", " << pixels << " pixels, limit " << limit);
                    const std::optional<PvHatchShell> shell =
                        PvDbHatchGradient::fromHatch(name, angle, 0, kBlueToYellow)
                            ->shade(boundary.rings, triangles, boundary.size / pixels, limit);
                    ASSERT_TRUE(shell);
                    EXPECT_EQ(openEdgesOf(*shell), 0) << shell->faceList.size() / 4 << " triangles";
                    EXPECT_EQ(shell->colors.size(), shell->vertices.size());
                }
            }
        }
    }
}

namespace {

/// The colour that a device interpolating across the triangles gives a point of the fill, per channel: the largest
/// difference from the gradient's own colour there over a grid of points inside the boundary's box.
int largestShadingError(const PvHatchShell& shell, const PvDbHatchGradient& gradient, const PvGeExtents2d& box)
{
    constexpr int kSamples = 40;
    const PvGeVector2d span = box.maxPoint() - box.minPoint();
    const auto sample = [&](int i, int j) {
        return box.minPoint() + PvGeVector2d(span.x * (i + 0.5) / kSamples, span.y * (j + 0.5) / kSamples);
    };
    const auto index = [&](double offset, double whole) {
        return std::clamp(static_cast<int>(std::floor(offset / whole * kSamples - 0.5)), 0, kSamples - 1);
    };
    int largest = 0;
    for (std::size_t f = 0; f < shell.faceList.size(); f += 4) {
        const std::int32_t* c = &shell.faceList[f + 1];
        const PvGePoint2d a = shell.vertices[c[0]].convert2d(), b = shell.vertices[c[1]].convert2d(),
                          d = shell.vertices[c[2]].convert2d();
        const double area = (b - a).crossProduct(d - a);
        if (std::abs(area) <= 1e-12 * span.x * span.y)
            continue;
        PvGeExtents2d around;
        for (const PvGePoint2d& corner : {a, b, d})
            around.addPoint(corner);
        const PvGeVector2d low = around.minPoint() - box.minPoint(), high = around.maxPoint() - box.minPoint();
        for (int i = index(low.x, span.x); i <= index(high.x, span.x) + 1 && i < kSamples; ++i) {
            for (int j = index(low.y, span.y); j <= index(high.y, span.y) + 1 && j < kSamples; ++j) {
                const PvGePoint2d p = sample(i, j);
                const double u = (d - b).crossProduct(p - b) / area, v = (a - d).crossProduct(p - d) / area;
                const double w = 1 - u - v;
                if (u < 0 || v < 0 || w < 0)
                    continue;
                const PvCmEntityColor truth = gradient.colorAt(box, p);
                for (const int shift : {16, 8, 0}) {
                    const auto channel = [&](PvCmEntityColor color) { return double((color.rgb() >> shift) & 0xff); };
                    const double shown = u * channel(shell.colors[c[0]]) + v * channel(shell.colors[c[1]]) +
                                         w * channel(shell.colors[c[2]]);
                    largest = std::max(largest, static_cast<int>(std::lround(std::abs(shown - channel(truth)))));
                }
            }
        }
    }
    return largest;
}

} // namespace

/// Where the shading cuts its triangles, the colours that a device interpolates across them stay within a few levels of
/// the gradient's own, on every boundary. A boundary of 10,000 spikes, whose triangles reach across the fill from
/// spike to spike, reached the shell's limit and left the rest of its triangles uncut, 71 levels off.
TEST(PvDbHatchGradient, ShadedColoursStayCloseToTheGradient)
{
    constexpr int kMostError = 10;
    std::vector<ShadedBoundary> boundaries = shadedBoundaries();
    boundaries.push_back({"10,000 spikes", {spikedRing(5, 10000)}, 10});
    for (const ShadedBoundary& boundary : boundaries) {
        const PvGeTriangulation triangles = pvgeTriangulateRings(boundary.rings);
        PvGeExtents2d box;
        for (const PvGePoint2d& point : triangles.points)
            box.addPoint(point);
        for (const PvStringView name : kBentGradients) {
            SCOPED_TRACE(testing::Message() << boundary.name << " " << PvString(name).toUtf8());
            const auto gradient = PvDbHatchGradient::fromHatch(name, 0, 0, kBlueToYellow);
            const std::optional<PvHatchShell> shell =
                gradient->shade(boundary.rings, triangles, boundary.size / 200, 1000000);
            ASSERT_TRUE(shell);
            EXPECT_LE(largestShadingError(*shell, *gradient, box), kMostError);
        }
    }
}

/// A shell keeps within its limit however long the edges that the shading would cut: a circle of many corners, cut as
/// one triangulation, reaches from corner to corner across the fill in thousands of slivers whose edges the colour
/// bends along. At 4,000 corners and the least limit that it is shaded within, five times its own face list (79,960
/// entries), the shell took 315,840 to 741,752 entries; it keeps within any limit from there up, closed and coloured,
/// and a limit below that gives none.
TEST(PvDbHatchGradient, ShadingKeepsWithinTheLimitOfItsShell)
{
    const std::vector<PvGeRing> rings{circleRing(100, 4000)};
    const PvGeTriangulation triangles = pvgeTriangulateRings(rings);
    // The least limit of the shading: five entries for each of the four entries of each of its triangles.
    const std::size_t fewest = 20 * triangles.triangles.size();
    for (const PvStringView name : {u"SPHERICAL", u"INVHEMISPHERICAL", u"CYLINDER"}) {
        for (const std::size_t limit : {fewest, 3 * fewest}) {
            SCOPED_TRACE(testing::Message() << PvString(name).toUtf8() << ", limit " << limit);
            const std::optional<PvHatchShell> shell =
                PvDbHatchGradient::fromHatch(name, 0, 0, kBlueToYellow)->shade(triangles, 200.0 / 2000, limit);
            ASSERT_TRUE(shell);
            EXPECT_LE(shell->faceList.size(), limit);
            EXPECT_GT(shell->faceList.size(), 4 * triangles.triangles.size());
            EXPECT_EQ(openEdgesOf(*shell), 0);
            EXPECT_EQ(shell->colors.size(), shell->vertices.size());
        }
    }
    EXPECT_FALSE(PvDbHatchGradient::fromHatch(u"SPHERICAL", 0, 0, kBlueToYellow)->shade(triangles, 0.1, fewest - 1));
}
