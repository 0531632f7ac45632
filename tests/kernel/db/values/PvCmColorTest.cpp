#include "kernel/db/values/PvCmColor.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

PvCmColor namedRed()
{
    PvCmColor color = PvCmColor::fromRGB(255, 0, 0);
    color.setNames(u"3000", u"RAL");
    return color;
}

TEST(PvCmColor, HasANameToShow)
{
    const std::pair<PvCmColor, PvString> cases[] = {
        {{}, u"BYLAYER"},
        {PvCmColor::fromIndex(0), u"BYBLOCK"},
        {PvCmColor::fromIndex(7), u"white"},
        {PvCmColor::fromIndex(8), u"8"},
        {PvCmColor::fromIndex(257), u"None"},
        {PvCmColor::fromRGB(255, 128, 0), u"255,128,0"},
        {namedRed(), u"3000"},
    };
    for (const auto& [color, name] : cases)
        EXPECT_EQ(color.colorNameForDisplay(), name);
}

TEST(PvCmColor, TakesTheWordAndBothNamesFromAnyColorHolder)
{
    const PvCmColor red = namedRed();
    const PvCmColorBase& holder = red;
    EXPECT_EQ(PvCmColor(holder), red);

    PvCmColor color = PvCmColor::fromIndex(3);
    color = holder;
    EXPECT_EQ(color, red);
    color = static_cast<const PvCmColorBase&>(color);
    EXPECT_EQ(color, red);
    EXPECT_NE(color, PvCmColor::fromRGB(255, 0, 0));
}

TEST(PvCmColor, NeverStandsForAFrozenLayer)
{
    PvCmColor color;
    color.setColor(0xC7000005);
    EXPECT_EQ(color.colorIndex(), 5);
    EXPECT_FALSE(color.isLayerFrozen());
}

TEST(PvCmColor, AnIndexHasComponentsThatCannotBeSet)
{
    PvCmColor yellow = PvCmColor::fromIndex(2);
    EXPECT_EQ(std::tuple(yellow.red(), yellow.green(), yellow.blue()), std::tuple(255, 255, 0));
    EXPECT_EQ(codeThrownBy([&] { yellow.setRed(0); }), PvResult::NotApplicable);
}

TEST(PvCmColor, ABookNeedsAColorName)
{
    PvCmColor color;
    EXPECT_TRUE(color.setNamesFromDictionaryKey(u"UNNAMED$a$b"));
    EXPECT_EQ(color.bookName(), u"");
    EXPECT_FALSE(color.setNamesFromDictionaryKey(u"plain"));
    EXPECT_EQ(color.getDictionaryKey(), u"UNNAMED$a$b");
    EXPECT_FALSE(color.setNames(u"", u"RAL"));
    EXPECT_EQ(color, PvCmColor());
}

TEST(PvCmColor, IsFiledWholeFromR2004OnAndAsAnIndexBefore)
{
    for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2004}) {
        const bool isWhole = version == DwgVersion::R2004;
        PvDbDwgCopyFiler dwg;
        PvBagFiler dxf;
        dwg.setVersion(version);
        dxf.setVersion(version);
        namedRed().dwgOut(dwg);
        namedRed().dxfOut(dxf, 1);
        EXPECT_EQ(describeChain(dxf.head()), isWhole ? "63=1 421=16711680 431=RAL$3000" : "63=1");

        PvCmColor fromDwg;
        PvCmColor fromDxf;
        dwg.seek(0);
        fromDwg.dwgIn(dwg);
        fromDxf.dxfIn(dxf, 1);
        EXPECT_EQ(fromDwg, isWhole ? namedRed() : PvCmColor::fromIndex(1));
        EXPECT_EQ(fromDxf, fromDwg);
    }
}

TEST(PvCmColor, ReadingAnUnnamedColorDropsTheOldName)
{
    PvDbDwgCopyFiler filer;
    PvCmColor::fromIndex(3).dwgOut(filer);
    filer.seek(0);
    PvCmColor color = namedRed();
    color.dwgIn(filer);
    EXPECT_EQ(color, PvCmColor::fromIndex(3));
}

TEST(PvCmColor, ABadIndexInAFileBecomesByLayer)
{
    PvDbAsciiDxfFiler filer(dxfText("62|300|0|EOF"));
    PvDbAuditInfo info;
    filer.setAuditInfo(&info);
    PvCmColor color = namedRed();
    color.dxfIn(filer);
    EXPECT_EQ(info.numFixes(), 1);
    EXPECT_EQ(color, PvCmColor());
}

// A true colour holds beside its index, which is only its approximation, in whichever order the groups come; the
// read ends at the first group that is not the colour's.
TEST(PvCmColor, ReadsItsGroupsFromDxfInEitherOrder)
{
    struct Case {
        std::string groups;
        int codeOffset;
        PvCmColor color;
        int fixes;
    };
    const PvCmColor trueColor = PvCmColor::fromRGB(0, 0x80, 0xFF);
    for (const Case& test : {
             Case{"62|5|70|1", 0, PvCmColor::fromIndex(5), 0},
             Case{"62|1|420|33023|70|1", 0, trueColor, 0},
             Case{"420|33023|62|1|70|1", 0, trueColor, 0},
             Case{"430|RAL$3000|420|16711680|62|1|70|1", 0, namedRed(), 0},
             Case{"421|33023|63|1|70|1", 1, trueColor, 0},
             Case{"420|33023|62|300|70|1", 0, trueColor, 1},
             Case{"420|33023|70|1|62|1", 0, trueColor, 0},
         }) {
        SCOPED_TRACE(test.groups);
        PvDbAsciiDxfFiler filer(dxfText(test.groups + "|0|EOF"));
        PvDbAuditInfo info;
        filer.setAuditInfo(&info);
        PvCmColor color = namedRed();
        color.dxfIn(filer, test.codeOffset);
        EXPECT_EQ(color, test.color);
        EXPECT_EQ(info.numFixes(), test.fixes);
        EXPECT_EQ(filer.nextItem(), 70);
    }
}

} // namespace
