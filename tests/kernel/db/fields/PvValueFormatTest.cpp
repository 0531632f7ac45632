#include "kernel/db/fields/PvValue.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

PvValue integer(std::int32_t number)
{
    PvValue value;
    value.setInt(number);
    return value;
}

PvValue text(PvStringView string)
{
    return PvValue(string);
}

struct Case {
    PvValue value;
    std::u16string_view format;
    std::string shown;
    std::uint32_t options = 0;
};

void expectShown(std::span<const Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(c.value.format(c.format, c.options).toUtf8(), c.shown) << PvString(c.format).toUtf8();
}

TEST(PvValueFormat, IntegersShowAsBooleansByteSizesLineweightsOrByTheirOwnFormat)
{
    const Case cases[] = {
        {integer(0), u"%bl2", "No"},
        {integer(5), u"%bl2", "Yes"},
        {integer(5), u"%tc1%bl2", "YES"},
        {integer(1), u"%bl4", "Enabled"},
        {integer(1), u"%bl9", "1"},
        {integer(2048), u"%.1f KB%by2", "2.0 KB"},
        {integer(3 << 20), u"%.0f%by3", "3"},
        {integer(512), u"%d bytes%by1", "512 bytes"},
        {integer(-2), u"%lw", "ByBlock"},
        {integer(-7), u"%lw", ""},
        {integer(25), u"%.2f%lw1", "0.25"},
        {integer(254), u"%.1f in%lw2", "0.1 in"},
        {integer(42), u"%05d", "00042"},
        // A format that is not one integer conversion gives the plain number.
        {integer(42), u"%d and %d", "42"},
        {integer(42), u"%s", "42"},
        {integer(42), u"%ds%05d", "42"},
        {integer(42), u"", "42"},
        {integer(3), u"%tf[n = ]%d", "n = 3"},
    };
    expectShown(cases);
}

TEST(PvValueFormat, NumbersShowAsDistancesOrAnglesInTheUnitsTheFormatNames)
{
    const Case cases[] = {
        {PvValue(1.23456), u"%lu2%pr3", "1.235"},
        {PvValue(1234567.0), u"%lu2%pr0%th44", "1,234,567"},
        {PvValue(3.14159), u"%lu2%pr2%ps[~,m]", "~3.14m"},
        {PvValue(2.5), u"%lu2%pr2%ds44", "2,50"},
        {PvValue(2.0), u"%lu2%pr0%ct2", "24"},
        {PvValue(3.0), u"%lu2%pr1%ct8[2.5]", "7.5"},
        {PvValue(144.0), u"%lu2%pr1%ct4%qf1 SQ. FT.", "1.0 SQ. FT."},
        {PvValue(18.0), u"%lu4%pr0", "1'-6\""},
        {PvValue(12.34), u"%tf[Area: ]%lu2%pr1", "Area: 12.3"},
        {PvValue(std::numbers::pi / 2), u"%au0%pr0", "90"},
        {PvValue(0.25), u"", "0.25"},
        // For editing: all the digits, no prefix, suffix or conversion.
        {PvValue(0.5), u"%lu2%pr2%ps[~,m]%ct2", "0.500000000000000", PvValue::kForEditing},
        {PvValue(-0.5), u"%lu2", "-0.500000000000000", PvValue::kForEditing},
        {PvValue(0.005), u"%lu2", "0.00500000000000000", PvValue::kForEditing},
        {PvValue(1e7), u"%lu2", "1.000000000000000E+007", PvValue::kForEditing},
        {PvValue(0.0), u"%lu2", "0.000000000000000", PvValue::kForEditing},
    };
    expectShown(cases);
}

TEST(PvValueFormat, StringsShowPartsOfAPathInTheCaseAsked)
{
    const PvValue path = text(u"C:\\drawings\\Site Plan.dwg");
    const Case cases[] = {
        {path, u"%fn2", "Site Plan"},
        {path, u"%fn7", "C:\\drawings\\Site Plan.dwg"},
        {path, u"%fn1", "C:\\drawings"},
        {path, u"%fn6", "Site Plan.dwg"},
        {text(u"plain.txt"), u"%fn2", "plain"},
        {path, u"%fn2%tc1", "SITE PLAN"},
        {text(u"north wall"), u"%tc4", "North Wall"},
        {text(u"north wall"), u"%tc3", "North wall"},
        {text(u"North Wall"), u"%tc2", "north wall"},
    };
    expectShown(cases);
}

TEST(PvValueFormat, DatesShowByAStrftimeFormatOrByPicturesOfDateAndTime)
{
    // Noon, so that the date is the same in any time zone but the farthest.
    PvValue date;
    date.setDate(1614859200); // 2021-03-04 12:00 universal time.
    const Case cases[] = {
        {date, u"M/d/yyyy", "3/4/2021"},
        {date, u"dddd, MMMM dd yy", "Thursday, March 04 21"},
        {date, u"ddd d MMM", "Thu 4 Mar"},
        {date, u"yyyy' A.D.'", "2021 A.D."},
        {date, u"%Y", "2021"},
        {date, u"Year: %Y", "2021"},
    };
    expectShown(cases);
    EXPECT_NE(date.format(u"").toUtf8().find("March 04, 2021"), std::string::npos);
}

TEST(PvValueFormat, PointsShowTheCoordinatesAskedBetweenTheirSeparator)
{
    // A 2D point as DXF gives it: its data type, then group 11.
    PvDbAsciiDxfFiler filer(dxfText("90|16|11|1.0|21|2.0|31|0.0|0|EOF"));
    PvValue point;
    point.readDxfFields(filer);
    ASSERT_EQ(point.dataType(), PvValue::DataType::Point2d);
    const Case cases[] = {
        {point, u"", "1.0000, 2.0000, 0.0000"},
        {point, u"%pt3%pr1", "1.0, 2.0"},
        {point, u"%pt5%pr0%ls59", "1; 0"},
        {point, u"%pt2%pr0", "2"},
        {point, u"%pt3%pr1", "[1.000000000000000, 2.000000000000000, 0.000000000000000]", PvValue::kForEditing},
    };
    expectShown(cases);
}

TEST(PvValueFormat, AValueWithoutAKindHasNoText)
{
    EXPECT_EQ(PvValue().format(u"%tf[x]"), PvString());
    PvValue value(2.0);
    value.setFormat(u"%lu2%pr1");
    EXPECT_EQ(value.formattedText().toUtf8(), "2.0");
    EXPECT_EQ(value.cachedText().toUtf8(), "2.0");
}

} // namespace
