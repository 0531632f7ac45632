#include "kernel/gi/fonts/PvFontMapper.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

PvFontMapper mapperOf(std::string_view file)
{
    PvFontMapper mapper;
    mapper.load(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    return mapper;
}

TEST(FontMapper, ResolvesAsTheFileSays)
{
    const PvFontMapper mapper = mapperOf("romans;simplex\r\n"
                                         "txt.shx;Simplex.shx\n"
                                         "arial;arial.ttf\n"
                                         "ROMANS.SHX;never\n" // Its key comes second.
                                         "simplex.shx;isocp.shx\n"
                                         "drafting;plain\n"
                                         "loop.shx;loop\n"
                                         "no separator line\n"
                                         "last;one");
    struct Case {
        const char16_t* name;
        const char16_t* answer;
    };
    const Case cases[] = {
        {u"arial", u"arial.ttf"},              // A TrueType file is taken as it stands.
        {u"TXT.SHX", u"isocp.shx"},            // Names of mapped shape fonts are followed.
        {u"drafting", u"plain"},               // A plain name that maps to nothing further.
        {u"C:\\fonts\\txt.shx", u"isocp.shx"}, // The folder does not count.
        {u"romans__.shx", u"isocp.shx"},       // A variant with underscores falls back to its base.
        {u"loop.shx", u"loop"},                // A name that leads back to itself stops.
        {u"last", u"one"},                     // The last line needs no line end.
        {u"unknown", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapper.resolve(c.name), c.answer) << PvString(c.name);
    EXPECT_EQ(mapper.mapExact(u"Romans"), u"simplex");
}

TEST(FontMapper, AnswersNothingUntilLoaded)
{
    const PvFontMapper mapper;
    EXPECT_EQ(mapper.resolve(u"romans"), u"");
    const PvFontMapper empty = mapperOf("");
    EXPECT_TRUE(empty.isLoaded());
}

} // namespace
