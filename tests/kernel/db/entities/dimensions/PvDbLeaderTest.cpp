#include "kernel/db/entities/dimensions/PvDbLeader.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/splines/PvGeNurbCurve3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/audit/MendingAudit.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"

#include <gmock/gmock.h>

#include <optional>
#include <sstream>

namespace {

/// Keeps the lines, the filled outlines and the curves that a leader draws.
class LeaderRecorder : public PvGiNullDraw
{
public:
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
    {
        lines.emplace_back(points.begin(), points.end());
    }
    void polygon(std::span<const PvGePoint3d> points) override
    {
        if (fillType() == PvGiFillType::Always)
            arrows.emplace_back(points.begin(), points.end());
    }
    void nurbs(const PvGeNurbCurve3d& curve) override { curves.push_back(curve); }

    std::vector<std::vector<PvGePoint3d>> lines;
    std::vector<std::vector<PvGePoint3d>> arrows;
    std::vector<PvGeNurbCurve3d> curves;
};

struct LeaderDxf : testing::Test, DxfLoad {
    PvSmartPtr<PvDbLeader> firstLeader() const
    {
        const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        for (const auto& entity : space->entities()) {
            if (const auto leader = pvCast<PvDbLeader>(entity))
                return leader;
        }
        return nullptr;
    }
    /// The leaders of the drawing, in their order.
    std::vector<PvSmartPtr<PvDbLeader>> leaders() const
    {
        const auto space = database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
        std::vector<PvSmartPtr<PvDbLeader>> found;
        for (const auto& entity : space->entities()) {
            if (const auto leader = pvCast<PvDbLeader>(entity))
                found.push_back(leader);
        }
        return found;
    }
    PvResult loadLeader(const std::string& groups)
    {
        return load(newerFile("0|SECTION|2|ENTITIES|0|LEADER|8|0|100|AcDbEntity|100|AcDbLeader|3|Standard|" + groups +
                              "0|ENDSEC|"));
    }
};

PvSmartPtr<PvDbLeader> leaderThrough(TestDatabase& test, std::initializer_list<PvGePoint3d> vertices)
{
    const auto leader = pvCreate<PvDbLeader>();
    test.database->addPvDbObject(leader.get());
    for (const PvGePoint3d& vertex : vertices)
        leader->appendVertex(vertex);
    return leader;
}

} // namespace

TEST(PvDbLeader, DrawsEachSegmentFromTheBaseOfAClosedArrowAtItsFirstVertex)
{
    TestDatabase test;
    const auto leader = leaderThrough(test, {{0, 0, 0}, {10, 0, 0}, {12, 2, 0}});
    const double size = test.database->header().dimVars().dimasz;
    LeaderRecorder draw;
    leader->worldDraw(draw);
    ASSERT_EQ(draw.lines.size(), 2u);
    EXPECT_EQ(draw.lines[0][0], PvGePoint3d(size, 0, 0));
    EXPECT_EQ(draw.lines[1][1], PvGePoint3d(12, 2, 0));
    ASSERT_EQ(draw.arrows.size(), 1u);
    EXPECT_EQ(draw.arrows[0][1], PvGePoint3d(0, 0, 0));
    EXPECT_NEAR(draw.arrows[0][0].x, size, 1e-12);
    EXPECT_NEAR(std::abs(draw.arrows[0][0].y - draw.arrows[0][2].y), size / 3, 1e-6);

    leader->disableArrowHead();
    LeaderRecorder plain;
    leader->worldDraw(plain);
    EXPECT_TRUE(plain.arrows.empty());
    EXPECT_EQ(plain.lines[0][0], PvGePoint3d(0, 0, 0));
}

TEST(PvDbLeader, LeavesOutAnArrowLongerThanHalfTheFirstSegment)
{
    TestDatabase test;
    const double size = test.database->header().dimVars().dimasz;
    const auto leader = leaderThrough(test, {{0, 0, 0}, {1.9 * size, 0, 0}});
    EXPECT_FALSE(leader->hasArrowHead());
    LeaderRecorder draw;
    leader->worldDraw(draw);
    EXPECT_TRUE(draw.arrows.empty());
    EXPECT_EQ(draw.lines[0][0], PvGePoint3d(0, 0, 0));
}

TEST(PvDbLeader, ASplinedLeaderDrawsACurveThroughItsVertices)
{
    TestDatabase test;
    const auto leader = leaderThrough(test, {{0, 0, 0}, {5, 3, 0}, {10, 0, 0}});
    leader->setToSplineLeader();
    leader->disableArrowHead();
    LeaderRecorder draw;
    leader->worldDraw(draw);
    EXPECT_TRUE(draw.lines.empty());
    ASSERT_EQ(draw.curves.size(), 1u);
    for (const PvGePoint3d& vertex : leader->vertices())
        EXPECT_LT(draw.curves[0].distanceTo(vertex), 1e-9);
}

/// Files keep a vertex that a user gave twice; the curve still leaves and reaches it along the path.
TEST_F(LeaderDxf, ASplinedLeaderThatRepeatsAVertexAtAnEndDrawsACurveThroughItsVertices)
{
    const char* const kRepeats[] = {
        "10|0|20|0|30|0|10|0|20|0|30|0|10|0|20|0|30|0|10|5|20|3|30|0|10|10|20|0|30|0|",
        "10|0|20|0|30|0|10|5|20|3|30|0|10|10|20|0|30|0|10|10|20|0|30|0|10|10|20|0|30|0|",
        "10|0|20|0|30|0|10|0|20|0|30|0|10|5|20|3|30|0|10|10|20|0|30|0|10|10|20|0|30|0|",
    };
    std::string entities;
    for (const char* vertices : kRepeats)
        entities += std::string("0|LEADER|8|0|100|AcDbEntity|100|AcDbLeader|3|Standard|71|0|72|1|76|5|") + vertices;
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + entities + "0|ENDSEC|")), PvResult::Ok);
    const auto found = leaders();
    ASSERT_EQ(found.size(), std::size(kRepeats));
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(kRepeats[i]);
        ASSERT_EQ(found[i]->numVertices(), 5u);
        LeaderRecorder draw;
        found[i]->worldDraw(draw);
        ASSERT_EQ(draw.curves.size(), 1u);
        for (const PvGePoint3d& vertex : found[i]->vertices())
            EXPECT_LT(draw.curves[0].distanceTo(vertex), 1e-9);
    }
}

/// A file may give the annotation of a leader no direction: a frame around the text squares with the text, and a
/// splined path ends along its last chord.
TEST_F(LeaderDxf, ALeaderWhoseAnnotationHasNoDirectionFramesItAndEndsItsCurve)
{
    const std::string overrides = "1001|ACAD|1000|DSTYLE|1002|{|1070|147|1040|-0.5|1002|}|";
    std::string entities;
    for (const auto& [splined, handle] : {std::pair("0", "7E01"), std::pair("1", "7E02")}) {
        entities += std::string("0|MTEXT|5|") + handle +
                    "|8|0|100|AcDbEntity|100|AcDbMText|10|12|20|11|30|0|40|1|71|1|1|TEXT|0|LEADER|8|0|100|AcDbEntity|"
                    "100|AcDbLeader|3|Standard|71|0|72|" +
                    splined + "|73|0|74|0|75|0|76|3|10|0|20|0|30|0|10|5|20|8|30|0|10|11|20|10.5|30|0|340|" + handle +
                    "|211|0|221|0|231|0|" + overrides;
    }
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + entities + "0|ENDSEC|")), PvResult::Ok);
    const auto found = leaders();
    ASSERT_EQ(found.size(), 2u);
    for (const auto& leader : found) {
        SCOPED_TRACE(leader->isSplined());
        ASSERT_TRUE(leader->annotationObjId().openObject<PvDbMText>());
        LeaderRecorder draw;
        ASSERT_NO_THROW(leader->worldDraw(draw));
        if (leader->isSplined()) {
            ASSERT_EQ(draw.curves.size(), 1u);
            EXPECT_LT(draw.curves[0].distanceTo(leader->lastVertex()), 1e-9);
        } else {
            ASSERT_FALSE(draw.lines.empty());
            const std::vector<PvGePoint3d>& frame = draw.lines.back();
            ASSERT_EQ(frame.size(), 5u);
            EXPECT_NEAR(frame[0].x, 11.5, 1e-9);
            EXPECT_NEAR(frame[0].y, 11.5, 1e-9);
        }
    }
}

/// A leader whose dimension line colour is ByBlock and that stores a colour for its line draws its path in that colour
/// after the arrowhead, which takes the leader's own.
TEST_F(LeaderDxf, AStoredLineColourHoldsForThePathAfterTheArrowhead)
{
    ASSERT_EQ(
        load(newerFile("0|SECTION|2|ENTITIES|0|LEADER|8|0|62|3|100|AcDbEntity|100|AcDbLeader|3|Standard|71|1|72|0|"
                       "73|3|76|3|10|0|20|0|30|0|10|10|20|0|30|0|10|12|20|2|30|0|77|1|0|ENDSEC|")),
        PvResult::Ok);
    const auto leader = firstLeader();
    ASSERT_TRUE(leader);
    const std::vector<RecordedPrimitive> drawn = recordDrawing(database.get(), *leader);
    ASSERT_EQ(drawn.size(), 3u);
    for (const RecordedPrimitive& piece : drawn) {
        const bool isArrowHead = piece.selectionMarker == 3;
        EXPECT_EQ(piece.traits.color.colorIndex(), isArrowHead ? 3 : 1) << piece.selectionMarker;
    }
}

/// A text that faces away from its leader, runs against the leader's direction or across it, is framed outside its
/// box too, square with it.
TEST_F(LeaderDxf, AFrameLiesOutsideATextThatFacesAwayOrRunsBack)
{
    const std::string overrides = "1001|ACAD|1000|DSTYLE|1002|{|1070|147|1040|-0.5|1002|}|";
    std::string entities;
    for (const auto& [handle, turn] :
         {std::pair("7A01", "210|0|220|0|230|-1|11|1|21|0|31|0|"), std::pair("7A02", "11|-1|21|0|31|0|"),
          std::pair("7A03", "11|0|21|1|31|0|"), std::pair("7A04", "11|0.8|21|0.6|31|0|")}) {
        entities += std::string("0|MTEXT|5|") + handle +
                    "|8|0|100|AcDbEntity|100|AcDbMText|10|12|20|11|30|0|40|1|71|1|1|TEXT|" + turn +
                    "0|LEADER|8|0|100|AcDbEntity|100|AcDbLeader|3|Standard|71|0|72|0|73|0|74|0|75|0|76|2|10|0|20|0|"
                    "30|0|10|11|20|10.5|30|0|340|" +
                    handle + "|" + overrides;
    }
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|" + entities + "0|ENDSEC|")), PvResult::Ok);
    const auto found = leaders();
    ASSERT_EQ(found.size(), 4u);
    for (const auto& leader : found) {
        const auto note = leader->annotationObjId().openObject<PvDbMText>();
        ASSERT_TRUE(note);
        SCOPED_TRACE(testing::Message() << note->normal().z << " " << note->direction().x << " "
                                        << note->direction().y);
        LeaderRecorder draw;
        leader->worldDraw(draw);
        ASSERT_FALSE(draw.lines.empty());
        const std::vector<PvGePoint3d>& frame = draw.lines.back();
        ASSERT_EQ(frame.size(), 5u);
        // Measured along the text and across it, the frame's corners lie 0.5 outside the text's box: the box grown by
        // 1 each way, and each corner at a corner of that.
        const PvGeVector3d along = note->direction().normal();
        const PvGeVector3d across = note->normal().crossProduct(along).normal();
        const PvGeVector3d fromText = frame[0] - note->location();
        double left = fromText.dotProduct(along), right = left;
        double bottom = fromText.dotProduct(across), top = bottom;
        for (const PvGePoint3d& corner : frame) {
            const PvGeVector3d at = corner - note->location();
            left = std::min(left, at.dotProduct(along));
            right = std::max(right, at.dotProduct(along));
            bottom = std::min(bottom, at.dotProduct(across));
            top = std::max(top, at.dotProduct(across));
        }
        EXPECT_NEAR(right - left, note->actualWidth() + 1.0, 1e-9);
        EXPECT_NEAR(top - bottom, note->actualHeight() + 1.0, 1e-9);
        for (const PvGePoint3d& corner : frame) {
            const PvGeVector3d at = corner - note->location();
            const double u = at.dotProduct(along), v = at.dotProduct(across);
            EXPECT_TRUE(std::abs(u - left) < 1e-9 || std::abs(u - right) < 1e-9) << u;
            EXPECT_TRUE(std::abs(v - bottom) < 1e-9 || std::abs(v - top) < 1e-9) << v;
        }
    }
}

TEST(PvDbLeader, AppendingTheLastVertexAgainAddsNothing)
{
    TestDatabase test;
    const auto leader = leaderThrough(test, {{0, 0, 0}, {4, 0, 0}});
    EXPECT_FALSE(leader->appendVertex({4, 0, 0}));
    EXPECT_FALSE(leader->setVertexAt(1, {0, 0, 0}));
    EXPECT_EQ(leader->numVertices(), 2u);
    EXPECT_THROW(leader->vertexAt(2), PvError);
}

TEST(PvDbLeader, AStraightLeaderIsParameterisedByItsVertices)
{
    TestDatabase test;
    const auto leader = leaderThrough(test, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}});
    EXPECT_EQ(leader->getEndParam(), 2.0);
    EXPECT_EQ(leader->getPointAtParam(1.5), PvGePoint3d(4, 1.5, 0));
    EXPECT_EQ(leader->getPointAtParam(2.0), PvGePoint3d(4, 3, 0));
    EXPECT_FALSE(leader->getPointAtParam(2.5));
    EXPECT_DOUBLE_EQ(*leader->getDistAtParam(1.5), 5.5);
    EXPECT_DOUBLE_EQ(*leader->getParamAtDist(5.5), 1.5);
    EXPECT_DOUBLE_EQ(*leader->getParamAtPoint({2, 0, 0}), 0.5);
    EXPECT_EQ(leader->getFirstDeriv(2.0), PvGeVector3d(0, 3, 0));
}

TEST_F(LeaderDxf, TheHookPointThatTheFileAddsBeforeTheLastVertexIsDropped)
{
    ASSERT_EQ(loadLeader("75|1|76|4|10|0|20|0|30|0|10|5|20|5|30|0|10|9.82|20|5|30|0|10|10|20|5|30|0|"), PvResult::Ok);
    const auto leader = firstLeader();
    ASSERT_TRUE(leader);
    EXPECT_TRUE(leader->hasHookLine());
    ASSERT_EQ(leader->numVertices(), 3u);
    EXPECT_EQ(leader->vertexAt(1), PvGePoint3d(5, 5, 0));
    EXPECT_EQ(leader->lastVertex(), PvGePoint3d(10, 5, 0));
}

TEST_F(LeaderDxf, AHookLineOfTwoVerticesKeepsBoth)
{
    ASSERT_EQ(loadLeader("75|1|76|2|10|0|20|0|30|0|10|5|20|5|30|0|"), PvResult::Ok);
    ASSERT_TRUE(firstLeader());
    EXPECT_EQ(firstLeader()->numVertices(), 2u);
}

/// Its geometry cannot be built: the load leaves it out and goes on.
TEST_F(LeaderDxf, ALeaderWithoutVerticesIsRefused)
{
    EXPECT_EQ(loadLeader("76|0|"), PvResult::Ok);
    EXPECT_FALSE(firstLeader());
    EXPECT_THAT(host.warnings, testing::ElementsAre(testing::HasSubstr("AcDbLeader")));
}

/// A file refuses it as DXF does; a copy in memory, as undo makes, keeps it as it is.
TEST(PvDbLeader, ALeaderWithoutVerticesIsRefusedByADwgFileOnly)
{
    TestDatabase test;
    const auto leader = leaderThrough(test, {});
    PvBinaryData bytes;
    PvDwgStream file;
    file.setVersion(DwgVersion::R2000);
    file.attachForWriting(bytes);
    leader->dwgOut(file);
    file.seek(0);
    const auto read = pvCreate<PvDbLeader>();
    test.database->addPvDbObject(read.get());
    EXPECT_EQ(errorOf([&] { read->dwgIn(file); }), PvResult::DegenerateGeometry);

    PvDbDwgCopyFiler copy(test.database.get());
    leader->dwgOut(copy);
    copy.seek(0);
    EXPECT_EQ(errorOf([&] { read->dwgIn(copy); }), PvResult::Ok);
    EXPECT_EQ(read->numVertices(), 0u);
}

namespace {

struct LeaderAnnotation : testing::Test {
    LeaderAnnotation() { test.database->initialize(); }

    template <class Entity>
    PvDbObjectId add(const PvSmartPtr<Entity>& entity)
    {
        return test.database->getModelSpaceId()
            .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
            ->appendEntity(entity);
    }

    /// A leader from (0, 0, 0) to (12, 1, 0), attached to a block reference at (10, 0, 0); both closed.
    struct Attached {
        PvDbObjectId reference;
        PvDbObjectId leader;
    };
    Attached leaderToBlockReference()
    {
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setPosition({10, 0, 0});
        const PvDbObjectId referenceId = add(reference);
        const auto leader = pvCreate<PvDbLeader>();
        leader->appendVertex({0, 0, 0});
        leader->appendVertex({12, 1, 0});
        const PvDbObjectId leaderId = add(leader);
        leader->attachAnnotation(referenceId);
        return {referenceId, leaderId};
    }

    TestDatabase test;
};

} // namespace

TEST_F(LeaderAnnotation, ALeaderFollowsItsBlockReference)
{
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->setPosition({10, 0, 0});
    const PvDbObjectId referenceId = add(reference);
    const auto leader = pvCreate<PvDbLeader>();
    leader->appendVertex({0, 0, 0});
    leader->appendVertex({12, 1, 0});
    add(leader);
    leader->attachAnnotation(referenceId);
    EXPECT_EQ(leader->annotationType(), PvDbLeader::AnnotationType::BlockReference);
    EXPECT_TRUE(reference->hasPersistentReactor(leader->objectId()));
    reference->setPosition({11, 0, 0});
    EXPECT_EQ(leader->evaluateLeader(), PvResult::Ok);
    EXPECT_EQ(leader->lastVertex(), PvGePoint3d(13, 1, 0));
    leader->detachAnnotation();
    EXPECT_EQ(leader->annotationType(), PvDbLeader::AnnotationType::None);
    EXPECT_FALSE(reference->hasPersistentReactor(leader->objectId()));
    EXPECT_EQ(leader->evaluateLeader(), PvResult::NotApplicable);
}

TEST_F(LeaderAnnotation, ALeaderWithoutVerticesEndsAtItsBlockReference)
{
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->setPosition({10, 0, 0});
    const PvDbObjectId referenceId = add(reference);
    const auto leader = pvCreate<PvDbLeader>();
    add(leader);
    leader->attachAnnotation(referenceId);
    leader->setAnnotationOffset({0, 2, 0});
    ASSERT_EQ(leader->evaluateLeader(), PvResult::Ok);
    EXPECT_EQ(std::vector(leader->vertices().begin(), leader->vertices().end()), std::vector{PvGePoint3d(10, 2, 0)});
}

// What the leader hears of its annotation goes through its class's evaluation watcher, which follows the
// annotation unless it is erased; a hatch has no watcher.
TEST_F(LeaderAnnotation, TheEvaluationWatcherMovesALeaderWhenItsAnnotationMoves)
{
    const auto [referenceId, leaderId] = leaderToBlockReference();
    ASSERT_EQ(leaderId.safeOpenObject<PvDbLeader>(PvDbOpenMode::Write)->evaluateLeader(), PvResult::Ok);
    referenceId.safeOpenObject<PvDbBlockReference>(PvDbOpenMode::Write)->setPosition({11, 0, 0});
    EXPECT_EQ(leaderId.safeOpenObject<PvDbLeader>()->lastVertex(), PvGePoint3d(13, 1, 0));

    {
        const auto reference = referenceId.safeOpenObject<PvDbBlockReference>(PvDbOpenMode::Write);
        reference->setPosition({50, 0, 0});
        reference->erase();
    }
    const auto leader = leaderId.safeOpenObject<PvDbLeader>();
    EXPECT_EQ(leader->lastVertex(), PvGePoint3d(13, 1, 0));

    EXPECT_TRUE(PvDbEvalWatcherPE::cast(*leader));
    EXPECT_FALSE(PvDbEvalWatcherPE::cast(*pvCreate<PvDbHatch>()));
}

TEST_F(LeaderAnnotation, AnErasedAnnotationIsLetGoAndTakenAgainWhenItComesBack)
{
    const auto [referenceId, leaderId] = leaderToBlockReference();
    // With undo recorded, an erased object stays to come back.
    test.beginUndoStep();
    referenceId.safeOpenObject<PvDbBlockReference>(PvDbOpenMode::Write)->erase();
    {
        const auto leader = leaderId.safeOpenObject<PvDbLeader>();
        EXPECT_EQ(leader->annotationType(), PvDbLeader::AnnotationType::None);
        EXPECT_TRUE(leader->annotationObjId().isNull());
    }
    referenceId.safeOpenObject<PvDbBlockReference>(PvDbOpenMode::Write, true)->erase(false);
    const auto leader = leaderId.safeOpenObject<PvDbLeader>();
    EXPECT_EQ(leader->annotationType(), PvDbLeader::AnnotationType::BlockReference);
    EXPECT_EQ(leader->annotationObjId(), referenceId);
    EXPECT_EQ(leader->blockOffset(), PvGeVector3d(2, 1, 0));
}

TEST_F(LeaderAnnotation, ALeaderEndsAtTheEndOfATolerancesFrameThatFacesIt)
{
    const auto frame = pvCreate<PvDbFcf>();
    frame->setText(u"A%%vB");
    frame->setLocation({10, 0, 0});
    const PvDbObjectId frameId = add(frame);
    const auto leader = pvCreate<PvDbLeader>();
    for (const PvGePoint3d& vertex : {PvGePoint3d(0, -5, 0), PvGePoint3d(5, 0, 0), PvGePoint3d(9, 0, 0)})
        leader->appendVertex(vertex);
    add(leader);
    leader->attachAnnotation(frameId);
    EXPECT_EQ(leader->annotationType(), PvDbLeader::AnnotationType::Tolerance);

    ASSERT_EQ(leader->evaluateLeader(), PvResult::Ok);
    EXPECT_EQ(leader->lastVertex(), PvGePoint3d(10, 0, 0)) << "the frame on the right: its left end";
    EXPECT_FALSE(leader->isHookLineOnXDir());

    frame->setLocation({-20, 0, 0});
    const std::vector<PvGePoint3d> corners = frame->frameCorners();
    ASSERT_EQ(corners.size(), 4u);
    ASSERT_EQ(leader->evaluateLeader(), PvResult::Ok);
    EXPECT_TRUE(leader->lastVertex().isEqualTo(PvGePoint3d(-20 + corners[1].x - corners[0].x, 0, 0)))
        << "the frame on the left: its right end";
    EXPECT_TRUE(leader->isHookLineOnXDir());
}

TEST_F(LeaderAnnotation, AnR14LeaderTakesItsArrowFromTheNameAmongItsOverrides)
{
    const struct {
        DwgVersion version;
        bool takesTheArrow;
    } cases[] = {{DwgVersion::R14, true}, {DwgVersion::R2000, false}};
    for (const auto& [version, takesTheArrow] : cases) {
        const auto leader = pvCreate<PvDbLeader>();
        leader->appendVertex({0, 0, 0});
        leader->appendVertex({4, 4, 0});
        add(leader);
        leader->setXData(PvResBufChain()
                             .append(1001, u"ACAD")
                             .append(1000, u"DSTYLE")
                             .append(1002, u"{")
                             .append(1070, 5)
                             .append(1000, u"DOT")
                             .append(1002, u"}")
                             .head());
        leader->id()->set(PvDbStub::Flag::Composed, false);
        leader->composeForLoad({.format = PvDbFileType::Dwg, .version = version});
        const PvDbObjectId arrow = pvGetDimldrblk(leader->dimensionStyle(), *leader);
        EXPECT_EQ(!arrow.isNull(), takesTheArrow) << static_cast<int>(version);
        if (takesTheArrow) {
            EXPECT_EQ(pvDbGetArrowName(arrow), u"Dot");
        }
    }
}

TEST_F(LeaderAnnotation, OnlyANoteOrABlockReferenceCanBeAttached)
{
    const PvDbObjectId line = add(pvCreate<PvDbLine>());
    const auto leader = pvCreate<PvDbLeader>();
    leader->appendVertex({0, 0, 0});
    leader->appendVertex({4, 0, 0});
    add(leader);
    EXPECT_THROW(leader->attachAnnotation(line), PvError);
    EXPECT_EQ(leader->annotationType(), PvDbLeader::AnnotationType::None);
}

// A note needs the leader's last segment, but one of another plane does not fit at all.
TEST_F(LeaderAnnotation, ANoteOfAnotherPlaneDoesNotFitALeaderOfOneVertex)
{
    const struct {
        PvGePoint3d location;
        PvResult expected;
    } cases[] = {{{5, 5, 0}, PvResult::DegenerateGeometry}, {{5, 5, 3}, PvResult::NotApplicable}};
    for (const auto& [location, expected] : cases) {
        const auto text = pvCreate<PvDbMText>();
        text->setContents(u"NOTE");
        text->setLocation(location);
        const PvDbObjectId textId = add(text);
        const auto leader = pvCreate<PvDbLeader>();
        leader->appendVertex({0, 0, 0});
        add(leader);
        leader->attachAnnotation(textId);
        EXPECT_EQ(leader->evaluateLeader(), expected) << location.z;
    }
}

TEST_F(LeaderAnnotation, ANoteOnTheLeftOfTheLeaderTurnsItsAttachmentTowardsIt)
{
    const auto text = pvCreate<PvDbMText>();
    text->setContents(u"NOTE");
    text->setTextHeight(1);
    text->setAttachment(PvDbMText::Attachment::MiddleLeft);
    text->setLocation({-20, 5, 0});
    const PvDbObjectId textId = add(text);
    const auto leader = pvCreate<PvDbLeader>();
    leader->appendVertex({0, 0, 0});
    leader->appendVertex({0, 5, 0});
    leader->appendVertex({-2, 5, 0});
    add(leader);
    leader->attachAnnotation(textId);
    ASSERT_EQ(leader->evaluateLeader(), PvResult::Ok);
    EXPECT_EQ(text->attachment(), PvDbMText::Attachment::MiddleRight);
    EXPECT_TRUE(leader->isHookLineOnXDir());
    const double gap = test.database->header().dimVars().dimgap;
    EXPECT_NEAR(leader->lastVertex().x, -20 + gap, 1e-9);
    EXPECT_NEAR(leader->lastVertex().y, 5, 1e-9);
}

// The note tells the leader of its move as it closes: the leader follows, and turns the note, which is still open
// for write by its closer.
TEST_F(LeaderAnnotation, ANoteThatMovesToTheOtherSideTurnsAsItTellsItsLeader)
{
    PvDbObjectId textId;
    PvDbObjectId leaderId;
    {
        const auto text = pvCreate<PvDbMText>();
        text->setContents(u"NOTE");
        text->setTextHeight(1);
        text->setAttachment(PvDbMText::Attachment::MiddleLeft);
        text->setLocation({2, 5, 0});
        textId = add(text);
        const auto leader = pvCreate<PvDbLeader>();
        leader->appendVertex({0, 0, 0});
        leader->appendVertex({0, 5, 0});
        leader->appendVertex({2, 5, 0});
        leaderId = add(leader);
        leader->attachAnnotation(textId);
        ASSERT_EQ(leader->evaluateLeader(), PvResult::Ok);
    }
    const double gap = test.database->header().dimVars().dimgap;
    textId.safeOpenObject<PvDbMText>(PvDbOpenMode::Write)->setLocation({4, 5, 0});
    EXPECT_NEAR(leaderId.safeOpenObject<PvDbLeader>()->lastVertex().x, 4 - gap, 1e-9);
    EXPECT_EQ(textId.safeOpenObject<PvDbMText>()->attachment(), PvDbMText::Attachment::MiddleLeft);

    textId.safeOpenObject<PvDbMText>(PvDbOpenMode::Write)->setLocation({-20, 5, 0});
    const auto leader = leaderId.safeOpenObject<PvDbLeader>();
    EXPECT_NEAR(leader->lastVertex().x, -20 + gap, 1e-9);
    EXPECT_TRUE(leader->isHookLineOnXDir());
    EXPECT_EQ(textId.safeOpenObject<PvDbMText>()->attachment(), PvDbMText::Attachment::MiddleRight);
}

TEST_F(LeaderDxf, AnAuditGivesALeaderAStyleAndDisablesAnAnnotationThatIsNotThere)
{
    ASSERT_EQ(load(newerFile("0|SECTION|2|ENTITIES|0|LEADER|8|0|100|AcDbEntity|100|AcDbLeader|3|NoSuchStyle|73|0|"
                             "76|2|10|0|20|0|30|0|10|5|20|5|30|0|0|ENDSEC|")),
              PvResult::Ok);
    ASSERT_TRUE(firstLeader());
    const auto leader = firstLeader()->objectId().openObject<PvDbLeader>(PvDbOpenMode::Write);
    MendingAudit info;
    leader->audit(info);
    EXPECT_THAT(info.values, testing::Contains(testing::HasSubstr("DimensionStyle")));
    EXPECT_THAT(info.values, testing::Contains("Annotation enabled but Id is Null"));
    EXPECT_EQ(leader->dimensionStyle(), database->getDimStyleStandardId());
    EXPECT_EQ(leader->annotationType(), PvDbLeader::AnnotationType::None);
}

TEST_F(LeaderAnnotation, ALeaderClosedAfterAChangeTakesTheDrawingsStyleAndAScaleOfOne)
{
    PvDbObjectId id;
    {
        const auto leader = pvCreate<PvDbLeader>();
        leader->appendVertex({0, 0, 0});
        leader->appendVertex({4, 4, 0});
        id = add(leader);
        pvSetDimscale(*leader, 0.0, false);
        ASSERT_TRUE(leader->dimensionStyle().isNull());
    }
    const auto leader = id.safeOpenObject<PvDbLeader>();
    EXPECT_EQ(leader->dimensionStyle(), test.database->header().getDIMSTYLE());
    EXPECT_EQ(pvGetDimscale(leader->dimensionStyle(), *leader), 1.0);
}

TEST_F(LeaderAnnotation, AnAuditGivesUpAnArrowBlockThatIsGone)
{
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"_Dot");
    const PvDbObjectId blockId =
        test.database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    const auto leader = pvCreate<PvDbLeader>();
    leader->appendVertex({0, 0, 0});
    leader->appendVertex({4, 4, 0});
    add(leader);
    pvSetDimldrblk(*leader, blockId, false);
    block->erase();

    MendingAudit info;
    leader->audit(info);
    // The check of the extended data that holds the override may find the lost block first.
    EXPECT_THAT(info.values,
                testing::Contains(testing::AnyOf("Arrow head block", testing::StartsWith("XData handle"))));
    EXPECT_TRUE(pvGetDimldrblk(leader->dimensionStyle(), *leader).isNull());
    MendingAudit again;
    leader->audit(again);
    EXPECT_THAT(again.values, testing::Not(testing::Contains("Arrow head block")));
}

/// A block for an arrowhead draws what it leaves ByBlock in the arrowhead's colour: the dimension line's, else the
/// leader's own; the path after it keeps its colour.
TEST_F(LeaderAnnotation, AnArrowBlockTakesTheArrowColourAndLeavesThePathItsOwn)
{
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"Tick");
    const PvDbObjectId blockId =
        test.database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    const auto tick = pvCreate<PvDbLine>(PvGePoint3d(-1, -1, 0), PvGePoint3d(0, 0, 0));
    tick->setColor(PvCmColor(PvCmEntityColor::Method::ByBlock), false);
    block->appendEntity(tick);
    struct Case {
        std::optional<std::int16_t> dimensionLineColour;
        int expected;
    };
    for (const Case c : {Case{std::nullopt, 3}, Case{1, 1}}) {
        SCOPED_TRACE(c.expected);
        const auto leader = pvCreate<PvDbLeader>();
        leader->appendVertex({0, 0, 0});
        leader->appendVertex({10, 0, 0});
        leader->appendVertex({12, 2, 0});
        leader->setColor(PvCmColor::fromIndex(3), false);
        add(leader);
        pvSetDimldrblk(*leader, blockId, false);
        if (c.dimensionLineColour)
            pvSetDimclrd(*leader, PvCmColor::fromIndex(*c.dimensionLineColour), false);
        const std::vector<RecordedPrimitive> drawn = recordDrawing(test.database.get(), *leader);
        ASSERT_EQ(drawn.size(), 3u);
        for (const RecordedPrimitive& piece : drawn)
            EXPECT_EQ(piece.traits.color.colorIndex(), c.expected) << piece.selectionMarker;
    }
}

TEST(PvDbLeader, ACopyStretchedUnevenlyIsRefusedAndTheLeaderLeftAsItWas)
{
    TestDatabase test;
    const auto leader = leaderThrough(test, {{0, 0, 0}, {4, 4, 0}});
    PvDbEntityPtr copy;
    EXPECT_EQ(leader->getTransformedCopy(PvGeMatrix3d::scaling(PvGeScale3d(2, 1, 1)), copy),
              PvResult::ExplodeBeforeTransform);
    EXPECT_FALSE(copy);
    EXPECT_EQ(leader->lastVertex(), PvGePoint3d(4, 4, 0));
    ASSERT_EQ(leader->getTransformedCopy(PvGeMatrix3d::scaling(2), copy), PvResult::Ok);
    EXPECT_EQ(pvStrictCast<PvDbLeader>(copy)->lastVertex(), PvGePoint3d(8, 8, 0));
}

TEST(PvDbLeader, ExplodesIntoLinesOrASpline)
{
    TestDatabase test;
    const auto leader = leaderThrough(test, {{0, 0, 0}, {5, 3, 0}, {10, 0, 0}});
    leader->disableArrowHead();
    PvDbEntityPtrArray lines;
    ASSERT_EQ(leader->explode(lines), PvResult::Ok);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::ranges::all_of(lines, [](const auto& piece) { return piece->template isKindOf<PvDbLine>(); }));
    leader->setToSplineLeader();
    PvDbEntityPtrArray curve;
    ASSERT_EQ(leader->explode(curve), PvResult::Ok);
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_TRUE(curve[0]->isKindOf<PvDbSpline>());
}

/// A chain of result buffers keeps every group, defaults too; a file leaves the defaults out.
TEST(PvDbLeader, AChainOfResultBuffersKeepsTheGroupsThatAFileLeavesAtTheirDefaults)
{
    TestDatabase test;
    test.database->initialize();
    const auto leader = pvCreate<PvDbLeader>();
    leader->setDatabase(test.database.get());
    leader->appendVertex({0, 0, 0});
    leader->appendVertex({5, 5, 0});
    const std::vector<std::string> defaulted = {"71=1",   "72=0",    "73=3",    "74=1",    "75=0",   "40=0.0",
                                                "41=0.0", "211=1.0", "210=0.0", "212=0.0", "213=0.0"};
    PvBagFiler bag(test.database.get());
    leader->dxfOut(bag);
    const std::vector<std::string> inChain = groupsIn(bag.head());
    for (const std::string& group : defaulted)
        EXPECT_THAT(inChain, testing::Contains(group)) << group;
    EXPECT_THAT(inChain, testing::Contains(testing::StartsWith("340=")));

    PvDbAsciiDxfFiler file;
    leader->dxfOut(file);
    std::vector<int> codes;
    std::istringstream lines(std::string(file.contents()));
    for (std::string code, value; std::getline(lines, code) && std::getline(lines, value);)
        codes.push_back(std::stoi(code));
    for (const int code : {71, 72, 73, 74, 75, 40, 41, 211, 210, 212, 213, 340})
        EXPECT_THAT(codes, testing::Not(testing::Contains(code))) << code;
    EXPECT_THAT(codes, testing::Contains(76));
}

/// The arrowhead is part 3, the segments 4 on, the hook the one after the last vertex; a spline is 4, its hook 5.
TEST(PvDbLeader, NamesItsPartsByTheirSelectionMarkers)
{
    TestDatabase test;
    test.database->initialize();
    const auto leader = leaderThrough(test, {{0, 0, 0}, {5, 5, 0}, {10, 5, 0}});
    const struct {
        PvGiMarker marker;
        PvResult result;
        bool names;
    } straight[] = {
        {0, PvResult::InvalidInput, false},
        {3, PvResult::Ok, true},
        {4, PvResult::Ok, true},
        {5, PvResult::Ok, true},
        {6, PvResult::Ok, true},
        {7, PvResult::Ok, false},
    };
    const auto partsAt = [&](PvGiMarker marker, PvResult& result) {
        PvArray<PvDbFullSubentPath> paths;
        result = leader->getSubentPathsAtGsMarker(PvDbSubentType::Class, marker, {}, {}, paths);
        return paths;
    };
    for (const auto& test : straight) {
        PvResult result = PvResult::Ok;
        const auto paths = partsAt(test.marker, result);
        EXPECT_EQ(result, test.result) << test.marker;
        ASSERT_EQ(paths.size(), test.names ? 1u : 0u) << test.marker;
        if (test.names) {
            EXPECT_EQ(paths.front().subentId.index, test.marker);
            PvArray<PvGiMarker> markers;
            EXPECT_EQ(leader->getGsMarkersAtSubentPath(paths.front(), markers), PvResult::Ok);
            EXPECT_EQ(markers, PvArray<PvGiMarker>{test.marker});
        }
    }
    PvArray<PvDbFullSubentPath> paths;
    EXPECT_EQ(leader->getSubentPathsAtGsMarker(PvDbSubentType::Edge, 4, {}, {}, paths), PvResult::WrongSubentityType);

    leader->disableArrowHead();
    PvResult result = PvResult::Ok;
    EXPECT_TRUE(partsAt(3, result).empty());
    EXPECT_EQ(result, PvResult::InvalidInput);

    leader->setToSplineLeader();
    EXPECT_EQ(partsAt(5, result).size(), 1u);
    EXPECT_EQ(result, PvResult::Ok);
    EXPECT_TRUE(partsAt(6, result).empty());
    EXPECT_EQ(result, PvResult::InvalidInput);
}

/// Moved from the world's XY plane to the plane of X and Z through (0, 0, 7): x stays x, y becomes z.
TEST(PvDbLeader, MovesItsVerticesOntoAnotherPlane)
{
    TestDatabase test;
    test.database->initialize();
    const auto leader = leaderThrough(test, {{0, 0, 0}, {5, 5, 0}});
    const PvGePlane target({0, 0, 7}, PvGeVector3d::kXAxis, PvGeVector3d::kZAxis);
    EXPECT_EQ(leader->setPlane(target), PvGePoint3d(0, 0, 7));
    EXPECT_TRUE(leader->vertexAt(1).isEqualTo({5, 0, 12}));
    EXPECT_TRUE(leader->normal().isEqualTo({0, -1, 0}));
    PvGePlane plane;
    ASSERT_EQ(leader->getPlane(plane), PvDbPlanarity::Planar);
    EXPECT_TRUE(plane.pointOnPlane().isEqualTo({0, 0, 7}));
    EXPECT_TRUE(plane.normal().isEqualTo({0, -1, 0}));
}

/// A leader and a tolerance read their overrides as they draw, and an arrowhead that those name in the older form by
/// a name the drawing has no block of goes into the drawing then, which threads that draw beside each other cannot
/// write: the blocks are there before they start.
TEST_F(LeaderDxf, TheArrowheadsThatOverridesNameByNameAreBuiltBeforeThreadsReadTheDrawing)
{
    const std::string named = "1001|ACAD|1000|DSTYLE|1002|{|1070|5|1000|_DOT|1070|6|1000|_OPEN|1002|}|";
    ASSERT_EQ(load(newerFile("0|SECTION|2|TABLES|0|TABLE|2|APPID|70|1|0|APPID|2|ACAD|70|0|0|ENDTAB|0|ENDSEC|"
                             "0|SECTION|2|ENTITIES|0|LEADER|8|0|100|AcDbEntity|100|AcDbLeader|3|Standard|71|1|76|2|"
                             "10|0|20|0|30|0|10|5|20|5|30|0|" +
                             named +
                             "0|TOLERANCE|8|0|100|AcDbEntity|100|AcDbFcf|3|Standard|10|0|20|9|30|0|1|{\\Fgdt;j}%%v1|"
                             "11|1|21|0|31|0|1001|ACAD|1000|DSTYLE|1002|{|1070|7|1000|_ORIGIN|1002|}|0|ENDSEC|")),
              PvResult::Ok);
    const auto hasBlock = [&](PvStringView name) {
        return !pvDbFindSymbol(database->getBlockTableId(), name).isNull();
    };
    for (const PvStringView name : {u"_Dot", u"_Open", u"_Origin"})
        ASSERT_FALSE(hasBlock(name)) << PvString(name).toUtf8();
    const PvDbSharedReadingScope reading(*database);
    for (const PvStringView name : {u"_Dot", u"_Open", u"_Origin"})
        EXPECT_TRUE(hasBlock(name)) << PvString(name).toUtf8();
}
