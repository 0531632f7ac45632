#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/dependencies/PvFileDependencyManager.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

class PvDbTextStyleTest : public testing::Test, public TestDrawing
{
protected:
    PvDbTextStyleTest() { database->storeId(PvDbWellKnown::TextStyleTable, add<PvDbTextStyleTable>()); }

    PvDbTextStyleTableRecordPtr addStyle(const PvString& name)
    {
        return addRecord(database->getTextStyleTableId(), name)
            .safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write);
    }
};

TEST_F(PvDbTextStyleTest, ATypefaceLivesInTheExtendedDataOfAcad)
{
    const auto style = addStyle(u"Notes");
    style->setFont(u"Arial", true, false, 0, 34);
    EXPECT_TRUE(style->font().isBold());
    EXPECT_EQ(style->font().pitchAndFamily(), 34);
    EXPECT_EQ(groupsIn(style->xData(u"ACAD")),
              (std::vector<std::string>{"1001=ACAD", "1000=Arial", "1071=" + std::to_string(style->font().flags)}));

    style->setFileName(u"txt");
    EXPECT_EQ(style->font().typeface, u"");
    EXPECT_EQ(groupsIn(style->xData(u"ACAD")), std::vector<std::string>()) << "the application has no items left";
}

TEST_F(PvDbTextStyleTest, TheShapeFileAndVerticalFlagsAreTheStylesOwn)
{
    const auto style = addStyle(u"Flags");
    readDxf(*style, "100|AcDbSymbolTableRecord|100|AcDbTextStyleTableRecord|2|Flags|70|21|3|txt");
    EXPECT_TRUE(style->isShapeFile());
    EXPECT_TRUE(style->isVertical());
    EXPECT_EQ(style->getFlags(), 21);
    EXPECT_EQ(style->fileName(), u"txt");
}

TEST_F(PvDbTextStyleTest, ShapeFilesNeedNoNameAndTakeNoPlaceInTheNameIndex)
{
    const auto table = database->getTextStyleTableId().safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write);
    for (int i = 0; i < 2; ++i) {
        const auto shapes = pvCreate<PvDbTextStyleTableRecord>();
        shapes->setIsShapeFile(true);
        shapes->setFileName(u"ltypeshp.shx");
        EXPECT_TRUE(table->add(shapes.get()));
    }
    EXPECT_EQ(table->items().size(), 2u);
    EXPECT_FALSE(table->getAt(u""));
}

TEST_F(PvDbTextStyleTest, AuditPutsScaleSizeAndHeightRight)
{
    const auto style = addStyle(u"Odd");
    style->setXScale(0);
    EXPECT_EQ(style->xScale(), 1.0) << "a width factor of 0 or less is 1";
    style->setXScale(150);
    style->setTextSize(-2);
    style->setPriorSize(-1);
    PvDbAuditInfo audit;
    audit.setFixErrors(true);
    style->audit(audit);
    EXPECT_EQ(audit.numErrors(), 3);
    EXPECT_EQ(style->xScale(), 1.0);
    EXPECT_EQ(style->textSize(), 0.0);
    EXPECT_EQ(style->priorSize(), 0.0);
}

TEST_F(PvDbTextStyleTest, TheDrawingListsTheFontFilesOfItsStylesAsShapeFilesUnlessTheyNameAnother)
{
    const auto isListed = [this](PvStringView fileName) {
        PvFileDependencyInfoPtr entry;
        return database->feature<PvFileDependencyManager>().findEntry(PvFileDependencyFeature::kText, fileName, entry,
                                                                      true) == PvResult::Ok;
    };
    const struct {
        PvStringView font, bigFont, listedFont, listedBigFont;
    } cases[] = {
        {u"romans", u"bigfont", u"romans.shx", u"bigfont.shx"},
        {u"romans.shx", u"chineset.shx", u"romans.shx", u"chineset.shx"},
        {u"arial.ttf", u"", u"arial.ttf", u""},
    };
    addStyle(u"Standard");
    for (const auto& c : cases) {
        SCOPED_TRACE(PvString(c.font).toUtf8());
        PvDbTextStyleTableRecordPtr style = addStyle(u"Style " + PvString(c.font));
        style->setFileName(PvString(c.font));
        style->setBigFontFileName(PvString(c.bigFont));
        const PvDbObjectId id = style->objectId();
        style = nullptr;
        EXPECT_TRUE(isListed(c.listedFont));
        EXPECT_EQ(isListed(c.listedBigFont), !c.listedBigFont.empty());

        ASSERT_EQ(id.safeOpenObject(PvDbOpenMode::Write)->erase(), PvResult::Ok);
        EXPECT_FALSE(isListed(c.listedFont)) << "an erased style needs no files";
        EXPECT_FALSE(isListed(c.listedBigFont));
    }
}

TEST_F(PvDbTextStyleTest, TheCurrentStyleStays)
{
    const auto style = addStyle(u"Current");
    database->header().setTEXTSTYLE(style->objectId());
    EXPECT_EQ(style->erase(), PvResult::ObjectCantBeErased);
    EXPECT_EQ(addStyle(u"Other")->erase(), PvResult::Ok);
}

} // namespace

namespace {

TEST_F(PvDbTextStyleTest, ADependentShapeFileThatNoXrefClaimsDropsOutOfSight)
{
    const auto blocks = database->getBlockTableId().safeOpenObject<PvDbSymbolTable>();
    const PvDbObjectId site = addRecord(database->getBlockTableId(), u"SITE");
    const auto claimed = addStyle(u"Shapes A");
    const auto orphan = addStyle(u"Shapes B");
    const auto named = addStyle(u"SITE|Notes");
    for (const auto& style : {claimed, orphan, named})
        style->setXrefBlockId(site);
    claimed->setIsShapeFile(true);
    orphan->setIsShapeFile(true);
    orphan->setXrefBlockId({});
    orphan->setFlags(orphan->getFlags() | 16);

    for (const auto& style : {claimed, orphan, named})
        style->setXrefBlockIdFromName(*blocks);
    EXPECT_FALSE(claimed->objectId().isErased());
    EXPECT_TRUE(orphan->objectId().isErased());
    EXPECT_FALSE(named->objectId().isErased());
    EXPECT_EQ(named->xrefBlockId(), site);
}

} // namespace
