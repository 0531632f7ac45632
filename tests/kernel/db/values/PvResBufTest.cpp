#include "kernel/db/values/PvResBuf.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

TEST(PvResBuf, WidensIntegersButRefusesOtherTypes)
{
    const PvResBufPtr byte = PvResBuf::create(280, -1);
    EXPECT_EQ(byte->getInt16(), -1);
    EXPECT_EQ(byte->getInt64(), -1);
    EXPECT_TRUE(PvResBuf::create(70, 5)->getBool());

    EXPECT_EQ(codeThrownBy([] { PvResBuf::create(90)->getInt16(); }), PvResult::InvalidResBuf);
    EXPECT_EQ(codeThrownBy([] { PvResBuf::create(70)->setBool(true); }), PvResult::InvalidResBuf);
    EXPECT_EQ(codeThrownBy([] { PvResBuf::create(1000)->setHandle({}); }), PvResult::InvalidResBuf);
    EXPECT_EQ(codeThrownBy([] { PvResBuf::create()->getString(); }), PvResult::InvalidResBuf);
    EXPECT_EQ(codeThrownBy([] { PvResBuf::create()->getPoint3d(); }), PvResult::InvalidGroupCode);
}

TEST(PvResBuf, KeepsItsValueOnlyUnderARestypeOfTheSameKind)
{
    const PvResBufPtr item = PvResBuf::create(1, u"text");
    item->setRestype(2);
    EXPECT_EQ(describeChain(item), "2=text");
    item->setRestype(10);
    EXPECT_EQ(describeChain(item), "10=(0,0,0)");
}

TEST(PvResBuf, HoldsIdsAsHandlesUnderGroupCodes)
{
    const auto database = pvCreate<PvDbDatabase>();
    const PvDbObjectId id = database->getObjectId(PvDbHandle(0x1A), true);
    EXPECT_EQ(PvResBuf::create(1005, id)->getString(), u"1A");
    EXPECT_EQ(PvResBuf::create(330, id)->getObjectId(database.get()), id);
    EXPECT_EQ(PvResBuf::create(PvResBuf::kEntityName, id)->getObjectId(nullptr), id);
    EXPECT_TRUE(PvResBuf::create(330, PvDbHandle(0x1B))->getObjectId(database.get()).isNull());
    EXPECT_EQ(codeThrownBy([&] { PvResBuf::create(330, id)->getObjectId(nullptr); }), PvResult::NoDatabase);
}

TEST(PvResBuf, InsertsAChainBeforeTheOldTail)
{
    const PvResBufPtr head = PvResBufChain().append(70, 1).append(70, 4).head();
    head->insert(PvResBufChain().append(70, 2).append(70, 3).head());
    EXPECT_EQ(describeChain(head), "70=1 70=2 70=3 70=4");
}

TEST(PvResBuf, ReleasesALongChainWithoutRecursionAndSparesASharedTail)
{
    PvResBufChain chain;
    for (int i = 0; i < 200'000; ++i)
        chain.append(90, i);
    const PvResBufPtr third = chain.head()->next()->next();
    chain = {};
    EXPECT_EQ(third->numRefs(), 1);
    EXPECT_EQ(third->last()->getInt32(), 199'999);
}

TEST(PvResBuf, ReadingFromADwgFilerChecksCodeAndSize)
{
    const std::pair<std::int16_t, PvResult> cases[] = {
        {-3, PvResult::Ok}, {480, PvResult::InvalidGroupCode}, {1004, PvResult::ObjectImproperlyRead}};
    for (const auto& [code, expected] : cases) {
        PvDbDwgCopyFiler filer;
        filer.writeInt16(code);
        filer.writeInt32(INT32_MAX);
        filer.seek(0);
        EXPECT_EQ(codeThrownBy([&] { pvDbReadResBuf(filer); }), expected);
    }
}

} // namespace
