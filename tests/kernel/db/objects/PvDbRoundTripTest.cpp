#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(PvDbRoundTripReader, TakesAValueOnlyOfItsCodeAndLeavesTheRestInTheRecord)
{
    TestDatabase drawing;
    const auto object = drawing.add().safeOpenObject(PvDbOpenMode::Write);
    PvResBufChain entries;
    entries.append(102, u"GRIDMAJOR")
        .append(70, 7)
        .append(102, u"BRIGHTNESS")
        .append(70, 3) // a brightness is a real of code 141
        .append(102, u"CONTRAST")
        .append(142, 0.25)
        .append(102, u"SUNID"); // the last item: no value follows
    pvDbAppendRoundTrip(*object, entries.head());

    PvDbRoundTripReader reader(*object);
    ASSERT_TRUE(reader);
    std::int16_t gridMajor = 0;
    double brightness = -1;
    double contrast = -1;
    PvDbObjectId sun;
    EXPECT_TRUE(reader.readValue(u"GRIDMAJOR", 70, gridMajor));
    EXPECT_FALSE(reader.readValue(u"BRIGHTNESS", 141, brightness));
    EXPECT_TRUE(reader.readValue(u"CONTRAST", 142, contrast));
    EXPECT_FALSE(reader.readValue(u"SUNID", 360, sun));
    EXPECT_FALSE(reader.readValue(u"GRIDMAJOR", 70, gridMajor)) << "an entry is read once";
    reader.finish();

    EXPECT_EQ(gridMajor, 7);
    EXPECT_EQ(brightness, -1);
    EXPECT_EQ(contrast, 0.25);
    EXPECT_TRUE(sun.isNull());
    const auto record = object->findXrecord(kRoundTripRecordKey);
    ASSERT_TRUE(record);
    EXPECT_EQ(groupsIn(record->resBufChain()), (std::vector<std::string>{"70=3"}));
}

} // namespace
