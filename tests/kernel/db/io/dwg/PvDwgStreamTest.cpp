#include "kernel/db/io/dwg/PvDwgStream.h"

#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

#include <bit>
#include <bitset>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

/// Short codes in binary and whole bytes as numbers, as the format's description gives them.
std::string bits(std::string code, std::initializer_list<unsigned> bytes = {})
{
    for (const unsigned byte : bytes)
        code += std::bitset<8>(byte).to_string();
    return code;
}

PvDwgBitBuffer pack(const std::string& digits)
{
    PvDwgBitBuffer buffer{PvBinaryData((digits.size() + 7) / 8), digits.size()};
    for (std::size_t i = 0; i < digits.size(); ++i)
        buffer.bytes[i / 8] |= (digits[i] - '0') << (7 - i % 8);
    return buffer;
}

/// The value is written as the digits and read from them, at every offset in a byte.
template <class Value, class Read, class Write>
void expectForm(Read read, Write write, const Value& value, const std::string& digits)
{
    for (std::size_t offset = 0; offset < 8; ++offset) {
        const PvDwgBitBuffer expected = pack(std::string(offset, '1') + digits);
        PvDwgStream stream;
        stream.attachBitBuffer(expected);
        stream.seek(offset);
        EXPECT_EQ(std::invoke(read, stream), value) << digits;
        EXPECT_TRUE(stream.atEnd()) << digits;

        PvBinaryData written;
        stream.attachForWriting(written);
        stream.writeBitBuffer(pack(std::string(offset, '1')));
        std::invoke(write, stream, value);
        EXPECT_EQ(stream.endBit(), expected.bitLength) << digits;
        EXPECT_EQ(written, expected.bytes) << digits;
    }
}

using Stream = PvDwgStream;

TEST(PvDwgStream, UsesTheShortestFormOfEachValue)
{
    const std::pair<std::int16_t, std::string> shorts[] = {
        {0, "10"}, {256, "11"}, {255, bits("01", {255})}, {257, bits("00", {1, 1})}, {-2, bits("00", {0xFE, 0xFF})}};
    for (const auto& [value, digits] : shorts)
        expectForm(&Stream::readInt16, &Stream::writeInt16, value, digits);

    const std::pair<std::int32_t, std::string> longs[] = {
        {0, "10"}, {15, bits("01", {15})}, {256, bits("00", {0, 1, 0, 0})}};
    for (const auto& [value, digits] : longs)
        expectForm(&Stream::readInt32, &Stream::writeInt32, value, digits);

    const std::pair<double, std::string> reals[] = {
        {0.0, "10"}, {1.0, "01"}, {-1.5, bits("00", {0, 0, 0, 0, 0, 0, 0xF8, 0xBF})}};
    for (const auto& [value, digits] : reals)
        expectForm(&Stream::readDouble, &Stream::writeDouble, value, digits);

    expectForm(&Stream::readInt64, &Stream::writeInt64, std::int64_t{0x010203}, bits("011", {3, 2, 1}));
    expectForm(&Stream::readHandle, &Stream::writeHandle, PvDbHandle(0x1F02), bits("", {0x02, 0x1F, 0x02}));
    expectForm(&Stream::readString, &Stream::writeString, PvString(u"a\u00E9"), bits("01", {2, 'a', 0xE9}));
    expectForm(&Stream::readExtrusion, &Stream::writeExtrusion, PvGeVector3d::kZAxis, "1");
    expectForm(&Stream::readThickness, &Stream::writeThickness, 1.0, "001");
}

TEST(PvDwgStream, PatchesTheBytesOfADefault)
{
    const double base = std::bit_cast<double>(0x4011'2233'4455'6677);
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0x4011'2233'4455'6677, "00"},
        {0x4011'2233'0403'0201, bits("01", {1, 2, 3, 4})},
        {0x4011'0605'0403'0201, bits("10", {5, 6, 1, 2, 3, 4})},
        {0x4007'0605'0403'0201, bits("11", {1, 2, 3, 4, 5, 6, 7, 0x40})},
    };
    for (const auto& [pattern, digits] : cases)
        expectForm([base](Stream& stream) { return stream.readDoubleWithDefault(base); },
                   [base](Stream& stream, double value) { stream.writeDoubleWithDefault(value, base); },
                   std::bit_cast<double>(pattern), digits);
}

TEST(PvDwgStream, RefusesInvalidFormsAndReadsPastTheEnd)
{
    const std::pair<std::function<void(Stream&)>, std::string> cases[] = {
        {&Stream::readInt32, bits("11", {0, 0, 0, 0})},
        {&Stream::readDouble, bits("11", {0, 0, 0, 0, 0, 0, 0, 0})},
        {&Stream::readHandle, bits("", {0x59, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {&Stream::readUInt8, "1111111"},
        {&Stream::readString, bits("01", {2, 'a'})},
        {&Stream::readBool, ""},
    };
    for (const auto& entry : cases) {
        const PvDwgBitBuffer buffer = pack(entry.second);
        Stream stream;
        stream.attachBitBuffer(buffer);
        EXPECT_EQ(codeThrownBy([&] { entry.first(stream); }), PvResult::ObjectImproperlyRead) << entry.second;
    }
    EXPECT_EQ(codeThrownBy([] { Stream().seek(-1); }), PvResult::OutOfRange);
    EXPECT_EQ(codeThrownBy([] { Stream().setEndBit(1); }), PvResult::ObjectImproperlyRead);
}

/// A number that is not finite reads as 0, and the drawing is told so once, however many it holds.
TEST(PvDwgStream, TamesDamagedNumbers)
{
    EmptyTestDatabase drawing;
    PvBinaryData bytes;
    Stream stream;
    stream.setDatabase(drawing.database.get());
    stream.attachForWriting(bytes);
    stream.writePoint3d({1e300, -1e300, 1});
    stream.seek(0);
    EXPECT_EQ(stream.readPoint3d(), PvGePoint3d(1e100, -1e100, 1));
    stream.seek(0);
    EXPECT_EQ(stream.readScale3d().sx, 1e300);
    EXPECT_TRUE(drawing.host.warnings.empty());

    for (const double damaged : {std::nan(""), -std::numeric_limits<double>::infinity()}) {
        Stream again;
        again.setDatabase(drawing.database.get());
        again.attachForWriting(bytes);
        again.writePoint3d({damaged, 2, damaged});
        again.writeDoubleWithDefault(damaged, 1);
        again.seek(0);
        EXPECT_EQ(again.readPoint3d(), PvGePoint3d(0, 2, 0));
        EXPECT_EQ(again.readDoubleWithDefault(1), 0);
    }
    EXPECT_EQ(drawing.host.warnings,
              std::vector<std::string>{"Numbers in the file that are not finite or do not parse were read as 0"});
}

TEST(PvDwgStream, OverwritesInPlaceAndHandsOverTheRest)
{
    PvBinaryData bytes;
    Stream stream;
    stream.attachForWriting(bytes);
    stream.writeBitBuffer(pack(std::string(15, '1')));
    stream.seek(5);
    stream.writeUInt8(0);
    stream.seek(2);
    const PvDwgBitBuffer rest = stream.readBitBuffer();
    EXPECT_EQ(rest.bitLength, 13u);
    EXPECT_EQ(rest.bytes, pack("1110000000011").bytes);
}

TEST(PvDwgStream, DropsTheTerminatorOfNarrowTextAndCountsWideTextInUnits)
{
    const PvDwgBitBuffer buffer = pack(bits("01", {2, 'a', 0, 0x2D, 0x4E}));
    EXPECT_EQ(Stream(buffer.bytes).readString(), u"a");
    EXPECT_EQ(PvDwgR21Stream(buffer.bytes).readString(), u"a\u4E2D");
}

} // namespace
