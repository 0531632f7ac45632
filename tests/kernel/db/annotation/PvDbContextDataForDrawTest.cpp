#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbBlkRefObjectContextData.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/annotation/PvDbHatchScaleContextData.h"
#include "kernel/db/annotation/PvDbLeaderObjectContextData.h"
#include "kernel/db/annotation/PvDbTextObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

/// Where a text primitive went, and how high.
struct DrawnText {
    PvGePoint3d position;
    double height;
    bool operator==(const DrawnText&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnText& text)
{
    return out << "(" << text.position.x << ", " << text.position.y << ") at " << text.height;
}

/// A draw for one viewport of a paper layout, or for the world; it keeps the blocks, segments and texts it is given.
class ViewportDrawRecord : public PvGiNullDraw
{
public:
    PvGiRegenType regenType() const override { return regen; }
    double deviation(PvGiDeviationKind, const PvGePoint3d&) const override { return viewDeviation; }
    PvDbStub* viewportObjectId() const override { return viewportId.stub(); }
    const PvGiViewport& viewport() const override { return screen ? *screen : PvGiNullDraw::viewport(); }
    void draw(const PvGiDrawable& drawable) override
    {
        if (const auto* block = dynamic_cast<const PvDbBlockTableRecord*>(&drawable)) {
            blocks.push_back(block->objectId());
            placements.push_back(getModelToWorldTransform());
        }
    }
    void pushModelTransform(const PvGeMatrix3d& transform) override
    {
        transforms.push_back(getModelToWorldTransform() * transform);
    }
    void popModelTransform() override { transforms.pop_back(); }
    PvGeMatrix3d getModelToWorldTransform() const override
    {
        return transforms.empty() ? PvGeMatrix3d() : transforms.back();
    }
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
    {
        segments.emplace_back(points.front(), points.back());
    }
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction, PvStringView,
              bool, const PvGiTextStyle& style) override
    {
        texts.push_back({position, style.textSize()});
        axes.emplace_back(direction, normal);
    }

    PvDbObjectId viewportId;
    PvGiRegenType regen = PvGiRegenType::StandardDisplay;
    /// 0 for a draw that is no view's.
    double viewDeviation = 0;
    std::vector<PvDbObjectId> blocks;
    /// Where each block was drawn.
    std::vector<PvGeMatrix3d> placements;
    std::vector<PvGeMatrix3d> transforms;
    std::vector<std::pair<PvGePoint3d, PvGePoint3d>> segments;
    std::vector<DrawnText> texts;
    /// The direction and the normal of each text.
    std::vector<std::pair<PvGeVector3d, PvGeVector3d>> axes;
    const PvGiViewport* screen = nullptr;
};

/// A view turned a quarter about its Z axis and tilted a quarter about its X axis: its screen's X axis is the
/// world's Y, and its normal the world's X.
class TurnedScreen : public PvGiViewport
{
public:
    PvGeMatrix3d getEyeToModelTransform() const override
    {
        return PvGeMatrix3d::rotation(kPvPi / 2, PvGeVector3d::kZAxis) *
               PvGeMatrix3d::rotation(kPvPi / 2, PvGeVector3d::kXAxis);
    }
};

PvResBufPtr annotativeRecord(bool atEveryScale)
{
    PvResBufChain chain;
    chain.append(1001, u"AcadAnnotative").append(1000, u"AnnotativeData").append(1002, u"{").append(1070, 1);
    chain.append(1070, 1);
    if (atEveryScale)
        chain.append(1070, 1);
    return chain.append(1002, u"}").head();
}

/// A paper layout with a viewport at each of three annotation scales: 1:1, 1:2 and 1:4.
struct PaperViewports : testing::Test, TestDatabase {
    PaperViewports()
    {
        database->initialize();
        pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true));
        pvDbSetTileMode(*database, false);
        pvDbNewRegApp(*database, u"AcadAnnotative");
        for (PvStringView name : {u"1:1", u"1:2", u"1:4"})
            viewports.push_back(viewportAt(name));
    }

    PvDbObjectId viewportAt(PvStringView scaleName) const
    {
        const auto viewport = pvCreate<PvDbViewport>();
        const PvDbObjectId id = database->addPvDbObject(viewport.get());
        pvDbAnnotationScaleToXrecord(*viewport, kViewportAnnotationScaleKey, *scaleNamed(scaleName));
        return id;
    }

    PvDbAnnotationScalePtr scaleNamed(PvStringView name) const
    {
        return pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(*database).getContext(name));
    }

    PvDbObjectId addBlock() const
    {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(u"*D");
        return database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    }

    /// Data of the scale, made the entity's; the first data that an entity gets is its default.
    template <class Data>
    PvSmartPtr<Data> addData(PvDbEntity& entity, PvStringView scaleName) const
    {
        auto data = pvCreate<Data>();
        data->setContext(scaleNamed(scaleName).get());
        PvDbContextDataSubManager& scales = entity.contextDataManager()->ensureSubManager(kAnnotationScalesCollection);
        data->setIsDefaultContextData(scales.isEmpty());
        scales.addContextData(*data);
        return data;
    }

    /// An annotative leader from (0, 0, 0) to (10, 0, 0), and to (20, 0, 0) at the scale 1:2, whose data it gives.
    std::pair<PvSmartPtr<PvDbLeader>, PvSmartPtr<PvDbLeaderObjectContextData>> annotativeLeader() const
    {
        const auto leader = pvCreate<PvDbLeader>();
        database->addPvDbObject(leader.get());
        leader->disableArrowHead();
        leader->appendVertex({0, 0, 0});
        leader->appendVertex({10, 0, 0});
        addData<PvDbLeaderObjectContextData>(*leader, u"1:1")->copyFrom(*leader);
        const auto half = addData<PvDbLeaderObjectContextData>(*leader, u"1:2");
        half->copyFrom(*leader);
        half->setVertexAt(1, {20, 0, 0});
        leader->setXData(annotativeRecord(false));
        return {leader, half};
    }

    /// An annotative text "Note", 2.5 high at (1, 2, 0), with data of its own for 1:1 and 1:2, whose data it gives.
    std::pair<PvSmartPtr<PvDbText>, PvSmartPtr<PvDbTextObjectContextData>> annotativeText() const
    {
        const auto text = pvCreate<PvDbText>();
        database->addPvDbObject(text.get());
        text->setTextString(u"Note");
        text->setHeight(2.5);
        text->setPosition({1, 2, 0});
        text->ensureContextDataManager();
        addData<PvDbTextObjectContextData>(*text, u"1:1")->copyFrom(*text);
        const auto half = addData<PvDbTextObjectContextData>(*text, u"1:2");
        half->copyFrom(*text);
        text->setXData(annotativeRecord(false));
        return {text, half};
    }
    /// Draws the entity in the viewport as the graphics system does: for the world first, then for the viewport.
    ViewportDrawRecord drawIn(const PvDbEntity& entity, std::size_t viewport, double viewDeviation = 0) const
    {
        ViewportDrawRecord draw;
        draw.viewportId = viewports.at(viewport);
        draw.viewDeviation = viewDeviation;
        if (!entity.worldDraw(draw))
            entity.viewportDraw(draw);
        return draw;
    }

    std::vector<PvDbObjectId> viewports;
};

PvResBufPtr paperOrientationRecord()
{
    PvResBufChain chain;
    return chain.append(1001, u"AcadAnnoPO").append(1070, 1).head();
}

} // namespace

TEST_F(PaperViewports, AnAnnotativeDimensionDrawsTheBlockOfEachViewportsScale)
{
    const PvDbObjectId own = addBlock();
    const PvDbObjectId half = addBlock();
    const auto dimension = pvCreate<PvDbRotatedDimension>();
    database->addPvDbObject(dimension.get());
    dimension->setDimBlockId(own, true);
    addData<PvDbAlignedDimensionObjectContextData>(*dimension, u"1:1")->setBlockId(own);
    addData<PvDbAlignedDimensionObjectContextData>(*dimension, u"1:2")->setBlockId(half);

    EXPECT_EQ(drawIn(*dimension, 1).blocks, std::vector{own}) << "not yet marked annotative: its own block everywhere";
    dimension->setXData(annotativeRecord(false));
    ASSERT_TRUE(dimension->isAnnotative());

    const struct {
        std::size_t viewport;
        std::vector<PvDbObjectId> blocks;
    } cases[] = {{0, {own}}, {1, {half}}, {2, {}}};
    for (const auto& [viewport, blocks] : cases)
        EXPECT_EQ(drawIn(*dimension, viewport).blocks, blocks) << "viewport " << viewport;

    dimension->setXData(annotativeRecord(true));
    EXPECT_EQ(drawIn(*dimension, 2).blocks, std::vector{own}) << "shown at every scale: its own values";

    ViewportDrawRecord extents;
    extents.regen = PvGiRegenType::Extents;
    extents.viewportId = viewports[1];
    EXPECT_TRUE(dimension->worldDraw(extents)) << "extents are the world's, at the current scale";
    EXPECT_EQ(extents.blocks, std::vector{own});
}

// The scale 1:2 places the block at (5, 6, 0), turned a quarter and twice the size; 1:4 has no placement of its own.
TEST_F(PaperViewports, AnAnnotativeBlockReferencePlacesItsBlockAsEachViewportsScaleDoes)
{
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"MARK");
    const PvDbObjectId blockId =
        database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    const auto reference = pvCreate<PvDbBlockReference>();
    database->addPvDbObject(reference.get());
    reference->setBlockTableRecord(blockId);
    reference->setPosition({1, 2, 0});
    ASSERT_TRUE(reference->ensureContextDataManager());
    addData<PvDbBlkRefObjectContextData>(*reference, u"1:1")->copyFrom(*reference);
    const auto half = addData<PvDbBlkRefObjectContextData>(*reference, u"1:2");
    half->setPosition({5, 6, 0});
    half->setRotation(kPvPi / 2);
    half->setScaleFactors({2, 2, 2});

    const PvGeMatrix3d own = PvGeMatrix3d::translation({1, 2, 0});
    const PvGeMatrix3d halved = PvGeMatrix3d::translation({5, 6, 0}) *
                                PvGeMatrix3d::rotation(kPvPi / 2, PvGeVector3d::kZAxis) * PvGeMatrix3d::scaling(2);
    const auto placedIn = [&](std::size_t viewport) { return drawIn(*reference, viewport).placements; };
    EXPECT_EQ(placedIn(1), std::vector{own}) << "a block that is not annotative: its own placement everywhere";

    block->setXData(annotativeRecord(false));
    ASSERT_TRUE(reference->isAnnotative());
    EXPECT_EQ(placedIn(0), std::vector{own});
    ASSERT_EQ(placedIn(1).size(), 1u);
    EXPECT_TRUE(placedIn(1).front().isEqualTo(halved));
    EXPECT_TRUE(placedIn(2).empty()) << "no placement for the scale, and not shown at every scale";

    reference->setXData(annotativeRecord(true));
    EXPECT_EQ(placedIn(2), std::vector{own}) << "shown at every scale: its own placement";

    ViewportDrawRecord extents;
    extents.regen = PvGiRegenType::Extents;
    extents.viewportId = viewports[1];
    EXPECT_TRUE(reference->worldDraw(extents)) << "extents are the world's, at its own placement";
    EXPECT_EQ(extents.placements, std::vector{own});
}

TEST_F(PaperViewports, AnAnnotativeLeaderFollowsThePathOfEachViewportsScale)
{
    const auto leader = annotativeLeader().first;

    const auto lastPoints = [&](std::size_t viewport) {
        std::vector<PvGePoint3d> ends;
        for (const auto& segment : drawIn(*leader, viewport).segments)
            ends.push_back(segment.second);
        return ends;
    };
    EXPECT_EQ(lastPoints(0), std::vector{PvGePoint3d(10, 0, 0)});
    EXPECT_EQ(lastPoints(1), std::vector{PvGePoint3d(20, 0, 0)});
    EXPECT_EQ(lastPoints(2), std::vector{PvGePoint3d(10, 0, 0)}) << "a scale without a path of its own: the leader's";

    ASSERT_EQ(leader->transformBy(PvGeMatrix3d::translation({0, 5, 0})), PvResult::Ok);
    EXPECT_EQ(lastPoints(1), std::vector{PvGePoint3d(20, 5, 0)}) << "each scale's path moves with the leader";
}

TEST_F(PaperViewports, ALeaderGivesAndEditsTheVerticesOfTheCurrentScale)
{
    const auto [leader, half] = annotativeLeader();
    ASSERT_EQ(pvDbAnnotationScales(*database).setCurrentContext(scaleNamed(u"1:2").get()), PvResult::Ok);

    EXPECT_EQ(leader->lastVertex(), PvGePoint3d(20, 0, 0));
    EXPECT_FALSE(leader->appendVertex({20, 0, 0}));
    EXPECT_TRUE(leader->appendVertex({20, 5, 3})); // onto the leader's plane
    EXPECT_TRUE(leader->setVertexAt(0, {1, 1, 0}));
    EXPECT_FALSE(leader->setVertexAt(1, {1, 1, 0}));
    EXPECT_EQ(leader->numVertices(), 3u);
    EXPECT_EQ(std::vector(half->vertices().begin(), half->vertices().end()),
              (std::vector<PvGePoint3d>{{1, 1, 0}, {20, 0, 0}, {20, 5, 0}}));
    leader->removeLastVertex();
    EXPECT_EQ(half->numVertices(), 2u);
    EXPECT_EQ(std::vector(leader->vertices().begin(), leader->vertices().end()),
              (std::vector<PvGePoint3d>{{0, 0, 0}, {10, 0, 0}}))
        << "the leader's own path stays";

    ASSERT_EQ(pvDbAnnotationScales(*database).setCurrentContext(scaleNamed(u"1:1").get()), PvResult::Ok);
    EXPECT_EQ(leader->lastVertex(), PvGePoint3d(10, 0, 0)) << "the default scale's path is the leader's own";
    leader->removeLastVertex();
    EXPECT_EQ(leader->vertices().size(), 1u);
}

TEST_F(PaperViewports, ALeaderFollowsItsAnnotationWithThePathOfTheCurrentScale)
{
    const auto [leader, half] = annotativeLeader();
    ASSERT_EQ(pvDbAnnotationScales(*database).setCurrentContext(scaleNamed(u"1:2").get()), PvResult::Ok);
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->setPosition({15, 0, 0});
    leader->attachAnnotation(
        database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(reference));
    EXPECT_EQ(half->blockOffset(), PvGeVector3d(5, 0, 0)) << "from the scale's last vertex";

    reference->setPosition({16, 1, 0});
    ASSERT_EQ(leader->evaluateLeader(), PvResult::Ok);
    EXPECT_EQ(half->vertices().back(), PvGePoint3d(21, 1, 0));
    EXPECT_EQ(leader->vertices().back(), PvGePoint3d(10, 0, 0)) << "the leader's own path stays";
}

TEST_F(PaperViewports, AnAnnotativeHatchStrokesWithThePatternOfEachViewportsScale)
{
    const auto hatch = pvCreate<PvDbHatch>();
    database->addPvDbObject(hatch.get());
    const PvGePoint2d square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    hatch->appendLoop(PvFlags(PvHatchLoopType::kPolyline) | PvFlags(PvHatchLoopType::kExternal), square);
    const auto linesEvery = [](double spacing) {
        return PvArray<PvHatchPatternLine>{{.angle = 0, .offset = {0, spacing}}};
    };
    hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", linesEvery(1));
    addData<PvDbHatchScaleContextData>(*hatch, u"1:1")->setPattern(linesEvery(1));
    addData<PvDbHatchScaleContextData>(*hatch, u"1:2")->setPattern(linesEvery(0.5));
    hatch->setXData(annotativeRecord(false));

    const std::size_t atFullScale = drawIn(*hatch, 0).segments.size();
    ASSERT_GT(atFullScale, 5u);
    EXPECT_GT(drawIn(*hatch, 1).segments.size(), atFullScale + 5) << "lines half as far apart";
    EXPECT_TRUE(drawIn(*hatch, 2).segments.empty()) << "no pattern for the scale, and not shown at every scale";
}

/// The strokes of each scale are cut at the deviation of the draw that shows them, whatever another scale's draw at
/// another deviation did in between: the viewports of a sheet draw in any order on threads.
TEST_F(PaperViewports, AnAnnotativeHatchIsCutAtEachDrawsDeviationWhateverScaleDrewBefore)
{
    const auto circle = [&] {
        const auto hatch = pvCreate<PvDbHatch>();
        database->addPvDbObject(hatch.get());
        hatch->appendLoop(PvHatchLoopType::kExternal,
                          PvArray<PvDbHatchEdge>{PvGeCircArc2d({0, 0}, 5, 0, 2 * std::numbers::pi)});
        const PvArray<PvHatchPatternLine> lines{{.angle = std::numbers::pi / 4, .offset = {0, 0.7}}};
        hatch->setPattern(PvDbHatch::HatchPatternType::kUserDefined, u"_USER", lines);
        addData<PvDbHatchScaleContextData>(*hatch, u"1:1")->setPattern(lines);
        addData<PvDbHatchScaleContextData>(*hatch, u"1:2")->setPattern(lines);
        hatch->setXData(annotativeRecord(false));
        return hatch;
    };
    constexpr double kFine = 0.0005, kCoarse = 0.05;
    const auto coarseAtFullScale = drawIn(*circle(), 0, kCoarse).segments;
    ASSERT_FALSE(coarseAtFullScale.empty());
    const auto hatch = circle();
    EXPECT_NE(drawIn(*hatch, 0, kFine).segments, coarseAtFullScale);
    drawIn(*hatch, 1, kCoarse);
    EXPECT_EQ(drawIn(*hatch, 0, kCoarse).segments, coarseAtFullScale);
}

/// The default scale is 1:1, so a text shows twice its height at 1:2; a scale it has no data for hides it.
TEST_F(PaperViewports, AnAnnotativeTextDrawsInEachViewportAtThatScalesPlaceAndSize)
{
    const auto [text, half] = annotativeText();
    half->setPosition({5, 6});
    ASSERT_TRUE(text->isAnnotative());

    EXPECT_EQ(drawIn(*text, 0).texts, (std::vector<DrawnText>{{{1, 2, 0}, 2.5}}));
    EXPECT_EQ(drawIn(*text, 1).texts, (std::vector<DrawnText>{{{5, 6, 0}, 5.0}}));
    EXPECT_TRUE(drawIn(*text, 2).texts.empty());
    text->setXData(annotativeRecord(true));
    EXPECT_EQ(drawIn(*text, 2).texts, (std::vector<DrawnText>{{{1, 2, 0}, 2.5}})) << "shown at every scale";
}

TEST_F(PaperViewports, AnAnnotativeTextAlignsByTheModeAndPointOfEachViewportsScale)
{
    // Where a plain text of that size, mode and alignment point stands.
    const auto plain = pvCreate<PvDbText>();
    database->addPvDbObject(plain.get());
    plain->setTextString(u"Note");
    plain->setHeight(5.0);
    plain->setHorizontalMode(PvDbText::HorizontalMode::Right);
    plain->setAlignmentPoint({20, 6, 0});
    plain->adjustAlignment();
    const PvGePoint3d rightAligned = plain->position();
    ASSERT_LT(rightAligned.x, 20 - 5.0) << "the text's width lies before the alignment point";

    const auto [text, half] = annotativeText();
    half->setHorizontalMode(static_cast<std::int16_t>(PvDbText::HorizontalMode::Right));
    half->setAlignmentPoint({20, 6});

    EXPECT_EQ(drawIn(*text, 0).texts, (std::vector<DrawnText>{{{1, 2, 0}, 2.5}})) << "left at its own point";
    EXPECT_EQ(drawIn(*text, 1).texts, (std::vector<DrawnText>{{rightAligned, 5.0}})) << "right of the scale's";

    pvDbSetTileMode(*database, true);
    pvDbSetCannoscale(*database, *scaleNamed(u"1:2"));
    text->adjustAlignment();
    EXPECT_EQ(text->position(), rightAligned) << "measured at the current scale's height";
    EXPECT_EQ(half->position(), PvGePoint2d(rightAligned.x, rightAligned.y));
    EXPECT_EQ(text->positionInPlane(), PvGePoint2d(1, 2)) << "the text's own place stays";
    EXPECT_EQ(text->height(), 5.0);
}

TEST_F(PaperViewports, AnAnnotativeMultilineTextDrawsInTheFrameOfEachViewportsScale)
{
    const auto text = pvCreate<PvDbMText>();
    database->addPvDbObject(text.get());
    text->setContents(u"Note");
    text->setTextHeight(2);
    text->setAttachment(PvDbMText::Attachment::BottomLeft);
    ASSERT_TRUE(text->ensureContextDataManager());
    addData<PvDbMTextObjectContextData>(*text, u"1:1")->copyFrom(*text);
    const auto half = addData<PvDbMTextObjectContextData>(*text, u"1:2");
    half->copyFrom(*text);
    half->setLocation({10, 20, 0});
    text->setXData(annotativeRecord(false));

    const auto placedAt = [&](std::size_t viewport) {
        const std::vector<DrawnText> texts = drawIn(*text, viewport).texts;
        return texts.empty() ? std::optional<DrawnText>() : texts.front();
    };
    ASSERT_TRUE(placedAt(0) && placedAt(1));
    EXPECT_EQ(placedAt(0)->height, 2);
    EXPECT_EQ(placedAt(1)->height, 4);
    // The ink begins at each frame's location, the first letter's bearing before it growing with the height.
    EXPECT_LE(placedAt(0)->position.x, 0.0);
    EXPECT_NEAR(placedAt(1)->position.x - 10, 2 * placedAt(0)->position.x, 1e-9);
    EXPECT_FALSE(placedAt(2));

    ASSERT_EQ(text->transformBy(PvGeMatrix3d::translation({0, 5, 0})), PvResult::Ok);
    EXPECT_NEAR(half->location().y, 25, 1e-9) << "each scale's frame moves with the text";
}

// Mirrored across the Y axis with MIRRTEXT off, a frame's direction (1, 0, 0) becomes (-1, 0, 0) and turns back
// about, and the attachment moves to the other side, in each scale's frame as in the text's own.
TEST_F(PaperViewports, EachScalesFrameOfAMirroredMultilineTextStaysReadable)
{
    database->header().setMIRRTEXT(false);
    const auto text = pvCreate<PvDbMText>();
    database->addPvDbObject(text.get());
    text->setContents(u"Note");
    text->setAttachment(PvDbMText::Attachment::BottomLeft);
    ASSERT_TRUE(text->ensureContextDataManager());
    const auto half = addData<PvDbMTextObjectContextData>(*text, u"1:2");
    half->copyFrom(*text);
    half->setAttachment(static_cast<std::int32_t>(PvDbMText::Attachment::TopLeft));

    ASSERT_EQ(text->transformBy(PvGeMatrix3d::scaling(PvGeScale3d(-1, 1, 1))), PvResult::Ok);
    EXPECT_TRUE(half->direction().isEqualTo(PvGeVector3d::kXAxis));
    EXPECT_EQ(half->attachment(), static_cast<std::int32_t>(PvDbMText::Attachment::TopRight));
    EXPECT_TRUE(text->normal().isEqualTo(PvGeVector3d::kZAxis));
}

TEST_F(PaperViewports, AnAnnotativeMultilineAttributeDrawsItsTextInEachViewportsFrame)
{
    const auto mtext = pvCreate<PvDbMText>();
    mtext->setDatabase(database.get());
    mtext->setContents(u"two\\Plines");
    mtext->setTextHeight(1);
    const auto attribute = pvCreate<PvDbAttribute>();
    database->addPvDbObject(attribute.get());
    attribute->setHeight(1);
    attribute->setMultilineText(mtext);
    ASSERT_TRUE(attribute->ensureContextDataManager());
    addData<PvDbMTextAttributeObjectContextData>(*attribute, u"1:1")->copyFrom(*attribute);
    const auto half = addData<PvDbMTextAttributeObjectContextData>(*attribute, u"1:2");
    half->copyFrom(*attribute);
    ASSERT_TRUE(half->mtextContextData());
    half->mtextContextData()->setLocation({0, 40, 0});
    attribute->setXData(annotativeRecord(false));

    const std::vector<DrawnText> own = drawIn(*attribute, 0).texts;
    const std::vector<DrawnText> halved = drawIn(*attribute, 1).texts;
    ASSERT_EQ(own.size(), 2u);
    ASSERT_EQ(halved.size(), 2u);
    EXPECT_EQ(halved[0].height, 2 * own[0].height);
    EXPECT_GT(halved[1].position.y, 30) << "both lines in the scale's frame";
}

// Text that keeps its orientation to the paper lies in the plane of the screen of the viewport that shows it.
TEST_F(PaperViewports, AnnotativeTextThatKeepsToThePaperLiesInTheViewportsScreen)
{
    pvDbNewRegApp(*database, u"AcadAnnoPO");
    const auto [text, half] = annotativeText();
    const auto mtext = pvCreate<PvDbMText>();
    database->addPvDbObject(mtext.get());
    mtext->setContents(u"Note");
    mtext->ensureContextDataManager();
    addData<PvDbMTextObjectContextData>(*mtext, u"1:1")->copyFrom(*mtext);
    mtext->setXData(annotativeRecord(false));

    const TurnedScreen screen;
    const std::pair<PvGeVector3d, PvGeVector3d> inPlane{PvGeVector3d::kXAxis, PvGeVector3d::kZAxis};
    const std::pair<PvGeVector3d, PvGeVector3d> onScreen{PvGeVector3d::kYAxis, PvGeVector3d::kXAxis};
    const auto axesIn = [&](const PvDbEntity& entity) {
        ViewportDrawRecord draw;
        draw.viewportId = viewports.at(0);
        draw.screen = &screen;
        if (!entity.worldDraw(draw))
            entity.viewportDraw(draw);
        EXPECT_FALSE(draw.axes.empty());
        return draw.axes.empty() ? std::pair<PvGeVector3d, PvGeVector3d>() : draw.axes.front();
    };
    const auto same = [](const std::pair<PvGeVector3d, PvGeVector3d>& a,
                         const std::pair<PvGeVector3d, PvGeVector3d>& b) {
        return a.first.isEqualTo(b.first) && a.second.isEqualTo(b.second);
    };
    const PvSmartPtr<PvDbEntity> entities[] = {text, mtext};
    for (std::size_t i = 0; i < std::size(entities); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(axesIn(*entities[i]), inPlane));
        entities[i]->setXData(paperOrientationRecord());
        EXPECT_TRUE(same(axesIn(*entities[i]), onScreen));
    }
}
