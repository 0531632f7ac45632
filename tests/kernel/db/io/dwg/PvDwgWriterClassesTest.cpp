#include "kernel/db/io/dwg/PvDwgWriterClasses.h"

#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

/// The writers are known by name once the kernel runs, and none of them makes an object.
TEST(PvDwgWriterClasses, AreRegisteredByNameAndCreateNothing)
{
    const TestDatabase running;
    const struct {
        const char16_t* name;
        const char16_t* parent;
    } kCases[] = {
        {u"PvDwgR12FileWriter", nullptr},
        {u"PvDwgR18FileWriter", nullptr},
        {u"PvDwgR24FileWriter", u"PvDwgR18FileWriter"},
        {u"PvDwgR27FileWriter", u"PvDwgR24FileWriter"},
    };
    for (const auto& [name, parent] : kCases) {
        SCOPED_TRACE(PvString(name).toUtf8());
        const PvRxClass* writer = pvClassDictionary().getAt(name);
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->parent(), parent ? pvClassDictionary().getAt(parent) : nullptr);
        EXPECT_FALSE(writer->canCreate());
        EXPECT_FALSE(pvCreateObjectByName(name));
    }

    // A second registration is refused whole; taking away what is not registered fails too.
    EXPECT_THROW(pvClassDictionary().add(pvDwgWriterClasses()), PvError);
    pvClassDictionary().remove(pvDwgWriterClasses());
    try {
        pvClassDictionary().remove(pvDwgWriterClasses());
        ADD_FAILURE() << "removed twice";
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::NotInitializedYet);
    }
    pvClassDictionary().add(pvDwgWriterClasses());
}
