#include "kernel/db/objects/groups/PvDbGroup.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

struct Groups : TestDatabase {
    Groups()
    {
        dictionary = pvCreate<PvDbDictionary>();
        root()->setAt(u"ACAD_GROUP", dictionary);
    }

    PvSmartPtr<PvDbGroup> addGroup(PvStringView key)
    {
        const auto group = pvCreate<PvDbGroup>();
        dictionary->setAt(key, group);
        return group;
    }

    PvDbDictionaryPtr dictionary;
};

} // namespace

TEST(Group, IsNamedByItsKeyAndMembersKnowTheirGroups)
{
    Groups drawing;
    const auto group = drawing.addGroup(u"Doors");
    EXPECT_EQ(group->name(), u"Doors");
    group->setName(u"*A1");
    EXPECT_TRUE(group->isAnonymous());
    // An anonymous group keeps its key when it is given another anonymous name.
    group->setName(u"*A");
    EXPECT_EQ(group->name(), u"*A1");
    group->setName(u"Windows");
    EXPECT_FALSE(group->isAnonymous());
    EXPECT_EQ(group->name(), u"Windows");

    const PvDbObjectId member = drawing.add();
    group->append(member);
    EXPECT_EQ(errorOf([&] { group->append(member); }), PvResult::EntityAlreadyInGroup);
    EXPECT_TRUE(member.safeOpenObject()->hasPersistentReactor(group->objectId()));
    EXPECT_EQ(errorOf([] { pvCreate<PvDbGroup>()->setName(u"Loose"); }), PvResult::InvalidOwnerObject);
}

TEST(Group, ACopyOfAMemberDoesNotJoinTheGroup)
{
    Groups drawing;
    const auto group = drawing.addGroup(u"Doors");
    const PvDbObjectId memberId = drawing.add<PvDbLine>();
    group->append(memberId);
    const auto member = memberId.openObject<PvDbLine>();
    ASSERT_TRUE(member->hasPersistentReactor(group->objectId()));

    const auto copy = pvCreate<PvDbLine>();
    copy->copyFrom(*member);
    EXPECT_FALSE(copy->hasPersistentReactor(group->objectId()));
    EXPECT_TRUE(member->hasPersistentReactor(group->objectId()));
    EXPECT_FALSE(group->has(copy->objectId()));
}

TEST(Group, AuditNullsMembersThatAreNoEntities)
{
    Groups drawing;
    const auto group = drawing.addGroup(u"Mixed");
    const PvDbObjectId stranger = drawing.add();
    group->append(stranger);
    PvDbAuditInfo info;
    info.setFixErrors(true);
    group->audit(info);
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(group->entityIds().front(), PvDbObjectId());
}

// As an R12 reader leaves them: to be brought up to date once every object is read.
TEST(Group, AnAnonymousEmptyGroupGoesAfterALoad)
{
    Groups drawing;
    drawing.database->file().isLoading = true;
    drawing.database->file().loadedVersion.version = DwgVersion::R12;
    const auto anonymous = drawing.addGroup(u"*A");
    anonymous->setName(u"*A");
    const auto named = drawing.addGroup(u"Empty");
    drawing.database->file().isLoading = false;
    for (const auto& group : {anonymous, named})
        group->composeForLoad({PvDbFileType::Dwg, DwgVersion::R12});
    EXPECT_FALSE(drawing.dictionary->has(anonymous->objectId()));
    EXPECT_TRUE(drawing.dictionary->has(named->objectId()));
}
