#include "import/dwf/w2d/reader/W2dReader.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>

namespace {

/// Counts what it is handed.
class CountingActions : public W2dObjectActions
{
public:
    void polylineAction(const W2dPolyline&) override { ++objects; }
    void polygonAction(const W2dPolygon&) override { ++objects; }
    void contourSetAction(const W2dContourSet&) override { ++objects; }
    void imageAction(const W2dImage&) override { ++objects; }
    void textAction(W2dText&&) override { ++objects; }
    void skipped(std::string_view, std::size_t) override { ++skips; }
    int objects = 0;
    int skips = 0;
};

/// Read as the sheet's building pass does or, `measuring`, as its measuring pass does, which skips binary texts.
W2dReadResult readBytes(const std::vector<std::uint8_t>& bytes, CountingActions& actions, bool measuring = false)
{
    return W2dReader(bytes, actions, W2dReader::Options{.measuring = measuring}).read();
}

/// A sheet with an object of each kind that carries a body, in both forms, and where each object ends.
struct Sheet {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> ends;
};

Sheet everyKind(W2dStreamWriter::Form form)
{
    W2dImage image;
    image.format = static_cast<std::uint8_t>(W2dImageFormat::Mapped);
    image.columns = image.rows = 2;
    image.colourMap = {0xFF000000, 0xFFFFFFFF};
    image.data = {0, 1, 1, 0};
    image.maxCorner = {100, 100};
    const W2dPoint bounds[] = {{0, 0}, {100, 0}, {100, 20}, {0, 20}};
    W2dStreamWriter writer(form);
    Sheet sheet;
    const auto end = [&](W2dStreamWriter&) { sheet.ends.push_back(writer.size()); };
    end(writer);
    end(writer.polyline({{0, 0}, {10, 10}, {20, 0}}));
    end(writer.colourRgba(0xFF112233));
    end(writer.font(W2dFont{}));
    end(writer.text({5, 5}, "cut here", bounds));
    end(writer.contours({{{0, 0}, {10, 0}, {10, 10}}}));
    end(writer.gouraudTriangles({{0, 0}, {9, 0}, {0, 9}}, {1, 2, 3}));
    end(writer.ellipse({{50, 50}, 20, 10, 0, 100, 0}));
    end(writer.image(image));
    end(writer.raw("(Units '' ((1 0 0 0)(0 1 0 0)(0 0 1 0)(0 0 0 1)))"));
    end(writer.raw("(Title 'a title')"));
    sheet.bytes = writer.bytes();
    return sheet;
}

/// Cut inside any object, a stream reads as far as it is whole and says where it was cut; cut between two objects,
/// it is a stream without its end record, which reads whole. Reading never runs past the end, in either pass.
TEST(W2dDamagedStream, AStreamCutInsideAnyObjectIsReportedAsCut)
{
    for (const auto& [form, measuring] : {std::pair{W2dStreamWriter::Form::Binary, false},
                                          {W2dStreamWriter::Form::Binary, true},
                                          {W2dStreamWriter::Form::Ascii, false}}) {
        const Sheet sheet = everyKind(form);
        CountingActions all;
        ASSERT_TRUE(readBytes(sheet.bytes, all, measuring).complete);
        for (std::size_t cut = sheet.ends.front(); cut <= sheet.ends.back(); ++cut) {
            const std::vector<std::uint8_t> part(sheet.bytes.begin(),
                                                 sheet.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            CountingActions actions;
            const W2dReadResult result = readBytes(part, actions, measuring);
            const bool between = std::ranges::find(sheet.ends, cut) != sheet.ends.end();
            // ASCII numbers may end anywhere: a cut inside the last number of an object shortens it instead.
            if (form == W2dStreamWriter::Form::Binary || !result.complete) {
                EXPECT_EQ(result.complete, between) << "cut at " << cut << ": " << result.reason;
            }
            EXPECT_LE(actions.objects, all.objects);
            EXPECT_LE(result.offset, cut);
        }
    }
}

/// Counts of 2^31 and more are refused before anything is sized by them, in the measuring pass as in the building one.
TEST(W2dDamagedStream, HugeCountsAreRefusedInBoundedTimeAndMemory)
{
    const auto withBytes = [](std::initializer_list<std::uint8_t> body) {
        std::vector<std::uint8_t> bytes{'(', 'W', '2', 'D', ' ', 'V', '0', '6', '.', '0', '0', ')'};
        bytes.insert(bytes.end(), body);
        return bytes;
    };
    const auto withText = [](std::string_view body) {
        std::string text = "(W2D V06.00)" + std::string(body);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    const std::vector<std::uint8_t> cases[] = {
        withBytes({'k', 0x00, 0x00, 0x00, 0x80}),                         // 2^31 contours
        withBytes({'k', 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}), // one contour of 2^31 - 1 points
        withBytes({'k', 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}), // adding up past 2^32
        withBytes({'g', 0x00, 0x00, 0x00, 0x80}),                                                 // 2^31 Gouraud points
        withBytes({'x', 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80}), // a text of -2^31 units
        withBytes({'x', 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}), // a text of 2^31 - 1 bytes
        withBytes({'{', 0x00, 0x00, 0x00, 0x80, 0x0C, 0x00}),             // an extended object of 2^31 bytes
        withBytes({'p', 0x00, 0xFF, 0xFF}),                               // 65791 points, none given
        withText("P 2147483648 0,0"),
        withText("(Contour 2147483648 1 0,0)"),
        withText("(Contour 1 2147483647 0,0)"),
        withText("(Gouraud 2147483648 0,0 1,2,3,4)"),
        withText("(Image 2,2 6 0 0,0 1,1 2147483648 ab)"),
        withText("(ColorMap 2147483648 1,2,3,4)"),
    };
    for (const bool measuring : {false, true}) {
        for (const auto& bytes : cases) {
            const auto start = std::chrono::steady_clock::now();
            CountingActions actions;
            const W2dReadResult result = readBytes(bytes, actions, measuring);
            EXPECT_FALSE(result.complete) << std::string(bytes.begin() + 12, bytes.end()) << " " << measuring;
            EXPECT_EQ(actions.objects, 0);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
        }
    }
}

TEST(W2dDamagedStream, AnImageWhoseDataIsTooShortForItsObjectIsSkippedAndTheStreamReadsOn)
{
    // An extended binary image whose data size claims more than its object holds: the object's size bounds it.
    W2dImage image;
    image.format = static_cast<std::uint8_t>(W2dImageFormat::Png);
    image.columns = image.rows = 1;
    image.data = {1, 2, 3, 4};
    W2dStreamWriter writer;
    writer.image(image).polyline({{0, 0}, {1, 1}});
    std::vector<std::uint8_t> bytes = writer.bytes();
    const std::size_t sizeField = 12 + 1 + 4 + 2 + 2 + 2 + 8 + 8 + 4;
    bytes[sizeField] = 0xFF; // the data size, now 255 bytes
    CountingActions actions;
    const W2dReadResult result = readBytes(bytes, actions);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(actions.skips, 1);
    EXPECT_EQ(actions.objects, 1); // the polyline after it
}

TEST(W2dDamagedStream, ADwfSheetFromBeforeThePackagesIsReadAfterItsHeader)
{
    for (const std::string_view header : {"(DWF V05.50)", "(DWF V00.55)"}) {
        const std::string text = std::string(header) + "L 0,0 10,10 (EndOfDwf)";
        CountingActions actions;
        const W2dReadResult result = readBytes(std::vector<std::uint8_t>(text.begin(), text.end()), actions);
        EXPECT_TRUE(result.complete) << header;
        EXPECT_EQ(actions.objects, 1) << header;
    }
}

TEST(W2dDamagedStream, AStreamWithoutItsHeaderOrOfAnOlderVersionIsRefused)
{
    for (const std::string_view text : {"(DWF V06.00)", "(W2D V05.00)", "(W2D V0x.00)", "W2D"}) {
        CountingActions actions;
        const W2dReadResult result = readBytes(std::vector<std::uint8_t>(text.begin(), text.end()), actions);
        EXPECT_FALSE(result.complete) << text;
    }
    EXPECT_EQ(
        W2dReader::headerVersion(std::vector<std::uint8_t>{'(', 'W', '2', 'D', ' ', 'V', '0', '6', '.', '0', '1', ')'}),
        601);
}

} // namespace

namespace {

/// Refuses every image, as a drawing might refuse one.
class RefusingActions : public CountingActions
{
public:
    void imageAction(const W2dImage&) override { throw std::runtime_error("refused"); }
};

/// An action's exception leaves the reader after the object that it was given, in either form, so that reading on
/// starts at the next one.
TEST(W2dDamagedStream, AfterAnActionThrowsTheReaderReadsOnFromTheNextObject)
{
    W2dImage image;
    image.format = static_cast<std::uint8_t>(W2dImageFormat::Png);
    image.columns = image.rows = 1;
    image.data = {1, 2, 3};
    for (const auto form : {W2dStreamWriter::Form::Binary, W2dStreamWriter::Form::Ascii}) {
        W2dStreamWriter writer(form);
        writer.image(image).polyline({{0, 0}, {1, 1}});
        const std::vector<std::uint8_t> bytes = writer.bytes();
        RefusingActions actions;
        W2dReader reader(bytes, actions);
        EXPECT_THROW((void)reader.read(), std::runtime_error);
        const W2dReadResult result = reader.read();
        EXPECT_TRUE(result.complete) << result.reason;
        EXPECT_EQ(actions.objects, 1);
    }
}

} // namespace

namespace {

class NodeActions : public W2dObjectActions
{
public:
    void objectNodeAction(const W2dObjectNode& node) override { numbers.push_back(node.number); }
    std::vector<std::int32_t> numbers;
};

/// The node after the last one counts on as 32-bit numbers do, past the largest to the smallest.
TEST(W2dDamagedStream, TheNodeAfterTheLargestNumberIsTheSmallest)
{
    constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
    W2dStreamWriter writer;
    writer.node(kLargest, {}).nextNode();
    NodeActions actions;
    EXPECT_TRUE(W2dReader(writer.bytes(), actions).read().complete);
    EXPECT_EQ(actions.numbers, (std::vector<std::int32_t>{kLargest, std::numeric_limits<std::int32_t>::min()}));
}

} // namespace
