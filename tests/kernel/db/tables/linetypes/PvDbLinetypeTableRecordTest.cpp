#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbStandardsExemption.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

using DashFlag = PvGiLinetypeDash::Flag;

class PvDbLinetypeRecordTest : public testing::Test, public TestDatabase
{
protected:
    PvDbLinetypeRecordTest() { database->initialize(); }

    /// A record in the drawing, open for write, with dashes of these lengths.
    PvDbLinetypeTableRecordPtr addLinetype(const PvString& name, std::initializer_list<double> lengths = {})
    {
        const auto record = pvCreate<PvDbLinetypeTableRecord>();
        record->setName(name);
        record->setNumDashes(static_cast<int>(lengths.size()));
        int index = 0;
        for (const double length : lengths)
            record->setDashLengthAt(index++, length);
        const PvDbObjectId id =
            database->getLinetypeTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(record.get());
        return id.safeOpenObject<PvDbLinetypeTableRecord>(PvDbOpenMode::Write);
    }

    static PvGiLinetypeDash textDash(const PvString& text)
    {
        return {.length = -0.25, .flags = DashFlag::Text, .text = text};
    }

    /// The bytes of the record's DWG fields, and what a record reads back from them.
    struct Written {
        std::size_t bytes = 0;
        PvDbLinetypeTableRecordPtr readBack;
    };
    Written throughDwg(const PvDbLinetypeTableRecord& record, DwgVersion version) const
    {
        PvBinaryData bytes;
        PvDwgStream filer;
        filer.setDatabase(database.get());
        filer.setVersion(version);
        filer.attachForWriting(bytes);
        record.writeDwgFields(filer);
        const std::uint64_t end = filer.tell();
        filer.seek(0);
        auto copy = pvCreate<PvDbLinetypeTableRecord>();
        copy->readDwgFields(filer);
        EXPECT_EQ(filer.tell(), end) << "everything written is read";
        return {bytes.size(), copy};
    }
};

TEST_F(PvDbLinetypeRecordTest, APatternIsAsLongAsItsDashesUnlessALengthIsStored)
{
    const auto fresh = pvCreate<PvDbLinetypeTableRecord>();
    EXPECT_EQ(fresh->numDashes(), 0);
    EXPECT_EQ(fresh->patternLength(), 0.0);
    EXPECT_EQ(fresh->alignment(), 'A');

    const auto dashed = addLinetype(u"Dashed", {0.5, -0.25, 0, -0.25});
    EXPECT_EQ(dashed->patternLength(), 1.0) << "|0.5| + |-0.25| + 0 + |-0.25|";
    dashed->setPatternLength(2.0);
    dashed->setDashLengthAt(0, 1.0);
    EXPECT_EQ(dashed->patternLength(), 2.0) << "a new dash length keeps the stored one";
    dashed->setDashAt(0, 1.0);
    EXPECT_EQ(dashed->patternLength(), 1.5) << "a new dash drops it";

    EXPECT_EQ(errorOf([&] { dashed->setNumDashes(128); }), PvResult::InvalidInput);
    EXPECT_EQ(errorOf([&] { dashed->dashLengthAt(4); }), PvResult::InvalidIndex);
}

TEST_F(PvDbLinetypeRecordTest, TheReservedLinetypesKeepTheirNamesInAnyCase)
{
    const auto byLayer = database->getLinetypeByLayerId().safeOpenObject<PvDbLinetypeTableRecord>(PvDbOpenMode::Write);
    EXPECT_EQ(errorOf([&] { byLayer->setName(u"BYLAYER"); }), PvResult::Ok);
    EXPECT_EQ(errorOf([&] { byLayer->setName(u"Hidden"); }), PvResult::InvalidInput);
    EXPECT_EQ(byLayer->getName(), u"BYLAYER");
    EXPECT_EQ(byLayer->erase(), PvResult::ObjectCantBeErased);
}

// The texts of the dashes live in an area after them: 256 bytes up to R2004, 512 later, and later only when some
// dash is a text.
TEST_F(PvDbLinetypeRecordTest, DashTextsTravelInTheStringsAreaOfTheirVersion)
{
    const auto plain = addLinetype(u"Plain", {0.5, -0.25});
    const auto texts = addLinetype(u"Gas", {0.5, 0, 0});
    texts->setDashAt(1, textDash(u"GAS"));
    texts->setDashAt(2, textDash(u"OIL"));
    // An R2007 record of two dashes differs from one of three by the dash and, with a text among them, the area.
    const auto third = addLinetype(u"Three", {0.5, -0.25, -0.25});

    for (const DwgVersion version : {DwgVersion::R2004, DwgVersion::R2007}) {
        const Written written = throughDwg(*texts, version);
        EXPECT_EQ(written.readBack->textAt(1), u"GAS");
        EXPECT_EQ(written.readBack->textAt(2), u"OIL");
        EXPECT_EQ(written.readBack->shapeNumberAt(1), 0);
    }
    const std::size_t withArea = throughDwg(*texts, DwgVersion::R2007).bytes;
    const std::size_t withoutArea = throughDwg(*third, DwgVersion::R2007).bytes;
    EXPECT_GE(withArea, withoutArea + 512);
    EXPECT_LT(withArea, withoutArea + 512 + 8);
    EXPECT_GE(throughDwg(*plain, DwgVersion::R2004).bytes, 256u) << "R2004 always has the area";
}

// R12 files set their dashes one by one after the pattern length, and each dash set forgets the stored length.
TEST_F(PvDbLinetypeRecordTest, AnR12FileTakesThePatternLengthFromItsDashes)
{
    const struct {
        DwgVersion version;
        double patternLength;
    } kCases[] = {{DwgVersion::R12, 0.75}, {DwgVersion::R2000, 5.0}};
    for (const auto& [version, patternLength] : kCases) {
        const auto record =
            addLinetype(PvString(u"Read") + PvString::fromUtf8(std::to_string(static_cast<int>(version))));
        readDxf(*record, "3|Dashed __ __|72|65|73|2|40|5.0|49|0.5|49|-0.25", version);
        EXPECT_EQ(record->numDashes(), 2);
        EXPECT_EQ(record->patternLength(), patternLength) << static_cast<int>(version);
    }
}

TEST_F(PvDbLinetypeRecordTest, DxfHoldsTwelveDashesAtMost)
{
    std::initializer_list<double> thirteen = {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1};
    const auto long13 = addLinetype(u"Long", thirteen);
    PvDbAsciiDxfFiler filer;
    filer.setDatabase(database.get());
    long13->writeDxfFields(filer);
    std::istringstream lines(std::string(filer.contents()));
    std::map<int, int> counts;
    std::string code;
    std::string value;
    std::string count73;
    while (std::getline(lines, code) && std::getline(lines, value)) {
        ++counts[std::stoi(code)];
        if (std::stoi(code) == 73)
            count73 = value;
    }
    EXPECT_EQ(std::stoi(count73), 12);
    EXPECT_EQ(counts[49], 12);
}

/// A DXF record holds as many dashes as its count says, many more than a record may be given through its operations;
/// one without a count as many as it gives. Dashes beyond the count have nowhere to go: they are left out, and the
/// drawing hears of it, where they made the whole file unreadable. DWG counts dashes in a byte, and writes as many.
TEST_F(PvDbLinetypeRecordTest, ADxfRecordHoldsTheDashesThatItCountsAndLeavesOutThoseBeyond)
{
    const auto dashGroups = [](int count) {
        std::string groups;
        for (int i = 0; i < count; ++i)
            groups += i % 2 == 0 ? "|49|0.5|74|0" : "|49|-0.25|74|0";
        return groups;
    };
    const struct {
        const char* count;
        int given;
        int kept;
    } kCases[] = {{"200", 200, 200}, {nullptr, 200, 200}, {"300", 300, 300}, {"2", 4, 2}, {"3", 2, 3}};
    for (const auto& [count, given, kept] : kCases) {
        SCOPED_TRACE(testing::Message() << (count ? count : "no count") << " for " << given);
        host.warnings.clear();
        const auto record = addLinetype(u"Many" + PvString::fromUtf8(std::to_string(&count - &kCases[0].count)));
        readDxf(*record,
                "3|Many|72|65" + (count ? std::string("|73|") + count : std::string()) + "|40|9" + dashGroups(given));
        EXPECT_EQ(record->numDashes(), kept);
        const int last = std::min(given, kept) - 1;
        EXPECT_EQ(record->dashLengthAt(last), last % 2 == 0 ? 0.5 : -0.25);
        EXPECT_EQ(host.warnings.size(), given > kept ? 1U : 0U) << testing::PrintToString(host.warnings);
    }
    const auto many = addLinetype(u"Three hundred");
    readDxf(*many, "3|Many|72|65|73|300|40|9" + dashGroups(300));
    const Written written = throughDwg(*many, DwgVersion::R2013);
    EXPECT_EQ(written.readBack->numDashes(), 255);
    EXPECT_EQ(written.readBack->dashLengthAt(254), 0.5);
    // The pattern that the file holds is as long as its dashes: 128 of 0.5 and 127 gaps of 0.25.
    EXPECT_EQ(written.readBack->patternLength(), 128 * 0.5 + 127 * 0.25);
    // A copy in memory, as a clone or an undo makes, keeps them all.
    const auto copy = pvCreate<PvDbLinetypeTableRecord>();
    copy->copyFrom(*many);
    EXPECT_EQ(copy->numDashes(), 300);
    EXPECT_EQ(copy->dashLengthAt(299), -0.25);
    EXPECT_EQ(copy->patternLength(), many->patternLength());
}

/// What an audit prints: value, validation and repair of each finding.
class TextsAudit : public PvDbAuditInfo
{
public:
    TextsAudit() { setFixErrors(true); }
    void printError(PvStringView, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        lines.push_back(PvString(value).toUtf8() + " | " + PvString(validation).toUtf8() + " | " +
                        PvString(repair).toUtf8());
    }
    std::vector<std::string> lines;
};

TEST_F(PvDbLinetypeRecordTest, AuditRepairsWhatNoPatternCanBe)
{
    const auto one = addLinetype(u"One", {0.5});
    const auto odd = addLinetype(u"Odd", {0.5, -0.25});
    odd->setDashAt(1, {.length = -0.25, .flags = PvFlags<DashFlag>::fromBits(9)});
    const auto empty = addLinetype(u"Empty");
    empty->setPatternLength(3.0);
    empty->setDescription(u"tab\there");

    const struct {
        PvDbLinetypeTableRecordPtr record;
        std::vector<std::string> lines;
    } kCases[] = {
        {one, {"Dash count less than 2 | Invalid | Continuous"}},
        {odd, {"Bad complex LineType element type | Not <= 7 | Set to 0"}},
        {empty, {"Continuous pattern length is not zero | Not 0 | Set to 0", "Description unprintable | tab\there | "}},
    };
    for (const auto& [record, lines] : kCases) {
        TextsAudit audit;
        record->audit(audit);
        EXPECT_EQ(audit.lines, lines);
    }
    EXPECT_EQ(one->numDashes(), 0);
    EXPECT_EQ(odd->dashAt(1).flags.bits(), 0);
    EXPECT_EQ(empty->patternLength(), 0.0);
    EXPECT_EQ(empty->description(), u"tabhere");
}

TEST_F(PvDbLinetypeRecordTest, ModelSpacePatternsGrowWithTheAnnotationScaleUnderMsltscale)
{
    const auto dashed = addLinetype(u"Dashed", {0.5, -0.25});
    const auto half = pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(*database).getContext(u"1:2"));
    ASSERT_TRUE(half);
    pvDbSetModelCannoscale(*database, half.get());
    const struct {
        bool tilemode;
        bool msltscale;
        double scale; ///< 1 divided by the scale factor 0.5 of "1:2", or 1.
    } kCases[] = {{true, true, 2.0}, {true, false, 1.0}, {false, true, 1.0}};
    for (const auto& [tilemode, msltscale, scale] : kCases) {
        database->header().stored().TILEMODE = tilemode;
        database->header().stored().MSLTSCALE = msltscale;
        PvGiLinetypeTraits traits;
        dashed->setAttributes(&traits);
        EXPECT_EQ(traits.scale, scale) << tilemode << msltscale;
        EXPECT_EQ(traits.linetype.dashes().size(), 2u);
    }
}

TEST_F(PvDbLinetypeRecordTest, TheUprightFlagOfADashWaitsInARoundTripRecordOfOlderDxf)
{
    const auto upright = addLinetype(u"Upright", {0.5, -0.25});
    upright->setDashAt(1, {.length = -0.25, .flags = {DashFlag::Text, DashFlag::Upright}, .text = u"A"});
    pvDbNewRegApp(*database, PvString(kStandardsExemptionApp));
    PvResBufPtr exemption = PvResBuf::create(1001, kStandardsExemptionApp);
    exemption->setNext(PvResBuf::create(1000, PvStringView(u"by hand")));
    upright->setXData(exemption);

    upright->decomposeForSave({PvDbFileType::Dxf, DwgVersion::R14});
    EXPECT_FALSE(upright->xData(kStandardsExemptionApp)) << "R14 DXF has no exemptions";
    EXPECT_EQ(upright->dashAt(1).flags.bits(), 0x2);
    const auto record = upright->findXrecord(u"ACAD_XREC_ROUNDTRIP");
    ASSERT_TRUE(record);
    const PvResBufPtr chain = record->resBufChain();
    EXPECT_EQ(chain->getString(), u"ACAD_ROUNDTRIP_2011_LINETYPE");
    // The count of dashes plus one, then each dash's flags, as 32-bit little-endian integers.
    EXPECT_EQ(chain->next()->getBinaryChunk(), (PvBinaryData{3, 0, 0, 0, 0, 0, 0, 0, 0xA, 0, 0, 0}));

    upright->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    upright->composeForLoad({PvDbFileType::Dxf, DwgVersion::R14});
    EXPECT_EQ(upright->dashAt(1).flags.bits(), 0xA);
    EXPECT_FALSE(upright->findXrecord(u"ACAD_XREC_ROUNDTRIP"));
}

} // namespace
