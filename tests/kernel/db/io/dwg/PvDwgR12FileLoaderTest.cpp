#include "kernel/db/io/dwg/PvDwgReader.h"

#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvEntitySeqEndContainer.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/curves/PvDbShape.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/meshes/PvDbPolygonMesh.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/io/dwg/r12/PvDwgR12FileLoader.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/tables/views/PvDbUCSTable.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "kernel/runtime/text/PvCodePage.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dwg/R12File.h"
#include "tests/support/RealDrawings.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

namespace {

enum Type : std::uint8_t { kPolyline = 19, kVertex = 20, kSequenceEnd = 17 };

PvBinaryData point(double x, double y)
{
    PvBinaryData bytes;
    R12File::appendNumber(bytes, x);
    R12File::appendNumber(bytes, y);
    return bytes;
}

void load(TestDatabase& test, const PvBinaryData& bytes)
{
    const auto stream = pvCreate<PvMemoryStream>();
    stream->putBytes(bytes);
    stream->rewind();
    pvDwgReadFile(*test.database, stream);
}

void load(TestDatabase& test, const R12File& file)
{
    load(test, file.bytes());
}

/// The error that the load of the file ends in; none, and a failure of the test, where it loads.
std::optional<PvError> loadError(const PvBinaryData& bytes)
{
    EmptyTestDatabase test;
    try {
        load(test, bytes);
    } catch (const PvError& error) {
        return error;
    }
    ADD_FAILURE() << "loaded";
    return std::nullopt;
}

/// The entities of the model of that kind, in its order.
template <class Entity>
std::vector<PvSmartPtr<Entity>> modelSpaceEntities(const TestDatabase& test)
{
    const auto model = test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    std::vector<PvSmartPtr<Entity>> entities;
    for (const auto& entity : model->entities<Entity>())
        entities.push_back(entity);
    return entities;
}

PvSmartPtr<PvDbEntity> onlyModelSpaceEntity(TestDatabase& test, const R12File& file)
{
    load(test, file);
    const std::vector<PvSmartPtr<PvDbEntity>> entities = modelSpaceEntities<PvDbEntity>(test);
    EXPECT_EQ(entities.size(), 1u);
    return entities.empty() ? nullptr : entities.front();
}

} // namespace

TEST(PvDwgR12FileLoader, ReadsPolyFaceMeshesWithTheirVerticesAndFaces)
{
    constexpr std::uint16_t kFlagsOption = 1, kFaceRecord = 0x4000, kThreeCorners = 0x20 | 0x40 | 0x80;
    PvBinaryData face;
    for (const std::int16_t corner : {1, 2, -3})
        R12File::appendNumber(face, corner);
    R12File file;
    file.entity(kPolyline, 0, kFlagsOption, {0x40})
        .entity(kVertex, 0, 0, point(0, 0))
        .entity(kVertex, 0, 0, point(4, 0))
        .entity(kVertex, 0, 0, point(0, 3))
        .entity(kVertex, 0, kFaceRecord | kThreeCorners, face)
        .entity(kSequenceEnd, 0, 0, {});
    EmptyTestDatabase test;
    const auto mesh = pvCast<PvDbPolyFaceMesh>(onlyModelSpaceEntity(test, file));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->numVertices(), 3u);
    ASSERT_EQ(mesh->numFaces(), 1u);
    for (const auto& record : mesh->faces())
        EXPECT_EQ(record->vertexNumbers(), (std::array<std::int16_t, 4>{1, 2, -3, 0}));
    // The closing record ends the mesh's list, as a DXF file's does.
    const PvEntitySeqEndContainer* sequence = mesh->entityContainer()->asSequence();
    ASSERT_TRUE(sequence);
    const auto end = sequence->openSeqEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->ownerId(), mesh->objectId());
}

/// A record of another kind among the vertices of a polyline, as damage or a careless writer leaves one, takes its
/// place in the block, and the vertices after it still belong to the polyline; also when a recovery finds it.
TEST(PvDwgR12FileLoader, ARecordOfAnotherKindAmongVerticesTakesItsPlaceInTheBlock)
{
    constexpr std::uint8_t kLineType = 1, kElevationFlag = 0x04;
    R12File file;
    file.entity(kPolyline, 0, 0, {})
        .entity(kVertex, 0, 0, point(0, 0))
        .entity(kLineType, kElevationFlag, 0, point(5, 5) + point(6, 6))
        .entity(kVertex, 0, 0, point(4, 0))
        .entity(kSequenceEnd, 0, 0, {});
    for (const bool recovers : {false, true}) {
        SCOPED_TRACE(recovers);
        EmptyTestDatabase test;
        PvDbAuditInfo audit;
        const auto stream = pvCreate<PvMemoryStream>();
        stream->putBytes(file.bytes());
        stream->rewind();
        pvDbReadFile(*test.database, stream, recovers ? &audit : nullptr);
        const auto polylines = modelSpaceEntities<PvDb2dPolyline>(test);
        ASSERT_EQ(polylines.size(), 1u);
        std::vector<PvGePoint3d> vertices;
        for (const auto& vertex : polylines[0]->vertices())
            vertices.push_back(vertex->position());
        EXPECT_EQ(vertices, (std::vector<PvGePoint3d>{{0, 0, 0}, {4, 0, 0}}));
        const auto lines = modelSpaceEntities<PvDbLine>(test);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->endPoint(), PvGePoint3d(6, 6, 0));
    }
}

/// Names keep what the file gives, as those of a DXF file or a later DWG file do, even characters that a name may not
/// hold, which another writer put there.
TEST(PvDwgR12FileLoader, KeepsTheNamesOfRecordsAsTheFileGivesThem)
{
    constexpr std::uint8_t kLineType = 1;
    constexpr std::uint64_t kTextStyleTable = 0x40;
    R12File file;
    file.layers({{"0"}, {"A<B>?"}})
        .table(kTextStyleTable,
               {{"S*1", values(0.0, 1.0, 0.0) + values(std::uint8_t{0}, 1.0) + text("txt", 64) + text({}, 64)}})
        .entity(kLineType, 0, 0, values(0.0, 0.0, 0.0, 1.0, 0.0, 0.0), {}, 1);
    EmptyTestDatabase test;
    load(test, file);
    const auto lines = modelSpaceEntities<PvDbLine>(test);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->layer(), u"A<B>?");
    const auto styles = test.database->getTextStyleTableId().safeOpenObject<PvDbSymbolTable>();
    EXPECT_TRUE(styles->has(u"S*1"));
}

TEST(PvDwgR12FileLoader, ReadsPolygonMeshesWithTheirSize)
{
    constexpr std::uint16_t kFlagsOption = 1, kM = 0x10, kN = 0x20, kCurveType = 0x100;
    PvBinaryData polyline = {0x10};
    for (const std::int16_t value : {2, 2, 6})
        R12File::appendNumber(polyline, value);
    R12File file;
    file.entity(kPolyline, 0, kFlagsOption | kM | kN | kCurveType, polyline);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}})
        file.entity(kVertex, 0, 0, point(x, y));
    file.entity(kSequenceEnd, 0, 0, {});
    EmptyTestDatabase test;
    const auto mesh = pvCast<PvDbPolygonMesh>(onlyModelSpaceEntity(test, file));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->mSize(), 2);
    EXPECT_EQ(mesh->nSize(), 2);
    int vertices = 0;
    for (const auto& vertex : mesh->vertices())
        vertices += vertex->vertexFlags().has(PvDbVertexFlag::Mesh);
    EXPECT_EQ(vertices, 4);
    EXPECT_EQ(mesh->smoothing(), PvDbSmoothing::Cubic);
}

TEST(PvDwgR12FileLoader, GivesARecordWhoseNameIsTakenANameOfItsOwnAndSaysSo)
{
    R12File file;
    file.layers({{"WALLS", 1}, {"DOORS", 2}, {"WALLS", 3}});
    EmptyTestDatabase test;
    load(test, file);
    const auto layers = test.database->getLayerTableId().safeOpenObject<PvDbSymbolTable>();
    const auto first = layers->getAt(u"WALLS").safeOpenObject<PvDbLayerTableRecord>();
    const auto second = layers->getAt(u"WALLS_2").safeOpenObject<PvDbLayerTableRecord>();
    EXPECT_EQ(first->colorIndex(), 1);
    EXPECT_EQ(second->colorIndex(), 3);
    EXPECT_EQ(std::ranges::count_if(
                  test.host.warnings,
                  [](const std::string& text) { return text.find("Duplicate record name") != std::string::npos; }),
              1);
}

/// A record with flag 0x80 is kept only for what refers to it by number, and gives way when another takes its name.
TEST(PvDwgR12FileLoader, KeepsRecordsForReferencesOnlyWhileSomethingRefersToThem)
{
    constexpr std::uint8_t kReferencedOnly = 0x80;
    constexpr std::uint8_t kPoint = 2;
    R12File file;
    // The header names record 0 as the current layer.
    file.layers({{"DARK", -5},
                 {"UNUSED", 1, kReferencedOnly},
                 {"USED", 2, kReferencedOnly},
                 {"WALLS", 3, kReferencedOnly},
                 {"WALLS", 4}});
    PvBinaryData position = point(1, 2);
    R12File::appendNumber(position, 0.0);
    file.entity(kPoint, 0, 0, position, {}, 2);
    EmptyTestDatabase test;
    load(test, file);

    const auto layers = test.database->getLayerTableId().safeOpenObject<PvDbSymbolTable>();
    EXPECT_FALSE(layers->getAt(u"UNUSED"));
    ASSERT_TRUE(layers->getAt(u"USED"));
    // A layer kept for references only has colour 7 whatever the file says.
    EXPECT_EQ(layers->getAt(u"USED").safeOpenObject<PvDbLayerTableRecord>()->colorIndex(), 7);
    // The record kept for references gives up its name, and leaves since nothing refers to it.
    EXPECT_EQ(layers->getAt(u"WALLS").safeOpenObject<PvDbLayerTableRecord>()->colorIndex(), 4);
    EXPECT_FALSE(layers->getAt(u"WALLS_3"));
    EXPECT_TRUE(test.host.warnings.empty()) << testing::PrintToString(test.host.warnings);
    // A negative colour is that of a layer that is off.
    const auto dark = layers->getAt(u"DARK").safeOpenObject<PvDbLayerTableRecord>();
    EXPECT_TRUE(dark->isOff());
    EXPECT_EQ(dark->colorIndex(), 5);
}

TEST(PvDwgR12FileLoader, ReadsDimensionStylesAndTheCurrentOne)
{
    R12File file;
    file.dimStyle("METRIC", 2.5, 1, "<> mm", "_DOT", 3, 0.5).dimStyle("PLAIN", 1, 0, "", "", 0, 0.09);
    EmptyTestDatabase test;
    load(test, file);

    const auto styles = test.database->getDimStyleTableId().safeOpenObject<PvDbSymbolTable>();
    const auto metric = styles->getAt(u"METRIC").safeOpenObject<PvDbDimStyleTableRecord>();
    EXPECT_EQ(metric->dimscale(), 2.5);
    EXPECT_EQ(metric->dimtad(), 1);
    EXPECT_EQ(metric->dimpost(), u"<> mm");
    EXPECT_EQ(metric->dimclrd().colorIndex(), 3);
    EXPECT_EQ(metric->dimgap(), 0.5);
    EXPECT_EQ(metric->dimaltd(), 2);
    EXPECT_EQ(metric->dimtxsty(), test.database->getTextStyleStandardId());
    const auto arrow = metric->dimblk().openObject<PvDbBlockTableRecord>();
    ASSERT_TRUE(arrow);
    EXPECT_TRUE(arrow->getName().equalsNoCase(u"_DOT"));
    EXPECT_FALSE(styles->getAt(u"PLAIN").safeOpenObject<PvDbDimStyleTableRecord>()->dimblk());
    // The header names the first record as the current style.
    EXPECT_EQ(test.database->header().getDIMSTYLE(), metric->objectId());
}

/// Paper-space viewports take their on or off state from their VX records, which link them in the order in which
/// they were active; the header says which is current.
TEST(PvDwgR12FileLoader, ReadsPaperSpaceViewportsWithTheirVXRecords)
{
    constexpr std::uint8_t kViewportType = 24;
    constexpr std::uint8_t kPaperSpace = 0x04;
    constexpr std::uint8_t kOn = 1;
    constexpr std::uint64_t kCurrentViewport = 0x635;
    const auto viewportBody = [](double x, std::int16_t number) {
        PvBinaryData body;
        R12File::appendNumber(body, std::int16_t{1}); // in paper space
        for (const double value : {x, 5.0, 0.0, 10.0, 8.0})
            R12File::appendNumber(body, value);
        R12File::appendNumber(body, number);
        return body;
    };
    R12File file;
    const std::int32_t first = static_cast<std::int32_t>(file.nextEntityAddress());
    file.entity(kViewportType, 0, 0, viewportBody(5, 1), {}, -1, kPaperSpace);
    const std::int32_t second = static_cast<std::int32_t>(file.nextEntityAddress());
    file.entity(kViewportType, 0, 0, viewportBody(20, 2), {}, -1, kPaperSpace);
    // Record 2, of the second viewport, was active after record 1.
    file.vxRecord(-1, 0, 0).vxRecord(first, 0, kOn).vxRecord(second, 1, 0).headerNumber(kCurrentViewport, 2);
    EmptyTestDatabase test;
    load(test, file);

    std::vector<PvSmartPtr<PvDbViewport>> viewports;
    const auto paper = test.database->getPaperSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (const auto& entity : paper->entities<PvDbViewport>())
        viewports.push_back(entity);
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_EQ(viewports[0]->centerPoint(), PvGePoint3d(5, 5, 0));
    EXPECT_EQ(viewports[0]->width(), 10);
    EXPECT_EQ(viewports[0]->height(), 8);
    EXPECT_TRUE(viewports[0]->isOn());
    EXPECT_FALSE(viewports[1]->isOn());

    const auto table = test.database->getVXTableId().safeOpenObject<PvDbSymbolTable>();
    std::vector<PvSmartPtr<PvDbVXTableRecord>> records;
    for (const PvDbObjectId id : table->items())
        records.push_back(id.safeOpenObject<PvDbVXTableRecord>());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1]->viewportId(), viewports[0]->objectId());
    EXPECT_EQ(records[1]->getName(), u"1");
    EXPECT_EQ(records[2]->viewportId(), viewports[1]->objectId());
    EXPECT_EQ(records[2]->nextRecordId(), records[1]->objectId());
    EXPECT_EQ(test.database->feature<PvDbVXChain>().firstRecordId, records[2]->objectId());
}

/// A record's number is its place in the file's table, also for a record that had to take another name.
TEST(PvDwgR12FileLoader, FindsTheNumberOfARecordInItsTable)
{
    using Loader = PvDwgR12FileLoader;
    R12File file;
    file.layers({{"WALLS", 1}, {"DOORS", 2}, {"WALLS", 3}});
    const auto stream = pvCreate<PvMemoryStream>();
    stream->putBytes(file.bytes());
    stream->rewind();
    EmptyTestDatabase test;
    Loader loader(DwgVersion::R12);
    loader.openR(stream);
    loader.setDatabase(*test.database);
    loader.loadDatabase();

    const auto layers = test.database->getLayerTableId().safeOpenObject<PvDbSymbolTable>();
    const std::pair<const char16_t*, unsigned> kLayers[] = {{u"WALLS", 0}, {u"DOORS", 1}, {u"WALLS_2", 2}};
    for (const auto& [name, number] : kLayers) {
        EXPECT_EQ(loader.indexOfRecordId(Loader::Layer, layers->getAt(name)), number) << PvString(name);
        EXPECT_EQ(loader.checkedIndexOfRecordId(Loader::Layer, layers->getAt(name)), number) << PvString(name);
        EXPECT_EQ(loader.indexOfRecordId(Loader::Linetype, layers->getAt(name)), Loader::kNoRecord);
    }
    for (const PvDbObjectId id : {PvDbObjectId(), test.database->getLayerTableId()}) {
        EXPECT_EQ(loader.indexOfRecordId(Loader::Layer, id), Loader::kNoRecord);
        EXPECT_THROW(
            {
                try {
                    loader.checkedIndexOfRecordId(Loader::Layer, id);
                } catch (const PvError& error) {
                    EXPECT_EQ(error.code(), PvResult::InvalidIndex);
                    throw;
                }
            },
            PvError);
    }
}

/// The header's current linetype is ByBlock by a number of its own; ByLayer, a negative number and a record that the
/// table lacks leave it as a new drawing has it.
TEST(PvDwgR12FileLoader, ReadsTheCurrentLinetype)
{
    constexpr std::uint64_t kCurrentLinetype = 0x31D;
    const std::pair<std::int16_t, bool> kCases[] = {{32766, true}, {32767, false}, {-1, false}, {256, false}};
    for (const auto& [number, isByBlock] : kCases) {
        SCOPED_TRACE(number);
        R12File file;
        file.headerNumber(kCurrentLinetype, number);
        EmptyTestDatabase test;
        load(test, file);
        const PvDbDatabase& database = *test.database;
        EXPECT_EQ(database.header().getCELTYPE(),
                  isByBlock ? database.getLinetypeByBlockId() : database.getLinetypeByLayerId());
    }
}

/// The header names the current UCS of the model and of the paper by their numbers in the UCS table; a number that
/// the table lacks, or none, leaves no UCS named.
TEST(PvDwgR12FileLoader, ReadsTheCurrentUcsOfModelAndPaper)
{
    constexpr std::uint64_t kModelUcs = 0x510, kPaperUcs = 0x62F;
    const struct {
        std::int16_t model, paper;
        const char16_t* modelName;
        const char16_t* paperName;
    } kCases[] = {{1, 0, u"SIDE", u"FRONT"}, {-1, 2, nullptr, nullptr}};
    for (const auto& [model, paper, modelName, paperName] : kCases) {
        SCOPED_TRACE(model);
        R12File file;
        file.ucs("FRONT").ucs("SIDE").headerNumber(kModelUcs, model).headerNumber(kPaperUcs, paper);
        EmptyTestDatabase test;
        load(test, file);
        const PvDbHeader& header = test.database->header();
        const auto nameOf = [](PvDbObjectId id) {
            return id.isNull() ? PvString() : id.safeOpenObject<PvDbUCSTableRecord>()->getName();
        };
        EXPECT_EQ(nameOf(header.getUCSNAME()), PvString(modelName ? modelName : u""));
        EXPECT_EQ(nameOf(header.getPUCSNAME()), PvString(paperName ? paperName : u""));
    }
}

/// The header's colours, times, user variables, menu name, code page and reserved values.
TEST(PvDwgR12FileLoader, ReadsTheVariablesOfTheHeader)
{
    R12File file;
    file.headerValue<std::int16_t>(0x31B, 5)
        .headerValue<std::int16_t>(0x531, 3)
        .headerValue<std::int16_t>(0x535, 256)
        .headerValue<std::int32_t>(0x32F, 2)
        .headerValue<std::int32_t>(0x333, 99'999'999)
        .headerValue<std::int16_t>(0x36F, 7)
        .headerValue(0x399, 2.5)
        .headerText(0x194, "ACAD")
        .headerText(0x1FC, "-MENU")
        .headerValue<std::int16_t>(0x3F9, 30)
        .headerValue(0x53F, 4.5)
        .headerText(0x55F, "KEPT");
    EmptyTestDatabase test;
    load(test, file);
    const PvDbHeaderValues& header = test.database->header().stored();
    EXPECT_EQ(header.CECOLOR, PvCmColor::fromIndex(5));
    EXPECT_EQ(header.dim.dimclrd, PvCmColor::fromIndex(3));
    EXPECT_EQ(header.dim.dimclrt, PvCmColor::fromIndex(256));
    // Milliseconds past a day are the day's last.
    EXPECT_EQ(header.TDINDWG, PvTimeStamp(2, 86'399'999));
    EXPECT_EQ(header.USERI1, 7);
    EXPECT_EQ(header.USERR5, 2.5);
    EXPECT_EQ(header.MENUNAME, PvString(u"ACAD-MENU"));
    EXPECT_EQ(header.DWGCODEPAGE, PvCodePageIndex{30});
    EXPECT_EQ(header.unnamed.reals[0], 4.5);
    EXPECT_EQ(header.unnamed.texts[0], PvString(u"KEPT"));
}

namespace {

/// The texts of a drawing's model space, and its layer names, in their orders.
std::vector<PvString> textsAndLayers(PvDbDatabase& database)
{
    std::vector<PvString> found;
    const auto model = database.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (const auto& text : model->entities<PvDbText>())
        found.push_back(text->textString());
    const auto layers = database.getLayerTableId().safeOpenObject<PvDbSymbolTable>();
    for (PvDbSymbolTableIterator layer = layers->newIterator(); !layer.done(); layer.step())
        found.push_back(layer.getRecord()->getName());
    return found;
}

} // namespace

/// The bytes of texts and names of an R11 or R12 file are those of the code page that its header names, as a DXF
/// file's are those of its $DWGCODEPAGE; an older file names none, and is read in the database's, as a DXF file
/// without the variable is.
TEST(PvDwgR12FileLoader, ReadsTextsAndNamesInTheCodePageOfTheHeaderAsDxfDoes)
{
    constexpr std::uint8_t kTextType = 7;
    constexpr std::uint64_t kLayerTable = 0x36;
    std::string high;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        high += static_cast<char>(byte);
    const std::string layerName = "L\xC0\xE9\xF1\xA4";
    // An older file is read once; a DXF file's "ascii" leaves the database's code page, where a DWG file's is kept.
    std::vector<std::pair<std::string_view, int>> cases = {{"AC1006", 0}};
    for (int number = 2; number <= 44; ++number)
        cases.emplace_back("AC1009", number);
    for (const auto& [version, number] : cases) {
        const auto codePage = PvCodePageIndex{number};
        SCOPED_TRACE(testing::Message() << version << " " << pvCodePageName(codePage).toUtf8());
        const bool namesItsCodePage = number != 0;
        R12File file;
        file.version(version).headerValue<std::int16_t>(0x3F9, static_cast<std::int16_t>(number));
        file.entity(kTextType, 0, 0,
                    values(0.0, 0.0, 1.0, static_cast<std::int16_t>(high.size())) + text(high, high.size()));
        const PvBinaryData colorAndLinetype =
            values(std::int16_t{7}, std::int16_t{-1}) + (namesItsCodePage ? values(std::int16_t{0}) : PvBinaryData());
        file.table(kLayerTable, {{"0", colorAndLinetype}, {layerName, colorAndLinetype}});
        EmptyTestDatabase fromDwg;
        load(fromDwg, file);

        const std::string header = namesItsCodePage ? "0\nSECTION\n2\nHEADER\n9\n$DWGCODEPAGE\n3\n" +
                                                          pvCodePageName(codePage).toUtf8() + "\n0\nENDSEC\n"
                                                    : std::string();
        const std::string dxf =
            header +
            "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n2\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\n"
            "CONTINUOUS\n0\nLAYER\n2\n" +
            layerName +
            "\n70\n0\n62\n7\n6\nCONTINUOUS\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n0\n20"
            "\n0\n30\n0\n40\n1\n1\n" +
            high + "\n0\nENDSEC\n0\nEOF\n";
        EmptyTestDatabase fromDxf;
        const auto stream = pvCreate<PvMemoryStream>();
        stream->putBytes(PvBinaryData(dxf.begin(), dxf.end()));
        stream->rewind();
        pvDbReadFile(*fromDxf.database, stream);

        EXPECT_EQ(fromDwg.database->header().getDWGCODEPAGE(), fromDxf.database->header().getDWGCODEPAGE());
        EXPECT_EQ(textsAndLayers(*fromDwg.database), textsAndLayers(*fromDxf.database));
    }
}

/// A code page outside 1 to 44 leaves the database's.
TEST(PvDwgR12FileLoader, KeepsTheCodePageOfTheDatabaseForANumberThatNamesNone)
{
    for (const std::int16_t number : {0, 45}) {
        SCOPED_TRACE(number);
        EmptyTestDatabase test;
        test.database->header().stored().DWGCODEPAGE = PvCodePageIndex{30};
        load(test, R12File().headerValue<std::int16_t>(0x3F9, number));
        EXPECT_EQ(test.database->header().stored().DWGCODEPAGE, PvCodePageIndex{30});
    }
}

/// R12 gives the tree depth, 0 meaning 3020; the versions before it give neither it nor PSLTSCALE.
TEST(PvDwgR12FileLoader, ReadsTheTreeDepthOfR12Only)
{
    const struct {
        const char* version;
        std::int16_t stored;
        std::int16_t treeDepth;
        bool paperLinetypeScale;
    } kCases[] = {{"AC1009", 0, 3020, true}, {"AC1009", 2000, 2000, true}, {"AC1008", 2000, 3020, false}};
    for (const auto& [version, stored, treeDepth, paperLinetypeScale] : kCases) {
        SCOPED_TRACE(testing::Message() << version << " " << stored);
        R12File file;
        file.version(version).headerValue<std::int16_t>(0x158, stored).headerValue<std::uint8_t>(0x156, 1);
        EmptyTestDatabase test;
        load(test, file);
        const PvDbHeaderValues& header = test.database->header().stored();
        EXPECT_EQ(header.TREEDEPTH, treeDepth);
        EXPECT_EQ(header.PSLTSCALE, paperLinetypeScale);
    }
}

/// Which fields a header holds follows its revision: the first files of revision 104 and below have no user
/// variables, and AC1005 and AC1006 files count as revision 160 at least, so that they give MIRRTEXT.
TEST(PvDwgR12FileLoader, ReadsTheFieldsThatTheRevisionOfTheHeaderHolds)
{
    constexpr std::uint64_t kRevision = 0x11, kUserInteger = 0x36F, kMirroredText = 0x3ED;
    const struct {
        const char* version;
        std::int16_t revision;
        std::int16_t userInteger;
        bool mirroredText;
    } kCases[] = {
        {"AC1001", 104, 0, false}, {"AC1001", 105, 9, false}, {"AC1003", 60, 9, false}, {"AC1005", 60, 9, true}};
    for (const auto& [version, revision, userInteger, mirroredText] : kCases) {
        SCOPED_TRACE(testing::Message() << version << " " << revision);
        R12File file;
        file.version(version)
            .headerValue(kRevision, revision)
            .headerValue<std::int16_t>(kUserInteger, 9)
            .headerValue<std::int16_t>(kMirroredText, 1);
        EmptyTestDatabase test;
        test.database->header().stored().MIRRTEXT = false;
        load(test, file);
        EXPECT_EQ(test.database->header().stored().USERI1, userInteger);
        EXPECT_EQ(test.database->header().stored().MIRRTEXT, mirroredText);
    }
}

namespace {

constexpr std::uint64_t kTextStyleTable = 0x40, kViewTable = 0x54, kViewportTable = 0x500;

/// A viewport configuration's record whose corners are the whole screen, with no view and no drawing aids.
PvBinaryData wholeScreenViewport(const PvGePoint2d& lowerLeft = {0, 0}, const PvGePoint2d& upperRight = {1, 1})
{
    return values(lowerLeft.x, lowerLeft.y, upperRight.x, upperRight.y) +
           values(0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 10.0, 5.0, 5.0, 1.0, 50.0, 0.0, 0.0) +
           PvBinaryData(8 * sizeof(std::int16_t)) + values(0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0);
}

auto activeViewport(const TestDatabase& test)
{
    return test.database->getViewportTableId()
        .safeOpenObject<PvDbViewportTable>()
        ->getActiveViewportId()
        .safeOpenObject<PvDbViewportTableRecord>();
}

} // namespace

/// A text style gives its slant, its mirrorings, its prior size and, unless it is a shape file, its big font.
TEST(PvDwgR12FileLoader, ReadsTextStylesWhole)
{
    const PvBinaryData body =
        values(2.5, 0.8, 0.25) + values(std::uint8_t{2 | 4}, 3.0) + text("romans", 64) + text("bigfont", 64);
    R12File file;
    file.table(kTextStyleTable, {{"SLANTED", body}});
    EmptyTestDatabase test;
    load(test, file);
    const auto style =
        pvDbFindSymbol(test.database->getTextStyleTableId(), u"SLANTED").safeOpenObject<PvDbTextStyleTableRecord>();
    EXPECT_EQ(style->obliquingAngle(), 0.25);
    EXPECT_TRUE(style->isBackwards());
    EXPECT_TRUE(style->isUpsideDown());
    EXPECT_EQ(style->priorSize(), 3.0);
    EXPECT_EQ(style->bigFontFileName(), PvString(u"bigfont"));
}

/// A text style filed as vertical reads vertical, and so do its texts' alignments.
TEST(PvDwgR12FileLoader, ReadsAVerticalTextStyleAndItsTexts)
{
    constexpr std::uint8_t kVertical = 0x04, kText = 7;
    // The text's style number, horizontal mode, alignment point and vertical mode follow its string.
    constexpr std::uint16_t kStyle = 8, kHorizontalMode = 32, kAlignmentPoint = 64, kVerticalMode = 256;
    const PvBinaryData style =
        values(0.0, 1.0, 0.0) + values(std::uint8_t{0}, 2.5) + text("vertical", 64) + text({}, 64);
    R12File file;
    file.table(kTextStyleTable, {{"UPRIGHT", style}}, kVertical)
        .entity(kText, 0, kStyle | kHorizontalMode | kAlignmentPoint | kVerticalMode,
                values(1.0, 2.0, 10.0) + values(std::int16_t{2}) + text("AB", 2) +
                    values(std::uint8_t{0}, std::uint8_t{1}, 1.0, 8.0, std::uint8_t{2}));
    EmptyTestDatabase test;
    load(test, file);
    const PvDbObjectId styleId = pvDbFindSymbol(test.database->getTextStyleTableId(), u"UPRIGHT");
    EXPECT_TRUE(styleId.safeOpenObject<PvDbTextStyleTableRecord>()->isVertical());
    const auto texts = modelSpaceEntities<PvDbText>(test);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->textStyle(), styleId);
    EXPECT_EQ(texts[0]->horizontalMode(), PvDbText::HorizontalMode::Center);
    EXPECT_EQ(texts[0]->verticalMode(), PvDbText::VerticalMode::Middle);
    EXPECT_EQ(texts[0]->alignmentPoint(), PvGePoint3d(1.0, 8.0, 0.0));
}

/// A layer's linetype may be ByBlock or ByLayer; a layer of an external reference keeps the one it had unless the
/// drawing retains its changes.
TEST(PvDwgR12FileLoader, ReadsTheLinetypeOfALayer)
{
    const struct {
        const char* name;
        std::int16_t linetype;
        bool retained;
        bool isByBlock;
    } kCases[] = {{"WALLS", 32766, false, true}, {"REF|WALLS", 32766, false, false}, {"REF|WALLS", 32766, true, true}};
    for (const auto& [name, linetype, retained, isByBlock] : kCases) {
        SCOPED_TRACE(testing::Message() << name << " " << retained);
        R12File file;
        file.layers({{name, 1}}).headerValue<std::int16_t>(0x6BB, retained);
        PvBinaryData bytes = file.bytes();
        // The layer's linetype is the last number but one of its record.
        const std::size_t record = bytes.size() - 4;
        bytes[record] = static_cast<std::uint8_t>(linetype);
        bytes[record + 1] = static_cast<std::uint8_t>(linetype >> 8);
        EmptyTestDatabase test;
        test.database->header().stored().VISRETAIN = retained;
        load(test, bytes);
        const auto layer = pvDbFindSymbol(test.database->getLayerTableId(), PvString::fromUtf8(name))
                               .safeOpenObject<PvDbLayerTableRecord>();
        EXPECT_EQ(layer->linetypeObjectId() == test.database->getLinetypeByBlockId(), isByBlock);
    }
}

/// Views and viewport configurations give their modes, where bit 16 means the front clip is not at the eye, and
/// viewports their drawing aids.
TEST(PvDwgR12FileLoader, ReadsTheModesOfViewsAndTheAidsOfViewports)
{
    const PvBinaryData view = values(10.0, 1.0, 2.0, 20.0, 0.0, 0.0, 1.0) + values(std::int16_t{1 | 4 | 16}) +
                              values(0.0, 0.0, 0.0, 50.0, 0.0, 0.0, 0.0) + values(std::int16_t{9});
    const PvBinaryData viewport = values(0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 10.0, 5.0, 5.0) +
                                  values(1.5, 50.0, 0.0, 0.0) + values(std::int16_t{2}, std::int16_t{500}) +
                                  values(std::int16_t{1}, std::int16_t{3}, std::int16_t{1}, std::int16_t{1}) +
                                  values(std::int16_t{0}, std::int16_t{2}, 0.5) + values(1.0, 2.0, 0.25, 0.5, 4.0, 8.0);
    R12File file;
    file.table(kViewTable, {{"SIDE", view}}).table(kViewportTable, {{"*ACTIVE", viewport}});
    EmptyTestDatabase test;
    load(test, file);
    const auto side = pvDbFindSymbol(test.database->getViewTableId(), u"SIDE").safeOpenObject<PvDbViewTableRecord>();
    EXPECT_TRUE(side->isPerspectiveEnabled());
    EXPECT_FALSE(side->isFrontClipEnabled());
    EXPECT_TRUE(side->isBackClipEnabled());
    EXPECT_FALSE(side->isFrontClipAtEye());
    EXPECT_EQ(side->viewInfo().renderMode, PvGiRenderMode{});
    const auto active =
        pvDbFindSymbol(test.database->getViewportTableId(), u"*ACTIVE").safeOpenObject<PvDbViewportTableRecord>();
    EXPECT_TRUE(active->isFrontClipEnabled());
    EXPECT_TRUE(active->isFrontClipAtEye());
    EXPECT_EQ(active->circleSides(), 500);
    EXPECT_TRUE(active->isUcsIconVisible());
    EXPECT_TRUE(active->isUcsIconAtOrigin());
    EXPECT_TRUE(active->snapEnabled());
    EXPECT_TRUE(active->gridEnabled());
    EXPECT_FALSE(active->isometricSnap());
    EXPECT_EQ(active->snapIsoPair(), 2);
    EXPECT_EQ(active->snapAngle(), 0.5);
    EXPECT_EQ(active->snapBase(), PvGePoint2d(1, 2));
    EXPECT_EQ(active->snapIncrements(), PvGeVector2d(0.25, 0.5));
    EXPECT_EQ(active->gridIncrements(), PvGeVector2d(4, 8));
}

/// A file without an active viewport gets one from the view that its header gives; one with it keeps it.
TEST(PvDwgR12FileLoader, BuildsTheActiveViewportFromTheHeaderWhenTheTableLacksIt)
{
    R12File file;
    file.headerValue(0x0C8, 3.0)
        .headerValue(0x0D0, 4.0)
        .headerValue(0x0E0, 20.0)
        .headerValue<std::int16_t>(0x116, 1)
        .headerValue(0x118, 2.0)
        .headerValue(0x120, 5.0)
        .headerValue(0x463, 0.5)
        .headerValue<std::int16_t>(0x50E, 3);
    EmptyTestDatabase test;
    load(test, file);
    const auto active = activeViewport(test);
    EXPECT_EQ(active->centerPoint(), PvGePoint2d(3, 4));
    EXPECT_EQ(active->height(), 20.0);
    EXPECT_TRUE(active->gridEnabled());
    EXPECT_EQ(active->gridIncrements(), PvGeVector2d(2, 5));
    EXPECT_EQ(active->viewTwist(), 0.5);
    EXPECT_TRUE(active->isUcsIconVisible());
    EXPECT_TRUE(active->isUcsIconAtOrigin());
    // The header's snap spacing of 0 is none.
    EXPECT_NE(active->snapIncrements(), PvGeVector2d(0, 0));

    R12File withTable = file;
    withTable.table(kViewportTable, {{"*ACTIVE", wholeScreenViewport()}});
    EmptyTestDatabase kept;
    load(kept, withTable);
    EXPECT_EQ(activeViewport(kept)->height(), 10.0);
}

/// A point gives the angle of its x axis after its normal, each when its bit is set.
TEST(PvDwgR12FileLoader, ReadsTheAngleOfAPoint)
{
    constexpr std::uint8_t kPointType = 2;
    constexpr std::uint16_t kNormal = 1, kAngle = 2;
    const struct {
        std::uint16_t options;
        PvBinaryData fields;
        double angle;
    } kCases[] = {{kAngle, values(0.75), 0.75}, {kNormal | kAngle, values(0.0, 0.0, 1.0, 0.5), 0.5}, {0, {}, 0.0}};
    for (const auto& [options, fields, angle] : kCases) {
        SCOPED_TRACE(options);
        R12File file;
        file.entity(kPointType, 0, options, values(1.0, 2.0, 3.0) + fields);
        EmptyTestDatabase test;
        const auto point = pvCast<PvDbPoint>(onlyModelSpaceEntity(test, file));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->position(), PvGePoint3d(1, 2, 3));
        EXPECT_EQ(point->ecsRotation(), angle);
    }
}

/// A reference and a text give their points in the plane of their normal, far out in a tilted one as well, where a
/// world point holds only the digits that its distance leaves: they are kept as the file gave them, as a DXF file's
/// are. A reference's scale of 0 is mended to 1 and said, as DXF's is, where it stopped the reading as Invalid input.
TEST(PvDwgR12FileLoader, ReadsThePlacementsOfReferencesAndTextsAsDxfDoes)
{
    constexpr std::uint8_t kTextType = 7, kInsertType = 14, kElevationFlag = 0x04;
    constexpr std::uint16_t kXScale = 1, kRotation = 4, kInsertNormal = 0x100;
    constexpr std::uint16_t kHorizontal = 0x20, kAlignment = 0x40, kTextNormal = 0x80;
    const PvGePoint3d filed(1234567890123456.25, -987654321098765.5, 876543210987654.75);
    const PvGePoint2d aligned(1234567890123460.5, -987654321098761.25);
    const PvBinaryData normal = values(1.0, -2.0, 3.0);
    const PvBinaryData string = values(std::int16_t{2}) + PvBinaryData{'A', 'b'};
    R12File file;
    file.entity(kInsertType, kElevationFlag, kRotation | kInsertNormal,
                values(filed.z, std::int16_t{0}, filed.x, filed.y, 0.5) + normal)
        .entity(kInsertType, 0, kXScale, values(std::int16_t{0}, 1.0, 2.0, 0.0))
        .entity(kTextType, kElevationFlag, kHorizontal | kAlignment | kTextNormal,
                values(filed.z, filed.x, filed.y, 1.5) + string + values(std::uint8_t{1}, aligned.x, aligned.y) +
                    normal);
    EmptyTestDatabase test;
    load(test, file);
    const auto references = modelSpaceEntities<PvDbBlockReference>(test);
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(references[0]->positionInOcs(), filed);
    EXPECT_EQ(references[0]->normal(), PvGeVector3d(1, -2, 3).normal());
    EXPECT_DOUBLE_EQ(references[0]->rotation(), 0.5);
    EXPECT_EQ(references[1]->position(), PvGePoint3d(1, 2, 0));
    EXPECT_EQ(references[1]->scaleFactors(), PvGeScale3d(1.0));
    EXPECT_EQ(test.host.warnings.size(), 1u) << "of the scale of 0";
    const auto texts = modelSpaceEntities<PvDbText>(test);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->positionInPlane(), filed.convert2d());
    EXPECT_EQ(texts[0]->alignmentPointInPlane(), aligned);
    EXPECT_EQ(texts[0]->normal(), PvGeVector3d(1, -2, 3).normal());
}

/// A shape gives its point in the world, as the group 10 of its DXF record does, and is turned into the plane of its
/// normal about it: it kept no normal, and its point was taken from that plane into the world a second time.
TEST(PvDwgR12FileLoader, ReadsAShapeAtTheWorldPointOfItsDxfRecordInThePlaneOfItsNormal)
{
    constexpr std::uint8_t kShapeType = 4, kElevationFlag = 0x04;
    constexpr std::uint16_t kShapeNormal = 0x10;
    for (const PvGePoint3d& filed :
         {PvGePoint3d(2.5, -1.25, 0.75), PvGePoint3d(1234567890123456.25, -987654321098765.5, 876543210987654.75)}) {
        SCOPED_TRACE(filed.x);
        constexpr std::uint8_t kNumber = 1, kStyle = 0;
        R12File file;
        file.entity(kShapeType, kElevationFlag, kShapeNormal,
                    values(filed.z, filed.x, filed.y, 1.5, kNumber, kStyle) + values(1.0, -2.0, 3.0));
        EmptyTestDatabase test;
        load(test, file);
        const auto shapes = modelSpaceEntities<PvDbShape>(test);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0]->position(), filed);
        EXPECT_EQ(shapes[0]->normal(), PvGeVector3d(1, -2, 3).normal());
        EXPECT_EQ(shapes[0]->size(), 1.5);
        EXPECT_EQ(shapes[0]->shapeNumber(), kNumber);
    }
}

/// The corners of a trace and a solid lie in the plane of the normal that follows them: face down, x turns over.
TEST(PvDwgR12FileLoader, PlacesTheCornersOfTracesAndSolidsInThePlaneOfTheirNormal)
{
    constexpr std::uint8_t kTraceType = 9, kSolidType = 11, kElevationFlag = 0x04;
    constexpr std::uint16_t kNormal = 0x01;
    for (const std::uint8_t type : {kTraceType, kSolidType}) {
        R12File file;
        file.entity(type, kElevationFlag, kNormal,
                    values(3.0, 1.0, 0.0, 2.0, 0.0, 1.0, 1.0, 2.0, 1.0) + values(0.0, 0.0, -1.0));
        EmptyTestDatabase test;
        const PvSmartPtr<PvDbEntity> entity = onlyModelSpaceEntity(test, file);
        const PvDbFilledQuad* const quad = type == kSolidType
                                               ? static_cast<PvDbFilledQuad*>(pvCast<PvDbSolid>(entity).get())
                                               : pvCast<PvDbTrace>(entity).get();
        ASSERT_NE(quad, nullptr);
        EXPECT_EQ(quad->normal(), -PvGeVector3d::kZAxis);
        EXPECT_EQ(quad->getPointAt(0), PvGePoint3d(-1, 0, -3));
        EXPECT_EQ(quad->getPointAt(3), PvGePoint3d(-2, 1, -3));
    }
}

/// A file cut short in its last entity, or whose tail a failed copy left zero, ends in Unexpected end of file, whereas
/// a record whose length reaches beyond a whole file, or of no type, is damaged in itself.
TEST(PvDwgR12FileLoader, AnEntityCutShortOrZeroByTheEndOfTheFileIsAnEndOfFile)
{
    constexpr std::uint8_t kPointType = 2;
    constexpr std::size_t kPointRecordSize = 4 + 2 + 2 + 3 * sizeof(double) + 2;
    R12File file;
    file.entity(kPointType, 0, 0, values(1.0, 2.0, 3.0)).entity(kPointType, 0, 0, values(4.0, 5.0, 6.0));
    const PvBinaryData whole = file.bytes();
    const PvBinaryData cut(whole.begin(), whole.end() - 5);
    PvBinaryData longer = whole;
    longer[whole.size() - kPointRecordSize + 2] = 0xFF;
    longer[whole.size() - kPointRecordSize + 3] = 0x7F;
    PvBinaryData zero = whole;
    std::fill(zero.end() - kPointRecordSize, zero.end(), 0);
    PvBinaryData zeroThenMore = zero;
    zeroThenMore.back() = 1;
    // A tail of zeros longer than the piece that the loader reads at a time, and the same with a byte at its end.
    PvBinaryData longZero = zero;
    longZero.resize(zero.size() + (std::size_t{200} << 10), 0);
    PvBinaryData longZeroThenMore = longZero;
    longZeroThenMore.back() = 1;
    const std::pair<PvBinaryData, PvResult> cases[] = {
        {cut, PvResult::UnexpectedEndOfFile},      {zero, PvResult::UnexpectedEndOfFile},
        {longer, PvResult::InvalidInput},          {zeroThenMore, PvResult::IllegalEntityType},
        {longZero, PvResult::UnexpectedEndOfFile}, {longZeroThenMore, PvResult::IllegalEntityType}};
    for (const auto& [bytes, code] : cases) {
        SCOPED_TRACE(bytes.size());
        const std::optional<PvError> error = loadError(bytes);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), code);
        // Beneath the message, the byte at which the second record begins.
        ASSERT_TRUE(error->previous());
        EXPECT_EQ(error->previous()->message().toUtf8(),
                  pvFormat(u"In the entity that begins at byte 0x%llX of the file", whole.size() - kPointRecordSize)
                      .toUtf8());
    }
}

/// The message beneath the Unexpected end of file of a file cut at byte `cut`, inside a section that the header gives
/// up to byte `sectionEnd`.
std::string cutShortMessage(std::size_t cut, PvStringView section, std::size_t sectionEnd)
{
    return pvFormat(u"The file ends at byte 0x%llX, inside the %ls, which the file header gives up to byte 0x%llX", cut,
                    section, sectionEnd)
        .toUtf8();
}

/// A file cut short between two records, inside a table or before the block section ends in Unexpected end of file
/// and says what the cut took, where the load would have ended the list or table at the cut as if it were whole.
TEST(PvDwgR12FileLoader, AFileCutBetweenRecordsIsAnEndOfFileThatNamesWhatItCut)
{
    constexpr std::uint64_t kBlockTable = 0x2C;
    constexpr std::uint8_t kPointType = 2;
    constexpr std::size_t kPointRecordSize = 4 + 2 + 2 + 3 * sizeof(double) + 2;
    // Its flags, its name, the number of its external reference and the offset of its list.
    constexpr std::size_t kBlockRecordSize = 1 + 32 + 2 + 4;
    R12File points;
    points.entity(kPointType, 0, 0, values(1.0, 2.0, 3.0)).entity(kPointType, 0, 0, values(4.0, 5.0, 6.0));
    const PvBinaryData twoPoints = points.bytes();
    // R12File writes the tables after the entities.
    points.table(kBlockTable, {{"A", values(std::int32_t{0})}, {"B", values(std::int32_t{0})}});
    const PvBinaryData withBlocks = points.bytes();
    const struct {
        PvBinaryData whole;
        std::size_t cut;
        PvStringView section;
        std::size_t sectionEnd;
    } kCases[] = {
        {twoPoints, twoPoints.size() - kPointRecordSize, u"entity section", twoPoints.size()},
        {withBlocks, withBlocks.size() - kBlockRecordSize, u"block table", withBlocks.size()},
        {withBlocks, twoPoints.size(), u"block table", withBlocks.size()},
    };
    for (const auto& [whole, cut, section, sectionEnd] : kCases) {
        SCOPED_TRACE(cut);
        const std::optional<PvError> error = loadError(PvBinaryData(whole.begin(), whole.begin() + cut));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PvResult::UnexpectedEndOfFile);
        ASSERT_TRUE(error->previous());
        EXPECT_EQ(error->previous()->message().toUtf8(), cutShortMessage(cut, section, sectionEnd));
    }
}

/// A table that the header gives more records than any file could hold, and a text whose length runs past its
/// record, fail with the place of the damage beneath their message.
TEST(PvDwgR12FileLoader, ADamagedTableOrRecordSaysWhereItLies)
{
    constexpr std::uint64_t kLayerCount = 0x36 + 2;
    constexpr std::uint8_t kTextType = 7;
    R12File layers;
    layers.layers({{"0"}});
    PvBinaryData manyLayers = layers.bytes();
    std::fill_n(manyLayers.begin() + kLayerCount, 3, 0xFF);
    std::uint32_t layersAt = 0;
    std::memcpy(&layersAt, manyLayers.data() + kLayerCount + 4, sizeof layersAt);
    // Its position, its height, and a text of 1,000 characters of which the record holds three.
    R12File text;
    text.entity(kTextType, 0, 0, values(0.0, 0.0, 1.0, std::int16_t{1000}) + PvBinaryData{'a', 'b', 'c'});
    const std::pair<PvBinaryData, std::string> cases[] = {
        {manyLayers, pvFormat(u"The layer table at byte 0x%X claims %u records of 41 bytes, more than the whole file "
                              u"holds",
                              layersAt, 0xFFFFFFu)
                         .toUtf8()},
        {text.bytes(), "The entity that begins at byte 0x6BF of the file claims 39 bytes, fewer than its fields take"},
    };
    for (const auto& [bytes, where] : cases) {
        const std::optional<PvError> error = loadError(bytes);
        ASSERT_TRUE(error);
        ASSERT_TRUE(error->previous()) << error->description().toUtf8();
        EXPECT_EQ(error->previous()->message().toUtf8(), where);
    }
}

/// A record whose fields take more bytes than its length gives, as a damaged option or flag does, fails with its place
/// and length; bytes after the fields, zeros or not, are a writer's padding or fields that the reader does not take.
TEST(PvDwgR12FileLoader, AnEntityWhoseFieldsTakeMoreThanItsLengthIsDamaged)
{
    constexpr std::uint8_t kPointType = 2;
    // The record: type, flags, length, layer, options, then its fields and its CRC.
    constexpr unsigned kPointLength = 4 + 2 + 2 + 3 * sizeof(double) + 2;
    constexpr std::uint16_t kPointAngle = 2;
    const struct {
        std::uint16_t options;
        PvBinaryData fields;
        std::optional<std::string> damage;
    } kCases[] = {
        {0, values(1.0, 2.0, 3.0), std::nullopt},
        {0, values(1.0, 2.0, 3.0, 0.0), std::nullopt},
        {0, values(1.0, 2.0, 3.0, 0.5), std::nullopt},
        {kPointAngle, values(1.0, 2.0, 3.0),
         pvFormat(u"claims %u bytes, fewer than its fields take", kPointLength).toUtf8()},
    };
    for (const auto& [options, fields, damage] : kCases) {
        SCOPED_TRACE(fields.size());
        R12File file;
        file.entity(kPointType, 0, options, fields);
        if (!damage) {
            EmptyTestDatabase test;
            EXPECT_TRUE(pvCast<PvDbPoint>(onlyModelSpaceEntity(test, file)));
            continue;
        }
        const std::optional<PvError> error = loadError(file.bytes());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PvResult::InvalidInput);
        ASSERT_TRUE(error->previous());
        EXPECT_EQ(error->previous()->message().toUtf8(), "The entity that begins at byte 0x6BF of the file " + *damage);
    }
}

/// A drawing cut where its block section begins, whose dimensions and references would lose their blocks.
TEST(PvDwgR12FileLoader, ADrawingCutBeforeItsBlockSectionIsAnEndOfFile)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr std::uint64_t kBlocksStart = 0x1C, kBlocksSize = 0x20;
    std::ifstream in(realDrawingsFolder() / "twins/dim-AC1003.dwg", std::ios::binary);
    const PvBinaryData whole{std::istreambuf_iterator<char>(in), {}};
    const auto field = [&](std::uint64_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, whole.data() + at, sizeof value);
        return value;
    };
    // The two top bits of the size are flags.
    const std::uint32_t blocksStart = field(kBlocksStart), blocksSize = field(kBlocksSize) & 0x3FFFFFFF;
    ASSERT_LT(blocksStart, whole.size());
    const std::optional<PvError> error = loadError(PvBinaryData(whole.begin(), whole.begin() + blocksStart));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PvResult::UnexpectedEndOfFile);
    ASSERT_TRUE(error->previous());
    EXPECT_EQ(error->previous()->message().toUtf8(),
              cutShortMessage(blocksStart, u"block section", blocksStart + blocksSize));
}

/// A header whose checksum fails ends the load with its place beneath the message.
TEST(PvDwgR12FileLoader, ADamagedHeaderSaysWhereItFailed)
{
    // The revision of the header whose checksum is checked; the file writes none.
    constexpr std::uint64_t kHeaderRevision = 0x11;
    constexpr std::int16_t kCheckedRevision = 205;
    R12File file;
    file.headerNumber(kHeaderRevision, kCheckedRevision).entity(2, 0, 0, values(1.0, 2.0, 3.0));
    const std::optional<PvError> error = loadError(file.bytes());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), PvResult::CrcDoesNotMatch);
    ASSERT_TRUE(error->previous());
    EXPECT_THAT(error->previous()->message().toUtf8(), testing::StartsWith("In the file header, at byte 0x"));
}

/// The beginning of a block of an external reference names the drawing that it refers to.
TEST(PvDwgR12FileLoader, GivesABlockOfAnExternalReferenceItsPath)
{
    constexpr std::uint64_t kBlockTable = 0x2C;
    constexpr std::uint8_t kBlockBegin = 12, kBlockEnd = 13, kXrefFlag = 4;
    constexpr std::uint16_t kReal = 1, kXrefPath = 2;
    const std::string path = "parts/bolt.dwg";
    const PvBinaryData fields = values(1.0, 2.0, 0.5, static_cast<std::int16_t>(path.size())) + text(path, path.size());
    R12File file;
    file.table(kBlockTable, {{"BOLT", values(std::int32_t{0})}}, kXrefFlag)
        .blockSection()
        .entity(kBlockBegin, 0, kReal | kXrefPath, fields)
        .entity(kBlockEnd, 0, 0, {});
    EmptyTestDatabase test;
    load(test, file);
    const auto block = pvDbFindSymbol(test.database->getBlockTableId(), u"BOLT").safeOpenObject<PvDbBlockTableRecord>();
    EXPECT_EQ(block->xrefPath(), PvString(u"parts/bolt.dwg"));
    EXPECT_EQ(block->basePoint(), PvGePoint3d(1, 2, 0));
}

/// The horizontal direction and the normal of a dimension are fields from AC1005 on: before, their bits stand for
/// nothing.
TEST(PvDwgR12FileLoader, ReadsTheHorizontalDirectionOfDimensionsFromAC1005On)
{
    constexpr std::uint8_t kDimensionType = 23;
    constexpr std::uint16_t kHorizontal = 0x2000, kNormal = 0x4000;
    const struct {
        const char* version;
        PvBinaryData fields;
        double horizontal;
    } kCases[] = {{"AC1004", values(std::int16_t{-1}, 1.0, 2.0, 3.0, 4.0), 0.0},
                  {"AC1009", values(std::int16_t{-1}, 1.0, 2.0, 0.0, 3.0, 4.0, 0.5, 0.0, 0.0, 1.0), 0.5}};
    for (const auto& [version, fields, horizontal] : kCases) {
        SCOPED_TRACE(version);
        R12File file;
        file.version(version).entity(kDimensionType, 0, kHorizontal | kNormal, fields);
        EmptyTestDatabase test;
        const auto dimension = pvCast<PvDbDimension>(onlyModelSpaceEntity(test, file));
        ASSERT_TRUE(dimension);
        EXPECT_EQ(dimension->horizontalRotation(), horizontal);
    }
}

/// A dimension takes the style whose number it gives, and the drawing's standard style where it gives none or one that
/// the table lacks, as a dimension of a DXF file does.
TEST(PvDwgR12FileLoader, GivesADimensionWithoutAStyleOfTheFileTheStandardOne)
{
    constexpr std::uint8_t kDimensionType = 23;
    constexpr std::uint16_t kStyle = 0x8000;
    const PvBinaryData points = values(std::int16_t{-1}, 1.0, 2.0, 0.0, 3.0, 4.0);
    const struct {
        std::uint16_t options;
        PvBinaryData style;
        const char16_t* expected; // null for the standard style
    } kCases[] = {
        {0, {}, nullptr}, {kStyle, values(std::int16_t{1}), u"PLAIN"}, {kStyle, values(std::int16_t{7}), nullptr}};
    for (const auto& [options, style, expected] : kCases) {
        SCOPED_TRACE(options);
        PvBinaryData fields = points;
        fields.insert(fields.end(), style.begin(), style.end());
        R12File file;
        file.dimStyle("METRIC", 2.5, 1, "<> mm", "_DOT", 3, 0.5)
            .dimStyle("PLAIN", 1, 0, "", "", 0, 0.09)
            .entity(kDimensionType, 0, options, fields);
        EmptyTestDatabase test;
        const auto dimension = pvCast<PvDbDimension>(onlyModelSpaceEntity(test, file));
        ASSERT_TRUE(dimension);
        const PvDbObjectId wanted =
            expected ? test.database->getDimStyleTableId().safeOpenObject<PvDbSymbolTable>()->getAt(expected)
                     : test.database->getDimStyleStandardId();
        ASSERT_TRUE(wanted);
        EXPECT_EQ(dimension->dimensionStyle(), wanted);
    }
}

/// A two-line angular dimension gives its arc point in its plane: for the normal (0,0,-1), whose plane has the X axis
/// (-1,0,0) by the arbitrary axis rule, (1,2) is the world's (-1,2,0), taken there once.
TEST(PvDwgR12FileLoader, ReadsATwoLineArcPointFromTheDimensionsPlane)
{
    constexpr std::uint8_t kDimensionType = 23, kTwoLineAngular = 2;
    constexpr std::uint16_t kKind = 0x2, kArcPoint = 0x40, kNormal = 0x4000;
    R12File file;
    file.version("AC1009").entity(
        kDimensionType, 0, kKind | kArcPoint | kNormal,
        values(std::int16_t{-1}, 0.0, 0.0, 0.0, 0.0, 0.0, kTwoLineAngular, 1.0, 2.0, 0.0, 0.0, -1.0));
    EmptyTestDatabase test;
    const auto dimension = pvCast<PvDb2LineAngularDimension>(onlyModelSpaceEntity(test, file));
    ASSERT_TRUE(dimension);
    EXPECT_EQ(dimension->arcPoint(), PvGePoint3d(-1, 2, 0));
}

/// A viewport configuration whose corners leave the unit square, or come in the wrong order, is read with the unit
/// square.
TEST(PvDwgR12FileLoader, GivesAViewportConfigurationWithWrongCornersTheUnitSquare)
{
    const std::pair<PvGePoint2d, PvGePoint2d> kCases[] = {
        {{0, 0}, {2, 1}}, {{0.5, 0.5}, {0.25, 1}}, {{0.25, 0}, {0.5, 1}}};
    for (const auto& [lowerLeft, upperRight] : kCases) {
        SCOPED_TRACE(testing::Message() << lowerLeft.x << " " << upperRight.x);
        R12File file;
        file.table(kViewportTable, {{"*ACTIVE", wholeScreenViewport(lowerLeft, upperRight)}});
        EmptyTestDatabase test;
        load(test, file);
        const auto active = activeViewport(test);
        const bool isSound = lowerLeft.x == 0.25;
        EXPECT_EQ(active->lowerLeftCorner(), isSound ? lowerLeft : PvGePoint2d(0, 0));
        EXPECT_EQ(active->upperRightCorner(), isSound ? upperRight : PvGePoint2d(1, 1));
    }
}

/// The header's arrow block is that of both ends of the drawing's dimension lines.
TEST(PvDwgR12FileLoader, TakesTheArrowBlockOfTheHeader)
{
    constexpr std::uint64_t kArrowBlock = 0x2F6;
    R12File file;
    file.headerText(kArrowBlock, "_DOT");
    EmptyTestDatabase test;
    load(test, file);
    const PvDbDimVars& vars = test.database->header().stored().dim;
    const PvDbObjectId dot = pvDbFindSymbol(test.database->getBlockTableId(), u"_DOT");
    ASSERT_TRUE(dot);
    EXPECT_EQ(vars.dimblk, dot);
    EXPECT_EQ(vars.dimblk1, dot);
    EXPECT_EQ(vars.dimblk2, dot);
}

namespace {

/// Keeps the lines of a recovery.
class RecoveryLines : public PvDbAuditInfo
{
public:
    void printError(PvStringView, PvStringView value, PvStringView, PvStringView repair) override
    {
        errors.push_back(PvString(value).toUtf8() + " | " + PvString(repair).toUtf8());
    }
    void printInfo(PvStringView line) override { infos.push_back(PvString(line).toUtf8()); }

    std::vector<std::string> errors;
    std::vector<std::string> infos;
};

/// The class names of the entities of model space, in order.
std::vector<std::string> modelSpaceClasses(PvDbDatabase& database)
{
    std::vector<std::string> classes;
    const auto model = database.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    for (const auto& entity : model->entities<PvDbEntity>())
        classes.push_back(PvString(entity->rxClass()->name()).toUtf8());
    return classes;
}

std::vector<std::string> classesRead(const PvBinaryData& bytes, PvDbAuditInfo* info)
{
    RunningKernel kernel;
    RecordingHost host;
    const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
    const auto stream = pvCreate<PvMemoryStream>();
    stream->putBytes(bytes);
    stream->rewind();
    pvDbReadFile(*database, stream, info);
    return modelSpaceClasses(*database);
}

} // namespace

/// A file cut inside its header, before its entities begin, recovers as a drawing without entities and says where
/// the entities should have been; a plain read fails.
TEST(PvDwgR12FileLoader, RecoveryPassesOverAnEntitySectionBeyondTheEndOfTheFile)
{
    constexpr std::uint8_t kPointType = 2;
    const PvBinaryData whole = R12File().entity(kPointType, 0, 0, values(1.0, 2.0, 3.0)).bytes();
    const PvBinaryData cut(whole.begin(), whole.begin() + 0x400);
    EXPECT_NE(errorOf([&] { classesRead(cut, nullptr); }), PvResult::Ok);
    RecoveryLines lines;
    std::vector<std::string> recovered;
    ASSERT_EQ(errorOf([&] { recovered = classesRead(cut, &lines); }), PvResult::Ok);
    EXPECT_TRUE(recovered.empty());
    EXPECT_THAT(lines.errors, testing::Contains("EntityList address 000006BF | Skip"));
}

/// A recovery of a damaged file of R12 or older keeps the entities before the damage: it passes over a record that
/// fails, by its length or, in files with CRCs, by the next record whose CRC matches, and ends where the file ends.
TEST(PvDwgR12FileLoader, RecoversTheEntitiesBeforeTheDamage)
{
    REQUIRE_REAL_DRAWINGS();
    enum class Damage { FlippedInTheMiddle, CutAtHalf };
    for (const char* name : {"twins/entities-2d-AC1009.dwg", "twins/entities-AC1006.dwg"}) {
        std::ifstream in(realDrawingsFolder() / name, std::ios::binary);
        const PvBinaryData original{std::istreambuf_iterator<char>(in), {}};
        const std::vector<std::string> intact = classesRead(original, nullptr);
        ASSERT_FALSE(intact.empty());
        for (const Damage damage : {Damage::FlippedInTheMiddle, Damage::CutAtHalf}) {
            SCOPED_TRACE(std::string(name) + (damage == Damage::CutAtHalf ? " cut at half" : " flipped"));
            PvBinaryData damaged = original;
            if (damage == Damage::CutAtHalf)
                damaged.resize(original.size() / 2);
            else
                damaged[original.size() / 2] ^= 0xFF;
            EXPECT_NE(errorOf([&] { classesRead(damaged, nullptr); }), PvResult::Ok);
            RecoveryLines lines;
            std::vector<std::string> recovered;
            ASSERT_EQ(errorOf([&] { recovered = classesRead(damaged, &lines); }), PvResult::Ok);
            EXPECT_EQ(lines.infos.front(), "Recover .dwg file.");
            EXPECT_THAT(lines.infos, testing::Contains("Audit recovered Database."));
            ASSERT_FALSE(recovered.empty());
            // What the recovery keeps comes in the file's order; a flipped byte costs at most the record it lies in.
            const std::size_t kept = std::min(recovered.size(), intact.size());
            if (damage == Damage::CutAtHalf) {
                EXPECT_EQ(std::vector(recovered.begin(), recovered.begin() + static_cast<std::ptrdiff_t>(kept)),
                          std::vector(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(kept)));
            } else {
                EXPECT_GE(recovered.size() + 1, intact.size());
            }
        }
    }
}

/// A file header whose bytes are spoilt from the section bounds on fails its CRC and reads all the same: the sections
/// and tables that it places outside the file are placed by the second header, which repeats them, where the recovery
/// took them as they stood and kept no entity.
TEST(PvDwgR12FileLoader, RecoveryPlacesBySecondHeaderTheSectionsOfAHeaderThatFailsItsCrc)
{
    REQUIRE_REAL_DRAWINGS();
    std::ifstream in(realDrawingsFolder() / "twins/entities-2d-AC1009.dwg", std::ios::binary);
    const PvBinaryData original{std::istreambuf_iterator<char>(in), {}};
    const std::vector<std::string> intact = classesRead(original, nullptr);
    ASSERT_FALSE(intact.empty());
    // From the bounds of the sections through the tables' descriptors into the first variables.
    constexpr std::size_t kSpoiltFrom = 0x15, kSpoiltTo = 0x80;
    PvBinaryData damaged = original;
    for (std::size_t at = kSpoiltFrom; at < kSpoiltTo; ++at)
        damaged[at] ^= 0x5A;
    EXPECT_EQ(errorOf([&] { classesRead(damaged, nullptr); }), PvResult::CrcDoesNotMatch);
    RecoveryLines lines;
    std::vector<std::string> recovered;
    ASSERT_EQ(errorOf([&] { recovered = classesRead(damaged, &lines); }), PvResult::Ok);
    EXPECT_THAT(lines.errors, testing::Contains(testing::HasSubstr("CRC does not match in Header")));
    EXPECT_EQ(recovered, intact);
}

/// A layer number beyond the table, in an entity whose CRC still matches, gives a layer of the audit's name for the
/// number, which a recovery makes and reports; a load without recovery puts the entity on layer 0.
TEST(PvDwgR12FileLoader, RecoveryMakesARecordForANumberThatTheTableLacks)
{
    REQUIRE_REAL_DRAWINGS();
    std::ifstream in(realDrawingsFolder() / "twins/entities-2d-AC1009.dwg", std::ios::binary);
    PvBinaryData file{std::istreambuf_iterator<char>(in), {}};
    // The first entity's header: its type, flags, length and layer number, then its data and CRC.
    constexpr std::size_t kEntitiesStartAt = 0x14;
    constexpr std::size_t kLengthAt = 2;
    constexpr std::size_t kLayerAt = 4;
    constexpr std::int16_t kMissingLayer = 77;
    std::uint32_t start;
    std::memcpy(&start, file.data() + kEntitiesStartAt, sizeof start);
    std::uint16_t length;
    std::memcpy(&length, file.data() + start + kLengthAt, sizeof length);
    const auto record = std::span(file).subspan(start, length);
    ASSERT_EQ(pvDwgCrc16(0xC0C1, record), 0) << "a record's CRC closes it";
    std::memcpy(record.data() + kLayerAt, &kMissingLayer, sizeof kMissingLayer);
    const std::uint16_t crc = pvDwgCrc16(0xC0C1, record.first(length - sizeof crc));
    std::memcpy(record.data() + length - sizeof crc, &crc, sizeof crc);

    const auto firstLayerName = [&](PvDbAuditInfo* info) {
        RunningKernel kernel;
        RecordingHost host;
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
        const auto stream = pvCreate<PvMemoryStream>();
        stream->putBytes(file);
        stream->rewind();
        pvDbReadFile(*database, stream, info);
        const auto model = database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
        for (const auto& entity : model->entities<PvDbEntity>())
            return PvString(entity->layerId().safeOpenObject<PvDbLayerTableRecord>()->getName()).toUtf8();
        return std::string();
    };
    EXPECT_EQ(firstLayerName(nullptr), "0");
    RecoveryLines lines;
    const std::string generated = PvString(pvDbAuditGeneratedIndexName(kMissingLayer)).toUtf8();
    EXPECT_EQ(firstLayerName(&lines), generated);
    EXPECT_EQ(std::ranges::count(lines.errors, "Invalid record index 77 | " + generated), 1);
}

/// The records of the tables of an R12 file of the last header revision end in a CRC, as its entities do. A load reads
/// a record that fails it as it stands, as the reader of the format does; a recovery reports it and reads the record.
TEST(PvDwgR12FileLoader, ATableRecordThatFailsItsCrcIsReadAndARecoveryReportsIt)
{
    REQUIRE_REAL_DRAWINGS();
    std::ifstream in(realDrawingsFolder() / "twins/entities-2d-AC1009.dwg", std::ios::binary);
    PvBinaryData file{std::istreambuf_iterator<char>(in), {}};
    // The layer table's descriptor: its record size, count and address.
    constexpr std::uint64_t kLayerTable = 0x36;
    std::uint16_t recordSize = 0;
    std::uint32_t address = 0;
    std::memcpy(&recordSize, file.data() + kLayerTable, sizeof recordSize);
    std::memcpy(&address, file.data() + kLayerTable + 6, sizeof address);
    const std::uint64_t second = address + recordSize;
    ASSERT_EQ(pvDwgCrc16(0xC0C1, std::span(file).subspan(second, recordSize)), 0) << "a record's CRC closes it";
    // A letter of the second layer's name.
    file[second + 2] ^= 0x01;

    EmptyTestDatabase loaded;
    EXPECT_NO_THROW(load(loaded, file));
    RecoveryLines lines;
    ASSERT_EQ(errorOf([&] { classesRead(file, &lines); }), PvResult::Ok);
    EXPECT_THAT(lines.errors,
                testing::Contains(testing::StartsWith(
                    pvFormat(u"CRC does not match in record 1 of the layer table at byte 0x%llX", second).toUtf8())));
}

/// A block's record that places its list beyond the block section, or at a record other than the block's own, and a
/// table that lies beyond the end of a file whose other sections it holds whole, are damaged, not cut short. A
/// recovery reports the block and passes over its list.
TEST(PvDwgR12FileLoader, ADamagedPlaceOfABlockOrTableIsNoCut)
{
    constexpr std::uint64_t kBlockTable = 0x2C, kLayerTable = 0x36;
    constexpr std::uint8_t kLineType = 1, kBlockBegin = 12, kBlockEnd = 13;
    const auto blockFile = [&](std::int32_t offset, bool opensWithItsRecord) {
        R12File file;
        file.table(kBlockTable, {{"A", values(offset)}}).blockSection();
        if (opensWithItsRecord)
            file.entity(kBlockBegin, 0, 0, values(0.0, 0.0));
        file.entity(kLineType, 0, 0, values(0.0, 0.0, 0.0, 1.0, 1.0, 0.0)).entity(kBlockEnd, 0, 0, {});
        return file.bytes();
    };
    // Block A's list: its record (0x1A bytes: 8 of the record's head, a point and the CRC), a line (0x3A bytes: two
    // points) and its end (0x0A bytes). The block section follows the header, which ends at byte 0x6BF.
    constexpr unsigned kBlockSectionSize = 0x1A + 0x3A + 0x0A;
    constexpr unsigned kBlockSectionStart = 0x6BF;
    constexpr std::int32_t kBeyond = 0x100;
    R12File layers;
    layers.layers({{"0"}});
    PvBinaryData layersBeyond = layers.bytes();
    std::uint32_t layersAt = 0;
    std::memcpy(&layersAt, layersBeyond.data() + kLayerTable + 6, sizeof layersAt);
    const std::uint32_t beyond = layersAt + 0x1000;
    std::memcpy(layersBeyond.data() + kLayerTable + 6, &beyond, sizeof beyond);
    const struct {
        PvBinaryData bytes;
        std::string where;
        bool isBlock;
    } kCases[] = {
        {blockFile(kBeyond, true),
         pvFormat(u"Record 0 of the block table places its entities at byte 0x%X of the "
                  u"block section, which the file header gives 0x%X bytes",
                  kBeyond, kBlockSectionSize)
             .toUtf8(),
         true},
        {blockFile(0, false),
         pvFormat(u"The entities of record 0 of the block table begin at byte 0x%X of the file "
                  u"with a LINE record, not with the block's own",
                  kBlockSectionStart)
             .toUtf8(),
         true},
        {layersBeyond,
         pvFormat(u"The layer table at byte 0x%X claims 1 records of 41 bytes, up to byte 0x%X, beyond "
                  u"the file's end at byte 0x%X, which the file's other sections lie within",
                  beyond, beyond + 41, layersAt + 41)
             .toUtf8(),
         false},
    };
    for (const auto& [bytes, where, isBlock] : kCases) {
        const std::optional<PvError> error = loadError(bytes);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PvResult::DwgFileNeedsRecovery);
        ASSERT_TRUE(error->previous()) << error->description().toUtf8();
        EXPECT_EQ(error->previous()->message().toUtf8(), where);
        if (!isBlock)
            continue;
        RecoveryLines lines;
        ASSERT_EQ(errorOf([&] { classesRead(bytes, &lines); }), PvResult::Ok);
        EXPECT_THAT(lines.errors, testing::Contains(where + " | Skip"));
    }
    // A block placed where the section ends holds nothing, as a writer may place an empty last block.
    EmptyTestDatabase test;
    EXPECT_NO_THROW(load(test, blockFile(kBlockSectionSize, true)));
}

/// A damaged length can leave the reading inside other records, where a byte of a number reads as the mark that ends
/// the entities. Among vertices, before their closing record, that mark is damage, which a load reports with its place
/// instead of ending the drawing there: the entities after it would be lost unseen. A recovery of a file with CRCs
/// goes on at the next whole record; one of a file without them keeps what came before. At the end of a list the mark
/// ends it, as the format has it.
TEST(PvDwgR12FileLoader, AMarkOfTheEndAmongVerticesIsDamage)
{
    constexpr std::uint8_t kLineType = 1, kEndOfEntities = 0xFF;
    const PvBinaryData line = values(0.0, 0.0, 0.0, 1.0, 1.0, 0.0);
    const auto fileWithMarkAt = [&](std::string_view version, bool amongVertices) {
        R12File file;
        file.version(version).entity(kPolyline, 0, 0, {}).entity(kVertex, 0, 0, point(0, 0));
        const std::uint32_t mark = file.nextEntityAddress();
        file.entity(kVertex, 0, 0, point(1, 0)).entity(kSequenceEnd, 0, 0, {});
        const std::uint32_t afterSequence = file.nextEntityAddress();
        file.entity(kLineType, 0, 0, line);
        PvBinaryData bytes = file.bytes();
        bytes[amongVertices ? mark : afterSequence] = kEndOfEntities;
        return std::pair(bytes, mark);
    };
    for (const std::string_view version : {"AC1006", "AC1009"}) {
        SCOPED_TRACE(version);
        const auto [damaged, mark] = fileWithMarkAt(version, true);
        const std::optional<PvError> error = loadError(damaged);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PvResult::InvalidInput);
        ASSERT_TRUE(error->previous());
        EXPECT_EQ(error->previous()->message().toUtf8(),
                  pvFormat(u"The end of the entities at byte 0x%X of the file lies among vertices or attributes, "
                           u"before their closing record",
                           mark)
                      .toUtf8());
        RecoveryLines lines;
        std::vector<std::string> recovered;
        ASSERT_EQ(errorOf([&] { recovered = classesRead(damaged, &lines); }), PvResult::Ok);
        const std::vector<std::string> kept = version == "AC1009"
                                                  ? std::vector<std::string>{"AcDb2dPolyline", "AcDbLine"}
                                                  : std::vector<std::string>{"AcDb2dPolyline"};
        EXPECT_EQ(recovered, kept);

        EmptyTestDatabase test;
        load(test, fileWithMarkAt(version, false).first);
        EXPECT_EQ(modelSpaceEntities<PvDbEntity>(test).size(), 1u);
    }
}
