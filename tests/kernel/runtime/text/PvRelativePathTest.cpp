#include "kernel/runtime/text/PvRelativePath.h"

#include <gtest/gtest.h>

TEST(PvRelativePath, LeadsFromOneFolderToAnother)
{
    const std::tuple<PvString, PvString, PvString> cases[] = {
        {uR"(C:\a\b\)", uR"(C:\a\c\)", uR"(..\c\)"},  {uR"(C:\a\)", uR"(C:\a\)", uR"(.\)"},
        {uR"(C:\a\)", uR"(C:\a\b\c\)", uR"(.\b\c\)"}, {uR"(C:\ab\c\)", uR"(C:\a\)", uR"(..\..\a\)"},
        {uR"(C:\a\)", uR"(D:\a\)", u"none"},          {u"", uR"(C:\)", u"none"},
    };
    for (const auto& [from, to, relative] : cases)
        EXPECT_EQ(makeRelativePath(from, to).value_or(u"none"), relative);
}

TEST(PvRelativePath, ResolvesDotFolders)
{
    const std::pair<PvString, PvString> cases[] = {
        {uR"(C:\a\b\..\c\.\d)", uR"(C:\a\c\d)"},
        {uR"(C:\a\b\.\.\..\..\c)", uR"(C:\c)"},
        {uR"(\..\x)", u"none"},
    };
    for (const auto& [path, normal] : cases)
        EXPECT_EQ(normalizePath(path).value_or(u"none"), normal);
}
