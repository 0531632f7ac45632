#include "kernel/gi/PvGiModule.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

#include <gtest/gtest.h>

TEST(PvGiModule, KeepsItsClassesUntilTheLastUnload)
{
    pvGiLoadModule();
    pvGiLoadModule();
    pvGiUnloadModule();
    EXPECT_TRUE(pvClassDictionary().has(u"AcGiDrawable"));
    pvGiUnloadModule();
    EXPECT_FALSE(pvClassDictionary().has(u"AcGiDrawable"));
    EXPECT_THROW(pvGiUnloadModule(), PvError);
}
