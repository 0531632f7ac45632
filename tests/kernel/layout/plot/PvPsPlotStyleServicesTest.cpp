#include "kernel/layout/plot/PvPsPlotStyleServices.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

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
