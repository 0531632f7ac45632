#include "kernel/db/cloning/PvDbIdMapping.h"

#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class PvDbIdMappingTest : public testing::Test, public TestDatabase
{
protected:
    std::vector<PvDbObjectId> keysOf(const PvDbIdMapping& mapping) const
    {
        std::vector<PvDbObjectId> keys;
        for (const PvDbIdMapPair& pair : mapping.pairs())
            keys.push_back(pair.key);
        return keys;
    }

    const PvDbObjectId a = add(), b = add(), c = add(), value = add();
};

TEST_F(PvDbIdMappingTest, KeysKeepThePlaceOfTheirFirstAssignmentThroughRemovalAndReassignment)
{
    PvDbIdMapping mapping;
    EXPECT_TRUE(mapping.pairs().empty());
    EXPECT_FALSE(mapping.lookup(a));

    for (const PvDbObjectId key : {a, b, c})
        mapping.assign({.key = key, .value = value});
    EXPECT_TRUE(mapping.remove(b));
    EXPECT_FALSE(mapping.remove(b)) << "no longer mapped";
    EXPECT_FALSE(mapping.lookup(b));
    EXPECT_EQ(keysOf(mapping), (std::vector{a, c}));

    mapping.assign({.key = b, .value = value});
    EXPECT_EQ(keysOf(mapping), (std::vector{a, b, c}));

    // The latest pair of a key replaces the earlier one, in its place.
    mapping.assign({.key = a, .value = c, .isCloned = true, .isOwnerTranslated = true});
    ASSERT_EQ(mapping.pairs().size(), 3u);
    const auto pair = mapping.lookup(a);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->value, c);
    EXPECT_TRUE(pair->isCloned);
    EXPECT_TRUE(pair->isOwnerTranslated);
}

TEST_F(PvDbIdMappingTest, AKeyMappedToNothingIsMappedAndANullKeyIsRefused)
{
    PvDbIdMapping mapping;
    mapping.assign({.key = a});
    const auto pair = mapping.lookup(a);
    ASSERT_TRUE(pair);
    EXPECT_TRUE(pair->value.isNull());

    EXPECT_EQ(errorOf([&] { mapping.assign({.value = value}); }), PvResult::NullObjectId);
    EXPECT_EQ(mapping.pairs().size(), 1u) << "unchanged";
    EXPECT_FALSE(mapping.lookup({}));
    EXPECT_FALSE(mapping.remove({}));
}

TEST_F(PvDbIdMappingTest, EachMappingKeepsItsOwnPairs)
{
    {
        PvDbIdMapping gone;
        gone.assign({.key = a, .value = value});
    }
    PvDbIdMapping fresh;
    EXPECT_FALSE(fresh.lookup(a));

    PvDbIdMapping other;
    other.assign({.key = a, .value = b});
    fresh.assign({.key = a, .value = c});
    EXPECT_EQ(other.valueOf(a), b);
    EXPECT_EQ(fresh.valueOf(a), c);
}

TEST_F(PvDbIdMappingTest, TheDestinationIsTheSourceUnlessAnotherIsGiven)
{
    const PvDbDatabasePtr other = pvCreate<PvDbDatabase>(&host);
    EXPECT_EQ(PvDbIdMapping({.source = database.get()}).destinationDatabase(), database.get());
    EXPECT_EQ(PvDbIdMapping({.source = database.get(), .destination = other.get()}).destinationDatabase(), other.get());
    EXPECT_EQ(PvDbIdMapping().destinationDatabase(), nullptr);
}

} // namespace
