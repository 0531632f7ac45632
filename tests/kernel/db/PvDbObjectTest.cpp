#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using Mode = PvDbOpenMode;

class PvDbObjectTest : public testing::Test, public TestDatabase
{
protected:
    PvDbObjectId idOf(std::uint64_t handle) { return database->getObjectId(PvDbHandle(handle)); }

    PvDbObjectPtr object = add().openObject(Mode::Write);
};

TEST_F(PvDbObjectTest, ReadsTheCommonDwgFieldsOfEachVersion)
{
    const PvDbObjectId owner = add(), reactor = add(), dictionary = add<PvDbDictionary>();
    for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2004, DwgVersion::R2010, DwgVersion::R2013}) {
        PvDbDwgCopyFiler filer(database.get(), PvDbFiler::kFileFiler);
        filer.setVersion(version);
        filer.writeSoftPointerId(owner);
        filer.writeInt32(2);
        filer.writeSoftPointerId({});
        filer.writeSoftPointerId(reactor);
        if (version >= DwgVersion::R2004)
            filer.writeBool(false);
        filer.writeHardOwnershipId(dictionary);
        if (version >= DwgVersion::R2013)
            filer.writeBool(true);

        filer.seek(0);
        object->readDwgFields(filer);
        EXPECT_EQ(filer.remainingBits(), 0u);
        EXPECT_EQ(object->ownerId(), owner);
        EXPECT_EQ(PvDbObjectIdArray(object->getPersistentReactors()), PvDbObjectIdArray{reactor});
        EXPECT_EQ(object->extensionDictionary(), dictionary);
        EXPECT_EQ(object->hasState(PvDbObject::State::HasDataStoreData), version == DwgVersion::R2013);
    }
}

TEST_F(PvDbObjectTest, RefusesAReactorCountThatTheDataCannotHold)
{
    PvDbDwgCopyFiler filer(database.get());
    filer.writeInt32(2'000'000'000);
    filer.seek(0);
    EXPECT_EQ(errorOf([&] { object->dwgIn(filer); }), PvResult::ObjectImproperlyRead);
}

TEST_F(PvDbObjectTest, ReadsAndWritesTheCommonDxfGroups)
{
    add();
    add();
    add<PvDbDictionary>();
    PvDbAsciiDxfFiler file(
        "0\nACDBPLACEHOLDER\n5\n2\n102\n{ACAD_REACTORS\n330\n3\n102\n{NESTED\n102\n}\n330\n0\n330\n4\n"
        "102\n}\n102\n{ACAD_XDICTIONARY\n360\n5\n102\n}\n330\n1\n100\nAcDbPlaceHolder\n70\n1\n0\nEOF\n");
    file.setDatabase(database.get());
    file.nextItem();
    object->dxfIn(file);
    EXPECT_TRUE(file.atEndOfObject());

    PvBagFiler bag(database.get());
    object->dxfOut(bag);
    EXPECT_THAT(groupsIn(bag.head()), ElementsAre("0=ACDBPLACEHOLDER", "5=2", "102={ACAD_REACTORS", "330=3", "330=4",
                                                  "102=}", "102={ACAD_XDICTIONARY", "360=5", "102=}", "330=1"));
}

TEST_F(PvDbObjectTest, GoesToADxfFileOnceAndOnlyWhenClosed)
{
    PvDbAsciiDxfFiler file;
    object->checkWriteAccess();
    EXPECT_EQ(errorOf([&] { object->dxfOut(file); }), PvResult::WasOpenForWrite);

    object->downgradeToRead();
    object->dxfOut(file);
    const std::string once(file.contents());
    object->dxfOut(file);
    EXPECT_EQ(file.contents(), once);
    EXPECT_THAT(host.warnings, ElementsAre("Duplicate ownership of reference 2"));
}

TEST_F(PvDbObjectTest, IsAnnotativeByTheFifthItemOfItsXData)
{
    const auto chain = [](int flag) {
        return PvResBufChain()
            .append(1001, u"AcadAnnotative")
            .append(1000, u"AnnotativeData")
            .append(1002, u"{")
            .append(1070, 1)
            .append(1070, flag)
            .append(1002, u"}")
            .head();
    };
    const auto loose = pvCreate<PvDbPlaceHolder>();
    EXPECT_FALSE(loose->isAnnotativeByXData());
    loose->setXData(chain(0));
    EXPECT_FALSE(loose->isAnnotativeByXData());
    loose->setXData(chain(1));
    EXPECT_TRUE(loose->isAnnotativeByXData());
}

TEST_F(PvDbObjectTest, ReleasesOnlyAnEmptyExtensionDictionaryAndGetsItBack)
{
    beginUndoStep();
    const PvDbObjectId xrecord = object->createXrecord(u"DATA")->objectId();
    const PvDbObjectId dictionary = object->extensionDictionary();
    EXPECT_EQ(dictionary.openObject()->ownerId(), object->objectId());
    EXPECT_EQ(object->createXrecord(u"data", PvDbMergeStyle::Replace)->objectId(), xrecord);
    EXPECT_EQ(object->findXrecord(u"DATA")->mergeStyle(), PvDbMergeStyle::Replace);
    EXPECT_FALSE(object->releaseExtensionDictionary());

    xrecord.openObject(Mode::Write)->erase();
    EXPECT_TRUE(object->releaseExtensionDictionary());
    EXPECT_FALSE(object->extensionDictionary());
    EXPECT_EQ(object->createExtensionDictionary(), dictionary);
}

TEST_F(PvDbObjectTest, KeepsItsFieldsUntilItIsResident)
{
    const auto text = pvCreate<PvDbPlaceHolder>(), field = pvCreate<PvDbPlaceHolder>();
    EXPECT_EQ(errorOf([&] { text->setField(u"TEXT", field.get()); }), PvResult::NoDatabase);
    text->setDatabase(database.get());
    EXPECT_FALSE(text->setField(u"TEXT", field.get()));
    EXPECT_TRUE(text->hasFields());
    EXPECT_EQ(text->getField(u"TEXT", Mode::Read), field);

    database->addPvDbObject(text.get());
    EXPECT_EQ(text->getField(u"TEXT"), field->objectId());
    EXPECT_EQ(field->ownerId(), text->getFieldDictionary());

    EXPECT_EQ(text->removeField(u"TEXT"), field->objectId());
    EXPECT_FALSE(text->hasFields());
    EXPECT_TRUE(text->extensionDictionary());
}

TEST_F(PvDbObjectTest, LosesDanglingLinksToAnAuditThatFixes)
{
    PvBagFiler bag(database.get(),
                   PvResBufChain().append(102, u"{ACAD_XDICTIONARY").append(360, idOf(1)).append(102, u"}").head());
    object->dxfIn(bag);
    object->addPersistentReactor(database->getObjectId(PvDbHandle(0x99), true));
    object->addPersistentReactor(idOf(1));

    PvDbAuditInfo info;
    object->audit(info);
    EXPECT_EQ(info.numErrors(), 2);
    info.setFixErrors(true);
    object->audit(info);
    EXPECT_EQ(info.numFixes(), 2);
    EXPECT_FALSE(object->extensionDictionary());
    EXPECT_EQ(PvDbObjectIdArray(object->getPersistentReactors()), PvDbObjectIdArray{idOf(1)});
}

TEST_F(PvDbObjectTest, IsReplacedOncePerSave)
{
    struct Modern : PvDbPlaceHolder {
        Replacement replacementForSave(const PvDbConversion&) override { return {.object = pvCreate<PvDbXrecord>()}; }
    };
    const PvDbObjectId id = root()->setAt(u"modern", pvCreate<Modern>());
    root()->decomposeForSave({.version = DwgVersion::R2000});
    EXPECT_TRUE(id.openObject<PvDbXrecord>());

    const PvDbObjectId late = root()->setAt(u"late", pvCreate<Modern>());
    root()->decomposeForSave({.version = DwgVersion::R2000});
    EXPECT_FALSE(late.openObject<PvDbXrecord>());
}

} // namespace
