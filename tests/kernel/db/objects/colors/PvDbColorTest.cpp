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

// Saved to an R2000 DWG file the colour goes into the extended data, ahead of what "ACAD" holds already, and comes
// back from there; the index is the nearest one of the palette, 1 for pure red.
TEST(Color, SavedForAnOlderFileTheColourGoesIntoTheExtendedDataAndBack)
{
    constexpr std::uint32_t kRedByRgb = 0xC2FF0000;
    const struct {
        PvStringView book;
        PvStringView name;
        const char* key;
    } kCases[] = {{u"B", u"N", "1000=B$N"}, {u"", u"", "1000="}};
    for (const auto& [book, name, key] : kCases) {
        SCOPED_TRACE(key);
        TestDatabase drawing;
        // Added as a loader adds it, so that it is composed after the load.
        drawing.database->file().isLoading = true;
        const auto color = pvCreate<PvDbColor>();
        drawing.database->addPvDbObject(color.get());
        drawing.database->file().isLoading = false;
        PvCmColor value = PvCmColor::fromRGB(255, 0, 0);
        if (!name.empty())
            value.setNames(name, book);
        color->setColor(value);
        color->setXData(PvResBufChain().append(1001, u"ACAD").append(1000, u"kept").head());

        color->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2000});
        EXPECT_EQ(groupsIn(color->xData(u"ACAD")),
                  (std::vector<std::string>{"1001=ACAD", "1000=DBColXD", "1070=1",
                                            "1071=" + std::to_string(-1023475712), key, "1000=kept"}));
        color->setColor(PvCmColor(PvCmColor::Method::ByLayer));
        color->composeForLoad({PvDbFileType::Dwg, DwgVersion::R2000});
        EXPECT_EQ(color->cmColor().color(), kRedByRgb);
        EXPECT_EQ(color->cmColor().bookName(), PvString(book));
        EXPECT_EQ(color->cmColor().colorName(), PvString(name));
        EXPECT_EQ(groupsIn(color->xData(u"ACAD")), (std::vector<std::string>{"1001=ACAD", "1000=kept"}));
    }
    // Newer files and DXF files keep nothing in the extended data.
    for (const PvDbConversion to :
         {PvDbConversion{PvDbFileType::Dwg, DwgVersion::R2004}, PvDbConversion{PvDbFileType::Dxf, DwgVersion::R2000}}) {
        TestDatabase drawing;
        const auto color = pvCreate<PvDbColor>();
        drawing.database->addPvDbObject(color.get());
        color->decomposeForSave(to);
        EXPECT_FALSE(color->xData(u"ACAD"));
    }
}
