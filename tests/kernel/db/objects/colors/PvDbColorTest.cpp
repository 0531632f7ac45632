#include "kernel/db/objects/colors/PvDbColor.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

// An R2000 file keeps the colour in the extended data of "ACAD", ahead of whatever else is there.
TEST(Color, AnOlderFileGivesItsColourBackFromTheExtendedData)
{
    TestDatabase drawing;
    drawing.database->file().isLoading = true;
    drawing.database->file().loadedVersion.version = DwgVersion::R12;
    const auto color = pvCreate<PvDbColor>();
    drawing.database->addPvDbObject(color.get());
    drawing.database->file().isLoading = false;
    constexpr std::uint32_t kRedByRgb = 0xC2FF0000;
    color->setXData(PvResBufChain()
                        .append(1001, u"ACAD")
                        .append(1000, u"DBColXD")
                        .append(1070, 1)
                        .append(1071, static_cast<std::int32_t>(kRedByRgb))
                        .append(1000, u"B$N")
                        .append(1000, u"kept")
                        .head());
    color->composeForLoad({PvDbFileType::Dwg, DwgVersion::R12});
    EXPECT_EQ(color->cmColor().color(), kRedByRgb);
    EXPECT_EQ(color->cmColor().bookName(), u"B");
    EXPECT_EQ(color->cmColor().colorName(), u"N");
    EXPECT_EQ(groupsIn(color->xData(u"ACAD")), (std::vector<std::string>{"1001=ACAD", "1000=kept"}));
}
