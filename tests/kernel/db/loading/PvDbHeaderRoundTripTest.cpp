#include "kernel/db/loading/PvDbHeaderRoundTrip.h"

#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/saving/PvDbSaveConversion.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/views/PvDbUCSTable.h"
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

// The header round-trip record of files up to R14

namespace {

constexpr PvStringView kR14RecordKey = u"ACDBHEADERROUNDTRIPXREC";

/// A drawing whose named objects dictionary holds a header round-trip record, to which entries are added.
struct DrawingWithR14Record {
    DrawingWithR14Record()
    {
        database->initialize();
        root()->setAt(kR14RecordKey, pvCreate<PvDbDictionary>());
    }

    PvDbDictionaryPtr root() const
    {
        return database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    }
    PvDbDictionaryPtr record() const { return root()->getAt<PvDbDictionary>(kR14RecordKey, PvDbOpenMode::Write); }

    /// Answers the xrecord, which stays in the database even when the reader takes it out of the record.
    PvDbObjectId add(PvStringView key, PvResBufChain items) const
    {
        const auto entry = pvCreate<PvDbXrecord>();
        record()->setAt(key, entry);
        entry->setFromResBufChain(items.head());
        return entry->objectId();
    }

    PvDbObjectId addUcs(PvStringView name) const
    {
        const auto table = database->getUCSTableId().safeOpenObject<PvDbUCSTable>(PvDbOpenMode::Write);
        const auto ucs = pvCreate<PvDbUCSTableRecord>();
        ucs->setName(name);
        return table->add(ucs.get());
    }

    void apply() const { pvDbApplyHeaderRoundTripXrec(*database); }
    const PvDbHeader& header() const { return database->header(); }
    std::vector<std::string>& warnings() { return host.warnings; }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

using DimensionPairs = std::vector<std::pair<int, PvResBufPtr>>;

PvResBufChain dimensionBlock(const DimensionPairs& pairs, PvStringView open = u"{", bool isClosed = true)
{
    PvResBufChain chain;
    chain.append(1000, u"DSTYLE").append(1002, PvString(open));
    for (const auto& [code, value] : pairs)
        chain.append(1070, static_cast<std::int16_t>(code)).append(value);
    if (isClosed)
        chain.append(1002, u"}");
    return chain;
}

PvResBufPtr item(int group, double value)
{
    return PvResBuf::create(group, value);
}
PvResBufPtr item(int group, std::int16_t value)
{
    return PvResBuf::create(group, value);
}
PvResBufPtr item(int group, PvStringView value)
{
    return PvResBuf::create(group, PvString(value));
}

constexpr auto kInvalidRecord = "Invalid RoundTripR14 data";
constexpr auto kInvalidDimensionValue = "Invalid ResBuf with DimensionStyle data";

} // namespace

// What a save in R14 kept must come back whole: the reader and the writer share one layout.
TEST(HeaderRoundTrip, WhatTheR14WriterKeptTheReaderGivesBack)
{
    DrawingWithR14Record drawing;
    PvDbDatabase& database = *drawing.database;
    PvDbHeaderValues& values = database.header().stored();
    const PvDbObjectId paperRef = drawing.addUcs(u"Paper"), modelRef = drawing.addUcs(u"Model");
    values.keptIds[static_cast<std::size_t>(PvDbHeaderValues::KeptId::PaperUcsOrthoRef)] = paperRef;
    values.keptIds[static_cast<std::size_t>(PvDbHeaderValues::KeptId::UcsOrthoRef)] = modelRef;
    database.header().setINSUNITS(PvDbUnits::Meters);
    database.header().setUCSBASE(modelRef);
    database.header().setCELWEIGHT(PvLineWeight::W050);
    database.header().setUCSORTHOVIEW(3);
    values.dim.dimclrd = PvCmColor::fromIndex(1);
    values.dim.dimtfillclr = PvCmColor::fromIndex(5);
    values.dim.dimlwd = PvLineWeight::W050;
    values.dim.dimlwe = PvLineWeight::ByLayer;
    values.dim.dimscale = 4;
    values.dim.dimsah = true;
    values.dim.dimpost = u"<> mm";
    const PvDbHeaderValues kept = values;

    pvDbWriteHeaderRoundTripXrec(database);
    values.setDefaults(false);
    values.keptIds = {};
    drawing.apply();

    EXPECT_EQ(values.dim, kept.dim);
    EXPECT_EQ(values.keptIds, kept.keptIds);
    EXPECT_EQ(drawing.header().getINSUNITS(), PvDbUnits::Meters);
    EXPECT_EQ(drawing.header().getUCSBASE(), modelRef);
    EXPECT_EQ(drawing.header().getUCSORTHOVIEW(), 3);
    EXPECT_EQ(drawing.header().getCELWEIGHT(), PvLineWeight::W050);
    EXPECT_TRUE(drawing.warnings().empty());
    EXPECT_EQ(drawing.record()->numEntries(), 0u);
}

TEST(HeaderRoundTrip, AnR14EntryIsTakenOutOfTheRecordWhetherOrNotItsValueCounts)
{
    DrawingWithR14Record drawing;
    const PvDbObjectId layer = drawing.database->getLayerZeroId();
    const PvDbObjectId placeHolder = drawing.database->getDictionaryId(PvDbWellKnown::PlotStyleNameDictionary, true)
                                         .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
                                         ->setAt(u"Thick", pvCreate<PvDbPlaceHolder>());
    const PvDbObjectId layouts = drawing.database->getLayoutDictionaryId();
    drawing.add(u"insunits", PvResBufChain().append(90, 4)); // keys have no letter case
    drawing.add(u"LAYOUTDICT", PvResBufChain().append(340, layer.getHandle()));
    drawing.add(u"CEPSNID", PvResBufChain().append(340, placeHolder.getHandle()));
    drawing.add(u"UCSBASE", PvResBufChain().append(340, PvDbHandle(0x7FFF)));
    drawing.add(u"PSVPSCALE", PvResBufChain().append(40, 0.5).append(40, 9.0)); // only the first item counts
    drawing.add(u"COLORDICT", PvResBufChain().append(340, layer.getHandle()));
    drawing.apply();

    EXPECT_EQ(drawing.header().getINSUNITS(), PvDbUnits::Millimeters);
    EXPECT_EQ(drawing.database->getLayoutDictionaryId(), layouts);
    EXPECT_EQ(drawing.header().getCEPSNID(), placeHolder);
    EXPECT_TRUE(drawing.header().getUCSBASE().isNull());
    EXPECT_DOUBLE_EQ(drawing.header().getPSVPSCALE(), 0.5);
    EXPECT_TRUE(drawing.warnings().empty());
    EXPECT_EQ(drawing.record()->numEntries(), 1u) << "the entries of others stay";
    EXPECT_TRUE(drawing.record()->has(u"COLORDICT"));
}

TEST(HeaderRoundTrip, TheBitsOfLwetcunionAreEightVariables)
{
    const struct {
        std::int32_t bits;
        PvLineWeight celweight;
        int endcaps, joinstyle;
        bool lwdisplay, xedit, extnames, pstylemode, olestartup;
    } cases[] = {
        // Bits 0, 2, 5, 6, 9 and 13: lineweight index 5, ENDCAPS 3, LWDISPLAY off, PSTYLEMODE on.
        {0x2265, PvLineWeight::W018, 3, 0, false, true, false, true, false},
        // Indexes 24 to 27 stand for no lineweight and read as the thinnest, 28 as ByLayer.
        {26, PvLineWeight::W000, 0, 0, true, true, false, false, false},
        {28, PvLineWeight::ByLayer, 0, 0, true, true, false, false, false},
        {31 | 0x180 | 0x400 | 0x800 | 0x4000, PvLineWeight::ByDefault, 0, 3, true, false, true, false, true},
    };
    for (const auto& test : cases) {
        DrawingWithR14Record drawing;
        drawing.add(u"LWETCUNION", PvResBufChain().append(90, test.bits));
        drawing.apply();
        const PvDbHeader& header = drawing.header();
        EXPECT_EQ(header.getCELWEIGHT(), test.celweight) << test.bits;
        EXPECT_EQ(header.getENDCAPS(), test.endcaps) << test.bits;
        EXPECT_EQ(header.getJOINSTYLE(), test.joinstyle) << test.bits;
        EXPECT_EQ(header.getLWDISPLAY(), test.lwdisplay) << test.bits;
        EXPECT_EQ(header.getXEDIT(), test.xedit) << test.bits;
        EXPECT_EQ(header.getEXTNAMES(), test.extnames) << test.bits;
        EXPECT_EQ(header.getPSTYLEMODE(), test.pstylemode) << test.bits;
        EXPECT_EQ(header.getOLESTARTUP(), test.olestartup) << test.bits;
    }
}

// An entry of another group is damaged: it is reported, left out of the record unerased, and the entries after it
// are still read, as the drawing can do without the one but not the others.
TEST(HeaderRoundTrip, AnR14EntryOfAnotherGroupIsReportedAndTheRestRead)
{
    DrawingWithR14Record drawing;
    drawing.add(u"TSTACKSIZE", PvResBufChain().append(90, 50));
    const PvDbObjectId damaged = drawing.add(u"INSUNITS", PvResBufChain().append(70, std::int16_t{4}));
    const PvDbObjectId empty = drawing.add(u"HYPERLINKBASE", PvResBufChain());
    drawing.add(u"CEPSNTYPE", PvResBufChain().append(90, 1));
    const PvDbUnits insunits = drawing.header().getINSUNITS();
    drawing.apply();

    EXPECT_EQ(drawing.header().getTSTACKSIZE(), 50);
    EXPECT_EQ(drawing.header().getINSUNITS(), insunits);
    EXPECT_EQ(drawing.header().getCEPSNTYPE(), 1);
    EXPECT_EQ(drawing.warnings(), (std::vector<std::string>{kInvalidRecord, kInvalidRecord}));
    EXPECT_EQ(drawing.record()->numEntries(), 0u);
    EXPECT_FALSE(damaged.isErased());
    EXPECT_FALSE(empty.isErased());
}

TEST(HeaderRoundTrip, TheDimensionBlockOfAnR14RecordIsStoredPairByPair)
{
    const auto scaleAndPlaces = [](PvResBufPtr scale) {
        return DimensionPairs{{40, std::move(scale)}, {179, item(70, int16_t{3})}};
    };
    const struct {
        PvResBufChain block;
        double dimscale;
        int dimadec;
        std::vector<std::string> warnings;
    } cases[] = {
        {dimensionBlock(scaleAndPlaces(item(40, 2.0))), 2.0, 3, {}},
        {dimensionBlock(scaleAndPlaces(item(40, 2.0)), u"["), 1.0, 0, {kInvalidRecord}},
        {dimensionBlock(scaleAndPlaces(item(1, u"abc"))), 1.0, 3, {kInvalidDimensionValue}},
        {dimensionBlock(scaleAndPlaces(item(40, 2.0)), u"{", false), 2.0, 3, {kInvalidRecord}},
        {dimensionBlock(DimensionPairs{{9999, item(40, 2.0)}, {179, item(70, int16_t{3})}}), 1.0, 3, {}},
        {dimensionBlock(DimensionPairs{{40, item(40, 2.0)}})
             .append(1070, std::int16_t{179})
             .append(70, std::int16_t{3}),
         2.0,
         0,
         {}},
        {PvResBufChain().append(1000, u"dstyle").append(1002, u"{").append(1002, u"}"), 1.0, 0, {kInvalidRecord}},
        {PvResBufChain().append(1000, u"DSTYLE").append(1002, u"{").append(40, 2.0).append(1002, u"}"),
         1.0,
         0,
         {kInvalidRecord}},
    };
    for (const auto& test : cases) {
        DrawingWithR14Record drawing;
        const PvDbObjectId block = drawing.add(u"DIMSTYLEDATA", test.block);
        drawing.apply();
        const std::size_t row = &test - cases;
        EXPECT_DOUBLE_EQ(drawing.header().getDimscale(), test.dimscale) << row;
        EXPECT_EQ(drawing.header().getDimadec(), test.dimadec) << row;
        EXPECT_EQ(drawing.warnings(), test.warnings) << row;
        EXPECT_TRUE(block.isErased()) << row;
    }
}

// The audit takes care of a record of another class; a load has no reason to fail for it.
TEST(HeaderRoundTrip, AnR14RecordOfAnotherClassIsReportedAndLeft)
{
    DrawingWithR14Record drawing;
    drawing.root()->setAt(kR14RecordKey, pvCreate<PvDbXrecord>());
    EXPECT_EQ(errorOf([&] { drawing.apply(); }), PvResult::Ok);
    EXPECT_EQ(drawing.warnings().size(), 1u);
    EXPECT_TRUE(drawing.root()->has(kR14RecordKey));
}
