#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleRoundTrip.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

class PvDbDimStyleTest : public testing::Test, public TestDrawing
{
protected:
    PvDbDimStyleTest() { database->storeId(PvDbWellKnown::DimStyleTable, add<PvDbDimStyleTable>()); }

    PvDbDimStyleTableRecordPtr addStyle(const PvString& name)
    {
        return addRecord(database->getDimStyleTableId(), name)
            .safeOpenObject<PvDbDimStyleTableRecord>(PvDbOpenMode::Write);
    }
};

TEST_F(PvDbDimStyleTest, EveryVersionOfDwgKeepsWhatItHasRoomFor)
{
    const auto style = addStyle(u"Architectural");
    PvDbDimVars vars;
    vars.dimscale = 48;
    vars.dimpost = u"<> mm";
    vars.dimclrd = PvCmColor::fromIndex(1);
    vars.dimtzin = 8;
    vars.dimatfit = 3;
    vars.dimtmove = 1;
    vars.dimlunit = 4;
    vars.dimfrac = 2;
    vars.dimtxsty = add();
    vars.dimjogang = 0.5;
    vars.dimltype = database->getLinetypeContinuousId();
    vars.dimmzs = u"cm";
    style->setDimVars(vars);

    struct Case {
        DwgVersion version;
        bool hasJogAngle;
        bool hasSubUnits;
    };
    for (const Case& test : {Case{DwgVersion::R14, false, false}, Case{DwgVersion::R2000, false, false},
                             Case{DwgVersion::R2004, false, false}, Case{DwgVersion::R2007, true, false},
                             Case{DwgVersion::R2010, true, true}, Case{DwgVersion::R2013, true, true}}) {
        SCOPED_TRACE(pvDwgVersionName(test.version));
        const auto copy = addStyle(pvFormat(u"Copy %d", static_cast<int>(test.version)));
        copyThroughDwg(*style, *copy, test.version);
        const PvDbDimVars& read = copy->dimVars();
        EXPECT_EQ(read.dimscale, 48);
        EXPECT_EQ(read.dimpost, u"<> mm");
        EXPECT_EQ(read.dimclrd.colorIndex(), 1);
        EXPECT_EQ(read.dimtzin, 8);
        EXPECT_EQ(read.dimatfit, 3) << "R14 keeps it and dimtmove in one number";
        EXPECT_EQ(read.dimtmove, 1);
        EXPECT_EQ(read.dimlunit, 4) << "R14 keeps it and dimfrac in one number";
        EXPECT_EQ(read.dimfrac, 2);
        EXPECT_EQ(read.dimtxsty, vars.dimtxsty);
        EXPECT_EQ(read.dimjogang == 0.5, test.hasJogAngle);
        EXPECT_EQ(read.dimltype == vars.dimltype, test.hasJogAngle);
        EXPECT_EQ(read.dimmzs == u"cm", test.hasSubUnits);
        EXPECT_TRUE(copy->haveVariablesChanged());
    }
}

/// R14 packs eight of them into one byte, later versions give each a bit of its own.
TEST_F(PvDbDimStyleTest, EveryVersionOfDwgKeepsEachFlagApart)
{
    constexpr bool PvDbDimVars::*kFlags[] = {&PvDbDimVars::dimtol, &PvDbDimVars::dimlim,  &PvDbDimVars::dimtih,
                                             &PvDbDimVars::dimtoh, &PvDbDimVars::dimse1,  &PvDbDimVars::dimse2,
                                             &PvDbDimVars::dimalt, &PvDbDimVars::dimtofl, &PvDbDimVars::dimsah,
                                             &PvDbDimVars::dimtix, &PvDbDimVars::dimsoxd};
    const auto style = addStyle(u"Flags");
    int copies = 0;
    for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2000, DwgVersion::R2013}) {
        for (std::size_t set = 0; set < std::size(kFlags); ++set) {
            SCOPED_TRACE(testing::Message() << pvDwgVersionName(version) << ", flag " << set);
            PvDbDimVars vars;
            for (std::size_t flag = 0; flag < std::size(kFlags); ++flag)
                vars.*kFlags[flag] = flag == set;
            style->setDimVars(vars);
            const auto copy = addStyle(pvFormat(u"Copy %d", ++copies));
            copyThroughDwg(*style, *copy, version);
            for (std::size_t flag = 0; flag < std::size(kFlags); ++flag)
                EXPECT_EQ(copy->dimVars().*kFlags[flag], flag == set) << "flag " << flag;
        }
    }
}

TEST_F(PvDbDimStyleTest, DxfLeavesOutWhatHasItsDefault)
{
    const auto style = addStyle(u"Plain");
    PvDbDimVars vars;
    vars.dimtxsty = add();
    style->setDimVars(vars);
    PvBagFiler filer(database.get());
    filer.setVersion(DwgVersion::R2000);
    style->writeDxfFields(filer);
    std::vector<std::string> groups = groupsIn(filer.head());
    const auto own = std::find(groups.begin(), groups.end(), "70=0");
    ASSERT_NE(own, groups.end());
    std::vector<std::string> variables(own + 1, groups.end());
    std::ranges::sort(variables);
    // A list in memory takes the colours as well.
    EXPECT_EQ(variables, (std::vector<std::string>{"176=0", "177=0", "178=0",
                                                   "340=" + vars.dimtxsty.getHandle().toString().toUtf8()}));
}

TEST_F(PvDbDimStyleTest, SettersCheckTheirValuesAndTheCurrentStyleStays)
{
    const auto style = addStyle(u"Checked");
    EXPECT_EQ(errorOf([&] { style->setDimscale(-1); }), PvResult::InvalidInput);
    EXPECT_EQ(style->dimscale(), 1);
    style->setDimscale(2);
    EXPECT_EQ(style->dimscale(), 2);
    EXPECT_EQ(errorOf([&] { style->setDimtxsty(database->getLayerZeroId()); }), PvResult::InvalidInput);

    database->header().setDIMSTYLE(style->objectId());
    EXPECT_EQ(style->erase(), PvResult::ObjectCantBeErased);
    const auto other = addStyle(u"Other");
    EXPECT_EQ(other->erase(), PvResult::Ok);
}

TEST_F(PvDbDimStyleTest, TheSecondArrowheadsCountOnlyWhenSeparate)
{
    const auto style = addStyle(u"Arrows");
    const PvDbObjectId dot = addRecord(database->getBlockTableId(), u"_Dot");
    PvDbDimVars vars = style->dimVars();
    vars.dimblk = dot;
    vars.dimsah = true;
    style->setDimVars(vars);
    EXPECT_EQ(style->arrowBlockId(0), dot) << "dimblk1 is null";
    vars.dimblk1 = addRecord(database->getBlockTableId(), u"_Oblique");
    style->setDimVars(vars);
    EXPECT_EQ(style->arrowBlockId(0), vars.dimblk1);
    EXPECT_EQ(style->arrowBlockId(1), dot);
}

} // namespace

namespace {

std::vector<std::string> roundTripRecordOf(const PvDbObject& object)
{
    const auto record = object.findXrecord(kRoundTripRecordKey);
    return record ? groupsIn(record->resBufChain()) : std::vector<std::string>();
}

} // namespace

// R14 lacks the variables that R2000 added: a save keeps those that differ from a new style's in a block of the
// round-trip record, and a load takes them back and drops the record.
TEST_F(PvDbDimStyleTest, R14FilesKeepLaterVariablesInTheRoundTripRecord)
{
    const auto style = addStyle(u"Decimal");
    PvDbDimVars vars = style->dimVars();
    vars.dimlunit = 6;
    vars.dimdsep = u',';
    style->setDimVars(vars);
    style->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    // Behind what the record keeps of its own, such as its name.
    const std::vector<std::string> record = roundTripRecordOf(*style);
    ASSERT_GE(record.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(record.end() - 8, record.end()),
              (std::vector<std::string>{"102=ACADR14ROUNDTRIP", "1000=DSTYLE", "1002={", "1070=277", "70=6", "1070=278",
                                        "70=44", "1002=}"}));

    vars.dimlunit = 2;
    vars.dimdsep = u'.';
    style->setDimVars(vars);
    composeAgain(*style, DwgVersion::R14);
    EXPECT_EQ(style->dimlunit(), 6);
    EXPECT_EQ(style->dimdsep(), u',');
    EXPECT_FALSE(style->extensionDictionary());
}

// Styles of older files derive what those files never had: the leader's arrowhead, and before R13 the units.
TEST_F(PvDbDimStyleTest, OlderFilesDeriveTheLeaderArrowAndTheUnits)
{
    const PvDbObjectId dot = addBlock(u"_DOT")->objectId();
    const PvDbObjectId open = addBlock(u"_OPEN")->objectId();
    for (const auto& [dimblk, dimblk1, expected] :
         {std::tuple{dot, open, dot}, std::tuple{PvDbObjectId(), open, open}}) {
        const auto style = addStyle(u"Leaders");
        PvDbDimVars vars = style->dimVars();
        vars.dimblk = dimblk;
        vars.dimblk1 = dimblk1;
        style->setDimVars(vars);
        composeAgain(*style, DwgVersion::R14);
        EXPECT_EQ(style->dimldrblk(), expected);
        style->erase();
    }
    database->header().setLUNITS(4);
    const auto style = addStyle(u"Feet");
    composeAgain(*style, DwgVersion::R12);
    EXPECT_EQ(style->dimlunit(), 4);
    EXPECT_EQ(style->dimfrac(), 0);
}

// R2000 to R2004 keep the variables of the 2007 format in extended data, one application each.
TEST_F(PvDbDimStyleTest, R2000FilesKeepLaterVariablesInExtendedData)
{
    const auto style = addStyle(u"Fixed");
    PvDbDimVars vars = style->dimVars();
    vars.dimfxlon = true;
    vars.dimfxl = 3.0;
    vars.dimtfill = 2;
    vars.dimtfillclr = PvCmColor::fromRGB(1, 2, 3);
    style->setDimVars(vars);
    style->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2000});
    EXPECT_EQ(groupsIn(style->xData(u"ACAD_DSTYLE_DIMEXT_ENABLED")),
              (std::vector<std::string>{"1001=ACAD_DSTYLE_DIMEXT_ENABLED", "1070=383", "1070=1"}));
    EXPECT_EQ(groupsIn(style->xData(u"ACAD_DSTYLE_DIMEXT_LENGTH")),
              (std::vector<std::string>{"1001=ACAD_DSTYLE_DIMEXT_LENGTH", "1070=378", "1040=3.0"}));
    const PvResBufPtr fill = style->xData(u"ACAD_DSTYLE_DIMTEXT_FILL");
    ASSERT_TRUE(fill);
    const PvResBuf* chunk = pvFindRoundTripValue(fill.get(), 377);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->getBinaryChunk().size(), 24u);

    style->setDimVars(PvDbDimVars());
    composeAgain(*style, DwgVersion::R2000);
    EXPECT_TRUE(style->dimfxlon());
    EXPECT_EQ(style->dimfxl(), 3.0);
    EXPECT_EQ(style->dimtfill(), 2);
    EXPECT_EQ(style->dimtfillclr(), PvCmColor::fromRGB(1, 2, 3));
    for (const PvStringView app :
         {u"ACAD_DSTYLE_DIMEXT_ENABLED", u"ACAD_DSTYLE_DIMEXT_LENGTH", u"ACAD_DSTYLE_DIMTEXT_FILL"})
        EXPECT_FALSE(style->xData(app));
}

TEST_F(PvDbDimStyleTest, NothingIsKeptWhenTheHostSavesNoRoundTripData)
{
    host.setSAVEROUNDTRIP(false);
    const auto style = addStyle(u"Plain");
    PvDbDimVars vars = style->dimVars();
    vars.dimlunit = 6;
    vars.dimfxlon = true;
    style->setDimVars(vars);
    style->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_FALSE(style->extensionDictionary());
    EXPECT_FALSE(style->hasXData());
}

// Other objects' blocks in the record stay, after the style has taken its own.
TEST_F(PvDbDimStyleTest, ARecordKeepsTheBlocksOfOthers)
{
    const auto style = addStyle(u"Shared");
    pvDbAppendRoundTrip(*style, PvResBufChain()
                                    .append(102, PvString(u"ACADR14ROUNDTRIP"))
                                    .append(1000, PvString(u"DSTYLE"))
                                    .append(1002, PvString(u"{"))
                                    .append(1070, std::int16_t{289})
                                    .append(70, std::int16_t{1})
                                    .append(1002, PvString(u"}"))
                                    .append(102, PvString(u"ACAD_HATCH_ROUNDTRIP"))
                                    .append(70, std::int16_t{5})
                                    .head());
    composeAgain(*style, DwgVersion::R14);
    EXPECT_EQ(style->dimatfit(), 1);
    EXPECT_EQ(roundTripRecordOf(*style), (std::vector<std::string>{"102=ACAD_HATCH_ROUNDTRIP", "70=5"}));
}

// The jog height and the text alignment switch live in extended data only: a code, then its value.
TEST_F(PvDbDimStyleTest, JogHeightAndTextAlignmentComeFromTheirValues)
{
    const auto style = addStyle(u"Jogged");
    EXPECT_EQ(style->dimjag(), 1.5);
    EXPECT_FALSE(style->dimtaln());
    pvDbNewRegApp(*database, u"ACAD_DSTYLE_DIMJAG");
    pvDbNewRegApp(*database, u"ACAD_DSTYLE_DIMTALN");
    style->setXData(PvResBufChain()
                        .append(1001, PvString(u"ACAD_DSTYLE_DIMJAG"))
                        .append(1070, std::int16_t{388})
                        .append(1040, 0.75)
                        .append(1001, PvString(u"ACAD_DSTYLE_DIMTALN"))
                        .append(1070, std::int16_t{392})
                        .append(1070, std::int16_t{0})
                        .head());
    EXPECT_EQ(style->dimjag(), 0.75);
    // The code 392 itself is no value.
    EXPECT_FALSE(style->dimtaln());
}

// Files before 2007 keep the suffixes as bytes of the drawing's code page (1252 here); a Cyrillic font reads
// the bytes EC EC, "ìì" in 1252, as "мм".
TEST_F(PvDbDimStyleTest, OldSuffixesReadAsTheirTextStylesFontDoes)
{
    database->storeId(PvDbWellKnown::TextStyleTable, add<PvDbTextStyleTable>());
    const PvDbObjectId cyrillic = addRecord(database->getTextStyleTableId(), u"Cyrillic");
    cyrillic.safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write)->setFont(u"Arial", false, false, 204, 34);
    const PvDbObjectId shapeFont = addRecord(database->getTextStyleTableId(), u"Shapes");
    constexpr PvStringView kAsStored = u"<> \u00EC\u00EC";
    constexpr PvStringView kCyrillic = u"<> \u043C\u043C";
    struct Case {
        PvDbFileType format;
        DwgVersion version;
        PvDbObjectId textStyle;
        PvStringView suffix;
        PvStringView expected;
    };
    const Case cases[] = {
        {PvDbFileType::Dwg, DwgVersion::R2004, cyrillic, kAsStored, kCyrillic},
        {PvDbFileType::Dwg, DwgVersion::R14, cyrillic, kAsStored, kCyrillic},
        {PvDbFileType::Dwg, DwgVersion::R2007, cyrillic, kAsStored, kAsStored},
        {PvDbFileType::Dxf, DwgVersion::R2004, cyrillic, kAsStored, kCyrillic},
        {PvDbFileType::Dxf, DwgVersion::R2007, cyrillic, kAsStored, kAsStored},
        {PvDbFileType::Dwg, DwgVersion::R2004, shapeFont, kAsStored, kAsStored},
        {PvDbFileType::Dwg, DwgVersion::R2004, cyrillic, u"\\fArial|c204;\u00EC", u"\\fArial|c204;\u00EC"},
    };
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(n);
        const auto style = addStyle(pvFormat(u"Style %d", n++));
        PvDbDimVars vars = style->dimVars();
        vars.dimtxsty = test.textStyle;
        vars.dimpost = PvString(test.suffix);
        vars.dimapost = PvString(test.suffix);
        style->setDimVars(vars);
        style->id()->set(PvDbStub::Flag::Composed, false);
        style->composeForLoad({.format = test.format, .version = test.version});
        EXPECT_EQ(style->dimVars().dimpost, test.expected);
        EXPECT_EQ(style->dimVars().dimapost, test.expected);
    }
}
