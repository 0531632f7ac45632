#include "kernel/runtime/text/PvStringBuf.h"

#include "kernel/runtime/streams/PvFlatMemStream.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(PvStringBuf, ReadsLinesInEveryEncoding)
{
    const std::pair<std::string, std::vector<PvString>> cases[] = {
        {"", {}},
        {"x", {u"x"}},
        {"\xE9\n\nb\n\rc\n\n\nd\r", {u"é", u"b", u"c", u"", u"d"}},
        {"\xEF\xBB\xBF\xC3\xA9\r\nx", {u"é", u"x"}},
        {"\xFF\xFE\x0A\x4E\x0A\0x\0"s, {u"\u4E0A", u"x"}},
        {"\xFE\xFF\x4E\x0A\0\x0A\0x"s, {u"\u4E0A", u"x"}},
        {"\xFF\xFE\0\0\0\xF6\x01\0\0\0\x11\0"s, {u"\U0001F600?"}},
        {"\0\0\xFE\xFF\0\0\0x\0\0\0\r\0\0"s, {u"x"}},
    };
    for (const auto& [bytes, expected] : cases) {
        PvStringBuf reader(pvCreate<PvFlatMemStream>(PvBinaryData(bytes.begin(), bytes.end())));
        std::vector<PvString> lines;
        while (!reader.isEof())
            lines.push_back(reader.readLine());
        EXPECT_EQ(lines, expected);
    }
}
