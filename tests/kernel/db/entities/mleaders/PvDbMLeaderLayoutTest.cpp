#include "kernel/db/entities/mleaders/PvDbMLeader.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/mleaders/PvDbMLeaderLayout.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/mleaders/MLeaderDrawing.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTolerance = 1e-9;

} // namespace

// --- Style defaults ---

TEST_F(MLeaderDrawing, ANewMultileaderTakesTheStandardStyleThatItsDrawingIsGiven)
{
    TestDatabase bare;
    const auto leader = pvCreate<PvDbMLeader>();
    leader->applyDatabaseDefaults(bare.database.get());
    const auto styles = bare.database->getMLeaderStyleDictionaryId().openObject<PvDbDictionary>();
    ASSERT_TRUE(styles);
    const PvDbObjectId standard = styles->getAt(u"Standard");
    EXPECT_TRUE(standard);
    EXPECT_EQ(bare.database->header().getCMLEADERSTYLE(), standard);
    EXPECT_EQ(leader->properties().styleId, standard);
}

TEST_F(MLeaderDrawing, WithoutOverridesEveryValueIsTheStylesAndTheTextBaseLiesAGapBeforeItsMiddle)
{
    PvMLeaderStyleProperties s = PvMLeaderStyleProperties::defaults(false);
    s.leaderLineColor = PvCmColor::fromIndex(3);
    s.leaderLineweight = 35;
    s.doglegLength = 1.5;
    s.arrowSize = 0.7;
    s.landingGap = 0.25;
    s.textHeight = 0.5;
    s.leftTextAttachment = 3;
    s.rightTextAttachment = 5;
    s.topTextAttachment = 10;
    s.textColor = PvCmColor::fromIndex(4);
    s.frameText = true;
    s.scale = 2.0;
    s.annotative = true;
    s.flag298 = true;
    s.defaultText = u"Default";
    const auto leader = pvCreate<PvDbMLeader>();
    leader->propertiesForWrite().styleId = addStyle(s);
    leader->applyStyle();

    const PvMLeaderProperties& p = leader->properties();
    const PvDbMLeaderAnnotContext& c = leader->annotContext();
    EXPECT_EQ(p.leaderLineColor, s.leaderLineColor);
    EXPECT_EQ(p.leaderLineWeight, 35);
    EXPECT_EQ(p.doglegLength, 1.5);
    EXPECT_EQ(c.arrowheadSize, 0.7);
    EXPECT_EQ(p.arrowheadSize, 0.7);
    EXPECT_EQ(c.landingGap, 0.25);
    EXPECT_EQ(c.textHeight, 0.5);
    EXPECT_EQ(c.textLeftAttachment, 3);
    EXPECT_EQ(c.textRightAttachment, 5);
    EXPECT_EQ(c.textTopAttachment, 10);
    EXPECT_EQ(p.textColor, s.textColor);
    EXPECT_TRUE(p.enableFrameText);
    EXPECT_EQ(c.overallScale, 2.0);
    EXPECT_TRUE(p.enableAnnotationScale);
    EXPECT_TRUE(p.extendLeaderToText);
    EXPECT_EQ(p.contentType, CMLContent::Text);
    // The style's default text stands at the origin: the base is a gap before it and half its height down.
    expectNear(c.contentBasePoint, {-0.25, -0.25, 0});
    ASSERT_TRUE(c.textContent());
    EXPECT_EQ(c.textContent()->contents, u"Default");
    EXPECT_EQ(c.textContent()->alignment, 3);

    // An overridden size stays, and the entity's own size follows its context's all the same.
    const auto own = pvCreate<PvDbMLeader>();
    own->propertiesForWrite().styleId = leader->properties().styleId;
    own->propertiesForWrite().setOverride(PvMLeaderOverride::ArrowheadSize, true);
    own->annotContextForWrite().arrowheadSize = 2.5;
    own->applyStyle();
    EXPECT_EQ(own->annotContext().arrowheadSize, 2.5);
    EXPECT_EQ(own->properties().arrowheadSize, 2.5);
}

TEST_F(MLeaderDrawing, ABlockContentTakesOneValueForEachAttributeDefinitionInOrder)
{
    const auto blocks = drawing.database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(u"Tag");
    const PvDbObjectId blockId = blocks->add(block.get());
    std::vector<PvDbObjectId> definitions;
    for (const char16_t* text : {u"A", u"B", u"C"}) {
        const auto definition = pvCreate<PvDbAttributeDefinition>();
        definition->setTextString(text);
        definition->setTag(text);
        definitions.push_back(block->appendEntity(definition.get()));
    }
    block->appendEntity(pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0)).get());

    const auto leader = pvCreate<PvDbMLeader>();
    leader->setBlockAttributesFromBlock(blockId);
    const auto records = leader->blockAttributes();
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].attDefId, definitions[i]);
        EXPECT_EQ(records[i].index, static_cast<std::int16_t>(i + 1));
        EXPECT_EQ(records[i].width, 0.0);
    }
    EXPECT_EQ(records[2].text, u"C");
    leader->setBlockAttributesFromBlock(PvDbObjectId());
    EXPECT_EQ(leader->blockAttributes().size(), 3u);
}

TEST_F(MLeaderDrawing, TheAuditGivesALeaderWithoutALinetypeTheByLayerOne)
{
    const auto leader = textLeader();
    const PvDbObjectId id = addToModelSpace(leader);
    const auto opened = id.safeOpenObject<PvDbMLeader>(PvDbOpenMode::Write);
    opened->propertiesForWrite().leaderLinetypeId = PvDbObjectId();
    opened->annotContextForWrite().textContent()->textStyleId = drawing.database->getLayerZeroId();
    PvDbAuditInfo check;
    opened->audit(check);
    EXPECT_EQ(check.numErrors(), 2);
    EXPECT_TRUE(opened->properties().leaderLinetypeId.isNull());

    PvDbAuditInfo fix;
    fix.setFixErrors(true);
    opened->audit(fix);
    EXPECT_EQ(fix.numFixes(), 2);
    EXPECT_EQ(opened->properties().leaderLinetypeId, drawing.database->getLinetypeByLayerId());
    EXPECT_EQ(opened->annotContext().textContent()->textStyleId, drawing.database->getTextStyleStandardId());
}

// --- Layout ---

// The connection point lies at the corner of the text box, pushed out by the landing and the gap, and lowered as the
// attachment says.
TEST_F(MLeaderDrawing, ARootConnectsAtTheCornerOfTheTextLoweredByItsAttachment)
{
    const auto leader = textLeader();
    const PvSmartPtr<PvDbMText> text = leader->mtext();
    const PvMTextLayout layout = *text->currentLayout();
    const double depth = layout.firstLineHeight + 0.2 * layout.firstLineHeight;
    const struct {
        std::int16_t attachment;
        double lowered;
    } cases[] = {{0, 0.0}, {1, depth / 2}, {2, text->actualHeight() / 2}, {6, depth}};
    for (const auto& c : cases) {
        leader->annotContextForWrite().textLeftAttachment = c.attachment;
        leader->recompute(leader->annotContextForWrite());
        ASSERT_EQ(leader->annotContext().leaderRoots.size(), 1u);
        expectNear(leader->annotContext().leaderRoots[0].connectionPoint,
                   {kTextAt.x - (kLanding + kGap), kTextAt.y - c.lowered, 0});
    }
}

TEST_F(MLeaderDrawing, ALineThatEndsOnTheOtherSideMovesToARootOnThatSide)
{
    const auto leader = textLeader();
    PvDbMLeaderAnnotContext& context = leader->annotContextForWrite();
    // The root points left, so it stands right of the text; its line ends left of the text.
    context.leaderRoots[0].direction = -PvGeVector3d::kXAxis;
    context.leaderRoots[0].leaderIndex = 0;
    leader->recompute(context);
    ASSERT_EQ(context.leaderRoots.size(), 1u);
    const ML_LeaderRoot& root = context.leaderRoots[0];
    EXPECT_EQ(root.leaderIndex, 1);
    EXPECT_EQ(root.direction, PvGeVector3d::kXAxis);
    EXPECT_TRUE(root.hasConnectionPoint);
    EXPECT_EQ(root.landingDistance, leader->properties().doglegLength);
    ASSERT_EQ(root.leaderLines.size(), 1u);
    EXPECT_EQ(root.leaderLines[0].rootIndex, 1);
}

TEST_F(MLeaderDrawing, TheTextBoxIsAsWideAsTheTextAboutItsAttachment)
{
    const auto leader = textLeader();
    MLContent_Text& content = *leader->annotContextForWrite().textContent();
    content.boundaryWidth = 10;
    for (const std::int16_t alignment : {1, 2, 3}) {
        content.alignment = alignment;
        const PvSmartPtr<PvDbMText> text = leader->mtext();
        const double width = text->actualWidth();
        ASSERT_LT(width, 10);
        const std::array<PvGePoint3d, 4> box = pvMLeaderTextBox(*text);
        // The reference rectangle is 10 wide about the location; the box keeps the text's side of it.
        const double left = kTextAt.x - (alignment - 1) * 5.0 + (alignment - 1) * (10 - width) / 2;
        EXPECT_NEAR(box[0].x, left, kTolerance) << alignment;
        EXPECT_NEAR(box[1].x - box[0].x, width, kTolerance) << alignment;
        EXPECT_NEAR(box[2].x, box[1].x, kTolerance) << alignment;
        EXPECT_NEAR(box[0].y - box[3].y, text->actualHeight(), kTolerance) << alignment;
    }
}

TEST_F(MLeaderDrawing, AnAttachmentThatUnderlinesAllMakesTheTextUnderlined)
{
    const auto leader = textLeader();
    leader->annotContextForWrite().textRightAttachment = 8;
    EXPECT_TRUE(leader->mtext()->contents().startsWith(u"\\L"));
    leader->propertiesForWrite().textAttachmentDirection = 1;
    EXPECT_FALSE(leader->mtext()->contents().startsWith(u"\\L"));
}

TEST_F(MLeaderDrawing, ABlockConnectsHalfItsWidthFromItsCentreOrBesideItsPosition)
{
    for (const std::int16_t connection : {0, 1}) {
        const auto leader = blockLeader();
        PvDbMLeaderAnnotContext& context = leader->annotContextForWrite();
        context.blockConnectionType = connection;
        leader->recompute(context);
        ASSERT_EQ(context.leaderRoots.size(), 1u);
        // The block's line runs from (0, 0) to (4, 2), placed at the content's location.
        const PvGePoint3d base = connection == 0 ? kBlockAt + PvGeVector3d(2, 1, 0) : kBlockAt + PvGeVector3d(2, 0, 0);
        expectNear(context.leaderRoots[0].connectionPoint, base - PvGeVector3d(kLanding + 2, 0, 0));
    }
}
