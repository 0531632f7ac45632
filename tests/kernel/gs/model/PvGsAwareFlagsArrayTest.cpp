#include "kernel/gs/model/PvGsAwareFlagsArray.h"

#include <gtest/gtest.h>

namespace {

using Fact = PvGiViewDependency;

TEST(PvGsAwareFlagsArray, ANumberPastTheEndIsUnsetAndSettingItGrowsTheArrayWithUnsetWords)
{
    PvGsAwareFlagsArray words;
    EXPECT_TRUE(words.isViewUnset(3));
    EXPECT_FALSE(words.isValid(3));
    EXPECT_EQ(words.awareFlags(3).bits(), PvGsAwareFlagsArray::kUnset);
    EXPECT_FALSE(words.isExtentsDependent(3));

    words.setValid(true, 5);
    ASSERT_EQ(words.size(), 6u);
    for (std::int32_t localId = 0; localId < 5; ++localId)
        EXPECT_TRUE(words.isViewUnset(localId)) << localId;
    EXPECT_TRUE(words.isValid(5));
    EXPECT_EQ(words.awareFlags(5).bits(), 0x7FFFFFFFu) << "an unset word, made valid";
}

TEST(PvGsAwareFlagsArray, FlagsKeepTheInvalidMarkAndANewWordIsValid)
{
    PvGsAwareFlagsArray words;
    words.setAwareFlags(1, {Fact::EyeTransform, Fact::MissingCachedExtents});
    EXPECT_TRUE(words.isValid(1));
    EXPECT_TRUE(words.isExtentsDependent(1));

    words.setValid(false, 1);
    words.setAwareFlags(1, {Fact::FrozenLayers, Fact::Extents});
    EXPECT_FALSE(words.isValid(1)) << "setting flags keeps the mark";
    EXPECT_EQ(words.awareFlags(1), PvGiViewDependencies({Fact::FrozenLayers, Fact::Extents}))
        << "read without the mark";
    EXPECT_FALSE(words.isExtentsDependent(1)) << "endless lines follow the view, but ask for no kept extents";

    words.clearAwareFlags();
    EXPECT_TRUE(words.isViewUnset(1));
}

} // namespace
