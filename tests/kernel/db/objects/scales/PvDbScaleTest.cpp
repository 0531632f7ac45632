#include "kernel/db/objects/scales/PvDbScale.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

TEST(Scale, FactorIsPaperUnitsForEachDrawingUnit)
{
    TestDatabase drawing;
    const auto scale = pvCreate<PvDbScale>();
    const std::tuple<double, double, double> kCases[] = {{1, 50, 0.02}, {2, 1, 2}, {1, 0, 0}, {0.375, 12, 0.03125}};
    for (const auto& [paper, drawn, factor] : kCases) {
        scale->setPaperUnits(paper);
        scale->setDrawingUnits(drawn);
        EXPECT_DOUBLE_EQ(scale->scaleFactor(), factor);
    }
}

TEST(Scale, ANewListHoldsTheDefaultScalesAndAListWithEntriesIsLeftAlone)
{
    TestDatabase drawing;
    const PvDbObjectId listId = drawing.database->getScaleListDictionaryId(true);
    const auto scales = listId.safeOpenObject<PvDbDictionary>();
    ASSERT_EQ(scales->numEntries(), 33u);
    const auto first = scales->getAt<PvDbScale>(u"A0", PvDbOpenMode::Read);
    EXPECT_EQ(first->scaleName(), u"1:1");
    EXPECT_TRUE(first->isUnitScale());
    const auto last = scales->getAt<PvDbScale>(u"D2", PvDbOpenMode::Read);
    EXPECT_EQ(last->scaleName(), u"1'-0\" = 1'-0\"");
    EXPECT_FALSE(last->isUnitScale());
    int unitScales = 0;
    for (const auto& entry : scales->entries())
        unitScales += entry.id.safeOpenObject<PvDbScale>()->isUnitScale();
    EXPECT_EQ(unitScales, 1);

    // A list that holds one scale keeps it alone.
    scales->upgradeToWrite();
    scales->clear();
    scales->setAt(u"A0", pvCreate<PvDbScale>());
    scales->downgradeToRead();
    EXPECT_EQ(pvDbCreateDefaultScaleList(*drawing.database), listId);
    EXPECT_EQ(scales->numEntries(), 1u);
}
