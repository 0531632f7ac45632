#include "kernel/db/objects/scales/PvDbScale.h"

#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "tests/kernel/db/OlderFormatSaves.h"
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

// R12 files have no scales. R13 and R14 DXF files keep them as proxies while the host keeps round-trip data; R13
// and R14 DWG files keep them as they are then, and lose them without.
TEST(Scale, OlderFilesKeepTheScaleAsItIsAsAProxyOrLoseIt)
{
    using Saved = OlderFormatSave;
    using Case = OlderFormatCase;
    using enum PvDbFileType;
    const Case cases[] = {
        {Dxf, DwgVersion::R14, true, Saved::AsProxy},       {Dxf, DwgVersion::R13Beta1, true, Saved::AsProxy},
        {Dwg, DwgVersion::R14, true, Saved::AsItIs},        {Dwg, DwgVersion::R14, false, Saved::Dropped},
        {Dxf, DwgVersion::R13, false, Saved::Dropped},      {Dwg, DwgVersion::R12, true, Saved::Dropped},
        {Dxf, DwgVersion::R2000Beta, false, Saved::AsItIs}, {Dxf, DwgVersion::R2007, true, Saved::AsItIs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(describe(test));
        TestDatabase drawing;
        drawing.database->initialize();
        drawing.host.setSAVEROUNDTRIP(test.savesRoundTrip);
        const auto scale = pvCreate<PvDbScale>();
        scale->setScaleName(u"1:3");
        scale->setDrawingUnits(3);
        const PvDbObjectId id = drawing.database->getScaleListDictionaryId()
                                    .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
                                    ->setAt(u"*A", scale.get());
        scale->decomposeForSave(test.conversion());

        EXPECT_EQ(id.isErased(), test.saved == Saved::Dropped);
        expectProxyWhereSaved(id, test, PvDbScale::classDescriptor());
        if (test.saved == Saved::AsItIs) {
            EXPECT_EQ(id.safeOpenObject<PvDbScale>()->scaleName(), u"1:3");
        }
    }
}
