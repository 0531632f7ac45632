#include "kernel/db/fields/PvValue.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

using DataType = PvValue::DataType;

PvValue date(std::int64_t seconds)
{
    PvValue value;
    value.setDate(seconds);
    return value;
}

TEST(PvValueResBuf, AValueGivesItsFlagsKindValueUnitFormatAndText)
{
    PvValue value = date(0x0102030405060708);
    value.setFormat(u"%Y");
    const std::vector<std::string> groups = {"93=2", "90=8", "92=8", "310=0807060504030201", "94=0", "300=%Y", "302="};
    EXPECT_EQ(groupsIn(value.toResBuf()), groups);

    // A value never set (flag bit 0) gives no value group.
    EXPECT_EQ(groupsIn(PvValue().toResBuf()), (std::vector<std::string>{"93=3", "90=0", "94=0", "300=", "302="}));
}

TEST(PvValueResBuf, EveryKindComesBackFromItsOwnChain)
{
    TestDatabase db;
    const PvDbObjectId id = db.add();
    PvValue number;
    number.setInt(-7);
    PvValue point2d;
    point2d.fromResBuf(PvResBuf::create(PvResBuf::kPoint2d, PvGePoint2d(1.5, -2)).get());
    PvValue point3d;
    point3d.fromResBuf(PvResBuf::create(11, PvGePoint3d(1, 2, 3)).get());
    const PvValue values[] = {number,  PvValue(2.25), PvValue(PvStringView(u"text")), date(1700000000), point2d,
                              point3d, PvValue(id)};
    for (const PvValue& value : values) {
        PvValue back;
        back.fromResBuf(value.toResBuf().get(), db.database.get());
        EXPECT_EQ(back.dataType(), value.dataType());
        EXPECT_EQ(back.format(u""), value.format(u"")) << static_cast<int>(value.dataType());
        EXPECT_EQ(back.flags(), value.flags() & ~PvValue::kHasNoValue);
    }
    EXPECT_EQ(point2d.format(u"").toUtf8(), "1.5000, -2.0000, 0.0000");
}

TEST(PvValueResBuf, TheFlagsGroupSaysWhetherTheValueIsEmpty)
{
    const auto chainOf = [](std::optional<std::int32_t> flags, DataType type, auto... items) {
        PvResBufChain chain;
        if (flags)
            chain.append(93, *flags);
        chain.append(90, static_cast<std::int32_t>(type));
        (chain.append(std::move(items)), ...);
        return chain.head();
    };
    const auto date = [] {
        const std::uint8_t bytes[8] = {1};
        return PvResBuf::create(310, std::span<const std::uint8_t>(bytes));
    };
    const struct {
        const char* name;
        PvResBufPtr chain;
        bool empty;
    } cases[] = {
        {"empty date", chainOf(3, DataType::Date), true},
        {"empty point", chainOf(3, DataType::Point3d), true},
        {"empty number with its zero", chainOf(3, DataType::Double, PvResBuf::create(140, 0.0)), true},
        {"date", chainOf(2, DataType::Date, date()), false},
        {"number", chainOf(0, DataType::Long, PvResBuf::create(91, 5)), false},
        {"number without flags", chainOf(std::nullopt, DataType::Long, PvResBuf::create(91, 5)), false},
    };
    for (const auto& c : cases) {
        PvValue value;
        value.fromResBuf(c.chain.get());
        EXPECT_EQ((value.flags() & PvValue::kHasNoValue) != 0, c.empty) << c.name;
    }
    PvValue back;
    back.fromResBuf(PvValue().toResBuf().get());
    EXPECT_EQ(back.flags(), PvValue().flags());
}

// A value said to be unset keeps its kind, holds the kind's zero and shows no text; setting it again sets it.
TEST(PvValueResBuf, AnUnsetValueKeepsItsKindAndGivesNoValueGroup)
{
    PvValue value = date(1731625200);
    value.setUnset();
    EXPECT_EQ(value.dataType(), DataType::Date);
    EXPECT_EQ(value.getDate(), 0);
    EXPECT_EQ(groupsIn(value.toResBuf()), (std::vector<std::string>{"93=3", "90=8", "94=0", "300=", "302="}));
    value.setDate(1731628800);
    EXPECT_EQ(value.flags() & PvValue::kHasNoValue, 0);
    EXPECT_EQ(value.getDate(), 1731628800);
    EXPECT_EQ(PvValue(2.5).getDate(), std::nullopt);
}

// A chain of a file gives a date as its calendar: year, month, weekday, day, hours, minutes, seconds, milliseconds.
TEST(PvValueResBuf, ADateOfSixteenBytesIsItsCalendar)
{
    const std::uint8_t calendar[16] = {0xE8, 0x07, 11, 0, 5, 0, 15, 0, 13, 0, 30, 0, 5, 0, 0, 0};
    PvResBufChain chain;
    chain.append(90, static_cast<std::int32_t>(DataType::Date))
        .append(PvResBuf::create(310, std::span<const std::uint8_t>(calendar)));
    PvValue value;
    value.fromResBuf(chain.head().get());
    EXPECT_EQ(value.getDate(), 1731628800 + 13 * 3600 + 30 * 60 + 5); // 2024-11-15 13:30:05
}

TEST(PvValueResBuf, ItemsOfOtherKindsGiveIntegersDoublesAndAngles)
{
    TestDatabase db;
    const struct {
        PvResBufPtr item;
        DataType type;
        std::string shown;
        std::int32_t unit = 0;
    } cases[] = {
        {PvResBuf::create(PvResBuf::kString, PvStringView(u"abc")), DataType::String, "abc"},
        {PvResBuf::create(280, 200), DataType::Long, "-56"}, // An 8-bit item is signed.
        {PvResBuf::create(290, 1), DataType::Long, "1"},
        {PvResBuf::create(PvResBuf::kInt16, -3), DataType::Long, "-3"},
        {PvResBuf::create(PvResBuf::kColor, PvCmColor::fromIndex(5)), DataType::Long, "5"},
        {PvResBuf::create(PvResBuf::kDouble, 0.5), DataType::Double, "0.5"},
        {PvResBuf::create(PvResBuf::kAngle, 0.5), DataType::Double, "0.5", PvValue::kUnitAngle},
        {PvResBuf::create(PvResBuf::kOrientation, 0.5), DataType::Double, "0.5", PvValue::kUnitAngle},
        {PvResBuf::create(PvResBuf::kPoint3d, PvGePoint3d(1, 2, 3)), DataType::Point3d, "1.0000, 2.0000, 3.0000"},
    };
    for (const auto& c : cases) {
        PvValue value;
        value.fromResBuf(c.item.get());
        EXPECT_EQ(value.dataType(), c.type) << c.shown;
        EXPECT_EQ(value.format(u"").toUtf8(), c.shown);
        EXPECT_EQ(value.unitType(), c.unit) << c.shown;
        EXPECT_EQ(value.flags() & PvValue::kHasNoValue, 0);
    }
}

PvValue integer(std::int32_t number)
{
    PvValue value;
    value.setInt(number);
    return value;
}

/// Every kind that files keep, with the text that each shows.
std::vector<std::pair<PvValue, std::string>> valuesOfEveryKind(PvDbObjectId id)
{
    PvValue flat;
    flat.fromResBuf(PvResBuf::create(PvResBuf::kPoint2d, PvGePoint2d(1.5, -2)).get());
    PvValue solid;
    solid.fromResBuf(PvResBuf::create(11, PvGePoint3d(1, 2, 3)).get());
    return {
        {integer(-7), "-7"},
        {PvValue(2.25), "2.25"},
        {PvValue(PvStringView(u"text \u00e9")), "text \u00e9"},
        {date(86400 * 365), ""}, // Shown in the local time zone: compared as shown.
        {flat, "1.5000, -2.0000, 0.0000"},
        {solid, "1.0000, 2.0000, 3.0000"},
        {PvValue(id), ""},
    };
}

TEST(PvValueFiling, EveryKindComesBackFromDwgOfEitherVersionFamily)
{
    TestDatabase db;
    const PvDbObjectId id = db.add();
    for (const DwgVersion version : {DwgVersion::R2004, DwgVersion::R2013}) {
        for (const auto& [value, shown] : valuesOfEveryKind(id)) {
            PvDbDwgCopyFiler filer(db.database.get());
            filer.setVersion(version);
            value.writeDwgFields(filer);
            filer.seek(0);
            PvValue back;
            back.readDwgFields(filer);
            SCOPED_TRACE(static_cast<int>(value.dataType()));
            EXPECT_EQ(back.dataType(), value.dataType());
            EXPECT_EQ(back.format(u""), value.format(u""));
            EXPECT_EQ(back.objectId(), value.objectId());
            if (!shown.empty()) {
                EXPECT_EQ(back.format(u"").toUtf8(), shown);
            }
        }
    }
}

TEST(PvValueFiling, AValueNeverSetKeepsNoValueInNewerFilesAndReadsAsTheZeroOfItsKind)
{
    // Flags 3 (no value) and data type 2, then unit 0, format "%lu2" and no text: no double in between.
    PvDbDwgCopyFiler filer;
    filer.setVersion(DwgVersion::R2013);
    filer.writeInt32(3);
    filer.writeInt32(static_cast<std::int32_t>(DataType::Double));
    filer.writeInt32(0);
    filer.writeString(u"%lu2");
    filer.writeString(u"");
    filer.seek(0);
    PvValue value(5.0);
    value.readDwgFields(filer);
    EXPECT_EQ(value.flags(), 3);
    EXPECT_EQ(value.getDouble(), 0.0);
    EXPECT_EQ(value.formatString().toUtf8(), "%lu2");
    EXPECT_EQ(filer.remainingBits(), 0u);
}

TEST(PvValueFiling, AnOlderDxfValueEndsAtItsValueGroupAndAFlatPointStaysFlat)
{
    RunningKernel kernel;
    PvDbAsciiDxfFiler filer(dxfText("90|16|11|1|21|2|31|9|1|after|0|EOF"));
    filer.setVersion(DwgVersion::R2000);
    PvValue value;
    value.readDxfFields(filer);
    EXPECT_EQ(value.dataType(), DataType::Point2d);
    EXPECT_EQ(value.format(u"").toUtf8(), "1.0000, 2.0000, 0.0000");
    EXPECT_EQ(filer.nextItem(), 1);
}

} // namespace
