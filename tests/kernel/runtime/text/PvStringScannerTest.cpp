#include "kernel/runtime/text/PvStringScanner.h"

#include "kernel/runtime/PvError.h"

#include <gtest/gtest.h>

using enum PvCodePageIndex;

TEST(PvStringScanner, RepairsNamesInTheDrawingsCodePage)
{
    const std::tuple<PvString, PvCodePageIndex, PvString> cases[] = {
        {u"*U12*", Ansi1252, u"*U12_"}, {u"a b.c", Ansi1252, u"A_B_C"}, {u"x|y$-z", Ansi1252, u"X|Y$-Z"},
        {u"é°п", Ansi1252, u"É__"},     {u"é°п", Ansi1251, u"__П"},     {u"図面", Ansi932, u"図面"},
    };
    for (const auto& [name, codePage, valid] : cases)
        EXPECT_EQ(PvStringScanner(name, codePage).makeValidName(), valid);

    EXPECT_EQ(PvStringScanner(u"ABCDEFGH").fitWithSuffix(u"_1"), u"ABCDEF_1");
    EXPECT_EQ(PvStringScanner(u"AB").fitWithSuffix(u"_10"), u"_10");
    EXPECT_THROW(PvStringScanner(PvString(65535, u'a')), PvError);
}

TEST(PvStringScanner, ReadsUpToTheEndAndStaysThere)
{
    PvStringScanner scanner(u"aп", Ansi1252);
    EXPECT_EQ(scanner.current(), u'a');
    EXPECT_EQ(scanner.current(), u'a');
    EXPECT_FALSE(scanner.nextChar().representable);
    EXPECT_EQ(scanner.next(), 0);
    EXPECT_EQ(scanner.next(), 0);
}
