#include "kernel/gs/PvGsModule.h"

#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

constexpr PvStringView kCoreModuleName = u"ZU_Da.dll";

bool areClassesKnown()
{
    return pvClassDictionary().has(u"PvGsViewportProperties") && pvClassDictionary().has(u"PvGsView");
}

/// Whether the core module is loaded, holding no reference that would keep it so.
const PvRxModule* loadedCoreModule()
{
    return pvDynamicLinker().findModule(kCoreModuleName).get();
}

TEST(PvGsModule, TheLastOfAsManyReleasesAsLoadsUnloadsItAndOneMoreFails)
{
    ASSERT_FALSE(loadedCoreModule()) << "another test left the module loaded";
    EXPECT_PV_ERROR(pvGsReleaseModule(), PvResult::NotInitializedYet);

    pvGsLoadModule();
    const PvRxModule* const first = loadedCoreModule();
    pvGsLoadModule();
    EXPECT_EQ(loadedCoreModule(), first) << "loaded once";
    EXPECT_TRUE(areClassesKnown());

    pvGsReleaseModule();
    EXPECT_EQ(loadedCoreModule(), first) << "one load is still to be matched";
    EXPECT_TRUE(areClassesKnown());

    pvGsReleaseModule();
    EXPECT_FALSE(loadedCoreModule());
    EXPECT_FALSE(pvClassDictionary().has(u"PvGsViewportProperties"));
    EXPECT_PV_ERROR(pvGsReleaseModule(), PvResult::NotInitializedYet);
}

} // namespace
