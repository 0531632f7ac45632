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
