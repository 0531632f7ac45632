#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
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
