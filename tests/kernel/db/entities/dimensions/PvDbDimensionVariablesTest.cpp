#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "tests/kernel/db/entities/dimensions/DimensionDrawing.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

struct DimensionVariables : testing::Test, DimensionDrawing {
    DimensionVariables() { dimension()->setDimensionStyle(style); }
    PvSmartPtr<PvDbDimStyleTableRecord> wide() const
    {
        return style.safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Read);
    }
    /// Gives the dimension data of its own at the scale 1:2, and makes that scale current.
    PvSmartPtr<PvDbDimensionObjectContextData> atHalfScale() const
    {
        pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true));
        PvDbObjectContextCollection& scales = pvDbAnnotationScales(*database);
        const auto data = pvCreate<PvDbAlignedDimensionObjectContextData>();
        data->setContext(scales.getContext(u"1:2").get());
        dimension()->contextDataManager()->ensureSubManager(kAnnotationScalesCollection).addContextData(*data);
        EXPECT_EQ(scales.setCurrentContext(scales.getContext(u"1:2").get()), PvResult::Ok);
        return data;
    }
};

} // namespace

TEST_F(DimensionVariables, AGetterGivesTheStylesValueUntilTheDimensionOverridesIt)
{
    EXPECT_DOUBLE_EQ(dimension(PvDbOpenMode::Read)->getDimasz(), 0.5);
    EXPECT_DOUBLE_EQ(dimension(PvDbOpenMode::Read)->getDimtxt(), 0.25);
    dimension()->setDimasz(0.75);
    EXPECT_DOUBLE_EQ(dimension(PvDbOpenMode::Read)->getDimasz(), 0.75);
    EXPECT_DOUBLE_EQ(wide()->dimasz(), 0.5) << "the style keeps its own";
    EXPECT_TRUE(pvHasDimOverride(*dimension(PvDbOpenMode::Read), PvDbVar::Dimasz));
}

TEST_F(DimensionVariables, ASetterRefusesADimensionOpenForReadAndAValueOutOfRange)
{
    EXPECT_PV_ERROR(dimension(PvDbOpenMode::Read)->setDimasz(0.75), PvResult::NotOpenedForWrite);
    EXPECT_THROW(dimension()->setDimtmove(3), PvError_InvalidSysvarValue);
    EXPECT_TRUE(acadData().empty()) << "nothing stored";
}

TEST_F(DimensionVariables, AScaleWithDataOfItsOwnKeepsTheFitVariables)
{
    dimension()->setDimtmove(2);
    const auto data = atHalfScale();
    EXPECT_THROW(dimension()->setDimtmove(3), PvError_InvalidSysvarValue);

    dimension()->setDimtmove(1);
    EXPECT_TRUE(data->hasOverride(PvDbDimensionObjectContextData::Dimtmove));
    EXPECT_EQ(data->getDimtmove(), 1);
    EXPECT_EQ(pvGetDimOverride(*dimension(PvDbOpenMode::Read), 279)->getInt16(), 2) << "the entity's own stays";

    EXPECT_EQ(dimension(PvDbOpenMode::Read)->getDimtmove(), 2) << "with the bit set, the entity's override";
    data->setOverride(PvDbDimensionObjectContextData::Dimtmove, false);
    EXPECT_EQ(dimension(PvDbOpenMode::Read)->getDimtmove(), 1) << "with it clear, the scale's value";
    EXPECT_EQ(dimension(PvDbOpenMode::Read)->getDimtad(), wide()->dimtad()) << "no other variable is the scale's";
}

TEST_F(DimensionVariables, DefaultScaleDataFollowTheDimension)
{
    const auto data = atHalfScale();
    data->setIsDefaultContextData(true);
    data->setDimtix(false);
    dimension()->setDimtix(true);
    EXPECT_EQ(pvGetDimOverride(*dimension(PvDbOpenMode::Read), 174)->getInt16(), 1);
    EXPECT_TRUE(data->getDimtix());
    EXPECT_TRUE(data->hasOverride(PvDbDimensionObjectContextData::Dimtix));
}

TEST_F(DimensionVariables, ALinetypeNotOverriddenIsTheStyleRecordsOwn)
{
    {
        const auto record = style.safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write);
        record->setDimltype(database->getLinetypeContinuousId());
    }
    EXPECT_EQ(dimension(PvDbOpenMode::Read)->dimLinetype(), database->getLinetypeContinuousId());
    EXPECT_FALSE(dimension(PvDbOpenMode::Read)->dimExt1Linetype());

    dimension()->setDimensionStyle(database->getLayerZeroId());
    EXPECT_FALSE(dimension(PvDbOpenMode::Read)->dimLinetype()) << "a style that is no dimension style";
}

TEST_F(DimensionVariables, JogAngleAndArcSymbolTakeTheDimensionsOverrides)
{
    const auto jogged = pvCreate<PvDbRadialDimensionLarge>();
    const auto arc = pvCreate<PvDbArcDimension>();
    database->addPvDbObject(jogged.get());
    database->addPvDbObject(arc.get());
    jogged->setDimensionStyle(style);
    arc->setDimensionStyle(style);
    EXPECT_DOUBLE_EQ(jogged->jogAngle(), wide()->dimjogang());
    jogged->setDimjogang(1.0);
    arc->setDimarcsym(2);
    EXPECT_DOUBLE_EQ(jogged->jogAngle(), 1.0);
    EXPECT_EQ(arc->arcSymbolType(), 2);
}

TEST_F(DimensionVariables, AStyleKnowsTheDimensionsThatUseIt)
{
    const auto reactorsOf = [](PvDbObjectId record) {
        const auto opened = record.safeOpenObject<PvDbDimStyleTableRecord>();
        return std::vector<PvDbObjectId>(opened->getPersistentReactors().begin(),
                                         opened->getPersistentReactors().end());
    };
    dimension()->setDimensionStyle(style);
    EXPECT_EQ(reactorsOf(style), std::vector{dimensionId}) << "the same style again changes nothing";
    dimension()->setDimensionStyle(database->getDimStyleStandardId());
    EXPECT_TRUE(reactorsOf(style).empty());
    EXPECT_EQ(reactorsOf(database->getDimStyleStandardId()), std::vector{dimensionId});
    EXPECT_FALSE(dimension(PvDbOpenMode::Read)->hasAssocDependency());
}
