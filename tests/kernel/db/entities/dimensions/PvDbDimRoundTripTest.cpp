#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/entities/dimensions/DimensionDrawing.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

struct DimRoundTrip : testing::Test, DimensionDrawing {
    DimRoundTrip() { dimension()->setDimensionStyle(style); }

    /// Each conversion runs once for a loaded object; the tests run them again.
    void save(DwgVersion version) const
    {
        dimensionId.stub()->set(PvDbStub::Flag::Visited, false);
        dimension()->decomposeForSave({.version = version});
    }
    void load(DwgVersion version) const
    {
        dimensionId.stub()->set(PvDbStub::Flag::Composed, false);
        dimension()->composeForLoad({.version = version});
    }
};

constexpr PvStringView kJogAngle = u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL";

} // namespace

TEST_F(DimRoundTrip, SavingForR2000ToR2004KeepsWhatDiffersFromTheStyle)
{
    save(DwgVersion::R2000);
    EXPECT_TRUE(xData(kJogAngle).empty()) << "the style's own angle";

    pvSetDimjogang(*dimension(), 0.5, true);
    pvSetDimfxl(*dimension(), 3.0, true);
    setXData(u"ACAD", {});
    for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2007}) {
        save(version);
        EXPECT_TRUE(xData(kJogAngle).empty()) << "a version with room for it";
    }
}

TEST_F(DimRoundTrip, TheSavedPairsComeBackAsOverridesOnLoad)
{
    pvSetDimjogang(*dimension(), 0.5, true);
    pvSetDimfxl(*dimension(), 3.0, true);
    save(DwgVersion::R2000);
    EXPECT_THAT(xData(kJogAngle), ElementsAre(PvString(kJogAngle).toUtf8().insert(0, "1001="), "1070=384", "1040=0.5"));
    EXPECT_TRUE(xData(u"ACAD_DSTYLE_DIMEXT_LENGTH").empty()) << "a length without its switch";

    setXData(kJogAngle, {});
    setXData(u"ACAD_DSTYLE_DIMEXT_ENABLED", PvResBufChain().append(1070, 383).append(1070, 1));
    setXData(kJogAngle, PvResBufChain().append(1070, 384).append(1040, 0.75));
    load(DwgVersion::R2004);
    EXPECT_TRUE(pvGetDimfxlon(style, *dimension()));
    EXPECT_DOUBLE_EQ(pvGetDimjogang(style, *dimension()), 0.75);
    EXPECT_TRUE(xData(u"ACAD_DSTYLE_DIMEXT_ENABLED").empty()) << "the pair lives on as an override alone";
}

TEST_F(DimRoundTrip, APairOfAnotherLayoutIsDroppedUnapplied)
{
    setXData(kJogAngle, PvResBufChain().append(1070, 999).append(1040, 0.75));
    load(DwgVersion::R2000);
    EXPECT_TRUE(xData(kJogAngle).empty());
    EXPECT_FALSE(dimension(PvDbOpenMode::Read)->xData(u"ACAD"));
}

TEST_F(DimRoundTrip, TheArrowheadsFlipsGoBothWays)
{
    setXData(u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL", PvResBufChain().append(1070, 386).append(1070, 2));
    setXData(u"ACAD_DSTYLE_DIMFLIPARROW_SYMBOL", PvResBufChain().append(1070, 385).append(1070, 0));
    load(DwgVersion::R2000);
    EXPECT_FALSE(dimension(PvDbOpenMode::Read)->flipArrow1());
    EXPECT_TRUE(dimension(PvDbOpenMode::Read)->flipArrow2());
    EXPECT_TRUE(xData(u"ACAD_DSTYLE_DIMFLIPARROW_SYMBOL").empty());

    save(DwgVersion::R2004);
    EXPECT_THAT(xData(u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL"),
                testing::ElementsAre(testing::_, "1070=386", "1070=2"));
}

TEST_F(DimRoundTrip, TheJogSymbolsPositionIsSetInPlace)
{
    EXPECT_FALSE(pvGetDimJogSymbolOn(*dimension(PvDbOpenMode::Read)));
    pvSetDimJogSymbolPosition(*dimension(), {1, 2, 0});
    pvSetDimJogSymbolPosition(*dimension(), {3, 4, 0});
    EXPECT_THAT(xData(u"ACAD_DSTYLE_DIMJAG_POSITION"),
                ElementsAre(testing::_, "1070=387", "1070=3", "1070=389", "1010=3.0", "1020=4.0", "1030=0.0"));
    EXPECT_TRUE(pvGetDimJogSymbolOn(*dimension(PvDbOpenMode::Read)));
    EXPECT_EQ(pvGetDimJogSymbolPosition(*dimension(PvDbOpenMode::Read)), PvGePoint3d(3, 4, 0));
}

TEST_F(DimRoundTrip, ThePermanentDataReadsAsItsDefaultsWhenAbsent)
{
    const auto read = dimension(PvDbOpenMode::Read);
    EXPECT_FALSE(pvGetDimInspection(*read));
    EXPECT_EQ(pvGetDimInspectionText1(*read), u"");
    EXPECT_DOUBLE_EQ(pvGetDimJogSymbolHeight(*read), 0.0);
    EXPECT_FALSE(pvGetDimRadialExtArcOn(*read));
    EXPECT_FALSE(pvGetRoundTripDimtaln(*read));

    setXData(u"ACAD_DSTYLE_DIMRADIAL_EXTENSION",
             PvResBufChain().append(1070, 387).append(1070, 1).append(1070, 388).append(1040, 0.25));
    setXData(u"ACAD_DSTYLE_DIMINSPECT",
             PvResBufChain().append(1070, 393).append(1070, 1).append(1070, 395).append(1000, u"100%"));
    EXPECT_TRUE(pvGetDimRadialExtArcOn(*dimension()));
    EXPECT_DOUBLE_EQ(pvGetDimRadialExtArcStartAngle(*dimension()), 0.25);
    EXPECT_TRUE(pvGetDimInspection(*dimension()));
    EXPECT_EQ(pvGetDimInspectionText1(*dimension()), u"100%");
}

TEST_F(DimRoundTrip, OnlyTheConstraintLayerItselfCounts)
{
    const auto layers = database->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
    const auto layer = pvCreate<PvDbLayerTableRecord>();
    layer->setName(u"*ADSK_CONSTRAINTS");
    ASSERT_EQ(dimension()->setLayer(layers->add(layer.get()), true, true), PvResult::Ok);
    EXPECT_TRUE(pvDimIsOnConstraintsLayer(*dimension()));
    layer->setName(u"*Adsk_Constraints");
    EXPECT_FALSE(pvDimIsOnConstraintsLayer(*dimension()));
}

TEST_F(DimRoundTrip, DimunitOfR13AndR14BecomesThePairAndGoes)
{
    struct Case {
        DwgVersion version;
        std::int16_t dimlunit;
        std::int16_t dimfrac;
    };
    const PvDbDimVars styleVars = style.safeOpenObject<PvDbDimStyleTableRecord>()->dimVars();
    for (const Case& c : {Case{DwgVersion::R14, 6, 0}, Case{DwgVersion::R12, styleVars.dimlunit, styleVars.dimfrac}}) {
        setAcadData(PvResBufChain()
                        .append(1000, u"DSTYLE")
                        .append(1002, u"{")
                        .append(1070, 270)
                        .append(1070, 8)
                        .append(1002, u"}"));
        load(c.version);
        const auto loaded = dimension(PvDbOpenMode::Read);
        EXPECT_EQ(loaded->getDimlunit(), c.dimlunit);
        EXPECT_EQ(loaded->getDimfrac(), c.dimfrac);
        EXPECT_FALSE(pvGetDimOverride(*loaded, 270));
    }
}

TEST_F(DimRoundTrip, AnR14AngularDimensionTakesItsAngularPrecisionAndZerosFromTheLinearOnes)
{
    database->header().setDimdec(5);
    struct Case {
        std::int16_t dimzin;
        std::int16_t dimazin;
    };
    for (const Case& c : {Case{12, 3}, Case{3, 0}}) {
        const auto angular = pvCreate<PvDb2LineAngularDimension>();
        database->addPvDbObject(angular.get());
        angular->setDimensionStyle(style);
        angular->setDimzin(c.dimzin);
        angular->objectId().stub()->set(PvDbStub::Flag::Composed, false);
        angular->composeForLoad({.version = DwgVersion::R14});
        EXPECT_EQ(angular->getDimadec(), 5) << "the header's, without an override of the dimension";
        EXPECT_EQ(angular->getDimazin(), c.dimazin);
    }
    load(DwgVersion::R14);
    EXPECT_FALSE(pvHasDimOverride(*dimension(), PvDbVar::Dimadec)) << "a linear dimension";
}

TEST_F(DimRoundTrip, SavingForR14NamesTheArrowheadsAndKeepsThePairsBesideTheirOldForms)
{
    dimension()->setDimblk(pvDbGetArrowBlockId(u"_Dot", database.get()));
    dimension()->setDimtmove(1);
    save(DwgVersion::R14);
    const auto saved = dimension(PvDbOpenMode::Read);
    ASSERT_TRUE(pvGetDimOverride(*saved, 5));
    EXPECT_EQ(pvGetDimOverride(*saved, 5)->getString(), u"DOT");
    EXPECT_FALSE(pvGetDimOverride(*saved, 342));
    EXPECT_EQ(pvGetDimOverride(*saved, 287)->getInt16(), 4) << "best fit, text moved with the dimension line";
    EXPECT_TRUE(pvGetDimOverride(*saved, 279));
    EXPECT_FALSE(pvGetDimOverride(*saved, 270)) << "no unit overridden";
}

TEST_F(DimRoundTrip, StruckTextIsKeptApartForOlderFilesAndComesBackUnlessEdited)
{
    const PvStringView struck = u"a\\Kb\\kc";
    for (const bool edited : {false, true}) {
        dimension()->setDimensionText(struck);
        save(DwgVersion::R2010);
        EXPECT_EQ(dimension(PvDbOpenMode::Read)->dimensionText(), u"abc");
        if (edited)
            dimension()->setDimensionText(u"abd");
        load(DwgVersion::R2010);
        EXPECT_EQ(dimension(PvDbOpenMode::Read)->dimensionText(), edited ? u"abd" : struck);
        EXPECT_FALSE(dimension(PvDbOpenMode::Read)->extensionDictionary()) << "the record goes either way";
    }

    dimension()->setDimensionText(u"a\\\\Kb");
    save(DwgVersion::R2010);
    EXPECT_EQ(dimension(PvDbOpenMode::Read)->dimensionText(), u"a\\\\Kb") << "an escaped backslash and a K";
    EXPECT_FALSE(dimension(PvDbOpenMode::Read)->extensionDictionary());
}

TEST_F(DimRoundTrip, ADimensionalConstraintIsHiddenFromOlderFilesAndShownAgain)
{
    const auto layers = database->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
    const auto layer = pvCreate<PvDbLayerTableRecord>();
    layer->setName(u"*ADSK_CONSTRAINTS");
    ASSERT_EQ(dimension()->setLayer(layers->add(layer.get()), true, true), PvResult::Ok);
    save(DwgVersion::R2007);
    EXPECT_EQ(dimension(PvDbOpenMode::Read)->visibility(), PvDbVisibility::Invisible);
    load(DwgVersion::R2007);
    EXPECT_EQ(dimension(PvDbOpenMode::Read)->visibility(), PvDbVisibility::Visible);
    EXPECT_FALSE(dimension(PvDbOpenMode::Read)->extensionDictionary());
}

TEST_F(DimRoundTrip, TheTextFillKeepsItsColourOnlyWhenItHasOneOfItsOwn)
{
    constexpr PvStringView kFill = u"ACAD_DSTYLE_DIMTEXT_FILL";
    dimension()->setDimtfill(1);
    save(DwgVersion::R2004);
    EXPECT_THAT(xData(kFill), ElementsAre(testing::_, "1070=376", "1070=1"));

    PvCmColor red;
    red.setColorIndex(1);
    dimension()->setDimtfill(2);
    dimension()->setDimtfillclr(red);
    save(DwgVersion::R2004);
    const PvResBufPtr chain = dimension(PvDbOpenMode::Read)->xData(kFill);
    const std::vector<std::string> items = groupsIn(chain);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[3], "1070=377");
    const PvBinaryData& chunk = chain->next()->next()->next()->next()->getBinaryChunk();
    ASSERT_EQ(chunk.size(), 24u);
    EXPECT_EQ(chunk[0], 24);
    EXPECT_EQ(chunk[4], 1);
    const std::uint32_t word = chunk[8] | (chunk[9] << 8) | (chunk[10] << 16) | (std::uint32_t{chunk[11]} << 24);
    EXPECT_EQ(word, red.color());

    pvRemoveDimOverride(*dimension(), 69);
    pvRemoveDimOverride(*dimension(), 70);
    load(DwgVersion::R2004);
    EXPECT_EQ(dimension(PvDbOpenMode::Read)->getDimtfill(), 2);
    EXPECT_EQ(dimension(PvDbOpenMode::Read)->getDimtfillclr(), red);
    EXPECT_TRUE(xData(kFill).empty());
}
