#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/OlderFormatSaves.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/filers/DxfText.h"
#include "tests/support/ExpectError.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

struct LoadedDrawing {
    explicit LoadedDrawing(const std::filesystem::path& path)
    {
        const std::string bytes = fileContents(path);
        const auto file = pvCreate<PvMemoryStream>();
        file->putBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        file->rewind();
        result = errorOf([&] { pvDbReadFile(*database, file); });
    }

    /// The styles by name, in the dictionary's order.
    std::vector<std::pair<std::string, PvDbMLeaderStylePtr>> styles() const
    {
        std::vector<std::pair<std::string, PvDbMLeaderStylePtr>> found;
        const auto dictionary = database->getMLeaderStyleDictionaryId().openObject<PvDbDictionary>();
        if (!dictionary)
            return found;
        for (const PvDbDictionary::Entry& entry : dictionary->entries())
            found.emplace_back(entry.name.toUtf8(), entry.id.openObject<PvDbMLeaderStyle>());
        return found;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    PvResult result = PvResult::Ok;
};

/// What a multileader draws with, beside the ids, which belong to each file's own records. The annotative flag is
/// left out: one program's DXF files put it in group 295.
auto drawnProperties(const PvMLeaderStyleProperties& p)
{
    return std::tuple(p.contentType, p.maxLeaderPoints, p.leaderLineType, p.leaderLineColor.color(), p.leaderLineweight,
                      p.landingEnabled, p.landingGap, p.doglegEnabled, p.doglegLength, p.arrowSize,
                      p.leftTextAttachment, p.rightTextAttachment, p.textAngleType, p.textColor.color(), p.textHeight,
                      p.frameText, p.alignSpace, p.blockScale.sx, p.blockConnectionType, p.scale, p.breakGapSize,
                      p.textAttachmentDirection, p.topTextAttachment, p.bottomTextAttachment);
}

} // namespace

// Both formats of a drawing give its multileader styles the same properties, and older ones take back from their
// round-trip record what came with later versions.
TEST(MLeaderStyle, TwinsReadTheSameStylesFromDwgAndDxf)
{
    REQUIRE_REAL_DRAWINGS();
    int compared = 0;
    for (const std::filesystem::path& dwg : realDrawings("twins", ".dwg")) {
        SCOPED_TRACE(dwg.filename().string());
        const LoadedDrawing fromDwg(dwg);
        const LoadedDrawing fromDxf(std::filesystem::path(dwg).replace_extension(".dxf"));
        if (fromDwg.result != PvResult::Ok || fromDxf.result != PvResult::Ok)
            continue;
        const auto dwgStyles = fromDwg.styles();
        const auto dxfStyles = fromDxf.styles();
        // Some programs write no multileader styles in a DWG file and the standard one in its DXF twin.
        if (dwgStyles.empty())
            continue;
        ASSERT_EQ(dwgStyles.size(), dxfStyles.size());
        for (std::size_t i = 0; i < dwgStyles.size(); ++i) {
            const auto& [name, style] = dwgStyles[i];
            ASSERT_TRUE(style) << name;
            // R13 and R14 DXF files keep a style as a proxy of its binary record, which becomes the style again,
            // under a key in capitals.
            ASSERT_TRUE(dxfStyles[i].second) << name;
            EXPECT_EQ(PvString::fromUtf8(dxfStyles[i].first).iCompare(PvString::fromUtf8(name)), 0) << name;
            EXPECT_EQ(style->name().toUtf8(), name);
            EXPECT_EQ(drawnProperties(style->properties()), drawnProperties(dxfStyles[i].second->properties()));
            EXPECT_GT(style->properties().textHeight, 0);
            EXPECT_TRUE(style->properties().textStyleId) << name;
            if (name == "Annotative") {
                EXPECT_TRUE(style->properties().annotative);
            }
            for (const auto& loaded : {style, dxfStyles[i].second}) {
                EXPECT_TRUE(loaded->xData(u"ACAD_MLEADERVER"));
                const auto extension = loaded->extensionDictionary().openObject<PvDbDictionary>();
                EXPECT_FALSE(extension && extension->has(kRoundTripRecordKey));
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 5);
}

TEST(MLeaderStyle, AuditKeepsTheLeaderPointsInRange)
{
    TestDatabase drawing;
    const auto style = pvCreate<PvDbMLeaderStyle>();
    drawing.root()->setAt(u"Notes", style);
    for (const auto& [points, errors, kept] :
         {std::tuple{5000, 0, 5000}, std::tuple{6000, 1, 2}, std::tuple{-1, 1, 2}, std::tuple{0, 0, 0}}) {
        PvMLeaderStyleProperties properties = style->properties();
        properties.maxLeaderPoints = points;
        style->setProperties(properties);
        PvDbAuditInfo info;
        info.setFixErrors(true);
        style->audit(info);
        EXPECT_EQ(info.numErrors(), errors) << points;
        EXPECT_EQ(style->properties().maxLeaderPoints, kept) << points;
    }
}

// Files before the 2010 format keep the text attachments of later versions in the style's round-trip record.
TEST(MLeaderStyle, TakesBackTheAttachmentsThatOlderFilesKeptAside)
{
    TestDatabase drawing;
    drawing.database->initialize();
    // As a reader adds it, to be converted when the load ends.
    drawing.database->file().isLoading = true;
    const auto style = pvCreate<PvDbMLeaderStyle>();
    drawing.root()->setAt(u"Notes", style);
    const PvResBufPtr entries = PvResBuf::create(102, PvString(u"ACAD_ROUNDTRIP_2010_MLEADER_STYLE"));
    entries->setNext(PvResBuf::create(272, std::int16_t{1}))
        ->setNext(PvResBuf::create(273, std::int16_t{10}))
        ->setNext(PvResBuf::create(274, std::int16_t{7}))
        ->setNext(PvResBuf::create(102, PvString(u"ACAD_ROUNDTRIP_2012_MLEADER_STYLE")))
        ->setNext(PvResBuf::create(298, std::int16_t{1}));
    pvDbAppendRoundTrip(*style, entries);

    style->composeForLoad({PvDbFileType::Dxf, DwgVersion::R2007});
    const PvMLeaderStyleProperties& properties = style->properties();
    EXPECT_EQ(properties.textAttachmentDirection, 1);
    EXPECT_EQ(properties.bottomTextAttachment, 10);
    EXPECT_EQ(properties.topTextAttachment, 7);
    EXPECT_TRUE(properties.flag298);
    EXPECT_FALSE(style->extensionDictionary());
    EXPECT_TRUE(style->xData(u"ACAD_MLEADERVER"));
    drawing.database->file().isLoading = false;
}

TEST(MLeaderStyle, TakesTheDrawingsCurrentStylesAndUnits)
{
    EXPECT_EQ(errorOf([] { pvCreate<PvDbMLeaderStyle>()->setDatabaseDefaults(); }), PvResult::NoDatabase);
    for (const bool isMetric : {false, true}) {
        SCOPED_TRACE(isMetric);
        TestDatabase drawing;
        drawing.database->initialize(isMetric);
        const auto style = pvCreate<PvDbMLeaderStyle>();
        PvMLeaderStyleProperties changed = style->properties();
        changed.defaultText = u"Note";
        changed.maxLeaderPoints = 7;
        changed.arrowSymbolId = drawing.database->getLayerZeroId();
        style->setProperties(changed);
        style->setBitFlags(3);
        style->addToDatabase(*drawing.database, u"Notes");
        style->setDatabaseDefaults();

        const PvMLeaderStyleProperties& p = style->properties();
        EXPECT_EQ(p.textStyleId, drawing.database->header().getTEXTSTYLE());
        EXPECT_EQ(p.leaderLinetypeId, drawing.database->header().getCELTYPE());
        EXPECT_FALSE(p.arrowSymbolId);
        EXPECT_EQ(p.defaultText, u"Note");
        EXPECT_EQ(p.maxLeaderPoints, 2);
        EXPECT_EQ(style->bitFlags(), 0);
        EXPECT_EQ(p.textHeight, isMetric ? 4.0 : 0.18);
        EXPECT_EQ(p.landingGap, isMetric ? 2.0 : 0.09);
        EXPECT_EQ(p.breakGapSize, isMetric ? 3.75 : 0.125);
    }
}

TEST(MLeaderStyle, IsRenamedUnderTheRulesOfStyleNames)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const auto style = pvCreate<PvDbMLeaderStyle>();
    style->addToDatabase(*drawing.database, u"Notes");
    pvCreate<PvDbMLeaderStyle>()->addToDatabase(*drawing.database, u"Callouts");
    style->setName(u"Remarks");
    EXPECT_EQ(style->name(), u"Remarks");
    for (const PvStringView refused : {u"", u"a<b", u"Callouts"})
        EXPECT_EQ(errorOf([&] { style->setName(refused); }), PvResult::InvalidInput) << PvString(refused).toUtf8();
    EXPECT_EQ(style->name(), u"Remarks");
    EXPECT_EQ(errorOf([] { pvCreate<PvDbMLeaderStyle>()->setName(u"Loose"); }), PvResult::OwnerNotSet);
}

// Files before 2010 keep the later attachments in the round-trip record, and only those that differ from a new
// style's; those before 2013 the flag 298.
TEST(MLeaderStyle, OlderVersionsKeepLaterFieldsInTheRoundTripRecord)
{
    struct Case {
        DwgVersion version;
        std::int16_t direction, top, bottom;
        bool flag298;
        std::string record;
    };
    const Case cases[] = {
        {DwgVersion::R2007, 1, 9, 10, false, "102=ACAD_ROUNDTRIP_2010_MLEADER_STYLE 272=1 273=10"},
        {DwgVersion::R2007, 0, 9, 9, false, ""},
        {DwgVersion::R2007, 0, 4, 9, true,
         "102=ACAD_ROUNDTRIP_2012_MLEADER_STYLE 298=1 102=ACAD_ROUNDTRIP_2010_MLEADER_STYLE 274=4"},
        {DwgVersion::R2010, 1, 4, 10, true, "102=ACAD_ROUNDTRIP_2012_MLEADER_STYLE 298=1"},
        {DwgVersion::R2013, 1, 4, 10, true, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.record);
        TestDatabase drawing;
        drawing.database->initialize();
        const auto style = pvCreate<PvDbMLeaderStyle>();
        PvMLeaderStyleProperties p = style->properties();
        p.textAttachmentDirection = test.direction;
        p.topTextAttachment = test.top;
        p.bottomTextAttachment = test.bottom;
        p.flag298 = test.flag298;
        style->setProperties(p);
        style->addToDatabase(*drawing.database, u"Notes");
        style->decomposeForSave({PvDbFileType::Dwg, test.version});
        const auto extension = style->extensionDictionary().openObject<PvDbDictionary>();
        const auto record = extension ? extension->getAt(kRoundTripRecordKey).openObject<PvDbXrecord>() : nullptr;
        EXPECT_EQ(record ? describeChain(record->resBufChain()) : std::string(), test.record);
    }
}

// A style's record of each version reads back to its end as it was: the text angle type and the always-left flag
// are filed only where the reader of that version reads them, from the 22nd release of the 2007 format on, for a
// style that no extended data marks as filing them.
TEST(MLeaderStyle, ItsRecordOfEachVersionReadsBackAsItWasWritten)
{
    const struct {
        DwgVersion version;
        int release;
        bool keepsOptional;
    } cases[] = {
        {DwgVersion::R2007, 0, false}, {DwgVersion::R2007, 21, false}, {DwgVersion::R2007, 22, true},
        {DwgVersion::R2010, 0, true},  {DwgVersion::R2013, 0, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(test.version) << "." << test.release);
        TestDatabase drawing;
        drawing.database->initialize();
        const auto style = pvCreate<PvDbMLeaderStyle>();
        drawing.database->addPvDbObject(style.get());
        PvMLeaderStyleProperties p = style->properties();
        p.textAngleType = 2;
        p.textAlignAlwaysLeft = true;
        p.textHeight = 0.35;
        p.blockScale.sx = 4;
        p.breakGapSize = 0.0625;
        style->setProperties(p);

        PvBinaryData bytes;
        PvDwgStream stream;
        stream.setDatabase(drawing.database.get());
        stream.setVersion(test.version, test.release);
        stream.attachForWriting(bytes);
        style->dwgOut(stream);
        const std::uint64_t end = stream.tell();
        stream.seek(0);
        const auto back = pvCreate<PvDbMLeaderStyle>();
        drawing.database->addPvDbObject(back.get());
        ASSERT_NO_THROW(back->dwgIn(stream));

        EXPECT_EQ(stream.tell(), end);
        const PvMLeaderStyleProperties& read = back->properties();
        EXPECT_EQ(read.textHeight, p.textHeight);
        EXPECT_EQ(read.blockScale.sx, p.blockScale.sx);
        EXPECT_EQ(read.breakGapSize, p.breakGapSize);
        const PvMLeaderStyleProperties defaults;
        EXPECT_EQ(read.textAngleType, test.keepsOptional ? p.textAngleType : defaults.textAngleType);
        EXPECT_EQ(read.textAlignAlwaysLeft, test.keepsOptional ? p.textAlignAlwaysLeft : defaults.textAlignAlwaysLeft);
    }
}

// Files up to R14 have no multileader styles: R13 and R14 DXF files keep them as proxies if the host keeps
// round-trip data, R13 and R14 DWG files as they are; otherwise they are left out.
TEST(MLeaderStyle, FilesWithoutTheClassKeepTheStyleAsAProxyOrLoseIt)
{
    using Saved = OlderFormatSave;
    using Case = OlderFormatCase;
    using enum PvDbFileType;
    const Case cases[] = {
        {Dxf, DwgVersion::R14, true, Saved::AsProxy},  {Dxf, DwgVersion::R13, true, Saved::AsProxy},
        {Dwg, DwgVersion::R14, true, Saved::AsItIs},   {Dxf, DwgVersion::R14, false, Saved::Dropped},
        {Dwg, DwgVersion::R14, false, Saved::Dropped}, {Dxf, DwgVersion::R12, true, Saved::Dropped},
        {Dxf, DwgVersion::R2000, true, Saved::AsItIs}, {Dxf, DwgVersion::R2000, false, Saved::AsItIs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(describe(test));
        TestDatabase drawing;
        drawing.database->initialize();
        drawing.host.setSAVEROUNDTRIP(test.savesRoundTrip);
        const PvDbObjectId id = pvCreate<PvDbMLeaderStyle>()->addToDatabase(*drawing.database, u"Notes");
        id.safeOpenObject(PvDbOpenMode::Write)->decomposeForSave(test.conversion());
        EXPECT_EQ(id.isErased(), test.saved == Saved::Dropped);
        expectProxyWhereSaved(id, test, PvDbMLeaderStyle::classDescriptor());
        if (const auto proxy = id.openObject<PvDbProxyObject>(PvDbOpenMode::Read, true)) {
            EXPECT_TRUE(proxy->xData(u"ACAD_MLEADERVER")) << "stamped on its first close";
        }
    }
}

// A DXF file may give any colour word; the style keeps it and the audit repairs it.
TEST(MLeaderStyle, AuditSetsColoursOutsideThePaletteToByBlock)
{
    TestDatabase drawing;
    const auto style = pvCreate<PvDbMLeaderStyle>();
    drawing.root()->setAt(u"Notes", style);
    constexpr std::uint32_t kAciIndex300 = 0xC300012C;
    constexpr std::uint32_t kAciIndex257 = 0xC3000101;
    readDxf(*style, pvFormat(u"100|AcDbMLeaderStyle|91|%d|93|%d|94|%d", static_cast<std::int32_t>(0xC30000FF),
                             static_cast<std::int32_t>(kAciIndex300), static_cast<std::int32_t>(kAciIndex257))
                        .toUtf8());

    PvDbAuditInfo report;
    style->audit(report);
    EXPECT_EQ(report.numErrors(), 2);
    EXPECT_EQ(style->properties().textColor.color(), kAciIndex300);
    PvDbAuditInfo repair;
    repair.setFixErrors(true);
    style->audit(repair);
    EXPECT_EQ(repair.numFixes(), 2);
    EXPECT_TRUE(style->properties().textColor.isByBlock());
    EXPECT_TRUE(style->properties().blockColor.isByBlock());
    EXPECT_EQ(style->properties().leaderLineColor.colorIndex(), 255);
}

TEST(MLeaderStyle, TextContentComesFromAndGoesToAMultilineText)
{
    TestDatabase drawing;
    drawing.database->initialize();
    const auto text = pvCreate<PvDbMText>();
    text->setAttachment(PvDbMText::Attachment::MiddleCenter);
    text->setTextStyle(drawing.database->getTextStyleStandardId());
    text->setColor(PvCmColor::fromIndex(3));
    text->setTextHeight(2.5);
    text->setContents(u"{\\C1;Note}");
    const auto style = pvCreate<PvDbMLeaderStyle>();
    style->takeDefaultsFromMText(*text);

    const auto made = style->makeDefaultMText();
    EXPECT_EQ(made->attachment(), PvDbMText::Attachment::MiddleCenter);
    EXPECT_EQ(made->textStyle(), drawing.database->getTextStyleStandardId());
    EXPECT_EQ(made->color().colorIndex(), 3);
    EXPECT_EQ(made->textHeight(), 2.5);
    EXPECT_EQ(made->contents(), u"{\\C1;Note}");
}

TEST(MLeaderStyle, KeepsATextAttachmentForEachSideOfLeaders)
{
    using Direction = PvDbMLeaderStyle::LeaderDirection;
    const auto style = pvCreate<PvDbMLeaderStyle>();
    // A new style's left, right, top and bottom attachments.
    const std::pair<Direction, std::int16_t> defaults[] = {
        {Direction::Left, 1}, {Direction::Right, 6}, {Direction::Top, 9}, {Direction::Bottom, 9}};
    for (const auto& [direction, attachment] : defaults)
        EXPECT_EQ(style->textAttachment(direction), attachment);

    style->setTextAttachment(3, Direction::Right);
    style->setTextAttachment(10, Direction::Bottom);
    EXPECT_EQ(style->properties().rightTextAttachment, 3);
    EXPECT_EQ(style->properties().bottomTextAttachment, 10);
    EXPECT_EQ(style->textAttachment(Direction::Left), 1);

    EXPECT_PV_ERROR(style->textAttachment(static_cast<Direction>(5)), PvResult::InvalidInput);
    EXPECT_PV_ERROR(style->setTextAttachment(2, static_cast<Direction>(0)), PvResult::InvalidInput);
}

TEST(MLeaderStyle, NewMultileadersTakeTheCurrentStyleOrAStandardOneMadeForThem)
{
    TestDatabase empty;
    const PvDbObjectId made = pvDbCurrentMLeaderStyle(*empty.database);
    const auto styles = empty.database->getMLeaderStyleDictionaryId().openObject<PvDbDictionary>();
    ASSERT_TRUE(styles);
    EXPECT_EQ(styles->numEntries(), 1u);
    EXPECT_EQ(styles->getAt(u"Standard"), made);
    EXPECT_EQ(empty.database->header().getCMLEADERSTYLE(), made);
    EXPECT_EQ(pvDbCurrentMLeaderStyle(*empty.database), made);

    TestDatabase withStyles;
    const PvDbObjectId first = pvCreate<PvDbMLeaderStyle>()->addToDatabase(*withStyles.database, u"Notes");
    pvCreate<PvDbMLeaderStyle>()->addToDatabase(*withStyles.database, u"Callouts");
    EXPECT_EQ(pvDbCurrentMLeaderStyle(*withStyles.database), first);
    EXPECT_EQ(withStyles.database->header().getCMLEADERSTYLE(), first);

    TestDatabase misfiled;
    misfiled.root()->setAt(u"ACAD_MLEADERSTYLE", pvCreate<PvDbPlaceHolder>());
    EXPECT_EQ(errorOf([&] { pvDbCurrentMLeaderStyle(*misfiled.database); }), PvResult::NotThatKindOfClass);
}
