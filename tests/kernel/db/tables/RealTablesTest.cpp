#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTable.h"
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
    for (const auto& [folder, extension] : {std::pair{"dwg", ".dwg"}, {"twins", ".dwg"}, {"twins", ".dxf"},
                                            {"dxf/annotated", ".dxf"}, {"dxf/geometry", ".dxf"}})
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

        for (const PvDbObjectId tableId : {database.getLayerTableId(), database.getLinetypeTableId(),
                                           database.getTextStyleTableId(), database.getBlockTableId(),
                                           database.getRegAppTableId(), database.getDimStyleTableId()}) {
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
