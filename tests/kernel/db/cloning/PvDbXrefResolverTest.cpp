#include "kernel/db/cloning/PvDbXrefResolver.h"

#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/cloning/PvDbXrefDependents.h"

#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/services/PvDbLongTransaction.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvScopeExit.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/cloning/CloneEventLog.h"
#include "tests/kernel/db/entities/dimrecompute/RecomputeDrawing.h"
#include "tests/kernel/runtime/streams/WrittenWhileRead.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WorkingFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>

namespace {

/// A text DXF file of a block section and an entity section, in the group lines that every version reads.
std::string drawing(const std::string& blocks, const std::string& entities)
{
    return "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities +
           "0\nENDSEC\n0\nEOF\n";
}

/// An external reference (flags 4) or an overlay (flags 12) to the file at `path`.
std::string referenceBlock(const std::string& name, const std::string& path, int flags = 4)
{
    return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n" + std::to_string(flags) + "\n10\n0\n20\n0\n30\n0\n3\n" + name +
           "\n1\n" + path + "\n0\nENDBLK\n8\n0\n";
}

std::string insertOf(const std::string& name)
{
    return "0\nINSERT\n8\n0\n2\n" + name + "\n10\n0\n20\n0\n30\n0\n";
}

std::string lineOn(const std::string& layer)
{
    return "0\nLINE\n8\n" + layer + "\n10\n0\n20\n0\n30\n0\n11\n10\n21\n10\n31\n0\n";
}

class PvDbXrefResolverTest : public testing::Test, public TestDatabase
{
protected:
    /// Reads the host drawing, written as `name` in the folder, into the test's database.
    void readHost(const std::filesystem::path& name, const std::string& dxf)
    {
        const std::filesystem::path path = folder.write(name, dxf);
        pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.native())));
    }

    PvDbBlockTableRecordPtr block(PvStringView name, PvDbOpenMode mode = PvDbOpenMode::Write) const
    {
        return pvDbFindSymbol(database->getBlockTableId(), name).safeOpenObject<PvDbBlockTableRecord>(mode);
    }

    bool hasLayer(PvStringView name) const
    {
        const PvDbObjectId id = pvDbFindSymbol(database->getLayerTableId(), name);
        return id && !id.isErased();
    }

    /// The names of the layers of the entities that the block draws.
    std::vector<PvString> layersDrawnBy(PvStringView name) const
    {
        std::vector<PvString> layers;
        for (PvDbObjectIterator walk = block(name, PvDbOpenMode::Read)->newIterator(); !walk.done(); walk.step())
            layers.push_back(walk.entity()->layerId().safeOpenObject<PvDbSymbolTableRecord>()->getName());
        return layers;
    }

    /// Every record of the host's tables and every entry of its dictionaries, erased ones too, by name and handle.
    std::vector<std::string> hostContents() const
    {
        std::vector<std::string> contents;
        const auto list = [&](const std::string& where, PvDbObjectId id, PvStringView name) {
            contents.push_back(where + "/" + PvString(name).toUtf8() + "/" + id.getHandle().toString().toUtf8() +
                               (id.isErased() ? " erased" : ""));
        };
        for (const PvDbObjectId tableId :
             {database->getBlockTableId(), database->getLayerTableId(), database->getLinetypeTableId(),
              database->getTextStyleTableId(), database->getRegAppTableId()}) {
            const auto table = tableId.safeOpenObject<PvDbSymbolTable>();
            const std::string where = PvString(table->dxfTableName()).toUtf8();
            for (const PvDbObjectId id : table->items()) {
                const auto record = id.openObject<PvDbSymbolTableRecord>(PvDbOpenMode::Read, true);
                const PvString name = record ? record->getName() : PvString();
                list(where, id, name);
                if (!id.isErased())
                    list(where + " by name", table->getAt(name), name);
            }
        }
        for (const PvDbDictionary::Entry& entry :
             root(PvDbOpenMode::Read)->entries(PvDbDictionary::Order::ByInsertion)) {
            list("root", entry.id, entry.name);
            if (const auto dictionary = entry.id.openObject<PvDbDictionary>()) {
                for (const PvDbDictionary::Entry& inner : dictionary->entries(PvDbDictionary::Order::ByInsertion))
                    list(PvString(entry.name).toUtf8(), inner.id, inner.name);
            }
        }
        return contents;
    }

    bool warned(const std::string& words) const
    {
        return std::ranges::any_of(
            host.warnings, [&](const std::string& warning) { return warning.find(words) != std::string::npos; });
    }

    TemporaryFolder folder;
};

TEST_F(PvDbXrefResolverTest, AReferenceIsFoundWhateverItsSeparatorsAndLetterCaseAndDrawsWithItsOwnLayers)
{
    struct Case {
        const char* storedPath;
        const char* file;
    };
    const Case cases[] = {
        {"..\\Base\\PLAN.DWG", "base/plan.dwg"},
        {"C:\\jobs\\plan.dwg", "host/plan.dwg"},
        {"PLAN", "host/plan.dwg"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.storedPath);
        TestDatabase fresh;
        std::swap(database, fresh.database);
        folder.write(test.file, drawing("", lineOn("WALLS") + lineOn("0")));
        readHost("host/main.dxf", drawing(referenceBlock("PLAN", test.storedPath), insertOf("PLAN")));

        EXPECT_EQ(pvDbResolveXref(*block(u"PLAN")), PvResult::Ok);
        EXPECT_TRUE(hasLayer(u"PLAN|WALLS"));
        EXPECT_EQ(layersDrawnBy(u"PLAN"), (std::vector<PvString>{u"PLAN|WALLS", u"0"}));
        EXPECT_TRUE(block(u"PLAN", PvDbOpenMode::Read)->isResolved());
        std::filesystem::remove(folder.path() / test.file);
        std::swap(database, fresh.database);
    }
}

TEST_F(PvDbXrefResolverTest, DrawingAReferenceResolvesItOnce)
{
    folder.write("host/plan.dwg", drawing("", lineOn("WALLS")));
    readHost("host/main.dxf", drawing(referenceBlock("PLAN", "plan.dwg"), insertOf("PLAN")));
    EXPECT_FALSE(hasLayer(u"PLAN|WALLS"));
    CloneEventLog events;
    EXPECT_EQ(layersDrawnBy(u"PLAN"), std::vector<PvString>{u"PLAN|WALLS"});
    EXPECT_EQ(events.heard, (std::vector<std::string>{"bind starting", "clone starting", "translation starting",
                                                      "bind translating", "clone ended", "bind ended"}));
    EXPECT_EQ(pvDbResolveXref(*block(u"PLAN")), PvResult::Ok);
    EXPECT_TRUE(host.warnings.empty());
}

// Drawing binds a reference open for read, as it finds it, and so binds the references that it nests, level by level.
TEST_F(PvDbXrefResolverTest, DrawingAReferenceBindsTheReferencesNestedInItThreeDeep)
{
    folder.write("host/plan.dwg", drawing(referenceBlock("GRID", "grid.dwg"), lineOn("WALLS") + insertOf("GRID")));
    folder.write("host/grid.dwg", drawing(referenceBlock("AXES", "axes.dwg"), lineOn("LINES") + insertOf("AXES")));
    folder.write("host/axes.dwg", drawing("", lineOn("TICKS")));
    readHost("host/main.dxf", drawing(referenceBlock("PLAN", "plan.dwg"), insertOf("PLAN")));

    EXPECT_EQ(layersDrawnBy(u"PLAN"), (std::vector<PvString>{u"PLAN|WALLS", u"0"}));
    EXPECT_EQ(layersDrawnBy(u"GRID"), (std::vector<PvString>{u"GRID|LINES", u"0"}));
    EXPECT_EQ(layersDrawnBy(u"AXES"), std::vector<PvString>{u"AXES|TICKS"});
    EXPECT_EQ(block(u"PLAN", PvDbOpenMode::Read)->getNestedXrefIds(),
              PvDbObjectIdArray{pvDbFindSymbol(database->getBlockTableId(), u"GRID")});
    EXPECT_EQ(block(u"GRID", PvDbOpenMode::Read)->getNestedXrefIds(),
              PvDbObjectIdArray{pvDbFindSymbol(database->getBlockTableId(), u"AXES")});
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

/// Resolving a reference writes its host, which threads that read the host cannot meet: as the threads are about to
/// start, the host resolves the references that its current layout may draw, those nested in them too, and keeps what
/// each resolution warned of for the reference's draws, so that a reference that is never drawn tells nothing, as on
/// one thread. One that only another layout, a block that nothing inserts or an entity on a frozen layer leads to is
/// not read at all, as one thread never draws it. A referenced drawing that threads are to read is read together with
/// its host.
TEST_F(PvDbXrefResolverTest, ThreadsAboutToReadTheHostFindTheReferencesThatItsLayoutDrawsResolvedAndNoOther)
{
    struct Case {
        const char16_t* block;
        bool isTried;
    };
    const Case cases[] = {
        {u"PLAN", true},     // inserted in model space
        {u"GRID", true},     // nested in PLAN
        {u"GONE", true},     // its file is missing: tried, told when drawn
        {u"RING", true},     // refers back to the host
        {u"DARK", true},     // on a layer that is off, which still shows what it holds on other layers
        {u"INNER", true},    // in a block that model space inserts
        {u"UNDRAWN", false}, // inserted nowhere
        {u"FROZEN", false},  // inserted on a frozen layer
        {u"SHEET", false},   // inserted in a layout that is not shown
        {u"LOOSE", false},   // in a block that nothing inserts
    };
    for (const char* name : {"plan", "grid", "ring", "dark", "inner", "undrawn", "frozen", "sheet", "loose"}) {
        const std::string reference = std::string(name) == "ring" ? referenceBlock("HOST", "main.dxf") : "";
        const std::string nested = std::string(name) == "plan" ? referenceBlock("GRID", "grid.dwg") : "";
        const std::string inserted = std::string(name) == "ring"   ? insertOf("HOST")
                                     : std::string(name) == "plan" ? insertOf("GRID")
                                                                   : "";
        folder.write("host/" + std::string(name) + ".dwg", drawing(reference + nested, lineOn("LINES") + inserted));
    }
    const std::string layers = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n2\n"
                               "0\nLAYER\n2\nHIDDEN\n70\n1\n62\n7\n6\nCONTINUOUS\n"
                               "0\nLAYER\n2\nDARK\n70\n0\n62\n-7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n";
    const auto insertOn = [](const std::string& block, const std::string& layer, bool inPaper = false) {
        return "0\nINSERT\n" + std::string(inPaper ? "67\n1\n" : "") + "8\n" + layer + "\n2\n" + block +
               "\n10\n0\n20\n0\n30\n0\n";
    };
    const auto ordinaryBlock = [](const std::string& name, const std::string& entities) {
        return "0\nBLOCK\n8\n0\n2\n" + name + "\n70\n0\n10\n0\n20\n0\n30\n0\n3\n" + name + "\n" + entities +
               "0\nENDBLK\n8\n0\n";
    };
    std::string blocks;
    for (const char* name : {"PLAN", "GONE", "RING", "DARK", "INNER", "UNDRAWN", "FROZEN", "SHEET", "LOOSE"}) {
        std::string file(name);
        std::ranges::transform(file, file.begin(), [](char letter) { return char(std::tolower(letter)); });
        blocks += referenceBlock(name, file == "gone" ? "missing.dwg" : file + ".dwg");
    }
    blocks += ordinaryBlock("HOLDER", insertOf("INNER")) + ordinaryBlock("SPARE", insertOf("LOOSE"));
    readHost("host/main.dxf",
             layers +
                 drawing(blocks, insertOf("PLAN") + insertOf("GONE") + insertOf("RING") + insertOn("DARK", "DARK") +
                                     insertOf("HOLDER") + insertOn("FROZEN", "HIDDEN") + insertOn("SHEET", "0", true)));
    ASSERT_TRUE(
        pvDbFindSymbol(database->getLayerTableId(), u"HIDDEN").safeOpenObject<PvDbLayerTableRecord>()->isFrozen());
    ASSERT_TRUE(pvDbFindSymbol(database->getLayerTableId(), u"DARK").safeOpenObject<PvDbLayerTableRecord>()->isOff());
    ASSERT_EQ(
        block(u"SHEET", PvDbOpenMode::Read)->collectBlockReferenceIds().front().safeOpenObject<PvDbEntity>()->ownerId(),
        database->getPaperSpaceId());
    {
        const PvDbSharedReadingScope reading(*database);
        EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::Reading);
        for (const Case& test : cases) {
            const PvDbObjectId id = pvDbFindSymbol(database->getBlockTableId(), test.block);
            ASSERT_TRUE(id) << PvString(test.block).toUtf8();
            EXPECT_EQ(!id.safeOpenObject<PvDbBlockTableRecord>()->awaitsXrefResolution(), test.isTried)
                << PvString(test.block).toUtf8();
        }
        EXPECT_TRUE(hasLayer(u"GRID|LINES"));
        EXPECT_FALSE(hasLayer(u"FROZEN|LINES"));
        EXPECT_EQ(block(u"PLAN", PvDbOpenMode::Read)->xrefDatabase()->multiThreadedMode(), PvDbThreadingMode::Reading);
        EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();

        pvDbResolveXrefOnDemand(*block(u"GONE", PvDbOpenMode::Read));
        pvDbResolveXrefOnDemand(*block(u"GONE", PvDbOpenMode::Read));
        EXPECT_EQ(host.warnings.size(), 1U);
        EXPECT_TRUE(warned("missing.dwg"));
    }
    EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::None);

    PvDbDatabase& plan = *block(u"PLAN", PvDbOpenMode::Read)->xrefDatabase();
    plan.beginSharedReading();
    EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::Reading) << "the host takes the readers";
    EXPECT_EQ(plan.multiThreadedMode(), PvDbThreadingMode::Reading);
    plan.endSharedReading();
    EXPECT_EQ(database->multiThreadedMode(), PvDbThreadingMode::None);
    EXPECT_EQ(plan.multiThreadedMode(), PvDbThreadingMode::None);
}

/// A multileader draws its block content and its arrowheads as nested references, and a leader its arrowhead: the
/// threads find the references that they lead to resolved too, the content itself a reference or one nested in the
/// content's block, and not one that only the arrowhead of a multileader without leader lines or of a leader without
/// an arrowhead, or a multileader on a frozen layer, names.
TEST_F(PvDbXrefResolverTest, ThreadsAboutToReadTheHostFindTheReferencesOfLeadersAndMultileadersResolved)
{
    const char* const references[] = {"CONTENT", "NESTED", "ARROW", "UNSEEN", "FROZEN", "POINTER", "UNPOINTED"};
    std::string records = "0\nTABLE\n2\nBLOCK_RECORD\n70\n6\n";
    std::string blocks;
    int handle = 0xF00;
    const auto handleOf = [](int number) {
        char text[8];
        std::snprintf(text, sizeof text, "%X", number);
        return std::string(text);
    };
    const auto addRecord = [&](const std::string& name) {
        records += "0\nBLOCK_RECORD\n5\n" + handleOf(handle++) +
                   "\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n2\n" + name + "\n";
    };
    for (const char* name : references) {
        std::string file(name);
        std::ranges::transform(file, file.begin(), [](char letter) { return char(std::tolower(letter)); });
        folder.write("host/" + file + ".dwg", drawing("", lineOn("LINES")));
        blocks += "0\nBLOCK\n330\n" + handleOf(handle) +
                  referenceBlock(name, file + ".dwg").substr(std::size("0\nBLOCK") - 1);
        addRecord(name);
    }
    blocks += "0\nBLOCK\n330\n" + handleOf(handle) + "\n8\n0\n2\nROOM\n70\n0\n10\n0\n20\n0\n30\n0\n3\nROOM\n" +
              insertOf("NESTED") + "0\nENDBLK\n8\n0\n";
    addRecord("ROOM");
    const auto blockHandle = [&](const std::string& name) {
        const auto at = std::ranges::find(references, name);
        return handleOf(0xF00 + int(at - std::begin(references)));
    };
    // Block content, at (5, 5), its leader line from (-10, -10); leader line type 1, or 0 for none.
    const auto leader = [&](const std::string& content, const std::string& arrowhead, int lineType,
                            const std::string& layer) {
        const std::string blockContent =
            content.empty() ? "296\n0\n" : "296\n1\n341\n" + content + "\n15\n5\n25\n5\n35\n0\n16\n1\n26\n1\n36\n1\n";
        return "0\nMULTILEADER\n8\n" + layer +
               "\n100\nAcDbMLeader\n300\nCONTEXT_DATA{\n40\n1\n10\n5\n20\n5\n30\n0\n41\n1\n140\n1\n145\n0.5\n290\n0\n" +
               blockContent +
               "110\n0\n120\n0\n130\n0\n111\n1\n121\n0\n131\n0\n112\n0\n122\n1\n132\n0\n297\n0\n"
               "302\nLEADER{\n290\n1\n291\n1\n10\n4\n20\n5\n30\n0\n11\n1\n21\n0\n31\n0\n90\n0\n40\n0\n"
               "304\nLEADER_LINE{\n10\n-10\n20\n-10\n30\n0\n91\n0\n305\n}\n303\n}\n301\n}\n90\n0\n170\n" +
               std::to_string(lineType) + "\n" + (arrowhead.empty() ? "" : "342\n" + arrowhead + "\n") + "172\n" +
               (content.empty() ? "0" : "1") + "\n";
    };
    // A leader whose arrowhead is the block of that handle, or that draws no arrowhead.
    const auto leaderTo = [&](const std::string& arrowhead, bool hasArrowhead) {
        return "0\nLEADER\n8\n0\n100\nAcDbEntity\n100\nAcDbLeader\n3\nStandard\n71\n" +
               std::string(hasArrowhead ? "1" : "0") +
               "\n76\n2\n10\n0\n20\n0\n30\n0\n10\n20\n20\n10\n30\n0\n"
               "1001\nACAD\n1000\nDSTYLE\n1002\n{\n1070\n341\n1005\n" +
               arrowhead + "\n1002\n}\n";
    };
    const std::string tables = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021\n9\n$HANDSEED\n5\nFFFF\n0\nENDSEC\n"
                               "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n"
                               "0\nLAYER\n2\nHIDDEN\n70\n1\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n" +
                               records + "0\nENDTAB\n0\nENDSEC\n";
    readHost("host/main.dxf", tables + drawing(blocks, leader(blockHandle("CONTENT"), blockHandle("ARROW"), 1, "0") +
                                                           leader(handleOf(0xF00 + std::size(references)), "", 1, "0") +
                                                           leader("", blockHandle("UNSEEN"), 0, "0") +
                                                           leader(blockHandle("FROZEN"), "", 1, "HIDDEN") +
                                                           leaderTo(blockHandle("POINTER"), true) +
                                                           leaderTo(blockHandle("UNPOINTED"), false)));
    for (const char* name : references)
        ASSERT_TRUE(block(PvString::fromUtf8(name), PvDbOpenMode::Read)->awaitsXrefResolution()) << name;
    {
        const PvDbSharedReadingScope reading(*database);
        for (const auto& [name, isTried] : {std::pair<const char*, bool>{"CONTENT", true},
                                            {"NESTED", true},
                                            {"ARROW", true},
                                            {"UNSEEN", false},
                                            {"FROZEN", false},
                                            {"POINTER", true},
                                            {"UNPOINTED", false}})
            EXPECT_EQ(!block(PvString::fromUtf8(name), PvDbOpenMode::Read)->awaitsXrefResolution(), isTried) << name;
        EXPECT_TRUE(hasLayer(u"NESTED|LINES"));
        EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
    }
}

/// A dimension draws its block, which inserts its arrowheads' blocks, and an annotative one the block of the scale
/// that a draw shows: the model's current one, or a sheet's viewport's own. Threads about to draw a sheet whose
/// viewport shows the model at 1:2, with the model at 1:1, find the references resolved that the blocks built for
/// dimensions without one lead to, an arrowhead that is itself a reference or one that holds a reference, and those
/// that the block of 1:2 holds; not one that only the block of 1:4, which nothing shows, holds, nor one in the block
/// of a dimensional constraint, which draws a copy of itself.
TEST_F(PvDbXrefResolverTest, ThreadsAboutToReadTheHostFindTheReferencesOfDimensionsResolved)
{
    pvDynamicLinker().setStaticModuleMap(kRecomputeModules);
    pvDynamicLinker().loadModule(PvRecomputeDimBlockModule::kName);
    const PvScopeExit unloaded([] {
        pvDynamicLinker().unloadModule(PvRecomputeDimBlockModule::kName);
        pvDynamicLinker().setStaticModuleMap({});
    });
    const char* const references[] = {"ARROW", "HELD", "SCALED", "UNSHOWN", "CONSTRAINED"};
    const auto isShown = [](const std::string& name) { return name != "UNSHOWN" && name != "CONSTRAINED"; };
    std::string records, blocks;
    const auto addBlock = [&](const std::string& handle, const std::string& name, const std::string& begin,
                              const std::string& contents) {
        records +=
            "0|BLOCK_RECORD|5|" + handle + "|330|1|100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2|" + name + "|";
        blocks += "0|BLOCK|5|" + handle + "1|330|" + handle + "|100|AcDbEntity|8|0|100|AcDbBlockBegin|2|" + name + "|" +
                  begin + "|10|0|20|0|30|0|3|" + name + "|" + contents + "0|ENDBLK|5|" + handle + "2|330|" + handle +
                  "|100|AcDbEntity|8|0|100|AcDbBlockEnd|";
    };
    const auto insertIn = [](const std::string& owner, const std::string& name) {
        return "0|INSERT|330|" + owner + "|100|AcDbEntity|8|0|100|AcDbBlockReference|2|" + name + "|10|0|20|0|30|0|";
    };
    const char* const handles[] = {"A0", "A1", "A2", "A3", "A8"};
    for (std::size_t index = 0; index < std::size(references); ++index) {
        const std::string name = references[index];
        std::string file(name);
        std::ranges::transform(file, file.begin(), [](char letter) { return char(std::tolower(letter)); });
        folder.write("host/" + file + ".dwg", drawing("", lineOn("LINES")));
        addBlock(handles[index], name, "70|4|1|" + file + ".dwg", "");
    }
    addBlock("A4", "HOLDER", "70|0", insertIn("A4", "HELD"));
    addBlock("A5", "*D1", "70|1", "0|LINE|330|A5|100|AcDbEntity|8|0|100|AcDbLine|10|0|20|0|30|0|11|30|21|0|31|0|");
    addBlock("A6", "*D2", "70|1", insertIn("A6", "SCALED"));
    addBlock("A7", "*D4", "70|1", insertIn("A7", "UNSHOWN"));
    addBlock("A9", "*D9", "70|1", insertIn("A9", "CONSTRAINED"));
    // A rotated dimension 30 long, 5 units up, with the block of that name or without one.
    const auto dimension = [](const std::string& head, const std::string& ownBlock, const std::string& tail,
                              const std::string& layer = "0") {
        return "0|DIMENSION|5|" + head + "|330|1F|100|AcDbEntity|8|" + layer + "|100|AcDbDimension|" + ownBlock +
               "10|30|20|5|30|0|11|15|21|5|31|0|70|0|1||71|5|3|Standard|100|AcDbAlignedDimension|13|0|23|0|33|0|14|30|"
               "24|0|34|0|50|0|100|AcDbRotatedDimension|" +
               tail;
    };
    const std::string entities =
        dimension("200", "", "1001|ACAD|1000|DSTYLE|1002|{|1070|342|1005|A0|1002|}|") +
        dimension("210", "", "1001|ACAD|1000|DSTYLE|1002|{|1070|173|1070|1|1070|343|1005|A4|1002|}|") +
        dimension("220|102|{ACAD_XDICTIONARY|360|221|102|}", "2|*D1|",
                  "1001|AcadAnnotative|1000|AnnotativeData|1002|{|1070|1|1070|1|1002|}|") +
        dimension("230", "2|*D9|", "", "*ADSK_CONSTRAINTS");
    const auto scaleData = [](const std::string& handle, const std::string& scale, bool isDefault,
                              const std::string& name) {
        return "0|ACDB_ALDIMOBJECTCONTEXTDATA_CLASS|5|" + handle + "|330|223|100|AcDbObjectContextData|70|4|290|" +
               (isDefault ? "1" : "0") + "|100|AcDbAnnotScaleObjectContextData|340|" + scale +
               "|100|AcDbDimensionObjectContextData|2|" + name +
               "|293|0|10|15|20|5|294|1|140|0|298|0|291|0|70|0|292|0|71|0|280|0|295|0|296|0|297|0|"
               "100|AcDbAlignedDimensionObjectContextData|11|30|21|5|31|0|";
    };
    const std::string objects =
        "0|DICTIONARY|5|C|330|0|100|AcDbDictionary|281|1|3|ACAD_SCALELIST|350|D|3|AcDbVariableDictionary|350|E|"
        "0|DICTIONARY|5|D|330|C|100|AcDbDictionary|281|1|3|A0|350|11|3|A1|350|12|3|A2|350|14|"
        "0|SCALE|5|11|330|D|100|AcDbScale|70|0|300|1:1|140|1|141|1|290|1|"
        "0|SCALE|5|12|330|D|100|AcDbScale|70|0|300|1:2|140|1|141|2|290|0|"
        "0|SCALE|5|14|330|D|100|AcDbScale|70|0|300|1:4|140|1|141|4|290|0|"
        "0|DICTIONARY|5|E|330|C|100|AcDbDictionary|281|1|3|CANNOSCALE|350|F|"
        "0|DICTIONARYVAR|5|F|330|E|100|DictionaryVariables|280|0|1|1:1|"
        "0|DICTIONARY|5|221|330|220|100|AcDbDictionary|281|1|3|AcDbContextDataManager|350|222|"
        "0|DICTIONARY|5|222|330|221|100|AcDbDictionary|281|1|3|ACDB_ANNOTATIONSCALES|350|223|"
        "0|DICTIONARY|5|223|330|222|100|AcDbDictionary|281|1|3|*A1|350|224|3|*A2|350|225|3|*A3|350|226|" +
        scaleData("224", "11", true, "*D1") + scaleData("225", "12", false, "*D2") +
        scaleData("226", "14", false, "*D4");
    std::string text = "0|SECTION|2|HEADER|9|$ACADVER|1|AC1027|9|$HANDSEED|5|FFFF|0|ENDSEC|"
                       "0|SECTION|2|TABLES|0|TABLE|2|APPID|5|9|70|2|"
                       "0|APPID|5|1A|330|9|100|AcDbSymbolTableRecord|100|AcDbRegAppTableRecord|2|ACAD|70|0|"
                       "0|APPID|5|1B|330|9|100|AcDbSymbolTableRecord|100|AcDbRegAppTableRecord|2|AcadAnnotative|70|0|"
                       "0|ENDTAB|0|TABLE|2|LAYER|5|2|70|1|"
                       "0|LAYER|5|20|330|2|100|AcDbSymbolTableRecord|100|AcDbLayerTableRecord|2|*ADSK_CONSTRAINTS|70|0|"
                       "62|7|6|CONTINUOUS|0|ENDTAB|0|TABLE|2|BLOCK_RECORD|5|1|70|2|"
                       "0|BLOCK_RECORD|5|1F|330|1|100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2|*Model_Space|"
                       "0|BLOCK_RECORD|5|1E|330|1|100|AcDbSymbolTableRecord|100|AcDbBlockTableRecord|2|*Paper_Space|" +
                       records + "0|ENDTAB|0|ENDSEC|0|SECTION|2|BLOCKS|" + blocks + "0|ENDSEC|0|SECTION|2|ENTITIES|" +
                       entities + "0|ENDSEC|0|SECTION|2|OBJECTS|" + objects + "0|ENDSEC|0|EOF|";
    std::ranges::replace(text, '|', '\n');
    readHost("host/main.dxf", text);
    database->header().setTILEMODE(false);
    // The sheet's first viewport is the sheet itself.
    for (int number = 0; number < 2; ++number) {
        const PvSmartPtr<PvDbViewport> viewport = pvCreate<PvDbViewport>();
        viewport->applyDatabaseDefaults(database.get());
        block(u"*Paper_Space")->appendEntity(viewport);
        if (number == 0)
            continue;
        pvDbLoadAnnotationScaleCollections(database->getScaleListDictionaryId(true));
        const auto half = pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(*database).getContext(u"1:2"));
        ASSERT_TRUE(half);
        ASSERT_EQ(pvDbAnnotationScaleToXrecord(*viewport, kViewportAnnotationScaleKey, *half), PvResult::Ok);
    }
    for (const char* name : references)
        ASSERT_TRUE(block(PvString::fromUtf8(name), PvDbOpenMode::Read)->awaitsXrefResolution()) << name;
    {
        const PvDbSharedReadingScope reading(*database);
        for (const char* name : references) {
            EXPECT_EQ(block(PvString::fromUtf8(name), PvDbOpenMode::Read)->awaitsXrefResolution(), !isShown(name))
                << name;
        }
        EXPECT_TRUE(std::ranges::none_of(host.warnings, [](const std::string& warning) {
            return warning.find(".dwg") != std::string::npos;
        })) << host.warnings.front();
    }
}

/// Inside a referenced drawing an entity on its layer 0 lies on the layer of the reference that holds it, as in any
/// block, and one on a layer that the drawing froze lies on a frozen layer of the host: threads find the references
/// that the one inserts resolved, with the host's own layer 0 frozen, and not those that the other inserts.
TEST_F(PvDbXrefResolverTest, ThreadsAboutToReadTheHostTakeTheLayersOfAReferencedDrawingAsItsDrawDoes)
{
    const auto layerTable = [](const std::string& records) {
        return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n2\n" + records + "0\nENDTAB\n0\nENDSEC\n";
    };
    const auto layer = [](const std::string& name, bool isFrozen) {
        return "0\nLAYER\n2\n" + name + "\n70\n" + (isFrozen ? "1" : "0") + "\n62\n7\n6\nCONTINUOUS\n";
    };
    const auto insertOn = [](const std::string& block, const std::string& layerName) {
        return "0\nINSERT\n8\n" + layerName + "\n2\n" + block + "\n10\n0\n20\n0\n30\n0\n";
    };
    for (const char* name : {"warm", "cold"})
        folder.write("host/" + std::string(name) + ".dwg", drawing("", lineOn("LINES")));
    folder.write("host/plan.dwg", layerTable(layer("0", true) + layer("ICE", true)) +
                                      drawing(referenceBlock("WARM", "warm.dwg") + referenceBlock("COLD", "cold.dwg"),
                                              insertOn("WARM", "0") + insertOn("COLD", "ICE")));
    readHost("host/main.dxf", layerTable(layer("0", true) + layer("OPEN", false)) +
                                  drawing(referenceBlock("PLAN", "plan.dwg"), insertOn("PLAN", "OPEN")));
    ASSERT_TRUE(database->getLayerZeroId().safeOpenObject<PvDbLayerTableRecord>()->isFrozen());
    const PvDbSharedReadingScope reading(*database);
    EXPECT_FALSE(block(u"PLAN", PvDbOpenMode::Read)->awaitsXrefResolution());
    EXPECT_FALSE(block(u"WARM", PvDbOpenMode::Read)->awaitsXrefResolution());
    EXPECT_TRUE(block(u"COLD", PvDbOpenMode::Read)->awaitsXrefResolution());
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
}

TEST_F(PvDbXrefResolverTest, AReferenceThatCannotBeFoundOrReadIsNamedInAWarningAndLeavesTheHostAsItWas)
{
    folder.write("host/broken.dwg", "AC1015 and then nothing that a drawing holds");
    readHost("host/main.dxf", drawing(referenceBlock("GONE", "missing.dwg") + referenceBlock("BROKEN", "broken.dwg"),
                                      insertOf("GONE") + insertOf("BROKEN")));
    CloneEventLog events;

    EXPECT_EQ(pvDbResolveXref(*block(u"GONE")), PvResult::FileNotFound);
    EXPECT_TRUE(events.heard.empty());
    EXPECT_EQ(block(u"GONE", PvDbOpenMode::Read)->xrefStatus(), PvDbXrefStatus::FileNotFound);
    EXPECT_TRUE(warned("missing.dwg"));

    EXPECT_NE(pvDbResolveXref(*block(u"BROKEN")), PvResult::Ok);
    EXPECT_TRUE(warned("broken.dwg"));
    EXPECT_EQ(events.heard, (std::vector<std::string>{"clone aborted", "bind aborted"}));
    EXPECT_FALSE(block(u"BROKEN", PvDbOpenMode::Read)->awaitsXrefResolution()) << "not tried again";
    EXPECT_TRUE(layersDrawnBy(u"BROKEN").empty());
}

/// What the reading of a referenced drawing warns of is the reference's, not the host's: the host hears it under the
/// reference's name and file, whether the reference draws or not.
TEST_F(PvDbXrefResolverTest, TheWarningsOfAReferencesReadingNameTheReference)
{
    const std::string unitsOutOfRange = "0\nSECTION\n2\nHEADER\n9\n$LUNITS\n70\n99\n0\nENDSEC\n";
    const struct {
        const char* name;
        std::string contents;
        PvResult result;
        const char* readerWarning;
    } cases[] = {
        {"ODD", unitsOutOfRange + drawing("", lineOn("WALLS")), PvResult::Ok, "LUNITS"},
        {"EMPTY", "", PvResult::UnexpectedEndOfFile, "Error in drawing header"},
    };
    std::string blocks, inserts;
    for (const auto& item : cases) {
        folder.write("host/" + std::string(item.name) + ".dxf", item.contents);
        blocks += referenceBlock(item.name, std::string(item.name) + ".dxf");
        inserts += insertOf(item.name);
    }
    readHost("host/main.dxf", drawing(blocks, inserts));

    for (const auto& [name, contents, result, readerWarning] : cases) {
        host.warnings.clear();
        const PvString blockName = PvString::fromUtf8(name);
        EXPECT_EQ(pvDbResolveXref(*block(blockName)), result) << name;
        const std::string heading = "In the external reference \"" + std::string(name) + "\" (" +
                                    (folder.path() / "host" / (std::string(name) + ".dxf")).string() + "): ";
        EXPECT_THAT(host.warnings,
                    testing::Contains(testing::AllOf(testing::StartsWith(heading), testing::HasSubstr(readerWarning))))
            << testing::PrintToString(host.warnings);
        EXPECT_THAT(host.warnings, testing::Each(testing::HasSubstr("\"" + std::string(name) + "\""))) << name;
    }
}

TEST_F(PvDbXrefResolverTest, AReferenceToTheHostItselfDrawsNothing)
{
    readHost("host/main.dxf", drawing(referenceBlock("SELF", "MAIN.DXF"), lineOn("WALLS") + insertOf("SELF")));

    EXPECT_TRUE(layersDrawnBy(u"SELF").empty());
    EXPECT_FALSE(hasLayer(u"SELF|WALLS"));
    EXPECT_TRUE(warned("Breaking circular reference from \"current drawing\" to \"SELF\""));
    EXPECT_FALSE(block(u"SELF", PvDbOpenMode::Read)->awaitsXrefResolution()) << "not tried again";
}

TEST_F(PvDbXrefResolverTest, ABindingThatFailsHalfWayTakesBackWhatItAddedToTheHost)
{
    // The referenced drawing's own reference has the name of one of the host's blocks.
    folder.write("host/plan.dwg", drawing(referenceBlock("GRID", "grid.dwg"), lineOn("WALLS") + insertOf("GRID")));
    const std::string gridBlock =
        "0\nBLOCK\n8\n0\n2\nGRID\n70\n0\n10\n0\n20\n0\n30\n0\n3\nGRID\n" + lineOn("0") + "0\nENDBLK\n8\n0\n";
    readHost("host/main.dxf", drawing(referenceBlock("PLAN", "plan.dwg") + gridBlock, insertOf("PLAN")));
    const std::vector<std::string> before = hostContents();

    EXPECT_EQ(pvDbResolveXref(*block(u"PLAN")), PvResult::DuplicateRecordName);
    EXPECT_TRUE(warned("plan.dwg"));
    EXPECT_EQ(hostContents(), before);
    EXPECT_EQ(pvDbFindSymbol(database->getLayerTableId(), u"PLAN|WALLS"), PvDbObjectId());
    EXPECT_TRUE(layersDrawnBy(u"PLAN").empty());
    EXPECT_EQ(layersDrawnBy(u"GRID"), std::vector<PvString>{u"0"});
    EXPECT_EQ(database->activeTransactionCount(), 0);
}

TEST_F(PvDbXrefResolverTest, UndoingAResolutionUnloadsTheReferenceAndUndoingAnUnloadingLoadsItAgain)
{
    folder.write("host/plan.dwg", drawing("", lineOn("WALLS")));
    readHost("host/main.dxf", drawing(referenceBlock("PLAN", "plan.dwg"), insertOf("PLAN")));

    beginUndoStep();
    EXPECT_EQ(pvDbResolveXref(*block(u"PLAN")), PvResult::Ok);
    undo();
    EXPECT_EQ(block(u"PLAN", PvDbOpenMode::Read)->xrefDatabase(), nullptr);
    EXPECT_FALSE(block(u"PLAN", PvDbOpenMode::Read)->isXrefUnloaded()) << "as it was before it was resolved";
    EXPECT_FALSE(hasLayer(u"PLAN|WALLS"));

    EXPECT_EQ(pvDbResolveXref(*block(u"PLAN")), PvResult::Ok);
    beginUndoStep();
    pvDbUnloadXref(*block(u"PLAN"));
    EXPECT_EQ(block(u"PLAN", PvDbOpenMode::Read)->xrefDatabase(), nullptr);
    undo();
    EXPECT_NE(block(u"PLAN", PvDbOpenMode::Read)->xrefDatabase(), nullptr);
    EXPECT_FALSE(block(u"PLAN", PvDbOpenMode::Read)->isXrefUnloaded());
    EXPECT_EQ(layersDrawnBy(u"PLAN"), std::vector<PvString>{u"PLAN|WALLS"});
}

// A path that names the host's file another way than the host was opened by, through a link or from the root where
// the host was opened from the working folder, still names the host: drawn, it would draw the host within itself.
TEST_F(PvDbXrefResolverTest, AReferenceNamingTheHostsFileAnotherWayIsTheHostToo)
{
    enum class Where { InHost, InReference };
    const struct {
        const char* name;
        std::string selfPath;
        Where where;
    } cases[] = {
        {"a link to the host", "alias.dxf", Where::InHost},
        {"the host from the root", (folder.path() / "host/main.dxf").native(), Where::InHost},
        {"a link to the host, in a reference", "alias.dxf", Where::InReference},
        {"the host from the root, in a reference", (folder.path() / "host/main.dxf").native(), Where::InReference},
    };
    std::filesystem::create_directories(folder.path() / "host");
    std::filesystem::create_symlink("main.dxf", folder.path() / "host/alias.dxf");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TestDatabase fresh;
        std::swap(database, fresh.database);
        const std::string self = referenceBlock("SELF", test.selfPath);
        const bool inHost = test.where == Where::InHost;
        folder.write("host/plan.dwg", drawing(inHost ? "" : self, lineOn("AXES") + (inHost ? "" : insertOf("SELF"))));
        folder.write("host/main.dxf", drawing(referenceBlock("PLAN", "plan.dwg") + (inHost ? self : ""),
                                              lineOn("WALLS") + insertOf("PLAN") + (inHost ? insertOf("SELF") : "")));
        const WorkingFolder from(folder.path() / "host");
        pvDbReadFile(*database, pvSystemServices().createFile(u"main.dxf"));

        pvDbResolveXrefs(*database);

        EXPECT_TRUE(hasLayer(u"PLAN|AXES"));
        EXPECT_FALSE(hasLayer(u"SELF|WALLS"));
        EXPECT_FALSE(hasLayer(u"SELF|AXES"));
        EXPECT_THAT(fresh.host.warnings,
                    testing::Contains("Breaking circular reference from \"current drawing\" to \"SELF\""));
        std::swap(database, fresh.database);
    }
}

TEST_F(PvDbXrefResolverTest, NestedReferencesBecomeTheHostsAndOverlaysAndCirclesDrawNothing)
{
    folder.write("host/plan.dwg",
                 drawing(referenceBlock("GRID", "grid.dwg") + referenceBlock("NOTES", "notes.dwg", 12) +
                             referenceBlock("BACK", "main.dxf"),
                         lineOn("WALLS") + insertOf("GRID") + insertOf("NOTES") + insertOf("BACK")));
    folder.write("host/grid.dwg", drawing(referenceBlock("PLAN", "plan.dwg"), lineOn("AXES") + insertOf("PLAN")));
    folder.write("host/notes.dwg", drawing("", lineOn("TEXT")));
    readHost("host/main.dxf", drawing(referenceBlock("PLAN", "plan.dwg"), insertOf("PLAN")));

    pvDbResolveXrefs(*database);

    EXPECT_TRUE(hasLayer(u"PLAN|WALLS"));
    EXPECT_TRUE(hasLayer(u"GRID|AXES"));
    EXPECT_FALSE(hasLayer(u"NOTES|TEXT")) << "an overlay is not seen through the drawing that refers to it";
    EXPECT_TRUE(warned("Breaking circular reference from \"current drawing\" to \"BACK\""));
    EXPECT_TRUE(warned("Breaking circular reference from \"GRID\" to \"PLAN\""));
    EXPECT_EQ(layersDrawnBy(u"GRID").size(), 2U);
}

// Nested references become the host's by name: one named like the reference that nests it is that reference, and
// draws nothing inside itself, whatever file it names.
TEST_F(PvDbXrefResolverTest, ANestedReferenceNamedLikeItsParentIsTheParentAndItsCircleIsBroken)
{
    folder.write("host/plan.dwg", drawing(referenceBlock("PLAN", "grid.dwg"), lineOn("WALLS") + insertOf("PLAN")));
    folder.write("host/grid.dwg", drawing("", lineOn("AXES")));
    readHost("host/main.dxf", drawing(referenceBlock("PLAN", "plan.dwg"), insertOf("PLAN")));

    pvDbResolveXrefs(*database);

    EXPECT_TRUE(warned("Breaking circular reference from \"PLAN\" to \"PLAN\""));
    EXPECT_EQ(block(u"PLAN", PvDbOpenMode::Read)->xrefPath(), u"plan.dwg");
    EXPECT_TRUE(block(u"PLAN", PvDbOpenMode::Read)->getNestedXrefIds().empty());
    EXPECT_FALSE(hasLayer(u"PLAN|AXES"));
    EXPECT_EQ(layersDrawnBy(u"PLAN"), (std::vector<PvString>{u"PLAN|WALLS", u"0"}));
}

// The host keeps one record for each name, so a nested reference named like one of the host's draws one file for
// both: where the two name different files, the picture shows one of them in place of the other, and the host is told.
TEST_F(PvDbXrefResolverTest, ANestedReferenceNamedLikeAHostsReferenceToAnotherFileIsToldOf)
{
    const struct {
        const char* story;
        std::string host;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> twoFiles;
    } cases[] = {
        {"named like its parent",
         drawing(referenceBlock("PLAN", "plan.dwg"), insertOf("PLAN")),
         {{"plan.dwg", drawing(referenceBlock("PLAN", "grid.dwg"), insertOf("PLAN"))}, {"grid.dwg", drawing("", "")}},
         {"plan.dwg", "grid.dwg"}},
        {"named like another reference of the host",
         drawing(referenceBlock("PLAN", "plan.dwg") + referenceBlock("GRID", "grid.dwg"),
                 insertOf("PLAN") + insertOf("GRID")),
         {{"plan.dwg", drawing(referenceBlock("GRID", "old\\grid.dwg"), insertOf("GRID"))},
          {"grid.dwg", drawing("", "")},
          {"old/grid.dwg", drawing("", "")}},
         {"grid.dwg", "old/grid.dwg"}},
        {"named like another reference of the host, to the same file",
         drawing(referenceBlock("PLAN", "plan.dwg") + referenceBlock("GRID", "grid.dwg"),
                 insertOf("PLAN") + insertOf("GRID")),
         {{"plan.dwg", drawing(referenceBlock("GRID", "./grid.dwg"), insertOf("GRID"))}, {"grid.dwg", drawing("", "")}},
         {}},
    };
    for (const auto& [story, hostDrawing, files, twoFiles] : cases) {
        const TemporaryFolder place;
        for (const auto& [name, contents] : files)
            place.write("host/" + name, contents);
        const std::filesystem::path main = place.write("host/main.dxf", hostDrawing);
        const PvDbDatabasePtr drawingOfHost = host.readFile(PvString::fromUtf8(main.string()));
        host.warnings.clear();

        pvDbResolveXrefs(*drawingOfHost);

        const auto toldOfTwoFiles = [&](const std::string& warning) {
            return warning.find("name two files") != std::string::npos;
        };
        if (twoFiles.empty()) {
            EXPECT_THAT(host.warnings, testing::Not(testing::Contains(testing::Truly(toldOfTwoFiles)))) << story;
            continue;
        }
        const auto named = [&](const std::string& file) { return (place.path() / "host" / file).string(); };
        EXPECT_THAT(host.warnings, testing::Contains(testing::AllOf(testing::Truly(toldOfTwoFiles),
                                                                    testing::HasSubstr(named(twoFiles[0])),
                                                                    testing::HasSubstr(named(twoFiles[1])))))
            << story << testing::PrintToString(host.warnings);
    }
}

TEST_F(PvDbXrefResolverTest, ANestedReferenceIsStoredBesideTheHostAndCountedForEachDrawingThatNestsIt)
{
    folder.write("host/sub/plan.dwg", drawing(referenceBlock("GRID", "grid.dwg"), insertOf("GRID")));
    folder.write("host/sub/roof.dwg", drawing(referenceBlock("GRID", "grid.dwg"), insertOf("GRID")));
    folder.write("host/sub/grid.dwg", drawing("", lineOn("AXES")));
    readHost("host/main.dxf", drawing(referenceBlock("PLAN", "sub\\plan.dwg") + referenceBlock("ROOF", "sub/roof.dwg"),
                                      insertOf("PLAN") + insertOf("ROOF")));

    pvDbResolveXrefs(*database);

    const auto grid = block(u"GRID", PvDbOpenMode::Read);
    EXPECT_EQ(grid->xrefPath(), u".\\sub\\grid.dwg");
    EXPECT_EQ(grid->xrefNestingCount(), 2);
    EXPECT_TRUE(grid->isResolved());
    EXPECT_TRUE(hasLayer(u"GRID|AXES"));
}

// A folder copied from another machine: the nesting drawing names its reference by a drive of that machine, or of
// this one, and the file lies beside it, not beside the host.
TEST_F(PvDbXrefResolverTest, ANestedReferenceNamedByADriveIsStoredWhereItWasFound)
{
    const std::string here = "C:" + (folder.path() / "host/sub/grid.dwg").string();
    const struct {
        std::string nestedPath;
        std::string stored;
    } cases[] = {
        {"C:\\old\\job\\grid.dwg", ".\\sub\\grid.dwg"},
        {"D:grid.dwg", ".\\sub\\grid.dwg"},
        {here, here},
    };
    for (const auto& [nestedPath, stored] : cases) {
        SCOPED_TRACE(nestedPath);
        TestDatabase fresh;
        std::swap(database, fresh.database);
        folder.write("host/sub/plan.dwg", drawing(referenceBlock("GRID", nestedPath), insertOf("GRID")));
        folder.write("host/sub/grid.dwg", drawing("", lineOn("AXES")));
        readHost("host/main.dxf", drawing(referenceBlock("PLAN", "sub\\plan.dwg"), insertOf("PLAN")));

        pvDbResolveXrefs(*database);

        const auto grid = block(u"GRID", PvDbOpenMode::Read);
        EXPECT_EQ(grid->xrefPath().toUtf8(), stored);
        EXPECT_TRUE(grid->isResolved());
        EXPECT_TRUE(hasLayer(u"GRID|AXES"));
        std::swap(database, fresh.database);
    }
}

// The nested reference lies beside the drawing that nests it, and is stored as it lies from the host, whichever
// folder the host's path was given from.
TEST_F(PvDbXrefResolverTest, ANestedReferenceOfAHostOpenedByARelativePathIsStoredFromTheHostsFolder)
{
    const struct {
        const char* workingFolder;
        const char* hostPath;
    } cases[] = {
        {"host", "main.dxf"},
        {"host/sub", "../main.dxf"},
        {"elsewhere/deeper", "../../host/./main.dxf"},
    };
    for (const auto& [workingFolder, hostPath] : cases) {
        SCOPED_TRACE(hostPath);
        TestDatabase fresh;
        std::swap(database, fresh.database);
        folder.write("host/sub/plan.dwg", drawing(referenceBlock("GRID", "grid.dwg"), insertOf("GRID")));
        folder.write("host/sub/grid.dwg", drawing("", lineOn("AXES")));
        folder.write("host/main.dxf", drawing(referenceBlock("PLAN", "sub\\plan.dwg"), insertOf("PLAN")));
        std::filesystem::create_directories(folder.path() / workingFolder);
        const WorkingFolder from(folder.path() / workingFolder);
        pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(hostPath)));

        pvDbResolveXrefs(*database);

        const auto grid = block(u"GRID", PvDbOpenMode::Read);
        EXPECT_EQ(grid->xrefPath().toUtf8(), ".\\sub\\grid.dwg");
        EXPECT_TRUE(grid->isResolved());
        EXPECT_TRUE(hasLayer(u"GRID|AXES"));
        std::swap(database, fresh.database);
    }
}

// A batch may run on after the folder that it was started from is deleted: the host's relative path then leads
// nowhere, and a nested reference is stored as it was found, where the system can tell no working folder.
TEST_F(PvDbXrefResolverTest, ANestedReferenceOfAHostOpenedByARelativePathResolvesOnceTheWorkingFolderIsDeleted)
{
    folder.write("host/grid.dwg", drawing("", lineOn("AXES")));
    folder.write("host/plan.dwg", drawing(referenceBlock("GRID", "grid.dwg"), insertOf("GRID")));
    const std::string plan = (folder.path() / "host/plan.dwg").native();
    folder.write("host/main.dxf", drawing(referenceBlock("PLAN", plan), insertOf("PLAN")));
    std::filesystem::create_directories(folder.path() / "gone");
    const WorkingFolder from(folder.path() / "gone");
    pvDbReadFile(*database, pvSystemServices().createFile(u"../host/main.dxf"));
    std::filesystem::remove(folder.path() / "gone");

    EXPECT_NO_THROW(pvDbResolveXrefs(*database));

    EXPECT_TRUE(block(u"GRID", PvDbOpenMode::Read)->isResolved());
    EXPECT_TRUE(hasLayer(u"GRID|AXES"));
}

TEST_F(PvDbXrefResolverTest, AHostThatKeepsTheRecordsOfItsReferencesDropsThoseThatTheReferenceNoLongerHas)
{
    folder.write("host/plan.dwg", drawing("", lineOn("WALLS")));
    for (const int keeps : {1, 0}) {
        SCOPED_TRACE(keeps);
        TestDatabase fresh;
        std::swap(database, fresh.database);
        // The host was saved with the layers that the reference had then.
        const std::string header = std::string("0\nSECTION\n2\nHEADER\n9\n$VISRETAIN\n70\n1") +
                                   "\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n2\n" +
                                   "0\nLAYER\n2\nPLAN|OLD\n70\n16\n62\n7\n6\nCONTINUOUS\n" +
                                   "0\nLAYER\n2\nPLAN|WALLS\n70\n16\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n";
        readHost("host/main.dxf", header + drawing(referenceBlock("PLAN", "plan.dwg"), insertOf("PLAN")));
        ASSERT_TRUE(hasLayer(u"PLAN|OLD"));
        database->header().setVISRETAIN(keeps != 0);

        EXPECT_EQ(pvDbResolveXref(*block(u"PLAN")), PvResult::Ok);
        EXPECT_EQ(hasLayer(u"PLAN|OLD"), keeps == 0);
        EXPECT_TRUE(hasLayer(u"PLAN|WALLS"));
        EXPECT_EQ(layersDrawnBy(u"PLAN"), std::vector<PvString>{u"PLAN|WALLS"});
        std::swap(database, fresh.database);
    }
}

TEST_F(PvDbXrefResolverTest, MaterialsAndScalesThatTheHostHasByNameAreTheHostsAndNothingIsAddedForThem)
{
    folder.write("host/plan.dwg", drawing("", lineOn("WALLS")));
    readHost("host/main.dxf", drawing(referenceBlock("PLAN", "plan.dwg"), insertOf("PLAN")));
    const auto entriesOf = [](PvDbObjectId dictionary) {
        return dictionary.safeOpenObject<PvDbDictionary>()->numEntries();
    };
    const std::size_t materials = entriesOf(database->getMaterialDictionaryId());
    const std::size_t scales = entriesOf(database->getScaleListDictionaryId());
    ASSERT_GT(scales, 0U);

    EXPECT_EQ(pvDbResolveXref(*block(u"PLAN")), PvResult::Ok);

    EXPECT_EQ(entriesOf(database->getMaterialDictionaryId()), materials);
    EXPECT_EQ(entriesOf(database->getScaleListDictionaryId()), scales);
    PvDbDatabase& plan = *block(u"PLAN", PvDbOpenMode::Read)->xrefDatabase();
    EXPECT_EQ(plan.xrefIdMapping()->valueOf(plan.getMaterialGlobalId()), database->getMaterialGlobalId());
}

TEST_F(PvDbXrefResolverTest, AReleasedBindingDrawsTheDrawingsOwnLayersUntilItIsBoundAgain)
{
    folder.write("host/plan.dwg", drawing("", lineOn("WALLS")));
    readHost("host/main.dxf", drawing(referenceBlock("PLAN", "plan.dwg"), insertOf("PLAN")));
    EXPECT_EQ(pvDbResolveXref(*block(u"PLAN")), PvResult::Ok);
    PvDbDatabase& plan = *block(u"PLAN", PvDbOpenMode::Read)->xrefDatabase();
    ASSERT_NE(plan.xrefIdMapping(), nullptr);

    const PvDbObjectId layerZero = plan.getLayerZeroId();
    plan.releaseXrefBinding();
    EXPECT_EQ(plan.xrefIdMapping(), nullptr);
    EXPECT_EQ(layersDrawnBy(u"PLAN"), std::vector<PvString>{u"WALLS"});
    EXPECT_TRUE(plan.storedId(PvDbWellKnown::LayerZero).isNull()) << "the standard records are looked up again";
    EXPECT_EQ(plan.getLayerZeroId(), layerZero);

    beginUndoStep(plan);
    plan.rebindXrefDatabase();
    EXPECT_NE(plan.xrefIdMapping(), nullptr);
    EXPECT_TRUE(plan.getModelSpaceId().stub()->has(PvDbStub::Flag::Mapped));
    EXPECT_EQ(layersDrawnBy(u"PLAN"), std::vector<PvString>{u"PLAN|WALLS"});
    EXPECT_TRUE(hasLayer(u"PLAN|WALLS"));

    undo(plan);
    EXPECT_EQ(plan.xrefIdMapping(), nullptr) << "undoing a binding releases it";
    EXPECT_EQ(layersDrawnBy(u"PLAN"), std::vector<PvString>{u"WALLS"});

    plan.rebindXrefDatabase();
    beginUndoStep(plan);
    plan.releaseXrefBinding();
    undo(plan);
    EXPECT_NE(plan.xrefIdMapping(), nullptr) << "undoing a release binds the drawing again";
    EXPECT_EQ(layersDrawnBy(u"PLAN"), std::vector<PvString>{u"PLAN|WALLS"});
}

TEST_F(PvDbXrefResolverTest, ReloadingAReferenceDropsTheNestedReferencesThatItNoLongerHas)
{
    folder.write("host/plan.dwg", drawing(referenceBlock("GRID", "grid.dwg"), insertOf("GRID")));
    folder.write("host/grid.dwg", drawing("", lineOn("AXES")));
    readHost("host/main.dxf", drawing(referenceBlock("PLAN", "plan.dwg"), insertOf("PLAN")));
    EXPECT_EQ(pvDbResolveXref(*block(u"PLAN")), PvResult::Ok);
    const PvDbObjectId grid = pvDbFindSymbol(database->getBlockTableId(), u"GRID");
    ASSERT_FALSE(grid.isNull());

    pvDbUnloadXref(*block(u"PLAN"));
    EXPECT_EQ(block(u"PLAN", PvDbOpenMode::Read)->xrefStatus(), PvDbXrefStatus::Unloaded);
    folder.write("host/plan.dwg", drawing("", lineOn("WALLS")));
    EXPECT_EQ(pvDbResolveXref(*block(u"PLAN")), PvResult::Ok);

    EXPECT_TRUE(grid.isErased());
    EXPECT_TRUE(block(u"PLAN", PvDbOpenMode::Read)->getNestedXrefIds().empty());
    EXPECT_EQ(layersDrawnBy(u"PLAN"), std::vector<PvString>{u"PLAN|WALLS"});
}

} // namespace

namespace {

/// The seconds that resolving a host of `count` references, each to a drawing of its own, takes.
double secondsToResolve(int count)
{
    TestDatabase host;
    TemporaryFolder folder;
    std::string blocks, inserts;
    for (int index = 0; index < count; ++index) {
        const std::string name = "R" + std::to_string(index);
        folder.write(name + ".dwg", drawing("", lineOn("L" + std::to_string(index))));
        blocks += referenceBlock(name, name + ".dwg");
        inserts += insertOf(name);
    }
    const std::filesystem::path path = folder.write("main.dxf", drawing(blocks, inserts));
    pvDbReadFile(*host.database, pvSystemServices().createFile(PvString::fromUtf8(path.native())));
    const auto start = std::chrono::steady_clock::now();
    pvDbResolveXrefs(*host.database);
    EXPECT_TRUE(host.host.warnings.empty());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(PvDbXrefResolverScaling, ResolvingTakesTimeInProportionToTheNumberOfReferences)
{
    constexpr int kFew = 50, kMany = 200, kTries = 5;
    // The best of a few tries of each, taken in turn, so that a busy spell of the machine slows both sizes alike
    // and one slowed try does not decide.
    double few = std::numeric_limits<double>::infinity(), many = few;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        few = std::min(few, secondsToResolve(kFew));
        many = std::min(many, secondsToResolve(kMany));
    }
    // Four times as many references; a graph rebuilt for each would take sixteen times as long.
    EXPECT_LT(many, 8 * few) << few << " s for " << kFew << ", " << many << " s for " << kMany;
}

} // namespace

TEST_F(PvDbXrefResolverTest, AnOverlayThatABlockEditChecksOutIsNotResolvedAgain)
{
    readHost("host/main.dxf", drawing(referenceBlock("NOTES", "notes.dwg", 12) + referenceBlock("GRID", "grid.dwg"),
                                      insertOf("NOTES") + insertOf("GRID")));
    const auto edit = pvCreate<PvDbBlockTableRecord>();
    edit->setName(u"EDIT");
    const PvDbObjectId editId =
        database->getBlockTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(edit.get());
    PvDbObjectIdArray references;
    for (PvDbObjectIterator walk = block(u"*Model_Space", PvDbOpenMode::Read)->newIterator(); !walk.done(); walk.step())
        references.push_back(walk.objectId());
    ASSERT_EQ(references.size(), 2u);
    ASSERT_TRUE(block(u"NOTES", PvDbOpenMode::Read)->awaitsXrefResolution());

    PvDbObjectId transaction;
    PvDbIdMapping errors;
    ASSERT_EQ(pvLongTransactionManager()->startRefEdit(transaction, references, editId, errors), PvResult::Ok);
    EXPECT_FALSE(block(u"NOTES", PvDbOpenMode::Read)->awaitsXrefResolution());
    EXPECT_TRUE(block(u"GRID", PvDbOpenMode::Read)->awaitsXrefResolution()) << "only overlays";
    EXPECT_EQ(pvLongTransactionManager()->abandonRefEdit(transaction), PvResult::Ok);
}

/// A referenced drawing that another program writes to while it is read is read once more, as the drawing of a
/// conversion is, rather than left out of the picture, and the host hears the warnings of the reading that it draws:
/// those of the first reading stood beside them.
TEST(PvDbXrefResolverReading, AReferenceWrittenToWhileItIsReadIsReadOnceMoreAndWarnsOnce)
{
    const TemporaryFolder folder;
    const std::string unitsOutOfRange = "0\nSECTION\n2\nHEADER\n9\n$LUNITS\n70\n99\n0\nENDSEC\n";
    const std::filesystem::path reference = folder.write("ref.dxf", unitsOutOfRange + drawing("", lineOn("WALLS")));
    const std::filesystem::path main =
        folder.write("main.dxf", drawing(referenceBlock("REF", reference.string()), insertOf("REF")));
    WrittenWhileRead services(u"ref.dxf", 1);
    pvDbInitialize(services);
    {
        RecordingHost host;
        const PvDbDatabasePtr database = host.readFile(PvString::fromUtf8(main.string()));
        const auto block = pvDbFindSymbol(database->getBlockTableId(), u"REF")
                               .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        EXPECT_EQ(pvDbResolveXref(*block), PvResult::Ok) << testing::PrintToString(host.warnings);
        EXPECT_FALSE(block->newIterator().done()) << "the reference draws its line";
        EXPECT_THAT(host.warnings, testing::ElementsAre(testing::HasSubstr("LUNITS")));
    }
    pvDbUninitialize();
}

namespace {

/// How many of the process's descriptors, and of its mappings, are of the file.
struct FileHolds {
    int descriptors = 0;
    int mappings = 0;
};

FileHolds holdsOf(const std::filesystem::path& file)
{
    FileHolds holds;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        holds.descriptors += std::filesystem::read_symlink(entry.path(), error) == file ? 1 : 0;
    }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        holds.mappings += line.ends_with(" " + file.string()) ? 1 : 0;
    return holds;
}

} // namespace

/// A referenced drawing is read whole, DWG files of the versions that could be read in part among them, so that a
/// host with many references holds none of their files open or mapped while it lives: not after a reading that
/// another program's write made fail either.
TEST(PvDbXrefResolverReading, AResolvedReferenceHoldsNoDescriptorOrMappingOfItsFile)
{
    REQUIRE_REAL_DRAWINGS();
    const std::filesystem::path kReferences[] = {realDrawingsFolder() / "twins/showcase-AC1015.dwg",
                                                 realDrawingsFolder() / "twins/showcase-AC1024.dwg",
                                                 realDrawingsFolder() / "twins/showcase-AC1024.dxf"};
    for (const std::filesystem::path& source : kReferences) {
        for (const int writes : {0, 1}) {
            SCOPED_TRACE(testing::Message() << source.filename() << ", written to " << writes << " times");
            const TemporaryFolder folder;
            const std::filesystem::path reference = folder.path() / ("ref" + source.extension().string());
            std::filesystem::copy_file(source, reference);
            const std::filesystem::path main =
                folder.write("main.dxf", drawing(referenceBlock("REF", reference.string()), insertOf("REF")));
            WrittenWhileRead services(PvString::fromUtf8(reference.filename().string()).str(), writes);
            pvDbInitialize(services);
            {
                RecordingHost host;
                const PvDbDatabasePtr database = host.readFile(PvString::fromUtf8(main.string()));
                const auto block = pvDbFindSymbol(database->getBlockTableId(), u"REF")
                                       .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
                ASSERT_EQ(pvDbResolveXref(*block), PvResult::Ok);
                EXPECT_EQ(services.writes(), writes);
                const FileHolds holds = holdsOf(reference);
                EXPECT_EQ(holds.descriptors, 0);
                EXPECT_EQ(holds.mappings, 0);
            }
            pvDbUninitialize();
        }
    }
}
