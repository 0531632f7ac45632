#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "platform/PvPlatformLocale.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gmock/gmock.h>

#include <clocale>
#include <functional>

namespace {

/// The formatting steps of the base, on a recomputor that measures nothing.
class TextRecomputor : public PvDimRecomputor
{
public:
    void buildDimBlock(PvDbEntityPtrArray&, const PvDbDimStyleTableRecord&) override {}
    void calcMeasurement(const PvDbDimStyleTableRecord&) override {}
    DimensionType dimensionType() const override { return DimensionType::Rotated; }

    using PvDimRecomputor::convertUnderlineOverline;
    using PvDimRecomputor::formatScientific;
    using PvDimRecomputor::roundValue;
};

struct Case {
    const char* what;
    double measurement;
    std::function<void(PvDbDimStyleTableRecord&)> style;
    const char* text;
    const char* expected;
};

std::string formatted(const Case& c)
{
    PvDbDimStyleTableRecord style;
    // Its default of 1 would put "\A1;" before every text.
    style.setDimtolj(0);
    if (c.style)
        c.style(style);
    TextRecomputor recomputor;
    recomputor.measurement = c.measurement;
    recomputor.dimText = PvString::fromUtf8(c.text);
    return recomputor.formatMeasurement(style).toUtf8();
}

} // namespace

// The measurement in each unit format, from the formats' own rules; the style starts from the imperial defaults but
// for DIMTOLJ.
TEST(DimensionText, FormatsTheMeasurementByTheStyle)
{
    const Case cases[] = {
        {"an override without a placeholder", 3, nullptr, "Length", "Length"},
        {"a placeholder", 3, [](auto& s) { s.setDimdec(2); }, "<> mm", "3.00 mm"},
        {"no leading zero", 0.5,
         [](auto& s) {
             s.setDimdec(2);
             s.setDimzin(12);
         },
         "", ".5"},
        {"no trailing zeros", 12,
         [](auto& s) {
             s.setDimdec(2);
             s.setDimzin(8);
         },
         "", "12"},
        {"an exact half rounds down to the step", 1.125,
         [](auto& s) {
             s.setDimrnd(0.25);
             s.setDimdec(2);
         },
         "", "1.00"},
        {"engineering feet and inches", 30,
         [](auto& s) {
             s.setDimlunit(3);
             s.setDimdec(1);
         },
         "", "2'-6.0\""},
        {"engineering whole feet", 24,
         [](auto& s) {
             s.setDimlunit(3);
             s.setDimdec(1);
         },
         "", "2'"},
        {"engineering inches", 6,
         [](auto& s) {
             s.setDimlunit(3);
             s.setDimdec(1);
         },
         "", "6.0\""},
        {"scientific", 1234.5,
         [](auto& s) {
             s.setDimlunit(1);
             s.setDimdec(2);
         },
         "", "1.23E+03"},
        {"fractional unstacked", 2.375,
         [](auto& s) {
             s.setDimlunit(5);
             s.setDimdec(3);
             s.setDimfrac(2);
         },
         "", "2 3/8"},
        {"fractional stacked", 2.375,
         [](auto& s) {
             s.setDimlunit(5);
             s.setDimdec(3);
             s.setDimfrac(0);
         },
         "", "2{\\H1.000000x;\\S3/8;}"},
        {"architectural", 12.5,
         [](auto& s) {
             s.setDimlunit(4);
             s.setDimdec(1);
             s.setDimzin(1);
         },
         "", "1'-0{\\H1.000000x;\\S1/2;}\""},
        {"a symmetrical tolerance", 10,
         [](auto& s) {
             s.setDimdec(2);
             s.setDimtol(true);
             s.setDimtp(0.05);
             s.setDimtm(0.05);
             s.setDimtdec(2);
         },
         "", "10.00%%p0.05"},
        {"limits", 10,
         [](auto& s) {
             s.setDimlim(true);
             s.setDimtp(0.1);
             s.setDimtm(0.2);
             s.setDimtdec(2);
         },
         "", "\\S10.10^9.80;"},
        {"a deviation", 10,
         [](auto& s) {
             s.setDimdec(2);
             s.setDimtol(true);
             s.setDimtp(0.1);
             s.setDimtm(0.2);
             s.setDimtdec(2);
         },
         "", "10.00\\S+0.10^-0.20;"},
        {"alternate units", 1,
         [](auto& s) {
             s.setDimdec(2);
             s.setDimalt(true);
             s.setDimaltf(25.4);
             s.setDimaltd(1);
         },
         "", "1.00 [25.4]"},
        {"alternate units in place", 1,
         [](auto& s) {
             s.setDimdec(2);
             s.setDimaltf(25.4);
             s.setDimaltd(1);
         },
         "<> []", "1.00  [25.4]"},
        {"a justified tolerance", 1,
         [](auto& s) {
             s.setDimdec(1);
             s.setDimtolj(1);
         },
         "", "\\A1;1.0"},
        {"a line break", 1, nullptr, "A\\XB", "A\\PB"},
        {"sub-units below one unit", 0.25,
         [](auto& s) {
             s.setDimdec(0);
             s.setDimmzf(100);
             s.setDimmzs(u"cm");
         },
         "", "25cm"},
    };
    RunningKernel kernel;
    for (const Case& c : cases)
        EXPECT_EQ(formatted(c), c.expected) << c.what;
}

// Damaged precisions are clamped to their variables' range, and values that no whole number holds are written as
// decimals, never as garbage of an overflow.
TEST(DimensionText, DamagedPrecisionsAndHugeValuesGiveAText)
{
    const struct {
        const char* what;
        int unit;
        int precision;
        double value;
        const char* expected;
    } cases[] = {
        {"a fraction of 2^32767", 5, 32767, 2.375, "2{\\H1.000000x;\\S3/8;}"},
        {"a negative precision", 2, -5, 2.5, "3"},
        {"decimals beyond 8", 2, 32767, 1.0, "1.00000000"},
        {"feet beyond the integers", 4, 4, 1e300, nullptr},
        {"a fraction beyond the integers", 5, 4, -1e300, nullptr},
        {"engineering beyond the integers", 3, 4, 1e30, nullptr},
    };
    RunningKernel kernel;
    TextRecomputor recomputor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            recomputor.formatValue(c.value, {.unit = c.unit, .precision = c.precision, .fractionFormat = 0}).toUtf8();
        if (c.expected)
            EXPECT_EQ(text, c.expected);
        else
            EXPECT_THAT(text, testing::MatchesRegex("-?[0-9]+\"?"));
    }
}

// The exponent has two digits whatever the printer gives, three where it needs them.
TEST(DimensionText, ScientificTextHasTwoExponentDigits)
{
    EXPECT_EQ(TextRecomputor::formatScientific(2, 12.5, 0), u"1.25E+01");
    EXPECT_EQ(TextRecomputor::formatScientific(1, 0.0012, 0), u"1.2E-03");
    EXPECT_EQ(TextRecomputor::formatScientific(0, 1e123, 0), u"1E+123");
}

// The user's separators are read without touching the process's locale.
TEST(DimensionText, TheLocaleFormatLeavesTheProcessLocaleAlone)
{
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    TextRecomputor recomputor;
    const PvPlatformNumberSeparators separators = pvPlatformNumberSeparators();
    const PvString text = recomputor.formatValue(1234567.5, {.unit = 6, .precision = 1});
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
    PvString expected = u"1234567.5";
    expected.replace(u'.', separators.decimalPoint);
    if (separators.thousands != 0) {
        expected.insert(4, separators.thousands);
        expected.insert(1, separators.thousands);
    }
    EXPECT_EQ(text, expected);
}

TEST(DimensionText, UnderlineAndOverlineCodesAlternate)
{
    EXPECT_EQ(TextRecomputor::convertUnderlineOverline(u"%%Uabc%%U"), u"\\Labc\\l");
    EXPECT_EQ(TextRecomputor::convertUnderlineOverline(u"%%o1%%u2%%O3%%U"), u"\\O1\\L2\\o3\\l");
    EXPECT_EQ(TextRecomputor::convertUnderlineOverline(u"50%%%c"), u"50%%%c");
}
