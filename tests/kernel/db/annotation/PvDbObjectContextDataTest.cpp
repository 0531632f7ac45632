#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "tests/kernel/db/OlderFormatSaves.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

struct ContextDataDatabase : TestDatabase {
    ContextDataDatabase() { pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true)); }

    PvDbObjectContextPtr context(PvStringView name) const { return pvDbAnnotationScales(*database).getContext(name); }

    /// Resident data of the scale, closed.
    PvDbObjectId addData(PvStringView scaleName) const
    {
        const auto data = pvCreate<PvDbAnnotScaleObjectContextData>();
        data->setContext(context(scaleName).get());
        return database->addPvDbObject(data.get());
    }
};

} // namespace

TEST(ObjectContextData, FindsItsContextByTheNameOfItsScaleAndLosesItWithTheScale)
{
    ContextDataDatabase drawing;
    const auto data = drawing.addData(u"1:20").safeOpenObject<PvDbAnnotScaleObjectContextData>();
    data->releaseContext();
    ASSERT_TRUE(data->context());
    EXPECT_EQ(data->context(), drawing.context(u"1:20"));
    EXPECT_TRUE(data->matchesContext(*drawing.context(u"1:20")));
    EXPECT_FALSE(data->matchesContext(*drawing.context(u"1:2")));
    double factor = 0;
    EXPECT_EQ(data->getScale(factor), PvResult::Ok);
    EXPECT_DOUBLE_EQ(factor, 0.05);

    const auto scale = data->scaleId().safeOpenObject<PvDbScale>(PvDbOpenMode::Write);
    scale->erase();
    scale->downgradeToRead();
    data->releaseContext();
    EXPECT_FALSE(data->context());
    EXPECT_FALSE(data->matchesContext(*drawing.context(u"1:20")));
    factor = 7;
    EXPECT_EQ(data->getScale(factor), PvResult::NullObjectPointer);
    EXPECT_EQ(factor, 7);

    const auto copy = pvCreate<PvDbAnnotationScale>();
    copy->copyFrom(*drawing.context(u"1:2"));
    EXPECT_TRUE(copy->matchesScaleId(drawing.context(u"1:2")->uniqueIdentifier()));
    copy->copyFrom(*drawing.context(u"1:2")->uniqueIdentifier().safeOpenObject<PvDbScale>());
    EXPECT_EQ(copy->name(), u"1:2");
    EXPECT_TRUE(copy->uniqueIdentifier().isNull()) << "a scale object carries no scale id";
}

TEST(ObjectContextData, DxfCarriesTheRecordVersionThatTheFileVersionHas)
{
    struct Case {
        std::int16_t stored;
        DwgVersion version;
        std::int16_t written;
    };
    const Case kCases[] = {
        {4, DwgVersion::R2007, 3}, {3, DwgVersion::R2010, 4}, {3, DwgVersion::R2000, 3}, {2, DwgVersion::R2007, 2}};
    for (const Case& test : kCases) {
        ContextDataDatabase drawing;
        const auto data = drawing.addData(u"1:2").safeOpenObject<PvDbAnnotScaleObjectContextData>(PvDbOpenMode::Write);
        PvBagFiler versioned(drawing.database.get());
        versioned.writeSubclassName(u"AcDbObjectContextData");
        versioned.writeInt16(70, test.stored);
        versioned.writeBool(290, true);
        versioned.writeSubclassName(u"AcDbAnnotScaleObjectContextData");
        versioned.writeObjectId(340, data->scaleId());
        data->readDxfFields(versioned);
        ASSERT_EQ(data->classVersion(), test.stored);
        EXPECT_TRUE(data->isDefaultContextData());

        PvBagFiler out(drawing.database.get());
        out.setVersion(test.version);
        data->writeDxfFields(out);
        const std::vector<std::string> groups = groupsIn(out.head());
        EXPECT_NE(std::find(groups.begin(), groups.end(), "70=" + std::to_string(test.written)), groups.end());
        EXPECT_EQ(data->classVersion(), test.written);
    }
}

TEST(ObjectContextData, DxfWithoutItsMarkersReadsNothingAndAScaleGroupOutOfPlaceIsRefused)
{
    ContextDataDatabase drawing;
    const auto data = drawing.addData(u"1:2").safeOpenObject<PvDbAnnotScaleObjectContextData>(PvDbOpenMode::Write);
    const PvDbObjectId scaleId = data->scaleId();
    PvBagFiler unmarked(drawing.database.get());
    unmarked.writeString(300, u"not ours");
    data->readDxfFields(unmarked);
    EXPECT_EQ(data->scaleId(), scaleId);
    EXPECT_EQ(data->classVersion(), PvDbObjectContextData::kClassVersion);

    PvBagFiler misplaced(drawing.database.get());
    misplaced.writeSubclassName(u"AcDbObjectContextData");
    misplaced.writeSubclassName(u"AcDbAnnotScaleObjectContextData");
    misplaced.writeInt16(70, 1);
    misplaced.writeObjectId(340, scaleId);
    EXPECT_PV_ERROR(data->readDxfFields(misplaced), PvResult::BadDxfSequence);
}

TEST(ObjectContextData, OnlyFilersOtherThanTheFileFilerCarryTheCarriedFlag)
{
    ContextDataDatabase drawing;
    const auto data = drawing.addData(u"1:2").safeOpenObject<PvDbAnnotScaleObjectContextData>();
    PvDbDwgCopyFiler copy(drawing.database.get());
    PvDbDwgCopyFiler file(drawing.database.get(), PvDbFiler::kFileFiler);
    data->writeContextDwgFields(copy);
    data->writeContextDwgFields(file);
    EXPECT_GT(copy.bytes().size(), file.bytes().size());

    file.seek(0);
    const auto read = pvCreate<PvDbAnnotScaleObjectContextData>();
    read->readContextDwgFields(file);
    EXPECT_EQ(file.remainingBits(), 0u);
    EXPECT_EQ(read->scaleId(), data->scaleId());
}

// Files before R2000 have no context data: R13 and R14 DXF files keep it as proxies while the host keeps round-trip
// data, DWG files as it is then; without round-trip data it is lost, and R12 files, which hold no objects, lose it.
TEST(ObjectContextData, OlderFilesKeepTheDataAsItIsAsAProxyOrLoseIt)
{
    using Saved = OlderFormatSave;
    using Case = OlderFormatCase;
    using enum PvDbFileType;
    const Case cases[] = {
        {Dxf, DwgVersion::R14, true, Saved::AsProxy},  {Dxf, DwgVersion::R13Beta1, true, Saved::AsProxy},
        {Dwg, DwgVersion::R14, true, Saved::AsItIs},   {Dwg, DwgVersion::R14, false, Saved::Dropped},
        {Dxf, DwgVersion::R13, false, Saved::Dropped}, {Dxf, DwgVersion::R2000Beta, false, Saved::AsItIs},
        {Dwg, DwgVersion::R2007, true, Saved::AsItIs}, {Dxf, DwgVersion::R12, true, Saved::Dropped},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(describe(test));
        ContextDataDatabase drawing;
        drawing.host.setSAVEROUNDTRIP(test.savesRoundTrip);
        const PvDbObjectId id = drawing.addData(u"1:20");
        id.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave(test.conversion());

        EXPECT_EQ(id.isErased(), test.saved == Saved::Dropped);
        expectProxyWhereSaved(id, test, PvDbAnnotScaleObjectContextData::classDescriptor());
    }
}
