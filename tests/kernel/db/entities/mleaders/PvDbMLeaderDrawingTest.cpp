#include "kernel/db/entities/mleaders/PvDbMLeader.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbMLeaderObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/mleaders/PvDbMLeaderLayout.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/proxies/PvDbProxyGraphics.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/entities/mleaders/MLeaderDrawing.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr double kTolerance = 1e-9;
using Kind = RecordedPrimitive::Kind;
using Marker = PvDbMLeader::Marker;

std::vector<RecordedPrimitive> drawnWith(const std::vector<RecordedPrimitive>& drawn, PvGiMarker marker)
{
    std::vector<RecordedPrimitive> found;
    std::ranges::copy_if(drawn, std::back_inserter(found),
                         [&](const RecordedPrimitive& p) { return p.selectionMarker == marker; });
    return found;
}

/// Where the root of the samples connects, and where its landing ends.
PvGePoint3d connectionOf(const PvDbMLeader& leader)
{
    return leader.annotContext().leaderRoots.at(0).connectionPoint;
}

} // namespace

// --- Drawing ---

TEST_F(MLeaderDrawing, ALeaderRunsFromTheBaseOfItsArrowToTheDoglegThatMeetsTheText)
{
    const auto leader = textLeader();
    const std::vector<RecordedPrimitive> drawn = recordDrawing(drawing.database.get(), *leader);
    const PvGePoint3d connection = connectionOf(*leader);

    const auto arrow = drawnWith(drawn, Marker::kArrowhead);
    ASSERT_EQ(arrow.size(), 1u);
    EXPECT_EQ(arrow[0].kind, Kind::Polygon);
    expectNear(arrow[0].points[1], kTip);

    const auto line = drawnWith(drawn, Marker::kLeaderLine);
    ASSERT_EQ(line.size(), 1u);
    const PvGeVector3d along = (connection - kTip).normal();
    expectNear(line[0].points.front(), kTip + along * kArrowSize);
    expectNear(line[0].points.back(), connection);

    const auto dogleg = drawnWith(drawn, Marker::kRoot);
    ASSERT_EQ(dogleg.size(), 1u);
    expectNear(dogleg[0].points.front(), connection);
    expectNear(dogleg[0].points.back(), connection + PvGeVector3d::kXAxis * kLanding);
    EXPECT_FALSE(drawnWith(drawn, Marker::kText).empty());
    EXPECT_TRUE(drawnWith(drawn, Marker::kTextFrame).empty());
}

TEST_F(MLeaderDrawing, InvisibleLeadersLeaveTheContentAndSplinesHaveNoDogleg)
{
    const auto leader = textLeader();
    leader->propertiesForWrite().enableFrameText = true;
    leader->propertiesForWrite().leaderLineType = 0;
    std::vector<RecordedPrimitive> drawn = recordDrawing(drawing.database.get(), *leader);
    EXPECT_FALSE(drawnWith(drawn, Marker::kText).empty());
    EXPECT_EQ(drawn.size(), drawnWith(drawn, Marker::kText).size());

    leader->propertiesForWrite().leaderLineType = 2;
    drawn = recordDrawing(drawing.database.get(), *leader);
    EXPECT_TRUE(drawnWith(drawn, Marker::kRoot).empty());
    const auto curve = drawnWith(drawn, Marker::kLeaderLine);
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].kind, Kind::Nurbs);
    // Without a dogleg the line runs to the far end of the landing.
    expectNear(curve[0].samples.back(), connectionOf(*leader) + PvGeVector3d::kXAxis * kLanding);
    // The frame is the text box a gap larger, closed.
    const auto frame = drawnWith(drawn, Marker::kTextFrame);
    ASSERT_EQ(frame.size(), 1u);
    ASSERT_EQ(frame[0].points.size(), 5u);
    const std::array<PvGePoint3d, 4> box = pvMLeaderTextBox(*leader->mtext());
    expectNear(frame[0].points[0], box[0] + PvGeVector3d(-kGap, kGap, 0));
    expectNear(frame[0].points[2], box[2] + PvGeVector3d(kGap, -kGap, 0));
}

/// A spline line whose points all lie where its landing ends has no curve to draw; the other lines of the
/// multileader still draw theirs.
TEST_F(MLeaderDrawing, ASplineLineOfOnePlaceDrawsNothingAndTheOtherLinesTheirCurves)
{
    const auto leader = textLeader();
    leader->propertiesForWrite().leaderLineType = 2;
    ML_LeaderRoot& root = leader->annotContextForWrite().leaderRoots.at(0);
    const PvGePoint3d landingEnd = root.connectionPoint + root.direction * root.landingDistance;
    ML_LeaderLine collapsed;
    collapsed.lineIndex = 1;
    collapsed.points = {landingEnd, landingEnd};
    root.leaderLines.insert(root.leaderLines.begin(), collapsed);

    std::vector<RecordedPrimitive> drawn;
    ASSERT_NO_THROW(drawn = recordDrawing(drawing.database.get(), *leader));
    EXPECT_TRUE(drawnWith(drawn, Marker::kLeaderLine + 1).empty());
    const auto curve = drawnWith(drawn, Marker::kLeaderLine);
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].kind, Kind::Nurbs);
    expectNear(curve[0].samples.back(), landingEnd);
}

/// A root that files give without a direction has no way for its spline lines to meet the landing: they end along
/// their last chord, as those of a vertical root do.
TEST_F(MLeaderDrawing, ASplineLineOfARootWithoutDirectionEndsAlongItsLastChord)
{
    const auto leader = textLeader();
    leader->propertiesForWrite().leaderLineType = 2;
    ML_LeaderRoot& root = leader->annotContextForWrite().leaderRoots.at(0);
    root.direction = PvGeVector3d();
    root.leaderLines.at(0).points.push_back(kTip + PvGeVector3d(4, 1, 0));

    std::vector<RecordedPrimitive> drawn;
    ASSERT_NO_THROW(drawn = recordDrawing(drawing.database.get(), *leader));
    const auto curve = drawnWith(drawn, Marker::kLeaderLine);
    ASSERT_EQ(curve.size(), 1u);
    ASSERT_GE(curve[0].samples.size(), 2u);
    expectNear(curve[0].samples.back(), root.connectionPoint);
    const PvGeVector3d lastChord = (root.connectionPoint - (kTip + PvGeVector3d(4, 1, 0))).normal();
    const PvGeVector3d endsAlong = (curve[0].samples.back() - curve[0].samples[curve[0].samples.size() - 2]).normal();
    EXPECT_NEAR(endsAlong.dotProduct(lastChord), 1.0, 1e-3);
}

/// Files may give a context plane without axes, or a content without a normal: the multileader draws as it does in
/// the XY plane, where its leaders and its content lie.
TEST_F(MLeaderDrawing, AContentOrPlaneWithoutANormalDrawsAsInTheXyPlane)
{
    struct Case {
        const char* name;
        bool isBlock;
        std::function<void(PvDbMLeaderAnnotContext&)> spoil;
    };
    const Case cases[] = {
        {"plane without axes", false, [](PvDbMLeaderAnnotContext& c) { c.planeXDir = c.planeYDir = PvGeVector3d(); }},
        {"plane of parallel axes", false, [](PvDbMLeaderAnnotContext& c) { c.planeYDir = c.planeXDir; }},
        {"text without a normal", false, [](PvDbMLeaderAnnotContext& c) { c.content->normal = PvGeVector3d(); }},
        {"block without a normal", true, [](PvDbMLeaderAnnotContext& c) { c.content->normal = PvGeVector3d(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto leader = c.isBlock ? blockLeader() : textLeader();
        const std::vector<RecordedPrimitive> sound = recordDrawing(drawing.database.get(), *leader);
        c.spoil(leader->annotContextForWrite());
        std::vector<RecordedPrimitive> drawn;
        ASSERT_NO_THROW(drawn = recordDrawing(drawing.database.get(), *leader));
        ASSERT_EQ(drawn.size(), sound.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].kind, sound[i].kind);
            EXPECT_EQ(drawn[i].points, sound[i].points);
        }
    }
}

TEST_F(MLeaderDrawing, AnArrowheadNeedsAFirstSegmentTwiceItsSizeAndAnOpenOneKeepsTheLineToItsTip)
{
    const auto leader = textLeader();
    leader->annotContextForWrite().arrowheadSize = connectionOf(*leader).distanceTo(kTip) / 1.9;
    std::vector<RecordedPrimitive> drawn = recordDrawing(drawing.database.get(), *leader);
    EXPECT_TRUE(drawnWith(drawn, Marker::kArrowhead).empty());
    expectNear(drawnWith(drawn, Marker::kLeaderLine).at(0).points.front(), kTip);

    leader->annotContextForWrite().arrowheadSize = kArrowSize;
    leader->propertiesForWrite().arrowheadId = pvDbGetArrowBlockId(u"_Oblique", drawing.database.get());
    drawn = recordDrawing(drawing.database.get(), *leader);
    EXPECT_FALSE(drawnWith(drawn, Marker::kArrowhead).empty());
    expectNear(drawnWith(drawn, Marker::kLeaderLine).at(0).points.front(), kTip);
}

TEST_F(MLeaderDrawing, AByBlockLeaderDrawsInTheColourOfTheMultileader)
{
    const auto leader = textLeader();
    leader->setColor(PvCmColor::fromIndex(1), false);
    leader->propertiesForWrite().leaderLineColor = PvCmColor(PvCmEntityColor::Method::ByBlock);
    const std::vector<RecordedPrimitive> drawn = recordDrawing(drawing.database.get(), *leader);
    for (const PvGiMarker marker : {Marker::kArrowhead, Marker::kLeaderLine, Marker::kRoot})
        EXPECT_EQ(drawnWith(drawn, marker).at(0).traits.color.colorIndex(), 1) << marker;
}

TEST_F(MLeaderDrawing, ABlockContentDrawsItsBlockWhereTheContentSaysWithItsAttributeValues)
{
    const auto leader = blockLeader();
    const PvDbObjectId blockId = leader->annotContext().blockContent()->blockId;
    const auto definition = pvCreate<PvDbAttributeDefinition>();
    definition->setTag(u"NUMBER");
    definition->setTextString(u"0");
    definition->setPosition({1, 1, 0});
    blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(definition.get());
    leader->setBlockAttributesFromBlock(blockId);
    std::vector<ML_BlockAttribute> values(leader->blockAttributes().begin(), leader->blockAttributes().end());
    ASSERT_EQ(values.size(), 1u);
    values[0].text = u"42";
    leader->setBlockAttributes(values);

    const std::vector<RecordedPrimitive> drawn = recordDrawing(drawing.database.get(), *leader);
    const auto block = drawnWith(drawn, Marker::kBlock);
    const auto line = std::ranges::find(block, Kind::Polyline, &RecordedPrimitive::kind);
    ASSERT_NE(line, block.end());
    expectNear(line->points.front(), kBlockAt);
    expectNear(line->points.back(), kBlockAt + PvGeVector3d(4, 2, 0));
    const auto value = std::ranges::find(drawn, Kind::Text, &RecordedPrimitive::kind);
    ASSERT_NE(value, drawn.end());
    EXPECT_EQ(value->text, u"42");
    expectNear(value->points.front(), kBlockAt + PvGeVector3d(1, 1, 0));
}

/// A block content that its scale mirrors in x builds its attribute through that mirror, which keeps the text readable
/// unless MIRRTEXT mirrors it; the multileader then turns the text backward once more unless its text direction is
/// negative, which says that the mirror is its own. Mirrored with MIRRTEXT, the text is the mirror image of the one
/// in the block; without, it reads forwards where the mirror puts the block's.
TEST_F(MLeaderDrawing, AnAttributeOfAContentMirroredByItsScaleReadsAsTheTextDirectionSays)
{
    const auto leader = blockLeader();
    const PvDbObjectId blockId = leader->annotContext().blockContent()->blockId;
    const auto definition = pvCreate<PvDbAttributeDefinition>();
    definition->setTag(u"NUMBER");
    definition->setTextString(u"42");
    definition->setPosition({1, 1, 0});
    definition->setHeight(1);
    blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(definition.get());
    leader->setBlockAttributesFromBlock(blockId);
    leader->propertiesForWrite().setOverride(PvMLeaderOverride::BlockContentScale, true);
    auto& content = *static_cast<MLContent_Block*>(leader->annotContextForWrite().blockContent());
    content.scale = PvGeScale3d(-1, 1, 1);

    // The definition's place, mirrored.
    const PvGePoint3d mirrored = kBlockAt + PvGeVector3d(-1, 1, 0);
    const struct {
        bool textDirectionNegative, mirrorsTexts;
        bool isBackward;
        /// The text starts where the mirror puts the definition's start, or a text's width before it.
        bool startsItsWidthBefore;
    } kCases[] = {
        {true, true, true, false},
        {true, false, false, true},
        {false, true, false, false},
        {false, false, true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "text direction negative " << c.textDirectionNegative << ", MIRRTEXT "
                                        << c.mirrorsTexts);
        leader->propertiesForWrite().textDirectionNegative = c.textDirectionNegative;
        drawing.database->header().setMIRRTEXT(c.mirrorsTexts);
        const std::vector<RecordedPrimitive> drawn = recordDrawing(drawing.database.get(), *leader);
        const auto value = std::ranges::find(drawn, Kind::Text, &RecordedPrimitive::kind);
        ASSERT_NE(value, drawn.end());
        EXPECT_EQ(value->text, u"42");
        // A backward text may come as one whose direction is turned about.
        EXPECT_EQ(value->style.isBackward() != (value->u.x < 0), c.isBackward);
        EXPECT_NEAR(value->points.front().y, mirrored.y, kTolerance);
        if (c.startsItsWidthBefore)
            EXPECT_LT(value->points.front().x, mirrored.x - 0.5);
        else
            EXPECT_NEAR(value->points.front().x, mirrored.x, kTolerance);
    }
}

/// A damaged file's multileader whose style names an object of another class draws as one whose style is missing.
TEST_F(MLeaderDrawing, AStyleOfAnotherClassDrawsAsAMissingOne)
{
    const auto leader = textLeader();
    addToModelSpace(leader);
    leader->propertiesForWrite().styleId = PvDbObjectId();
    const std::vector<RecordedPrimitive> missing = recordDrawing(drawing.database.get(), *leader);
    ASSERT_FALSE(drawnWith(missing, Marker::kLeaderLine).empty());
    leader->propertiesForWrite().styleId = drawing.database->getLayerZeroId();
    std::vector<RecordedPrimitive> drawn;
    ASSERT_NO_THROW(drawn = recordDrawing(drawing.database.get(), *leader));
    ASSERT_EQ(drawn.size(), missing.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].kind, missing[i].kind);
        EXPECT_EQ(drawn[i].points, missing[i].points);
    }
    EXPECT_NO_THROW(leader->getGeomExtents());
}

// --- Transformation and extents ---

TEST_F(MLeaderDrawing, ScalingMovesThePointsAndKeepsTheSizes)
{
    const auto leader = textLeader();
    const PvGePoint3d connection = connectionOf(*leader);
    const PvGeMatrix3d twice = PvGeMatrix3d::scaling(2.0);
    ASSERT_EQ(leader->transformBy(twice), PvResult::Ok);
    const PvDbMLeaderAnnotContext& context = leader->annotContext();
    const ML_LeaderRoot& root = context.leaderRoots[0];
    expectNear(root.connectionPoint, twice * connection);
    EXPECT_NEAR(root.direction.length(), 2.0, kTolerance);
    EXPECT_NEAR(context.planeXDir.length(), 2.0, kTolerance);
    expectNear(context.textContent()->location, twice * kTextAt);
    EXPECT_NEAR(context.textContent()->direction.length(), 1.0, kTolerance);
    EXPECT_EQ(context.textHeight, 1.0);
    EXPECT_EQ(context.arrowheadSize, kArrowSize);
    EXPECT_EQ(context.landingGap, kGap);
    EXPECT_EQ(root.landingDistance, kLanding);

    const PvGeMatrix3d stretch = PvGeMatrix3d::scaling(PvGeScale3d(1, 2, 1));
    EXPECT_EQ(leader->transformBy(stretch), PvResult::CannotTransformByNonUniformScalingMatrix);
    PvDbEntityPtr copy;
    EXPECT_EQ(leader->getTransformedCopy(stretch, copy), PvResult::ExplodeBeforeTransform);
    ASSERT_EQ(leader->getTransformedCopy(PvGeMatrix3d::translation({1, 0, 0}), copy), PvResult::Ok);
    expectNear(pvStrictCast<PvDbMLeader>(copy)->annotContext().leaderRoots[0].connectionPoint,
               twice * connection + PvGeVector3d(1, 0, 0));
}

TEST_F(MLeaderDrawing, MirroringABlockContentKeepsItsPlaneFacingTheUcs)
{
    const auto leader = blockLeader();
    const PvGeMatrix3d mirror = PvGeMatrix3d::mirroring(PvGePlane(PvGePoint3d(), PvGeVector3d::kXAxis));
    ASSERT_EQ(leader->transformBy(mirror), PvResult::Ok);
    const PvDbMLeaderAnnotContext& context = leader->annotContext();
    // X turned against the UCS, so the plane's X axis is turned back and the text direction flips.
    EXPECT_EQ(context.planeXDir, PvGeVector3d::kXAxis);
    EXPECT_EQ(context.planeYDir, PvGeVector3d::kYAxis);
    EXPECT_TRUE(leader->properties().textDirectionNegative);
}

TEST_F(MLeaderDrawing, TheExtentsHoldTheLeadersAndAFramedTextAGapLargerOnEachSide)
{
    const auto leader = textLeader();
    const auto text = leader->mtext();
    const PvGeExtents3d textBox = *text->getGeomExtents();
    std::optional<PvGeExtents3d> extents = leader->getGeomExtents();
    ASSERT_TRUE(extents);
    // The arrow's corners stand above its tip, which is the lowest point.
    expectNear(extents->minPoint(), kTip);
    EXPECT_NEAR(extents->maxPoint().x, textBox.maxPoint().x + kGap, kTolerance);
    EXPECT_NEAR(extents->maxPoint().y, textBox.maxPoint().y, kTolerance);

    leader->propertiesForWrite().enableFrameText = true;
    extents = leader->getGeomExtents();
    EXPECT_NEAR(extents->maxPoint().y, textBox.maxPoint().y + kGap, kTolerance);
}

/// Files up to 2007 may name the arrowhead of the first two lines apart from the multileader's own: the extents hold
/// the block that is drawn there, where they held the closed arrow that the multileader's own would draw.
TEST_F(MLeaderDrawing, TheExtentsHoldTheArrowheadThatAnOlderFileNamesForALine)
{
    const PvDbObjectId dot = pvDbGetArrowBlockId(u"_Dot", drawing.database.get());
    const auto leader = pvCreate<PvDbMLeader>();
    addToModelSpace(leader);
    const std::string context =
        "300|CONTEXT_DATA{|40|1|10|10|20|0|30|0|140|1|290|0|296|0|302|LEADER{|290|1|291|1|10|10|"
        "20|0|30|0|11|1|21|0|31|0|90|0|40|0|304|LEADER_LINE{|10|0|20|0|30|0|91|0|305|}|303|}|"
        "301|}|170|1|290|0|291|0";
    for (const bool isOverridden : {false, true}) {
        SCOPED_TRACE(isOverridden ? "the line's own arrowhead" : "the multileader's");
        const std::string overrides = isOverridden ? "|94|0|345|" + dot.getHandle().toString().toUtf8() : "";
        readDxf(*leader, "100|AcDbEntity|8|0|100|AcDbMLeader|" + context + overrides, DwgVersion::R2007);
        ASSERT_EQ(leader->arrowheadBlock(0), isOverridden ? dot : PvDbObjectId());
        const std::optional<PvGeExtents3d> extents = leader->getGeomExtents();
        ASSERT_TRUE(extents);
        // The closed arrow's tip is the line's first point; the dot stands around it.
        if (isOverridden)
            EXPECT_LT(extents->minPoint().x, -0.1);
        else
            EXPECT_NEAR(extents->minPoint().x, 0.0, kTolerance);
    }
}

// --- Explode and parts ---

TEST_F(MLeaderDrawing, ExplodesIntoItsTextLeaderLineDoglegAndArrow)
{
    const auto leader = textLeader();
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(leader->explode(pieces), PvResult::Ok);
    std::vector<std::string> classes;
    for (const PvDbEntityPtr& piece : pieces)
        classes.emplace_back(PvString(piece->rxClass()->name()).toUtf8());
    std::ranges::sort(classes);
    EXPECT_EQ(classes, (std::vector<std::string>{"AcDbLine", "AcDbLine", "AcDbMText", "AcDbSolid"}));
}

TEST_F(MLeaderDrawing, MarkersNameTheLeaderPiecesAndOnlyLinesAndContentBecomeEntities)
{
    const auto leader = textLeader();
    const PvDbObjectId id = addToModelSpace(leader);
    PvArray<PvDbFullSubentPath> paths;
    const auto pathsAt = [&](PvDbSubentType type, PvGiMarker marker) {
        return leader->getSubentPathsAtGsMarker(type, marker, {}, {}, paths);
    };
    EXPECT_EQ(pathsAt(PvDbSubentType::Class, 0), PvResult::Ok);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(pathsAt(PvDbSubentType::Edge, Marker::kArrowhead), PvResult::WrongSubentityType);
    EXPECT_EQ(pathsAt(PvDbSubentType::Class, Marker::kBlock), PvResult::InvalidInput);
    EXPECT_EQ(pathsAt(PvDbSubentType::Class, Marker::kLeaderLine + 1), PvResult::InvalidInput);
    for (const PvGiMarker marker : {Marker::kArrowhead, Marker::kLeaderLine, Marker::kRoot, Marker::kText}) {
        ASSERT_EQ(pathsAt(PvDbSubentType::Class, marker), PvResult::Ok) << marker;
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].objectIds.back(), id);
        PvArray<PvGiMarker> markers;
        ASSERT_EQ(leader->getGsMarkersAtSubentPath(paths[0], markers), PvResult::Ok);
        EXPECT_EQ(markers, PvArray<PvGiMarker>{marker});
    }
    const auto pieceAt = [&](PvGiMarker marker) { return leader->subentPtr({{id}, {PvDbSubentType::Class, marker}}); };
    EXPECT_FALSE(pieceAt(Marker::kArrowhead));
    EXPECT_TRUE(pvCast<PvDbMText>(pieceAt(Marker::kText)));
    const auto dogleg = pvCast<PvDbLine>(pieceAt(Marker::kRoot));
    ASSERT_TRUE(dogleg);
    expectNear(dogleg->endPoint(), connectionOf(*leader) + PvGeVector3d::kXAxis * kLanding);
    EXPECT_TRUE(pvCast<PvDbLine>(pieceAt(Marker::kLeaderLine)));

    // A line that comes back to its start is a closed polyline in its plane; one that leaves the plane lies in space.
    ML_LeaderLine& line = leader->annotContextForWrite().leaderRoots[0].leaderLines[0];
    line.points = {connectionOf(*leader), {5, 5, 0}};
    const auto closed = pvCast<PvDb2dPolyline>(pieceAt(Marker::kLeaderLine));
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->isClosed());
    int vertices = 0;
    for (PvDbObjectIterator it = closed->vertexIterator(); !it.done(); it.step())
        ++vertices;
    EXPECT_EQ(vertices, 2);
    line.points = {kTip, {5, 5, 3}, {6, 0, 0}};
    EXPECT_TRUE(pvCast<PvDb3dPolyline>(pieceAt(Marker::kLeaderLine)));

    // Removing a leader line removes its root.
    ASSERT_EQ(
        leader->deleteSubentPaths(std::array{PvDbFullSubentPath{{id}, {PvDbSubentType::Class, Marker::kLeaderLine}}}),
        PvResult::Ok);
    EXPECT_TRUE(leader->annotContext().leaderRoots.empty());
}

// --- Annotation scales ---

TEST_F(MLeaderDrawing, MadeAnnotativeTwiceAMultileaderHasOneScaleAndOutsideADrawingNone)
{
    EXPECT_EQ(errorOf([] { pvCreate<PvDbMLeader>()->setAnnotativeFlag(true); }), PvResult::NoDatabase);
    const auto leader = textLeader();
    addToModelSpace(leader);
    leader->setAnnotativeFlag(true);
    leader->setAnnotativeFlag(true);
    const PvDbContextDataSubManager* scales = leader->contextDataManager()->getSubManager(kAnnotationScalesCollection);
    ASSERT_TRUE(scales);
    EXPECT_EQ(scales->size(), 1u);
    EXPECT_TRUE(leader->isAnnotative());
    leader->setAnnotativeFlag(false);
    EXPECT_TRUE(scales->isEmpty());
    EXPECT_FALSE(leader->isAnnotative());
}

TEST_F(MLeaderDrawing, AnAnnotativeMultileaderDrawsMovesAndMeasuresTheContextOfItsScale)
{
    const auto leader = textLeader();
    addToModelSpace(leader);
    leader->setAnnotativeFlag(true);
    const PvDbContextDataSubManager* scales = leader->contextDataManager()->getSubManager(kAnnotationScalesCollection);
    ASSERT_TRUE(scales);
    ASSERT_EQ(scales->size(), 1u);
    const auto data = pvStrictCast<PvDbMLeaderObjectContextData>(scales->entryAt(0).data);
    const PvGeVector3d lift(0, 5, 0);
    data->contextForWrite().leaderRoots[0].connectionPoint += lift;
    const PvGePoint3d own = connectionOf(*leader);
    expectNear(leader->getContextData().leaderRoots[0].connectionPoint, own + lift);
    const PvGePoint3d ownPlaneOrigin = leader->annotContext().planeOrigin;
    data->contextForWrite().planeOrigin = ownPlaneOrigin + lift;
    PvGePlane plane;
    ASSERT_EQ(leader->getPlane(plane), PvDbPlanarity::Planar);
    expectNear(plane.pointOnPlane(), ownPlaneOrigin + lift);
    data->contextForWrite().planeOrigin = ownPlaneOrigin;

    // Exploding draws as a viewport does: the dogleg starts where the scale's root connects.
    PvDbEntityPtrArray pieces;
    ASSERT_EQ(leader->explode(pieces), PvResult::Ok);
    EXPECT_TRUE(std::ranges::any_of(pieces, [&](const PvDbEntityPtr& piece) {
        const auto line = pvCast<PvDbLine>(piece);
        return line && line->startPoint().isEqualTo(own + lift);
    }));

    const PvGeVector3d move(1, 0, 0);
    ASSERT_EQ(leader->transformBy(PvGeMatrix3d::translation(move)), PvResult::Ok);
    expectNear(connectionOf(*leader), own + move);
    expectNear(data->context().leaderRoots[0].connectionPoint, own + lift + move);

    leader->setAnnotativeFlag(false);
    expectNear(leader->getContextData().leaderRoots[0].connectionPoint, own + move);
}

namespace {

/// Plays the graphics that the entity's file recorded for it.
class RecordedGraphicsOf : public PvGiDrawable
{
public:
    explicit RecordedGraphicsOf(const PvDbEntity& entity) : m_entity(entity) {}

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override { return pvDbDrawRecordedGraphics(m_entity, draw); }

private:
    const PvDbEntity& m_entity;
};

/// The end points of each line that is drawn, as text to compare, in order.
std::vector<std::string> lineEnds(const std::vector<RecordedPrimitive>& drawn)
{
    std::vector<std::string> ends;
    const auto at = [](const PvGePoint3d& p) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f,%.6f", p.x, p.y);
        return std::string(text);
    };
    for (const RecordedPrimitive& primitive : drawn) {
        if (primitive.kind == Kind::Polyline && primitive.points.size() >= 2)
            ends.push_back(at(primitive.points.front()) + " " + at(primitive.points.back()));
    }
    std::ranges::sort(ends);
    return ends;
}

} // namespace

// The program that wrote the file recorded what each multileader draws: its leader lines, doglegs and arrowheads
// are drawn where the recording has them.
TEST(RealMLeaders, DrawTheirLeadersWhereTheFileRecordedThem)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    int compared = 0;
    for (const char* name : {"leader-AC1027.dxf", "showcase-AC1027.dxf", "showcase-AC1027.dwg"}) {
        SCOPED_TRACE(name);
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*database, pvSystemServices().createFile(
                                    PvString::fromUtf8((realDrawingsFolder() / "twins" / name).string())));
        for (PvDbStub* stub : database->stubs().inHandleOrder()) {
            const auto leader = PvDbObjectId(stub).openObject<PvDbMLeader>();
            if (!leader)
                continue;
            SCOPED_TRACE(leader->handle().toString().toUtf8());
            ASSERT_FALSE(leader->graphicsBuffer().empty());
            std::vector<RecordedPrimitive> own;
            std::ranges::copy_if(recordDrawing(database.get(), *leader), std::back_inserter(own),
                                 [](const RecordedPrimitive& p) { return p.selectionMarker < Marker::kText; });
            const std::vector<RecordedPrimitive> recorded = recordDrawing(database.get(), RecordedGraphicsOf(*leader));
            const std::vector<std::string> ownLines = lineEnds(own);
            ASSERT_FALSE(ownLines.empty());
            for (const std::string& line : ownLines)
                EXPECT_TRUE(std::ranges::count(lineEnds(recorded), line) > 0) << line;
            const auto arrows = std::ranges::count(own, Kind::Polygon, &RecordedPrimitive::kind);
            EXPECT_EQ(arrows, std::ranges::count(recorded, Kind::Polygon, &RecordedPrimitive::kind));
            ++compared;
        }
    }
    EXPECT_GT(compared, 20);
}

namespace {

/// Where the text and the frame of a multileader's content lie, in the text's own frame: along its direction and up.
struct ContentPlacement {
    /// The baseline of each line, from the top, and where its first text starts along the direction.
    std::vector<PvGePoint2d> lines;
    std::vector<PvGePoint2d> frame;
};

ContentPlacement placementOf(const std::vector<RecordedPrimitive>& drawn, const MLContent_Text& content,
                             double textHeight)
{
    const PvGeVector3d along = content.direction.normal();
    const PvGeVector3d up = content.normal.crossProduct(along).normal();
    const auto inFrame = [&](const PvGePoint3d& p) {
        const PvGeVector3d v = p - content.location;
        return PvGePoint2d(v.dotProduct(along), v.dotProduct(up));
    };
    ContentPlacement placement;
    for (const RecordedPrimitive& primitive : drawn) {
        if (primitive.selectionMarker == Marker::kText && primitive.kind == Kind::Text) {
            const PvGePoint2d start = inFrame(primitive.points.front());
            const auto line = std::ranges::find_if(
                placement.lines, [&](const PvGePoint2d& l) { return std::abs(l.y - start.y) < textHeight / 3; });
            if (line == placement.lines.end())
                placement.lines.push_back(start);
            else
                line->x = std::min(line->x, start.x);
        } else if (primitive.selectionMarker == Marker::kTextFrame && primitive.points.size() == 5) {
            std::ranges::transform(primitive.points, std::back_inserter(placement.frame), inFrame);
        }
    }
    std::ranges::sort(placement.lines, std::greater{}, &PvGePoint2d::y);
    return placement;
}

} // namespace

// The recorded graphics also show where the writing program set each text line and its frame. The fonts that stand
// in for the drawing's own may be a few percent wider, with ascenders that stand a little higher above their
// capitals, and this system sets a line's first glyph at the text's edge where the recording sets its ink there:
// the tolerances allow for these.
TEST(RealMLeaders, SetTheirTextLinesAndFramesWhereTheFileRecordedThem)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    std::vector<std::filesystem::path> files = realDrawings("twins", ".dxf");
    std::ranges::copy(realDrawings("twins", ".dwg"), std::back_inserter(files));
    files.push_back(realDrawingsFolder() / "dwg" / "showcase-AC1014.dwg");
    int compared = 0;
    for (const std::filesystem::path& file : files) {
        const std::string name = file.filename().string();
        if (!name.starts_with("showcase") && !name.starts_with("leader") && !name.starts_with("example"))
            continue;
        SCOPED_TRACE(name);
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(file.string())));
        for (PvDbStub* stub : database->stubs().inHandleOrder()) {
            const auto leader = PvDbObjectId(stub).openObject<PvDbMLeader>();
            if (!leader || leader->graphicsBuffer().size() <= PvDbProxyGraphics::kEmptySize)
                continue;
            const MLContent_Text* content = leader->annotContext().textContent();
            if (!content)
                continue;
            SCOPED_TRACE(leader->handle().toString().toUtf8());
            const double h = leader->annotContext().textHeight;
            const ContentPlacement own = placementOf(recordDrawing(database.get(), *leader), *content, h);
            const ContentPlacement recorded =
                placementOf(recordDrawing(database.get(), RecordedGraphicsOf(*leader)), *content, h);
            ++compared;
            if (own.lines.size() != recorded.lines.size() || own.frame.size() != recorded.frame.size()) {
                ADD_FAILURE() << own.lines.size() << " lines and " << own.frame.size() << " frame corners, recorded "
                              << recorded.lines.size() << " and " << recorded.frame.size();
                continue;
            }
            double width = 0.0;
            for (const PvGePoint2d& corner : recorded.frame)
                width = std::max(width, std::abs(corner.x - recorded.frame.front().x));
            for (const PvGePoint2d& line : recorded.lines)
                width = std::max(width, std::abs(line.x));
            const double acrossTolerance = 0.12 * h;
            const double alongTolerance = 0.15 * h + 0.06 * width;
            for (std::size_t i = 0; i < own.lines.size(); ++i) {
                EXPECT_NEAR(own.lines[i].y, recorded.lines[i].y, acrossTolerance) << "line " << i;
                EXPECT_NEAR(own.lines[i].x, recorded.lines[i].x, alongTolerance) << "line " << i;
            }
            for (std::size_t i = 0; i < own.frame.size(); ++i) {
                EXPECT_NEAR(own.frame[i].y, recorded.frame[i].y, acrossTolerance) << "frame corner " << i;
                EXPECT_NEAR(own.frame[i].x, recorded.frame[i].x, alongTolerance) << "frame corner " << i;
            }
        }
    }
    EXPECT_GT(compared, 50);
}
