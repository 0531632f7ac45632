#include "kernel/db/loading/PvDbDefaultContents.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTable.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvScopeExit.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

struct NewDatabase {
    explicit NewDatabase(bool isMetric) { database->initialize(isMetric); }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

/// A database as a reader leaves it before asking for the objects that its file may lack.
struct ReadDatabase : NewDatabase {
    ReadDatabase(PvDbFileType type, DwgVersion version) : NewDatabase(false)
    {
        database = pvCreate<PvDbDatabase>(&host);
        database->file().isLoading = true;
        database->file().type = type;
        database->file().loadedVersion.version = version;
        database->initialize(false);
        database->file().isLoading = false;
    }
};

std::string nameAt(PvDbDatabase& database, std::uint64_t handle)
{
    const PvDbObjectId id = database.getObjectId(PvDbHandle(handle));
    const PvDbObjectPtr object = id.openObject();
    if (!object)
        return "missing";
    const PvString name = pvDbGetSymbolName(id);
    return PvString(object->rxClass()->name()).toUtf8() + (name.isEmpty() ? "" : " " + name.toUtf8());
}

std::vector<std::string> layoutNames(PvDbDatabase& database)
{
    std::vector<std::string> names;
    for (const PvDbObjectId id : pvDbLayoutsInTabOrder(database))
        names.push_back(id.safeOpenObject<PvDbLayout>()->getLayoutName().toUtf8());
    return names;
}

bool hasRecord(PvDbObjectId tableId, PvStringView name)
{
    return !pvDbFindSymbol(tableId, name).isNull();
}

} // namespace

// The handles that the format's own new drawings have, in the order of their creation.
TEST(DefaultContents, NewDrawingsHoldTheStandardObjectsUnderTheirFixedHandles)
{
    const std::pair<std::uint64_t, const char*> kExpected[] = {
        {0x1, "AcDbBlockTable"},
        {0x2, "AcDbLayerTable"},
        {0x3, "AcDbTextStyleTable"},
        {0x4, "AcDbFontTable"},
        {0x5, "AcDbLinetypeTable"},
        {0x6, "AcDbViewTable"},
        {0x7, "AcDbUCSTable"},
        {0x8, "AcDbViewportTable"},
        {0x9, "AcDbRegAppTable"},
        {0xA, "AcDbDimStyleTable"},
        {0xB, "AcDbVXTable"},
        {0xC, "AcDbDictionary"},
        {0xD, "AcDbDictionary"},
        {0xE, "AcDbDictionaryWithDefault"},
        {0xF, "AcDbPlaceHolder"},
        {0x10, "AcDbLayerTableRecord 0"},
        {0x11, "AcDbTextStyleTableRecord Standard"},
        {0x12, "AcDbRegAppTableRecord ACAD"},
        {0x13, "missing"},
        {0x14, "AcDbLinetypeTableRecord ByBlock"},
        {0x15, "AcDbLinetypeTableRecord ByLayer"},
        {0x16, "AcDbLinetypeTableRecord Continuous"},
    };
    for (const bool isMetric : {false, true}) {
        NewDatabase drawing(isMetric);
        for (const auto& [handle, expected] : kExpected)
            EXPECT_EQ(nameAt(*drawing.database, handle), expected) << std::hex << handle << " metric " << isMetric;
    }
}

TEST(DefaultContents, NewDrawingsHaveThreeLayoutsAndTheStandardObjectsCurrent)
{
    struct Case {
        bool isMetric;
        PvStringView dimStyle;
        double textHeight;
        PvGePoint2d limitsMax;
        PvDbUnits units;
    };
    const Case kCases[] = {
        {false, u"Standard", 0.2, {12, 9}, PvDbUnits::Inches},
        {true, u"ISO-25", 2.5, {420, 297}, PvDbUnits::Millimeters},
    };
    for (const Case& c : kCases) {
        NewDatabase drawing(c.isMetric);
        PvDbDatabase& database = *drawing.database;
        const PvDbHeader& header = database.header();
        EXPECT_EQ(layoutNames(database), (std::vector<std::string>{"Model", "Layout1", "Layout2"}));
        EXPECT_EQ(header.getCLAYER(), database.getLayerZeroId());
        EXPECT_EQ(header.getCELTYPE(), database.getLinetypeByLayerId());
        EXPECT_EQ(header.getTEXTSTYLE(), database.getTextStyleStandardId());
        EXPECT_EQ(pvDbGetSymbolName(header.getDIMSTYLE()), c.dimStyle);
        EXPECT_EQ(header.getMEASUREMENT(), c.isMetric ? 1 : 0);
        EXPECT_EQ(header.getINSUNITS(), c.units);
        EXPECT_EQ(header.getLIMMAX(), c.limitsMax);
        EXPECT_EQ(database.getTextStyleStandardId().safeOpenObject<PvDbTextStyleTableRecord>()->priorSize(),
                  c.textHeight);
        EXPECT_TRUE(hasRecord(database.getViewportTableId(), PvDbViewportTable::kActiveName));
        EXPECT_TRUE(database.header().getTILEMODE());
        EXPECT_EQ(pvDbCurrentLayoutId(database), pvDbFindLayoutNamed(database, u"Model"));

        // Layers point at the plot style that the dictionary gives by default.
        const auto names = database.getPlotStyleNameDictionaryId().safeOpenObject<PvDbDictionaryWithDefault>();
        EXPECT_EQ(database.getLayerZeroId().safeOpenObject<PvDbLayerTableRecord>()->plotStyleNameId(),
                  names->defaultId());
        EXPECT_FALSE(database.isUndoRecordingDisabled());
    }
}

TEST(DefaultContents, ReadersGetOnlyWhatTheirFilesMayLack)
{
    struct Case {
        PvDbFileType type;
        DwgVersion version;
        bool getsFileRecords;
        PvStringView paperSpaceName;
    };
    const Case kCases[] = {
        {PvDbFileType::Dxf, DwgVersion::R2000, true, u"*Paper_Space"},
        {PvDbFileType::Dxf, DwgVersion::R12, true, u"$PAPER_SPACE"},
        {PvDbFileType::Dwg, DwgVersion::R12, false, u"$PAPER_SPACE"},
    };
    for (const Case& c : kCases) {
        ReadDatabase drawing(c.type, c.version);
        PvDbDatabase& database = *drawing.database;
        EXPECT_EQ(hasRecord(database.getLayerTableId(), u"0"), c.getsFileRecords);
        EXPECT_EQ(hasRecord(database.getTextStyleTableId(), u"Standard"), c.getsFileRecords);
        EXPECT_EQ(hasRecord(database.getLinetypeTableId(), u"Continuous"), c.getsFileRecords);
        EXPECT_TRUE(hasRecord(database.getLinetypeTableId(), u"ByLayer"));
        EXPECT_EQ(layoutNames(database), (std::vector<std::string>{"Model", "Layout1"}));
        EXPECT_FALSE(hasRecord(database.getViewportTableId(), PvDbViewportTable::kActiveName));
        EXPECT_FALSE(database.header().getDIMSTYLE());
        EXPECT_EQ(database.header().getINSUNITS(), PvDbUnits::Undefined);
        EXPECT_EQ(pvDbGetSymbolName(database.getPaperSpaceId()), c.paperSpaceName);
    }
}

namespace {

/// Stands in for the module that builds dimension blocks, which this system has yet to offer.
struct DimRecompute : PvRxModule {
    void initApp() override {}
    void uninitApp() override {}
};

constexpr PvRxStaticModule kDimRecomputeModules[] = {{kDimRecomputeModuleName, pvModuleEntry<DimRecompute>}};

} // namespace

// A new drawing, and every read, start the module ahead of the dimensions, if the host asks for it.
TEST(DefaultContents, NewDrawingsAndReadsStartTheDimensionModuleWhenTheHostAsks)
{
    PvRxDynamicLinker& linker = pvDynamicLinker();
    linker.setStaticModuleMap(kDimRecomputeModules);
    const PvScopeExit restore([&linker] { linker.setStaticModuleMap({}); });
    for (const bool required : {true, false}) {
        SCOPED_TRACE(required);
        RunningKernel kernel;
        RecordingHost host;
        host.setRecomputeDimBlocksRequired(required);
        pvCreate<PvDbDatabase>(&host)->initialize();
        EXPECT_EQ(static_cast<bool>(linker.findModule(kDimRecomputeModuleName)), required);
        linker.unloadModule(kDimRecomputeModuleName);

        const std::string text = "0\nEOF\n";
        const auto file = pvCreate<PvMemoryStream>();
        file->putBytes(PvBinaryData(text.begin(), text.end()));
        file->rewind();
        errorOf([&] { pvDbReadFile(*pvCreate<PvDbDatabase>(&host), file); });
        EXPECT_EQ(static_cast<bool>(linker.findModule(kDimRecomputeModuleName)), required);
        linker.unloadModule(kDimRecomputeModuleName);
    }
}

TEST(DefaultContents, SkipsNoHandleWhenTheSeedIsElsewhere)
{
    RunningKernel kernel;
    RecordingHost host;
    const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    database->setHandseed(PvDbHandle(0x100));
    database->initialize();
    EXPECT_EQ(pvDbGetSymbolName(database->getObjectId(PvDbHandle(0x111))), u"ACAD");
    EXPECT_EQ(pvDbGetSymbolName(database->getObjectId(PvDbHandle(0x112))), u"ByBlock");
}

// Repair

namespace {

class CountingAudit : public PvDbAuditInfo
{
public:
    void printError(PvStringView name, PvStringView value, PvStringView, PvStringView) override
    {
        reports.push_back(PvString(name).toUtf8() + ": " + PvString(value).toUtf8());
    }

    std::vector<std::string> reports;
};

} // namespace

// A DWG file of R12 holds the records that R12 knew; this one lacks them all.
TEST(DefaultContents, RepairReportsWithoutFixingAndThenCreatesWhatIsMissing)
{
    ReadDatabase drawing(PvDbFileType::Dwg, DwgVersion::R12);
    PvDbDatabase& database = *drawing.database;

    CountingAudit report;
    report.setFixErrors(false);
    pvDbRepairDefaultObjects(database, &report);
    for (const char* expected : {"LineType Continuous missing", "TextStyle Standard missing",
                                 "DimensionStyle Standard missing", "Viewport *Active missing", "Layer 0 missing"})
        EXPECT_NE(std::find_if(report.reports.begin(), report.reports.end(),
                               [&](const std::string& line) { return line.ends_with(expected); }),
                  report.reports.end())
            << expected;
    EXPECT_EQ(report.numFixes(), 0);
    EXPECT_FALSE(hasRecord(database.getLinetypeTableId(), u"Continuous"));
    EXPECT_FALSE(hasRecord(database.getLayerTableId(), u"0"));

    pvDbRepairDefaultObjects(database);
    const auto continuous = database.getLinetypeContinuousId().safeOpenObject<PvDbLinetypeTableRecord>();
    EXPECT_EQ(continuous->getName(), u"Continuous");
    EXPECT_EQ(continuous->description(), u"Solid line");
    EXPECT_EQ(pvDbGetSymbolName(database.getLayerZeroId()), u"0");
    EXPECT_EQ(pvDbGetSymbolName(database.header().getTEXTSTYLE()), u"Standard");
    EXPECT_EQ(pvDbGetSymbolName(database.header().getDIMSTYLE()), u"Standard");
    EXPECT_TRUE(hasRecord(database.getViewportTableId(), PvDbViewportTable::kActiveName));

    CountingAudit clean;
    pvDbRepairDefaultObjects(database, &clean);
    EXPECT_EQ(clean.numErrors(), 0) << (clean.reports.empty() ? "" : clean.reports.front());
}

TEST(DefaultContents, RepairKeepsAStandardTextStyleUnderAnotherNameUnlessTheFileWasDxf)
{
    for (const PvDbFileType type : {PvDbFileType::Dwg, PvDbFileType::Dxf}) {
        ReadDatabase drawing(PvDbFileType::Dwg, DwgVersion::R12);
        PvDbDatabase& database = *drawing.database;
        PvDbObjectId arialId;
        {
            const auto styles = database.getTextStyleTableId().safeOpenObject<PvDbTextStyleTable>(PvDbOpenMode::Write);
            const auto arial = pvCreate<PvDbTextStyleTableRecord>();
            arial->setName(u"Arial");
            arialId = styles->add(arial.get());
        }
        database.file().type = type;

        pvDbRepairDefaultObjects(database);
        EXPECT_EQ(hasRecord(database.getTextStyleTableId(), u"Standard"), type == PvDbFileType::Dxf);
        EXPECT_EQ(database.header().getTEXTSTYLE() == arialId, type == PvDbFileType::Dwg);
    }
}
