#include "kernel/runtime/PvNumbers.h"

#include "tests/support/ExpectError.h"

#include <cmath>

TEST(PvNumbers, RoundsHalvesAwayFromZeroWithinThirtyTwoBits)
{
    EXPECT_EQ(pvRoundToLong(2.5), 3);
    EXPECT_EQ(pvRoundToLong(-2.5), -3);
    EXPECT_EQ(pvRoundToLong(2147483647.4), INT32_MAX);
    EXPECT_EQ(pvRoundToLong(-2147483648.4), INT32_MIN);
    for (const double value : {2147483647.5, -2147483648.5, std::nan("")})
        EXPECT_PV_ERROR(pvRoundToLong(value), PvResult::ArithmeticOverflow);
}

TEST(PvNumbers, ReadsTheNumberThatStartsAText)
{
    const std::pair<PvStringView, PvParsedDouble> cases[] = {
        {u" +1.5e2mm", {150, 7}}, {u"-.5 1", {-0.5, 3}},       {u"3.e", {3, 2}},    {u"0x10", {0, 1}},
        {u"1,5", {1, 1}},         {u"-1e999", {-HUGE_VAL, 6}}, {u"1e-999", {0, 6}},
    };
    for (const auto& [text, expected] : cases) {
        const PvParsedDouble parsed = pvParseDouble(text).value();
        EXPECT_EQ(parsed.value, expected.value) << PvString(text);
        EXPECT_EQ(parsed.length, expected.length) << PvString(text);
    }
    for (const char* text : {"", " ", ".", "+-1", "nan", "inf", "e5"})
        EXPECT_FALSE(pvParseDouble(text)) << text;

    EXPECT_EQ(pvStrToInt(u"  -12.9"), -12);
    EXPECT_EQ(pvStrToInt("x1"), 0);
    EXPECT_EQ(pvStrToInt("4294967295"), -1);
    EXPECT_EQ(pvStrToInt64("-99999999999999999999"), INT64_MIN);
}

TEST(PvNumbers, WritesDoubles)
{
    EXPECT_EQ(pvDoubleToString(37.795, 'f', 4), u"37.7950");
    EXPECT_EQ(pvDoubleToString(-123456, 'E', 2), u"-1.23E+005");
    EXPECT_EQ(pvDoubleToString(1e-7, 'g', 7), u"1e-007");
    EXPECT_EQ(pvDoubleToString(20, 'G', 4, PvTrailingZeros::Keep), u"20.00");
    EXPECT_EQ(pvDoubleToString(20, 'g', 4, PvTrailingZeros::OneDecimal), u"20.0");
    EXPECT_EQ(pvDoubleToString(-HUGE_VAL, 'f', 2), u"-Infinity");
    EXPECT_PV_ERROR(pvDoubleToString(1, 'd', 2), PvResult::InvalidInput);
}

TEST(PvNumbers, QuotesBytesAsPrintableText)
{
    const std::uint8_t bytes[] = {'A', 'C', '1', 0x00, 0x89, '\\', '"', '~', 0x7F, 0x0A};
    EXPECT_EQ(pvPrintableBytes(bytes), u"AC1\\x00\\x89\\x5C\\x22~\\x7F\\x0A");
    // A text keeps its letters beyond ASCII.
    EXPECT_EQ(pvPrintableText(u"AC\"1\\\x1B\u00E9\u4E2D\x7F"), u"AC\\x221\\x5C\\x1B\u00E9\u4E2D\\x7F");
}
