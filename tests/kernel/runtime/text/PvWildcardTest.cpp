#include "kernel/runtime/text/PvWildcard.h"

#include <gtest/gtest.h>

TEST(PvWildcard, MatchesByThePatternLanguage)
{
    const struct {
        PvString pattern;
        std::vector<PvString> matches;
        std::vector<PvString> others;
    } cases[] = {
        {u"", {u""}, {u"a"}},
        {u"*", {u"", u"ANSI31"}, {}},
        {u"ansi3#", {u"ANSI31"}, {u"ANSI3x", u"ANSI3", u"ANSI311"}},
        {u"@.?", {u"a-b", u"Z  "}, {u"1-b", u"a1b", u"aab"}},
        {u"A*,B*", {u"BRICK", u"angle"}, {u"DOTS"}},
        {u"~A*", {u"BRICK"}, {u"ANGLE"}},
        {u"~~a", {u"a"}, {u"~a"}},
        {u",a", {u"", u"a"}, {u",a"}},
        {u"a`,b", {u"a,b"}, {u"b", u"a`"}},
        {u"[A-C]*", {u"box"}, {u"DOTS", u"-"}},
        {u"[~~A-C]*", {u"DOTS"}, {u"BOX", u""}},
        {u"[-x-]", {u"-", u"X"}, {u"y"}},
        {u"[]a", {}, {u"a", u"]a"}},
        {u"[a*", {u"a", u"*"}, {u"ab"}},
        {u"`**", {u"*"}, {u"*a"}},
        {u"a`", {}, {u"a", u"a`"}},
        {u"*ABC", {u"ababc"}, {u"BC"}},
        {u"*a#*b", {u"aa1bab"}, {u"aa1ba"}},
    };
    for (const auto& test : cases) {
        for (const PvString& text : test.matches)
            EXPECT_TRUE(pvMatchWildcard(text, test.pattern)) << text << " against " << test.pattern;
        for (const PvString& text : test.others)
            EXPECT_FALSE(pvMatchWildcard(text, test.pattern)) << text << " against " << test.pattern;
    }
}

TEST(PvWildcard, ManyStarsDoNotHang)
{
    PvString pattern;
    for (int i = 0; i < 50; ++i)
        pattern += u"*a";
    EXPECT_FALSE(pvMatchWildcard(PvString(2000, u'a'), pattern + u"#"));
}
