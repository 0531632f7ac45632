#include "kernel/db/loading/PvDbHeaderRoundTrip.h"

#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

constexpr PvStringView kRecordKey = u"ACAD_2007HEADERVARS_RT";

/// A drawing whose named objects dictionary holds the record, with an entry for each item given.
struct DrawingWith2007Record {
    explicit DrawingWith2007Record(std::initializer_list<std::pair<PvStringView, PvResBufPtr>> entries)
    {
        database->initialize();
        const auto record = pvCreate<PvDbDictionary>();
        root()->setAt(kRecordKey, record);
        for (const auto& [name, item] : entries) {
            const auto entry = pvCreate<PvDbXrecord>();
            record->setAt(name, entry);
            entry->setFromResBufChain(item);
        }
    }

    PvDbDictionaryPtr root() const
    {
        return database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

/// Three little-endian words, the third the packed colour.
PvResBufPtr colorChunk(std::uint32_t word, std::size_t size = 12)
{
    std::vector<std::uint8_t> bytes(size, 0xFF);
    for (std::size_t i = 0; i < 4 && 8 + i < size; ++i)
        bytes[8 + i] = static_cast<std::uint8_t>(word >> (8 * i));
    const PvResBufPtr item = PvResBuf::create(1004);
    item->setBinaryChunk(bytes);
    return item;
}

} // namespace

TEST(HeaderRoundTrip, TheDimensionVariablesOf2007ComeBackFromTheirRecord)
{
    constexpr std::uint32_t kAciBlue = 0xC3000005;
    DrawingWith2007Record drawing({
        {u"DIMFXL", PvResBuf::create(40, 2.5)},
        {u"DIMFXLON", PvResBuf::create(290, std::int16_t{1})},
        {u"DIMARCSYM", PvResBuf::create(70, std::int16_t{2})},
        {u"DIMJOGANG", PvResBuf::create(40, 1.0)},
        {u"DIMTFILL", PvResBuf::create(70, std::int16_t{1})},
        {u"DIMTFILLCLR", colorChunk(kAciBlue)},
    });
    pvDbApply2007HeaderVarsRoundTrip(*drawing.database);
    const PvDbHeader& header = drawing.database->header();
    EXPECT_DOUBLE_EQ(header.getDimfxl(), 2.5);
    EXPECT_TRUE(header.getDimfxlon());
    EXPECT_EQ(header.getDimarcsym(), 2);
    EXPECT_DOUBLE_EQ(header.getDimjogang(), 1.0);
    EXPECT_EQ(header.getDimtfill(), 1);
    EXPECT_EQ(header.getDimtfillclr().color(), kAciBlue);
    EXPECT_FALSE(drawing.root()->has(kRecordKey));
    EXPECT_TRUE(drawing.host.warnings.empty());
}

// The drawing can do without any of the values: a damaged one is dropped, with a warning where it was meant.
TEST(HeaderRoundTrip, ADamaged2007RecordLosesOnlyWhatIsDamaged)
{
    DrawingWith2007Record drawing({
        {u"DIMFXL", PvResBuf::create(70, std::int16_t{3})},    // another restype: skipped unreported
        {u"DIMARCSYM", PvResBuf::create(70, std::int16_t{7})}, // out of range
        {u"DIMTFILLCLR", colorChunk(0xC3000005, 10)},          // too short
        {u"DIMTFILL", PvResBuf::create(70, std::int16_t{2})},
    });
    const PvDbHeader& header = drawing.database->header();
    const double dimfxl = header.getDimfxl();
    const std::uint32_t dimtfillclr = header.getDimtfillclr().color();
    EXPECT_EQ(errorOf([&] { pvDbApply2007HeaderVarsRoundTrip(*drawing.database); }), PvResult::Ok);
    EXPECT_DOUBLE_EQ(header.getDimfxl(), dimfxl);
    EXPECT_EQ(header.getDimarcsym(), 0);
    EXPECT_EQ(header.getDimtfillclr().color(), dimtfillclr);
    EXPECT_EQ(header.getDimtfill(), 2);
    EXPECT_EQ(drawing.host.warnings, (std::vector<std::string>{"Cannot set DIMTFILLCLR to that value.",
                                                               "Cannot set DIMARCSYM to that value."}));
    EXPECT_FALSE(drawing.root()->has(kRecordKey));
}

TEST(HeaderRoundTrip, A2007RecordOfAnotherClassIsReportedAndLeft)
{
    DrawingWith2007Record drawing({});
    const auto root = drawing.root();
    root->setAt(kRecordKey, pvCreate<PvDbXrecord>());
    EXPECT_EQ(errorOf([&] { pvDbApply2007HeaderVarsRoundTrip(*drawing.database); }), PvResult::Ok);
    EXPECT_EQ(drawing.host.warnings.size(), 1u);
}
