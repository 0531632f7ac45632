#include "kernel/gi/text/PvGiDefaultContext.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiExtAccum.h"
#include "kernel/gi/fonts/PvStrokeFont.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "kernel/gi/fonts/shx/PvShxFont.h"
#include "kernel/gi/text/PvGiTextExtentsCache.h"
#include "kernel/gi/text/PvGiTextIterator.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/gi/RecordingGeometry.h"
#include "tests/kernel/gi/fonts/ShxFontFiles.h"

#include <gtest/gtest.h>

namespace {

constexpr double kTolerance = 1e-9;

PvGiTextStyle styleOfSize(double size)
{
    PvGiTextStyle style;
    style.setTextSize(size);
    return style;
}

// The Hershey Simplex capital A stands 21 units on the baseline, between x = 1 and 17, and moves the pen 18 units.
TEST(PvStrokeFont, GivesSimplexLettersACapitalAsHighAsTheText)
{
    PvGiDefaultContext context;
    const PvGiTextExtents box = context.textExtentsBox(styleOfSize(2.1), u"A", PvGiTextFlags(PvGiTextFlag::Raw));
    EXPECT_NEAR(box.min.y, 0.0, kTolerance);
    EXPECT_NEAR(box.max.y, 2.1, kTolerance);
    EXPECT_NEAR(box.min.x, 0.1, kTolerance);
    EXPECT_NEAR(box.max.x, 1.7, kTolerance);
    EXPECT_NEAR(box.endPosition.x, 1.8, kTolerance);
}

TEST(PvStrokeFont, MeasuresBlanksByThePensWayWhenAskedTo)
{
    PvGiDefaultContext context;
    const PvGiTextStyle style = styleOfSize(21.0);
    const PvGiTextExtents drawn = context.textExtentsBox(style, u"  ", {});
    EXPECT_EQ(drawn.min, drawn.max);
    EXPECT_GT(drawn.endPosition.x, 0.0);
    const PvGiTextExtents measured = context.textExtentsBox(style, u"  ", PvGiTextFlags(PvGiTextFlag::Measuring));
    EXPECT_NEAR(measured.max.x, drawn.endPosition.x, kTolerance);
}

// What the cache keeps for a text is found again by every request that measures the same: an outline font's glyphs
// are alike whether pen-up moves count or not, and every text is measured unmirrored.
TEST(PvGiDefaultContext, RequestsThatMeasureAlikeShareTheirCacheEntry)
{
    PvSmartPtr<PvTrueTypeFont> font = PvTrueTypeFont::open({}, {.typeface = u"Liberation Sans"});
    if (!font)
        GTEST_SKIP() << "Liberation Sans is not installed";
    PvGiTextStyle outline = styleOfSize(2.0);
    outline.setLoadedFont(std::move(font));
    outline.setFontsLoaded(true);
    const PvGiTextStyle stroke = styleOfSize(2.0);
    PvGiTextStyle backward = stroke;
    backward.setBackward(true);
    PvGiTextStyle upsideDown = outline;
    upsideDown.setUpsideDown(true);
    // The entry is found under the flags that change what is measured.
    const struct {
        const char* name;
        const PvGiTextStyle &stored, &asked;
        PvGiTextFlags storedFlags, askedFlags, keptUnder;
    } kCases[] = {
        {"outline text, measured then drawn", outline, outline, PvGiTextFlag::Measuring, {}, {}},
        {"outline text, drawn then measured", outline, outline, {}, PvGiTextFlag::Measuring, {}},
        {"backward", stroke, backward, PvGiTextFlag::Measuring, PvGiTextFlag::Measuring, PvGiTextFlag::Measuring},
        {"upside down", outline, upsideDown, {}, {}, {}},
    };
    PvGiDefaultContext context;
    constexpr std::u16string_view kText = u"Ay b";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        pvGiTextExtentsCacheRelease();
        const PvGiTextExtents fresh = context.textExtentsBox(c.asked, kText, c.askedFlags);
        pvGiTextExtentsCacheRelease();
        context.textExtentsBox(c.stored, kText, c.storedFlags);
        const std::optional<PvGiTextExtents> kept = pvGiTextExtentsCacheLookup({c.asked, kText, c.keptUnder});
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->min, fresh.min);
        EXPECT_EQ(kept->max, fresh.max);
        EXPECT_EQ(kept->endPosition, fresh.endPosition);
    }
    // A shape font's blanks take the pen's way only in a measure: that stays an entry of its own.
    pvGiTextExtentsCacheRelease();
    context.textExtentsBox(stroke, kText, PvGiTextFlags(PvGiTextFlag::Measuring));
    EXPECT_FALSE(pvGiTextExtentsCacheLookup({stroke, kText, {}}));
}

TEST(PvStrokeFont, DrawsTheSignsOfPercentCodesAndAQuestionMarkForWhatNoFontHas)
{
    const PvSmartPtr<PvStrokeFont> font = PvStrokeFont::simplex();
    for (const char32_t sign : {U'\u00B0', U'\u00B1', U'\u2205', char32_t{256}, char32_t{257}, char32_t{258}})
        EXPECT_TRUE(font->hasCharacter(sign)) << static_cast<int>(sign);
    // No character is given this point of the Greek block, so no installed face has it either.
    constexpr char32_t kUnassigned = 0x0378;
    EXPECT_FALSE(font->hasCharacter(kUnassigned));
    const PvTextProperties plain;
    EXPECT_EQ(font->getCharAdvance(kUnassigned, plain)->x, font->getCharAdvance(U'?', plain)->x);
    EXPECT_FALSE(font->hasCharacter(130));
    EXPECT_TRUE(PvStrokeFont::gdt()->hasCharacter(130));
}

// Old dimension texts name the signs by the codes of the shape font they were written with ("90%%127"); when that
// font is not found, the stand-in draws them as the signs and not as question marks.
TEST(PvStrokeFont, DrawsTheSignsAtTheCodesOfFirstVersionShapeFonts)
{
    PvGiDefaultContext context;
    const PvGiTextStyle style = styleOfSize(21.0);
    const struct {
        const char16_t* byNumber;
        const char16_t* byLetter;
    } cases[] = {{u"90%%127", u"90%%d"}, {u"%%1282", u"%%p2"}, {u"%%1292.0000", u"%%c2.0000"}};
    for (const auto& c : cases) {
        const PvGiTextExtents byNumber = context.textExtentsBox(style, c.byNumber, {});
        const PvGiTextExtents byLetter = context.textExtentsBox(style, c.byLetter, {});
        EXPECT_EQ(byNumber.min, byLetter.min) << PvString(c.byNumber).toUtf8();
        EXPECT_EQ(byNumber.max, byLetter.max) << PvString(c.byNumber).toUtf8();
        EXPECT_EQ(byNumber.endPosition, byLetter.endPosition) << PvString(c.byNumber).toUtf8();
    }
    const PvGiTextExtents question = context.textExtentsBox(style, u"90?", {});
    EXPECT_NE(context.textExtentsBox(style, u"90%%127", {}).max, question.max);
}

TEST(PvStrokeFont, PutsAccentsOnTheLettersOfLatin1)
{
    PvGiDefaultContext context;
    const PvGiTextStyle style = styleOfSize(21.0);
    const PvGiTextExtents plain = context.textExtentsBox(style, u"A", {});
    const PvGiTextExtents umlaut = context.textExtentsBox(style, u"\u00C4", {});
    EXPECT_EQ(umlaut.endPosition, plain.endPosition);
    EXPECT_GT(umlaut.max.y, plain.max.y);
    const PvGiTextExtents cedilla = context.textExtentsBox(style, u"\u00E7", {});
    EXPECT_LT(cedilla.min.y, 0.0);
    EXPECT_TRUE(PvStrokeFont::simplex()->hasCharacter(U'\u00FC'));
    EXPECT_FALSE(PvStrokeFont::simplex()->hasCharacter(U'\u00DF'));
}

TEST(PvGiDefaultContext, SlantsByTheObliquingAngleAndStretchesByTheWidth)
{
    PvGiDefaultContext context;
    PvGiTextStyle style = styleOfSize(2.1);
    style.setXScale(2.0);
    style.setObliquingAngle(std::atan(0.5));
    const PvGiTextExtents box = context.textExtentsBox(style, u"I", {});
    // The stem of I stands at x = 4 of its 8 units, and leans half its height.
    EXPECT_NEAR(box.min.x, 0.8, kTolerance);
    EXPECT_NEAR(box.max.x, 0.8 + 1.05, kTolerance);
    EXPECT_NEAR(box.endPosition.x, 1.6, kTolerance);
}

TEST(PvGiDefaultContext, DrawsNothingForAnEmptyText)
{
    PvGiDefaultContext context;
    const PvGiTextExtents box = context.textExtentsBox(styleOfSize(1.0), u"", {});
    EXPECT_EQ(box.min, PvGePoint3d());
    EXPECT_EQ(box.max, PvGePoint3d());
    EXPECT_EQ(box.endPosition, PvGePoint3d());
}

// A shape that halves the scale and leaves it so makes the letters after it in its text half as wide, but not those
// of the next text.
TEST(PvGiDefaultContext, AScaleLeftChangedStaysWithinItsText)
{
    PvSmartPtr<PvMemoryStream> file = pvCreate<PvMemoryStream>();
    file->putBytes(regularShapeFont({{65, "HALVES", {3, 2}}, {66, "B", {0x40}}}));
    PvGiTextStyle style = styleOfSize(1.0);
    style.setLoadedFont(PvShxFont::create(*file));
    PvGiDefaultContext context;
    for (const PvGiTextFlags flags : {PvGiTextFlags(PvGiTextFlag::Raw), PvGiTextFlags()}) {
        EXPECT_NEAR(context.textExtentsBox(style, u"AB", flags).endPosition.x, 2.0, kTolerance);
        EXPECT_NEAR(context.textExtentsBox(style, u"B", flags).endPosition.x, 4.0, kTolerance);
    }
    PvGiBaseVectorizer vectorizer;
    EXPECT_NEAR(context.drawText(vectorizer, u"AB", style, {}).x, 2.0, kTolerance);
    EXPECT_NEAR(context.drawText(vectorizer, u"BB", style, {}).x, 8.0, kTolerance);
}

// A glyph that an installed face lends a shape text reaches the destination with its font's triangles, with a
// thickness as without one: the strokes take the thickness, the glyph's fill is not cut again.
TEST(PvGiDefaultContext, AGlyphLentToAShapeTextKeepsItsFontsTrianglesWithAThicknessToo)
{
    struct GlyphSink : PvGiEmptyGeometry {
        std::size_t glyphs = 0;
        std::size_t triangles = 0;
        std::size_t bareShells = 0;
        void shellProc(const PvGiShell&) override { ++bareShells; }
        void glyphProc(const PvGiShell&, const PvGiGlyphTriangles& cut) override
        {
            ++glyphs;
            triangles += cut.triangles.size();
        }
    };
    PvGiDefaultContext context;
    PvGiTextStyle style = styleOfSize(1.0);
    style.setShxFont(true);
    const PvGeVector3d thickness(0, 0, 2);
    for (const PvGeVector3d* extrusion : {static_cast<const PvGeVector3d*>(nullptr), &thickness}) {
        SCOPED_TRACE(extrusion ? "thick" : "flat");
        GlyphSink sink;
        context.drawText(sink, {.u = PvGeVector3d::kXAxis,
                                .v = PvGeVector3d::kYAxis,
                                .characters = u"\u6C34",
                                .style = &style,
                                .extrusion = extrusion});
        EXPECT_EQ(sink.glyphs, 1u) << "needs a CJK font (fonts-wqy-microhei)";
        EXPECT_GT(sink.triangles, 0u);
        EXPECT_EQ(sink.bareShells, 0u);
    }
}

/// Draws through a vectorizer whose context is the default one, into a recorder.
struct DrawnThroughAVectorizer : testing::Test {
    DrawnThroughAVectorizer()
    {
        vectorizer.setGiContext(&context);
        vectorizer.output().setDestGeometry(recorder);
    }

    PvGiDefaultContext context;
    PvGiBaseVectorizer vectorizer;
    RecordingGeometry recorder;
};

/// What thickness each stroke is drawn with, and how far its model transform stretches it along Z.
struct ThicknessProbe : PvGiBaseVectorizer {
    std::vector<double> thicknesses;
    std::vector<double> depthScales;

    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, PvGiMarker marker) override
    {
        thicknesses.push_back(thickness());
        depthScales.push_back((getModelToWorldTransform() * PvGeVector3d::kZAxis).length());
        PvGiBaseVectorizer::polyline(points, normal, marker);
    }
};

TEST(PvGiDefaultContext, ATextIsDrawnInFontUnitsWithTheThicknessOfItsTraitsInFontUnitsToo)
{
    PvGiDefaultContext context;
    for (const bool backward : {false, true}) {
        SCOPED_TRACE(backward);
        ThicknessProbe probe;
        probe.setGiContext(&context);
        PvGiTextStyle style = styleOfSize(5.0);
        style.setBackward(backward);
        probe.setThickness(2.0);
        context.drawText(probe, u"I", style, PvGiTextFlags(PvGiTextFlag::Raw));
        EXPECT_EQ(probe.thickness(), 2.0);
        ASSERT_FALSE(probe.thicknesses.empty());
        // The simplex capital is 21 units high, so a unit of the font is 5 / 21 of the drawing's.
        const double fontUnit = 5.0 / 21.0;
        for (std::size_t i = 0; i < probe.thicknesses.size(); ++i) {
            EXPECT_NEAR(probe.thicknesses[i], 2.0 / fontUnit, 1e-9);
            EXPECT_NEAR(probe.depthScales[i], fontUnit, 1e-9);
        }
    }
}

TEST_F(DrawnThroughAVectorizer, TheSimpleFormDrawsRawTextOfTheHeightAlongX)
{
    context.drawText(vectorizer, PvGePoint3d(1, 2, 3), 4.0, 7.0, 0.5, u"%%d");
    ASSERT_EQ(recorder.kinds(), std::vector{RecordedPrimitive::Kind::Text});
    const RecordedPrimitive& text = recorder.only();
    EXPECT_EQ(text.points, std::vector{PvGePoint3d(1, 2, 3)});
    EXPECT_TRUE(text.raw);
    EXPECT_EQ(text.text, u"%%d");
    // Neither the width nor the angle reaches the text.
    EXPECT_TRUE(text.u.isEqualTo(PvGeVector3d(4, 0, 0)));
    EXPECT_TRUE(text.v.isEqualTo(PvGeVector3d(0, 4, 0)));
}

struct IteratorCase {
    std::u16string_view text;
    bool raw;
    std::u32string_view codes;
};

TEST(PvGiTextIterator, TurnsPercentCodesIntoCharacters)
{
    const IteratorCase cases[] = {
        {u"a%%db", false, U"a\u0100b"},
        {u"%%P%%c", false, U"\u0101\u0102"},
        {u"%%%", false, U"%"},
        {u"%%065x", false, U"Ax"},
        {u"%%uA%%u", false, U"A"},
        {u"%%q", false, U"q"}, // an unknown code without a big font
        {u"%%d", true, U"%%d"},
        {u"%", false, U"%"},
        {u"\U0001F600", false, U"\U0001F600"},
    };
    for (const IteratorCase& c : cases) {
        PvGiTextIterator iterator(c.text, c.raw);
        std::u32string codes;
        while (const auto character = iterator.next())
            codes.push_back(character->code);
        EXPECT_EQ(codes, c.codes) << PvString(c.text).toUtf8();
    }
}

TEST(PvGiTextIterator, SwitchesDecorationsOnAndOff)
{
    PvGiTextIterator iterator(u"a%%ub%%uc", false);
    using Flag = PvTextProperties::Flag;
    EXPECT_FALSE(iterator.next()->decorations.has(Flag::Underlined));
    EXPECT_TRUE(iterator.next()->decorations.has(Flag::Underlined));
    EXPECT_FALSE(iterator.next()->decorations.has(Flag::Underlined));
}

} // namespace
