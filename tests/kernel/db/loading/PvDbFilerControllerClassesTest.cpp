#include "kernel/db/loading/PvDbFilerControllerClasses.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

/// The DXF writer's class is known by name, under the filer controller's, once the kernel runs; it makes nothing.
TEST(PvDbFilerControllerClasses, TheDxfWriterIsAFilerControllerByNameAndCreatesNothing)
{
    const TestDatabase running;
    const PvRxClass* controller = pvClassDictionary().getAt(u"PvDbFilerController");
    const PvRxClass* writer = pvClassDictionary().getAt(u"PvDbDxfWriter");
    ASSERT_EQ(controller, pvDbFilerControllerClass());
    ASSERT_EQ(writer, pvDbDxfWriterClass());
    EXPECT_EQ(controller->parent(), PvRxObject::classDescriptor());
    EXPECT_EQ(writer->parent(), controller);
    EXPECT_FALSE(pvCreateObjectByName(u"PvDbDxfWriter"));

    EXPECT_PV_ERROR(pvClassDictionary().add(pvDbDxfWriterClass()), PvResult::ExtendedError);
    pvClassDictionary().remove(pvDbDxfWriterClass());
    EXPECT_PV_ERROR(pvClassDictionary().remove(pvDbDxfWriterClass()), PvResult::NotInitializedYet);
    pvClassDictionary().add(pvDbDxfWriterClass());
}

} // namespace
