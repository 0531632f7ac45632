#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

class PvDbDimStyleTest : public testing::Test, public TestDrawing
{
protected:
    PvDbDimStyleTest() { database->storeId(PvDbWellKnown::DimStyleTable, add<PvDbDimStyleTable>()); }

    PvDbDimStyleTableRecordPtr addStyle(const PvString& name)
    {
        return addRecord(database->getDimStyleTableId(), name)
            .safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write);
    }
};

TEST_F(PvDbDimStyleTest, EveryVersionOfDwgKeepsWhatItHasRoomFor)
{
    const auto style = addStyle(u"Architectural");
    PvDbDimVars vars;
    vars.dimscale = 48;
    vars.dimpost = u"<> mm";
    vars.dimclrd = PvCmColor::fromIndex(1);
    vars.dimtzin = 8;
    vars.dimatfit = 3;
    vars.dimtmove = 1;
    vars.dimlunit = 4;
    vars.dimfrac = 2;
    vars.dimtxsty = add();
    vars.dimjogang = 0.5;
    vars.dimltype = database->getLinetypeContinuousId();
    vars.dimmzs = u"cm";
    style->setDimVars(vars);

    struct Case {
        DwgVersion version;
        bool hasJogAngle;
        bool hasSubUnits;
    };
    for (const Case& test : {Case{DwgVersion::R14, false, false}, Case{DwgVersion::R2000, false, false},
                             Case{DwgVersion::R2004, false, false}, Case{DwgVersion::R2007, true, false},
                             Case{DwgVersion::R2010, true, true}, Case{DwgVersion::R2013, true, true}}) {
        SCOPED_TRACE(pvDwgVersionName(test.version));
        const auto copy = addStyle(pvFormat(u"Copy %d", static_cast<int>(test.version)));
        copyThroughDwg(*style, *copy, test.version);
        const PvDbDimVars& read = copy->dimVars();
        EXPECT_EQ(read.dimscale, 48);
        EXPECT_EQ(read.dimpost, u"<> mm");
        EXPECT_EQ(read.dimclrd.colorIndex(), 1);
        EXPECT_EQ(read.dimtzin, 8);
        EXPECT_EQ(read.dimatfit, 3) << "R14 keeps it and dimtmove in one number";
        EXPECT_EQ(read.dimtmove, 1);
        EXPECT_EQ(read.dimlunit, 4) << "R14 keeps it and dimfrac in one number";
        EXPECT_EQ(read.dimfrac, 2);
        EXPECT_EQ(read.dimtxsty, vars.dimtxsty);
        EXPECT_EQ(read.dimjogang == 0.5, test.hasJogAngle);
        EXPECT_EQ(read.dimltype == vars.dimltype, test.hasJogAngle);
        EXPECT_EQ(read.dimmzs == u"cm", test.hasSubUnits);
        EXPECT_TRUE(copy->haveVariablesChanged());
    }
}

TEST_F(PvDbDimStyleTest, DxfLeavesOutWhatHasItsDefault)
{
    const auto style = addStyle(u"Plain");
    PvDbDimVars vars;
    vars.dimtxsty = add();
    style->setDimVars(vars);
    PvBagFiler filer(database.get());
    filer.setVersion(DwgVersion::R2000);
    style->writeDxfFields(filer);
    std::vector<std::string> groups = groupsIn(filer.head());
    const auto own = std::find(groups.begin(), groups.end(), "70=0");
    ASSERT_NE(own, groups.end());
    std::vector<std::string> variables(own + 1, groups.end());
    std::ranges::sort(variables);
    // A list in memory takes the colours as well.
    EXPECT_EQ(variables, (std::vector<std::string>{"176=0", "177=0", "178=0",
                                                   "340=" + vars.dimtxsty.getHandle().toString().toUtf8()}));
}

TEST_F(PvDbDimStyleTest, SettersCheckTheirValuesAndTheCurrentStyleStays)
{
    const auto style = addStyle(u"Checked");
    EXPECT_EQ(errorOf([&] { style->setDimscale(-1); }), PvResult::InvalidInput);
    EXPECT_EQ(style->dimscale(), 1);
    style->setDimscale(2);
    EXPECT_EQ(style->dimscale(), 2);
    EXPECT_EQ(errorOf([&] { style->setDimtxsty(database->getLayerZeroId()); }), PvResult::InvalidInput);

    database->header().setDIMSTYLE(style->objectId());
    EXPECT_EQ(style->erase(), PvResult::ObjectCantBeErased);
    const auto other = addStyle(u"Other");
    EXPECT_EQ(other->erase(), PvResult::Ok);
}

TEST_F(PvDbDimStyleTest, TheSecondArrowheadsCountOnlyWhenSeparate)
{
    const auto style = addStyle(u"Arrows");
    const PvDbObjectId dot = addRecord(database->getBlockTableId(), u"_Dot");
    PvDbDimVars vars = style->dimVars();
    vars.dimblk = dot;
    vars.dimsah = true;
    style->setDimVars(vars);
    EXPECT_EQ(style->arrowBlockId(0), dot) << "dimblk1 is null";
    vars.dimblk1 = addRecord(database->getBlockTableId(), u"_Oblique");
    style->setDimVars(vars);
    EXPECT_EQ(style->arrowBlockId(0), vars.dimblk1);
    EXPECT_EQ(style->arrowBlockId(1), dot);
}

} // namespace
