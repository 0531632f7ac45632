#include "kernel/db/proxies/PvProxyDxfFiler.h"

#include "kernel/db/proxies/PvDbProxyData.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <gtest/gtest.h>

namespace {

struct ProxyDxfFiler : testing::Test, TestDatabase {
    static PvDbProxyData dataOf(DwgVersion version)
    {
        PvDbProxyData data;
        data.dataFormat = static_cast<std::int32_t>(version) | (8 << 16);
        data.dataIsDxf = true;
        return data;
    }

    /// The codes and values that a reader finds, as text.
    std::string groupsOf(const PvDbProxyData& data) const
    {
        PvProxy2OrigDxfFiler reader(database.get());
        reader.startReading(data);
        PvResBufChain items;
        while (!reader.atEndOfObject())
            items.append(reader.readResBuf());
        return describeChain(items.head());
    }

    /// Codes and values written straight into bits, as a damaged or foreign proxy may hold them.
    template <class Write>
    static PvDbProxyData rawData(Write&& write)
    {
        PvDbProxyData data = dataOf(DwgVersion::R2000);
        PvDwgStream stream;
        stream.setVersion(DwgVersion::R2000);
        stream.attachForWriting(data.data);
        write(stream);
        data.dataBits = stream.tell();
        return data;
    }
};

} // namespace

// Every kind of value comes back under its code; texts go to a stream of their own from R2007 on.
TEST_F(ProxyDxfFiler, GroupsComeBackAsTheyWereWritten)
{
    const PvDbObjectId layer = add();
    for (const DwgVersion version : {DwgVersion::R14, DwgVersion::R2000, DwgVersion::R2007, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        PvDbProxyData data = dataOf(version);
        PvProxy2OrigDxfFiler writer(database.get());
        writer.startWriting(data);
        EXPECT_EQ(writer.version(), version);
        writer.writeSubclassName(u"AcDbThing");
        writer.writeDouble(40, 2.5);
        writer.writeString(1, u"Caf\u00e9 text");
        writer.writeInt16(70, 3);
        writer.writeInt32(90, -70000);
        writer.writeInt64(160, 1LL << 40);
        writer.writeObjectId(330, layer);
        writer.writeAngle(50, 1.25);
        writer.writePoint2d(10, {1, 2});
        writer.writeVector3d(210, {0, 0, -1});
        writer.writeBinaryChunk(310, std::vector<std::uint8_t>{0xAB, 0xCD});
        writer.writeHandle(5, PvDbHandle(0x2F));
        writer.writeBool(290, true);
        writer.finish();

        EXPECT_EQ(data.references, PvArray<PvDbObjectId>{layer});
        EXPECT_EQ(data.data.size(), (data.dataBits + 7) / 8);
        EXPECT_EQ(data.textBits > 0, version >= DwgVersion::R2007) << "texts apart from R2007 on";
        EXPECT_EQ(groupsOf(data), "100=AcDbThing 40=2.5 1=Caf\u00e9 text 70=3 90=-70000 160=1099511627776 330=" +
                                      layer.getHandle().toString().toUtf8() +
                                      " 50=1.25 10=(1,2,0) 210=(0,0,-1) 310=ABCD 5=2F 290=1");
    }
}

// A group whose value nobody reads is passed over by its code's type; a group pushed back reads again.
TEST_F(ProxyDxfFiler, ReadsMoveByTheTypesOfTheCodes)
{
    PvDbProxyData data = dataOf(DwgVersion::R2000);
    PvProxy2OrigDxfFiler writer(database.get());
    writer.startWriting(data);
    writer.writeInt32(90, 123456);
    writer.writeString(1, u"label");
    writer.writeSubclassName(u"AcDbEntity");
    writer.writeSubclassName(u"AcDbOther");
    writer.writeInt16(70, 2);
    writer.finish();

    PvProxy2OrigDxfFiler reader(database.get());
    reader.startReading(data);
    EXPECT_EQ(errorOf([&] { reader.readDouble(); }), PvResult::BadDxfSequence) << "no group taken yet";
    EXPECT_EQ(reader.nextItem(), 90);
    EXPECT_EQ(reader.nextItem(), 1) << "the 32-bit value passed over";
    EXPECT_EQ(reader.readString(), u"label");
    reader.pushBackItem();
    EXPECT_EQ(reader.nextItem(), 1);
    EXPECT_EQ(reader.readString(), u"label");
    EXPECT_FALSE(reader.atSubclassData(u"AcDbOther")) << "another marker stays";
    EXPECT_TRUE(reader.atSubclassData(u"AcDbEntity"));
    EXPECT_TRUE(reader.atSubclassData(u"AcDbOther"));
    EXPECT_FALSE(reader.atEndOfObject());
    EXPECT_EQ(reader.nextItem(), 70);
    EXPECT_EQ(reader.readInt16(), 2);
    EXPECT_TRUE(reader.atEndOfObject());
}

// Bools and bytes are 16-bit values in the bits, and any value but 0 is true.
TEST_F(ProxyDxfFiler, BoolsAreShortIntegers)
{
    PvDbProxyData data = dataOf(DwgVersion::R2000);
    PvProxy2OrigDxfFiler writer(database.get());
    writer.startWriting(data);
    writer.writeBool(290, true);
    writer.finish();
    PvDwgStream bits;
    bits.attachBytes(data.data);
    EXPECT_EQ(bits.readInt16(), 290);
    EXPECT_EQ(bits.readInt16(), 1);
    EXPECT_EQ(bits.readInt16(), 0) << "the end code";

    const PvDbProxyData two = rawData([](PvDwgStream& stream) {
        stream.writeInt16(290);
        stream.writeInt16(2);
        stream.writeInt16(0);
    });
    PvProxy2OrigDxfFiler reader(database.get());
    reader.startReading(two);
    EXPECT_EQ(reader.nextItem(), 290);
    EXPECT_TRUE(reader.readBool());
}

TEST_F(ProxyDxfFiler, DataThatCannotHoldTheirGroupsAreRefused)
{
    PvDbProxyData data = dataOf(DwgVersion::R2000);
    PvProxy2OrigDxfFiler writer(database.get());
    writer.startWriting(data);
    EXPECT_EQ(errorOf([&] { writer.writeBinaryChunk(310, std::vector<std::uint8_t>(70000)); }), PvResult::InvalidInput);

    PvProxy2OrigDxfFiler reader(database.get());
    const PvDbProxyData moreIdsThanKept = rawData([](PvDwgStream& stream) {
        stream.writeInt16(330);
        stream.writeInt16(0);
    });
    EXPECT_EQ(errorOf([&] { reader.startReading(moreIdsThanKept); }), PvResult::InvalidIndex);
    const PvDbProxyData cutShort = rawData([](PvDwgStream& stream) { stream.writeInt16(40); });
    EXPECT_NE(errorOf([&] { reader.startReading(cutShort); }), PvResult::Ok);
}

// Into another record the groups go with their codes, and the ids without their values.
TEST_F(ProxyDxfFiler, AnotherRecordGetsTheGroupsButNotTheIds)
{
    PvBinaryData bytes;
    PvDwgStream output;
    output.setVersion(DwgVersion::R2000);
    output.attachForWriting(bytes);
    PvProxy2ProxyDxfFiler writer;
    writer.startWriting(output);
    EXPECT_EQ(writer.version(), DwgVersion::R2000);
    writer.writeObjectId(340, add());
    writer.writeInt16(70, 5);
    writer.writeEndCode();

    PvDwgStream bits;
    bits.attachBytes(bytes);
    bits.setEndBit(output.tell());
    EXPECT_EQ(bits.readInt16(), 340);
    EXPECT_EQ(bits.readInt16(), 70);
    EXPECT_EQ(bits.readInt16(), 5);
    EXPECT_EQ(bits.readInt16(), 0);
    EXPECT_TRUE(bits.atEnd());
}
