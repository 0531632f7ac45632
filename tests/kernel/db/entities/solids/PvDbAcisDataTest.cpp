#include "kernel/db/entities/solids/PvDbAcisData.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

PvSmartPtr<PvModelerGeometryOnDemand> placeholderOf(std::string_view data, PvModelerGeometryPtr& owner)
{
    auto placeholder = PvModelerGeometryOnDemand::create(owner);
    owner = placeholder;
    PvFlatMemStream stream(bytesOf(data));
    EXPECT_EQ(placeholder->in(&stream, nullptr, true), PvResult::Ok);
    return placeholder;
}

std::string textOf(PvStreamBuf& stream)
{
    stream.rewind();
    const PvBinaryData bytes = stream.readBytes(stream.length());
    return {bytes.begin(), bytes.end()};
}

/// A SAT header and one line of `length` letters.
std::string satWithLineOf(std::size_t length)
{
    return "700 0 1 0\n" + std::string(length, 'x') + "\n";
}

} // namespace

/// DXF strings hold 255 bytes: a longer line goes in groups 3 of 255 and ends in a group 1.
TEST(PvDbAcisData, DxfCutsLongLinesIntoGroupsOf255AndReadsThemBack)
{
    const struct {
        std::size_t length;
        std::vector<std::string> groups;
    } kCases[] = {
        {255, {"1=x255"}},
        {256, {"3=x255", "1=x1"}},
        {600, {"3=x255", "3=x255", "1=x90"}},
    };
    TestDatabase drawing;
    for (const auto& [length, groups] : kCases) {
        SCOPED_TRACE(length);
        PvModelerGeometryPtr owner;
        const std::string sat = satWithLineOf(length);
        placeholderOf(sat, owner);
        PvBagFiler filer(drawing.database.get());
        pvDxfWriteAcisData(filer, owner.get());
        std::vector<std::string> written;
        for (const std::string& group : groupsIn(filer.head())) {
            const std::size_t letters = std::ranges::count(group, 'x');
            written.push_back(letters > 0 ? group.substr(0, 2) + "x" + std::to_string(letters) : group);
        }
        std::vector<std::string> expected = {"70=1", "1=700 0 1 0"};
        expected.insert(expected.end(), groups.begin(), groups.end());
        EXPECT_EQ(written, expected);

        const PvBinaryData read = pvDxfReadAcisData(filer);
        EXPECT_EQ(std::string(read.begin(), read.end()), sat);
    }
}

/// An empty line is an empty group, and comes back; CR LF ends one line.
TEST(PvDbAcisData, DxfKeepsEmptyLines)
{
    TestDatabase drawing;
    PvModelerGeometryPtr owner;
    placeholderOf("700 0 1 0\n\nx\r\ny\n", owner);
    PvBagFiler filer(drawing.database.get());
    pvDxfWriteAcisData(filer, owner.get());
    EXPECT_EQ(groupsIn(filer.head()), (std::vector<std::string>{"70=1", "1=700 0 1 0", "1=", "1=x", "1=y"}));
    const PvBinaryData read = pvDxfReadAcisData(filer);
    EXPECT_EQ(std::string(read.begin(), read.end()), "700 0 1 0\n\nx\ny\n");
}

/// Files keep SAT text with its printable characters swapped; the swap is its own inverse.
TEST(PvDbAcisData, SwapsPrintableCharactersBothWays)
{
    std::string text = "body $-1 #\t~!";
    PvBinaryData bytes(text.begin(), text.end());
    pvTransformAcisText(bytes);
    EXPECT_EQ(bytes[0], 159 - 'b');
    EXPECT_EQ(bytes[4], ' ');
    EXPECT_EQ(bytes[10], ' ') << "a tab becomes a space";
    EXPECT_EQ(bytes[11], '!') << "0x7E and 0x21 trade places";
    pvTransformAcisText(bytes);
    std::ranges::replace(text, '\t', ' ');
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}

/// A copy through memory keeps the model in the form the filer's version takes, whatever form it was in.
TEST(PvDbAcisData, DwgBlockFallsBackToTextWhenNoBinaryCanBeMade)
{
    TestDatabase drawing;
    const std::string sat = satWithLineOf(5000);
    PvModelerGeometryPtr owner;
    placeholderOf(sat, owner);
    PvDbDwgCopyFiler filer(drawing.database.get());
    filer.setVersion(DwgVersion::R2010);
    // No modeler is loaded here, so the text cannot become SAB: the block carries the text, in two blocks.
    EXPECT_TRUE(pvDwgWriteAcisData(filer, owner.get(), true));
    filer.seek(0);
    PvModelerGeometryPtr read;
    pvDwgReadAcisData(filer, read, true);
    EXPECT_EQ(filer.remainingBits(), 0u);
    PvMemoryStream out;
    ASSERT_TRUE(read);
    EXPECT_EQ(read->out(out, 0, true), PvResult::Ok);
    EXPECT_EQ(textOf(out), sat);

    PvDbDwgCopyFiler empty(drawing.database.get());
    EXPECT_FALSE(pvDwgWriteAcisData(empty, nullptr, true));
    empty.seek(0);
    pvDwgReadAcisData(empty, read, true);
    EXPECT_FALSE(read);
}

/// Without a modeler the placeholder writes its bytes in their own form only; another form is a failure, not an
/// empty success.
TEST(PvDbAcisData, PlaceholderWritesItsBytesOrFailsForAnotherForm)
{
    TestDatabase drawing;
    const std::string sat = satWithLineOf(10);
    PvModelerGeometryPtr owner;
    const auto placeholder = placeholderOf(sat, owner);
    std::uint32_t word = 0;
    EXPECT_EQ(placeholder->in(nullptr, &word, true), PvResult::Ok);
    EXPECT_EQ(word, ACIS::TypeVersion::kSat | 700);

    PvMemoryStream same;
    EXPECT_EQ(placeholder->out(same, ACIS::TypeVersion::kSat | 700, true), PvResult::Ok);
    EXPECT_EQ(textOf(same), sat);
    PvMemoryStream other;
    EXPECT_EQ(placeholder->out(other, ACIS::TypeVersion::kSab, true), PvResult::GeneralModelingFailure);
    EXPECT_EQ(other.length(), 0u);
}

/// SAB data ends at its marker, whose words a '-' or a string's tag and length join; the bytes after it stay unread.
TEST(PvDbAcisData, BinaryDataEndsAtItsMarker)
{
    const auto sab = [](std::string_view version, std::string_view body) {
        std::string data(PvDummyModelerGeometry::kBinaryMagic);
        data += version;
        data += body;
        return data;
    };
    const std::string v700("\xBC\x02\0\0", 4);
    const std::string v21800("\x28\x55\0\0", 4);
    const struct {
        std::string data;
        std::size_t end;
    } kCases[] = {
        {sab(v700, "xx End-of-ACIS-data after"), 15 + 4 + 19},
        {sab(v700, "\x0E\x03"
                   "End\x0E\x02of\x0E\x04"
                   "ACIS\x0D\x04"
                   "data!"),
         15 + 4 + 21},
        {sab(v21800, "End-of-ASM-data"), 15 + 4 + 15},
        // A false start: the byte that breaks it begins the marker.
        {sab(v700, "End-of-End-of-ACIS-data"), 15 + 4 + 23},
    };
    for (const auto& [data, end] : kCases) {
        SCOPED_TRACE(data);
        PvDummyModelerGeometry placeholder;
        PvFlatMemStream stream(bytesOf(data));
        EXPECT_EQ(placeholder.in(&stream, nullptr, true), PvResult::Ok);
        EXPECT_EQ(placeholder.bytes().size(), end);
        EXPECT_EQ(stream.tell(), end);
    }
    PvDummyModelerGeometry truncated;
    const std::string cut = sab(v700, "End-of-ACIS-da");
    PvFlatMemStream stream(bytesOf(cut));
    EXPECT_PV_ERROR(truncated.in(&stream, nullptr, true), PvResult::ObjectImproperlyRead);
}

TEST(PvDbAcisData, GuidTextRoundTrips)
{
    const PvGUID guid{0x1234ABCD, 0x00EF, 0xA0B1, {1, 2, 3, 4, 5, 6, 7, 0xFF}};
    const PvString text = pvGuidToString(guid);
    EXPECT_EQ(text, u"{1234ABCD-00EF-A0B1-0102-0304050607FF}");
    EXPECT_EQ(pvGuidFromString(text), guid);
    for (const PvStringView malformed : {PvStringView(u"1234ABCD-00EF-A0B1-0102-0304050607FF"),
                                         PvStringView(u"{1234ABCD-00EF-A0B1-0102-03040506070G}"),
                                         PvStringView(u"{1234ABCD+00EF-A0B1-0102-0304050607FF}")})
        EXPECT_PV_ERROR(pvGuidFromString(malformed), PvResult::InvalidInput);
}

/// Files get the ACIS version of their own version; from R2007 on no newer one than the model has, and never below 400.
TEST(PvDbAcisData, FilesGetTheAcisVersionOfTheirVersion)
{
    const struct {
        DwgVersion file;
        std::uint32_t modelVersion;
        std::uint32_t expected;
    } kCases[] = {
        {DwgVersion::R14, 700, 106},   {DwgVersion::R2000, 700, 400},     {DwgVersion::R2004, 700, 20800},
        {DwgVersion::R2007, 700, 700}, {DwgVersion::R2010, 21800, 21500}, {DwgVersion::R2013, 700, 700},
        {DwgVersion::R2013, 300, 400}, {DwgVersion::R2013, 21800, 21800},
    };
    for (const auto& [file, modelVersion, expected] : kCases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(file)) + " " + std::to_string(modelVersion));
        PvModelerGeometryPtr owner;
        placeholderOf(std::to_string(modelVersion) + " 0 1 0\nbody $-1 $-1 $-1 $-1 #\n", owner);
        PvDwgStream filer;
        filer.setVersion(file);
        EXPECT_EQ(pvAcisVersionForFiler(filer, owner.get()), expected);
    }
    PvDbDwgCopyFiler memory;
    memory.setVersion(DwgVersion::R14);
    EXPECT_EQ(pvAcisVersionForFiler(memory, nullptr), 0u) << "a memory filer keeps the model's own";
}
