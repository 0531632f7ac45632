#include "kernel/db/services/diesel/PvDieselEvaluator.h"

#include "kernel/db/services/diesel/PvDbDieselService.h"
#include "kernel/db/sysvars/PvDbSysVarRegistry.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvTimeStamp.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "platform/PvPlatformClock.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

/// Variables and environment from tables.
class TableService : public PvDieselService
{
public:
    bool getVariable(PvStringView name, PvString& text) override
    {
        const auto found = variables.find(PvString(name));
        if (found == variables.end())
            return false;
        text = found->second;
        return true;
    }
    UnitSettings getUnitSettings() override { return {}; }
    bool getEnvironment(PvStringView, PvString&) override { return false; }

    std::map<PvString, PvString> variables{{PvString(u"CLAYER"), PvString(u"Walls")},
                                           {PvString(u"LOOP"), PvString(u"$(eval,$(getvar,loop))")}};
};

PvDieselResult evaluate(PvStringView input)
{
    TableService service;
    return pvDieselEvaluate(input, service);
}

std::string textOf(PvStringView input)
{
    return evaluate(input).text.toUtf8();
}

TEST(Diesel, EvaluatesItsFunctions)
{
    const std::pair<PvStringView, std::string> cases[] = {
        {u"$(+,1,2.5)", "3.5"},
        {u"$(/,7,2)", "3.5"},
        {u"$(+)", "0"},
        {u"$(*)", "1"},
        {u"$(-,10,2,3)", "5"},
        {u"$(+,0.1,0.2)", "0.3"},
        {u"$(*,2,true)", "2"},
        {u"$(=,1,1.00000000001)", "1"},
        {u"$(!=,1,1.1)", "1"},
        {u"$(<=,2,2)", "1"},
        {u"$(EQ,a,A)", "0"},
        {u"$(eq,\"a,b\",\"a,b\")", "1"},
        {u"$(if,$(>,2,1),yes,no)", "yes"},
        {u"$(if,0,yes)", ""},
        {u"$(index,1,\"a,b,c\")", "b"},
        {u"$(index,5,\"a,b,c\")", ""},
        {u"$(nth,2,x,y,z)", "z"},
        {u"$(substr,hello,2,3)", "ell"},
        {u"$(substr,hello,9)", ""},
        {u"$(fix,-2.7)", "-2"},
        {u"$(and,12,10)", "8"},
        {u"$(or,0x10,1)", "17"},
        {u"$(xor,010,1)", "9"},
        {u"$(strlen,abcd)", "4"},
        {u"$(upper,abc)", "ABC"},
        {u"$(strfill,ab,3)", "ababab"},
        {u"$(strfill,ab,0)", ""},
        {u"$(eval,\"$(+,1,1)\")", "2"},
        {u"$(getvar,clayer)", "Walls"},
        {u"$(rtos,2.5,2,2)", "2.50"},
        // Day 2456294 is Tuesday, 1 January 2013; the fraction counts from midnight.
        {u"$(edtime,2456293.5,YYYY-MO-DD HH:MM:SS DDDD MON)", "2012-12-31 12:00:00 Monday Dec"},
        {u"$(edtime,2456293.75,H:MM am/pm A/P)", "6:00 pm P"},
        {u"a \"\"quoted\"\" $(+,1,1)", "a quoted 2"},
        {u"\"$(+,1,1)\" is text", "$(+,1,1) is text"},
        {u"\"\"\"\"", "\""},
    };
    for (const auto& [input, expected] : cases) {
        const PvDieselResult result = evaluate(input);
        EXPECT_EQ(result.text.toUtf8(), expected) << PvString(input).toUtf8();
        EXPECT_EQ(result.status, 0) << PvString(input).toUtf8();
    }
}

TEST(Diesel, WritesItsErrorsIntoTheTextAndStopsThere)
{
    const std::pair<PvStringView, std::string> cases[] = {
        {u"$(fix)", " $(FIX,?\?) "},
        {u"$(foo,1)", " $(FOO)?\? "},
        {u"a$(+,1", "a$?"},
        {u"$(+,x)", " $(+,?\?) "},
        {u"$(getvar,nosuch) after", " $(GETVAR,?\?) "},
        {u"$(nth,3,x,y)", " $(NTH,?\?) "},
        {u"$(+,1,2,3,4,5,6,7,8,9,10)", "$?"},
        {u"$(eq,a)", " $(EQ,?\?) "},
        {u"$(fix,$(foo))", " $(FIX,?\?) "},
    };
    for (const auto& [input, expected] : cases) {
        const PvDieselResult result = evaluate(input);
        EXPECT_EQ(result.text.toUtf8(), expected) << PvString(input).toUtf8();
        EXPECT_GT(result.status, 0) << PvString(input).toUtf8();
    }
    EXPECT_EQ(evaluate(u"open \"quote").status, -1);
}

/// Results stop at the length that their buffers have always had, whatever the input asks for.
TEST(Diesel, OverflowsEndInTheOverflowText)
{
    const std::string literal(300, 'x');
    const PvDieselResult cut = evaluate(PvString::fromUtf8(literal).view());
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.text.toUtf8(), std::string(237, 'x') + " $(++)");

    for (const PvStringView input :
         {u"$(strfill,abc,100)", u"$(strfill,x,2000000000)", u"$(*,1e300,10)", u"$(strfill,$(strfill,x,200),2)"}) {
        const PvDieselResult result = evaluate(input);
        EXPECT_TRUE(result.text.view().ends_with(u" $(++)")) << PvString(input).toUtf8();
        EXPECT_LT(result.text.size(), kPvDieselBufferSize);
    }
    EXPECT_EQ(textOf(u"$(strfill,x,235)"), std::string(235, 'x'));
}

/// Nested EVALs are counted within one evaluation, which refuses the 33rd: a text that evaluates to itself ends.
TEST(Diesel, NestsEvalUpToItsLimit)
{
    EXPECT_EQ(textOf(u"$(eval,$(eval,$(eval,\"$(+,2,2)\")))"), "4");
    const PvDieselResult loop = evaluate(u"$(eval,$(getvar,loop))");
    EXPECT_GT(loop.status, 0);
    EXPECT_EQ(loop.text.toUtf8(), " $(EVAL,?\?) ");
}

TEST(Diesel, TimeIsSecondsSince1970)
{
    const std::int64_t before = pvMillisecondsSince1970() / 1000;
    const long long shown = std::stoll(textOf(u"$(time)"));
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, pvMillisecondsSince1970() / 1000);
}

/// A drawing chooses what it asks for, so the environment of the machine stays out of it.
TEST(Diesel, ReadsNoEnvironmentThatTheHostDoesNotList)
{
    RunningKernel kernel;
    TestDatabase drawing;
    drawing.database->initialize();
    ASSERT_TRUE(std::getenv("PATH"));
    EXPECT_EQ(pvDbDieselEvaluate(u"[$(getenv,PATH)]", *drawing.database).text, u"[]");
    PvDbDieselService listed(*drawing.database, {PvString(u"PATH")});
    PvString path;
    EXPECT_TRUE(listed.getEnvironment(u"path", path));
    EXPECT_EQ(path.toUtf8(), std::getenv("PATH"));
}

PvString formatAsWords(PvDbDatabase*, const PvResBuf& value)
{
    return value.getInteger() ? PvString(u"yes") : PvString(u"no");
}

/// GETVAR shows a variable in its outside form, through the format that the host gave its name, if any.
TEST(Diesel, ShowsVariablesThroughTheHostsFormats)
{
    RunningKernel kernel;
    TestDatabase drawing;
    PvDbDatabase& database = *drawing.database;
    database.initialize();
    EXPECT_EQ(pvDbDieselEvaluate(u"$(getvar,DIMALT)", database).text, u"0");
    EXPECT_EQ(pvDbDieselEvaluate(u"$(getvar,\" 'clayer' \")", database).text, u"0");
    EXPECT_EQ(pvDbDieselEvaluate(u"$(getvar,dwgcodepage)", database).text, u"ANSI_1252");

    const auto formats = pvCast<PvRxDictionary>(pvSystemRegistry().getAt(kPvSetVarDictionaryName));
    auto format = pvCreate<PvSysVarFormat>();
    format->formatter = formatAsWords;
    formats->putAt(u"DIMALT", format);
    // Anything else under a name is not a format, and is passed over.
    formats->putAt(u"DIMSAH", pvCreate<PvSysVarInfo>());
    EXPECT_EQ(pvDbDieselEvaluate(u"$(getvar,dimalt)", database).text, u"no");
    EXPECT_EQ(pvDbDieselEvaluate(u"$(getvar,dimsah)", database).text, u"0");
    formats->clear();
}

} // namespace

namespace {

PvTimeStamp piDayAfternoon()
{
    PvTimeStamp time;
    time.setDate(3, 14, 2015);
    time.setTime(14, 30, 15, 250);
    return time;
}

/// A time of 0 is now, in local time; 14 March 2015 was a Saturday.
TEST(Diesel, EdtimeOfZeroIsNow)
{
    PvTimeStamp::setLocalTimeProvider(piDayAfternoon);
    const std::string shown = textOf(u"$(edtime,0,DDDD MONTH D YYYY H:MM am/pm)");
    const std::string shortForm = textOf(u"$(edtime,0,DDD MON DD YY HH:MM:SS A/P)");
    PvTimeStamp::setLocalTimeProvider(nullptr);
    EXPECT_EQ(shown, "Saturday March 14 2015 2:30 pm");
    EXPECT_EQ(shortForm, "Sat Mar 14 15 02:30:15 P");
}

} // namespace

namespace {

/// A variable that the drawing cannot answer, here of a viewport that it lacks, is refused like one that does not
/// exist.
TEST(Diesel, RefusesVariablesThatCannotBeRead)
{
    RunningKernel kernel;
    TestDatabase drawing;
    const PvDieselResult result = pvDbDieselEvaluate(u"$(getvar,viewsize)", *drawing.database);
    EXPECT_EQ(result.text.toUtf8(), " $(GETVAR,?\?) ");
    EXPECT_GT(result.status, 0);
}

} // namespace
