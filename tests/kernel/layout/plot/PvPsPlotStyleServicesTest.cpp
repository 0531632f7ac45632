#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <zlib.h>

namespace {

std::optional<PvPsPlotStyleTable> load(const std::string& bytes)
{
    PvFlatMemStream stream(PvBinaryData(bytes.begin(), bytes.end()));
    return PvPsPlotStyleServices::loadPlotStyleTable(stream);
}

std::string supportFile(const char* name)
{
    return fileContents(realDrawingsFolder() / "support" / name);
}

TEST(PlotStyleFiles, ReadsColourAndNamedTablesAndWritesThemBack)
{
    REQUIRE_REAL_DRAWINGS();
    const PvPsPlotStyleTable colors = load(supportFile("colors.ctb")).value();
    EXPECT_TRUE(colors.aciTableAvailable);
    ASSERT_EQ(colors.plotStyles().size(), 255u);
    const PvPsPlotStyleData& first = colors.plotStyles()[0].data;
    EXPECT_EQ(first.color, PvCmEntityColor(235, 135, 20));
    EXPECT_EQ(first.screening, 95);
    EXPECT_EQ(colors.customLineweights[first.lineweight], 0.8);
    EXPECT_TRUE(first.colorPolicy.has(PvPsPlotStyleData::ColorPolicy::OwnColor));
    EXPECT_FALSE(colors.plotStyles()[1].data.colorPolicy.has(PvPsPlotStyleData::ColorPolicy::OwnColor));

    const PvPsPlotStyleTable named = load(supportFile("named.stb")).value();
    EXPECT_FALSE(named.aciTableAvailable);
    EXPECT_EQ(named.findPlotStyle(u"STYLE 1"), &named.plotStyles()[1]);

    for (const PvPsPlotStyleTable* table : {&colors, &named}) {
        PvMemoryStream stream;
        PvPsPlotStyleServices::savePlotStyleTable(stream, *table);
        const PvPsPlotStyleTable copy = PvPsPlotStyleServices::loadPlotStyleTable(stream).value();
        EXPECT_EQ(copy.plotStyles(), table->plotStyles());
        EXPECT_EQ(copy.scaleFactor, 2);
    }
}

// The file lists the colours of the styles it has; those it leaves out are no style at all, not one named "".
TEST(PlotStyleFiles, AColourTableWithoutEveryColourReadsBackAsItWasWritten)
{
    PvPsPlotStyleTable table;
    table.aciTableAvailable = true;
    table.appendPlotStyle({u"Color_1", u"Color_1"});
    table.appendPlotStyle({u"", u""});
    PvMemoryStream stream;
    PvPsPlotStyleServices::savePlotStyleTable(stream, table);
    EXPECT_EQ(PvPsPlotStyleServices::loadPlotStyleTable(stream).value().plotStyles(), table.plotStyles());
}

TEST(PlotStyleFiles, RefusesLengthsThatTheFileDoesNotBearOut)
{
    REQUIRE_REAL_DRAWINGS();
    const std::string file = supportFile("named.stb");
    for (const std::size_t length : {0, 50, 60, 300})
        EXPECT_FALSE(load(file.substr(0, length))) << length;
    for (const std::size_t topByte : {55, 59})
        EXPECT_FALSE(load(std::string(file).replace(topByte, 1, "\x7f"))) << topByte;
}

} // namespace

namespace {

/// A table file around a body text, with the named table's signature whatever the body says.
std::string tableFile(const std::string& body)
{
    uLongf packedSize = compressBound(body.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(body.data()),
             body.size());
    packed.resize(packedSize);
    std::string file = "PIAFILEVERSION_2.0,STBVER1,compress\r\npmzlibcodec";
    for (const std::uint32_t word : {std::uint32_t{0}, std::uint32_t(body.size()), std::uint32_t(packed.size())})
        file.append(reinterpret_cast<const char*>(&word), sizeof word);
    return file + packed;
}

std::string styleBlock(int index, const std::string& name, const std::string& colorLine = "")
{
    return " " + std::to_string(index) + "{\n  name=\"" + name + "\n  localized_name=\"" + name + "\n" + colorLine +
           " }\n";
}

TEST(PlotStyleFiles, TheBodyDecidesTheKindOfTable)
{
    const std::string colours = "aci_table{\n 0=\"Color_1\n 1=\"Color_2\n 255=\"Color_2\n -1=\"Color_2\n}\n";
    const std::string styles = "plot_style{\n" + styleBlock(0, "Color_1") + styleBlock(1, "Color_2") + "}\n";
    const PvPsPlotStyleTable byColour =
        load(tableFile("description=\"two\naci_table_available=TRUE\n" + colours + styles)).value();
    EXPECT_TRUE(byColour.aciTableAvailable) << "whatever the signature says";
    EXPECT_EQ(byColour.description, u"two");
    ASSERT_EQ(byColour.plotStyles().size(), 2u) << "colours 256 and 0 are none";
    EXPECT_EQ(byColour.plotStyles()[0].name, u"Color_1");
    EXPECT_EQ(byColour.plotStyles()[1].name, u"Color_2");

    const std::string withNormal = "plot_style{\n" + styleBlock(0, "normal") + styleBlock(1, "Color_1") + "}\n";
    const PvPsPlotStyleTable named =
        load(tableFile("aci_table_available=TRUE\naci_table{\n 0=\"Color_1\n}\n" + withNormal)).value();
    EXPECT_FALSE(named.aciTableAvailable) << "a Normal style in any letter case names the styles";
    EXPECT_EQ(named.plotStyles().size(), 2u);

    EXPECT_EQ(load(tableFile("description=\"two\nlines\n")).value().description, u"two") << "a line feed ends the text";
}

TEST(PlotStyleFiles, StyleColoursAndCustomLineweightsAsTheFileGivesThem)
{
    using Policy = PvPsPlotStyleData::ColorPolicy;
    struct Case {
        const char* word;
        PvCmEntityColor color;
        bool ownColor;
    };
    const Case cases[] = {
        {"-1006632961", PvCmEntityColor(255, 255, 255), false},
        {"-1006698496", PvCmEntityColor::fromIndex(1), true}, // the RGB of colour 1
        {"-1006698495", PvCmEntityColor(255, 0, 1), true},
    };
    std::string styles = "plot_style{\n";
    for (int i = 0; const Case& c : cases)
        styles += styleBlock(i, "S" + std::to_string(i), std::string("  color=") + c.word + "\n"), ++i;
    const std::string weights = "custom_lineweight_table{\n  0=0.7\n  26=3.5\n  27=9.0\n}\n";
    const PvPsPlotStyleTable table = load(tableFile(styles + "}\n" + weights)).value();
    ASSERT_EQ(table.plotStyles().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const PvPsPlotStyleData& data = table.plotStyles()[i].data;
        EXPECT_EQ(data.color, cases[i].color) << cases[i].word;
        EXPECT_EQ(data.colorPolicy.has(Policy::OwnColor), cases[i].ownColor) << cases[i].word;
    }
    ASSERT_EQ(table.customLineweights.size(), 27u) << "an index past the table is passed over";
    EXPECT_EQ(table.customLineweights[0], 0.7);
    EXPECT_EQ(table.customLineweights[26], 3.5);
}

} // namespace
