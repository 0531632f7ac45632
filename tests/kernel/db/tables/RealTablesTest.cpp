#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <set>

namespace {

PvSmartPtr<PvStreamBuf> memoryFile(const std::filesystem::path& path)
{
    const std::string contents = fileContents(path);
    const auto file = pvCreate<PvMemoryStream>();
    file->putBytes(PvBinaryData(contents.begin(), contents.end()));
    file->rewind();
    return file;
}

/// Prints what an audit finds, and repairs nothing.
class ListingAudit : public PvDbAuditInfo
{
public:
    void printError(PvStringView name, PvStringView value, PvStringView, PvStringView) override
    {
        findings.push_back(PvString(name).toUtf8() + ": " + PvString(value).toUtf8());
    }
    std::vector<std::string> findings;
};

} // namespace

TEST(RealDrawingTables, HoldUniqueFindableNamesAndPassTheirAudit)
{
    REQUIRE_REAL_DRAWINGS();
    std::vector<std::filesystem::path> files;
    for (const auto& [folder, extension] : {std::pair{"dwg", ".dwg"},
                                            {"twins", ".dwg"},
                                            {"twins", ".dxf"},
                                            {"dxf/annotated", ".dxf"},
                                            {"dxf/geometry", ".dxf"}})
        std::ranges::copy(realDrawings(folder, extension), std::back_inserter(files));
    for (const auto& path : files) {
        const std::string head = fileContents(path).substr(0, 6);
        if (path.extension() == ".dwg" && pvDwgVersionFromName(head).value_or(DwgVersion::R1) < DwgVersion::R13Beta1)
            continue;
        SCOPED_TRACE(path.filename().string());
        const RunningKernel kernel;
        RecordingHost host;
        const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*drawing, memoryFile(path));
        PvDbDatabase& database = *drawing;

        const auto layers = database.getLayerTableId().safeOpenObject<PvDbLayerTable>();
        EXPECT_EQ(layers->getAt(PvDbSymbolName::kLayerZero), database.getLayerZeroId());
        const auto linetypes = database.getLinetypeTableId().safeOpenObject<PvDbLinetypeTable>();
        EXPECT_EQ(linetypes->getAt(u"BYLAYER"), database.getLinetypeByLayerId());
        // DXF files may lack standard records, which the loaded drawing is given afterwards.
        const bool isDwg = path.extension() == ".dwg";
        EXPECT_TRUE(!isDwg || linetypes->getAt(PvDbSymbolName::kContinuous));
        const auto blocks = database.getBlockTableId().safeOpenObject<PvDbBlockTable>();
        EXPECT_EQ(blocks->getAt(PvDbSymbolName::kModelSpace), database.getModelSpaceId());

        for (const PvDbObjectId tableId :
             {database.getLayerTableId(), database.getLinetypeTableId(), database.getTextStyleTableId(),
              database.getBlockTableId(), database.getRegAppTableId(), database.getDimStyleTableId()}) {
            const auto table = tableId.safeOpenObject<PvDbSymbolTable>();
            std::set<PvString, PvNoCaseLess> names;
            for (const PvDbObjectId id : table->recordIds()) {
                const auto record = id.safeOpenObject<PvDbSymbolTableRecord>();
                if (record->isNameless())
                    continue;
                EXPECT_TRUE(names.insert(record->getName()).second) << record->getName();
                EXPECT_EQ(table->getAt(record->getName()), id) << record->getName();
            }
            if (!isDwg)
                continue;
            ListingAudit audit;
            table->audit(audit);
            EXPECT_EQ(audit.findings, std::vector<std::string>());
        }
    }
}

namespace {

/// What the tables of a drawing say, one line for each record, to compare the two files of a twin. Blocks are left
/// out: the two formats number anonymous blocks apart.
std::vector<std::string> tableSummary(PvDbDatabase& database)
{
    std::vector<std::string> lines;
    const auto add = [&](const PvDbSymbolTableRecord& record, const PvString& details) {
        lines.push_back(PvString(record.rxClass()->name()).toUtf8() + " " + record.getName().upper().toUtf8() + " " +
                        details.toUtf8());
    };
    const auto recordsOf = [](PvDbObjectId tableId) { return tableId.safeOpenObject<PvDbSymbolTable>()->recordIds(); };
    for (const PvDbObjectId id : recordsOf(database.getLayerTableId())) {
        const auto layer = id.safeOpenObject<PvDbLayerTableRecord>();
        add(*layer,
            pvFormat(u"colour %d off %d frozen %d locked %d linetype %ls weight %d",
                     static_cast<int>(layer->colorIndex()), layer->isOff(), layer->isFrozen(), layer->isLocked(),
                     pvDbGetSymbolName(layer->linetypeObjectId()).upper(), static_cast<int>(layer->lineweight())));
    }
    for (const PvDbObjectId id : recordsOf(database.getLinetypeTableId())) {
        const auto linetype = id.safeOpenObject<PvDbLinetypeTableRecord>();
        add(*linetype, pvFormat(u"dashes %d length %.6f", linetype->numDashes(), linetype->patternLength()));
    }
    for (const PvDbObjectId id : recordsOf(database.getTextStyleTableId())) {
        const auto style = id.safeOpenObject<PvDbTextStyleTableRecord>();
        add(*style, pvFormat(u"file %ls typeface %ls size %.6f width %.6f shapes %d", style->fileName().lower(),
                             style->font().typeface, style->textSize(), style->xScale(), style->isShapeFile()));
    }
    std::ranges::sort(lines);
    return lines;
}

} // namespace

TEST(RealDrawingTables, AreTheSameInBothFilesOfATwin)
{
    REQUIRE_REAL_DRAWINGS();
    for (const auto& dwg : realDrawings("twins", ".dwg")) {
        const std::filesystem::path dxf = std::filesystem::path(dwg).replace_extension(".dxf");
        const std::string head = fileContents(dwg).substr(0, 6);
        // Older files keep some names in other forms, which the DWG reader converts as it goes and the DXF reader
        // does not: the older character set up to R14, the system's reserved layers up to R2004.
        if (!std::filesystem::exists(dxf) || pvDwgVersionFromName(head).value_or(DwgVersion::R1) < DwgVersion::R2007)
            continue;
        SCOPED_TRACE(dwg.filename().string());
        const RunningKernel kernel;
        RecordingHost host;
        const PvDbDatabasePtr fromDwg = pvCreate<PvDbDatabase>(&host);
        const PvDbDatabasePtr fromDxf = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*fromDwg, memoryFile(dwg));
        pvDbReadFile(*fromDxf, memoryFile(dxf));
        EXPECT_EQ(tableSummary(*fromDwg), tableSummary(*fromDxf));
    }
}

TEST(RealDrawingTables, LayersThatOlderVersionsMadeForOneScaleAreOutOfSight)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"showcase-AC1015.dxf", "showcase-AC1015.dwg"}) {
        SCOPED_TRACE(name);
        const RunningKernel kernel;
        RecordingHost host;
        const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*drawing, memoryFile(realDrawingsFolder() / "twins" / name));
        const auto layers = drawing->getLayerTableId().safeOpenObject<PvDbLayerTable>();
        EXPECT_FALSE(layers->has(u"0 @ 1"));
        EXPECT_TRUE(layers->getAt(u"0 @ 1", true)) << "still there, erased";
        EXPECT_TRUE(layers->has(u"0"));
        EXPECT_FALSE(drawing->header().getCLAYER().isErased());
    }
}
