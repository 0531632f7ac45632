#include "kernel/db/fields/PvValue.h"
#include "tests/kernel/db/TestDatabase.h"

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

} // namespace
