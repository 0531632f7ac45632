#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbBlkRefObjectContextData.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/annotation/PvDbFcfObjectContextData.h"
#include "kernel/db/annotation/PvDbLeaderObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbFcf.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"

#include <gmock/gmock.h>

namespace {

/// A drawing whose objects are read from a bag of DXF groups, as a DXF load gives them.
struct EntityContextData : testing::Test, TestDatabase {
    EntityContextData() { pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true)); }

    template <class Data>
    PvSmartPtr<Data> newData() const
    {
        auto data = pvCreate<Data>();
        data->setContext(pvDbAnnotationScales(*database).getContext(u"1:2").get());
        database->addPvDbObject(data.get());
        return data;
    }

    /// The object written to DXF groups and read back into a new one of its class.
    template <class Data>
    PvSmartPtr<Data> throughDxf(const Data& data) const
    {
        PvBagFiler filer(database.get());
        data.dxfOut(filer);
        filer.nextItem();
        filer.readString();
        auto copy = newData<Data>();
        copy->dxfIn(filer);
        return copy;
    }

    template <class Data>
    PvSmartPtr<Data> throughDwg(const Data& data) const
    {
        PvDbDwgCopyFiler filer(database.get());
        data.dwgOut(filer);
        filer.seek(0);
        auto copy = newData<Data>();
        copy->dwgIn(filer);
        return copy;
    }
};

} // namespace

/// Group 50 holds radians here, where it holds degrees in the records of entities: in a file, and in memory.
TEST_F(EntityContextData, ABlockReferencesRotationIsARealInRadians)
{
    const auto data = newData<PvDbBlkRefObjectContextData>();
    data->setRotation(kPvPi / 2);
    PvBagFiler filer(database.get());
    data->dxfOut(filer);
    std::optional<double> rotation;
    for (const PvResBuf& item : PvResBufChain(filer.head())) {
        if (item.restype() == 50)
            rotation = item.getDouble();
    }
    EXPECT_EQ(rotation, kPvPi / 2) << "not in degrees";
    EXPECT_DOUBLE_EQ(throughDxf(*data)->rotation(), kPvPi / 2);

    PvDbAsciiDxfFiler file;
    file.setDatabase(database.get());
    data->markUnmodified(); // as a file writes what is closed
    data->dxfOut(file);
    const std::string text(file.contents());
    EXPECT_THAT(text, testing::HasSubstr(" 50\r\n1.57079632679")) << "not 90";
    PvDbAsciiDxfFiler reading(text + "  0\nEOF\n");
    reading.setDatabase(database.get());
    ASSERT_EQ(reading.nextItem(), 0);
    reading.readString();
    const auto copy = newData<PvDbBlkRefObjectContextData>();
    copy->dxfIn(reading);
    EXPECT_DOUBLE_EQ(copy->rotation(), kPvPi / 2);
}

TEST_F(EntityContextData, ABlockReferenceGivesItsPositionInItsOwnPlane)
{
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->setPosition({1, 2, 3});
    const auto data = newData<PvDbBlkRefObjectContextData>();
    data->copyFrom(*reference);
    EXPECT_EQ(data->position(), PvGePoint3d(1, 2, 3));

    reference->setNormal(-PvGeVector3d::kZAxis);
    data->copyFrom(*reference);
    EXPECT_TRUE(data->position().isEqualTo(PvGeMatrix3d::worldToPlane(-PvGeVector3d::kZAxis) * PvGePoint3d(1, 2, 3)));
}

TEST_F(EntityContextData, ALeadersVerticesComeFromEveryGroup10)
{
    const auto data = newData<PvDbLeaderObjectContextData>();
    EXPECT_FALSE(data->lastVertex());
    EXPECT_PV_ERROR(data->removeLastVertex(), PvResult::InvalidIndex);
    EXPECT_PV_ERROR(data->vertexAt(0), PvResult::InvalidInput);

    for (const PvGePoint3d& vertex : {PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0), PvGePoint3d(1, 1, 0)})
        data->appendVertex(vertex);
    PvBagFiler filer(database.get());
    data->dxfOut(filer);
    filer.writePoint3d(10, {7, 7, 0}); // beyond the count of 3 that group 70 gives
    filer.nextItem();
    filer.readString();
    const auto copy = newData<PvDbLeaderObjectContextData>();
    copy->dxfIn(filer);
    EXPECT_EQ(copy->numVertices(), 4u);
    EXPECT_EQ(copy->lastVertex(), PvGePoint3d(7, 7, 0));
}

TEST_F(EntityContextData, AFrameMovesItsLocationAndKeepsItsDirection)
{
    const auto data = newData<PvDbFcfObjectContextData>();
    data->setLocation({1, 1, 0});
    data->setDirection({1, 0, 0});
    data->transformBy(PvGeMatrix3d::translation({2, 3, 0}));
    EXPECT_EQ(data->location(), PvGePoint3d(3, 4, 0));
    EXPECT_EQ(data->direction(), PvGeVector3d(1, 0, 0));
}

TEST_F(EntityContextData, NewDataOfAFrameStartsFromItsLocationAndDirection)
{
    const auto frame = pvCreate<PvDbFcf>();
    frame->setLocation({4, 5, 0});
    frame->setOrientation(PvGeVector3d::kZAxis, {0, 1, 0});
    const auto data = newData<PvDbFcfObjectContextData>();
    data->copyFrom(*frame);
    EXPECT_EQ(data->location(), PvGePoint3d(4, 5, 0));
    EXPECT_EQ(data->direction(), PvGeVector3d(0, 1, 0));

    // Anything else leaves the data as it is.
    data->copyFrom(*pvCreate<PvDbCircle>());
    EXPECT_EQ(data->location(), PvGePoint3d(4, 5, 0));
}

TEST_F(EntityContextData, FilesKeepTheFitAndTheTextMovementInOneBitEach)
{
    const auto data = newData<PvDbDimensionObjectContextData>();
    data->setDimatfit(3);
    data->setDimtmove(2);
    data->setOverride(PvDbDimensionObjectContextData::Dimatfit, true);
    EXPECT_EQ(throughDxf(*data)->getDimatfit(), 3);
    EXPECT_EQ(throughDxf(*data)->getDimtmove(), 2);
    EXPECT_EQ(throughDwg(*data)->getDimatfit(), 1);
    EXPECT_EQ(throughDwg(*data)->getDimtmove(), 1);
    EXPECT_TRUE(throughDwg(*data)->hasOverride(PvDbDimensionObjectContextData::Dimatfit));
}

TEST_F(EntityContextData, OnlyTheSetterOfDimtoflTouchesTheOverrides)
{
    const auto data = newData<PvDbDimensionObjectContextData>();
    data->setOverride(PvDbDimensionObjectContextData::Dimtofl | PvDbDimensionObjectContextData::Dimsoxd, true);
    data->setDimtofl(false);
    data->setDimsoxd(false);
    EXPECT_FALSE(data->hasOverride(PvDbDimensionObjectContextData::Dimtofl));
    EXPECT_TRUE(data->hasOverride(PvDbDimensionObjectContextData::Dimsoxd));
}

TEST_F(EntityContextData, ABlockIdReplacesABlockKeptAsAnObject)
{
    const auto data = newData<PvDbDimensionObjectContextData>();
    data->setBlock(pvCreate<PvDbBlockTableRecord>());
    data->setBlockId({});
    EXPECT_TRUE(data->block());
    data->setBlockId(add());
    EXPECT_FALSE(data->block());
    EXPECT_EQ(throughDxf(*data)->blockId(), PvDbObjectId()) << "what is no block is not named";
}

TEST_F(EntityContextData, ADimensionGivesItsPointsToTheDataOfItsKind)
{
    const auto rotated = pvCreate<PvDbRotatedDimension>();
    database->addPvDbObject(rotated.get());
    rotated->transformBy(PvGeMatrix3d::translation({4, 5, 0}));
    pvSetDimtmove(*rotated, 2, true);
    rotated->setDimBlockId(add(), true);

    const auto aligned = newData<PvDbAlignedDimensionObjectContextData>();
    aligned->setOverride(PvDbDimensionObjectContextData::Dimtix, true);
    aligned->copyFrom(*rotated);
    EXPECT_EQ(aligned->defPoint(), PvGePoint3d(4, 5, 0)) << "its group 10";
    EXPECT_TRUE(aligned->hasOverride(PvDbDimensionObjectContextData::Dimtmove));
    EXPECT_FALSE(aligned->hasOverride(PvDbDimensionObjectContextData::Dimtix)) << "what it does not override";
    EXPECT_EQ(aligned->getDimtmove(), 2);
    EXPECT_PV_ERROR(aligned->defPoint2(), PvResult::NotApplicable);
    EXPECT_FALSE(rotated->hasExclusiveBlock()) << "the data names its block too";

    const auto radial = newData<PvDbRadialDimensionObjectContextData>();
    radial->setDefPoint({9, 9, 9});
    radial->copyFrom(*rotated);
    radial->copyFrom(*pvCreate<PvDbCircle>());
    EXPECT_EQ(radial->defPoint(), PvGePoint3d(9, 9, 9)) << "from another kind, or no dimension, nothing";
}

TEST_F(EntityContextData, AJoggedRadiusMovesItsTextAndItsThreePoints)
{
    const auto data = newData<PvDbRadialDimensionLargeObjectContextData>();
    data->setTextLocation({1, 1});
    data->setDefPoint({1, 0, 0});
    data->setDefPoint2({2, 0, 0});
    data->transformBy(PvGeMatrix3d::translation({0, 1, 1}));
    EXPECT_EQ(data->textLocation(), PvGePoint2d(1, 2));
    EXPECT_EQ(data->defPoint(), PvGePoint3d(1, 1, 1));
    EXPECT_EQ(data->defPoint2(), PvGePoint3d(2, 1, 1));
    EXPECT_EQ(data->defPoint3(), PvGePoint3d(0, 1, 1));
    EXPECT_EQ(throughDxf(*data)->defPoint2(), PvGePoint3d(2, 1, 1));
}
