#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvProxyClass.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

/// Keeps what an audit says, in the form "value | validation | repair", and fixes when asked to.
class RecordingAudit : public PvDbAuditInfo
{
public:
    explicit RecordingAudit(bool fixes = false) { setFixErrors(fixes); }

    void printError(PvStringView, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        errors.push_back(PvString(value).toUtf8() + " | " + PvString(validation).toUtf8() + " | " +
                         PvString(repair).toUtf8());
    }
    void printInfo(PvStringView line) override { infos.push_back(PvString(line).toUtf8()); }

    std::vector<std::string> errors;
    std::vector<std::string> infos;
};

/// A new drawing with the objects that every drawing has.
struct NewDrawing {
    NewDrawing() { database->initialize(); }

    PvDbObjectId addBlock(const std::string& name) const
    {
        const auto block = pvCreate<PvDbBlockTableRecord>();
        block->setName(PvString::fromUtf8(name));
        return database->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write)->add(block.get());
    }

    /// A reference to `inserted` in `owner`.
    static PvDbObjectId insert(PvDbObjectId owner, PvDbObjectId inserted)
    {
        const auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(inserted);
        return owner.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(reference);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

std::vector<std::string> cycleReports(const RecordingAudit& audit)
{
    std::vector<std::string> cycles;
    std::ranges::copy_if(audit.errors, std::back_inserter(cycles),
                         [](const std::string& error) { return error.starts_with("Reference to Block"); });
    return cycles;
}

} // namespace

TEST(PvDbDatabaseAudit, RefusesToRunWithoutAuditInformation)
{
    NewDrawing drawing;
    EXPECT_EQ(errorOf([&] { drawing.database->auditDatabase(nullptr); }), PvResult::NullObjectPointer);
}

/// A new drawing is sound; the count takes in the header and every owned object, and two audits count alike.
TEST(PvDbDatabaseAudit, ANewDrawingAuditsCleanAndCountsTheSameTwice)
{
    NewDrawing drawing;
    RecordingAudit first(true);
    drawing.database->auditDatabase(&first);
    EXPECT_THAT(first.errors, testing::IsEmpty());
    ASSERT_EQ(first.infos.size(), 2u);
    EXPECT_EQ(first.infos[1], "Total errors found during audit 0, fixed 0");
    RecordingAudit second(true);
    drawing.database->auditDatabase(&second);
    EXPECT_EQ(second.infos, first.infos);
    EXPECT_GT(first.numEntities(), 10);
}

/// A reference that leads back to a block on the path is reported with the name of the block that it inserts, and
/// erased when fixing; without fixing, nothing changes.
TEST(PvDbDatabaseAudit, FindsBlocksThatInsertThemselves)
{
    const char* const kCyclicA = "Reference to Block A is cyclic | Invalid | Removed";
    const struct {
        const char* name;
        bool insertsBInA;
        bool insertsAInModelSpace;
        std::vector<std::string> reports;
    } kCases[] = {
        {"a block that inserts itself", false, false, {kCyclicA}},
        // The walk goes from model space to A, then B, whose reference back to A closes the cycle.
        {"two blocks that insert each other, one in model space", true, true, {kCyclicA}},
        {"two blocks that insert each other, inserted nowhere", true, false, {kCyclicA}},
    };
    for (const auto& [name, insertsBInA, insertsAInModelSpace, reports] : kCases) {
        for (const bool fixes : {false, true}) {
            SCOPED_TRACE(std::string(name) + (fixes ? ", fixing" : ""));
            NewDrawing drawing;
            const PvDbObjectId a = drawing.addBlock("A");
            PvDbObjectId closing;
            if (insertsBInA) {
                const PvDbObjectId b = drawing.addBlock("B");
                NewDrawing::insert(a, b);
                closing = NewDrawing::insert(b, a);
            } else {
                closing = NewDrawing::insert(a, a);
            }
            if (insertsAInModelSpace)
                NewDrawing::insert(drawing.database->getModelSpaceId(), a);
            RecordingAudit audit(fixes);
            drawing.database->auditDatabase(&audit);
            EXPECT_EQ(cycleReports(audit), reports);
            EXPECT_EQ(closing.isErased(), fixes);
            RecordingAudit again(true);
            drawing.database->auditDatabase(&again);
            EXPECT_EQ(cycleReports(again).size(), fixes ? 0u : reports.size());
        }
    }
}

/// Each block of a chain inserts the next: deep nesting is no cycle, and the walk keeps its path off the stack.
TEST(PvDbDatabaseAudit, ChecksADeepChainOfNestedBlocks)
{
    constexpr int kDepth = 10'000;
    NewDrawing drawing;
    PvDbObjectId outer = drawing.database->getModelSpaceId();
    for (int i = 0; i < kDepth; ++i) {
        const PvDbObjectId inner = drawing.addBlock("B" + std::to_string(i));
        NewDrawing::insert(outer, inner);
        outer = inner;
    }
    NewDrawing::insert(outer, drawing.addBlock("Last"));
    RecordingAudit audit(true);
    drawing.database->auditDatabase(&audit);
    EXPECT_THAT(cycleReports(audit), testing::IsEmpty());
}

/// The header's checks beyond the rules of each variable: the linear scale of dimensions, the plot style, and the
/// entries of the layout and variable dictionaries.
TEST(PvDbDatabaseAudit, RepairsTheHeaderAndTheDictionariesThatItReliesOn)
{
    constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double dimlfac;
        bool isReported;
    } kScales[] = {{-0.5, false}, {1.0, false}, {0.0, true}, {5e-8, true}, {kNotANumber, true}};
    for (const auto& [dimlfac, isReported] : kScales) {
        SCOPED_TRACE(dimlfac);
        NewDrawing drawing;
        drawing.database->header().stored().dim.dimlfac = dimlfac;
        RecordingAudit audit(true);
        drawing.database->auditDatabase(&audit);
        EXPECT_EQ(audit.numErrors(), isReported ? 1 : 0);
        EXPECT_EQ(drawing.database->header().stored().dim.dimlfac, isReported ? 1.0 : dimlfac);
    }

    // The setter takes any text size; the audit wants one above 0, and repairs it to the default of the measurement.
    const struct {
        double textSize;
        bool isReported;
    } kTextSizes[] = {{0.0, true}, {-1.0, true}, {kNotANumber, true}, {1e-9, false}};
    for (const auto& [textSize, isReported] : kTextSizes) {
        SCOPED_TRACE(textSize);
        NewDrawing drawing;
        drawing.database->header().stored().TEXTSIZE = textSize;
        RecordingAudit audit(true);
        drawing.database->auditDatabase(&audit);
        EXPECT_EQ(audit.numErrors(), isReported ? 1 : 0);
        EXPECT_EQ(drawing.database->header().stored().TEXTSIZE,
                  isReported ? PvDbHeaderValues(false).TEXTSIZE : textSize);
    }

    NewDrawing drawing;
    PvDbHeaderValues& values = drawing.database->header().stored();
    constexpr std::int32_t kPlotStyleById = 3;
    values.CEPSNTYPE = kPlotStyleById;
    std::size_t layoutCount = 0;
    {
        const auto root =
            drawing.database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        root->setAt(u"AcDbVariableDictionary", pvCreate<PvDbXrecord>());
        const auto layouts =
            drawing.database->getLayoutDictionaryId(true).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        layouts->setAt(u"Not a layout", pvCreate<PvDbXrecord>());
        layouts->setAt(u"Nor this", pvCreate<PvDbXrecord>());
        layoutCount = layouts->numEntries();
    }

    RecordingAudit reporting;
    drawing.database->auditDatabase(&reporting);
    EXPECT_THAT(reporting.errors, testing::Contains("System Variable \"PlotStyleNameId\" | Invalid | ByLayer"));
    EXPECT_THAT(reporting.errors, testing::Contains(testing::MatchesRegex("Invalid class type of AcDbXrecord.*")));
    EXPECT_EQ(std::ranges::count_if(reporting.errors,
                                    [](const std::string& error) { return error.starts_with("Layout Id"); }),
              2);
    EXPECT_EQ(reporting.numFixes(), 0);
    EXPECT_EQ(values.CEPSNTYPE, kPlotStyleById);

    RecordingAudit fixing(true);
    drawing.database->auditDatabase(&fixing);
    EXPECT_EQ(fixing.numErrors(), reporting.numErrors());
    EXPECT_EQ(fixing.numFixes(), fixing.numErrors());
    EXPECT_EQ(values.CEPSNTYPE, 0);
    EXPECT_EQ(drawing.database->getLayoutDictionaryId().safeOpenObject<PvDbDictionary>()->numEntries(),
              layoutCount - 2);
    EXPECT_FALSE(drawing.database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>()->has(
        u"AcDbVariableDictionary"));
}

/// A well-known entry of the named objects dictionary that holds an object of another class is erased when fixing.
TEST(PvDbDatabaseAudit, ErasesANamedEntryOfTheWrongClass)
{
    NewDrawing drawing;
    PvDbObjectId groups;
    {
        const auto root =
            drawing.database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        root->remove(u"ACAD_GROUP");
        groups = root->setAt(u"ACAD_GROUP", pvCreate<PvDbXrecord>());
    }
    drawing.database->storeId(PvDbWellKnown::GroupDictionary, {});
    RecordingAudit audit(true);
    drawing.database->auditDatabase(&audit);
    EXPECT_THAT(audit.errors, testing::Contains("AcDbXrecord (ACAD_GROUP) | AcDbDictionary | Removed"));
    EXPECT_TRUE(groups.isErased());

    // This system builds no section manager; an object that stands for one, as a proxy does, passes.
    PvProxyClass sectionManagerClass({.name = u"AcDbSectionManager", .dxfName = u"SECTION_MANAGER", .appName = u"x"});
    for (const bool isSectionManager : {true, false}) {
        SCOPED_TRACE(isSectionManager);
        NewDrawing other;
        PvDbObjectId entry;
        {
            const auto root =
                other.database->getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
            if (isSectionManager) {
                const auto proxy = pvCreate<PvDbProxyObject>();
                proxy->setOriginalClass(&sectionManagerClass);
                entry = root->setAt(u"ACAD_SECTION_MANAGER", proxy);
            } else {
                entry = root->setAt(u"ACAD_SECTION_MANAGER", pvCreate<PvDbXrecord>());
            }
        }
        RecordingAudit fixing(true);
        other.database->auditDatabase(&fixing);
        const char* const report = "AcDbXrecord (ACAD_SECTION_MANAGER) | AcDbSectionManager | Removed";
        EXPECT_EQ(std::ranges::count(fixing.errors, report), isSectionManager ? 0 : 1);
        EXPECT_EQ(entry.isErased(), !isSectionManager);
    }
}

/// The header's current layer, linetype, text, dimension and multiline styles must name a record, null included; the
/// other styles may be null. Each is repaired to the standard record, a missing standard multiline style made only
/// by a fixing audit.
TEST(PvDbDatabaseAudit, TheHeaderNamesItsCurrentRecords)
{
    const struct {
        const char* name;
        void (*damage)(PvDbHeaderValues&);
        const char* report;
        PvDbObjectId (*repaired)(PvDbDatabase&);
    } kCases[] = {
        {"CLAYER", [](PvDbHeaderValues& v) { v.CLAYER = {}; }, "System Variable \"CLAYER\" | Invalid | 0",
         [](PvDbDatabase& d) {
             return d.header().getCLAYER() == d.getLayerZeroId() ? PvDbObjectId() : d.getLayerZeroId();
         }},
        {"CELTYPE", [](PvDbHeaderValues& v) { v.CELTYPE = {}; }, "System Variable \"CELTYPE\" | Invalid | ByLayer",
         [](PvDbDatabase& d) {
             return d.header().getCELTYPE() == d.getLinetypeByLayerId() ? PvDbObjectId() : d.getLinetypeByLayerId();
         }},
        // A text style that does not open is reported by the reason it does not.
        {"TEXTSTYLE", [](PvDbHeaderValues& v) { v.TEXTSTYLE = {}; },
         "System Variable \"TEXTSTYLE\" | Null object Id | Standard",
         [](PvDbDatabase& d) {
             return d.header().getTEXTSTYLE() == d.getTextStyleStandardId() ? PvDbObjectId()
                                                                            : d.getTextStyleStandardId();
         }},
        {"DIMSTYLE", [](PvDbHeaderValues& v) { v.DIMSTYLE = {}; }, "System Variable \"DIMSTYLE\" | Invalid | Standard",
         [](PvDbDatabase& d) {
             return d.header().getDIMSTYLE() == d.getDimStyleStandardId() ? PvDbObjectId() : d.getDimStyleStandardId();
         }},
        {"CMLSTYLE", [](PvDbHeaderValues& v) { v.CMLSTYLE = {}; }, "System Variable \"CMLSTYLE\" | Invalid | Standard",
         [](PvDbDatabase& d) { return d.header().getCMLSTYLE() ? PvDbObjectId() : d.getMLStyleDictionaryId(); }},
        {"CMATERIAL", [](PvDbHeaderValues& v) { v.CMATERIAL = {}; }, nullptr,
         [](PvDbDatabase& d) { return d.header().getCMATERIAL(); }},
    };
    for (const auto& [name, damage, report, repaired] : kCases) {
        SCOPED_TRACE(name);
        NewDrawing drawing;
        damage(drawing.database->header().stored());
        RecordingAudit reporting;
        drawing.database->auditDatabase(&reporting);
        if (report)
            EXPECT_EQ(reporting.errors, std::vector<std::string>{report});
        else
            EXPECT_THAT(reporting.errors, testing::IsEmpty());
        RecordingAudit fixing(true);
        drawing.database->auditDatabase(&fixing);
        // The repair of the standard objects, which runs first, may already have given the header its record.
        EXPECT_EQ(fixing.numFixes(), fixing.numErrors());
        EXPECT_FALSE(repaired(*drawing.database)) << "the header names the standard record";
    }

    // Without a standard multiline style, only a fixing audit makes one.
    NewDrawing drawing;
    drawing.database->getMLStyleDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->remove(u"Standard");
    drawing.database->header().stored().CMLSTYLE = {};
    RecordingAudit reporting;
    drawing.database->auditDatabase(&reporting);
    EXPECT_FALSE(drawing.database->getMLStyleDictionaryId().safeOpenObject<PvDbDictionary>()->has(u"Standard"));
    RecordingAudit fixing(true);
    drawing.database->auditDatabase(&fixing);
    const PvDbObjectId standard =
        drawing.database->getMLStyleDictionaryId().safeOpenObject<PvDbDictionary>()->getAt(u"Standard");
    EXPECT_TRUE(standard.openObject());
    EXPECT_EQ(drawing.database->header().getCMLSTYLE(), standard);
}

/// Extended data that no drawing can hold: values of 1e100 or more, handles of objects that are not there and
/// braces that do not pair. Fixing sets the values to 0 and removes a list whose braces do not pair.
TEST(PvDbDatabaseAudit, ChecksTheExtendedDataOfEachObject)
{
    static constexpr double kTooLarge = 1e100;
    static constexpr double kLargeButSound = 9.99e99;
    constexpr PvStringView kApplication = u"PLOTVANE_TEST";
    const struct {
        const char* name;
        void (*items)(PvResBufChain&);
        std::vector<std::string> reports;
        bool keepsTheList;
    } kCases[] = {
        {"a sound list", [](PvResBufChain& c) { c.append(1040, kLargeButSound).append(1070, 3); }, {}, true},
        {"a real of 1e100",
         [](PvResBufChain& c) { c.append(1041, kTooLarge); },
         {"XData 1041 (1e+100) | Invalid | Set to 0"},
         true},
        {"a point with a coordinate of -1e100",
         [](PvResBufChain& c) { c.append(1010, PvGePoint3d(1, -kTooLarge, 2)); },
         {"XData 1010 (1,-1e+100,2) | Invalid | Set to 0"},
         true},
        {"a handle of no object",
         [](PvResBufChain& c) { c.append(1005, PvDbHandle(0xFFFFF)); },
         {"XData handle FFFFF | Invalid | Set to Null"},
         true},
        {"an opening brace without its closing one",
         [](PvResBufChain& c) { c.append(1002, u"{").append(1070, 1); },
         {"XData contains unpaired \"{\" \"}\" brackets | Invalid | Removed"},
         false},
        {"a closing brace first",
         [](PvResBufChain& c) { c.append(1002, u"}").append(1002, u"{"); },
         {"XData contains unpaired \"{\" \"}\" brackets | Invalid | Removed"},
         false},
    };
    for (const auto& [name, items, reports, keepsTheList] : kCases) {
        SCOPED_TRACE(name);
        NewDrawing drawing;
        pvDbNewRegApp(*drawing.database, PvString(kApplication));
        const PvDbObjectId id = NewDrawing::insert(drawing.database->getModelSpaceId(), drawing.addBlock("B"));
        PvResBufChain chain;
        chain.append(1001, kApplication);
        items(chain);
        id.safeOpenObject<PvDbObject>(PvDbOpenMode::Write)->setXData(chain.head());
        // Reporting only, each error is reported once: the audit filer leaves the values of extended data to it.
        RecordingAudit reporting;
        drawing.database->auditDatabase(&reporting);
        EXPECT_EQ(reporting.errors, reports);
        RecordingAudit fixing(true);
        drawing.database->auditDatabase(&fixing);
        EXPECT_EQ(fixing.errors, reports);
        EXPECT_EQ(static_cast<bool>(id.safeOpenObject<PvDbObject>()->xData(kApplication)), keepsTheList);
        RecordingAudit afterwards;
        drawing.database->auditDatabase(&afterwards);
        EXPECT_THAT(afterwards.errors, testing::IsEmpty());
    }
}

/// What the audit filer finds as an object files itself, a fixing audit repairs: values too large for any drawing
/// become 0, and an owned object that names another owner gets its own back.
TEST(PvDbDatabaseAudit, RepairsWhatObjectsFileOut)
{
    NewDrawing drawing;
    const PvDbObjectId modelSpace = drawing.database->getModelSpaceId();
    const PvDbObjectId line =
        modelSpace.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
            ->appendEntity(pvCreate<PvDbLine>(PvGePoint3d(1e120, 5, -1e101), PvGePoint3d(1, 1, 1)));
    const PvDbObjectId wrongOwner = drawing.addBlock("Elsewhere");
    line.safeOpenObject<PvDbLine>(PvDbOpenMode::Write)->setOwnerId(wrongOwner);

    RecordingAudit fixing(true);
    drawing.database->auditDatabase(&fixing);
    EXPECT_EQ(fixing.numFixes(), fixing.numErrors());
    const auto repaired = line.safeOpenObject<PvDbLine>();
    EXPECT_EQ(repaired->startPoint(), PvGePoint3d(0, 5, 0));
    EXPECT_EQ(repaired->ownerId(), modelSpace);
    RecordingAudit afterwards;
    drawing.database->auditDatabase(&afterwards);
    EXPECT_THAT(afterwards.errors, testing::IsEmpty());
}

/// An audit that fixes leaves nothing for a second one to find, in every real drawing; one that only reports finds
/// the same again.
TEST(PvDbDatabaseAudit, AFixedRealDrawingAuditsClean)
{
    REQUIRE_REAL_DRAWINGS();
    const std::pair<std::string_view, std::string_view> kFolders[] = {
        {"dwg", ".dwg"},           {"twins", ".dwg"},     {"twins", ".dxf"},         {"dxf/geometry", ".dxf"},
        {"dxf/annotated", ".dxf"}, {"dxf/other", ".dxf"}, {"dxf/irregular", ".dxf"},
    };
    for (const auto& [folder, extension] : kFolders) {
        for (const std::filesystem::path& path : realDrawings(folder, extension)) {
            SCOPED_TRACE(path.string());
            std::ifstream in(path, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            RunningKernel kernel;
            RecordingHost host;
            const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
            const auto file = pvCreate<PvMemoryStream>();
            file->putBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            file->rewind();
            try {
                pvDbReadFile(*database, file);
            } catch (const PvError&) {
                continue; // the drawings that are expected not to load
            }
            RecordingAudit reporting;
            database->auditDatabase(&reporting);
            RecordingAudit reportingAgain;
            database->auditDatabase(&reportingAgain);
            EXPECT_EQ(reportingAgain.errors, reporting.errors);
            RecordingAudit fixing(true);
            database->auditDatabase(&fixing);
            RecordingAudit afterwards;
            database->auditDatabase(&afterwards);
            EXPECT_THAT(afterwards.errors, testing::IsEmpty());
        }
    }
}
