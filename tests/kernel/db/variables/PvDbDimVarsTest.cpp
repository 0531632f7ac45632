#include "kernel/db/variables/PvDbDimVars.h"

#include "kernel/db/variables/PvDbLegacyDimVars.h"
#include "kernel/db/variables/PvDbVarResBuf.h"
#include "tests/kernel/db/variables/VariablesFixture.h"

namespace {

using PvDbDimVarsTest = VariablesFixture;

TEST_F(PvDbDimVarsTest, EveryVariableTravelsByItsGroup)
{
    PvDbDimVars source;
    PvDbDimVars copy;
    for (const PvDbVarInfo& info : pvDimVars()) {
        source.set(info.var, info.kind == PvDbVarKind::Color ? PvCmColor::fromIndex(3) : anotherValue(info));
        EXPECT_NE(copy, source) << PvString(info.name);
        copy.setDimVar(info.dxfGroup, source.getDimVar(info.dxfGroup).get(), database.get());
        ASSERT_EQ(copy, source) << PvString(info.name);
    }
    copy.setDefaults(false);
    EXPECT_EQ(copy, PvDbDimVars());
}

TEST_F(PvDbDimVarsTest, StrangeItemsChangeNothing)
{
    PvDbDimVars vars;
    const PvResBufPtr text = PvResBuf::create(1000, u"text");
    const PvResBuf* const wrongItems[] = {text.get(), nullptr};
    for (const PvResBuf* item : wrongItems) {
        for (const int group : {40, 176, 271})
            EXPECT_PV_ERROR(vars.setDimVar(group, item, nullptr), PvResult::InvalidResBuf);
    }
    for (const int group : {-1, 8, 999}) {
        vars.setDimVar(group, text.get(), nullptr);
        EXPECT_FALSE(vars.getDimVar(group));
    }
    EXPECT_EQ(vars, PvDbDimVars());

    EXPECT_FALSE(pvDimVarFromResBuf(PvDbVar::Dimscale, *text, nullptr));
    EXPECT_THROW(pvDimVarFromResBuf(PvDbVar::Dimclrd, *text, nullptr), PvError);
    EXPECT_TRUE(pvVarFromResBuf(PvDbVar::Dimclrd, *PvResBuf::create(1070, 300), nullptr).as<PvCmColor>().isByBlock());
}

TEST_F(PvDbDimVarsTest, AHolderOutsideADatabaseChecksIdsInTheirOwn)
{
    const PvDbVarInfo& arrow = pvVarInfo(PvDbVar::Dimblk);
    EXPECT_NO_THROW(arrow.validate(memberOf(PvDbVarContainer::Block), nullptr));
    EXPECT_NO_THROW(arrow.validate(PvDbObjectId(), nullptr));
    EXPECT_THROW(arrow.validate(memberOf(PvDbVarContainer::Layer), nullptr), PvError);
    EXPECT_THROW(pvVarInfo(PvDbVar::Dimtxsty).validate(PvDbObjectId(), nullptr), PvError);
}

TEST(PvDbLegacyDimVarsTest, OldValuesSplitIntoPairsAndJoinAgain)
{
    const struct {
        int old, first, second, joined;
    } fits[] = {{0, 0, 0, 0}, {2, 2, 0, 2}, {4, 3, 1, 4}, {5, 3, 2, 5}, {6, 3, 0, 3}, {-1, 3, 0, 3}},
      units[] = {{1, 1, 0, 1}, {4, 4, 0, 4}, {6, 4, 2, 6}, {7, 5, 2, 7}, {8, 6, 0, 8}, {0, 2, 2, 2}, {9, 2, 2, 2}};

    PvDbDimVars vars;
    for (const auto& c : fits) {
        vars.setDimfit(c.old);
        EXPECT_EQ((std::array<int, 3>{vars.dimatfit, vars.dimtmove, vars.dimfit()}),
                  (std::array{c.first, c.second, c.joined}));
    }
    for (const auto& c : units) {
        vars.setDimunit(c.old);
        EXPECT_EQ((std::array<int, 3>{vars.dimlunit, vars.dimfrac, vars.dimunit()}),
                  (std::array{c.first, c.second, c.joined}));
    }
    EXPECT_EQ(pvDimfitFromNew(2, 1), 4);
    EXPECT_EQ(pvDimfitFromNew(-1, 0), 3);
    EXPECT_EQ(pvDimunitFromNew(4, 1), 4);
    EXPECT_EQ(pvDimunitFromNew(6, 2), 8);
    EXPECT_EQ(pvDimunitFromNew(7, 0), 2);
}

} // namespace
