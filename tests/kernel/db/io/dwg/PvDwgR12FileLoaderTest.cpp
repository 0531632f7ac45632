#include "kernel/db/io/dwg/PvDwgReader.h"

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/meshes/PvDbPolygonMesh.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"

#include <bit>
#include <gtest/gtest.h>

namespace {

/// An R12 file with no tables, whose entities are written record by record.
class R12File
{
public:
    R12File() : m_bytes(kHeaderSize) { std::ranges::copy(std::string_view("AC1009"), m_bytes.begin()); }

    R12File& entity(std::uint8_t type, std::uint8_t flags, std::uint16_t options, const PvBinaryData& body,
                    const PvBinaryData& xData = {}, std::int16_t layer = -1)
    {
        PvBinaryData record = {type, static_cast<std::uint8_t>(flags | (xData.empty() ? 0 : kExtraFlags)), 0, 0};
        appendNumber(record, layer); // -1 for layer 0
        appendNumber(record, options);
        if (!xData.empty()) {
            record.push_back(kHasXData);
            appendNumber(record, static_cast<std::int16_t>(xData.size()));
            record.insert(record.end(), xData.begin(), xData.end());
        }
        record.insert(record.end(), body.begin(), body.end());
        const auto length = static_cast<std::uint16_t>(record.size() + 2);
        record[2] = static_cast<std::uint8_t>(length);
        record[3] = static_cast<std::uint8_t>(length >> 8);
        appendNumber(record, pvDwgCrc16(kDwgCrc16SectionSeed, record));
        m_bytes.insert(m_bytes.end(), record.begin(), record.end());
        return *this;
    }

    struct Layer {
        std::string name;
        std::int16_t color = 7;
        std::uint8_t flags = 0;
    };

    /// Layers of the given names, colours and flags, after the entities.
    R12File& layers(const std::vector<Layer>& records)
    {
        constexpr std::size_t kNameSize = 32;
        for (const auto& [name, color, flags] : records) {
            PvBinaryData record = {flags};
            for (std::size_t i = 0; i < kNameSize; ++i)
                record.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
            for (const std::int16_t value : {std::int16_t{0}, color, std::int16_t{-1}, std::int16_t{0}})
                appendNumber(record, value);
            m_layerRecordSize = static_cast<std::uint16_t>(record.size());
            m_layers.insert(m_layers.end(), record.begin(), record.end());
        }
        m_layerCount = static_cast<std::uint32_t>(records.size());
        return *this;
    }

    PvBinaryData bytes() const
    {
        PvBinaryData file = m_bytes;
        const auto end = static_cast<std::uint32_t>(file.size());
        for (const std::uint64_t offset : {kEntitiesStart, kEntitiesEnd, kBlocksStart, kExtrasStart})
            put(file, offset, offset == kEntitiesStart ? std::uint32_t{kHeaderSize} : end);
        file[kLayerTable] = static_cast<std::uint8_t>(m_layerRecordSize);
        put(file, kLayerTable + 2, m_layerCount);
        put(file, kLayerTable + 6, end);
        file.insert(file.end(), m_layers.begin(), m_layers.end());
        return file;
    }

    template <class T>
    static void appendNumber(PvBinaryData& bytes, T value)
    {
        const auto bits =
            std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t,
                                             std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint16_t>>>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }

private:
    static constexpr std::uint32_t kHeaderSize = 0x6BF;
    static constexpr std::uint64_t kEntitiesStart = 0x14, kEntitiesEnd = 0x18, kBlocksStart = 0x1C, kExtrasStart = 0x24;
    static constexpr std::uint8_t kExtraFlags = 0x40, kHasXData = 0x02;
    static constexpr std::uint64_t kLayerTable = 0x36;

    static void put(PvBinaryData& bytes, std::uint64_t offset, std::uint32_t value)
    {
        for (std::size_t i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    PvBinaryData m_bytes;
    PvBinaryData m_layers;
    std::uint16_t m_layerRecordSize = 0;
    std::uint32_t m_layerCount = 0;
};

enum Type : std::uint8_t { kPolyline = 19, kVertex = 20, kSequenceEnd = 17 };

PvBinaryData point(double x, double y)
{
    PvBinaryData bytes;
    R12File::appendNumber(bytes, x);
    R12File::appendNumber(bytes, y);
    return bytes;
}

void load(TestDatabase& test, const R12File& file)
{
    const auto stream = pvCreate<PvMemoryStream>();
    stream->putBytes(file.bytes());
    stream->rewind();
    pvDwgReadFile(*test.database, stream);
}

PvSmartPtr<PvDbEntity> onlyModelSpaceEntity(TestDatabase& test, const R12File& file)
{
    load(test, file);
    const auto model = test.database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    std::vector<PvSmartPtr<PvDbEntity>> entities;
    for (const auto& entity : model->entities<PvDbEntity>())
        entities.push_back(entity);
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
    TestDatabase test;
    const auto mesh = pvCast<PvDbPolyFaceMesh>(onlyModelSpaceEntity(test, file));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->numVertices(), 3u);
    ASSERT_EQ(mesh->numFaces(), 1u);
    for (const auto& record : mesh->faces())
        EXPECT_EQ(record->vertexNumbers(), (std::array<std::int16_t, 4>{1, 2, -3, 0}));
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
    TestDatabase test;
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
    TestDatabase test;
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
    TestDatabase test;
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
