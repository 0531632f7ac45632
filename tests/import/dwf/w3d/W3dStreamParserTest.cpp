#include "import/dwf/w3d/W3dStreamParser.h"
#include "tests/import/dwf/w3d/W3dSampleStreams.h"
#include "tests/import/dwf/w3d/W3dStreamWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

namespace {

/// A record class that counts the records that it was handed whole.
template <class Record>
class Counting final : public Record
{
public:
    explicit Counting(std::map<std::uint8_t, int>& counts) : m_counts(counts) {}
    void execute(std::uint8_t opcode) override { ++m_counts[opcode]; }

private:
    std::map<std::uint8_t, int>& m_counts;
};

struct Parsed {
    W3dParseReport report;
    std::map<std::uint8_t, int> counts;
    int total() const
    {
        int sum = 0;
        for (const auto& [opcode, count] : counts)
            sum += count;
        return sum;
    }
};

template <class Record>
void add(W3dStreamParser& parser, std::map<std::uint8_t, int>& counts, std::initializer_list<std::uint8_t> opcodes)
{
    parser.registerHandler(std::make_unique<Counting<Record>>(counts), opcodes);
}

Parsed parse(std::span<const std::uint8_t> bytes)
{
    Parsed parsed;
    W3dStreamParser parser;
    namespace op = W3dOpcode;
    add<W3dFileInfoRecord>(parser, parsed.counts, {op::kFileInfo});
    add<W3dSegmentRecord>(parser, parsed.counts, {op::kOpenSegment, op::kIncludeSegment, op::kStyleSegment});
    add<W3dCloseSegmentRecord>(parser, parsed.counts, {op::kCloseSegment});
    add<W3dReopenSegmentRecord>(parser, parsed.counts, {op::kReopenSegment});
    add<W3dInstanceRecord>(parser, parsed.counts, {op::kInstance});
    add<W3dClipRectangleRecord>(parser, parsed.counts, {op::kClipRectangle});
    add<W3dClipRegionRecord>(parser, parsed.counts, {op::kClipRegion});
    add<W3dCameraRecord>(parser, parsed.counts, {op::kCamera, op::kView});
    add<W3dVisibilityRecord>(parser, parsed.counts, {op::kVisibility});
    add<W3dColorRecord>(parser, parsed.counts, {op::kColor});
    add<W3dColorRgbRecord>(parser, parsed.counts, {op::kColorRgb});
    add<W3dMatrixRecord>(parser, parsed.counts, {op::kModellingMatrix});
    add<W3dEnumeratedRecord>(parser, parsed.counts, {op::kHandedness, op::kTextAlignment});
    add<W3dSizeRecord>(parser, parsed.counts, {op::kLineWeight, op::kTextSpacing});
    add<W3dTextFontRecord>(parser, parsed.counts, {op::kTextFont});
    add<W3dUserOptionsRecord>(parser, parsed.counts, {op::kUserOptions});
    add<W3dLineRecord>(parser, parsed.counts, {op::kLine});
    add<W3dPolypointRecord>(parser, parsed.counts, {op::kPolyline, op::kPolygon});
    add<W3dCircleRecord>(parser, parsed.counts, {op::kCircle, op::kCircularArc});
    add<W3dEllipseRecord>(parser, parsed.counts, {op::kEllipse, op::kEllipticalArc});
    add<W3dNurbsCurveRecord>(parser, parsed.counts, {op::kNurbsCurve});
    add<W3dNurbsSurfaceRecord>(parser, parsed.counts, {op::kNurbsSurface});
    add<W3dMeshRecord>(parser, parsed.counts, {op::kMesh});
    add<W3dTextRecord>(parser, parsed.counts, {op::kText, op::kTextWithEncoding});
    add<W3dShellRecord>(parser, parsed.counts, {op::kShell});
    parsed.report = parser.parse(bytes);
    return parsed;
}

} // namespace

TEST(W3dStreamParser, ReadsEveryRecordPlainAndInACompressedBody)
{
    for (const bool compressed : {false, true}) {
        const Parsed parsed = parse(w3dEveryRecordStream(compressed));
        EXPECT_TRUE(parsed.report.complete) << compressed;
        EXPECT_TRUE(parsed.report.warnings.empty())
            << (parsed.report.warnings.empty() ? "" : parsed.report.warnings[0]);
        EXPECT_EQ(parsed.total(), kW3dEveryRecordCount) << compressed;
    }
}

TEST(W3dStreamParser, RecordsAfterACompressedBodyAreReadInThePlainBytesThatFollowIt)
{
    W3dStreamWriter writer;
    writer.startCompression().line({0, 0, 0}, {1, 0, 0}).stopCompression().line({0, 0, 0}, {2, 0, 0});
    const Parsed parsed = parse(writer.bytes());
    EXPECT_TRUE(parsed.report.complete);
    EXPECT_EQ(parsed.counts.at(W3dOpcode::kLine), 2);
}

/// A model is metered as its records are read, a block of the stream at a time, also where they lie in one
/// compressed body, as the records of most models do.
TEST(W3dStreamParser, ProgressIsToldBlockByBlockInsideACompressedBody)
{
    W3dStreamWriter writer;
    writer.startCompression();
    // Coordinates that a zlib body does not squeeze to nothing: the body spans many blocks of the stream.
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 1000.0f;
    };
    for (int i = 0; i < 20000; ++i)
        writer.line({next(), next(), next()}, {next(), next(), next()});
    writer.stopCompression();
    const std::vector<std::uint8_t> stream = writer.bytes();
    constexpr std::size_t kBlock = 16384;
    ASSERT_GT(stream.size(), 20 * kBlock);

    std::vector<double> told;
    W3dStreamParser parser;
    std::map<std::uint8_t, int> counts;
    add<W3dFileInfoRecord>(parser, counts, {W3dOpcode::kFileInfo});
    add<W3dLineRecord>(parser, counts, {W3dOpcode::kLine});
    ASSERT_TRUE(parser.parse(stream, [&](double fraction) { told.push_back(fraction); }).complete);
    ASSERT_EQ(counts.at(W3dOpcode::kLine), 20000);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), 1.0);
    // One report a block, give or take the record that ends it.
    EXPECT_GE(told.size(), stream.size() / kBlock - 1);
    EXPECT_LE(told.size(), stream.size() / kBlock + 1);
    for (std::size_t i = 1; i < told.size(); ++i)
        EXPECT_GT(told[i], told[i - 1]) << i;
}

TEST(W3dStreamParser, AShellInAFormNotReadIsPassedOverWithOneWarningForEachForm)
{
    W3dStreamWriter writer;
    writer.compressedShell(0x01, 100, 40)
        .compressedShell(0x01, 7, 3)
        .compressedShell(0x02, 3, 9)
        .compressedShell(0x40 | 0x80, 3, 5)
        .compressedShell(0x04, 3, 0)
        .line({0, 0, 0}, {1, 0, 0});
    const Parsed parsed = parse(writer.bytes());
    EXPECT_TRUE(parsed.report.complete);
    EXPECT_EQ(parsed.counts.count(W3dOpcode::kShell), 0u);
    EXPECT_EQ(parsed.counts.at(W3dOpcode::kLine), 1);
    ASSERT_EQ(parsed.report.warnings.size(), 3u); // compressed points, compressed faces, tristrips
    EXPECT_NE(parsed.report.warnings[0].find("compressed points"), std::string::npos);
}

TEST(W3dStreamParser, ARecordOfAFormWithoutLengthEndsTheStreamAndKeepsWhatCameBefore)
{
    const auto withRecord = [](const std::function<void(W3dStreamWriter&)>& record) {
        W3dStreamWriter writer;
        writer.line({0, 0, 0}, {1, 0, 0});
        record(writer);
        writer.line({0, 0, 0}, {2, 0, 0});
        return writer.bytes();
    };
    const std::pair<const char*, std::function<void(W3dStreamWriter&)>> cases[] = {
        {"an instance", [](W3dStreamWriter& w) { w.opcode(0x26).i32(1); }},
        {"a NURBS surface", [](W3dStreamWriter& w) { w.opcode(0x41).u8(0); }},
        {"an opcode without a handler", [](W3dStreamWriter& w) { w.opcode(0x99); }},
        {"a colour of another channel", [](W3dStreamWriter& w) { w.opcode(0x22).geometryMask(1).u8(2); }},
        {"compressed polyline points", [](W3dStreamWriter& w) { w.opcode(0x4C).i32(-3); }},
        {"a font option of unknown form", [](W3dStreamWriter& w) { w.opcode(0x46).u16(0x4).u16(0); }},
        {"a shell with optional attributes", [](W3dStreamWriter& w) { w.opcode(0x53).u8(0x08); }},
        {"a NURBS curve option", [](W3dStreamWriter& w) { w.opcode(0x4E).u8(0x10); }},
    };
    for (const auto& [what, record] : cases) {
        const Parsed parsed = parse(withRecord(record));
        EXPECT_FALSE(parsed.report.complete) << what;
        EXPECT_EQ(parsed.counts.at(W3dOpcode::kLine), 1) << what;
        EXPECT_EQ(parsed.report.warnings.size(), 1u) << what;
    }
}

TEST(W3dStreamParser, AStreamCutAtAnyByteKeepsTheRecordsBeforeTheCut)
{
    for (const bool compressed : {false, true}) {
        const std::vector<std::uint8_t> whole = w3dEveryRecordStream(compressed);
        int previous = 0;
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const Parsed parsed = parse(std::span(whole).first(size));
            EXPECT_FALSE(parsed.report.complete) << size;
            EXPECT_FALSE(parsed.report.warnings.empty()) << size;
            // A plain stream keeps each record that ends before the cut; a compressed one those that inflate.
            EXPECT_LE(parsed.total(), kW3dEveryRecordCount) << size;
            if (!compressed) {
                EXPECT_GE(parsed.total(), previous) << size;
            }
            previous = parsed.total();
        }
    }
}

TEST(W3dStreamParser, CountsBeyondTheBytesLeftCutTheRecordShortWithoutSizingAnything)
{
    constexpr std::int32_t kHuge[] = {0x7FFFFFFF, static_cast<std::int32_t>(0x80000000u), 0x40000000};
    using Record = std::function<void(W3dStreamWriter&, std::int32_t)>;
    const std::pair<const char*, Record> cases[] = {
        {"polyline points", [](W3dStreamWriter& w, std::int32_t n) { w.opcode(0x4C).i32(n); }},
        {"shell points", [](W3dStreamWriter& w, std::int32_t n) { w.opcode(0x53).u8(0).i32(n); }},
        {"shell faces", [](W3dStreamWriter& w, std::int32_t n) { w.opcode(0x53).u8(0).i32(0).i32(n); }},
        {"compressed shell points", [](W3dStreamWriter& w, std::int32_t n) { w.opcode(0x53).u8(1).i32(3).i32(n); }},
        {"text bytes", [](W3dStreamWriter& w, std::int32_t n) { w.opcode(0x54).point({}).i32(n); }},
        {"long name", [](W3dStreamWriter& w, std::int32_t n) { w.opcode(0x28).u8(255).i32(n); }},
        {"clip region", [](W3dStreamWriter& w, std::int32_t n) { w.opcode(0x4F).u8(0).i32(n); }},
        {"mesh", [](W3dStreamWriter& w, std::int32_t n) { w.opcode(0x4D).i32(n).i32(n); }},
        {"NURBS points", [](W3dStreamWriter& w, std::int32_t n) { w.opcode(0x4E).u8(0x3).u8(3).i32(n); }},
    };
    const auto began = std::chrono::steady_clock::now();
    for (const auto& [what, record] : cases) {
        for (const std::int32_t count : kHuge) {
            W3dStreamWriter writer;
            writer.line({0, 0, 0}, {1, 0, 0});
            record(writer, count);
            writer.raw(std::vector<std::uint8_t>(64, 0));
            const Parsed parsed = parse(writer.bytes());
            EXPECT_FALSE(parsed.report.complete) << what << " " << count;
            EXPECT_EQ(parsed.counts.at(W3dOpcode::kLine), 1) << what;
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

TEST(W3dStreamParser, ADamagedBodyKeepsWhatInflatedBeforeTheDamage)
{
    W3dStreamWriter writer;
    writer.startCompression();
    for (int i = 0; i < 200; ++i)
        writer.line({static_cast<float>(i), 0, 0}, {static_cast<float>(i), 1, 0});
    std::vector<std::uint8_t> bytes = writer.bytes();
    const std::size_t body = writer.size(); // after the start of compression
    for (std::size_t at = body + bytes.size() / 2; at < bytes.size() - 8; ++at)
        bytes[at] ^= 0x5A;
    const Parsed parsed = parse(bytes);
    EXPECT_FALSE(parsed.report.complete);
    EXPECT_FALSE(parsed.report.warnings.empty());
    const auto lines = parsed.counts.find(W3dOpcode::kLine);
    EXPECT_LT(lines == parsed.counts.end() ? 0 : lines->second, 200);
}

TEST(W3dStreamParser, AStreamOfAnotherKindIsNotRead)
{
    const std::string_view text = "HSF";
    const Parsed parsed = parse({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    EXPECT_FALSE(parsed.report.complete);
    EXPECT_EQ(parsed.total(), 0);
    ASSERT_EQ(parsed.report.warnings.size(), 1u);
}
