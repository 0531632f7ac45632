#include "kernel/db/io/dwg/PvDwgReader.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/datastorage/PvDbDataStorage.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/entities/hatch/PvDbHatch.h"
#include "kernel/db/entities/polylines/PvDbVertex.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/io/PvDbDwgFileOrigin.h"
#include "kernel/db/io/PvDbObjectOffsets.h"
#include "kernel/db/io/PvDbPreviewImage.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/io/dwg/PvDwgFileLoader.h"
#include "kernel/db/io/dwg/PvDwgFileSplitStream.h"
#include "kernel/db/io/dwg/PvDwgPagedFileLoader.h"
#include "kernel/db/io/dwg/PvDwgRecover.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/io/dwg/PvDwgWriterSignature.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/loading/PvDbFilerController.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/reactors/PvDbObjectOverrule.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/io/dwg/DwgFileBytes.h"
#include "tests/kernel/db/io/dwg/DxfTwin.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/SpoiltCopy.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace {

/// The DWG files among the real drawings in the versions that this system reads, with those that showed a fault.
std::vector<std::filesystem::path> realDwgFiles()
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"twins", "dwg", "faults"}) {
        for (const auto& path : realDrawings(folder, ".dwg")) {
            const std::string head = fileContents(path).substr(0, 6);
            if (pvDwgVersionFromName(head).value_or(DwgVersion::R1) >= DwgVersion::R2_4)
                files.push_back(path);
        }
    }
    return files;
}

/// What one drawing holds, by class.
struct Census {
    std::map<std::string, int> objects;
    std::map<std::string, int> proxies;
};

Census censusOf(PvDbDatabase& database)
{
    Census census;
    for (PvDbStub* stub : database.stubs().inHandleOrder()) {
        const PvDbObject* object = stub->object();
        if (!object || stub->has(PvDbStub::Flag::IsDatabase))
            continue;
        const PvRxClass* original = object->originalClass();
        const std::string name = original ? PvString(original->name()).toUtf8() : "?";
        if (object->isKindOf<PvDbProxyEntity>() || object->isKindOf<PvDbProxyObject>())
            ++census.proxies[name];
        else
            ++census.objects[name];
    }
    return census;
}

int misreadWarnings(const RecordingHost& host)
{
    return static_cast<int>(std::ranges::count_if(
        host.warnings, [](const std::string& text) { return text.starts_with("Object improperly read"); }));
}

/// The point that the DXF file gives first, for each kind of entity whose geometry this system reads.
template <class Entity, auto Point>
std::optional<PvGePoint3d> firstPointOf(const PvDbEntity& entity)
{
    const auto* typed = pvCast<Entity>(&entity);
    return typed ? std::optional<PvGePoint3d>((typed->*Point)()) : std::nullopt;
}

const std::map<std::string, std::optional<PvGePoint3d> (*)(const PvDbEntity&)> kFirstPoints = {
    {"INSERT", firstPointOf<PvDbBlockReference, &PvDbBlockReference::position>},
    {"LINE", firstPointOf<PvDbLine, &PvDbLine::startPoint>},
    {"POINT", firstPointOf<PvDbPoint, &PvDbPoint::position>},
    {"CIRCLE", firstPointOf<PvDbCircle, &PvDbCircle::center>},
    {"ARC", firstPointOf<PvDbArc, &PvDbArc::center>},
    {"VERTEX", firstPointOf<PvDbVertex, &PvDbVertex::position>},
    {"TEXT", firstPointOf<PvDbText, &PvDbText::position>},
    {"ATTDEF", firstPointOf<PvDbText, &PvDbText::position>},
    {"DIMENSION", firstPointOf<PvDbDimension, &PvDbDimension::definitionPoint>},
};

std::string upperCase(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

void expectAgreement(const PvDbEntity& entity, const DxfTwinEntity& expected, const DxfTwin& twin)
{
    EXPECT_EQ(PvString(entity.rxClass()->dxfName()).toUtf8(), expected.kind);
    // A DXF twin may file a layer under a handle of its own, as showcase files do with their "0 @ 1": then the name
    // must agree.
    const auto layer = twin.layerHandles.find(upperCase(expected.layer));
    const bool sameHandle = layer != twin.layerHandles.end() && entity.layerId().getHandle().value() == layer->second;
    if (!sameHandle) {
        // Such a layer, made for one annotation scale, is out of sight after loading, but still the entity's.
        const auto record = entity.layerId().openObject<PvDbSymbolTableRecord>(PvDbOpenMode::Read, true);
        ASSERT_TRUE(record) << expected.layer;
        EXPECT_EQ(upperCase(record->getName().toUtf8()), upperCase(expected.layer));
    }
    EXPECT_EQ(entity.colorIndex(), expected.color);
    if (expected.trueColor) {
        EXPECT_TRUE(entity.entityColor().isByColor());
        EXPECT_EQ(entity.entityColor().rgb(), *expected.trueColor);
    }
    // A DXF file names the material by layer or by block by its object, where a DWG file gives only the kind.
    if (expected.material) {
        EXPECT_EQ(entity.materialId().getHandle().value(), *expected.material);
    }
    const bool hasPlotStyleId = entity.plotStyleNameType() == PvGiPlotStyleNameType::ById;
    EXPECT_EQ(hasPlotStyleId ? entity.plotStyleNameId().getHandle().value() : 0, expected.plotStyle.value_or(0));
    if (const auto point = kFirstPoints.find(expected.kind); point != kFirstPoints.end() && expected.point) {
        const std::optional<PvGePoint3d> found = point->second(entity);
        if (!found)
            return;
        const PvGePoint3d actual = *found;
        EXPECT_NEAR(actual.x, expected.point->x, 1e-9 * (1 + std::abs(expected.point->x)));
        EXPECT_NEAR(actual.y, expected.point->y, 1e-9 * (1 + std::abs(expected.point->y)));
        EXPECT_NEAR(actual.z, expected.point->z, 1e-9 * (1 + std::abs(expected.point->z)));
    }
}

/// The entities of built classes that both files have, matched by handle.
int compareByHandle(PvDbDatabase& database, const DxfTwin& twin)
{
    int compared = 0;
    for (PvDbStub* stub : database.stubs().inHandleOrder()) {
        if (!pvCast<PvDbEntity>(stub->object()))
            continue;
        const PvSmartPtr<PvDbEntity> entity = PvDbObjectId(stub).openObject<PvDbEntity>();
        if (!entity || entity->isKindOf<PvDbProxyEntity>())
            continue;
        const auto found = twin.entities.find(stub->handle().value());
        if (found == twin.entities.end())
            continue;
        // Old files give what their version lacks as a reference to the block that shows it: hatches before R14, the
        // dimension kinds that came later and tables; the reader makes them what they were.
        if (found->second.kind == "INSERT" &&
            (entity->isKindOf<PvDbDimension>() || entity->isKindOf<PvDbHatch>() || entity->isKindOf<PvDbTable>()))
            continue;
        // A proxy of a class that this system has is restored to that class.
        if (found->second.kind == "ACAD_PROXY_ENTITY")
            continue;
        SCOPED_TRACE(found->second.kind + " " + PvString(stub->handle().toString()).toUtf8());
        expectAgreement(*entity, found->second, twin);
        ++compared;
    }
    return compared;
}

/// For files without handles: the entities of the two spaces in file order, of the kinds that this system builds.
int compareByOrder(PvDbDatabase& database, const DxfTwin& twin)
{
    std::vector<PvSmartPtr<PvDbEntity>> entities;
    for (PvDbStub* stub : database.stubs().inHandleOrder()) {
        const PvDbObjectId owner(stub->owner());
        if (owner != database.getModelSpaceId() && owner != database.getPaperSpaceId())
            continue;
        if (const auto entity = PvDbObjectId(stub).openObject<PvDbEntity>())
            entities.push_back(entity);
    }
    std::vector<const DxfTwinEntity*> expected;
    for (const DxfTwinEntity& record : twin.entityOrder) {
        if (pvDbClassByDxfName(PvString::fromUtf8(record.kind)))
            expected.push_back(&record);
    }
    std::erase_if(entities, [&](const auto& entity) {
        return std::ranges::none_of(expected, [&](const DxfTwinEntity* record) {
            return record->kind == PvString(entity->rxClass()->dxfName()).toUtf8();
        });
    });
    std::erase_if(expected, [&](const DxfTwinEntity* record) {
        return std::ranges::none_of(entities, [&](const auto& entity) {
            return record->kind == PvString(entity->rxClass()->dxfName()).toUtf8();
        });
    });
    EXPECT_EQ(entities.size(), expected.size());
    const std::size_t count = std::min(entities.size(), expected.size());
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(expected[i]->kind + " #" + std::to_string(i));
        expectAgreement(*entities[i], *expected[i], twin);
    }
    return static_cast<int>(count);
}

/// Loads each DWG file that has a DXF twin, and hands both over.
void forEachTwin(const std::function<void(PvDbDatabase&, const DxfTwin&)>& compare)
{
    for (const auto& path : realDwgFiles()) {
        const std::filesystem::path twinPath = std::filesystem::path(path).replace_extension(".dxf");
        if (!std::filesystem::exists(twinPath))
            continue;
        SCOPED_TRACE(path.filename().string());
        EmptyTestDatabase test;
        pvDwgReadFile(*test.database, memoryFile(bytesOf(path)));
        compare(*test.database, readDxfTwin(twinPath));
    }
}

} // namespace

TEST(PvDwgFileLoader, EntitiesAgreeWithTheirDxfTwins)
{
    REQUIRE_REAL_DRAWINGS();
    int compared = 0;
    // Exporters renumber sequence ends and leave out blocks that nothing inserts: those entities have no twin.
    forEachTwin([&](PvDbDatabase& database, const DxfTwin& twin) {
        compared += twin.entities.empty() ? compareByOrder(database, twin) : compareByHandle(database, twin);
    });
    EXPECT_GT(compared, 0);
}

/// What DXF exporters write afresh: extents recomputed, and XCLIPFRAME's 2 squeezed into a flag.
const std::set<std::string> kRewrittenByExporters = {"EXTMIN", "EXTMAX", "XCLIPFRAME"};

/// Every number, flag and point of the header that the DXF twin also has, as "NAME dwg-value dxf-value".
std::vector<std::string> headerDifferences(const PvDbDatabase& database, const DxfTwin& twin)
{
    std::vector<std::string> differences;
    const PvDbHeaderValues& values = database.header().stored();
    for (const PvDbVarInfo& info : pvAllVars()) {
        const auto found = twin.header.find(upperCase(PvString(info.fileKey).toUtf8()));
        if (found == twin.header.end() || kRewrittenByExporters.contains(found->first))
            continue;
        const std::map<int, std::string>& groups = found->second;
        const PvDbVarValue value = values.get(info.var);
        const auto number = [&](int code) { return std::strtod(groups.at(code).c_str(), nullptr); };
        const auto differs = [](double a, double b) { return std::abs(a - b) > 1e-6 * (1 + std::abs(b)); };
        bool isDifferent = false;
        std::string actual;
        switch (info.kind) {
        case PvDbVarKind::Flag:
        case PvDbVarKind::Int8:
        case PvDbVarKind::UInt8:
        case PvDbVarKind::Int16:
        case PvDbVarKind::Int32:
        case PvDbVarKind::Units:
        case PvDbVarKind::LineWeight:
            actual = std::to_string(value.as<std::int64_t>());
            isDifferent = value.as<std::int64_t>() != std::atoll(groups.begin()->second.c_str());
            break;
        case PvDbVarKind::Real:
            actual = std::to_string(value.as<double>());
            isDifferent = differs(value.as<double>(), number(groups.begin()->first));
            break;
        case PvDbVarKind::Point2d:
        case PvDbVarKind::Point3d:
        case PvDbVarKind::Vector3d: {
            const bool is2d = info.kind == PvDbVarKind::Point2d;
            const PvGePoint3d point = is2d ? PvGePoint3d(value.as<PvGePoint2d>().x, value.as<PvGePoint2d>().y, 0)
                                      : info.kind == PvDbVarKind::Point3d ? value.as<PvGePoint3d>()
                                                                          : PvGePoint3d() + value.as<PvGeVector3d>();
            actual = std::to_string(point.x) + "," + std::to_string(point.y) + "," + std::to_string(point.z);
            isDifferent = (groups.contains(10) && differs(point.x, number(10))) ||
                          (groups.contains(20) && differs(point.y, number(20))) ||
                          (groups.contains(30) && differs(point.z, number(30)));
            break;
        }
        default: continue;
        }
        if (isDifferent)
            differences.push_back(PvString(info.fileKey).toUtf8() + " " + actual + " " + groups.begin()->second);
    }
    return differences;
}

TEST(PvDwgFileLoader, HeaderVariablesAgreeWithTheirDxfTwins)
{
    REQUIRE_REAL_DRAWINGS();
    forEachTwin([](PvDbDatabase& database, const DxfTwin& twin) {
        for (const std::string& difference : headerDifferences(database, twin))
            ADD_FAILURE() << difference;
    });
}

namespace {

/// The eight texts and the custom pairs, as one line each.
std::vector<std::string> summaryOf(const std::filesystem::path& path)
{
    EmptyTestDatabase test;
    pvDbReadFile(*test.database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    const auto info = pvDbGetSummaryInfo(test.database.get());
    std::vector<std::string> lines;
    for (const PvString* text :
         {&info->title(), &info->subject(), &info->author(), &info->keywords(), &info->comments(), &info->lastSavedBy(),
          &info->revisionNumber(), &info->hyperlinkBase()})
        lines.push_back(text->toUtf8());
    for (int i = 0; i < info->numCustomProperties(); ++i)
        lines.push_back(info->customProperty(i).key.toUtf8() + "=" + info->customProperty(i).value.toUtf8());
    return lines;
}

} // namespace

/// Up to R2000 both formats keep the properties in an xrecord; later DWG files have a section for them, and DXF
/// files header variables.
TEST(PvDwgFileLoader, SummaryInformationAgreesWithTheDxfTwins)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr std::size_t kLastSavedBy = 5;
    // Who made most of the DXF twins, saving each drawing once more.
    constexpr std::string_view kTwinMaker = "rurban";
    int signedDrawings = 0;
    for (const auto& path : realDrawings("twins", ".dwg")) {
        SCOPED_TRACE(path.filename().string());
        std::vector<std::string> fromDwg = summaryOf(path);
        std::vector<std::string> fromDxf = summaryOf(std::filesystem::path(path).replace_extension(".dxf"));
        signedDrawings += !fromDwg[kLastSavedBy].empty();
        if (fromDxf[kLastSavedBy] == kTwinMaker)
            fromDwg[kLastSavedBy] = fromDxf[kLastSavedBy];
        EXPECT_EQ(fromDwg, fromDxf);
    }
    EXPECT_GE(signedDrawings, 30);
}

namespace {

/// Each schema as its name and its properties' names, types and flags.
/// The flags are left out: the DXF files' group 91 holds other values than the DWG files' words.
std::vector<std::string> schemasOf(const PvDbDataStorage& storage)
{
    std::vector<std::string> schemas;
    for (const PvDs::Schema& schema : storage.schemas) {
        std::string line = schema.name;
        for (const PvDs::SchemaProperty& property : schema.properties)
            line += " " + property.name.toUtf8() + ":" + std::to_string(static_cast<int>(property.type));
        schemas.push_back(line);
    }
    std::ranges::sort(schemas);
    return schemas;
}

/// Whether two solid models are the same but for the time at which each was saved, in the model's header.
bool isSameModel(PvStreamBuf& a, PvStreamBuf& b)
{
    constexpr std::size_t kModelHeaderSize = 128;
    a.rewind();
    b.rewind();
    const PvBinaryData first = a.readBytes(a.length());
    const PvBinaryData second = b.readBytes(b.length());
    if (first.size() != second.size() || first.size() < kModelHeaderSize)
        return false;
    const auto prefix = std::string_view(reinterpret_cast<const char*>(first.data()), kModelHeaderSize);
    return std::equal(first.begin() + kModelHeaderSize, first.end(), second.begin() + kModelHeaderSize) &&
           (prefix.starts_with("ACIS BinaryFile") || std::equal(first.begin(), first.end(), second.begin()));
}

} // namespace

/// The 2013 formats keep the solid models of 3D entities apart, in the data storage: in DWG files a section of
/// segments, in DXF files the section ACDSDATA.
TEST(PvDwgFileLoader, DataStorageAgreesWithTheDxfTwins)
{
    REQUIRE_REAL_DRAWINGS();
    int models = 0;
    for (const auto& path : realDrawings("twins", ".dwg")) {
        if (!path.filename().string().ends_with("AC1027.dwg"))
            continue;
        SCOPED_TRACE(path.filename().string());
        EmptyTestDatabase dwg;
        pvDwgReadFile(*dwg.database, memoryFile(bytesOf(path)));
        EmptyTestDatabase dxf;
        const std::string dxfPath = std::filesystem::path(path).replace_extension(".dxf").string();
        pvDbReadFile(*dxf.database, pvSystemServices().createFile(PvString::fromUtf8(dxfPath)));

        PvDbDataStorage& fromDwg = dwg.database->feature<PvDbDataStorage>();
        PvDbDataStorage& fromDxf = dxf.database->feature<PvDbDataStorage>();
        EXPECT_EQ(schemasOf(fromDwg), schemasOf(fromDxf));
        EXPECT_FALSE(fromDwg.searchEntries.empty());
        // The solids have taken their models out of the storage as they loaded.
        for (const PvDbObjectId id : dxf.database->stubs().inHandleOrder()) {
            const auto expected = pvCast<PvDbModelerEntity>(id.openObject());
            if (!expected || !expected->modelerGeometry())
                continue;
            EXPECT_FALSE(fromDxf.hasStream(id.getHandle()));
            const auto actual = pvCast<PvDbModelerEntity>(dwg.database->getObjectId(id.getHandle()).openObject());
            ASSERT_TRUE(actual && actual->modelerGeometry()) << id.getHandle().toString().toUtf8();
            PvMemoryStream expectedBytes;
            PvMemoryStream actualBytes;
            EXPECT_EQ(expected->acisOut(expectedBytes, 0), PvResult::Ok);
            EXPECT_EQ(actual->acisOut(actualBytes, 0), PvResult::Ok);
            EXPECT_TRUE(isSameModel(actualBytes, expectedBytes)) << id.getHandle().toString().toUtf8();
            ++models;
        }
    }
    EXPECT_GE(models, 5);
}

namespace {

/// Whether a preview is as its parts say: a bitmap as long as its header, palette and rows of pixels, a PNG picture
/// from its signature to its last chunk.
bool isWholePicture(const PvDbPreviewImage& preview)
{
    constexpr std::size_t kInfoHeaderSize = 40;
    constexpr std::size_t kPaletteEntrySize = 4;
    const PvBinaryData& bitmap = preview.bitmap;
    if (!bitmap.empty()) {
        const auto word = [&](std::size_t at) {
            std::uint32_t value = 0;
            std::memcpy(&value, bitmap.data() + at, sizeof value);
            return value;
        };
        if (bitmap.size() < kInfoHeaderSize || word(0) != kInfoHeaderSize)
            return false;
        const std::size_t width = word(4);
        const std::size_t height = word(8);
        const std::size_t bitsPerPixel = word(12) >> 16;
        const std::size_t colors = word(32);
        const std::size_t rowSize = (width * bitsPerPixel + 31) / 32 * 4;
        if (bitmap.size() != kInfoHeaderSize + colors * kPaletteEntrySize + rowSize * height)
            return false;
    }
    const PvBinaryData& png = preview.png;
    constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::string_view kLastChunk = "IEND";
    if (!png.empty() && (png.size() < 20 || !std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin()) ||
                         !std::equal(kLastChunk.begin(), kLastChunk.end(), png.end() - 8)))
        return false;
    return !bitmap.empty() || !png.empty();
}

} // namespace

namespace {

using Bits = std::vector<bool>;
constexpr int kBitsPerByte = 8;

/// Each byte from its highest bit down, as DWG streams run.
Bits bitsOf(std::span<const std::uint8_t> bytes)
{
    Bits bits;
    bits.reserve(bytes.size() * kBitsPerByte);
    for (const std::uint8_t byte : bytes) {
        for (int bit = kBitsPerByte - 1; bit >= 0; --bit)
            bits.push_back((byte >> bit & 1) != 0);
    }
    return bits;
}

/// The bits that a DWG stream writes for the values.
Bits bitsWritten(const std::function<void(PvDwgStream&)>& write)
{
    PvBinaryData bytes;
    PvDwgStream stream;
    stream.attachForWriting(bytes);
    write(stream);
    Bits bits = bitsOf(bytes);
    bits.resize(stream.tell());
    return bits;
}

/// Where an object record of R13 to R2000 lies: its modular size from `start`, then `size` bytes from `body`, then
/// their CRC.
struct RecordPlace {
    std::size_t start = 0;
    std::size_t body = 0;
    std::size_t size = 0;

    std::span<const std::uint8_t> checked(const PvBinaryData& file) const
    {
        return std::span(file).subspan(start, body + size - start);
    }
};

/// The record that holds the byte. Each earlier byte is tried as its start, until one's size reaches the byte and the
/// CRC after it holds.
std::optional<RecordPlace> recordAround(const PvBinaryData& file, std::size_t inside)
{
    constexpr std::size_t kFarthestStart = 4096;
    constexpr std::uint16_t kMore = 0x8000;
    constexpr std::uint16_t kSizeBits = 0x7FFF;
    constexpr int kWordBits = 15;
    constexpr int kMostWords = 2;
    constexpr std::size_t kCrcSize = 2;
    for (std::size_t start = inside; start + kFarthestStart > inside && start > 0; --start) {
        RecordPlace place{.start = start, .body = start};
        for (int word = 0; word < kMostWords && place.body + 1 < file.size(); ++word) {
            const auto value = static_cast<std::uint16_t>(file[place.body] | file[place.body + 1] << kBitsPerByte);
            place.body += 2;
            place.size |= static_cast<std::size_t>(value & kSizeBits) << (word * kWordBits);
            if (!(value & kMore))
                break;
        }
        if (place.body > inside || place.body + place.size <= inside ||
            place.body + place.size + kCrcSize > file.size())
            continue;
        // A run that ends with its own CRC comes to 0.
        if (pvDwgCrc16(kDwgCrc16SectionSeed,
                       std::span(file).subspan(start, place.body + place.size + kCrcSize - start)) == 0)
            return place;
    }
    return std::nullopt;
}

} // namespace

/// A leader whose count of vertices a writer gave as 0: the DWG loader leaves it out with a warning, as the DXF
/// loader does, and loads the rest. The file is a real drawing with that count turned to 0 in its record.
TEST(PvDwgFileLoader, AnEntityWhoseGeometryCannotBeBuiltIsLeftOutWithOneWarning)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData original = bytesOf(realDrawingsFolder() / "twins/leader-AC1015.dwg");
    EmptyTestDatabase intact;
    pvDwgReadFile(*intact.database, memoryFile(original));
    const auto modelSpace = intact.database->getModelSpaceId().openObject<PvDbBlockTableRecord>();
    PvDbHandle leaderHandle;
    std::vector<PvDbHandle> others;
    Bits countAndFirstVertex;
    for (const auto& entity : modelSpace->entities()) {
        const auto leader = pvCast<PvDbLeader>(entity);
        if (!leader) {
            others.push_back(entity->objectId().getHandle());
            continue;
        }
        leaderHandle = leader->objectId().getHandle();
        countAndFirstVertex = bitsWritten([&](PvDwgStream& stream) {
            stream.writeInt32(static_cast<std::int32_t>(leader->numVertices()));
            stream.writePoint3d(leader->vertexAt(0));
        });
    }
    ASSERT_FALSE(leaderHandle.isNull());
    ASSERT_FALSE(others.empty());

    // The count is a bit long: its code 10 stands for 0, and the leader stops reading there.
    PvBinaryData damaged = original;
    const Bits bits = bitsOf(original);
    const auto found = std::search(bits.begin(), bits.end(), countAndFirstVertex.begin(), countAndFirstVertex.end());
    ASSERT_NE(found, bits.end());
    const auto countBit = static_cast<std::size_t>(found - bits.begin());
    const auto setBit = [&](std::size_t bit, bool on) {
        const auto mask = static_cast<std::uint8_t>(0x80 >> bit % kBitsPerByte);
        damaged[bit / kBitsPerByte] = on ? damaged[bit / kBitsPerByte] | mask : damaged[bit / kBitsPerByte] & ~mask;
    };
    setBit(countBit, true);
    setBit(countBit + 1, false);
    const std::optional<RecordPlace> record = recordAround(original, countBit / kBitsPerByte);
    ASSERT_TRUE(record);
    const std::uint16_t crc = pvDwgCrc16(kDwgCrc16SectionSeed, record->checked(damaged));
    damaged[record->body + record->size] = static_cast<std::uint8_t>(crc);
    damaged[record->body + record->size + 1] = static_cast<std::uint8_t>(crc >> kBitsPerByte);

    EmptyTestDatabase test;
    ASSERT_EQ(errorOf([&] { pvDwgReadFile(*test.database, memoryFile(damaged)); }), PvResult::Ok);
    // The drawing's own warnings, of classes that this system lacks, come as before.
    std::vector<std::string> expected = intact.host.warnings;
    expected.push_back("Object AcDbLeader(" + leaderHandle.toString().toUtf8() +
                       ") has invalid data: Degenerate geometry");
    EXPECT_THAT(test.host.warnings, testing::UnorderedElementsAreArray(expected));
    EXPECT_FALSE(test.database->getObjectId(leaderHandle).openObject());
    for (const PvDbHandle handle : others)
        EXPECT_TRUE(test.database->getObjectId(handle).openObject<PvDbEntity>()) << handle.toString().toUtf8();
}

TEST(PvDwgFileLoader, LoadsEveryRealDrawing)
{
    REQUIRE_REAL_DRAWINGS();
    const auto files = realDwgFiles();
    ASSERT_GE(files.size(), 50u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        EmptyTestDatabase test;
        ASSERT_EQ(errorOf([&] { pvDwgReadFile(*test.database, memoryFile(bytesOf(path))); }), PvResult::Ok);
        const Census census = censusOf(*test.database);
        EXPECT_TRUE(test.database->getBlockTableId());
        EXPECT_TRUE(test.database->getModelSpaceId());
        EXPECT_GT(census.objects.size(), 0u);
        // One drawing was saved without a preview.
        if (test.database->loadedFileVersion() > DwgVersion::R12 && path.filename() != "polyline2d-AC1015.dwg") {
            EXPECT_TRUE(isWholePicture(test.database->feature<PvDbPreviewImage>()));
        }
        // A class that exists here reads its records exactly; one that does not loads as a proxy without a word.
        EXPECT_EQ(misreadWarnings(test.host), 0) << testing::PrintToString(test.host.warnings);
    }
}

/// A file's objects take the handles that it gives them: read into a database that holds an object already, the
/// file's block table, which R13 and later files keep at handle 1, would lose its handle to the database's own
/// dictionary there. Every road of reading refuses such a database and leaves it as it was.
TEST(PvDwgFileLoader, IsReadOnlyIntoADatabaseThatHoldsNoObjects)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"twins/entities-2d-AC1009.dwg", "twins/example-AC1012.dwg", "twins/example-AC1018.dwg"}) {
        SCOPED_TRACE(name);
        const PvBinaryData file = bytesOf(realDrawingsFolder() / name);
        PvDbAuditInfo audit;
        const std::function<void(PvDbDatabase&)> kRoads[] = {
            [&](PvDbDatabase& database) { pvDwgReadFile(database, memoryFile(file)); },
            [&](PvDbDatabase& database) { pvDwgReadFile(database, memoryFile(file), {}, nullptr, true); },
            [&](PvDbDatabase& database) { pvDwgReadFile(database, memoryFile(file), {}, &audit); },
        };
        for (const auto& road : kRoads) {
            TestDatabase test;
            const PvDbObjectId root = test.database->getNamedObjectsDictionaryId();
            const std::size_t stubs = test.database->stubs().size();
            EXPECT_EQ(errorOf([&] { road(*test.database); }), PvResult::ContainerIsNotEmpty);
            EXPECT_EQ(test.database->getNamedObjectsDictionaryId(), root);
            EXPECT_EQ(test.database->stubs().size(), stubs);
        }
    }
}

/// The fixed numbers and their classes are those of the format; from 500 on, those of the file's class section.
TEST(PvDwgFileLoader, ClassForTypeAnswersAClassOrThrows)
{
    REQUIRE_REAL_DRAWINGS();
    EmptyTestDatabase test;
    PvDwgFileLoader loader({DwgVersion::R2000, 0});
    loader.openR(memoryFile(bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg")));
    loader.setDatabase(*test.database);
    const struct {
        int type;
        PvResult error;
        const char* name;
        bool creates;
    } kCases[] = {
        {19, PvResult::Ok, "AcDbLine", true},
        // A class that the format knows and this system does not build.
        {76, PvResult::Ok, "AcDbLongTransaction", false},
        {498, PvResult::Ok, "AcDbProxyEntity", true},
        {0, PvResult::InvalidInput, nullptr, false},
        // Numbers of the fixed range that name no class.
        {9, PvResult::NotApplicable, nullptr, false},
        // The colour's number outside the one release that filed it.
        {83, PvResult::DwgFileNeedsRecovery, nullptr, false},
        {300, PvResult::DwgFileNeedsRecovery, nullptr, false},
        // A number that the file's class section does not list.
        {4000, PvResult::DwgFileNeedsRecovery, nullptr, false},
    };
    for (const auto& [type, error, name, creates] : kCases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(errorOf([&, number = type] { loader.classForType(number); }), error);
        if (error != PvResult::Ok) {
            // Each refusal says why, which the record's place goes before.
            try {
                loader.classForType(type);
            } catch (const PvError& refusal) {
                EXPECT_THAT(refusal.message().toUtf8(), testing::StartsWith(pvFormat(u"its type %d ", type).toUtf8()));
            }
            continue;
        }
        const PvRxClass& rxClass = loader.classForType(type);
        EXPECT_EQ(PvString(rxClass.name()).toUtf8(), name);
        EXPECT_EQ(rxClass.canCreate(), creates);
    }
}

/// The header alone gives the variables of a whole load, but for those that later sections decide.
TEST(PvDwgFileLoader, ReadsTheHeaderAlone)
{
    REQUIRE_REAL_DRAWINGS();
    int compared = 0;
    for (const auto& path : realDwgFiles()) {
        SCOPED_TRACE(path.filename().string());
        const PvBinaryData bytes = bytesOf(path);
        EmptyTestDatabase header;
        if (errorOf([&] { pvDwgReadHeaderOnly(*header.database, memoryFile(bytes)); }) == PvResult::NotApplicable)
            continue;
        EmptyTestDatabase whole;
        pvDwgReadFile(*whole.database, memoryFile(bytes));
        for (const PvDbVarInfo& info : pvAllVars()) {
            // The template section sets the measurement; the objects' ids differ from one database to the other, and
            // so do the fingerprints that are made afresh for files before R2000.
            if (info.kind == PvDbVarKind::Id || info.var == PvDbVar::MEASUREMENT ||
                info.var == PvDbVar::FINGERPRINTGUID)
                continue;
            EXPECT_TRUE(header.database->header().stored().get(info.var) ==
                        whole.database->header().stored().get(info.var))
                << PvString(info.fileKey).toUtf8();
        }
        EXPECT_FALSE(header.database->getModelSpaceId().openObject());
        ++compared;
    }
    EXPECT_GE(compared, 70);
}

namespace {

/// The error that a load of the bytes throws; Ok when there is none.
PvError errorReading(const PvBinaryData& bytes)
{
    EmptyTestDatabase test;
    try {
        pvDwgReadFile(*test.database, memoryFile(bytes));
    } catch (const PvError& error) {
        return error;
    }
    return PvError(PvResult::Ok);
}

} // namespace

/// A copy that failed after it began may leave the rest of a file zero: a load without recovery that then finds none
/// of the drawing's tables says that the file needs recovery, and why, rather than failing on an id of none later.
TEST(PvDwgFileLoader, AFileWhoseTailIsZeroNeedsRecovery)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"twins/example-AC1012.dwg", "dwg/showcase-AC1014.dwg", "twins/example-AC1015.dwg"}) {
        const PvBinaryData original = bytesOf(realDrawingsFolder() / name);
        for (const int percent : {30, 60, 90}) {
            SCOPED_TRACE(std::string(name) + " zero from " + std::to_string(percent) + " %");
            PvBinaryData damaged = original;
            std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(original.size() * percent / 100), damaged.end(), 0);
            const PvError error = errorReading(damaged);
            EXPECT_EQ(error.code(), PvResult::DwgFileNeedsRecovery);
            ASSERT_TRUE(error.previous());
            EXPECT_THAT(error.previous()->message().toUtf8(), testing::HasSubstr("The file keeps no record of"));
        }
    }
}

/// The message is the code's own; the reason under it quotes the file's first bytes and the versions read, which
/// DwgVersion.cpp names "AC1001" (R2.4) and "AC1027" (R2013).
TEST(PvDwgFileLoader, RefusesVersionsOutsideItsRangeClearly)
{
    REQUIRE_REAL_DRAWINGS();
    const auto fileBytes = [](const char* name) { return bytesOf(realDrawingsFolder() / name); };
    const auto text = [](std::string_view bytes) { return PvBinaryData(bytes.begin(), bytes.end()); };
    const struct {
        const char* name;
        PvBinaryData bytes;
        PvResult expected;
        const char* found;
    } kCases[] = {
        {"2018", fileBytes("unsupported/empty-AC1032.dwg"), PvResult::InvalidFileVersion, "AC1032"},
        {"R1.4", fileBytes("unsupported/entities-AC1.40.dwg"), PvResult::UnsupportedEarlyDwgFileVersion, "AC1.40"},
        {"R2.1", fileBytes("unsupported/entities-AC2.10.dwg"), PvResult::UnsupportedEarlyDwgFileVersion, "AC2.10"},
        {"too short", text("AC"), PvResult::InvalidFileVersion, "AC"},
        {"control bytes", text("AC\x1B]0\x07"), PvResult::InvalidFileVersion, "AC\\x1B]0\\x07"},
    };
    for (const auto& refused : kCases) {
        SCOPED_TRACE(refused.name);
        const PvError error = errorReading(refused.bytes);
        EXPECT_EQ(error.code(), refused.expected);
        EXPECT_EQ(error.message(), pvMessageText(refused.expected));
        ASSERT_TRUE(error.previous());
        EXPECT_EQ(error.previous()->message().toUtf8(), "The file begins with \"" + std::string(refused.found) +
                                                            "\"; DWG files of versions AC1001 to AC1027 can be read");
    }
}

/// Damage must end in an error or a load, never a crash or a hang: run it under the sanitizers.
TEST(PvDwgFileLoader, SurvivesFilesCutShortOrWithFlippedBytes)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr const char* kDrawings[] = {"dwg/line-AC1015.dwg", "twins/line-AC1021.dwg", "dwg/hatchg-AC1018.dwg",
                                         "dwg/line-AC1027.dwg", "dwg/v-AC1014.dwg",      "twins/entities-2d-AC1009.dwg",
                                         "twins/dim-AC1003.dwg"};
    constexpr int kCuts = 40;
    constexpr int kFlips = 60;
    std::mt19937 random(20261228);
    for (const char* name : kDrawings) {
        SCOPED_TRACE(name);
        const PvBinaryData original = bytesOf(realDrawingsFolder() / name);
        const auto survives = [&](const PvBinaryData& bytes) {
            EmptyTestDatabase test;
            const PvResult result = errorOf([&] { pvDwgReadFile(*test.database, memoryFile(bytes)); });
            return result != PvResult::Ok || test.database->getBlockTableId();
        };
        for (int cut = 1; cut <= kCuts; ++cut) {
            const PvBinaryData shortened(original.begin(), original.begin() + original.size() * cut / (kCuts + 1));
            EXPECT_TRUE(survives(shortened)) << shortened.size() << " bytes";
        }
        for (int flip = 0; flip < kFlips; ++flip) {
            PvBinaryData damaged = original;
            const std::size_t at = random() % damaged.size();
            damaged[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
            EXPECT_TRUE(survives(damaged)) << "byte " << at;
        }
    }
}

/// Wherever a file is cut, in each layout, the load ends in one code, and the reason beneath it says where: the part
/// of the file, or the object whose record, and the byte.
TEST(PvDwgFileLoader, AFileCutShortEndsInOneCodeThatSaysWhere)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr int kCuts = 60;
    for (const char* name : {"dwg/line-AC1015.dwg", "twins/example-AC1015.dwg", "dwg/hatchg-AC1018.dwg",
                             "twins/line-AC1021.dwg", "twins/showcase-AC1024.dwg", "dwg/line-AC1027.dwg"}) {
        SCOPED_TRACE(name);
        const PvBinaryData original = bytesOf(realDrawingsFolder() / name);
        int refused = 0;
        for (int cut = 1; cut < kCuts; ++cut) {
            const std::size_t size = original.size() * cut / kCuts;
            // What lies after the last section, such as a copy of the file header, may be left out.
            const PvError error = errorReading({original.begin(), original.begin() + size});
            if (error.code() == PvResult::Ok)
                continue;
            ++refused;
            EXPECT_EQ(error.code(), PvResult::UnexpectedEndOfFile) << size << " bytes";
            ASSERT_TRUE(error.previous()) << size << " bytes";
            EXPECT_THAT(error.previous()->message().toUtf8(), testing::MatchesRegex("In .*, at byte 0x[0-9A-F]+.*"))
                << size << " bytes";
        }
        EXPECT_GE(refused, kCuts * 9 / 10);
    }
}

namespace {

std::uint32_t little32At(const PvBinaryData& bytes, std::size_t at)
{
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void putLittle32At(PvBinaryData& bytes, std::size_t at, std::uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

/// Where the file header of an R13 to R2000 file places a section: its locator records of 9 bytes begin at 0x19, each
/// a number, an address and a size.
std::size_t locatedAddress(const PvBinaryData& file, std::uint8_t number)
{
    constexpr std::size_t kFirstLocator = 0x19, kLocatorSize = 9;
    for (std::size_t at = kFirstLocator;; at += kLocatorSize) {
        if (file[at] == number)
            return little32At(file, at + 1);
    }
}

/// A number of the object map, seven bits a byte from the lowest, the high bit set on every byte but the last.
std::uint64_t modularCharAt(const PvBinaryData& bytes, std::size_t& at)
{
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = bytes[at++];
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if (!(byte & 0x80))
            return value;
    }
}

/// The offsets of the data pages of a 2004-layout file: each page's header is masked with 0x4164536B and its offset,
/// and names its kind first, 0x4163043B for data.
std::vector<std::size_t> dataPageOffsets(const PvBinaryData& file)
{
    constexpr std::uint32_t kMask = 0x4164536B, kDataPage = 0x4163043B;
    std::vector<std::size_t> pages;
    for (std::size_t at = 0x100; at + 32 <= file.size(); at += 32) {
        if ((little32At(file, at) ^ kMask ^ static_cast<std::uint32_t>(at)) == kDataPage)
            pages.push_back(at);
    }
    return pages;
}

std::string failureText(const PvError& error)
{
    return error.description().toUtf8();
}

} // namespace

/// A size or a page that damage spoilt ends the load with what befell the file, not as one cut short: the size that
/// claims more than follows, or the page that fails its checksum or whose header claims more than it holds.
TEST(PvDwgFileLoader, ADamagedSizeOrPageSaysWhatBefellTheFile)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData r2000 = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    {
        constexpr std::uint8_t kHeaderVariables = 0;
        constexpr std::size_t kSentinelSize = 16;
        const std::size_t sizeAt = locatedAddress(r2000, kHeaderVariables) + kSentinelSize;
        PvBinaryData damaged = r2000;
        constexpr std::uint32_t kClaim = 0xFFFFFF00;
        putLittle32At(damaged, sizeAt, kClaim);
        const PvError error = errorReading(damaged);
        EXPECT_EQ(error.code(), PvResult::InvalidInput);
        EXPECT_THAT(failureText(error),
                    testing::EndsWith(pvFormat(u"The header variables claim %u bytes at byte 0x%llX, more than follow",
                                               kClaim, sizeAt)
                                          .toUtf8()));
    }
    {
        // The map's first run: its size (2 bytes), then the first handle and its location, both counted from 0.
        constexpr std::uint8_t kObjectMap = 2;
        std::size_t at = locatedAddress(r2000, kObjectMap) + 2;
        const std::uint64_t handle = modularCharAt(r2000, at);
        const std::uint64_t record = modularCharAt(r2000, at);
        // A record begins with its size in 15-bit words, the lowest first, each but the last with its high bit set.
        PvBinaryData damaged = r2000;
        putLittle32At(damaged, record, 0x7FFFFFFF);
        constexpr std::uint64_t kClaim = 0x7FFF | 0x7FFF << 15;
        const PvError error = errorReading(damaged);
        EXPECT_EQ(error.code(), PvResult::DwgFileNeedsRecovery);
        EXPECT_THAT(failureText(error),
                    testing::EndsWith(pvFormat(u"The record of handle %llX, at byte 0x%llX of the file, claims %llu "
                                               u"bytes, more than follow",
                                               handle, record, kClaim)
                                          .toUtf8()));
    }
    for (const char* name : {"dwg/line-AC1027.dwg", "dwg/hatchg-AC1018.dwg"}) {
        SCOPED_TRACE(name);
        const PvBinaryData whole = bytesOf(realDrawingsFolder() / name);
        const std::vector<std::size_t> pages = dataPageOffsets(whole);
        ASSERT_GE(pages.size(), 5u);
        // Pages of what no picture needs, such as the application that wrote the file, are not read.
        int namedPages = 0;
        for (const std::size_t page : pages) {
            constexpr std::size_t kHeaderSize = 32, kBlock = 16;
            const PvError zeroedData = errorReading(spoiltCopy(whole, page + kHeaderSize, kBlock, zeroByte));
            if (zeroedData.code() == PvResult::Ok)
                continue;
            ++namedPages;
            EXPECT_EQ(zeroedData.code(), PvResult::DwgFileNeedsRecovery);
            EXPECT_THAT(
                failureText(zeroedData),
                testing::EndsWith(
                    pvFormat(u"The page at byte 0x%llX of the file does not match its checksum", page).toUtf8()));
            // A zero header unmasks to the mask: its size is that too, beyond any page.
            const PvError zeroedHeader = errorReading(spoiltCopy(whole, page, kHeaderSize, zeroByte));
            EXPECT_EQ(zeroedHeader.code(), PvResult::DwgFileNeedsRecovery);
            EXPECT_THAT(failureText(zeroedHeader),
                        testing::EndsWith(pvFormat(u"The page at byte 0x%llX of the file claims %u bytes of data, more "
                                                   u"than the page holds",
                                                   page, 0x4164536Bu ^ static_cast<std::uint32_t>(page))
                                              .toUtf8()));
        }
        EXPECT_GE(namedPages, static_cast<int>(pages.size()) / 2);
    }
}

/// An R13 or R14 class list zeroed from its start reads as empty, whatever its CRC: the first record of a class that
/// the file lists ends the load as one that needs recovery, at its place, since its type names no class. A list whose
/// size damage cut short cannot be read, and its CRC tells why.
TEST(PvDwgFileLoader, AClassListThatDamageSpoiltSaysWhatBefellIt)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"twins/example-AC1012.dwg", "twins/leader-AC1014.dwg", "dwg/v-AC1014.dwg"}) {
        SCOPED_TRACE(name);
        const PvBinaryData whole = bytesOf(realDrawingsFolder() / name);
        constexpr std::uint8_t kClasses = 1;
        constexpr std::size_t kSentinelSize = 16, kSizeSize = 4;
        const std::size_t classes = locatedAddress(whole, kClasses);
        const PvError error = errorReading(spoiltCopy(whole, classes, kSentinelSize + kSizeSize, zeroByte));
        EXPECT_EQ(error.code(), PvResult::DwgFileNeedsRecovery);
        EXPECT_THAT(failureText(error),
                    testing::MatchesRegex(".*In the record of handle [0-9A-F]+, at byte 0x[0-9A-F]+ of "
                                          "the file: its type [0-9]+ names no class of the file's "
                                          "class list"));

        PvBinaryData cut = whole;
        std::uint32_t size = 0;
        std::memcpy(&size, cut.data() + classes + kSentinelSize, sizeof size);
        ASSERT_GT(size, 8u);
        size /= 2;
        std::memcpy(cut.data() + classes + kSentinelSize, &size, sizeof size);
        const PvError failedCrc = errorReading(cut);
        EXPECT_EQ(failedCrc.code(), PvResult::CrcDoesNotMatch);
        EXPECT_THAT(failureText(failedCrc), testing::HasSubstr("In the classes, at byte 0x"));
    }
}

namespace {

/// What a recovery reports, one line of four texts for each error.
class RecordingAudit : public PvDbAuditInfo
{
public:
    void printError(PvStringView name, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        errors.push_back(PvString(name).toUtf8() + " | " + PvString(value).toUtf8() + " | " +
                         PvString(validation).toUtf8() + " | " + PvString(repair).toUtf8());
    }
    void printInfo(PvStringView line) override { infos.push_back(PvString(line).toUtf8()); }

    std::vector<std::string> errors;
    std::vector<std::string> infos;
};

} // namespace

namespace {

/// A database as a host creates one to read a file into: without even a named objects dictionary, whose handle would
/// be taken before the file's objects come.
struct DatabaseToRead {
    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

} // namespace

/// A strict load stops at the first damaged record; a recovery reports it, leaves the object out and goes on.
TEST(PvDwgFileLoader, RecoveryLeavesOutWhatItCannotRead)
{
    REQUIRE_REAL_DRAWINGS();
    const struct {
        std::size_t damagedByte;
        PvResult strictResult;
        std::vector<const char*> reports;
    } kCases[] = {
        // A byte of the text style table's record: it is read all the same, and its reader fails on it.
        {0x730D,
         PvResult::CrcDoesNotMatch,
         {".dwg file | CRC does not match in Object (3) |  | ", "AcDbProxyObject(3) has invalid data |  | Removed"}},
        // A byte of a record that is first opened while another object closes, which cannot pass the error on: the
        // name of an application, which the record keeps as it was read.
        {0x7391, PvResult::CrcDoesNotMatch, {".dwg file | CRC does not match in Object (E0) |  | "}},
        // A byte of the object map: the run fails its CRC, and the map is found again from the records. A strict load
        // compares no run's CRC, and meets a location where a record would claim more bytes than the file has left.
        {0x2A67C, PvResult::DwgFileNeedsRecovery, {".dwg file | CRC does not match in ObjectMap |  | Reconstruct"}},
    };
    const PvBinaryData original = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    for (const auto& [damagedByte, strictResult, reports] : kCases) {
        SCOPED_TRACE(damagedByte);
        PvBinaryData damaged = original;
        damaged[damagedByte] ^= 0x5A;
        DatabaseToRead strict;
        EXPECT_EQ(errorOf([&] { pvDwgReadFile(*strict.database, memoryFile(damaged)); }), strictResult);

        DatabaseToRead recovering;
        RecordingAudit audit;
        ASSERT_EQ(errorOf([&] { pvDwgReadFile(*recovering.database, memoryFile(damaged), {}, &audit); }), PvResult::Ok);
        ASSERT_FALSE(audit.errors.empty());
        EXPECT_EQ(audit.errors[0], reports.front());
        for (const char* report : reports)
            EXPECT_THAT(audit.errors, testing::Contains(testing::HasSubstr(report)));
        EXPECT_EQ(audit.infos.front(), "Recover .dwg file.");
        EXPECT_EQ(audit.infos.back(), "Total errors found during recover: " + std::to_string(audit.numErrors()) + ".");
        EXPECT_TRUE(recovering.database->getModelSpaceId());
    }

    // An intact file recovers without a word.
    DatabaseToRead intact;
    RecordingAudit audit;
    pvDwgReadFile(*intact.database, memoryFile(original), {}, &audit);
    EXPECT_TRUE(audit.errors.empty());
    EXPECT_EQ(audit.numErrors(), 0);
}

namespace {

/// The R13 to R2000 file header: where locator records begin, how long each is, and the CRC that closes them.
constexpr std::size_t kLocatorsAt = 0x19;
constexpr std::size_t kLocatorSize = 9;

std::uint32_t locatorCount(const PvBinaryData& file)
{
    constexpr std::size_t kCountAt = 0x15;
    std::uint32_t count;
    std::memcpy(&count, file.data() + kCountAt, sizeof count);
    return count;
}

/// Where the address (field 0) or size (field 1) of the locator record of `number` is.
std::uint8_t* locatorField(PvBinaryData& file, int number, int field)
{
    for (std::uint32_t i = 0; i < locatorCount(file); ++i) {
        std::uint8_t* record = file.data() + kLocatorsAt + i * kLocatorSize;
        if (record[0] == number)
            return record + 1 + field * sizeof(std::uint32_t);
    }
    throw std::out_of_range("no such locator");
}

std::uint32_t locatorValue(PvBinaryData& file, int number, int field)
{
    std::uint32_t value;
    std::memcpy(&value, locatorField(file, number, field), sizeof value);
    return value;
}

/// Gives field 0 (the address) or 1 (the size) of locator `number` a new value and the file header the CRC that goes
/// with it, for five or six locators.
void setLocator(PvBinaryData& file, int number, int field, std::uint32_t value)
{
    constexpr std::uint16_t kFiveLocatorMask = 0x3CC4;
    constexpr std::uint16_t kSixLocatorMask = 0x8461;
    std::memcpy(locatorField(file, number, field), &value, sizeof value);
    const std::uint32_t count = locatorCount(file);
    const std::size_t end = kLocatorsAt + count * kLocatorSize;
    const std::uint16_t crc =
        pvDwgCrc16(0, std::span(file).first(end)) ^ (count == 5 ? kFiveLocatorMask : kSixLocatorMask);
    std::memcpy(file.data() + end, &crc, sizeof crc);
}

} // namespace

/// The file header names the writing application and code page, the auxiliary header of later files the saves.
TEST(PvDwgFileLoader, KeepsWhatTheFileSaysOfItsOrigin)
{
    REQUIRE_REAL_DRAWINGS();
    const struct {
        const char* name;
        int writerVersion;
        int writerMaintenanceRelease;
        int codePage;
        std::uint32_t saveCount;
    } kCases[] = {
        {"dwg/line-AC1015.dwg", 31, 8, 30, 0},
        {"dwg/showcase-AC1014.dwg", 33, 255, 30, 0},
        {"twins/example-AC1018.dwg", 33, 29, 30, 25},
        {"twins/showcase-AC1024.dwg", 33, 255, 30, 160},
        {"dwg/atmos-dc22s-AC1021.dwg", 27, 52, 28, 0},
        // 2007 files keep an auxiliary header that is not read.
        {"twins/line-AC1021.dwg", 31, 8, 30, 0},
    };
    for (const auto& [name, writerVersion, writerMaintenanceRelease, codePage, saveCount] : kCases) {
        SCOPED_TRACE(name);
        EmptyTestDatabase test;
        pvDwgReadFile(*test.database, memoryFile(bytesOf(realDrawingsFolder() / name)));
        const auto& origin = test.database->feature<PvDbDwgFileOrigin>();
        EXPECT_EQ(origin.writerVersion, writerVersion);
        EXPECT_EQ(origin.writerMaintenanceRelease, writerMaintenanceRelease);
        EXPECT_EQ(origin.codePage, codePage);
        EXPECT_EQ(origin.saveCount, saveCount);
        EXPECT_EQ(origin.auxiliaryValue, 0u);
        EXPECT_EQ(origin.writer, PvDbDwgWriter::None);
    }
}

TEST(PvDwgFileLoader, RecognisesTheSignatureOfItsOwnWriters)
{
    for (const PvDbDwgWriter writer : {PvDbDwgWriter::R13, PvDbDwgWriter::R14, PvDbDwgWriter::R2000}) {
        const PvBinaryData signature = pvDwgWriterSignature(writer, 0x5A);
        EXPECT_EQ(pvDwgRecogniseWriter(signature, 0x5A), writer);
        EXPECT_EQ(pvDwgRecogniseWriter(signature, 0x5B), PvDbDwgWriter::None);
        EXPECT_EQ(pvDwgRecogniseWriter(std::span(signature).first(signature.size() - 1), 0x5A), PvDbDwgWriter::None);
    }
    EXPECT_EQ(pvDwgRecogniseWriter({}, 0), PvDbDwgWriter::None);

    // In a file, the signature follows the closing sentinel of the header variables.
    REQUIRE_REAL_DRAWINGS();
    PvBinaryData file = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    const std::size_t end = locatorValue(file, 0, 0) + locatorValue(file, 0, 1);
    const PvBinaryData signature = pvDwgWriterSignature(PvDbDwgWriter::R2000, file[end - 1]);
    std::copy(signature.begin(), signature.end(), file.begin() + end);
    EmptyTestDatabase test;
    pvDwgReadFile(*test.database, memoryFile(file));
    EXPECT_EQ(test.database->feature<PvDbDwgFileOrigin>().writer, PvDbDwgWriter::R2000);
}

/// A recovery reads the free-space record, and says so when it does not end where the file header says.
TEST(PvDwgFileLoader, RecoveryChecksTheFreeSpaceRecord)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr int kFreeSpace = 3;
    constexpr const char* kMismatch =
        ".dwg file | ObjFreeSpace data does not match section-locator ObjFreeSpace size |  | Skip";
    for (const char* name : {"twins/entities-2d-AC1015.dwg", "dwg/v-AC1014.dwg"}) {
        SCOPED_TRACE(name);
        PvBinaryData file = bytesOf(realDrawingsFolder() / name);
        ASSERT_NE(locatorValue(file, kFreeSpace, 0), 0u);
        DatabaseToRead intact;
        RecordingAudit intactAudit;
        pvDwgReadFile(*intact.database, memoryFile(file), {}, &intactAudit);
        EXPECT_THAT(intactAudit.errors, testing::Not(testing::Contains(testing::HasSubstr("ObjFreeSpace"))));

        setLocator(file, kFreeSpace, 1, locatorValue(file, kFreeSpace, 1) + 1);
        DatabaseToRead strict;
        EXPECT_EQ(errorOf([&] { pvDwgReadFile(*strict.database, memoryFile(file)); }), PvResult::Ok);
        DatabaseToRead recovering;
        RecordingAudit audit;
        pvDwgReadFile(*recovering.database, memoryFile(file), {}, &audit);
        EXPECT_THAT(audit.errors, testing::Contains(kMismatch));
    }
}

namespace {

std::vector<PvDbHandle> modelSpaceHandles(const PvDbDatabase& database)
{
    std::vector<PvDbHandle> handles;
    if (const auto modelSpace = database.getModelSpaceId().openObject<PvDbBlockTableRecord>()) {
        for (const auto& entity : modelSpace->entities())
            handles.push_back(entity->objectId().getHandle());
    }
    return handles;
}

/// The handles of the model space's entities in the file as a plain load reads it.
std::vector<PvDbHandle> modelSpaceHandlesOf(const PvBinaryData& file)
{
    DatabaseToRead intact;
    pvDwgReadFile(*intact.database, memoryFile(file));
    return modelSpaceHandles(*intact.database);
}

/// Turns the first location of the object map's first run negative, its sign being the second bit from the top of the
/// number's last byte, and gives the run the CRC that it then has, high byte first.
void placeFirstRecordBeforeTheFile(PvBinaryData& file, std::size_t mapAt)
{
    constexpr std::uint8_t kSign = 0x40;
    const std::size_t runSize = std::size_t{file[mapAt]} << 8 | file[mapAt + 1];
    std::size_t at = mapAt + 2;
    modularCharAt(file, at);
    while (file[at] & 0x80)
        ++at;
    file[at] |= kSign;
    const std::uint16_t crc = pvDwgCrc16(kDwgCrc16SectionSeed, std::span(file).subspan(mapAt, runSize));
    file[mapAt + runSize] = static_cast<std::uint8_t>(crc >> 8);
    file[mapAt + runSize + 1] = static_cast<std::uint8_t>(crc);
}

/// Moves every location of the object map by `shift` bytes: each run's first location, from which the others step,
/// is written again in the bytes that it had, and the run gets the CRC that it then has. Answers false where the
/// location does not fit them.
bool shiftEveryLocation(PvBinaryData& file, std::size_t mapAt, std::int64_t shift)
{
    constexpr std::uint8_t kMore = 0x80, kSign = 0x40;
    constexpr int kBitsPerByte = 7, kBitsOfLastByte = 6;
    constexpr std::size_t kRunSizeBytes = 2, kCrcBytes = 2;
    for (std::size_t run = mapAt;;) {
        const std::size_t runSize = std::size_t{file[run]} << 8 | file[run + 1];
        if (runSize <= kRunSizeBytes)
            return true;
        std::size_t at = run + kRunSizeBytes;
        modularCharAt(file, at);
        const std::size_t stepAt = at;
        std::uint64_t step = modularCharAt(file, at);
        const std::size_t width = at - stepAt;
        const int lastBits = kBitsPerByte * static_cast<int>(width - 1);
        const bool isNegative = (file[at - 1] & kSign) != 0;
        step &= ~(std::uint64_t{kSign} << lastBits);
        const std::int64_t moved =
            (isNegative ? -static_cast<std::int64_t>(step) : static_cast<std::int64_t>(step)) + shift;
        std::uint64_t magnitude = static_cast<std::uint64_t>(moved < 0 ? -moved : moved);
        if (magnitude >> (lastBits + kBitsOfLastByte))
            return false;
        for (std::size_t i = 0; i + 1 < width; ++i, magnitude >>= kBitsPerByte)
            file[stepAt + i] = static_cast<std::uint8_t>((magnitude & 0x7F) | kMore);
        file[at - 1] = static_cast<std::uint8_t>(magnitude | (moved < 0 ? kSign : 0));
        const std::uint16_t crc = pvDwgCrc16(kDwgCrc16SectionSeed, std::span(file).subspan(run, runSize));
        file[run + runSize] = static_cast<std::uint8_t>(crc >> 8);
        file[run + runSize + 1] = static_cast<std::uint8_t>(crc);
        run += runSize + kCrcBytes;
    }
}

} // namespace

/// A map whose runs hold together, but whose locations all moved by a few bytes or by a page, leads to bytes within
/// the file that are no records of its handles: a recovery finds the records again from the records themselves, as
/// for a map that cannot be read, where it found none and ended in success with an empty drawing. The plain load,
/// which finds the first record's checksum or size wrong, says that the file needs recovery. Moved by a byte, one
/// location of the line's drawing still leads to a whole record of its handle, far into the file: the search for the
/// others starts where records do all the same.
TEST(PvDwgFileLoader, RecoveryFindsTheRecordsOfAMapWhoseLocationsMoved)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr int kObjectMap = 2;
    for (const char* name :
         {"twins/example-AC1015.dwg", "dwg/showcase-AC1014.dwg", "twins/example-AC1012.dwg", "dwg/line-AC1015.dwg"}) {
        const PvBinaryData original = bytesOf(realDrawingsFolder() / name);
        const std::vector<PvDbHandle> expected = modelSpaceHandlesOf(original);
        ASSERT_FALSE(expected.empty());
        PvBinaryData copy = original;
        const std::size_t mapAt = locatorValue(copy, kObjectMap, 0);
        for (const std::int64_t shift : {1, 2, 7, 100, 4096}) {
            SCOPED_TRACE(std::string(name) + " moved by " + std::to_string(shift));
            PvBinaryData damaged = original;
            ASSERT_TRUE(shiftEveryLocation(damaged, mapAt, shift));
            DatabaseToRead strict;
            EXPECT_NE(errorOf([&] { pvDwgReadFile(*strict.database, memoryFile(damaged)); }), PvResult::Ok);
            DatabaseToRead recovering;
            RecordingAudit audit;
            ASSERT_EQ(errorOf([&] { pvDwgReadFile(*recovering.database, memoryFile(damaged), {}, &audit); }),
                      PvResult::Ok);
            EXPECT_THAT(audit.errors, testing::Contains(".dwg file | ObjectMap has errors |  | Reconstruct"));
            EXPECT_THAT(audit.infos, testing::Contains("Handle table (ObjectMap) was reconstructed from objects."));
            EXPECT_EQ(modelSpaceHandles(*recovering.database), expected);
        }
    }
}

/// Damage to the file header, the object map or a record costs at most the objects that the damage lies in: the map,
/// where its CRC fails or its locations lead out of the file, is found again from the records themselves.
TEST(PvDwgFileLoader, RecoveryReadsPastDamageToTheFileStructure)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr int kHeader = 0;
    constexpr int kClasses = 1;
    constexpr int kObjectMap = 2;
    constexpr int kHeaderOffset = 100;
    enum class Damage { MapRun, MapOutOfFile, FileHeaderCrc, Record, HeaderVariables };
    const struct {
        Damage damage;
        const char* report;
        bool keepsEveryEntity;
    } kCases[] = {
        {Damage::MapRun, ".dwg file | ObjectMap has errors |  | Reconstruct", true},
        // A map whose CRC matches, but whose first location lies before the file, leads to no record at all.
        {Damage::MapOutOfFile, ".dwg file | ObjectMap has errors |  | Reconstruct", true},
        {Damage::FileHeaderCrc, ".dwg file | CRC does not match in Sections |  | Skip", true},
        // A record whose CRC fails is read all the same.
        {Damage::Record, "CRC does not match in Object (", false},
        // The header variables name the tables; without them, the tables are those of the file.
        {Damage::HeaderVariables, ".dwg file | CRC does not match in Header |  | Skip", false},
    };
    for (const char* name : {"twins/example-AC1015.dwg", "dwg/showcase-AC1014.dwg", "twins/example-AC1012.dwg"}) {
        const PvBinaryData original = bytesOf(realDrawingsFolder() / name);
        const std::vector<PvDbHandle> expected = modelSpaceHandlesOf(original);
        ASSERT_FALSE(expected.empty());
        PvBinaryData copy = original;
        const std::size_t mapAt = locatorValue(copy, kObjectMap, 0);
        const std::size_t objectsAt = locatorValue(copy, kClasses, 0) + locatorValue(copy, kClasses, 1);
        for (const auto& [damage, report, keepsEveryEntity] : kCases) {
            SCOPED_TRACE(std::string(name) + " " + report);
            PvBinaryData damaged = original;
            const std::size_t byte = damage == Damage::MapRun          ? mapAt + locatorValue(copy, kObjectMap, 1) / 3
                                     : damage == Damage::FileHeaderCrc ? kLocatorsAt + locatorCount(copy) * kLocatorSize
                                     : damage == Damage::Record        ? (objectsAt + mapAt) / 2
                                                                       : locatorValue(copy, kHeader, 0) + kHeaderOffset;
            if (damage == Damage::MapOutOfFile)
                placeFirstRecordBeforeTheFile(damaged, mapAt);
            else
                damaged[byte] ^= 0xFF;
            DatabaseToRead recovering;
            RecordingAudit audit;
            ASSERT_EQ(errorOf([&] { pvDwgReadFile(*recovering.database, memoryFile(damaged), {}, &audit); }),
                      PvResult::Ok);
            EXPECT_THAT(audit.errors, testing::Contains(testing::HasSubstr(report)));
            const std::vector<PvDbHandle> recovered = modelSpaceHandles(*recovering.database);
            if (keepsEveryEntity) {
                EXPECT_EQ(recovered, expected);
            } else {
                EXPECT_GE(recovered.size() * 10, expected.size() * 9);
            }
            if (damage == Damage::MapRun || damage == Damage::MapOutOfFile) {
                EXPECT_THAT(audit.infos, testing::Contains("Handle table (ObjectMap) was reconstructed from objects."));
            }
        }
    }
}

namespace {

/// Breaks the first sentinel of the file that begins with the byte pattern's first four bytes.
void breakSentinel(PvBinaryData& file, std::array<std::uint8_t, 4> start)
{
    const auto found = std::search(file.begin(), file.end(), start.begin(), start.end());
    ASSERT_NE(found, file.end());
    *found ^= 0xFF;
}

/// The header variables' and second header's sentinels, by their first bytes.
constexpr std::array<std::uint8_t, 4> kHeaderSentinel = {0xCF, 0x7B, 0x1F, 0x23};
constexpr std::array<std::uint8_t, 4> kSecondHeaderSentinel = {0xD4, 0x7B, 0x21, 0xCE};

} // namespace

/// A section whose locator is lost is found by the second file header, else by its sentinel; one found nowhere
/// leaves the defaults, and the recovery goes on.
TEST(PvDwgFileLoader, RecoveryFindsTheSectionsThatTheLocatorsLose)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr int kHeader = 0;
    constexpr std::uint32_t kSecondHeaderSizeBelowItsFields = 3;
    const char* const kLostLocator = ".dwg file | Header section-locator |  | Skip";
    const struct {
        const char* name;
        bool breaksHeaderSentinel;
        bool breaksSecondHeader;
        bool shrinksSecondHeader;
        std::vector<std::string> reports;
    } kCases[] = {
        {"by the second header", false, false, false, {kLostLocator}},
        {"by its sentinel", false, true, false, {kLostLocator}},
        {"by its sentinel, past a second header too small for its fields",
         false,
         false,
         true,
         {kLostLocator, ".dwg file | Start sentinel of SecondHeader not found |  | Skip"}},
        {"nowhere",
         true,
         true,
         false,
         {kLostLocator, ".dwg file | Unable to recover address of section Header |  | Failed",
          ".dwg file | Database header has errors |  | Skip"}},
    };
    // A file without a free-space record, whose second header is found by its sentinel alone.
    const PvBinaryData original = bytesOf(realDrawingsFolder() / "dwg/arc-AC1015.dwg");
    DatabaseToRead intact;
    pvDwgReadFile(*intact.database, memoryFile(original));
    for (const auto& [name, breaksHeaderSentinel, breaksSecondHeader, shrinksSecondHeader, reports] : kCases) {
        SCOPED_TRACE(name);
        PvBinaryData damaged = original;
        setLocator(damaged, kHeader, 0, 0);
        if (breaksHeaderSentinel)
            breakSentinel(damaged, kHeaderSentinel);
        if (breaksSecondHeader)
            breakSentinel(damaged, kSecondHeaderSentinel);
        if (shrinksSecondHeader) {
            const auto sentinel =
                std::search(damaged.begin(), damaged.end(), kSecondHeaderSentinel.begin(), kSecondHeaderSentinel.end());
            ASSERT_NE(sentinel, damaged.end());
            constexpr std::size_t kSentinelSize = 16;
            std::memcpy(&*sentinel + kSentinelSize, &kSecondHeaderSizeBelowItsFields,
                        sizeof kSecondHeaderSizeBelowItsFields);
        }
        DatabaseToRead recovering;
        RecordingAudit audit;
        ASSERT_EQ(errorOf([&] { pvDwgReadFile(*recovering.database, memoryFile(damaged), {}, &audit); }), PvResult::Ok);
        const std::vector<std::string> loaderLines(
            audit.errors.begin(), audit.errors.begin() + std::min(audit.errors.size(), reports.size()));
        EXPECT_EQ(loaderLines, reports);
        EXPECT_EQ(modelSpaceHandles(*recovering.database), modelSpaceHandles(*intact.database));
        if (!breaksHeaderSentinel) {
            EXPECT_EQ(recovering.database->getLayerTableId().getHandle(),
                      intact.database->getLayerTableId().getHandle());
        }
    }
}

/// Every recovery ends with the counts of what it found, also one that fails, which then says so.
TEST(PvDwgFileLoader, RecoveryEndsWithItsSummary)
{
    REQUIRE_REAL_DRAWINGS();
    PvBinaryData file = bytesOf(realDrawingsFolder() / "twins/entities-2d-AC1015.dwg");
    DatabaseToRead intact;
    RecordingAudit audit;
    pvDwgReadFile(*intact.database, memoryFile(file), {}, &audit);
    EXPECT_THAT(audit.errors, testing::IsEmpty());
    ASSERT_EQ(audit.infos.size(), 4u);
    EXPECT_EQ(audit.infos.front(), "Recover .dwg file.");
    EXPECT_THAT(audit.infos[1], testing::StartsWith("Total objects in the handle table found "));
    EXPECT_THAT(audit.infos[2], testing::EndsWith(" (with errors 0). Invalid objects 0."));
    EXPECT_EQ(audit.infos[3], "Total errors found during recover: 0.");

    // Cut before the header variables, the file holds no drawing.
    const PvBinaryData cut(file.begin(), file.begin() + locatorValue(file, 0, 0));
    DatabaseToRead failing;
    RecordingAudit failed;
    EXPECT_NE(errorOf([&] { pvDwgReadFile(*failing.database, memoryFile(cut), {}, &failed); }), PvResult::Ok);
    ASSERT_GE(failed.infos.size(), 4u);
    EXPECT_EQ(failed.infos.back(), "Recovery failed.");
    EXPECT_THAT(failed.infos[failed.infos.size() - 4], testing::StartsWith("Total objects in the handle table found "));
    EXPECT_EQ(failed.infos[failed.infos.size() - 2],
              "Total errors found during recover: " + std::to_string(failed.numErrors()) + ".");
}

namespace {

/// The locations of an R13 to R2000 object map: runs of a size (high byte first, counting itself), pairs of a handle
/// step and a signed location step, and a CRC; each run starts again from nothing, and a run of no pairs ends the map.
std::vector<std::size_t> mapLocations(const PvBinaryData& file)
{
    constexpr std::uint8_t kSign = 0x40;
    constexpr std::size_t kRunSizeBytes = 2, kCrcBytes = 2;
    std::vector<std::size_t> locations;
    for (std::size_t run = locatedAddress(file, 2);;) {
        const std::size_t runSize = std::size_t{file[run]} << 8 | file[run + 1];
        if (runSize <= kRunSizeBytes)
            return locations;
        std::int64_t location = 0;
        for (std::size_t at = run + kRunSizeBytes; at < run + runSize;) {
            modularCharAt(file, at);
            const std::size_t stepAt = at;
            std::uint64_t step = modularCharAt(file, at);
            const int lastBits = 7 * static_cast<int>(at - stepAt - 1);
            const bool isNegative = (file[at - 1] & kSign) != 0;
            step &= ~(std::uint64_t{kSign} << lastBits);
            location += isNegative ? -static_cast<std::int64_t>(step) : static_cast<std::int64_t>(step);
            locations.push_back(static_cast<std::size_t>(location));
        }
        run += runSize + kCrcBytes;
    }
}

/// Seconds that `work` takes.
double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

/// A record whose size claims more than the file holds is cut at the next record that the map places, not at the end
/// of the file: the end cost the length of the file for each such record, minutes for a large file of many. Every
/// record of a drawing of some thousand claims a gigabyte here, and the file ends in 32 MB that no record uses: its
/// recovery takes about as long as that of the file without them, where it took the 32 MB for every record.
TEST(PvDwgFileLoader, ARecordThatClaimsMoreThanTheFileHoldsEndsAtTheNextRecord)
{
    REQUIRE_REAL_DRAWINGS();
    PvBinaryData damaged = bytesOf(realDrawingsFolder() / "dwg/showcase-AC1014.dwg");
    const std::vector<std::size_t> locations = mapLocations(damaged);
    ASSERT_GT(locations.size(), 1000u);
    // Two words of a size, each all ones but for the high bit of the last: 2^30 - 1 bytes.
    constexpr std::array<std::uint8_t, 4> kGigabyte = {0xFF, 0xFF, 0xFF, 0x7F};
    for (const std::size_t location : locations)
        std::ranges::copy(kGigabyte, damaged.begin() + static_cast<std::ptrdiff_t>(location));
    PvBinaryData padded = damaged;
    constexpr std::size_t kUnusedTail = 32u << 20;
    padded.resize(padded.size() + kUnusedTail);

    const auto recover = [](const PvBinaryData& file, RecordingAudit& audit) {
        DatabaseToRead recovering;
        EXPECT_EQ(errorOf([&] { pvDwgReadFile(*recovering.database, memoryFile(file), {}, &audit); }), PvResult::Ok);
    };
    RecordingAudit plain;
    const double plainSeconds = secondsOf([&] { recover(damaged, plain); });
    // Reading the tail for each record costs minutes. Taking the larger file once costs a second in a build without
    // optimisation, and a busy machine can stall one run by seconds, so the bound leaves room for both, and a run
    // over it is timed again before it counts.
    constexpr double kSecondsForTheTail = 5.0;
    const double boundSeconds = 4 * plainSeconds + kSecondsForTheTail;
    constexpr int kTimedRuns = 3;
    RecordingAudit withTail;
    double tailSeconds = 0;
    for (int run = 0; run < kTimedRuns && (run == 0 || tailSeconds >= boundSeconds); ++run) {
        withTail = {};
        tailSeconds = secondsOf([&] { recover(padded, withTail); });
    }
    const auto resized = [](const RecordingAudit& audit) {
        return std::ranges::count_if(audit.errors, [](const std::string& error) {
            return error.find("has invalid size 1073741823 |  | Resize") != std::string::npos;
        });
    };
    EXPECT_EQ(resized(plain), static_cast<std::ptrdiff_t>(locations.size()));
    EXPECT_EQ(resized(withTail), static_cast<std::ptrdiff_t>(locations.size()));
    EXPECT_EQ(plain.errors, withTail.errors);
    EXPECT_LT(tailSeconds, boundSeconds);
}

namespace {

/// Where the record of an object lies in the file: a drawing opened in part notes it as the object is opened.
std::uint64_t recordOffset(const PvBinaryData& file, const std::function<PvDbObjectId(PvDbDatabase&)>& which)
{
    DatabaseToRead partial;
    pvDwgReadFile(*partial.database, memoryFile(file), {}, nullptr, true);
    const PvDbObjectId id = which(*partial.database);
    EXPECT_TRUE(id.openObject());
    const std::optional<std::uint64_t> offset = partial.database->feature<PvDbObjectOffsets>().offsetOf(id.getHandle());
    EXPECT_TRUE(offset);
    return offset.value_or(0);
}

/// A byte of the record's data, past its size.
constexpr std::size_t kIntoRecord = 6;

} // namespace

/// A standard record whose record is damaged is made again, and said so in the words of the recovery; ByBlock and
/// ByLayer keep the ids that the header and the entities name.
TEST(PvDwgFileLoader, RecoveryMakesTheStandardRecordsThatTheFileLost)
{
    REQUIRE_REAL_DRAWINGS();
    const struct {
        PvDbObjectId (PvDbDatabase::*record)() const;
        const char* report;
        bool keepsItsId;
    } kCases[] = {
        {&PvDbDatabase::getRegAppAcadId, ".dwg file | RegApp ACAD |  | Created", false},
        {&PvDbDatabase::getLinetypeByBlockId, ".dwg file | LineType ByBlock |  | Created", true},
        {&PvDbDatabase::getLinetypeByLayerId, ".dwg file | LineType ByLayer |  | Created", true},
        {&PvDbDatabase::getLinetypeContinuousId, ".dwg file | LineType Continuous |  | Created", false},
        {&PvDbDatabase::getLayerZeroId, ".dwg file | Layer Zero |  | Created", false},
    };
    const PvBinaryData original = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    DatabaseToRead intact;
    pvDwgReadFile(*intact.database, memoryFile(original));
    for (const auto& [record, report, keepsItsId] : kCases) {
        SCOPED_TRACE(report);
        PvBinaryData damaged = original;
        const auto getter = record;
        damaged[recordOffset(original, [getter](PvDbDatabase& d) { return (d.*getter)(); }) + kIntoRecord] ^= 0xFF;
        DatabaseToRead recovering;
        RecordingAudit audit;
        audit.setFixErrors(true);
        ASSERT_EQ(errorOf([&] { pvDbReadFile(*recovering.database, memoryFile(damaged), &audit); }), PvResult::Ok);
        EXPECT_THAT(audit.errors, testing::Contains(report));
        // The repair of the standard objects and the audit that follow find the record in its place.
        for (const std::string& error : audit.errors) {
            EXPECT_THAT(error, testing::Not(testing::HasSubstr("missing")));
            EXPECT_THAT(error, testing::Not(testing::HasSubstr("index")));
        }
        const PvDbObjectId made = ((*recovering.database).*record)();
        ASSERT_TRUE(made.openObject<PvDbSymbolTableRecord>());
        EXPECT_EQ(made.getHandle() == (((*intact.database).*record)()).getHandle(), keepsItsId);
        EXPECT_EQ(modelSpaceHandles(*recovering.database), modelSpaceHandles(*intact.database));
    }
}

/// A record whose stored CRC is wrong is reported, with neither a check nor a repair, and read all the same: an
/// entity whose data is intact is kept as it was, where the plain load refuses the file.
TEST(PvDwgFileLoader, RecoveryReadsARecordWhoseCrcFails)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData original = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    const std::vector<PvDbHandle> expected = modelSpaceHandlesOf(original);
    ASSERT_FALSE(expected.empty());
    const PvDbHandle entity = expected.front();
    const std::uint64_t offset =
        recordOffset(original, [&](PvDbDatabase& database) { return database.getObjectId(entity); });
    // The size takes one word of two bytes, or two words when the first has its high bit set; the CRC follows the
    // record's data.
    constexpr std::uint8_t kSecondWord = 0x80;
    const bool hasTwoWords = (original[offset + 1] & kSecondWord) != 0;
    const std::size_t size = hasTwoWords ? (original[offset] | (original[offset + 1] & 0x7F) << 8) +
                                               ((original[offset + 2] | original[offset + 3] << 8) << 15)
                                         : original[offset] | original[offset + 1] << 8;
    PvBinaryData damaged = original;
    damaged[offset + (hasTwoWords ? 4 : 2) + size] ^= 0xFF;

    DatabaseToRead strict;
    EXPECT_EQ(errorOf([&] { pvDwgReadFile(*strict.database, memoryFile(damaged)); }), PvResult::CrcDoesNotMatch);
    DatabaseToRead recovering;
    RecordingAudit audit;
    ASSERT_EQ(errorOf([&] { pvDwgReadFile(*recovering.database, memoryFile(damaged), {}, &audit); }), PvResult::Ok);
    EXPECT_EQ(audit.errors, std::vector<std::string>{".dwg file | CRC does not match in Object (" +
                                                     entity.toString().toUtf8() + ") |  | "});
    EXPECT_EQ(modelSpaceHandles(*recovering.database), expected);
}

/// Once the object map is rebuilt, a handle below the handle seed whose record is lost gives an erased id, not the
/// null one, so that the audit sees a reference to what is gone.
TEST(PvDwgFileLoader, ARebuiltMapKeepsErasedIdsForLostRecords)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr int kObjectMap = 2;
    const PvBinaryData original = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    PvBinaryData damaged = original;
    damaged[recordOffset(original, [](PvDbDatabase& d) { return d.getLayerZeroId(); }) + kIntoRecord] ^= 0xFF;
    // The first run of the map, which holds the layer's handle: the records are all the map there is.
    constexpr std::size_t kIntoFirstRun = 3;
    damaged[locatorValue(damaged, kObjectMap, 0) + kIntoFirstRun] ^= 0xFF;
    DatabaseToRead intact;
    pvDwgReadFile(*intact.database, memoryFile(original));
    const PvDbHandle lost = intact.database->getLayerZeroId().getHandle();

    DatabaseToRead recovering;
    RecordingAudit audit;
    ASSERT_EQ(errorOf([&] { pvDwgReadFile(*recovering.database, memoryFile(damaged), {}, &audit); }), PvResult::Ok);
    EXPECT_THAT(audit.infos, testing::Contains("Handle table (ObjectMap) was reconstructed from objects."));
    const PvDbObjectId dangling = recovering.database->getObjectId(lost);
    ASSERT_TRUE(dangling);
    EXPECT_TRUE(dangling.isErased());
    EXPECT_FALSE(dangling.openObject(PvDbOpenMode::Read, true));
    const std::vector<PvDbHandle> entities = modelSpaceHandles(*recovering.database);
    ASSERT_FALSE(entities.empty());
    EXPECT_EQ(recovering.database->getObjectId(entities.front()).safeOpenObject<PvDbEntity>()->layerId(), dangling);
}

/// A handle seed below a handle in use is reported, and nothing is changed for it.
TEST(PvDwgFileLoader, RecoveryReportsAHandleSeedBelowTheHandlesInUse)
{
    REQUIRE_REAL_DRAWINGS();
    DatabaseToRead recovering;
    RecordingAudit audit;
    PvBinaryData file = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    pvDwgReadFile(*recovering.database, memoryFile(file), {}, &audit);
    EXPECT_EQ(recovering.database->feature<PvDbDwgFileOrigin>().saveCount, 51u) << "from the auxiliary header";
    const PvDbHandle seed = recovering.database->feature<PvDbDwgFileOrigin>().handseed;
    ASSERT_GT(seed.value(), 0xFFu);
    ASSERT_LT(seed.value(), 0x10000u);
    EXPECT_THAT(audit.errors, testing::IsEmpty());

    // The seed is stored as a handle of two bytes, at some bit of the header variables: its last byte becomes 1.
    constexpr int kHeader = 0;
    constexpr std::size_t kDataAt = 16 + 4;
    const std::size_t start = locatorValue(file, kHeader, 0) + kDataAt;
    const std::size_t end = locatorValue(file, kHeader, 0) + locatorValue(file, kHeader, 1);
    const std::uint32_t pattern = 0x02u << 16 | static_cast<std::uint32_t>(seed.value());
    constexpr int kPatternBits = 24;
    const auto bitAt = [&](std::size_t bit) { return file[start + bit / 8] >> (7 - bit % 8) & 1; };
    std::vector<std::size_t> found;
    for (std::size_t bit = 0; start + (bit + kPatternBits) / 8 < end; ++bit) {
        std::uint32_t value = 0;
        for (int i = 0; i < kPatternBits; ++i)
            value = value << 1 | static_cast<std::uint32_t>(bitAt(bit + i));
        if (value == pattern)
            found.push_back(bit);
    }
    ASSERT_EQ(found.size(), 1u);
    for (int i = 0; i < 8; ++i) {
        const std::size_t bit = found.front() + 16 + i;
        const bool one = i == 7;
        file[start + bit / 8] =
            static_cast<std::uint8_t>((file[start + bit / 8] & ~(1 << (7 - bit % 8))) | (one ? 1 << (7 - bit % 8) : 0));
    }
    const PvDbHandle lowered((seed.value() & 0xFF00u) | 1u);
    DatabaseToRead damaged;
    RecordingAudit damagedAudit;
    ASSERT_EQ(errorOf([&] { pvDwgReadFile(*damaged.database, memoryFile(file), {}, &damagedAudit); }), PvResult::Ok);
    EXPECT_EQ(damaged.database->feature<PvDbDwgFileOrigin>().handseed, lowered);
    EXPECT_THAT(damagedAudit.errors,
                testing::Contains(".dwg file | Database handseed (" + PvString(lowered.toString()).toUtf8() +
                                  ") is less than next available handle (" +
                                  PvString(damaged.database->nextHandle().toString()).toUtf8() + ") |  | "));
}

/// A table whose list holds a record of another table's class gets a record of its own class there, of the same
/// name and at the same id, so that what refers to the id finds a record of the kind it expects.
TEST(PvDwgFileLoader, RecoveryReplacesARecordOfAnotherClassInItsTable)
{
    DatabaseToRead drawing;
    PvDbDatabase& database = *drawing.database;
    database.initialize();
    const auto linetype = pvCreate<PvDbLinetypeTableRecord>();
    linetype->setName(u"Dashed");
    const PvDbObjectId layerTable = database.getLayerTableId();
    const PvDbObjectId id = database.addPvDbObject(linetype.get(), layerTable);
    layerTable.safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->appendLoaded(id);

    RecordingAudit audit;
    PvDbFilerController controller;
    controller.setAuditInfo(&audit);
    PvDwgRecover::replaceRecordsOfOtherClasses(controller, layerTable);
    EXPECT_EQ(audit.errors,
              std::vector<std::string>{
                  ".dwg file | Invalid class type of Dashed | AcDbLayerTableRecord | AcDbLayerTableRecord"});
    EXPECT_EQ(audit.numFixes(), 1);
    const auto layer = id.openObject<PvDbLayerTableRecord>();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->getName(), u"Dashed");
    EXPECT_EQ(layer->ownerId(), layerTable);
    EXPECT_EQ(layerTable.safeOpenObject<PvDbSymbolTable>()->getAt(u"Dashed"), id);

    // A table of records of its own class is left as it is.
    RecordingAudit again;
    controller.setAuditInfo(&again);
    PvDwgRecover::replaceRecordsOfOtherClasses(controller, layerTable);
    EXPECT_THAT(again.errors, testing::IsEmpty());
}

/// A class section cut short keeps the classes read whole, and the class whose record it was reading when its names
/// were read; the classes that every R2000 drawing has are made sure of, each one missing reported.
TEST(PvDwgFileLoader, RecoveryKeepsTheClassesOfACutClassSection)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr int kClasses = 1;
    constexpr std::size_t kSizeAt = 16;
    // The first classes of the file: AcDbDictionaryWithDefault, AcDbPlaceHolder, AcDbLayout, AcDbDictionaryVar.
    const struct {
        std::uint32_t size;
        const char* kept;
        std::vector<std::string> missing;
    } kCases[] = {
        // Within the DXF name of the fourth class, after its class name.
        {225, "AcDbDictionaryVar", {}},
        // Within the names of the third.
        {150, "AcDbPlaceHolder", {".dwg file | Class AcDbLayout is missing |  | Add class"}},
    };
    const PvBinaryData original = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    for (const auto& [size, kept, missing] : kCases) {
        SCOPED_TRACE(size);
        PvBinaryData damaged = original;
        std::memcpy(damaged.data() + locatorValue(damaged, kClasses, 0) + kSizeAt, &size, sizeof size);
        DatabaseToRead recovering;
        RecordingAudit audit;
        ASSERT_EQ(errorOf([&] { pvDwgReadFile(*recovering.database, memoryFile(damaged), {}, &audit); }), PvResult::Ok);
        EXPECT_THAT(audit.errors, testing::Contains(".dwg file | Classes list |  | Skip"));
        std::vector<std::string> missingReports;
        std::ranges::copy_if(audit.errors, std::back_inserter(missingReports),
                             [](const std::string& error) { return error.find("is missing") != std::string::npos; });
        EXPECT_EQ(missingReports, missing);
        const PvDbClassList& classes = recovering.database->feature<PvDbClassList>();
        EXPECT_TRUE(classes.classByName(PvString::fromUtf8(kept)));
        for (const PvStringView name : {u"AcDbDictionaryWithDefault", u"AcDbPlaceHolder", u"AcDbLayout"})
            EXPECT_TRUE(classes.classByName(name));
        EXPECT_FALSE(classes.classByName(u"AcDbTableStyle")) << "a class after the cut is lost";
    }
}

/// An R2000 file whose plot style names lost their default gets the placeholder "Normal" as the default again, and
/// a block of a sheet whose layout is lost gets a new layout of the first free number.
TEST(PvDwgFileLoader, RecoveryMakesThePlotStyleDefaultAndTheLayoutsOfSheets)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData original = bytesOf(realDrawingsFolder() / "twins/example-AC1015.dwg");
    const auto defaultStyleName = [](PvDbDatabase& database) {
        return database.getPlotStyleNameDictionaryId().safeOpenObject<PvDbDictionaryWithDefault>()->defaultId();
    };
    PvBinaryData damaged = original;
    damaged[recordOffset(original, defaultStyleName) + kIntoRecord] ^= 0xFF;
    DatabaseToRead recovering;
    RecordingAudit audit;
    audit.setFixErrors(true);
    ASSERT_EQ(errorOf([&] { pvDbReadFile(*recovering.database, memoryFile(damaged), &audit); }), PvResult::Ok);
    EXPECT_THAT(audit.errors, testing::Contains(".dwg file | PlotStyle Normal |  | Created"));
    RecordingAudit afterwards;
    recovering.database->auditDatabase(&afterwards);
    EXPECT_THAT(afterwards.errors, testing::IsEmpty());
    const PvDbObjectId normal = defaultStyleName(*recovering.database);
    EXPECT_TRUE(pvCast<PvDbPlaceHolder>(normal.openObject()));
    EXPECT_EQ(recovering.database->getPlotStyleNameDictionaryId().safeOpenObject<PvDbDictionary>()->getAt(u"Normal"),
              normal);

    // The second sheet's block, whose layout record is damaged.
    const auto secondSheet = [](PvDbDatabase& database) {
        return database.getBlockTableId().safeOpenObject<PvDbBlockTable>()->getAt(u"*Paper_Space0");
    };
    const auto layoutOf = [&](PvDbDatabase& database) {
        return secondSheet(database).safeOpenObject<PvDbBlockTableRecord>()->getLayoutId();
    };
    PvBinaryData withoutLayout = original;
    withoutLayout[recordOffset(original, layoutOf) + kIntoRecord] ^= 0xFF;
    DatabaseToRead sheets;
    RecordingAudit sheetsAudit;
    ASSERT_EQ(errorOf([&] { pvDwgReadFile(*sheets.database, memoryFile(withoutLayout), {}, &sheetsAudit); }),
              PvResult::Ok);
    // The layout repair that ends a load links the new layout with its block.
    std::vector<std::string> names;
    for (const auto& entry : sheets.database->getLayoutDictionaryId().safeOpenObject<PvDbDictionary>()->entries()) {
        const auto layout = entry.id.openObject<PvDbLayout>();
        if (layout && layout->getBlockTableRecordId() == secondSheet(*sheets.database))
            names.push_back(PvString(entry.name).toUtf8());
    }
    ASSERT_EQ(names.size(), 1u);
    EXPECT_THAT(names.front(), testing::MatchesRegex("Layout[0-9]+"));
}

/// A read with audit information recovers, then audits the whole drawing; a sound file gives no error line.
TEST(PvDwgFileLoader, ARecoveryEndsWithAnAuditOfTheWholeDrawing)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData file = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    DatabaseToRead drawing;
    RecordingAudit audit;
    audit.setFixErrors(true);
    pvDbReadFile(*drawing.database, memoryFile(file), &audit);
    EXPECT_THAT(audit.errors, testing::IsEmpty());
    ASSERT_EQ(audit.infos.size(), 7u);
    EXPECT_THAT(audit.infos[1], testing::StartsWith("Total objects in the handle table found "));
    EXPECT_EQ(audit.infos[3], "Total errors found during recover: 0.");
    EXPECT_EQ(audit.infos[4], "Audit recovered Database.");
    EXPECT_EQ(audit.infos[5], std::to_string(audit.numEntities()) + " objects audited");
    EXPECT_EQ(audit.infos[6], "Total errors found during audit 0, fixed 0");
}

/// The database files its own header as the header section of a file holds it.
TEST(PvDwgFileLoader, DatabaseReadsItsHeaderFieldsInFileOrder)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr std::size_t kSentinelSize = 16;
    constexpr std::size_t kMaintenanceReleaseAt = 0x0B;
    PvBinaryData file = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    const std::size_t sizeAt = locatorValue(file, 0, 0) + kSentinelSize;
    std::uint32_t size;
    std::memcpy(&size, file.data() + sizeAt, sizeof size);
    const PvBinaryData data(file.begin() + sizeAt + sizeof size, file.begin() + sizeAt + sizeof size + size);

    EmptyTestDatabase whole;
    pvDwgReadFile(*whole.database, memoryFile(file));
    EmptyTestDatabase replay;
    PvDwgFileSplitStream header;
    header.setDatabase(replay.database.get());
    header.setVersion(DwgVersion::R2000, file[kMaintenanceReleaseAt]);
    header.setSeparateHandleStream(false);
    header.attachRecord(data);
    header.setCurrentObject({});
    replay.database->readDwgFields(header);

    int compared = 0;
    for (const PvDbVarInfo& info : pvAllVars()) {
        // The template section sets the measurement after the header; ids differ from one database to the other.
        if (info.kind == PvDbVarKind::Id || info.var == PvDbVar::MEASUREMENT)
            continue;
        EXPECT_TRUE(replay.database->header().stored().get(info.var) == whole.database->header().stored().get(info.var))
            << PvString(info.fileKey).toUtf8();
        ++compared;
    }
    EXPECT_GT(compared, 200);
    // A file filer moves the handle seed.
    EXPECT_EQ(replay.database->nextHandle(), whole.database->nextHandle());
}

/// What the database writes of its header reads back as what the file held, in every version whose record keeps its
/// references among its values; the first values match the file's bits, up to its first text, which the file's writer
/// ends with a zero of its own.
TEST(PvDwgFileLoader, DatabaseWritesItsHeaderFieldsAsTheFileHoldsThem)
{
    REQUIRE_REAL_DRAWINGS();
    constexpr std::size_t kSentinelSize = 16;
    /// Four reals, the first of 66 bits and three of 2, come before the first text.
    constexpr std::uint64_t kBitsBeforeFirstText = 66 + 3 * 2;
    int compared = 0;
    for (const auto& path : realDwgFiles()) {
        const PvBinaryData file = bytesOf(path);
        const DwgVersion version = pvDwgVersionFromName(std::string(file.begin(), file.begin() + 6)).value();
        if (version < DwgVersion::R13 || version > DwgVersion::R2004)
            continue;
        SCOPED_TRACE(path.filename().string());
        EmptyTestDatabase whole;
        pvDwgReadFile(*whole.database, memoryFile(file));
        PvBinaryData written;
        PvDwgFileSplitStream out;
        out.setDatabase(whole.database.get());
        out.setVersion(version);
        out.setSeparateHandleStream(false);
        out.attachForWriting(written);
        out.setCurrentObject({});
        whole.database->writeDwgFields(out);

        if (version == DwgVersion::R2000) {
            const std::size_t dataAt = locatorValue(const_cast<PvBinaryData&>(file), 0, 0) + kSentinelSize + 4;
            for (std::uint64_t bit = 0; bit < kBitsBeforeFirstText; ++bit)
                ASSERT_EQ(written[bit / 8] >> (7 - bit % 8) & 1, file[dataAt + bit / 8] >> (7 - bit % 8) & 1) << bit;
        }

        // A database of the same objects, whose header has been reset, takes the record back.
        EmptyTestDatabase replay;
        pvDwgReadFile(*replay.database, memoryFile(file));
        replay.database->header().stored() = PvDbHeaderValues();
        PvDwgFileSplitStream in;
        in.setDatabase(replay.database.get());
        in.setVersion(version);
        in.setSeparateHandleStream(false);
        in.attachRecord(written);
        in.setCurrentObject({});
        replay.database->readDwgFields(in);
        EXPECT_EQ(in.tell(), out.tell());
        for (const PvDbVarInfo& info : pvAllVars()) {
            // The template section sets the measurement; files before R2000 keep no fingerprint.
            if (info.var == PvDbVar::MEASUREMENT ||
                (info.var == PvDbVar::FINGERPRINTGUID && version < DwgVersion::R2000))
                continue;
            PvDbVarValue expected = whole.database->header().stored().get(info.var);
            // The 2004 format keeps only whether the clip frame shows.
            if (info.var == PvDbVar::XCLIPFRAME && version == DwgVersion::R2004)
                expected = expected.as<std::int16_t>() & 1;
            const PvDbVarValue found = replay.database->header().stored().get(info.var);
            if (info.kind == PvDbVarKind::Id)
                EXPECT_EQ(found.as<PvDbObjectId>().getHandle(), expected.as<PvDbObjectId>().getHandle())
                    << PvString(info.fileKey).toUtf8();
            else
                EXPECT_TRUE(found == expected) << PvString(info.fileKey).toUtf8();
        }
        EXPECT_EQ(replay.database->nextHandle(), whole.database->nextHandle());
        EXPECT_EQ(replay.database->getBlockTableId().getHandle(), whole.database->getBlockTableId().getHandle());
        EXPECT_EQ(replay.database->getNamedObjectsDictionaryId().getHandle(),
                  whole.database->getNamedObjectsDictionaryId().getHandle());
        ++compared;
    }
    EXPECT_GE(compared, 20);
}

/// A class that answers MakeMeProxy when its object is opened to be read does not end the load: the object becomes a
/// proxy with the same handle and owner, read from the same bits, without a warning, and at the end of the load its
/// class (which can read it now) takes it back from the proxy as it was in the file.
TEST(PvDwgFileLoader, AnObjectThatAsksToBeAProxyBecomesOne)
{
    REQUIRE_REAL_DRAWINGS();
    struct AsksForProxy : PvDbObjectOverrule {
        PvResult open(PvDbObject& object, PvDbOpenMode mode) override
        {
            if (mode == PvDbOpenMode::Write && object.database()->file().isLoading) {
                ++asked;
                return PvResult::MakeMeProxy;
            }
            return PvDbObjectOverrule::open(object, mode);
        }
        int asked = 0;
    } asker;
    struct Line {
        PvDbHandle owner;
        PvGePoint3d start;
        PvGePoint3d end;
    };
    const PvBinaryData file = bytesOf(realDrawingsFolder() / "dwg/line-AC1015.dwg");
    EmptyTestDatabase whole;
    pvDwgReadFile(*whole.database, memoryFile(file));
    std::map<PvDbHandle, Line> lines;
    for (PvDbStub* stub : whole.database->stubs().inHandleOrder()) {
        if (const auto line = PvDbObjectId(stub).openObject<PvDbLine>())
            lines[stub->handle()] = {line->ownerId().getHandle(), line->startPoint(), line->endPoint()};
    }
    ASSERT_FALSE(lines.empty());

    EmptyTestDatabase proxied;
    PvRxOverrule::addOverrule(PvDbLine::classDescriptor(), &asker);
    PvRxOverrule::setIsOverruling(true);
    const PvResult result = errorOf([&] { pvDwgReadFile(*proxied.database, memoryFile(file)); });
    PvRxOverrule::setIsOverruling(false);
    PvRxOverrule::removeOverrule(PvDbLine::classDescriptor(), &asker);
    ASSERT_EQ(result, PvResult::Ok);
    EXPECT_GE(asker.asked, static_cast<int>(lines.size()));
    for (const auto& [handle, expected] : lines) {
        const auto line = proxied.database->getObjectId(handle).openObject<PvDbLine>();
        ASSERT_TRUE(line) << pvDbHandleName(handle).toUtf8();
        EXPECT_EQ(line->ownerId().getHandle(), expected.owner);
        EXPECT_EQ(line->startPoint(), expected.start);
        EXPECT_EQ(line->endPoint(), expected.end);
    }
    EXPECT_EQ(proxied.host.warnings, whole.host.warnings);
}

/// A macro project's bytes come from a section of their own from 2004 on; a file without that section has none to give.
TEST(PvDwgFileLoader, AsksTheVbaProjectSectionForAMacroProjectsBytes)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"dwg/hatchg-AC1018.dwg", "dwg/line-AC1027.dwg"}) {
        SCOPED_TRACE(name);
        const PvBinaryData file = bytesOf(realDrawingsFolder() / name);
        EmptyTestDatabase test;
        const DwgVersion version = pvDwgVersionFromName(std::string(file.begin(), file.begin() + 6)).value();
        PvDwgPagedFileLoader loader({version, 0}, {});
        loader.openR(memoryFile(file));
        loader.setDatabase(*test.database);
        EXPECT_TRUE(loader.readVbaProject(0).empty());
        EXPECT_EQ(errorOf([&] { loader.readVbaProject(10); }), PvResult::DwgFileNeedsRecovery);
        // The loader of R13 to R2000, whose files keep the bytes in the object, gives none.
        PvDwgFileLoader older({DwgVersion::R2000, 0});
        EXPECT_TRUE(older.readVbaProject(10).empty());
    }
}

namespace {

/// What a reactor finds of a drawing when it hears that the drawing's file is open.
struct OpenedDrawingWatcher : PvRxEventReactor {
    OpenedDrawingWatcher() { pvSystemEvents().addReactor(this); }
    ~OpenedDrawingWatcher() override { pvSystemEvents().removeReactor(this); }

    void fileOpened(PvDbDatabase& database, PvStringView) override
    {
        hasBlockTable = static_cast<bool>(database.getBlockTableId());
        classCount = database.feature<PvDbClassList>().classes().size();
    }

    bool hasBlockTable = false;
    std::size_t classCount = 0;
};

} // namespace

/// A reactor that hears of an open DWG file finds its classes and header variables read already.
TEST(PvDwgFileLoader, TellsOfAnOpenFileOnceItsHeaderIsRead)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"dwg/line-AC1015.dwg", "dwg/spline-AC1021.dwg", "dwg/line-AC1027.dwg"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = realDrawingsFolder() / name;
        if (!std::filesystem::exists(path))
            continue;
        DatabaseToRead drawing;
        OpenedDrawingWatcher watcher;
        pvDwgReadFile(*drawing.database, memoryFile(bytesOf(path)));
        EXPECT_TRUE(watcher.hasBlockTable);
        EXPECT_GT(watcher.classCount, 0u);
    }
}
