#include "kernel/gi/fonts/shx/PvShxFont.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/fonts/shx/PvShxBigFont.h"
#include "kernel/gi/text/PvGiDefaultContext.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace {

using Flag = PvFont::Flag;

/// Shape 0 describes the font: above, below, modes.
const ShapeSource kDescription{0, "test font", {21, 7, 0}};

PvSmartPtr<PvShxFont> load(const std::vector<std::uint8_t>& file)
{
    PvSmartPtr<PvMemoryStream> stream = pvCreate<PvMemoryStream>();
    stream->putBytes(file);
    return PvShxFont::create(*stream);
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ShxFont, HeaderNamesTheKindOfFont)
{
    struct Case {
        const char* kind;
        std::vector<ShapeSource> shapes;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {"shapes 1.1", {kDescription}, 0x0108},
        {"shapes 1.0", {kDescription}, 0x0004},
        {"shapes 1.0", {kDescription, {127, "DEG", {0x10}}, {248, "DEG", {0x10}}}, 0x0014},
        {"shapes 1.1", {kDescription, {127, "DEG", {0x10}}, {248, "DEG", {0x10}}}, 0x0108},
    };
    for (const Case& c : cases) {
        const PvSmartPtr<PvShxFont> font = load(regularShapeFont(c.shapes, c.kind));
        ASSERT_TRUE(font) << c.kind;
        EXPECT_EQ(static_cast<std::uint32_t>(font->flags().bits()), c.flags) << c.kind << " " << c.shapes.size();
    }
    EXPECT_FALSE(load(regularShapeFont({kDescription}, "drawing 2.0")));
}

TEST(ShxFont, DescriptionGivesTheMetrics)
{
    const PvSmartPtr<PvShxFont> described = load(regularShapeFont({kDescription, {65, "A", {0x10}}}));
    EXPECT_EQ(described->getAbove(), 21.0);
    EXPECT_EQ(described->getBelow(), 7.0);
    const PvSmartPtr<PvShxFont> undescribed = load(regularShapeFont({{65, "A", {0x10}}}));
    EXPECT_EQ(undescribed->getAbove(), 1.0);
    EXPECT_EQ(undescribed->getBelow(), 0.0);
}

TEST(ShxFont, MissingCharacterDrawsTheQuestionMark)
{
    const PvSmartPtr<PvShxFont> font = load(regularShapeFont({kDescription, {63, "QUESTION", {0x30}}}));
    RecordingGeometry geometry;
    EXPECT_EQ(font->drawCharacter(U'Z', geometry, {}), PvGeVector2d(3, 0));
    EXPECT_EQ(geometry.kinds(), std::vector{RecordingGeometry::Kind::Polyline});

    const PvSmartPtr<PvShxFont> withoutIt = load(regularShapeFont({kDescription, {65, "A", {0x30}}}));
    EXPECT_FALSE(withoutIt->drawCharacter(U'Z', geometry, {}));
}

// Lettering fonts may leave the blank out: words then stand apart by lettering's word space, not by a "?".
TEST(ShxFont, MissingBlankLeavesTheWordSpace)
{
    const PvSmartPtr<PvShxFont> font = load(regularShapeFont({kDescription, {63, "QUESTION", {0x30}}}));
    const double space = 0.6 * 21.0;
    PvTextProperties vertical;
    vertical.flags.set(PvTextProperties::Flag::Vertical);
    const struct {
        char32_t blank;
        PvTextProperties properties;
        PvGeVector2d advance;
    } cases[] = {{U' ', {}, {space, 0}}, {U'\u00A0', {}, {space, 0}}, {U' ', vertical, {0, -space}}};
    for (const auto& c : cases) {
        RecordingGeometry geometry;
        const std::optional<PvGeVector2d> advance = font->drawCharacter(c.blank, geometry, c.properties);
        ASSERT_TRUE(advance);
        EXPECT_TRUE(advance->isEqualTo(c.advance)) << advance->x << " " << advance->y;
        EXPECT_TRUE(geometry.primitives.empty());
    }
    // The font's own blank is its own.
    const PvSmartPtr<PvShxFont> withBlank = load(regularShapeFont({kDescription, {32, "SPACE", {0x20}}}));
    EXPECT_EQ(withBlank->getCharAdvance(U' ', {}), PvGeVector2d(2, 0));
}

TEST(ShxFont, TrackingWidensTheAdvanceButNotTheUnderline)
{
    const PvSmartPtr<PvShxFont> font = load(regularShapeFont({{kDescription}, {65, "A", {0x40}}}));
    PvTextProperties properties;
    properties.tracking = 2.0;
    properties.flags.set(PvTextProperties::Flag::Underlined);
    RecordingGeometry geometry;
    EXPECT_EQ(font->drawCharacter(U'A', geometry, properties), PvGeVector2d(8, 0));
    ASSERT_EQ(geometry.primitives.size(), 2u);
    const std::vector<PvGePoint3d>& underline = geometry.primitives[1].points;
    EXPECT_DOUBLE_EQ(underline[1].x - underline[0].x, 4.0);
    EXPECT_DOUBLE_EQ(underline[0].y, -0.2 * 21.0);

    // Measuring gives the same lines: from 0.15 capitals before the pen, as long as the untracked advance.
    properties.flags.set(PvTextProperties::Flag::Overlined);
    PvShxFont::DecorationLines lines;
    EXPECT_EQ(font->getCharAdvance(U'A', properties, lines), PvGeVector2d(8, 0));
    const double x0 = -0.15 * 21.0;
    ASSERT_TRUE(lines.underline && lines.overline);
    EXPECT_EQ(*lines.underline, (std::array<PvGePoint3d, 2>{{{x0, -0.2 * 21.0, 0}, {x0 + 4, -0.2 * 21.0, 0}}}));
    EXPECT_EQ(*lines.overline, (std::array<PvGePoint3d, 2>{{{x0, 1.2 * 21.0, 0}, {x0 + 4, 1.2 * 21.0, 0}}}));
    PvShxFont::DecorationLines none;
    EXPECT_FALSE(font->getCharAdvance(U'Z', properties, none));
    EXPECT_FALSE(none.underline || none.overline);
}

// Down a column in the font's vertical form the pen ends below where it started, so the decorations, which run
// along the pen's way across, have no length there: a character draws none of them, where each left a dot in it.
TEST(ShxFont, AVerticalCharacterDrawsNoDecorationsAcrossItsColumn)
{
    // "A" draws a stroke four units east; in vertical text its pen then goes back west and down four.
    const PvSmartPtr<PvShxFont> font = load(
        regularShapeFont({{0, "vertical font", {21, 7, 2}}, {65, "A", {0x01, 0x40, 0x02, 0x0E, 0x48, 0x0E, 0x4C}}}));
    using enum PvTextProperties::Flag;
    for (const bool vertical : {false, true}) {
        SCOPED_TRACE(vertical);
        PvTextProperties properties;
        properties.flags.set(Underlined).set(Overlined).set(Striked).set(Vertical, vertical);
        RecordingGeometry geometry;
        EXPECT_EQ(font->drawCharacter(U'A', geometry, properties), vertical ? PvGeVector2d(0, -4) : PvGeVector2d(4, 0));
        ASSERT_EQ(geometry.primitives.size(), vertical ? 1u : 4u) << "the stroke, then a line for each decoration";
        for (const RecordedPrimitive& line : geometry.primitives)
            EXPECT_FALSE(line.points.front().isEqualTo(line.points.back()));
    }
}

// Threads that measure and draw with one font side by side find the glyphs that one thread finds: a measure that
// records a kept glyph again leaves the kept one as another thread reads it.
TEST(ShxFont, ThreadsShareItsGlyphs)
{
    /// Counts the points of the strokes that it is given.
    struct Counter : PvGiEmptyGeometry {
        void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d*, const PvGeVector3d*,
                          PvGiMarker) override
        {
            strokes += points.size();
        }
        std::size_t strokes = 0;
    };
    const PvSmartPtr<PvShxFont> font =
        load(regularShapeFont({kDescription, {65, "A", {0x14, 0x1C, 0x10}}, {66, "B", {0x24, 2, 0x10, 1, 0x14}}}));
    ASSERT_TRUE(font);
    const auto drawAll = [&](bool measuring) {
        Counter counter;
        PvTextProperties properties;
        properties.flags.set(PvTextProperties::Flag::Measuring, measuring);
        for (int i = 0; i < 20; ++i)
            font->drawCharacter(i % 2 == 0 ? U'A' : U'B', counter, properties);
        return counter.strokes;
    };
    const std::size_t drawn = drawAll(false);
    const std::size_t measured = drawAll(true);
    ASSERT_GT(drawn, 0u);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches = 0;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const bool measuring = (round + t) % 2 == 0;
                mismatches += drawAll(measuring) != (measuring ? measured : drawn);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(ShxFont, ShapesAreFoundByNameInAnyCase)
{
    const PvSmartPtr<PvShxFont> font = load(regularShapeFont({{130, "TRACK1", {0x10}}, {131, "ZIG", {0x10}}}));
    EXPECT_EQ(font->getShapeNumber(u"zig"), 131);
    EXPECT_EQ(font->getShapeNumber(u"nothing"), 0);
    EXPECT_EQ(font->getShapeName(130), u"TRACK1");
    EXPECT_EQ(font->getShapeName(1), u"");
}

TEST(ShxFont, ScaleLeftChangedCarriesToTheNextCharacter)
{
    // A halves the scale and keeps it halved; B, drawn next, is then half as long.
    const PvSmartPtr<PvShxFont> font = load(regularShapeFont({{65, "A", {3, 2}}, {66, "B", {0x40}}}));
    RecordingGeometry geometry;
    font->drawCharacter(U'A', geometry, {});
    EXPECT_EQ(font->drawCharacter(U'B', geometry, {}), PvGeVector2d(2, 0));
    font->drawCharacter(0, geometry, {}); // Resets it.
    EXPECT_EQ(font->drawCharacter(U'B', geometry, {}), PvGeVector2d(4, 0));

    // A sequence carries its own scale, and the font's stays as it was.
    PvShxFont::SequenceHandle text;
    font->drawCharacter(U'A', geometry, {}, text);
    EXPECT_EQ(text.scale, PvGeVector2d(0.5, 0.5));
    EXPECT_EQ(font->drawCharacter(U'B', geometry, {}, text), PvGeVector2d(2, 0));
    EXPECT_EQ(font->drawCharacter(U'B', geometry, {}), PvGeVector2d(4, 0));
    EXPECT_EQ(font->getCharAdvance(U'B', {}), PvGeVector2d(4, 0)) << "the halved glyph is not kept";
}

/// Draws for extents only, as an extents calculator does.
struct ExtentsDraw : PvGiBaseVectorizer {
    PvGiRegenType regenType() const override { return PvGiRegenType::Extents; }
};

// Measured for extents, a glyph stands for its box's diagonal; the decorations of one that covers no area still rise
// from the underline to the baseline and from there, or from the underline, to the overline.
TEST(ShxFont, ForExtentsABlanksDecorationsSpanItsHeight)
{
    using enum PvTextProperties::Flag;
    const PvSmartPtr<PvShxFont> font =
        load(regularShapeFont({kDescription, {32, "SPACE", {2, 0x40}}, {65, "A", {0x40, 0x24}}}));
    const double x0 = -0.15 * 21, x1 = x0 + 4, under = -0.2 * 21, over = 1.2 * 21;
    using Lines = std::vector<std::vector<PvGePoint3d>>;
    const struct {
        char32_t character;
        PvFlags<PvTextProperties::Flag> flags;
        Lines lines;
    } cases[] = {
        {U' ', {Underlined, Overlined}, {{{x0, under, 0}, {x1, 0, 0}}, {{x0, under, 0}, {x1, over, 0}}}},
        {U' ', Overlined, {{{x0, 0, 0}, {x1, over, 0}}}},
        {U' ', Striked, {{{x0, 10.5, 0}, {x1, 10.5, 0}}}},
        {U'A',
         {Underlined, Overlined},
         {{{0, 0, 0}, {4, 2, 0}}, {{x0, under, 0}, {x1, under, 0}}, {{x0, over, 0}, {x1, over, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        ExtentsDraw draw;
        RecordingGeometry geometry;
        draw.output().setDestGeometry(geometry);
        PvTextProperties properties;
        properties.flags = c.flags;
        EXPECT_EQ(font->drawCharacter(c.character, draw, properties), PvGeVector2d(4, c.character == U'A' ? 2 : 0));
        Lines lines;
        for (const RecordedPrimitive& line : geometry.primitives)
            lines.push_back(line.points);
        EXPECT_EQ(lines, c.lines);
    }
}

// Measured, a text's trailing blanks reach as far as its pen goes, down a vertical text as along a line, whether the
// font has a blank of its own or leaves the pen a word space on.
TEST(ShxFont, AMeasuredTextReachesOverItsTrailingBlanks)
{
    const ShapeSource description{0, "vertical font", {4, 0, 2}};
    // Along a line the A and the blank move the pen a capital on; down a column, a capital below.
    const ShapeSource letter{65, "A", {1, 0x44, 2, 0x40, 0x4C, 14, 8, 0xFC, 0xFC}};
    const ShapeSource blank{32, "SPACE", {2, 0x40, 14, 8, 0xFC, 0xFC}};
    const PvSmartPtr<PvShxFont> fonts[] = {load(regularShapeFont({description, blank, letter})),
                                           load(regularShapeFont({description, letter}))};
    for (const PvSmartPtr<PvShxFont>& font : fonts) {
        for (const bool vertical : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (&font == fonts ? "own blank" : "word space") << (vertical ? ", vertical" : ""));
            PvGiTextStyle style;
            style.setLoadedFont(font);
            // Sizes of their own, since the measures of a text are kept by its style's font file.
            const double size = &font == fonts ? 4.0 : 8.0;
            style.setTextSize(size);
            style.setVertical(vertical);
            PvGiDefaultContext context;
            const PvGiTextFlags flags = PvGiTextFlags(PvGiTextFlag::Raw).set(PvGiTextFlag::Measuring);
            const PvGiTextExtents word = context.textExtentsBox(style, u"A", flags);
            const PvGiTextExtents blanked = context.textExtentsBox(style, u"A  ", flags);
            const PvGePoint3d end = blanked.endPosition;
            const double pen = vertical ? word.endPosition.y - end.y : end.x - word.endPosition.x;
            EXPECT_GT(pen, size) << "two blanks on";
            EXPECT_EQ(blanked.min, vertical ? PvGePoint3d(word.min.x, end.y, 0) : word.min);
            EXPECT_EQ(blanked.max, vertical ? word.max : PvGePoint3d(end.x, word.max.y, 0));

            // Drawn for extents, a measured blank stands for its box's diagonal, which spans the origin and where it
            // leaves the pen.
            ExtentsDraw draw;
            RecordingGeometry geometry;
            draw.output().setDestGeometry(geometry);
            PvTextProperties properties;
            properties.flags.set(PvTextProperties::Flag::Measuring).set(PvTextProperties::Flag::Vertical, vertical);
            const std::optional<PvGeVector2d> advance = font->drawCharacter(U' ', draw, properties);
            ASSERT_TRUE(advance);
            ASSERT_EQ(geometry.primitives.size(), 1u);
            const std::vector<PvGePoint3d>& diagonal = geometry.only().points;
            ASSERT_EQ(diagonal.size(), 2u);
            for (const PvGePoint3d& corner : {PvGePoint3d::kOrigin, PvGePoint3d(advance->x, advance->y, 0)}) {
                EXPECT_GE(corner.x, diagonal[0].x);
                EXPECT_GE(corner.y, diagonal[0].y);
                EXPECT_LE(corner.x, diagonal[1].x);
                EXPECT_LE(corner.y, diagonal[1].y);
            }
        }
    }
}

TEST(ShxBigFont, EscapesAndDescription)
{
    const PvSmartPtr<PvShxFont> font =
        load(bigShapeFont({{0x81, 0x9F}, {0xE0, 0xFC}}, {12, 0, 0, 12, 0}, {{0x8140, "", {0x10}}}));
    auto* big = pvCast<PvShxBigFont>(font.get());
    ASSERT_TRUE(big);
    for (const std::uint16_t code : {0x81, 0x9F, 0xE0, 0xFC})
        EXPECT_TRUE(big->isEscape(code)) << code;
    for (const std::uint16_t code : {0x80, 0xA0})
        EXPECT_FALSE(big->isEscape(code)) << code;
    EXPECT_EQ(big->getAbove(), 12.0);
    EXPECT_EQ(big->characterWidth(), 12.0);
    EXPECT_TRUE(big->hasCharacter(0x8140));

    const PvSmartPtr<PvShxFont> other = load(bigShapeFont({}, {12, 10, 2}, {}));
    EXPECT_EQ(pvCast<PvShxBigFont>(other.get())->characterWidth(), 10.0);
    EXPECT_TRUE(other->supportsVerticalMode());
}

TEST(ShxBigFont, MissingSubshapeComesFromTheBaseFont)
{
    const PvSmartPtr<PvShxFont> big = load(bigShapeFont({{0x81, 0x9F}}, {12, 0, 0, 12, 0}, {{0x8140, "", {7, 65}}}));
    const PvSmartPtr<PvShxFont> base = load(regularShapeFont({{0, "base", {6, 0, 0}}, {65, "A", {0x10}}}));
    big->setBaseFont(base);
    // The base font's capitals are 6 high and the big font's cells 12: the base shape is drawn twice as large.
    RecordingGeometry geometry;
    EXPECT_EQ(big->drawCharacter(0x8140, geometry, {}), PvGeVector2d(2, 0));
    EXPECT_EQ(geometry.only().points, (std::vector<PvGePoint3d>{{0, 0, 0}, {2, 0, 0}}));
}

TEST(ShxFont, RealFontsLoad)
{
    REQUIRE_REAL_DRAWINGS();
    const std::filesystem::path support = realDrawingsFolder() / "support";
    const PvSmartPtr<PvShxFont> iso = load(readFile(support / "iso3098.shx"));
    ASSERT_TRUE(iso);
    EXPECT_TRUE(iso->flags().has(Flag::Unicode));
    EXPECT_TRUE(iso->hasCharacter(U'A'));
    RecordingGeometry geometry;
    const std::optional<PvGeVector2d> advance = iso->drawCharacter(U'A', geometry, {});
    ASSERT_TRUE(advance);
    EXPECT_GT(advance->x, 0.0);
    EXPECT_FALSE(geometry.primitives.empty());

    const PvSmartPtr<PvShxFont> shapes = load(readFile(support / "ltypeshp.shx"));
    ASSERT_TRUE(shapes);
    EXPECT_NE(shapes->getShapeNumber(u"TRACK1"), 0);
    EXPECT_NE(shapes->getShapeNumber(u"zig"), 0);
}

/// A font file comes from a user: whatever its bytes, loading it fails cleanly or gives a font that draws.
TEST(ShxFont, DamagedFilesNeverCrash)
{
    REQUIRE_REAL_DRAWINGS();
    const std::filesystem::path support = realDrawingsFolder() / "support";
    std::mt19937 random(7);
    for (const char* name : {"iso3098.shx", "ltypeshp.shx", "test_shape.shx"}) {
        const std::vector<std::uint8_t> original = readFile(support / name);
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<std::uint8_t> damaged = original;
            if (trial % 2 == 0)
                damaged.resize(random() % damaged.size());
            for (int flips = 0; flips < 8 && !damaged.empty(); ++flips)
                damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
            try {
                const PvSmartPtr<PvShxFont> font = load(damaged);
                if (!font)
                    continue;
                RecordingGeometry geometry;
                for (const char16_t character : font->getAvailableChars())
                    font->drawCharacter(character, geometry, {});
            } catch (const PvError& error) {
                EXPECT_EQ(error.code(), PvResult::InvalidIndex);
            }
        }
    }
}

} // namespace
