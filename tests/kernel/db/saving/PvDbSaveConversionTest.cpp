#include "kernel/db/saving/PvDbSaveConversion.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/settings/PvDbVbaProject.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

constexpr PvStringView kHeaderRecord = u"ACDBHEADERROUNDTRIPXREC";

/// A new drawing with its standard contents, as a writer would have it before a save.
struct Drawing {
    Drawing() { database->initialize(); }

    PvDbDictionaryPtr root() const
    {
        return database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    }
    PvDbDictionaryPtr dictionary(PvStringView key) const
    {
        return root()->getAt<PvDbDictionary>(key, PvDbOpenMode::Read);
    }
    /// The data of an entry of the header round-trip record, as "code=value" texts.
    std::vector<std::string> headerEntry(PvStringView key) const
    {
        const auto record = dictionary(kHeaderRecord);
        const auto entry = record ? record->getAt<PvDbXrecord>(key, PvDbOpenMode::Read) : nullptr;
        return entry ? groupsIn(entry->resBufChain()) : std::vector<std::string>{};
    }
    /// The text of an entry of the variable dictionary; nothing when there is no entry.
    std::optional<PvString> variable(PvStringView key) const
    {
        const auto variables = dictionary(kVariableDictionaryKey);
        const auto entry = variables ? variables->getAt<PvDbDictionaryVar>(key, PvDbOpenMode::Read) : nullptr;
        return entry ? std::optional(entry->value()) : std::nullopt;
    }
    void setVariable(PvStringView key, PvStringView text) const
    {
        auto variables = root()->getAt<PvDbDictionary>(kVariableDictionaryKey, PvDbOpenMode::Write);
        if (!variables) {
            variables = pvCreate<PvDbDictionary>();
            root()->setAt(kVariableDictionaryKey, variables);
        }
        const auto entry = pvCreate<PvDbDictionaryVar>();
        variables->setAt(key, entry);
        entry->setValue(text);
    }
    void set(PvDbVar var, const PvDbVarValue& value) const { database->header().set(var, value); }
    bool hasClass(const PvRxClass* rxClass) const
    {
        return database->feature<PvDbClassList>().classByName(rxClass->name()) != nullptr;
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

constexpr PvDbWellKnown kNewerDictionaries[] = {
    PvDbWellKnown::VisualStyleDictionary,  PvDbWellKnown::ColorDictionary,        PvDbWellKnown::MaterialDictionary,
    PvDbWellKnown::TableStyleDictionary,   PvDbWellKnown::MLeaderStyleDictionary, PvDbWellKnown::LayoutDictionary,
    PvDbWellKnown::PlotSettingsDictionary,
};

} // namespace

TEST(SaveConversion, AnR14SaveWithRoundTripKeepsTheNewerDictionariesAndWritesTheRecords)
{
    Drawing drawing;
    for (const PvDbWellKnown which : kNewerDictionaries)
        drawing.database->getDictionaryId(which, true);
    pvDbConvertForSave(*drawing.database, DwgVersion::R14, false);

    for (const PvDbWellKnown which : kNewerDictionaries)
        EXPECT_TRUE(drawing.database->getDictionaryId(which).openObject()) << static_cast<int>(which);
    EXPECT_TRUE(drawing.dictionary(kHeaderRecord));
    EXPECT_EQ(drawing.variable(u"DIMASSOC"), PvString(u"2"));
    EXPECT_EQ(drawing.headerEntry(u"COLORDICT").size(), 1u);
    for (const PvRxClass* rxClass : {PvDbXrecord::classDescriptor(), PvDbPlaceHolder::classDescriptor()})
        EXPECT_TRUE(drawing.hasClass(rxClass)) << PvString(rxClass->name()).toUtf8();
    EXPECT_EQ(drawing.database->originalFileVersion(), DwgVersion::R14);
    EXPECT_EQ(drawing.database->file().contentVersion.maintenanceRelease, 9);
}

TEST(SaveConversion, AnR14SaveWithoutRoundTripErasesWhatTheVersionDoesNotKnow)
{
    Drawing drawing;
    drawing.host.setSAVEROUNDTRIP(false);
    for (const PvDbWellKnown which : kNewerDictionaries)
        drawing.database->getDictionaryId(which, true);
    drawing.setVariable(u"LAYERNOTIFY", u"9");
    drawing.setVariable(u"PROJECTNAME", u"Bridge");
    pvDbConvertForSave(*drawing.database, DwgVersion::R14, false);

    for (const PvDbWellKnown which : kNewerDictionaries)
        EXPECT_FALSE(drawing.database->getDictionaryId(which).openObject()) << static_cast<int>(which);
    EXPECT_FALSE(drawing.dictionary(kHeaderRecord));
    EXPECT_FALSE(drawing.variable(u"LAYERNOTIFY")) << "only newer programs read it";
    EXPECT_EQ(drawing.variable(u"PROJECTNAME"), PvString(u"Bridge")) << "R2000 files keep it there";
    EXPECT_FALSE(drawing.hasClass(PvDbPlaceHolder::classDescriptor()));
}

TEST(SaveConversion, TheNewestVersionErasesNothingAndWritesNoRecord)
{
    Drawing drawing;
    drawing.database->getVisualStyleDictionaryId(true);
    drawing.host.setSAVEROUNDTRIP(false);
    pvDbConvertForSave(*drawing.database, DwgVersion::R2013, false);
    EXPECT_TRUE(drawing.database->getVisualStyleDictionaryId().openObject());
    EXPECT_FALSE(drawing.dictionary(kHeaderRecord));
    EXPECT_EQ(drawing.database->file().contentVersion.maintenanceRelease, 8);
}

TEST(SaveConversion, AnR13DxfSaveKeepsOnlyTheCurrentLayoutsAndNoHeaderRecord)
{
    Drawing drawing;
    const auto layouts = drawing.database->getLayoutDictionaryId().safeOpenObject<PvDbDictionary>();
    std::vector<PvDbObjectId> paperBlocks;
    for (const PvDbDictionary::Entry& entry : layouts->entries()) {
        const PvDbObjectId block = entry.id.safeOpenObject<PvDbLayout>()->getBlockTableRecordId();
        if (block != drawing.database->getModelSpaceId() && block != drawing.database->getPaperSpaceId())
            paperBlocks.push_back(block);
    }
    ASSERT_FALSE(paperBlocks.empty()) << "a new drawing has a second paper layout";

    pvDbConvertForSave(*drawing.database, DwgVersion::R13, true);
    EXPECT_EQ(drawing.database->getLayoutDictionaryId().safeOpenObject<PvDbDictionary>()->numEntries(), 0u);
    for (const PvDbObjectId block : paperBlocks)
        EXPECT_TRUE(block.isErased());
    EXPECT_FALSE(drawing.database->getModelSpaceId().isErased());
    EXPECT_TRUE(drawing.headerEntry(u"TSTACKALIGN").empty()) << "13 is not above 13 for a DXF file";
    EXPECT_EQ(drawing.headerEntry(u"MATERIALDICT").size(), 1u) << "the variable dictionary's writer names it";
    EXPECT_EQ(drawing.database->file().contentVersion.maintenanceRelease, 0);
}

TEST(SaveConversion, AnR12SaveListsNoClasses)
{
    Drawing drawing;
    drawing.root()->setAt(u"ACAD_VBA", pvCreate<PvDbPlaceHolder>());
    pvDbConvertForSave(*drawing.database, DwgVersion::R12, false);
    for (const PvRxClass* rxClass : {PvDbXrecord::classDescriptor(), PvDbVbaProject::classDescriptor()})
        EXPECT_FALSE(drawing.hasClass(rxClass)) << PvString(rxClass->name()).toUtf8();
    EXPECT_EQ(drawing.database->originalFileVersion(), DwgVersion::R12);
}

TEST(SaveConversion, AnR14SaveGivesTheRecordsOfAnXrefWithLongDependentNamesAShortPrefixForThatSaveOnly)
{
    const PvString longName = u"SITEPLAN|A layer name that is thirty-two characters";
    for (const DwgVersion target : {DwgVersion::R14, DwgVersion::R2000}) {
        Drawing drawing;
        const auto blocks = drawing.database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
        const auto site = pvCreate<PvDbBlockTableRecord>();
        site->setName(u"SITEPLAN");
        const PvDbObjectId siteId = blocks->add(site.get());
        blocks->downgradeToRead();
        const auto layers = drawing.database->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
        const auto dependent = pvCreate<PvDbLayerTableRecord>();
        dependent->setName(longName);
        layers->add(dependent.get());
        dependent->setXrefBlockId(siteId);
        dependent->downgradeToRead();
        layers->downgradeToRead();

        pvDbConvertForSave(*drawing.database, target, false);
        const bool isOld = target == DwgVersion::R14;
        EXPECT_EQ(dependent->getName(), isOld ? PvString(u"SITE|A_LAYER_NAME_THAT_IS_THIRT") : longName);
        EXPECT_EQ(site->getName(), isOld ? u"SITE" : u"SITEPLAN") << "the xref block keeps as much as its records";
        EXPECT_FALSE(siteId.stub()->has(PvDbStub::Flag::LongDependentNames)) << "the flag lasts one save";
    }
}

TEST(HeaderRoundTripWriter, PacksTheLineVariablesIntoOneEntry)
{
    Drawing drawing;
    drawing.set(PvDbVar::CELWEIGHT, PvLineWeight::ByDefault);
    drawing.set(PvDbVar::ENDCAPS, 1);
    drawing.set(PvDbVar::JOINSTYLE, 2);
    drawing.set(PvDbVar::LWDISPLAY, true);
    drawing.set(PvDbVar::XEDIT, true);
    drawing.set(PvDbVar::EXTNAMES, true);
    drawing.database->header().stored().PSTYLEMODE = true;
    drawing.set(PvDbVar::OLESTARTUP, false);
    drawing.database->header().stored().dim.dimtxsty = {};
    pvDbWriteHeaderRoundTripXrec(*drawing.database);
    EXPECT_EQ(drawing.headerEntry(u"LWETCUNION"), std::vector<std::string>{"90=10559"});
    EXPECT_EQ(drawing.headerEntry(u"DIMSTYLEDATA"), std::vector<std::string>{}) << "every dimension default holds";
    EXPECT_EQ(drawing.dictionary(kHeaderRecord)->numEntries(), 32u);
}

TEST(HeaderRoundTripWriter, WritesOnlyTheDimensionVariablesThatDifferFromTheirDefaults)
{
    struct Case {
        bool isMetric;
        PvDbVar var;
        PvDbVarValue value;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {false, PvDbVar::Dimscale, 2.0, {"1000=DSTYLE", "1002={", "1070=40", "40=2.0", "1002=}"}},
        {true, PvDbVar::Dimdec, 2, {}},
        {true, PvDbVar::Dimdec, 4, {"1000=DSTYLE", "1002={", "1070=271", "70=4", "1002=}"}},
        {false, PvDbVar::Dimaltf, 25.4, {}},
        {false, PvDbVar::Dimclrd, PvCmColor::fromIndex(1), {"1000=DSTYLE", "1002={", "1070=176", "70=1", "1002=}"}},
    };
    for (const Case& test : cases) {
        Drawing drawing;
        drawing.database->header().resetHeaderDefaults(test.isMetric);
        drawing.database->header().stored().MEASUREMENT = test.isMetric ? 1 : 0;
        drawing.database->header().stored().set(test.var, test.value);
        pvDbWriteHeaderRoundTripXrec(*drawing.database);
        EXPECT_EQ(drawing.headerEntry(u"DIMSTYLEDATA"), test.expected) << pvVarInfo(test.var).title.size();
    }
}

TEST(HeaderRoundTripWriter, AMetricDrawingWritesTheFullPrecisionInverseOfAnInch)
{
    Drawing drawing;
    drawing.database->header().resetHeaderDefaults(true);
    drawing.database->header().stored().MEASUREMENT = 1;
    drawing.database->header().stored().dim.dimaltf = 1 / 25.4;
    pvDbWriteHeaderRoundTripXrec(*drawing.database);
    EXPECT_EQ(drawing.headerEntry(u"DIMSTYLEDATA").at(2), "1070=143");
}

TEST(HeaderRoundTripWriter, WritingTwiceLeavesOneRecord)
{
    Drawing drawing;
    pvDbWriteHeaderRoundTripXrec(*drawing.database);
    const PvDbObjectId first = drawing.root()->getAt(kHeaderRecord);
    pvDbWriteHeaderRoundTripXrec(*drawing.database);
    EXPECT_TRUE(first.isErased());
    EXPECT_NE(drawing.root()->getAt(kHeaderRecord), first);
}

TEST(VariableDictionaryWriter, DefaultsWriteOnlyTheTwoEntriesThatR2000AlwaysHas)
{
    Drawing drawing;
    drawing.root()->remove(kVariableDictionaryKey);
    pvDbWriteVariableDictionary(*drawing.database);
    const auto variables = drawing.dictionary(kVariableDictionaryKey);
    ASSERT_TRUE(variables);
    EXPECT_EQ(variables->numEntries(), 2u);
    EXPECT_EQ(drawing.variable(u"DIMASSOC"), PvString(u"2"));
    EXPECT_EQ(drawing.variable(u"HIDETEXT"), PvString(u"1"));
}

TEST(VariableDictionaryWriter, ComparesWithTheEntryAndWritesInTheTextForms)
{
    Drawing drawing;
    drawing.setVariable(u"LAYERNOTIFY", u"9");
    drawing.setVariable(u"OBSCOLOR", u"257");
    drawing.set(PvDbVar::LAYERNOTIFY, 15);
    drawing.set(PvDbVar::MSOLESCALE, 2.5);
    drawing.set(PvDbVar::HPORIGIN, PvGePoint2d(1e-11, 0));
    drawing.set(PvDbVar::OBSCUREDCOLOR, 3);
    pvDbWriteVariableDictionary(*drawing.database);
    EXPECT_EQ(drawing.variable(u"LAYERNOTIFY"), PvString(u"15"));
    EXPECT_EQ(drawing.variable(u"MSOLESCALE"), PvString(u"2.500000"));
    EXPECT_FALSE(drawing.variable(u"HPORIGIN")) << "within the point tolerance of the default";
    EXPECT_EQ(drawing.variable(u"OBSCOLOR"), PvString(u"3")) << "under the key that files have";
    EXPECT_FALSE(drawing.variable(u"OBSCUREDCOLOR"));
}

TEST(VariableDictionaryWriter, AnEmptyTableStyleDictionaryGoesWithItsEntry)
{
    Drawing drawing;
    drawing.database->getTableStyleDictionaryId(true);
    drawing.setVariable(u"CTABLESTYLE", u"Standard");
    pvDbWriteVariableDictionary(*drawing.database);
    EXPECT_FALSE(drawing.variable(u"CTABLESTYLE"));
    EXPECT_FALSE(drawing.root()->has(u"ACAD_TABLESTYLE"));
}

TEST(SaveConversion, AnEmptyRecomposeListIsDropped)
{
    Drawing drawing;
    const auto list = pvCreate<PvDbXrecord>();
    drawing.root()->setAt(kRecomposeDataKey, list);
    list->setFromResBufChain(PvResBufChain().append(90, std::int32_t{1}).head());
    list->downgradeToRead();
    pvDbWriteRecomposeData(*drawing.database);
    EXPECT_FALSE(drawing.root()->has(kRecomposeDataKey));
    EXPECT_TRUE(list->objectId().isErased());
}

// The round trip over the real drawings: what a save to an older version keeps, the load brings back.

namespace {

std::vector<std::filesystem::path> roundTripCandidates()
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"dwg", "dxf", "twins"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(realDrawingsFolder() / folder)) {
            const auto extension = entry.path().extension();
            if (extension == ".dwg" || extension == ".dxf")
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string describe(const PvDbVarValue& value)
{
    try {
        return PvString(value.as<PvString>()).toUtf8();
    } catch (const PvError&) {
        return "a value that is no text";
    }
}

bool isRoundTripVar(const PvDbVarInfo& info)
{
    return info.roundTrip != PvDbVarRoundTrip::None;
}

/// CANNOSCALE as the name of the scale that it makes current: a file without it leaves the header's text empty, and
/// the drawing's scale is then the unit scale, which the save names.
std::vector<PvDbVarValue> roundTripValues(PvDbDatabase& database)
{
    std::vector<PvDbVarValue> values;
    for (const PvDbVarInfo& info : pvAllVars()) {
        if (!isRoundTripVar(info))
            continue;
        if (info.var != PvDbVar::CANNOSCALE)
            values.push_back(database.header().get(info.var));
        else if (const PvDbAnnotationScalePtr scale = pvDbGetCannoscale(database))
            values.push_back(scale->name());
        else
            values.push_back(PvString());
    }
    return values;
}

} // namespace

TEST(SaveRoundTrip, EveryNewerRealDrawingSavedForR14AndR2000ReadsBackItsVariables)
{
    REQUIRE_REAL_DRAWINGS();
    int drawings = 0;
    for (const auto& path : roundTripCandidates()) {
        SCOPED_TRACE(path.filename().string());
        RunningKernel kernel;
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        try {
            pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
        } catch (const PvError&) {
            continue; // the loaders' own tests answer for the files that they refuse
        }
        if (database->loadedFileVersion() < DwgVersion::R2000)
            continue;
        ++drawings;
        const PvDbLoaderKind kind = path.extension() == ".dxf" ? PvDbLoaderKind::Dxf : PvDbLoaderKind::Dwg;
        const std::vector<PvDbVarValue> before = roundTripValues(*database);
        for (const DwgVersion target : {DwgVersion::R14, DwgVersion::R2000}) {
            pvDbConvertForSave(*database, target, kind == PvDbLoaderKind::Dxf);
            database->file().loadedVersion = database->file().contentVersion;
            pvDbFinishLoad(*database, kind);
            const std::vector<PvDbVarValue> after = roundTripValues(*database);
            std::size_t index = 0;
            for (const PvDbVarInfo& info : pvAllVars()) {
                if (!isRoundTripVar(info))
                    continue;
                EXPECT_TRUE(after[index] == before[index])
                    << PvString(info.name).toUtf8() << " after a save for " << static_cast<int>(target) << ": "
                    << describe(before[index]) << " became " << describe(after[index]);
                ++index;
            }
        }
    }
    EXPECT_GT(drawings, 20);
    std::cout << drawings << " drawings saved for R14 and R2000 and read back\n";
}
