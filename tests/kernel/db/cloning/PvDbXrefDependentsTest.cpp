#include "kernel/db/cloning/PvDbXrefDependents.h"

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class PvDbXrefDependentsTest : public testing::Test, public TestDatabase
{
protected:
    PvDbXrefDependentsTest()
    {
        database->initialize();
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(u"REF");
        block->setFlags(0x4);
        reference = addTo(database->getBlockTableId(), block);
    }

    static PvDbObjectId addTo(PvDbObjectId tableId, const PvDbSymbolTableRecordPtr& record)
    {
        return tableId.safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(record.get());
    }

    /// A record of the reference, resolved or not as the host's file left it.
    template <class Record>
    PvSmartPtr<Record> dependent(const char* name, bool resolved = false) const
    {
        const auto record = pvCreate<Record>();
        record->setName(u"REF|" + PvString::fromUtf8(name));
        record->setXrefBlockId(reference);
        record->setFlags(record->getFlags() | (resolved ? 0x20 : 0));
        return record;
    }

    PvDbObjectId linetypeWithShapesOf(PvDbObjectId style, const char* name)
    {
        const auto linetype = dependent<PvDbLinetypeTableRecord>(name);
        linetype->setNumDashes(1);
        linetype->setDashAt(
            0, PvGiLinetypeDash{
                   .length = 1, .flags = PvGiLinetypeDash::Flag::Shape, .shapeNumber = 1, .styleId = style.stub()});
        return addTo(database->getLinetypeTableId(), linetype);
    }

    static bool isLive(PvDbObjectId id) { return !id.isErased(); }

    PvDbObjectId reference;
};

TEST_F(PvDbXrefDependentsTest, KeptLayersKeepTheirLinetypesAndThoseTheStylesOfTheirShapes)
{
    const PvDbObjectId usedStyle = addTo(database->getTextStyleTableId(), dependent<PvDbTextStyleTableRecord>("S1"));
    const PvDbObjectId styleOfGone = addTo(database->getTextStyleTableId(), dependent<PvDbTextStyleTableRecord>("S2"));
    const PvDbObjectId usedLinetype = linetypeWithShapesOf(usedStyle, "DASHED");
    const PvDbObjectId goneLinetype = linetypeWithShapesOf(styleOfGone, "DOTTED");
    const auto keptLayer = dependent<PvDbLayerTableRecord>("WALLS", true);
    keptLayer->setLinetypeObjectId(usedLinetype);
    const PvDbObjectId kept = addTo(database->getLayerTableId(), keptLayer);
    const auto goneLayer = dependent<PvDbLayerTableRecord>("OLD");
    goneLayer->setLinetypeObjectId(goneLinetype);
    const PvDbObjectId gone = addTo(database->getLayerTableId(), goneLayer);

    pvDbXrefCleanUpDependents(*database, reference);

    EXPECT_TRUE(isLive(kept));
    EXPECT_FALSE(isLive(gone));
    EXPECT_TRUE(isLive(usedLinetype));
    EXPECT_TRUE(usedLinetype.safeOpenObject<PvDbSymbolTableRecord>()->isResolved());
    EXPECT_FALSE(isLive(goneLinetype));
    EXPECT_TRUE(isLive(usedStyle));
    EXPECT_FALSE(isLive(styleOfGone)) << "used only by a linetype that went";
}

TEST_F(PvDbXrefDependentsTest, UnloadingErasesTheDependentRecordsOnlyWhenTheHostDoesNotKeepThem)
{
    for (const bool keeps : {true, false}) {
        SCOPED_TRACE(keeps);
        database->header().setVISRETAIN(keeps);
        const PvDbObjectId layer =
            addTo(database->getLayerTableId(), dependent<PvDbLayerTableRecord>(keeps ? "KEPT" : "GONE", true));
        const auto block = reference.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        block->setXrefDatabase(drawing.get());

        pvDbUnloadXref(*block);

        EXPECT_EQ(block->xrefDatabase(), nullptr);
        EXPECT_EQ(block->xrefStatus(), PvDbXrefStatus::Unloaded);
        EXPECT_FALSE(block->awaitsXrefResolution());
        EXPECT_EQ(isLive(layer), keeps);
        block->setXrefUnloaded(false);
    }
}

TEST_F(PvDbXrefDependentsTest, AShapeStyleOfTheReferenceIsTheFirstHostStyleForItsFile)
{
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize();
    const auto shapes = [](PvDbObjectId table, const char* name, const char* file) {
        const auto style = pvCreate<PvDbTextStyleTableRecord>();
        style->setName(PvString::fromUtf8(name));
        style->setIsShapeFile(true);
        style->setFileName(PvString::fromUtf8(file));
        return addTo(table, style);
    };
    const PvDbObjectId first = shapes(database->getTextStyleTableId(), "", "ltypeshp.shx");
    shapes(database->getTextStyleTableId(), "", "ltypeshp.shx");
    const PvDbObjectId same = shapes(drawing->getTextStyleTableId(), "", "ltypeshp.shx");
    const PvDbObjectId otherCase = shapes(drawing->getTextStyleTableId(), "", "LTYPESHP.SHX");

    PvDbIdMapping mapping({.source = drawing.get(), .destination = database.get(), .auxiliaryId = reference});
    pvDbXrefMapShapeStyles(mapping, reference);

    EXPECT_EQ(mapping.valueOf(same), first);
    EXPECT_FALSE(mapping.lookup(same)->isCloned);
    EXPECT_FALSE(mapping.lookup(otherCase)) << "file names are compared as they are written";
}

} // namespace
