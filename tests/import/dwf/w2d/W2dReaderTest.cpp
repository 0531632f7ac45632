#include "import/dwf/w2d/reader/W2dReader.h"
#include "import/dwf/w2d/reader/W2dBounds.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

class TextActions : public W2dObjectActions
{
public:
    void textAction(W2dText&& text) override { texts.push_back(std::move(text)); }
    std::vector<W2dText> texts;
};

class PolylineActions : public W2dObjectActions
{
public:
    void polylineAction(const W2dPolyline& polyline) override { polylines.push_back(polyline.points); }
    void polygonAction(const W2dPolygon& polygon) override { polylines.push_back(polygon.points); }
    std::vector<W2dPoints> polylines;
};

/// The number of the rendition that each drawable and each layer saw.
class VersionActions : public W2dObjectActions
{
public:
    explicit VersionActions(const W2dReader*& reader) : m_reader(reader) {}
    void polylineAction(const W2dPolyline&) override { drawn.push_back(m_reader->rendition().version); }
    void polygonAction(const W2dPolygon&) override { drawn.push_back(m_reader->rendition().version); }
    void textAction(W2dText&&) override { drawn.push_back(m_reader->rendition().version); }
    void layerAction(const W2dLayer&) override { layers.push_back(m_reader->rendition().version); }
    std::vector<std::uint64_t> drawn;
    std::vector<std::uint64_t> layers;

private:
    const W2dReader*& m_reader;
};

/// A binary text at (1, 2) whose string is `units` as UTF-16, as the format writes those: a negative count of units.
std::string utf16Text(std::u16string_view units)
{
    std::string bytes = "x";
    const auto append = [&](const void* from, std::size_t size) { bytes.append(static_cast<const char*>(from), size); };
    const std::int32_t fields[] = {1, 2, -static_cast<std::int32_t>(units.size())};
    append(fields, sizeof(fields));
    append(units.data(), units.size() * sizeof(char16_t));
    return bytes;
}

/// A reader that only measures skips the strings of binary texts and gives the same lengths, in UTF-16 units, as one
/// that reads them: ASCII, UTF-8 of two to four bytes a character, and UTF-16.
TEST(W2dReader, AMeasuringReaderGivesTheLengthsOfTextsItDoesNotRead)
{
    W2dStreamWriter writer;
    writer.text({0, 0}, "Room 12");
    writer.text({0, 0}, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x98\x80");
    writer.raw(utf16Text(u"\u00E9t\u00E9 \u20AC"));
    writer.text({0, 0}, "");
    const std::vector<std::uint8_t> bytes = writer.bytes();

    TextActions read;
    ASSERT_TRUE(W2dReader(bytes, read).read().complete);
    TextActions measured;
    ASSERT_TRUE(W2dReader(bytes, measured, W2dReader::Options{.measuring = true}).read().complete);

    ASSERT_EQ(read.texts.size(), 4u);
    ASSERT_EQ(measured.texts.size(), read.texts.size());
    const std::size_t expected[] = {7, 10, 5, 0};
    // Plain ASCII stays in the stream's bytes; other strings are decoded.
    EXPECT_EQ(read.texts[0].ascii, "Room 12");
    EXPECT_TRUE(read.texts[0].string.isEmpty());
    for (std::size_t i = 0; i < read.texts.size(); ++i) {
        const W2dText& text = read.texts[i];
        EXPECT_EQ(text.length, text.ascii.empty() ? text.string.view().size() : text.ascii.size()) << i;
        EXPECT_EQ(text.length, expected[i]) << i;
        EXPECT_EQ(measured.texts[i].length, expected[i]) << i;
        EXPECT_TRUE(measured.texts[i].string.isEmpty() && measured.texts[i].ascii.empty()) << i;
        EXPECT_EQ(measured.texts[i].position, read.texts[i].position) << i;
    }
}

/// The rendition's number stays while only drawables follow each other, and changes with each object that sets an
/// attribute, in either form, whatever it sets; what the actions see during such an object, as a layer, is a number
/// of its own. No two readers share a number.
TEST(W2dReader, TheRenditionTakesANewNumberAtEachObjectThatMaySetAttributes)
{
    using Form = W2dStreamWriter::Form;
    using Set = void (*)(W2dStreamWriter&);
    const Set sets[] = {
        [](W2dStreamWriter& w) { w.colourIndex(3); },     [](W2dStreamWriter& w) { w.colourRgba(0xFF102030u); },
        [](W2dStreamWriter& w) { w.lineWeight(10); },     [](W2dStreamWriter& w) { w.linePattern(2); },
        [](W2dStreamWriter& w) { w.visible(false); },     [](W2dStreamWriter& w) { w.fill(true); },
        [](W2dStreamWriter& w) { w.layer(2, "B"); },      [](W2dStreamWriter& w) { w.node(4, "N"); },
        [](W2dStreamWriter& w) { w.font({}); },           [](W2dStreamWriter& w) { w.raw("(DashPattern 40 10,5)"); },
        [](W2dStreamWriter& w) { w.raw("(Unknown 1)"); },
    };
    for (const Form form : {Form::Binary, Form::Ascii}) {
        for (std::size_t i = 0; i < std::size(sets); ++i) {
            W2dStreamWriter writer(form);
            writer.polyline({{0, 0}, {10, 10}});
            // An ASCII text is an extended object, which may set attributes.
            if (form == Form::Binary)
                writer.text({0, 0}, "A");
            else
                writer.polyline({{0, 0}, {10, 10}});
            sets[i](writer);
            writer.polyline({{0, 0}, {10, 10}});
            const std::vector<std::uint8_t> bytes = writer.bytes();
            std::vector<std::uint64_t> seen;
            for (int run = 0; run < 2; ++run) {
                const W2dReader* current = nullptr;
                VersionActions actions(current);
                W2dReader reader(bytes, actions);
                current = &reader;
                ASSERT_TRUE(reader.read().complete) << i;
                ASSERT_EQ(actions.drawn.size(), 3u) << i;
                EXPECT_NE(actions.drawn[0], 0u) << i;
                EXPECT_EQ(actions.drawn[1], actions.drawn[0]) << i;
                EXPECT_NE(actions.drawn[2], actions.drawn[1]) << static_cast<int>(form) << " " << i;
                for (const std::uint64_t layer : actions.layers)
                    EXPECT_TRUE(layer != actions.drawn[1] && layer != actions.drawn[2]) << i;
                seen.insert(seen.end(), actions.drawn.begin(), actions.drawn.end());
            }
            EXPECT_NE(seen[0], seen[3]) << i;
        }
    }
}

/// Each polyline and polygon has its own points, longer or shorter than the one before, whose storage it reuses.
TEST(W2dReader, PointSetsOfAnyLengthFollowOneAnother)
{
    const std::vector<W2dPoints> written = {
        {{0, 0}, {10, 0}, {10, 10}}, {{5, 5}}, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {70000, -80000}}, {{0, 0}, {1, 1}}};
    W2dStreamWriter writer;
    for (std::size_t i = 0; i < written.size(); ++i) {
        writer.fill(i % 2 == 1);
        writer.polyline(written[i]);
    }
    PolylineActions actions;
    ASSERT_TRUE(W2dReader(writer.bytes(), actions).read().complete);
    EXPECT_EQ(actions.polylines, written);
}

/// Relative points of every count, in 16-bit and 32-bit offsets, each from the one before and the first from the last
/// point of the set before, wrapping around as 32-bit coordinates do.
TEST(W2dReader, RelativePointsOfAnyCountFollowOnFromTheLastOne)
{
    constexpr std::uint8_t kPolyline16 = 0x10, kPolyline32 = 'p';
    for (const bool narrow : {true, false}) {
        std::string bytes = "(W2D V06.00)";
        const auto append = [&](auto number) { bytes.append(reinterpret_cast<const char*>(&number), sizeof number); };
        std::vector<W2dPoints> expected;
        W2dPoint current;
        constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
        for (int count = 1; count <= 9; ++count) {
            bytes.push_back(static_cast<char>(narrow ? kPolyline16 : kPolyline32));
            bytes.push_back(static_cast<char>(count));
            W2dPoints points;
            for (int i = 0; i < count; ++i) {
                const std::int32_t dx = (i % 3 - 1) * (narrow ? 30000 : kLargest), dy = count * 100 - i * 7;
                if (narrow) {
                    append(static_cast<std::int16_t>(dx));
                    append(static_cast<std::int16_t>(dy));
                } else {
                    append(dx);
                    append(dy);
                }
                current = {static_cast<std::int32_t>(static_cast<std::uint32_t>(current.x) + dx),
                           static_cast<std::int32_t>(static_cast<std::uint32_t>(current.y) + dy)};
                points.push_back(current);
            }
            expected.push_back(points);
        }
        PolylineActions actions;
        ASSERT_TRUE(W2dReader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), actions)
                        .read()
                        .complete);
        EXPECT_EQ(actions.polylines, expected) << narrow;
    }
}

/// Keeps every count of bytes read that the reader tells.
class RecordedProgress : public W2dReadProgress
{
public:
    void bytesRead(std::size_t bytes) override { told.push_back(bytes); }
    std::vector<std::size_t> told;
};

/// A pass tells its progress a piece of the stream at a time, after the object that ends each piece, and last the
/// stream's length when it reads to the end or where the damage is when it stops there.
TEST(W2dReader, APassTellsHowFarItHasReadAPieceOfTheStreamAtATime)
{
    // Polylines of 100 points of 32-bit offsets, 802 bytes each, filling five pieces and part of a sixth.
    W2dStreamWriter writer;
    const W2dPoints points(100, W2dPoint{70000, -70000});
    constexpr std::size_t kObjectSize = 2 + 100 * 8;
    while (writer.size() < 5 * W2dReader::kProgressPiece + W2dReader::kProgressPiece / 2)
        writer.polyline(points);
    const std::vector<std::uint8_t> whole = writer.bytes();

    W2dObjectActions ignored;
    RecordedProgress progress;
    ASSERT_TRUE(W2dReader(whole, ignored, W2dReader::Options{.progress = &progress}).read().complete);
    ASSERT_EQ(progress.told.size(), 6u);
    for (std::size_t i = 0; i + 1 < progress.told.size(); ++i) {
        const std::size_t due = (i + 1) * W2dReader::kProgressPiece;
        EXPECT_GE(progress.told[i], due) << i;
        EXPECT_LT(progress.told[i], due + kObjectSize * (i + 1)) << i;
    }
    EXPECT_EQ(progress.told.back(), whole.size());

    // Cut inside the object after the second count: the counts before it stay, and the last is where it stopped.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + progress.told[1] + 100);
    RecordedProgress cutProgress;
    const W2dReadResult result = W2dReader(cut, ignored, W2dReader::Options{.progress = &cutProgress}).read();
    ASSERT_FALSE(result.complete);
    ASSERT_EQ(cutProgress.told.size(), 3u);
    EXPECT_EQ(cutProgress.told[0], progress.told[0]);
    EXPECT_EQ(cutProgress.told[1], progress.told[1]);
    EXPECT_EQ(cutProgress.told[2], result.offset);
    EXPECT_GE(result.offset, progress.told[1]);
    EXPECT_LE(result.offset, cut.size());
}

/// The box of any number of points is that of their least and greatest coordinates, wherever those lie among them.
TEST(W2dBounds, TheBoxOfPointsHoldsTheirExtremesWhereverTheyLie)
{
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    const W2dBounds none = boundsOf(std::span<const W2dPoint>());
    EXPECT_EQ(none.min, W2dPoint{});
    EXPECT_EQ(none.max, W2dPoint{});
    for (std::size_t count = 1; count <= 13; ++count) {
        for (std::size_t low = 0; low < count; ++low) {
            W2dPoints points(count, W2dPoint{5, -5});
            points[low] = {kLeast, -6};
            points[(low + 1) % count] = {kMost, kMost};
            const W2dBounds bounds = boundsOf(points);
            const bool one = count == 1;
            EXPECT_EQ(bounds.min, (W2dPoint{one ? kMost : kLeast, one ? kMost : -6})) << count << " " << low;
            EXPECT_EQ(bounds.max, (W2dPoint{kMost, kMost})) << count << " " << low;
        }
    }
}

} // namespace
