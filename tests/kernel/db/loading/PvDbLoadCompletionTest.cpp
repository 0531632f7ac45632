#include "kernel/db/loading/PvDbLoadCompletion.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/loading/PvDbVariableDictionary.h"

#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

/// A drawing of that version as a DXF reader leaves it, with the current text style of the height given.
struct ReadDrawing {
    ReadDrawing(DwgVersion version, double styleHeight)
    {
        database->file().isLoading = true;
        database->file().type = PvDbFileType::Dxf;
        database->file().loadedVersion.version = version;
        database->initialize();
        const auto styles = database->getTextStyleTableId().safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write);
        const auto style = pvCreate<PvDbTextStyleTableRecord>();
        style->setName(u"Notes");
        style->setTextSize(styleHeight);
        database->header().stored().TEXTSTYLE = styles->add(style.get());
        database->header().stored().TEXTSIZE = 0.3;
        database->header().stored().LUPREC = 6;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

} // namespace

TEST(LoadCompletion, TextSizeTakesOnlyAFixedHeightOfTheCurrentStyle)
{
    for (const auto& [styleHeight, expected] : {std::pair{0.0, 0.3}, std::pair{5.0, 5.0}}) {
        ReadDrawing drawing(DwgVersion::R2000, styleHeight);
        pvDbFinishLoad(*drawing.database, PvDbLoaderKind::Dxf);
        EXPECT_DOUBLE_EQ(drawing.database->header().getTEXTSIZE(), expected) << styleHeight;
    }
}

TEST(LoadCompletion, ACurrentStyleThatTheFileLostIsReportedAndTheLoadGoesOn)
{
    ReadDrawing drawing(DwgVersion::R2000, 5);
    drawing.database->header().stored().TEXTSTYLE = drawing.database->getLayerZeroId();
    EXPECT_EQ(errorOf([&] { pvDbFinishLoad(*drawing.database, PvDbLoaderKind::Dxf); }), PvResult::Ok);
    EXPECT_DOUBLE_EQ(drawing.database->header().getTEXTSIZE(), 0.3);
    EXPECT_EQ(drawing.host.warnings.size(), 1u);
}

TEST(LoadCompletion, OlderFilesGetTheHeaderValuesThatCameLater)
{
    struct Case {
        DwgVersion version;
        std::int16_t dimdec;
        std::int16_t dimtmove;
        bool modelLinetypeScale;
    };
    const Case kCases[] = {
        {DwgVersion::R12, 6, 2, false},
        {DwgVersion::R14, 4, 2, false},
        {DwgVersion::R2010, 4, 0, true},
    };
    for (const Case& c : kCases) {
        ReadDrawing drawing(c.version, 0);
        pvDbFinishLoad(*drawing.database, PvDbLoaderKind::Dxf);
        const PvDbHeader& header = drawing.database->header();
        EXPECT_EQ(header.getDimdec(), c.dimdec) << static_cast<int>(c.version);
        EXPECT_EQ(header.getDimtdec(), c.dimdec);
        EXPECT_EQ(header.getDimtmove(), c.dimtmove);
        EXPECT_EQ(header.getMSLTSCALE(), c.modelLinetypeScale);
        EXPECT_EQ(drawing.database->originalFileVersion(), DwgVersion::Current);
    }
}

namespace {

void addVariable(PvDbDatabase& database, PvStringView key, PvStringView text)
{
    const auto root = database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    auto variables = root->getAt<PvDbDictionary>(kVariableDictionaryKey, PvDbOpenMode::Write);
    if (!variables) {
        variables = pvCreate<PvDbDictionary>();
        root->setAt(kVariableDictionaryKey, variables);
    }
    const auto entry = pvCreate<PvDbDictionaryVar>();
    entry->setValue(text);
    variables->setAt(key, entry);
}

} // namespace

TEST(LoadCompletion, TheVariableDictionaryGivesTheHeaderWhatTheFileHadNoRoomFor)
{
    ReadDrawing drawing(DwgVersion::R2000, 0);
    PvDbDatabase& database = *drawing.database;
    addVariable(database, u"XCLIPFRAME", u"1");
    addVariable(database, u"WIPEOUTFRAME", u"0");
    addVariable(database, u"HPORIGIN", u"2.500000;-1.000000");
    addVariable(database, u"HIDETEXT", u"0");
    // Refused by its setter, and skipped with a warning.
    addVariable(database, u"LIGHTINGUNITS", u"9");
    // Not a text at all.
    database.getNamedObjectsDictionaryId()
        .safeOpenObject<PvDbDictionary>()
        ->getAt<PvDbDictionary>(kVariableDictionaryKey, PvDbOpenMode::Write)
        ->setAt(u"FIELDEVAL", pvCreate<PvDbPlaceHolder>());

    pvDbFinishLoad(database, PvDbLoaderKind::Dxf);
    const PvDbHeader& header = database.header();
    EXPECT_EQ(header.getXCLIPFRAME(), 1);
    EXPECT_EQ(header.getWIPEOUTFRAME(), 0);
    EXPECT_EQ(header.getHPORIGIN(), PvGePoint2d(2.5, -1));
    EXPECT_FALSE(header.getHIDETEXT());
    EXPECT_EQ(header.getLIGHTINGUNITS(), 2);
    EXPECT_EQ(header.getFIELDEVAL(), 31);
    EXPECT_EQ(drawing.host.warnings.size(), 2u);
}

namespace {

/// An audit that keeps every line it is given.
struct RecordingAudit : PvDbAuditInfo {
    void printError(PvStringView name, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        lines.push_back({PvString(name).toUtf8(), PvString(value).toUtf8(), PvString(validation).toUtf8(),
                         PvString(repair).toUtf8()});
    }
    std::vector<std::vector<std::string>> lines;
};

PvDbObjectId variableEntry(PvDbDatabase& database, PvStringView key)
{
    return database.getNamedObjectsDictionaryId()
        .safeOpenObject<PvDbDictionary>()
        ->getAt<PvDbDictionary>(kVariableDictionaryKey, PvDbOpenMode::Read)
        ->getAt(key);
}

} // namespace

// A refused value goes to the audit log of a recovering load, which drops its entry only when it mends, and to the
// host otherwise, with its entry dropped.
TEST(LoadCompletion, ARefusedValueOfTheVariableDictionaryIsReportedWhereTheLoadReports)
{
    for (const bool recovering : {false, true}) {
        for (const bool mending : {false, true}) {
            if (!recovering && mending)
                continue;
            ReadDrawing drawing(DwgVersion::R2007, 0);
            PvDbDatabase& database = *drawing.database;
            addVariable(database, u"LIGHTINGUNITS", u"9");
            const PvDbObjectId entry = variableEntry(database, u"LIGHTINGUNITS");
            RecordingAudit audit;
            audit.setFixErrors(mending);
            if (recovering)
                database.file().recoverInfo = &audit;

            EXPECT_EQ(errorOf([&] { pvDbApplyVariableDictionary(database); }), PvResult::Ok);
            EXPECT_EQ(database.header().getLIGHTINGUNITS(), 2);
            if (recovering) {
                const std::vector<std::string> line{"Database header", "System Variable \"LIGHTINGUNITS\"", "Invalid",
                                                    "Ignored"};
                EXPECT_EQ(audit.lines, std::vector<std::vector<std::string>>{line});
                EXPECT_EQ(audit.numErrors(), 1);
                EXPECT_EQ(audit.numFixes(), mending ? 1 : 0);
                EXPECT_TRUE(drawing.host.warnings.empty());
            } else {
                EXPECT_EQ(drawing.host.warnings, std::vector<std::string>{"Cannot set LIGHTINGUNITS to that value."});
            }
            EXPECT_EQ(entry.isErased(), !recovering || mending) << recovering << mending;
            database.file().recoverInfo = nullptr;
        }
    }
}

namespace {

void addRoundTrip(PvDbDatabase& database, PvStringView key, PvResBufChain items)
{
    const auto root = database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    auto record = root->getAt<PvDbDictionary>(u"ACDBHEADERROUNDTRIPXREC", PvDbOpenMode::Write);
    if (!record) {
        record = pvCreate<PvDbDictionary>();
        root->setAt(u"ACDBHEADERROUNDTRIPXREC", record);
    }
    const auto entry = pvCreate<PvDbXrecord>();
    record->setAt(key, entry);
    entry->setFromResBufChain(items.head());
}

} // namespace

// What a newer program kept for an R14 file in its round-trip record.
TEST(LoadCompletion, AnR14DrawingTakesBackWhatItsFileHadNoRoomFor)
{
    ReadDrawing drawing(DwgVersion::R14, 0);
    PvDbDatabase& database = *drawing.database;
    constexpr int kLineWeight25Index = 7;
    constexpr int kLineWeightDisplayOff = 1 << 9;
    addRoundTrip(database, u"INSUNITS", PvResBufChain().append(90, 4));
    addRoundTrip(database, u"HYPERLINKBASE", PvResBufChain().append(1, u"plans/"));
    addRoundTrip(database, u"LWETCUNION", PvResBufChain().append(90, kLineWeight25Index | kLineWeightDisplayOff));
    addRoundTrip(database, u"DIMSTYLEDATA",
                 PvResBufChain()
                     .append(1000, u"DSTYLE")
                     .append(1002, u"{")
                     .append(1070, 40)
                     .append(40, 2.5)
                     .append(1070, 140)
                     .append(40, 0.18)
                     .append(1002, u"}"));
    addRoundTrip(database, u"TSTACKSIZE", PvResBufChain().append(1, u"not a number"));
    addRoundTrip(database, u"COLORDICT", PvResBufChain().append(340, database.getLayerZeroId()));

    pvDbFinishLoad(database, PvDbLoaderKind::Dxf);
    const PvDbHeader& header = database.header();
    EXPECT_EQ(header.getINSUNITS(), PvDbUnits::Millimeters);
    EXPECT_EQ(header.getHYPERLINKBASE(), u"plans/");
    EXPECT_EQ(header.getCELWEIGHT(), PvLineWeight::W025);
    EXPECT_FALSE(header.getLWDISPLAY());
    EXPECT_DOUBLE_EQ(header.getDimscale(), 2.5);
    EXPECT_DOUBLE_EQ(header.getDimtxt(), 0.18);
    EXPECT_EQ(drawing.host.warnings.size(), 1u);
    // The colour dictionary comes back, under a handle of its own when the one kept is taken, and the record goes.
    const auto root = database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>();
    EXPECT_FALSE(root->has(u"ACDBHEADERROUNDTRIPXREC"));
    EXPECT_TRUE(root->getAt<PvDbDictionary>(u"ACAD_COLOR", PvDbOpenMode::Read));
}

namespace {

PvString variableText(PvDbDatabase& database, PvStringView key)
{
    const auto entry = variableEntry(database, key).openObject<PvDbDictionaryVar>();
    return entry ? entry->value() : PvString(u"(none)");
}

} // namespace

// Files up to R2000 keep more in the dictionary than newer ones, some of it under older keys.
TEST(LoadCompletion, TheVariableDictionaryOfAnR2000FileIsReadInItsOwnLayout)
{
    const struct {
        std::vector<std::pair<PvStringView, PvStringView>> entries;
        int obscuredColor;
        int indexControl;
        std::vector<std::pair<PvStringView, PvStringView>> left; ///< "(none)" for a key that is gone
    } cases[] = {
        {{{u"OBSCOLOR", u"3"}, {u"OBSLTYPE", u"5"}, {u"INDEXCTL", u"7"}},
         3,
         3,
         {{u"OBSCOLOR", u"3"}, {u"OBSCUREDCOLOR", u"(none)"}, {u"INDEXCTL", u"3"}}},
        {{{u"OBSCOLOR", u"3"}, {u"OBSCUREDCOLOR", u"4"}, {u"INDEXCTL", u""}},
         4,
         0,
         {{u"OBSCOLOR", u"3"}, {u"OBSCUREDCOLOR", u"4"}, {u"INDEXCTL", u""}}},
        {{{u"PSOLWIDTH", u"0.500000"}, {u"PSOLHEIGHT", u"8.000000"}, {u"CANNOSCALE", u"1:2"}},
         257,
         0,
         {{u"PSOLWIDTH", u"(none)"}, {u"PSOLHEIGHT", u"(none)"}, {u"CANNOSCALE", u"(none)"}}},
    };
    for (const auto& test : cases) {
        ReadDrawing drawing(DwgVersion::R2000, 0);
        PvDbDatabase& database = *drawing.database;
        for (const auto& [key, text] : test.entries)
            addVariable(database, key, text);
        pvDbApplyVariableDictionary(database);
        const std::size_t row = &test - cases;
        EXPECT_EQ(database.header().getOBSCUREDCOLOR(), test.obscuredColor) << row;
        EXPECT_EQ(database.header().getINDEXCTL(), test.indexControl) << row;
        for (const auto& [key, text] : test.left)
            EXPECT_EQ(variableText(database, key), PvString(text)) << row << " " << PvString(key).toUtf8();
        if (row == 2) {
            EXPECT_DOUBLE_EQ(database.header().getPSOLWIDTH(), 0.5);
            EXPECT_DOUBLE_EQ(database.header().getPSOLHEIGHT(), 8.0);
        }
    }

    // A newer file keeps these in its header: its dictionary's entries are not read, and stay.
    ReadDrawing newer(DwgVersion::R2004, 0);
    addVariable(*newer.database, u"PSOLWIDTH", u"0.500000");
    pvDbApplyVariableDictionary(*newer.database);
    EXPECT_DOUBLE_EQ(newer.database->header().getPSOLWIDTH(), 0.25);
    EXPECT_EQ(variableText(*newer.database, u"PSOLWIDTH"), u"0.500000");
}

TEST(LoadCompletion, AStyleOfTheVariableDictionaryIsFoundByNameAndTheEmptyNameIsTheStandardOne)
{
    ReadDrawing drawing(DwgVersion::R2007, 0);
    PvDbDatabase& database = *drawing.database;
    addVariable(database, u"CTABLESTYLE", u"");
    addVariable(database, u"CMLEADERSTYLE", u"Missing");
    addVariable(database, u"CVIEWDETAILSTYLE", u"");
    const PvDbObjectId leaderStyle = database.header().getCMLEADERSTYLE();
    const PvDbObjectId missing = variableEntry(database, u"CMLEADERSTYLE");
    pvDbApplyVariableDictionary(database);

    const auto tableStyles = database.getTableStyleDictionaryId().safeOpenObject<PvDbDictionary>();
    EXPECT_EQ(database.header().getCTABLESTYLE(), tableStyles->getAt(u"Standard"));
    EXPECT_FALSE(database.header().getCTABLESTYLE().isNull());
    const auto detailStyles = database.getDetailViewStyleDictionaryId().safeOpenObject<PvDbDictionary>();
    EXPECT_EQ(database.header().getCVIEWDETAILSTYLE(), detailStyles->getAt(u"Imperial24"));
    EXPECT_EQ(database.header().getCMLEADERSTYLE(), leaderStyle);
    EXPECT_TRUE(missing.isErased());
    EXPECT_EQ(drawing.host.warnings, std::vector<std::string>{"Cannot set CMLEADERSTYLE to that value."});
}

// A save in R14 took the colour and material dictionaries out and kept their handles in the round-trip record.
TEST(LoadCompletion, AnR14DrawingGetsBackItsColourDictionaryUnderItsKeptHandle)
{
    ReadDrawing drawing(DwgVersion::R14, 0);
    PvDbDatabase& database = *drawing.database;
    const PvDbHandle kept(0x1F00);
    addRoundTrip(database, u"COLORDICT", PvResBufChain().append(340, kept));
    pvDbApplyVariableDictionary(database);

    const auto root = database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>();
    const auto colors = root->getAt<PvDbDictionary>(u"ACAD_COLOR", PvDbOpenMode::Read);
    ASSERT_TRUE(colors);
    EXPECT_EQ(colors->objectId().getHandle(), kept);
    EXPECT_EQ(colors->numEntries(), 0u);
    EXPECT_FALSE(root->has(u"ACAD_MATERIAL"));
    EXPECT_FALSE(root->has(u"ACDBHEADERROUNDTRIPXREC"));
}
