#include "kernel/db/proxies/PvDbProxyEntityData.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/geometry/PvGeAngles.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

class PvDbProxyEntityDataTest : public testing::Test, public TestDrawing
{
protected:
    /// Keeps a move by (1, 2, 3) for the entity, as its proxy would have.
    PvDbObjectId keepMove(PvDbEntity& entity)
    {
        const auto dictionary = entity.createExtensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write);
        const auto data = pvCreate<PvDbProxyEntityData>();
        data->setTransform(PvGeMatrix3d::translation({1, 2, 3}));
        return dictionary->setAt(PvDbProxyEntityData::kEntryName, data);
    }
};

TEST_F(PvDbProxyEntityDataTest, TheEntityThatTakesAProxysPlaceGetsItsTransform)
{
    const auto line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0));
    modelSpace()->appendEntity(line);
    const PvDbObjectId record = keepMove(*line);

    pvDbApplyProxyEntityData(*line);
    EXPECT_EQ(line->startPoint(), PvGePoint3d(1, 2, 3));
    EXPECT_EQ(line->endPoint(), PvGePoint3d(2, 2, 3));
    EXPECT_TRUE(record.isErased());
    EXPECT_FALSE(line->extensionDictionary()) << "the dictionary that held only the record goes with it";

    pvDbApplyProxyEntityData(*line);
    EXPECT_EQ(line->startPoint(), PvGePoint3d(1, 2, 3)) << "once only";

    const auto proxy = pvCreate<PvDbProxyEntity>();
    modelSpace()->appendEntity(proxy);
    const PvDbObjectId kept = keepMove(*proxy);
    pvDbApplyProxyEntityData(*proxy);
    EXPECT_FALSE(kept.isErased()) << "a proxy keeps what it cannot apply";
}

TEST_F(PvDbProxyEntityDataTest, AnExtensionDictionaryWithOtherEntriesStays)
{
    const auto line = pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 0, 0));
    modelSpace()->appendEntity(line);
    keepMove(*line);
    line->createXrecord(u"KEPT");

    pvDbApplyProxyEntityData(*line);
    EXPECT_EQ(line->startPoint(), PvGePoint3d(1, 2, 3));
    ASSERT_TRUE(line->extensionDictionary());
    EXPECT_TRUE(line->findXrecord(u"KEPT"));
}

TEST_F(PvDbProxyEntityDataTest, DxfFilesTheEntriesRowByRowAndTheLaterOnesAsAngles)
{
    const auto data = pvCreate<PvDbProxyEntityData>();
    database->addPvDbObject(data.get());
    readDxf(*data, "100|AcDbProxyEntityData|41|2|44|5|50|90");
    PvGeMatrix3d expected;
    expected.entry[0][0] = 2;
    expected.entry[0][3] = 5;
    expected.entry[2][1] = kPvHalfPi;
    EXPECT_TRUE(data->transform().isEqualTo(expected));
}

} // namespace
