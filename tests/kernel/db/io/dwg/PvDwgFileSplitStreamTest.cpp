#include "kernel/db/io/dwg/PvDwgFileSplitStream.h"

#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint16_t kLongTextSize = 0x8000;

/// A record of the R2010 layout: a short as its data, a text part holding `text` (if any), and one handle reference.
struct Record {
    PvBinaryData bytes;
    std::uint64_t dataBitSize = 0;
};

Record recordWithText(const std::optional<PvString>& text)
{
    Record record;
    PvDwgStream writer;
    writer.attachForWriting(record.bytes);
    writer.writeInt16(77);
    if (text) {
        PvBinaryData textBytes;
        PvDwgR21Stream textWriter;
        textWriter.attachForWriting(textBytes);
        textWriter.writeString(*text);
        const std::uint64_t textBits = textWriter.tell();
        writer.writeBitBuffer({textBytes, textBits});
        // The size follows the texts; a long one puts its high part first, so that it lies further from the flag.
        if (textBits >= kLongTextSize) {
            writer.writeRawInt16(static_cast<std::int16_t>(textBits >> 15));
            writer.writeRawInt16(static_cast<std::int16_t>((textBits & (kLongTextSize - 1)) | kLongTextSize));
        } else {
            writer.writeRawInt16(static_cast<std::int16_t>(textBits));
        }
    }
    writer.writeBool(text.has_value());
    record.dataBitSize = writer.tell();
    writer.writeHandleRef({PvDwgHandleRef::kSoftPointer, 0x2A});
    return record;
}

PvDwgFileSplitStream& attach(PvDwgFileSplitStream& stream, const Record& record)
{
    stream.setVersion(DwgVersion::R2010);
    stream.attachRecord(record.bytes);
    stream.setUpSubStreams(record.dataBitSize);
    return stream;
}

} // namespace

TEST(PvDwgFileSplitStream, FindsTextsOfEitherSizeFormBeforeTheFlag)
{
    const struct {
        const char* name;
        std::size_t length;
    } kCases[] = {{"short", 5}, {"long", 2100}};
    for (const auto& [name, length] : kCases) {
        SCOPED_TRACE(name);
        const PvString text(std::u16string(length, u'x'));
        const Record record = recordWithText(text);
        PvDwgFileSplitStream stream;
        attach(stream, record);
        EXPECT_EQ(stream.readInt16(), 77);
        EXPECT_TRUE(stream.isDataUsedUp());
        EXPECT_EQ(stream.readString(), text);
        EXPECT_TRUE(stream.isTextUsedUp());
        EXPECT_EQ(stream.skipUnreadReferences(), 1u);
    }
}

TEST(PvDwgFileSplitStream, RecordWithoutTextsRefusesToReadOne)
{
    const Record record = recordWithText(std::nullopt);
    PvDwgFileSplitStream stream;
    attach(stream, record);
    EXPECT_EQ(stream.readInt16(), 77);
    EXPECT_TRUE(stream.isDataUsedUp());
    EXPECT_EQ(errorOf([&] { stream.readString(); }), PvResult::ObjectImproperlyRead);
}

TEST(PvDwgFileSplitStream, RefusesADataSizeBeyondTheRecordOrBeforeThePosition)
{
    const Record record = recordWithText(PvString(u"ab"));
    PvDwgFileSplitStream stream;
    stream.setVersion(DwgVersion::R2010);
    stream.attachRecord(record.bytes);
    EXPECT_EQ(errorOf([&] { stream.setUpSubStreams(record.bytes.size() * 8 + 1); }), PvResult::ObjectImproperlyRead);
    stream.readInt16();
    EXPECT_EQ(errorOf([&] { stream.setUpSubStreams(stream.tell() - 1); }), PvResult::ObjectImproperlyRead);
}

TEST(PvDwgFileSplitStream, ReadsTheThreeFormsOfTheObjectTypeFromR2010)
{
    PvBinaryData bytes;
    PvDwgStream writer;
    writer.attachForWriting(bytes);
    writer.writeBB(0);
    writer.writeUInt8(0x13);
    writer.writeBB(1);
    writer.writeUInt8(0x05);
    writer.writeBB(2);
    writer.writeRawInt16(0x2F4);

    PvDwgFileSplitStream stream;
    stream.setVersion(DwgVersion::R2010);
    stream.attachRecord(bytes);
    EXPECT_EQ(stream.readObjectType(), 0x13);
    EXPECT_EQ(stream.readObjectType(), 0x1F5);
    EXPECT_EQ(stream.readObjectType(), 0x2F4);
}

// Older records keep newer data in that layout whole: the texts come apart from the fields.
TEST(PvDwgFileSplitStream, SplitsTheTextsOffDataOfTheNewerLayout)
{
    for (const std::optional<PvString>& text : {std::optional<PvString>(u"Caf\u00e9"), std::optional<PvString>()}) {
        SCOPED_TRACE(text ? "texts" : "none");
        const Record record = recordWithText(text);
        PvDwgBitBuffer data{record.bytes, record.dataBitSize};
        const PvDwgBitBuffer texts = pvDwgSplitStringStream(data);
        EXPECT_EQ(data.bitLength, 10u) << "the short 77: two bits of form, one byte";
        PvDwgStream fields(data.bytes);
        fields.setEndBit(data.bitLength);
        EXPECT_EQ(fields.readInt16(), 77);
        if (text) {
            PvDwgR21Stream strings(texts.bytes);
            strings.setEndBit(texts.bitLength);
            EXPECT_EQ(strings.readString(), *text);
            EXPECT_TRUE(strings.atEnd());
        } else {
            EXPECT_EQ(texts.bitLength, 0u);
        }
    }
    PvDwgBitBuffer flagWithoutSize{{0x80}, 1};
    EXPECT_EQ(errorOf([&] { pvDwgSplitStringStream(flagWithoutSize); }), PvResult::ObjectImproperlyRead);
    EXPECT_EQ(flagWithoutSize.bitLength, 1u) << "left as it was";
}

TEST(PvDwgFileSplitStream, WritesAReferenceRelativelyWhereThatIsNoLonger)
{
    struct Case {
        std::uint64_t base;
        std::uint64_t target;
        PvBinaryData bytes;
    };
    const Case cases[] = {
        {0x100, 0x101, {0x60}},
        {0x100, 0xFF, {0x80}},
        {0x100, 0x1FF, {0xA1, 0xFF}},
        {0x1000000, 0x200, {0x42, 0x02, 0x00}},
        {0x10000, 0x200, {0xC2, 0xFE, 0x00}},
        {0x100, 0, {0x40}},
    };
    TestDatabase drawing;
    for (const auto& [base, target, bytes] : cases) {
        PvBinaryData written;
        PvDwgStream writer;
        writer.attachForWriting(written);
        writer.writeHandleRef(PvDwgHandleRef::relativeTo(base, target));
        EXPECT_EQ(written, bytes) << std::hex << base << " to " << target;

        PvDwgFileSplitStream reader;
        reader.setDatabase(drawing.database.get());
        reader.setVersion(DwgVersion::R2000);
        reader.setSeparateHandleStream(false);
        reader.attachRecord(written);
        reader.setCurrentObject(drawing.database->getObjectId(PvDbHandle(base), true));
        const PvDbObjectId expected = target ? drawing.database->getObjectId(PvDbHandle(target), true) : PvDbObjectId();
        EXPECT_EQ(reader.readSoftPointerId(), expected) << std::hex << base << " to " << target;
    }
}
