#include "kernel/gi/PvGiModule.h"

#include "kernel/gi/conveyor/PvGiGeometryMetafile.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "tests/support/ExpectError.h"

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

/// Recorded geometry is made by name while the module is loaded; its class is there once only.
TEST(PvGiModule, RegistersTheGeometryMetafileOnce)
{
    pvGiLoadModule();
    const PvSmartPtr<PvRxObject> made = pvCreateObjectByName(u"PvGiGeometryMetafile");
    ASSERT_TRUE(pvCast<PvGiGeometryMetafile>(made.get()));
    EXPECT_TRUE(pvCast<PvGiGeometryMetafile>(made.get())->isEmpty());
    EXPECT_PV_ERROR(pvClassDictionary().add(PvGiGeometryMetafile::classDescriptor()), PvResult::ExtendedError);
    pvGiUnloadModule();
    EXPECT_FALSE(pvClassDictionary().has(u"PvGiGeometryMetafile"));
    EXPECT_PV_ERROR(pvClassDictionary().remove(PvGiGeometryMetafile::classDescriptor()), PvResult::NotInitializedYet);
}
