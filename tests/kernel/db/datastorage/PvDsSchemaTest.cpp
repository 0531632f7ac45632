#include "kernel/db/datastorage/PvDbDataStorage.h"

#include "kernel/db/datastorage/PvDsFileController.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/io/dwg/containers/PagedDrawings.h"
#include "tests/kernel/db/io/dxf/DxfLoad.h"
#include "tests/support/RealDrawings.h"

#include <random>

namespace {

/// A file of the 2013 format whose ACDSDATA section holds these objects.
std::string withDataStorage(const std::string& objects)
{
    return "0|SECTION|2|HEADER|9|$ACADVER|1|AC1027|0|ENDSEC|0|SECTION|2|ACDSDATA|70|2|71|6|" + objects +
           "0|ENDSEC|0|EOF";
}

/// A record of a solid model of the entity 2E1, with a second item of this name and these groups.
std::string solidRecord(const std::string& itemName, const std::string& valueGroups)
{
    return "0|ACDSRECORD|90|1|2|AcDbDs::ID|280|10|320|2E1|2|" + itemName + "|280|15|" + valueGroups;
}

PvBinaryData contentsOf(const PvSmartPtr<PvStreamBuf>& stream)
{
    stream->rewind();
    return stream->readBytes(stream->length());
}

} // namespace

TEST(PvDsRecord, HandsASolidModelToItsEntity)
{
    const struct {
        std::string objects;
        PvResult result;
        bool isHandedOver;
    } kCases[] = {
        {solidRecord("ASM_Data", "94|3|310|0A0B0C|"), PvResult::Ok, true},
        {solidRecord("asm_data", "94|3|310|0A0B0C|"), PvResult::Ok, false},
        {solidRecord("ASM_Data", "94|3|310|0A0B|310|0C|"), PvResult::Ok, true},
        // The chunks must run to the end of the record.
        {solidRecord("ASM_Data", "94|3|"), PvResult::InvalidResBuf, false},
        {solidRecord("ASM_Data", "94|3|310|0A0B0C|2|Other|"), PvResult::InvalidResBuf, false},
        {"0|ACDSRECORD|90|1|2|AcDbDs::ID|280|10|320|2E1|", PvResult::UnexpectedEndOfFile, false},
        {"0|ACDSTHING|90|1|", PvResult::InvalidGroupCode, false},
    };
    for (const auto& [objects, result, isHandedOver] : kCases) {
        SCOPED_TRACE(objects);
        DxfLoad drawing;
        EXPECT_EQ(drawing.load(withDataStorage(objects)), result);
        PvDbDataStorage& storage = drawing.database->feature<PvDbDataStorage>();
        ASSERT_EQ(storage.hasStream(PvDbHandle(0x2E1)), isHandedOver);
        if (isHandedOver) {
            EXPECT_EQ(contentsOf(storage.takeStream(PvDbHandle(0x2E1))), (PvBinaryData{0x0A, 0x0B, 0x0C}));
        }
    }
}

TEST(PvDsSchema, ReadsPropertiesAndAttributesFromDxf)
{
    DxfLoad drawing;
    ASSERT_EQ(drawing.load(withDataStorage("0|ACDSSCHEMA|90|1|1|AcDb3DSolid_ASM_Data|2|AcDbDs::ID|280|10|91|8|"
                                           "2|ASM_Data|280|15|91|0|101|ACDSRECORD|95|1|90|2|"
                                           "2|AcDbDs::TreatedAsObjectData|280|1|291|1|")),
              PvResult::Ok);
    const std::vector<PvDs::Schema>& schemas = drawing.database->feature<PvDbDataStorage>().schemas;
    ASSERT_EQ(schemas.size(), 1u);
    const PvDs::Schema& schema = schemas[0];
    EXPECT_EQ(schema.index, 1);
    EXPECT_EQ(schema.name, "AcDb3DSolid_ASM_Data");
    ASSERT_EQ(schema.properties.size(), 2u);
    EXPECT_EQ(schema.properties[0].name, u"AcDbDs::ID");
    EXPECT_EQ(schema.properties[0].type, PvDs::DataType::Handle);
    EXPECT_EQ(schema.properties[0].flags, 8);
    EXPECT_EQ(schema.properties[1].type, PvDs::DataType::Binary);
    ASSERT_EQ(schema.attributes.size(), 1u);
    EXPECT_EQ(schema.attributes[0].propertyIndex, 1);
    EXPECT_EQ(schema.attributes[0].number, 2);
    EXPECT_EQ(schema.attributes[0].item.name, u"AcDbDs::TreatedAsObjectData");
    EXPECT_TRUE(schema.attributes[0].item.value->getBool());
}

TEST(PvDsSchema, WritesWhatItReadsFromDxf)
{
    DxfLoad drawing;
    ASSERT_EQ(drawing.load(withDataStorage("0|ACDSSCHEMA|90|1|1|AcDb3DSolid_ASM_Data|2|AcDbDs::ID|280|10|91|8|"
                                           "2|ASM_Data|280|15|91|0|101|ACDSRECORD|95|1|90|2|"
                                           "2|AcDbDs::TreatedAsObjectData|280|1|291|1|"
                                           "101|ACDSRECORD|1|AcDbDs::ID|90|3|2|AcDbDs::Legacy|280|5|92|7|")),
              PvResult::Ok);
    const PvDs::Schema& schema = drawing.database->feature<PvDbDataStorage>().schemas.at(0);
    PvBagFiler written;
    schema.writeDxfFields(written);
    PvBagFiler reading(nullptr, written.head());
    PvDs::Schema copy;
    copy.readDxfFields(reading);

    EXPECT_EQ(copy.index, schema.index);
    EXPECT_EQ(copy.name, schema.name);
    ASSERT_EQ(copy.properties.size(), 2u);
    for (std::size_t i = 0; i < copy.properties.size(); ++i) {
        EXPECT_EQ(copy.properties[i].name, schema.properties[i].name);
        EXPECT_EQ(copy.properties[i].type, schema.properties[i].type);
        EXPECT_EQ(copy.properties[i].flags, schema.properties[i].flags);
    }
    ASSERT_EQ(copy.attributes.size(), 2u);
    EXPECT_EQ(copy.attributes[0].propertyIndex, 1);
    EXPECT_EQ(copy.attributes[1].propertyIndex, -1);
    EXPECT_EQ(copy.attributes[1].propertyName, u"AcDbDs::ID");
    EXPECT_EQ(copy.attributes[1].number, 3);
    EXPECT_TRUE(copy.attributes[0].item.value->getBool());
    EXPECT_EQ(copy.attributes[1].item.value->getInteger(), 7);
}

TEST(PvDsRecord, WritesEachValueInTheGroupOfItsType)
{
    using PvDs::DataType;
    const PvBinaryData kBytes(300, 0xA5);
    const struct {
        DataType type;
        int group;
        PvResBufPtr value;
    } kCases[] = {
        {DataType::Bool, 291, PvResBuf::create(291, true)},
        {DataType::Int8, 281, PvResBuf::create(281, std::int64_t{-5})},
        {DataType::Int16, 70, PvResBuf::create(70, std::int64_t{-300})},
        {DataType::Int32, 92, PvResBuf::create(92, std::int64_t{70000})},
        {DataType::Int64, 160, PvResBuf::create(160, std::int64_t{1} << 40)},
        {DataType::UInt16, 71, PvResBuf::create(71, std::int64_t{300})},
        {DataType::Handle, 320, PvResBuf::create(320, PvDbHandle(0x2E1))},
        // A handle read from a 64-bit group goes out as the same handle.
        {DataType::Handle, 320, PvResBuf::create(161, std::int64_t{0x2E1})},
        {DataType::Double, 40, PvResBuf::create(40, 2.5)},
        {DataType::Real, 41, PvResBuf::create(41, 0.25)},
        {DataType::None, 0, nullptr},
    };
    for (const auto& [type, group, value] : kCases) {
        SCOPED_TRACE(static_cast<int>(type));
        PvDs::Record record;
        record.index = 4;
        record.items.push_back({u"AcDbDs::ID", type, value});
        record.items.push_back({u"ASM_Data", DataType::Binary, PvResBuf::create(310, kBytes)});
        PvBagFiler written;
        record.writeDxfFields(written);
        PvResBufPtr valueGroup = written.head()->next()->next()->next();
        if (group == 0) {
            EXPECT_EQ(valueGroup->restype(), 2);
            continue;
        }
        EXPECT_EQ(valueGroup->restype(), group);

        PvBagFiler reading(nullptr, written.head());
        PvDs::Record copy;
        copy.readDxfFields(reading);
        ASSERT_EQ(copy.items.size(), 2u);
        EXPECT_EQ(copy.index, 4);
        EXPECT_EQ(copy.items[0].type, type);
        const PvResBuf& read = *copy.items[0].value;
        switch (type) {
        case DataType::Handle: EXPECT_EQ(read.getHandle(), PvDbHandle(0x2E1)); break;
        case DataType::Double:
        case DataType::Real: EXPECT_EQ(read.getDouble(), value->getDouble()); break;
        default: EXPECT_EQ(read.getInteger(), value->getInteger()); break;
        }
        // Bytes run to the end of the record, in chunks.
        EXPECT_EQ(copy.items[1].value->getBinaryChunk(), kBytes);
    }
}

TEST(PvDsSchema, ReadsTheFileFormOfProperties)
{
    const struct {
        std::int32_t flags;
        std::vector<std::int32_t> words; // after the flags and the name index, before the value count
        std::int16_t valueCount;
        std::size_t valueSize;
    } kCases[] = {
        {0, {static_cast<std::int32_t>(PvDs::DataType::Int32)}, 2, 4},
        {0, {static_cast<std::int32_t>(PvDs::DataType::FixedBinary), 3}, 2, 3},
        // Untyped: neither type nor size, and values without bytes.
        {4, {}, 3, 0},
        {1, {static_cast<std::int32_t>(PvDs::DataType::Bool), 77}, 0, 0},
        {9, {static_cast<std::int32_t>(PvDs::DataType::UInt8)}, 1, 1},
    };
    for (const auto& [flags, words, valueCount, valueSize] : kCases) {
        SCOPED_TRACE(flags);
        PvMemoryStream stream;
        stream.write(flags);
        stream.write(std::int32_t{5});
        for (const std::int32_t word : words)
            stream.write(word);
        stream.write(valueCount);
        stream.putBytes(PvBinaryData(valueCount * valueSize, 0xEE));
        stream.write(std::uint8_t{0x42}); // what follows the property
        stream.rewind();

        PvDs::SchemaProperty property;
        property.read(stream);
        EXPECT_EQ(property.nameIndex, 5);
        ASSERT_EQ(property.values.size(), static_cast<std::size_t>(valueCount));
        for (const PvBinaryData& value : property.values)
            EXPECT_EQ(value.size(), valueSize);
        EXPECT_EQ(property.extra1, flags == 1 ? 77 : 0);
        EXPECT_EQ(stream.getByte(), 0x42);
    }

    PvMemoryStream tooMany;
    for (const std::int32_t word : {0, 0, static_cast<std::int32_t>(PvDs::DataType::Double)})
        tooMany.write(word);
    tooMany.write(std::int16_t{1000});
    tooMany.rewind();
    PvDs::SchemaProperty property;
    EXPECT_THROW(property.read(tooMany), PvError);
}

TEST(PvDbDataStorage, HandsOutEachHandlesStreamsInTheOrderTheyCame)
{
    PvDbDataStorage storage;
    storage.addData(PvDbHandle(7), {1});
    storage.addData(PvDbHandle(7), {2});
    EXPECT_EQ(contentsOf(storage.takeStream(PvDbHandle(7))), PvBinaryData{1});
    EXPECT_TRUE(storage.hasStream(PvDbHandle(7)));
    EXPECT_EQ(contentsOf(storage.takeStream(PvDbHandle(7))), PvBinaryData{2});
    EXPECT_FALSE(storage.takeStream(PvDbHandle(7)));
}

/// Damage to the section ends in an error or a reading: never a crash or a hang. Run it under the sanitizers.
TEST(PvDsFileController, SurvivesDamagedSections)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData original =
        PagedDrawing("twins/example-AC1027.dwg").open()->section(PvDwgSectionName::kDataStorage).bytes();
    std::mt19937 random(20261228);
    int refused = 0;
    for (int flip = 0; flip < 300; ++flip) {
        PvBinaryData damaged = original;
        for (int byte = 0; byte < 1 + flip % 3; ++byte)
            damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        TestDatabase test;
        PvFlatMemStream section{std::span<const std::uint8_t>(damaged)};
        refused += errorOf([&] { PvDs::FileController(*test.database, section).read(); }) != PvResult::Ok;
    }
    EXPECT_GT(refused, 0);

    // Intact, the section holds the model of every solid and the drawing's thumbnail.
    TestDatabase test;
    PvFlatMemStream section{std::span<const std::uint8_t>(original)};
    PvDs::FileController(*test.database, section).read();
    EXPECT_TRUE(test.database->feature<PvDbDataStorage>().hasStream(PvDbHandle(0x2E1)));
    EXPECT_EQ(test.database->feature<PvDbDataStorage>().schemas.size(), 6u);
}
